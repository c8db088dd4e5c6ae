"""Every option of vestrel-export on every kind of input, alone and beside
a good file: the status is always 0, 1 or 2 as documented, never a signal
or an uncaught exception, and a file that cannot be read never gives 0.

    exporter_inputs.py VESTREL_EXPORT DEMO_LEC
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

exporter, demo = sys.argv[1], sys.argv[2]

# Option sets and the status each gives on good files alone (None: as the
# files make it). Bad values are usage errors whatever the files.
OPTIONS = [
    ([], None),
    (["--list"], None),
    (["--list", "--json"], None),
    (["--sheet", "--gif", "--html"], None),
    (["-f", "pcx"], None),
    (["-t", "0"], None),
    (["-t", "none"], None),
    (["-c", "0,2-3"], None),
    (["--fps", "0"], 2),
    (["--fps", "x"], 2),
    (["-t", "32"], 2),
    (["-t", "nothing"], 2),
    (["-c", "3-1"], 2),
    (["-c", ""], 2),
]


def make_inputs(work):
    """name -> (path, readable)"""
    good = open(demo, "rb").read()
    rng = random.Random(16)
    files = {
        "missing": None,
        "empty": b"",
        "five_bytes": b"hello",
        "random": bytes(rng.randrange(256) for _ in range(4096)),
        # Cut inside its first room: the room's block runs past the end.
        "cut": good[: len(good) // 2],
        "good": good,
    }
    inputs = {}
    for name, data in files.items():
        path = os.path.join(work, name + ".lec")
        if data is not None:
            with open(path, "wb") as f:
                f.write(data)
        inputs[name] = (path, name == "good")
    directory = os.path.join(work, "directory.lec")
    os.mkdir(directory)
    inputs["directory"] = (directory, False)
    shutil.copy(demo, os.path.join(work, "beside.lec"))
    return inputs


def run(args, cwd):
    try:
        r = subprocess.run([exporter] + args, cwd=cwd, capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return None, "timed out"
    return r.returncode, r.stderr


def main():
    failures = []
    runs = 0
    with tempfile.TemporaryDirectory(prefix="vestrel-inputs.") as work:
        inputs = make_inputs(work)
        beside = os.path.join(work, "beside.lec")
        for options, fixed in OPTIONS:
            for name, (path, readable) in inputs.items():
                for files in ([path], [path, beside]):
                    out = tempfile.mkdtemp(dir=work, prefix="out.")
                    args = options + ["-q", "-o", out] + files
                    status, err = run(args, work)
                    runs += 1
                    what = f"{' '.join(options) or '(no option)'} on {name}{' beside a good file' if len(files) > 1 else ''}"
                    if status is None or status < 0 or status not in (0, 1, 2):
                        failures.append(f"{what}: status {status}")
                    elif "terminate called" in err or "Aborted" in err:
                        failures.append(f"{what}: {err.strip()}")
                    elif fixed is not None and status != fixed:
                        failures.append(f"{what}: status {status}, expected {fixed}")
                    elif fixed is None and not readable and status == 0:
                        failures.append(f"{what}: an unreadable file gave status 0")
                    elif fixed is None and readable and status != 0:
                        failures.append(f"{what}: a good file gave status {status}: {err.strip()}")
    for f in failures:
        print("FAIL:", f)
    print(f"{runs - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


sys.exit(main())
