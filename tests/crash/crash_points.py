#!/usr/bin/env python3
"""Every point at which a run can be cut short, tried one at a time.

Each program is run over a folder that holds an earlier output, with the
fault injector (fault_injector.c) failing its k-th call that creates,
writes, flushes or renames a file, for every k until the run gets past its
last such call, and with each way of failing: a full disk (ENOSPC), a
broken one (EIO), a refused permission (EACCES), and the process killed
there (SIGKILL, as a power cut or kill -9). After each run:

- every file under its real name is the earlier one whole or the new one
  whole, never cut, never empty, and no other name has appeared;
- a run that reports success wrote every file new and whole;
- a failed write exits 1 and its message names the file, the step and the
  system's reason; vestrel-export -j 2 stops at its first failure (one
  such message) and says what was written;
- after a failure no temporary file is left; after a kill the next clean
  run removes it and leaves the new output whole;
- the LEC files given never change.

  crash_points.py --bin BIN_DIR --injector LIBRARY.so [--fixture PROGRAM] [--every] LEC...

BIN_DIR holds vestrel-export, vestrel-import and vestrel-thumbnailer. The
fixture's file (PROGRAM FILE.lec writes it) comes first, then the LEC
files; the first gets every run, and with --every so do the others (make
crash), else they are skipped. Prints a line a program and file, and
'N passed, N failed' at the end.
"""
import argparse
import errno
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ACTIONS = ("ENOSPC", "EIO", "EACCES", "KILL")
STEPS = ("creating the temporary file failed", "writing failed", "flushing to disk failed", "closing failed",
         "renaming into place failed")
# The writer's temporary files: ".NAME." and six letters or digits.
TEMPORARY = re.compile(r"^\..+\.[a-z0-9]{6}$")

parser = argparse.ArgumentParser()
parser.add_argument("--bin", required=True)
parser.add_argument("--injector", required=True)
parser.add_argument("--every", action="store_true")
parser.add_argument("--fixture", help="a program that writes a LEC file (its one argument), to run first")
parser.add_argument("lec", nargs="*")
args = parser.parse_args()
args.bin = os.path.abspath(args.bin)
export = os.path.join(args.bin, "vestrel-export")
import_ = os.path.join(args.bin, "vestrel-import")
thumbnailer = os.path.join(args.bin, "vestrel-thumbnailer")
injector = os.path.abspath(args.injector)

passed = failed = 0


