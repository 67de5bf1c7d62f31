#!/usr/bin/python3
"""Finds checks whose failure a shell script can lose: a judging helper (one that fails
the test: it calls fail, session_fail, die, session_exit or exit with a status other
than 0, or another judging helper) run inside $(...), `...` or <(...), or on the left of
a pipe, where its failure ends only a subshell. A capture is carried when it is the whole
value of an assignment that is not `local`/`declare` and the line goes on with
`|| exit`, `|| fail`, `|| return`, `|| die`, `|| session_fail` or `|| session_exit`
(or a `|| { ...; }` block that does one of them).

Usage: swallowed_checks.py [--defs FILE]... FILE...
  Helpers are collected from the --defs files and the FILEs; every FILE is judged.
Prints one line per finding ("file:line: what") and exits 1 when there is any, 0 when
there is none, 2 on unreadable input.
"""
import re
import sys

FAILING = re.compile(r"(^|[\s;&|({])(fail|session_fail|die|session_exit)\b|(^|[\s;&|({])exit\s+([1-9]|\$)")
DEFINITION = re.compile(r"^(\s*)(?:function\s+)?([A-Za-z_][A-Za-z0-9_]*)\s*\(\)\s*\{?(.*)$")
CARRIED = re.compile(r"^\s*\|\|\s*(\{[^}]*[\s;])?(exit|fail|return|die|session_fail|session_exit)\b")
# Always judging, whatever their bodies say today.
KNOWN = {"checked", "check_image", "check_timing", "check_loops"}
KNOWN_PREFIX = ("expect_",)


def logical_lines(text):
    """(first line number, text) with continued lines joined: a trailing backslash, or a
    line that ends in an operator (||, &&, |) goes on."""
    out, buf, start = [], "", None
    for number, line in enumerate(text.split("\n"), 1):
        if start is None:
            start = number
        stripped = line.rstrip()
        if stripped.endswith("\\"):
            buf += stripped[:-1] + " "
            continue
        buf += line
        if re.search(r"(\|\||&&|\|)\s*$", stripped) and not stripped.lstrip().startswith("#"):
            buf += " "
            continue
        out.append((start, buf))
        buf, start = "", None
    if buf:
        out.append((start, buf))
    return out


def strip_comments(text):
    return "\n".join(strip_comment(line) for line in text.split("\n"))


def strip_comment(line):
    """The line without a trailing comment (a # that starts a word outside quotes)."""
    quote = None
    for i, c in enumerate(line):
        if quote:
            if c == quote and (quote == "'" or line[i - 1] != "\\"):
                quote = None
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or line[i - 1] in " \t;"):
            return line[:i]
    return line


def masked(text):
    """The text with what is quoted blanked out, except the $(...) inside double quotes:
    a word in a string or an awk program is no command."""
    out = []

    def blank(c):
        out.append(c if c == "\n" else " ")

    def code(i, inner):
        depth = 0
        while i < len(text):
            c = text[i]
            if c == "\\":
                out.append(text[i:i + 2])
                i += 2
            elif c == "'":
                out.append(c)
                i += 1
                while i < len(text) and text[i] != "'":
                    blank(text[i])
                    i += 1
                out.append("'" if i < len(text) else "")
                i += 1
            elif c == '"':
                out.append(c)
                i = string(i + 1)
            elif text.startswith("$(", i):
                out.append("$(")
                i = code(i + 2, True)
            else:
                if inner and c == "(":
                    depth += 1
                elif inner and c == ")":
                    if depth == 0:
                        out.append(c)
                        return i + 1
                    depth -= 1
                out.append(c)
                i += 1
        return i

    def string(i):
        while i < len(text):
            c = text[i]
            if c == "\\":
                out.append("  ")
                i += 2
            elif c == '"':
                out.append(c)
                return i + 1
            elif text.startswith("$(", i):
                out.append("$(")
                i = code(i + 2, True)
            else:
                blank(c)
                i += 1
        return i

    code(0, False)
    return "".join(out)


def functions(text):
    """name -> body text, for each function defined in a script."""
    found = {}
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        m = DEFINITION.match(lines[i])
        if not m:
            i += 1
            continue
        indent, name, rest = m.groups()
        if rest.rstrip().endswith("}") and "{" in lines[i]:
            found[name] = rest
            i += 1
            continue
        body = []
        i += 1
        while i < len(lines) and lines[i].rstrip() != indent + "}":
            body.append(lines[i])
            i += 1
        found[name] = "\n".join(body)
        i += 1
    return found


