#!/usr/bin/python3
"""Every library that a Windows program took code from ships with its notice. The
libraries come from the link itself: its map (ld -Map) names each archive a member was
taken from and each object file loaded. Each is the program's own (built in the build
folder), one built into the target prefix by tools/build-windows.sh (which recorded
there, under share/doc/PACKAGE/, the files each Debian source package installed and its
notices), or a file of an installed Debian package (dpkg says which). NOTICES.txt must
hold, under a heading that names the package, the package's notices as Debian ships
them: /usr/share/doc/PACKAGE/copyright, or the recorded copyright file and COPYING.

Usage: notices.py PROGRAM.map LINK-FOLDER NOTICES.txt BUILD-FOLDER TARGET-PREFIX
(relative paths in the map are relative to LINK-FOLDER, where the link ran)
"""
import os
import re
import subprocess
import sys

from verdict import fail

ARCHIVES_HEADING = "Archive member included to satisfy reference by file (symbol)"
RULE = "=" * 80


def linked_files(map_path, link_folder):
    """The archives that gave the program members and the object files it loaded, as
    absolute paths, from the linker's map."""
    try:
        with open(map_path, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
    except OSError as error:
        fail(f"cannot read the link's map: {error}")
    if ARCHIVES_HEADING not in lines:
        fail(f"{map_path} is not a linker map with archive members")
    found = set()
    in_archives = False
    for line in lines:
        if line == ARCHIVES_HEADING:
            in_archives = True
        elif in_archives and line and not line[0].isspace():
            member = re.match(r"^(.*\.a)\([^()]*\)$", line)
            if member:
                found.add(member.group(1))
            else:
                in_archives = False
        loaded = re.match(r"^LOAD (.*\.(?:o|obj))$", line)
        if loaded:
            found.add(loaded.group(1))
    return {os.path.normpath(os.path.join(link_folder, path)) for path in found}


def is_below(path, folder):
    return os.path.commonpath([os.path.realpath(path), os.path.realpath(folder)]) == os.path.realpath(folder)


def prefix_origins(prefix):
    """{real path: source package} of what tools/build-windows.sh recorded in the prefix."""
    origins = {}
    docs = os.path.join(prefix, "share", "doc")
    for package in sorted(os.listdir(docs)) if os.path.isdir(docs) else []:
        listing = os.path.join(docs, package, "files")
        if os.path.isfile(listing):
            with open(listing, encoding="utf-8") as f:
                for path in f.read().split("\n"):
                    if path:
                        origins[os.path.realpath(path)] = package
    return origins


def debian_packages(paths):
    """{path: package} for the files dpkg knows, asked in one go."""
    if not paths:
        return {}
    said = subprocess.run(["dpkg-query", "-S", *sorted(paths)], capture_output=True, text=True, check=False)
    owners = {}
    for line in said.stdout.splitlines():
        if ": " in line and not line.startswith("diversion "):
            packages, path = line.split(": ", 1)
            owners[path] = packages.split(", ")[0].split(":")[0]
    return owners


def origins(files, build, prefix):
    """{file: (kind, package)}: kind 'own', 'prefix' or 'debian'."""
    recorded = prefix_origins(prefix)
    found = {}
    system = []
    for path in files:
        if is_below(path, prefix):
            package = recorded.get(os.path.realpath(path))
            if package is None:
                fail(f"{path} is in the target prefix, but no package there records it (tools/build-windows.sh)")
            found[path] = ("prefix", package)
        elif is_below(path, build):
            found[path] = ("own", None)
        else:
            system.append(path)
    owners = debian_packages(system)
    unknown = [path for path in system if path not in owners]
    owners.update(debian_packages([os.path.realpath(path) for path in unknown]))
    for path in system:
        package = owners.get(path) or owners.get(os.path.realpath(path))
        if package is None:
            fail(f"cannot tell which package {path}, linked into the program, comes from")
        found[path] = ("debian", package)
    return found


def notice_sections(notices_path):
    """{package: text of its section} from NOTICES.txt: each section starts with a
    heading between two rules, naming its packages on 'Debian package:' lines."""
    try:
        with open(notices_path, "rb") as f:
            text = f.read().decode("utf-8").replace("\r\n", "\n")
    except (OSError, UnicodeDecodeError) as error:
        fail(f"cannot read {notices_path}: {error}")
    blocks = re.split(rf"^{RULE}\n", text, flags=re.M)
    sections = {}
    for heading, body in zip(blocks[1::2], blocks[2::2]):
        for package in re.findall(r"^Debian package: (\S+)", heading, flags=re.M):
            sections[package] = body
    return sections


def notice_files(kind, package, prefix):
    if kind == "debian":
        return [os.path.join("/usr/share/doc", package, "copyright")]
    doc = os.path.join(prefix, "share", "doc", package)
    return [os.path.join(doc, name) for name in ("COPYING", "copyright") if os.path.isfile(os.path.join(doc, name))]


def main():
    if len(sys.argv) != 6:
        fail("usage: notices.py PROGRAM.map LINK-FOLDER NOTICES.txt BUILD-FOLDER TARGET-PREFIX")
    map_path, link_folder, notices_path, build, prefix = sys.argv[1:]
    files = linked_files(map_path, link_folder)
    found = origins(files, build, prefix)
    sections = notice_sections(notices_path)
    packages = {}
    for path, (kind, package) in sorted(found.items()):
        if kind != "own":
            packages.setdefault((kind, package), []).append(os.path.basename(path))
    if not packages:
        fail(f"{map_path} shows no library from outside the build: not the map of a static link")
    for (kind, package), names in sorted(packages.items()):
        if package not in sections:
            fail(f"{', '.join(sorted(names))} (from the Debian package {package}) is linked into the program, "
                 f"but {os.path.basename(notices_path)} has no notice for {package}")
        texts = notice_files(kind, package, prefix)
        if not texts:
            fail(f"no notice recorded for {package} in {prefix}/share/doc/{package}")
        for path in texts:
            with open(path, encoding="utf-8") as f:
                notice = f.read().rstrip("\n")
            if notice not in sections[package]:
                fail(f"the notice for {package} in {os.path.basename(notices_path)} does not hold {path} as it stands")
    summary = "; ".join(f"{package}: {len(names)}" for (_, package), names in sorted(packages.items()))
    print(f"notices: ok, a notice for each library of the link ({summary})")


main()
