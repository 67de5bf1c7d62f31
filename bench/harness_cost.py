#!/usr/bin/python3
"""What a test command costs beside the program it tests: runs the command under the
kernel's process accounting and prints the processor time of every process it started,
summed per command name, with the share of a core each took over the run.

Usage (as root, with Debian's acct package): bench/harness_cost.py COMMAND [ARGS...]
e.g.    bench/harness_cost.py ctest --test-dir build -L e2e

Every process that ended during the run is read from the accounting file, and those
descended from the command (by parent pid, as the kernel notes it at their end) are
counted. A process whose parent ended before it was re-parented and is missed: the
sum of all accounted processes of the run is printed too, so that the two can be
compared on a machine that does nothing else meanwhile. The accounting rounds each
process down to a hundredth of a second, so many short ones (a shell's `head`, `tr`)
count for less than they cost; the processor time of everything the command waited
for (its rusage) is exact and printed first.
"""
import collections
import os
import subprocess
import sys
import time

ACCOUNTS = "/var/log/account/pacct"
TICKS = 100   # AHZ: the accounting file counts hundredths of a second


def records(since):
    """(name, cpu seconds, pid, ppid) of each process accounted after byte `since`."""
    dump = subprocess.run(["dump-acct", ACCOUNTS], check=True, capture_output=True, text=True).stdout
    skipped = since // 64   # one v3 record is 64 bytes
    for line in dump.splitlines()[skipped:]:
        fields = [f.strip() for f in line.split("|")]
        if len(fields) < 11 or fields[1] != "v3":
            raise SystemExit(f"harness_cost: cannot read the accounting record '{line}'")
        yield fields[0], (float(fields[2]) + float(fields[3])) / TICKS, int(fields[9]), int(fields[10])


def main(argv):
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    subprocess.run(["accton", ACCOUNTS], check=True, capture_output=True)
    start = os.path.getsize(ACCOUNTS)
    began = time.monotonic()
    command = subprocess.Popen(argv)
    _, code, usage = os.wait4(command.pid, 0)
    status = os.waitstatus_to_exitcode(code)
    command.returncode = status
    wall = time.monotonic() - began
    waited = usage.ru_utime + usage.ru_stime
    time.sleep(0.5)   # the last records reach the file
    found = list(records(start))
    children = collections.defaultdict(list)
    for name, cpu, pid, ppid in found:
        children[ppid].append((name, cpu, pid))
    per_name, queue = collections.Counter(), [command.pid]
    counts = collections.Counter()
    while queue:
        for name, cpu, pid in children.pop(queue.pop(), []):
            per_name[name] += cpu
            counts[name] += 1
            queue.append(pid)
    total = sum(cpu for _, cpu, _, _ in found)
    print(f"wall {wall:.1f} s, status {status}; CPU of the command and all it waited for: {waited:.1f} s "
          f"({waited / wall:.2f} cores)")
    print(f"accounted: {sum(per_name.values()):.1f} CPU-s in its tree, {total:.1f} in all processes of the run; "
          "the accounting counts whole hundredths, so processes of a millisecond count as 0")
    print(f"{'process':<16}{'count':>7}{'CPU-s':>9}{'cores':>8}")
    for name, cpu in per_name.most_common():
        print(f"{name:<16}{counts[name]:>7}{cpu:>9.2f}{cpu / wall:>8.3f}")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
