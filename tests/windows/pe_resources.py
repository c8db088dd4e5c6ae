#!/usr/bin/env python3
"""Reads the resources of a Windows program (.exe, PE32+) and checks
what Explorer shows of it: an icon, a version resource whose numbers and
strings are the project's version, and a manifest that declares dpiAware
and longPathAware. Prints what is wrong and ends with status 1, or
prints the version and ends with 0.

    pe_resources.py PROGRAM.exe VERSION"""
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


def resources(data):
    """{type: [bytes of each resource of that type]}."""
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
        for _, level3 in entries(level2 & 0x7FFFFFFF):
            for _, leaf in entries(level3 & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + leaf)
                found.setdefault(kind, []).append(data[rva - delta:rva - delta + size])
    return found


def main():
    program, version = sys.argv[1], sys.argv[2]
    found = resources(open(program, "rb").read())
    wrong = []
    if not found.get(RT_GROUP_ICON) or not found.get(RT_ICON):
        wrong.append("no icon")
    info = (found.get(RT_VERSION) or [b""])[0]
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
            pair = (name + "\0").encode("utf-16-le")
            at = info.find(pair)
            # The value follows its key, aligned on 4 bytes.
            value_at = (at + len(pair) + 3) & ~3
            value = info[value_at:].decode("utf-16-le", "replace").split("\0")[0] if at >= 0 else None
            if value != version:
                wrong.append(f"{name} is {value!r}, not {version!r}")
    manifest = (found.get(RT_MANIFEST) or [b""])[0].decode("utf-8", "replace")
    for setting in ("<dpiAware", "<longPathAware", "<activeCodePage"):
        if setting not in manifest:
            wrong.append(f"the manifest has no {setting}>")
    for line in wrong:
        print(f"{program}: {line}")
    if not wrong:
        print(f"{program}: icon, version {version}, manifest")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
