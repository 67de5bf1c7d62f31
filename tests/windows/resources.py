#!/usr/bin/python3
"""What Windows reads from kelvane.exe itself, read from the built file: the icon groups
(the first one, which Explorer and the taskbar show, and GLUT_ICON, which freeglut gives
its window) with every size, the version information, the manifest, a console program
with no link time in its header. With --setup, the installer's version information,
which Windows shows in its properties.

Usage: resources.py kelvane.exe VERSION
       resources.py --setup kelvane-VERSION-win64-setup.exe VERSION
"""
import io
import re
import sys
import xml.etree.ElementTree as ET

import pefile
from PIL import Image

from verdict import fail

SIZES = [16, 20, 24, 32, 40, 48, 64, 128, 256]
COMMON_STRINGS = {
    "ProductName": "kelvane",
    "LegalCopyright": "Copyright (c) 2026 The kelvane developers",
    "CompanyName": "The kelvane developers",
}


def program_strings(version):
    return {**COMMON_STRINGS, "FileVersion": version, "ProductVersion": version,
            "FileDescription": "kelvane, spinning shapes falling through a box, in 3-D",
            "OriginalFilename": "kelvane.exe", "InternalName": "kelvane"}


def setup_strings(version):
    return {**COMMON_STRINGS, "FileVersion": version, "ProductVersion": version,
            "FileDescription": f"kelvane {version} setup",
            "OriginalFilename": f"kelvane-{version}-win64-setup.exe"}


# Windows 10/11, 8.1, 8 and 7.
SUPPORTED_OS = {
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
}
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def resources(pe, kind):
    """{name or id: bytes of the first language} of one resource type."""
    found = {}
    directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for entry in directory.entries if directory else []:
        if entry.id != kind:
            continue
        for item in entry.directory.entries:
            key = str(item.name) if item.name is not None else item.id
            data = item.directory.entries[0].data.struct
            found[key] = pe.get_data(data.OffsetToData, data.Size)
    return found


def check_icon_group(name, group, icons):
    reserved, kind, count = int.from_bytes(group[0:2], "little"), int.from_bytes(group[2:4], "little"), \
        int.from_bytes(group[4:6], "little")
    if (reserved, kind) != (0, 1) or len(group) != 6 + 14 * count:
        fail(f"icon group {name} is not an icon directory")
    sizes = []
    for i in range(count):
        entry = group[6 + 14 * i: 20 + 14 * i]
        width, height = entry[0] or 256, entry[1] or 256
        icon_id = int.from_bytes(entry[12:14], "little")
        if width != height:
            fail(f"icon group {name} has a {width}x{height} image")
        if icon_id not in icons:
            fail(f"icon group {name} names icon {icon_id}, which the program lacks")
        data = icons[icon_id]
        if data.startswith(b"\x89PNG"):
            drawn = Image.open(io.BytesIO(data)).size
        else:
            header_width = int.from_bytes(data[4:8], "little")
            drawn = (header_width, header_width)
        if drawn != (width, width):
            fail(f"icon {icon_id} of group {name} is {drawn}, listed as {width}")
        sizes.append(width)
    if sorted(sizes) != SIZES:
        fail(f"icon group {name} has the sizes {sorted(sizes)}, not {SIZES}")
    return sizes


def check_icons(pe):
    groups, icons = resources(pe, RT_GROUP_ICON), resources(pe, RT_ICON)
    if not groups:
        fail("no icon group: Explorer and the window show the generic icon")
    for name in ("GLUT_ICON", 1):
        if name not in groups:
            fail(f"no icon group {name!r}; the groups are {list(groups)}")
        check_icon_group(name, groups[name], icons)
    # Named groups come before numbered ones: GLUT_ICON is also the one Explorer shows.
    first = next(iter(groups))
    if first != "GLUT_ICON":
        fail(f"the first icon group is {first!r}")


def check_version(pe, version, strings):
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        fail("no version information")
    fixed = pe.VS_FIXEDFILEINFO[0]
    numbers = (fixed.FileVersionMS, fixed.FileVersionLS, fixed.ProductVersionMS, fixed.ProductVersionLS)
    major, minor, patch = (int(n) for n in version.split("."))
    want = ((major << 16) | minor, patch << 16) * 2
    if numbers != want:
        fail(f"version numbers {[hex(n) for n in numbers]}, not {version}.0")
    if fixed.FileType != 1 or fixed.FileFlags != 0:
        fail(f"file type {fixed.FileType} and flags {fixed.FileFlags}: not a released application")
    found = {}
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            if table.LangID.lower() != b"040904b0":
                fail(f"version strings for language {table.LangID!r}")
            found.update({k.decode(): v.decode() for k, v in table.entries.items()})
    if found != strings:
        fail(f"version strings {found}, not {strings}")


def check_manifest(pe):
    manifests = resources(pe, RT_MANIFEST)
    if list(manifests) != [1]:
        fail(f"manifests {list(manifests)}, not the one Windows reads at start (1)")
    text = manifests[1]
    try:
        root = ET.fromstring(text)
    except ET.ParseError as error:
        fail(f"the manifest is not XML: {error}")
    local = {element.tag.split("}")[-1]: element for element in root.iter()}
    levels = [e.get("level") for e in root.iter() if e.tag.endswith("requestedExecutionLevel")]
    if levels != ["asInvoker"]:
        fail(f"requested execution levels {levels}, not asInvoker")
    systems = {e.get("Id") for e in root.iter() if e.tag.endswith("supportedOS")}
    if systems != SUPPORTED_OS:
        fail(f"supported systems {systems}")
    if "dpiAware" in local or "dpiAwareness" in local:
        fail("the manifest claims DPI awareness")


def main():
    setup = sys.argv[1:2] == ["--setup"]
    args = sys.argv[2:] if setup else sys.argv[1:]
    if len(args) != 2 or not re.fullmatch(r"\d+\.\d+\.\d+", args[1]):
        fail("usage: resources.py [--setup] FILE.exe MAJOR.MINOR.PATCH")
    path, version = args
    try:
        pe = pefile.PE(path)
    except (OSError, pefile.PEFormatError) as error:
        fail(f"cannot read {path}: {error}")
    if setup:
        check_version(pe, version, setup_strings(version))
        print("resources: the setup program's version information is right")
        return
    if pe.OPTIONAL_HEADER.Subsystem != pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"]:
        fail(f"subsystem {pe.OPTIONAL_HEADER.Subsystem}: not a console program")
    if pe.FILE_HEADER.TimeDateStamp != 0:
        fail(f"the header carries a link time ({pe.FILE_HEADER.TimeDateStamp})")
    check_icons(pe)
    check_version(pe, version, program_strings(version))
    check_manifest(pe)
    print("resources: ok")


main()
