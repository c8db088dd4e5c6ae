#!/usr/bin/env python3
"""vestrel-import on folders made to hurt it: each is refused with a
message that names what is wrong, never a crash, and the program's peak
memory (ru_maxrss of its process, from wait4) stays within three times the
LEC file plus 64 MiB.

- index.json with a number past a double's range (1e400, -1e400), which
  the JSON parser throws for;
- index.json larger than any export writes (over 64 MiB), refused unread;
- a PNG whose text chunk or colour profile claims 2 GiB (which libpng
  would allocate and clear before reading it), and one whose compressed
  text unpacks to 256 MiB: those chunks are skipped unread;

  hostile_inputs.py VESTREL_EXPORT VESTREL_IMPORT FIXTURE_PROGRAM
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

exporter, importer, fixture = sys.argv[1:4]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def run_measured(argv):
    """(status, standard error, peak memory in bytes) of a run: the
    process's own ru_maxrss, from wait4."""
    with tempfile.TemporaryFile() as err:
        child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=err)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        said = err.read().decode(errors="replace")
    return child.returncode, said, usage.ru_maxrss * 1024


def chunk(kind, data, length=None):
    body = kind + data
    return struct.pack(">I", len(data) if length is None else length) + body + struct.pack(">I", zlib.crc32(body))


def with_chunk_after_header(png, extra):
    # The signature (8 bytes) and the IHDR chunk (25 bytes), then the rest.
    return png[:33] + extra + png[33:]


with tempfile.TemporaryDirectory(prefix="vestrel-hostile-") as work:
    lec = os.path.join(work, "game.lec")
    subprocess.run([fixture, lec], check=True)
    subprocess.run([exporter, lec, "-o", os.path.join(work, "export"), "-q"], check=True)
    exported = os.path.join(work, "export")
    index_text = open(os.path.join(exported, "index.json")).read()
    index = json.loads(index_text)
    costume = next(c for c in index["costumes"] if c.get("images"))
    image = costume["images"][0]
    png_name = image["file"]
    png = open(os.path.join(exported, png_name), "rb").read()
    limit = 3 * os.path.getsize(lec) + (64 << 20)

    def bomb():
        """256 MiB of zeros, compressed a MiB at a time."""
        packer = zlib.compressobj(9)
        return b"".join(packer.compress(bytes(1 << 20)) for _ in range(256)) + packer.flush()

    needle = f'"x": {image["x"]}'
    assert needle in index_text, "index.json is not written as this test reads it"
    def big_index(f):
        """index.json with 65 MiB of padding, written a MiB at a time."""
        f.write((index_text[:-2] + ', "padding": "').encode())
        for _ in range(65):
            f.write(b"x" * (1 << 20))
        f.write(b'"}\n')

    # Each case's file, made when its turn comes, and what the refusal
    # says (None: the folder may be read, the chunk skipped). This process
    # never holds a large file: the measured program starts as its copy,
    # and the peak it counts includes what this process held.
    cases = [
        ("1e400 in x", "index.json", lambda: index_text.replace(needle, '"x": 1e400', 1),
         '"x" is 1e400, a number out of range'),
        ("-1e400 in number", "index.json",
         lambda: index_text.replace(f'"number": {costume["number"]}', '"number": -1e400', 1),
         '"number" is -1e400, a number out of range'),
        ("index.json over 64 MiB", "index.json", big_index, "more than any index.json that vestrel-export writes"),
        ("a text chunk that claims 2 GiB", png_name,
         lambda: with_chunk_after_header(png, chunk(b"tEXt", b"a\0b", 0x7FFFFFFF)),
         png_name + ": the PNG image is cut short"),
        ("a profile that claims 2 GiB", png_name,
         lambda: with_chunk_after_header(png, chunk(b"iCCP", b"p\0\0", 0x7FFFFFFF)),
         png_name + ": the PNG image is cut short"),
        ("a compressed text of 256 MiB", png_name,
         lambda: with_chunk_after_header(png, chunk(b"zTXt", b"bomb\0\0" + bomb())), None),
    ]
    for what, name, content_of, said_part in cases:
        folder = os.path.join(work, "folder")
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(exported, folder)
        with open(os.path.join(folder, name), "wb") as f:
            content = content_of(f) if content_of is big_index else content_of()
            if content is not None:
                f.write(content.encode() if isinstance(content, str) else content)
        out = os.path.join(work, "new.lec")
        status, said, peak = run_measured([importer, lec, folder, "-o", out])
        print(f"{what}: status {status}, peak {peak >> 20} MiB (limit {limit >> 20} MiB): {said.strip()[:200]}")
        check(status in (0, 1), f"{what}: status {status} (a crash?): {said.strip()}")
        check(peak <= limit, f"{what}: peak memory {peak} bytes, over {limit}")
        if said_part is not None:
            check(status == 1 and said_part in said, f"{what}: not refused with '{said_part}': {said.strip()}")
            check(not os.path.exists(out), f"{what}: refused, yet {out} was written")
        if os.path.exists(out):
            os.unlink(out)

if failures:
    sys.exit(1)
print("ok: every hostile folder refused or read within its memory bound")