def snapshot(root):
    """{path relative to root: bytes} of every file under root."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def restore(root, files):
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    for rel, data in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
        with open(os.path.join(root, rel), "wb") as f:
            f.write(data)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def run(argv, cwd, fault=None, report=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith("VESTREL_FAULT")}
    if fault is not None:
        k, action = fault
        env.update(LD_PRELOAD=injector, VESTREL_FAULT_AT=str(k), VESTREL_FAULT_ACTION=action,
                   VESTREL_FAULT_REPORT=report)
    elif report is not None:
        env.update(LD_PRELOAD=injector, VESTREL_FAULT_REPORT=report)
    return subprocess.run(argv, cwd=cwd, env=env, capture_output=True, text=True, timeout=300)


def read_report(path):
    """(calls counted, whether the fault was put in, whether into the flush
    of a folder); None when none was written."""
    try:
        with open(path) as f:
            words = f.read().split()
    except FileNotFoundError:
        return None
    os.unlink(path)
    return int(words[1]), words[3] == "1", words[5] == "1"


class Scenario:
    """A program's run whose output is the folder root (relative to the
    work folder), over the earlier output 'earlier'."""

    def __init__(self, name, argv, root, earlier, inputs, workers=1):
        self.name, self.argv, self.root, self.earlier, self.inputs, self.workers = \
            name, argv, root, earlier, inputs, workers


def sweep(work, scenario):
    """Runs scenario at every crash point: the problems found, the calls
    of a clean run, the runs made."""
    problems = []
    root = os.path.join(work, scenario.root)
    report = os.path.join(work, "fault-report")
    inputs = {path: digest(path) for path in scenario.inputs}

    restore(root, scenario.earlier)
    clean = run(scenario.argv, work, report=report)
    counted = read_report(report)
    if clean.returncode != 0 or counted is None:
        return [f"the clean run failed ({clean.returncode}): {clean.stderr.strip()}"], 0, 1
    new = snapshot(root)
    changed = [rel for rel in new if scenario.earlier.get(rel) != new[rel]]
    if not changed:
        return ["the earlier output is the new one: nothing would show a cut file"], 0, 1

    def problem(what):
        problems.append(what)
        return False

    def check_files(label, success):
        files = snapshot(root)
        temporary = [rel for rel in files if TEMPORARY.match(os.path.basename(rel))]
        for rel, data in files.items():
            if rel in temporary:
                continue
            if data != new.get(rel) and data != scenario.earlier.get(rel):
                problem(f"{label}: {rel} is neither the earlier file nor the new one ({len(data)} bytes)")
        if success:
            for rel, data in new.items():
                if files.get(rel) != data:
                    problem(f"{label}: reported success, but {rel} is not the new file")
        return temporary

    calls = counted[0]
    runs = 1
    k = 0
    while True:
        k += 1
        reached = False
        for action in ACTIONS:
            label = f"{scenario.name}, call {k} of {calls}, {action}"
            restore(root, scenario.earlier)
            r = run(scenario.argv, work, fault=(k, action), report=report)
            runs += 1
            told = read_report(report)
            killed = r.returncode == -9
            reached = reached or killed or (told is not None and told[1])
            if not killed and (told is None or not told[1]):
                # Past the last call: the run is the clean one.
                if r.returncode != 0:
                    problem(f"{label}: no fault put in, yet status {r.returncode}: {r.stderr.strip()}")
                check_files(label, True)
                continue
            if killed:
                check_files(label, False)
                again = run(scenario.argv, work)
                runs += 1
                if again.returncode != 0:
                    problem(f"{label}: the clean run after the kill failed: {again.stderr.strip()}")
                left = check_files(label + ", then a clean run", again.returncode == 0)
                if left:
                    problem(f"{label}: the clean run after the kill left {left}")
                continue
            if told[2]:
                # The one fault the writer passes over: the folder's flush
                # after the rename, when the file is in place already
                # (whole_file.cpp says why).
                if r.returncode != 0:
                    problem(f"{label}: the folder's flush failed, and the run with it: {r.stderr.strip()}")
                check_files(label, r.returncode == 0)
                continue
            if r.returncode != 1:
                problem(f"{label}: status {r.returncode}, not 1: {r.stderr.strip()}")
            reason = os.strerror(getattr(errno, action))
            said = [line for line in r.stderr.splitlines() if "cannot write " in line]
            if not said:
                problem(f"{label}: no 'cannot write' message: {r.stderr.strip()}")
            for line in said:
                named = re.search(r"cannot write (.+?): (" + "|".join(STEPS) + r"): (.+)$", line)
                if not named:
                    problem(f"{label}: the message names no step: {line}")
                elif named.group(3).split(";")[0] != reason:
                    problem(f"{label}: the reason is not '{reason}': {line}")
                elif not os.path.realpath(os.path.join(work, named.group(1))).startswith(os.path.realpath(root)):
                    problem(f"{label}: the message names no file of the output: {line}")
            if scenario.workers > 1:
                if len(said) > 1:
                    problem(f"{label}: -j {scenario.workers} went on after its first failure: {said}")
                if not any(" written" in line for line in r.stderr.splitlines()):
                    problem(f"{label}: -j {scenario.workers} does not say what was written: {r.stderr.strip()}")
            left = check_files(label, False)
            if left:
                problem(f"{label}: temporary files left: {left}")
        for path, sha in inputs.items():
            if digest(path) != sha:
                problem(f"{scenario.name}: {path} was changed")
        if not reached or len(problems) > 20:
            break
    return problems, calls, runs


def scenarios_of(lec, work):
    """The runs of one LEC file, each with its earlier output."""
    game = os.path.join(work, "game.lec")
    shutil.copyfile(lec, game)
    # The edited file: the first image of the export moved by a pixel,
    # put back by vestrel-import.
    edit = os.path.join(work, "edit")
    subprocess.run([export, game, "-o", edit, "-q"], check=True)
    folder = edit
    with open(os.path.join(folder, "index.json")) as f:
        index = json.load(f)
    image = next(i for c in index["costumes"] for i in c.get("images", []))
    image["x"] = image["x"] + 1 if image["x"] < 32767 else image["x"] - 1
    with open(os.path.join(folder, "index.json"), "w") as f:
        json.dump(index, f)
    edited = os.path.join(work, "edited.lec")
    subprocess.run([import_, game, folder, "-o", edited], check=True, capture_output=True)
    # Earlier outputs: those of the edited file under the same names.
    earlier_lec = os.path.join(work, "earlier", "game.lec")
    os.makedirs(os.path.dirname(earlier_lec))
    shutil.copyfile(edited, earlier_lec)

    def earlier_of(argv, root):
        restore(os.path.join(work, root), {})
        subprocess.run(argv, cwd=work, check=True, capture_output=True)
        return snapshot(os.path.join(work, root))

    out = [
        ("export", [export, "game.lec", "-o", "out", "-q", "--force"], [export, earlier_lec, "-o", "out", "-q"], 1),
        ("export --sheet --gif --html", [export, "game.lec", "-o", "out", "-q", "--force", "--sheet", "--gif", "--html"],
         [export, earlier_lec, "-o", "out", "-q", "--sheet", "--gif", "--html"], 1),
        # Not quiet: the summary says what was written.
        ("export -j 2", [export, "game.lec", "-o", "out", "--force", "--sheet", "--gif", "-j", "2"],
         [export, earlier_lec, "-o", "out", "-q", "--sheet", "--gif"], 2),
        ("export --changes", [export, "--changes", "game.lec", "edited.lec", "-o", "out", "-q", "--force"],
         [export, earlier_lec, "-o", "out", "-q"], 1),
    ]
    scenarios = []
    for name, argv, before, workers in out:
        scenarios.append(Scenario(name, argv, "out", earlier_of(before, "out"), [game, os.path.join(work, "edited.lec")],
                                  workers))
    # The importer and the thumbnailer write one file, over an earlier one.
    scenarios.append(Scenario("import", [import_, "game.lec", folder, "-o", "new/game.lec", "--force"], "new",
                              {"game.lec": open(game, "rb").read()}, [game]))
    scenarios.append(Scenario("thumbnailer", [thumbnailer, "game.lec", "new/game.png"], "new",
                              {"game.png": b"an earlier picture"}, [game]))
    return scenarios


fixture_folder = tempfile.TemporaryDirectory(prefix="vestrel-crash-fixture-")
files = list(args.lec)
if args.fixture:
    files.insert(0, os.path.join(fixture_folder.name, "fixture.lec"))
    subprocess.run([args.fixture, files[0]], check=True)
if not files:
    sys.exit("no LEC file given")
for n, lec in enumerate(files):
    if n > 0 and not args.every:
        break
    with tempfile.TemporaryDirectory(prefix="vestrel-crash-") as work:
        for scenario in scenarios_of(os.path.abspath(lec), work):
            started = time.monotonic()
            problems, calls, runs = sweep(work, scenario)
            print(f"{'FAIL' if problems else 'ok'}: {os.path.basename(lec)}: {scenario.name}: {calls} calls, "
                  f"{runs} runs, {time.monotonic() - started:.0f} s")
            for p in problems[:20]:
                print("   ", p)
            if problems:
                failed += 1
            else:
                passed += 1
            sys.stdout.flush()

print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
