#!/usr/bin/python3
"""Every key list a user reads says what the program does: the README's key table, the
Windows README.txt, the manual page's KEYS, the AppStream description and the browser
page's line of keys each list
exactly the keys of the program's own table (printed by install_key_table, which applies
every character through the keyboard callback's table), and describe each key by what
it does and by nothing another key does.
Usage: key_lists.py BUILD-DIR KEY-TABLE-PROGRAM [DOCUMENT=PATH...]
(DOCUMENT=PATH reads that document from another file: the test's own fixtures.)"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

# action | what a description of it must say (lower case, whole words)
SAYS = {
    "frame": r"\bone frame\b",
    "orthographic": r"\borthographic\b",
    "perspective": r"\bperspective\b",
    "zoom-in": r"\bzoom in\b",
    "zoom-out": r"\bzoom out\b",
    "pause": r"\bpause\b",
    "quit": r"\bquit\b",
}


class Fault(Exception):
    pass


def program_table(program):
    done = subprocess.run([program], capture_output=True, text=True, timeout=60)
    if done.returncode != 0 or done.stderr:
        raise Fault(f"{program} failed (status {done.returncode}): {done.stderr}")
    table = dict(line.split("\t") for line in done.stdout.splitlines())
    unknown = sorted(key for key, action in table.items() if action not in SAYS)
    if unknown:
        raise Fault(f"the program's table has keys whose action no document can be held to: {unknown} "
                    f"(add it to key_table.cpp and SAYS)")
    if not table:
        raise Fault(f"{program} printed no key")
    return table


def section(text, start, end, what):
    found = re.search(start + r"(.*?)" + end, text, re.S | re.M)
    if not found:
        raise Fault(f"{what}: no key list found")
    return found.group(1)


def readme_keys(text):
    """The table under '## Keys': | key | what the program does |."""
    rows = {}
    for line in section(text, r"^## Keys\n", r"^## ", "README.md").splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")] if line.startswith("|") else []
        if len(cells) >= 2 and not set(cells[0]) <= set("-") and cells[0] != "key":
            rows[cells[0].strip("`")] = " ".join(cells[1:])
    return rows


def readme_txt_keys(text):
    """Under 'Keys' and its underline: '  KEY   description' until an empty line."""
    rows = {}
    for line in section(text, r"^Keys\n-+\n\n", r"^\s*$", "README.txt").splitlines():
        found = re.match(r"^\s+(\S+)\s{2,}(.+)$", line)
        if not found:
            raise Fault(f"README.txt: a line of its key list is not 'KEY  description': '{line}'")
        rows[found.group(1)] = found.group(2)
    return rows


def manual_keys(page):
    """The KEYS section as man renders it: the key indented 7, its description beside it
    and on the lines below."""
    shown = subprocess.run(["mandoc", "-Tascii", "-Owidth=100", page], capture_output=True, timeout=60)
    if shown.returncode:
        raise Fault(f"mandoc cannot render {page}: {shown.stderr.decode(errors='replace')}")
    text = re.sub(r".\x08", "", shown.stdout.decode(errors="replace"))
    rows = {}
    body = section(text, r"^KEYS\n", r"^\S", "the manual page")
    for key, said in re.findall(r"^ {7}(\S+) {2,}(.*?)(?=^ {7}\S|^\s*$)", body, re.M | re.S):
        rows[key] = " ".join(said.split())
    return rows


def metainfo_keys(text):
    """The list items '<code>KEY</code>: description' of the description."""
    rows = {}
    root = ElementTree.fromstring(text)
    for item in root.iterfind("./description/ul/li"):
        code = item.find("code")
        if code is None or not (item.text or "").strip() == "":
            continue
        rows[code.text] = " ".join((code.tail or "").lstrip(":").split())
    if not rows:
        raise Fault("the AppStream description: no key list found")
    return rows


def page_keys(text):
    """The page's line of keys: 'Keys: space one frame, <kbd>KEY</kbd> description, …'."""
    line = " ".join(section(text, r'<p class="help">Keys: ', r"\.\s", "the browser page").split())
    rows = {}
    for item in line.split(","):
        found = re.match(r"^\s*(?:<kbd>(.+?)</kbd>|(space))\s+(.+?)\s*$", item)
        if not found:
            raise Fault(f"the browser page: an item of its key list is not 'KEY description': '{item}'")
        rows[found.group(1) or found.group(2)] = found.group(3)
    return rows


def check(name, rows, table):
    faults = []
    for key in sorted(set(table) - set(rows)):
        faults.append(f"{name} does not list the key '{key}' ({table[key]})")
    for key in sorted(set(rows) - set(table)):
        faults.append(f"{name} lists '{key}', which does nothing in the program")
    for key in sorted(set(rows) & set(table)):
        said = rows[key].lower()
        if not re.search(SAYS[table[key]], said):
            faults.append(f"{name}: '{key}' does {table[key]}, but it says: {rows[key]}")
        others = [action for action, pattern in SAYS.items() if action != table[key] and re.search(pattern, said)]
        if others:
            faults.append(f"{name}: '{key}' does {table[key]}, but it says it does {', '.join(others)} too: {rows[key]}")
    return faults


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: key_lists.py BUILD-DIR KEY-TABLE-PROGRAM [DOCUMENT=PATH...]")
    build, program = sys.argv[1:3]
    paths = {
        "README.md": os.path.join(REPO, "README.md"),
        "README.txt": os.path.join(REPO, "dist", "README.txt.in"),
        "the manual page": os.path.join(build, "kelvane.6"),
        "the AppStream description": os.path.join(build, "org.kelvane.Kelvane.metainfo.xml"),
        "the browser page": os.path.join(REPO, "web", "page", "index.html"),
    }
    for given in sys.argv[3:]:
        name, _, path = given.partition("=")
        if name not in paths:
            sys.exit(f"key_lists.py: no document named '{name}'")
        paths[name] = path
    readers = {
        "README.md": lambda path: readme_keys(open(path, encoding="utf-8").read()),
        "README.txt": lambda path: readme_txt_keys(open(path, encoding="utf-8").read()),
        "the manual page": manual_keys,
        "the AppStream description": lambda path: metainfo_keys(open(path, encoding="utf-8").read()),
        "the browser page": lambda path: page_keys(open(path, encoding="utf-8").read()),
    }
    try:
        table = program_table(program)
        faults = []
        for name, path in paths.items():
            if not os.path.isfile(path):
                raise Fault(f"{name}: no file at {path}")
            faults += check(name, readers[name](path), table)
    except (Fault, OSError, subprocess.TimeoutExpired, ElementTree.ParseError) as error:
        print(f"FAIL: {error}")
        return 1
    if faults:
        print("FAIL: " + "\nFAIL: ".join(faults))
        return 1
    print(f"key lists: the {len(paths)} documents list the program's {len(table)} keys and say what each does")
    return 0


sys.exit(main())
