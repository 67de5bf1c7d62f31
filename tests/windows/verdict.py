"""How the Windows checks that run without a display (the program's resources, its
notices) end on a failed check: one line on standard error, status 1."""
import sys


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)
