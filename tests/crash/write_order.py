#!/usr/bin/env python3
"""The order on disk of every file a program writes, read from its system
calls (strace -f): each rename of a temporary file (".NAME." and six
letters or digits) over its final name follows a flush (fsync or
fdatasync) of that temporary file's data, and is followed by a flush of the
folder that holds the name. Without the first, a power loss could leave an
empty or cut file under the name; without the second, the old file could
come back.

  write_order.py --bin BIN_DIR --fixture PROGRAM

Runs vestrel-export (--sheet --gif --html, -j 2, --changes),
vestrel-import and vestrel-thumbnailer on the fixture's file (PROGRAM
FILE.lec writes it). Prints 'N passed, N failed'.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

parser = argparse.ArgumentParser()
parser.add_argument("--bin", required=True)
parser.add_argument("--fixture", required=True)
args = parser.parse_args()
args.bin = os.path.abspath(args.bin)
export = os.path.join(args.bin, "vestrel-export")
import_ = os.path.join(args.bin, "vestrel-import")
thumbnailer = os.path.join(args.bin, "vestrel-thumbnailer")
if not shutil.which("strace"):
    print("SKIP: strace is not installed (scripts/install-deps.sh test)", file=sys.stderr)
    sys.exit(1 if os.environ.get("CI") else 77)

TEMPORARY = re.compile(r"^\..+\.[a-z0-9]{6}$")
# strace -f -y: "[pid N] " before a call of another thread or process; a
# descriptor as 3</its/path>; a call cut by another thread's resumed later.
CALL = re.compile(r'^(?:\[pid\s+\d+\]\s+|\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+)')
FD_PATH = re.compile(r"^\d+<(.*)>$")
RENAME_ARGS = re.compile(r'"((?:[^"\\]|\\.)*)"')


def calls_of(argv, cwd):
    """The successful fsync, fdatasync and rename calls of a run, in order:
    (name, path flushed or (from, to))."""
    with tempfile.NamedTemporaryFile(suffix=".strace") as log:
        r = subprocess.run(["strace", "-f", "-y", "-qq", "-s", "4096", "-o", log.name, "-e",
                            "trace=fsync,fdatasync,rename,renameat,renameat2"] + argv,
                           cwd=cwd, capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError(f"{argv}: status {r.returncode}: {r.stderr.strip()}")
        lines = open(log.name).read().splitlines()
    # A call interrupted by another thread is written in two parts:
    # "<unfinished ...>" and "<... NAME resumed>"; joined here by pid.
    pending, calls = {}, []
    for line in lines:
        pid = line.split()[0] if line[:1].isdigit() else ""
        if line.endswith("<unfinished ...>"):
            pending[pid] = line[: -len("<unfinished ...>")]
            continue
        resumed = re.search(r"<\.\.\. \w+ resumed>(.*)$", line)
        if resumed and pid in pending:
            line = pending.pop(pid) + resumed.group(1)
        m = CALL.match(line)
        if not m or int(m.group(3)) != 0:
            continue
        name, arguments = m.group(1), m.group(2)
        if name in ("fsync", "fdatasync"):
            path = FD_PATH.match(arguments.strip())
            if path:
                calls.append((name, path.group(1)))
        else:
            paths = RENAME_ARGS.findall(arguments)
            if len(paths) == 2:
                calls.append(("rename", tuple(os.path.normpath(os.path.join(cwd, p)) for p in paths)))
    return calls


def check(label, calls):
    """The problems with the order of calls; renames checked: their count."""
    problems, renames = [], 0
    for k, (name, what) in enumerate(calls):
        if name != "rename":
            continue
        source, target = what
        if not TEMPORARY.match(os.path.basename(source)):
            continue
        renames += 1
        if not any(n != "rename" and p == source for n, p in calls[:k]):
            problems.append(f"{label}: {source} renamed to {target} before its data was flushed")
        folder = os.path.dirname(target)
        if not any(n != "rename" and p == folder for n, p in calls[k + 1:]):
            problems.append(f"{label}: {target}'s folder not flushed after the rename")
    if renames == 0:
        problems.append(f"{label}: no file renamed into place: nothing was checked")
    return problems, renames


passed = failed = 0
with tempfile.TemporaryDirectory(prefix="vestrel-order-") as work:
    game = os.path.join(work, "game.lec")
    subprocess.run([args.fixture, game], check=True)
    # An edited file for --changes: the first image moved by a pixel.
    subprocess.run([export, game, "-o", os.path.join(work, "edit"), "-q"], check=True)
    folder = os.path.join(work, "edit")
    index = json.load(open(os.path.join(folder, "index.json")))
    image = next(i for c in index["costumes"] for i in c.get("images", []))
    image["x"] += 1
    json.dump(index, open(os.path.join(folder, "index.json"), "w"))
    edited = os.path.join(work, "edited.lec")
    subprocess.run([import_, game, folder, "-o", edited], check=True, capture_output=True)

    runs = [
        ("vestrel-export --sheet --gif --html", [export, game, "-o", "out1", "-q", "--sheet", "--gif", "--html"]),
        ("vestrel-export -j 2", [export, game, "-o", "out2", "-q", "--sheet", "--gif", "-j", "2"]),
        ("vestrel-export --changes", [export, "--changes", game, edited, "-o", "out3", "-q"]),
        ("vestrel-import", [import_, game, folder, "-o", "new.lec"]),
        ("vestrel-thumbnailer", [thumbnailer, game, "thumb.png"]),
    ]
    for label, argv in runs:
        try:
            problems, renames = check(label, calls_of(argv, work))
        except RuntimeError as e:
            problems, renames = [str(e)], 0
        print(f"{'FAIL' if problems else 'ok'}: {label}: renames into place checked: {renames}")
        for p in problems[:10]:
            print("   ", p)
        failed += bool(problems)
        passed += not problems

print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
