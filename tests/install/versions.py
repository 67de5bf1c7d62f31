#!/usr/bin/python3
"""The version is written once, in project(VERSION): the manual page's header, the
AppStream releases and the README's file names show that version, and the AppStream
releases are dist/changelog's entries, the same versions on the same dates, newest first.
Usage: versions.py BUILD-DIR"""
import datetime
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def changelog_entries(text):
    """(version, YYYY-MM-DD) of each entry, in the file's order."""
    versions = re.findall(r"^kelvane \(([^)]+)\) ", text, re.M)
    dates = [datetime.datetime.strptime(day, "%a, %d %b %Y").date().isoformat()
             for day in re.findall(r"^ -- .+?  (\w{3}, \d{1,2} \w{3} \d{4}) ", text, re.M)]
    if not versions or len(versions) != len(dates):
        raise ValueError(f"dist/changelog: {len(versions)} entries but {len(dates)} dated trailers")
    return list(zip(versions, dates))


def main():
    build = sys.argv[1]
    faults = []
    cache = read(os.path.join(build, "CMakeCache.txt"))
    version = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache, re.M).group(1)
    changelog = changelog_entries(read(os.path.join(REPO, "dist", "changelog")))
    if changelog[0][0] != version:
        faults.append(f"dist/changelog's newest entry is {changelog[0][0]}, the project is {version}")
    root = ElementTree.fromstring(read(os.path.join(build, "org.kelvane.Kelvane.metainfo.xml")))
    releases = [(r.get("version"), r.get("date")) for r in root.iterfind("./releases/release")]
    if releases != changelog:
        faults.append(f"the AppStream releases {releases} are not dist/changelog's entries {changelog}")
    header = read(os.path.join(build, "kelvane.6")).splitlines()[0]
    want = f'.TH KELVANE 6 {changelog[0][1]} "kelvane {version}" "Games Manual"'
    if header != want:
        faults.append(f"the manual page's header is '{header}', not '{want}'")
    readme = read(os.path.join(REPO, "README.md"))
    named = set(re.findall(r"\bkelvane[-_](\d+(?:\.\d+)+)[-_.]", readme))
    named |= set(re.findall(r"\bversion (\d+\.\d+\.\d+)\b", readme))
    if not named:
        faults.append("README.md names no file of a release")
    for other in sorted(named - {version}):
        faults.append(f"README.md names version {other}; the project is {version}")
    if faults:
        print("FAIL: " + "\nFAIL: ".join(faults))
        return 1
    print(f"versions: {version} everywhere; {len(changelog)} release(s) alike in dist/changelog and AppStream")
    return 0


if len(sys.argv) != 2:
    sys.exit("usage: versions.py BUILD-DIR")
try:
    sys.exit(main())
except (OSError, ValueError, AttributeError, ElementTree.ParseError) as error:
    print(f"FAIL: {error}")
    sys.exit(1)