def judging_helpers(texts):
    bodies = {}
    for text in texts:
        bodies.update(functions(masked(strip_comments(text))))
    judging = {name for name in bodies if name in KNOWN or name.startswith(KNOWN_PREFIX)}
    judging |= KNOWN
    judging |= {name for name, body in bodies.items()
                if any(FAILING.search(strip_comment(line)) for line in body.split("\n"))}
    changed = True
    while changed:
        changed = False
        for name, body in bodies.items():
            if name in judging:
                continue
            if any(re.search(r"(^|[\s;&|(!{])" + re.escape(helper) + r"(\s|;|$|\))", strip_comment(line))
                   for line in body.split("\n") for helper in judging):
                judging.add(name)
                changed = True
    return judging


def closing(line, start):
    """The index of the parenthesis that closes the one opened at line[start]."""
    depth, quote = 0, None
    for i in range(start, len(line)):
        c = line[i]
        if quote == "'":
            if c == "'":
                quote = None
            continue
        if c == "'" and depth <= 1 and quote is None and i > start:
            quote = "'"
            continue
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                return i
    return len(line)


def commands(snippet):
    """The first word of each command of a pipeline or list."""
    words = []
    for part in re.split(r"\|\||&&|;|\||\bthen\b|\bdo\b|!", snippet):
        part = part.strip()
        part = re.sub(r"^(\w+=(\"[^\"]*\"|'[^']*'|\S*)\s+)+", "", part)
        part = re.sub(r"^(timeout\s+\S+|env|command|builtin)\s+", "", part)
        m = re.match(r"[A-Za-z_][A-Za-z0-9_]*", part)
        if m:
            words.append(m.group(0))
    return words


def findings_in(path, text, judging):
    found = []
    original = text.split("\n")
    for number, code in logical_lines(masked(strip_comments(text))):
        line = original[number - 1]
        for m in re.finditer(r"(\$|<|>)\(", code):
            if code[m.start():m.start() + 3] == "$((":
                continue
            end = closing(code, m.start() + 1)
            inner = code[m.start() + 2:end]
            helpers = [w for w in commands(inner) if w in judging]
            if not helpers:
                continue
            kind = "process substitution" if m.group(1) in "<>" else "capture"
            before, after = code[:m.start()], code[end + 1:]
            assignment = re.search(r"(^|[\s;])((local|declare|readonly|export)\s+)?[A-Za-z_][A-Za-z0-9_]*=\"?$",
                                   before)
            if kind == "capture" and assignment and not assignment.group(2) and re.match(r'^"?(\s|$)', after) \
                    and CARRIED.match(after.lstrip('"')):
                continue
            found.append(f"{path}:{number}: {kind} of {', '.join(helpers)} without carrying its status"
                         f" (end it with '|| exit 1'): {line.strip()}")
        for m in re.finditer(r"`([^`]*)`", code):
            helpers = [w for w in commands(m.group(1)) if w in judging]
            if helpers:
                found.append(f"{path}:{number}: backquote capture of {', '.join(helpers)}: {line.strip()}")
        # A judging helper on the left of a pipe, outside any $(...).
        flat = re.sub(r"\$\([^()]*\)", "", code)
        flat = re.sub(r"'[^']*'|\"([^\"\\\\]|\\\\.)*\"", "''", flat)
        pieces = re.split(r"(?<!\|)\|(?!\|)", flat)
        for piece in pieces[:-1]:
            helpers = [w for w in commands(piece.split("||")[-1].split("&&")[-1]) if w in judging]
            if helpers:
                found.append(f"{path}:{number}: {', '.join(helpers)} on the left of a pipe: {line.strip()}")
    return found


def main(argv):
    defs, files = [], []
    args = iter(argv)
    for arg in args:
        if arg == "--defs":
            defs.append(next(args, None))
        else:
            files.append(arg)
    if not files or None in defs:
        print(__doc__, file=sys.stderr)
        return 2
    texts = {}
    try:
        for path in defs + files:
            with open(path, encoding="utf-8") as f:
                texts[path] = f.read()
    except OSError as error:
        print(f"swallowed_checks: {error}", file=sys.stderr)
        return 2
    judging = judging_helpers(texts.values())
    found = [line for path in files for line in findings_in(path, texts[path], judging)]
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
