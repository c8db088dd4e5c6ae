#!/usr/bin/env python3
"""Reads the resources of a Windows program (.exe, PE32+) and checks
what Explorer shows of it: an icon in 16, 32, 48 and 256 pixels (the
256-pixel image as PNG, the form Windows expects for that size), a
version resource whose numbers and strings are the project's version and
that has a copyright line, and a manifest that declares dpiAware and
longPathAware. Prints what is wrong and ends with status 1, or prints the
version and ends with 0.

    pe_resources.py PROGRAM.exe VERSION"""
import re
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_SIZES = [16, 32, 48, 256]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def resources(data):
    """{type: {id: bytes of that resource}} (the first language of each)."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise SystemExit("not a PE file")
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x20B:
        raise SystemExit("not a 64-bit program")
    rsrc_rva = struct.unpack_from("<I", data, optional + 112 + 2 * 8)[0]  # data directory 2
    table = optional + optional_size
    for k in range(sections):
        va_size, va, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * k + 8)
        if va <= rsrc_rva < va + max(va_size, raw_size):
            base, delta = raw + rsrc_rva - va, va - raw
            break
    else:
        raise SystemExit("no resource section")

    def entries(offset):
        named, numbered = struct.unpack_from("<HH", data, base + offset + 12)
        for k in range(named + numbered):
            ident, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * k)
            yield ident, target

    found = {}
    for kind, level2 in entries(0):
        for ident, level3 in entries(level2 & 0x7FFFFFFF):
            for _, leaf in entries(level3 & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                found.setdefault(kind, {}).setdefault(ident, data[rva - delta:rva - delta + size])
    return found


def first(found, kind):
    """The bytes of the first resource of a type, or empty ones."""
    return next(iter(found.get(kind, {}).values()), b"")


def icon_faults(found):
    """What is wrong with the icon: its group's sizes, and each image
    there and in the form of its size."""
    group = first(found, RT_GROUP_ICON)
    if len(group) < 6 or not found.get(RT_ICON):
        return ["no icon"]
    count = struct.unpack_from("<H", group, 4)[0]
    sizes, wrong = [], []
    for k in range(count):
        width, height, _, _, _, _, _, ident = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * k)
        size = width or 256  # 0 stands for 256
        sizes.append(size)
        image = found[RT_ICON].get(ident, b"")
        if size != (height or 256) or not image:
            wrong.append(f"the icon's {size}-pixel image is missing or not square")
        elif image.startswith(PNG_SIGNATURE) != (size == 256):
            wrong.append(f"the icon's {size}-pixel image is {'BMP, not PNG' if size == 256 else 'PNG, not BMP'}")
    if sorted(sizes) != ICON_SIZES:
        wrong.append(f"the icon's sizes are {sorted(sizes)}, not {ICON_SIZES}")
    return wrong


def version_string(info, name):
    """A value of the version resource's string table, or None."""
    pair = (name + "\0").encode("utf-16-le")
    at = info.find(pair)
    if at < 0:
        return None
    # The value follows its key, aligned on 4 bytes.
    value_at = (at + len(pair) + 3) & ~3
    return info[value_at:].decode("utf-16-le", "replace").split("\0")[0]


def main():
    program, version = sys.argv[1], sys.argv[2]
    found = resources(open(program, "rb").read())
    wrong = []
    wrong.extend(icon_faults(found))
    info = first(found, RT_VERSION)
    fixed = info.find(struct.pack("<I", 0xFEEF04BD))
    numbers = (version.split(".") + ["0"] * 4)[:4]
    want = tuple(int(n) for n in numbers)
    if fixed < 0:
        wrong.append("no version resource")
    else:
        ms, ls = struct.unpack_from("<II", info, fixed + 8)
        got = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        if got != want:
            wrong.append(f"file version {got}, not {want}")
        for name in ("FileVersion", "ProductVersion"):
            value = version_string(info, name)
            if value != version:
                wrong.append(f"{name} is {value!r}, not {version!r}")
        line = version_string(info, "LegalCopyright")
        if not re.fullmatch(r"Copyright \(C\) \d{4}(-\d{4})? \S.*", line or ""):
            wrong.append(f"LegalCopyright is {line!r}, not a copyright line")
    manifest = first(found, RT_MANIFEST).decode("utf-8", "replace")
    for setting in ("<dpiAware", "<longPathAware", "<activeCodePage"):
        if setting not in manifest:
            wrong.append(f"the manifest has no {setting}>")
    for line in wrong:
        print(f"{program}: {line}")
    if not wrong:
        print(f"{program}: icon, version {version}, copyright, manifest")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
