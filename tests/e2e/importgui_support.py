"""What the import front end's tests share: a test installation whose KSMBIN holds extra
programs (the test import program fake_import, under any name), and runs of the front end's probe
(tests/importgui/importgui_probe) with its command line and steps."""
import atexit
import os
import shutil
import subprocess
import tempfile

from checks import check

KESTRUM = os.environ["KESTRUM"]
TEST_BIN = os.environ["KESTRUM_TEST_BIN"]
PROBE = os.path.join(TEST_BIN, "importgui_probe")
FAKE = os.path.join(TEST_BIN, "fake_import")


def workdir():
    """A folder of the test's own, taken away as the script ends (kept when KEEP is set)."""
    path = tempfile.mkdtemp(prefix="kestrum_importgui_", dir=os.environ.get("KSMTMP"))
    if not os.environ.get("KEEP"):
        atexit.register(shutil.rmtree, path, ignore_errors=True)
    return path


def installation(work, programs):
    """An installation beside the tested one whose bin/linux also holds the given programs
    (installed name: path); the environment to run in it."""
    home = os.path.join(work, "installation")
    bin_dir = os.path.join(home, "bin", "linux")
    os.makedirs(bin_dir)
    for entry in os.listdir(KESTRUM):
        if entry != "bin":
            os.symlink(os.path.join(KESTRUM, entry), os.path.join(home, entry))
    for entry in os.listdir(os.path.join(KESTRUM, "bin")):
        if entry != "linux":
            os.symlink(os.path.join(KESTRUM, "bin", entry), os.path.join(home, "bin", entry))
    for entry in os.listdir(os.path.join(KESTRUM, "bin", "linux")):
        if entry not in programs:
            os.symlink(os.path.join(KESTRUM, "bin", "linux", entry), os.path.join(bin_dir, entry))
    for name, path in programs.items():
        os.symlink(path, os.path.join(bin_dir, name))
    return {"KESTRUM": home}


def probe(words, steps, env=None, cwd=None, timeout=600):
    """Runs the probe: its status, the lines of its standard output, its standard error."""
    r = subprocess.run([PROBE] + [str(w) for w in words] + ["--"] + [str(s) for s in steps],
                       capture_output=True, text=True, timeout=timeout, cwd=cwd,
                       env=dict(os.environ, **(env or {})))
    check("Sanitizer" not in r.stderr and "runtime error" not in r.stderr,
          "probe %s: sanitizer report:\n%s" % (words, r.stderr))
    return r.returncode, r.stdout.splitlines(), r.stderr


def fake_run(work, name, script, words, steps, installed="fake_import"):
    """The probe with the test import program in KSMBIN (as `installed`) following `script`
    (its lines): the probe's output lines and the program's log lines."""
    script_path = os.path.join(work, name + ".script")
    log_path = os.path.join(work, name + ".log")
    with open(script_path, "w") as f:
        f.write("\n".join(script) + "\n")
    env = installation(os.path.join(work, name), {installed: FAKE})
    env.update(FAKE_IMPORT_SCRIPT=script_path, FAKE_IMPORT_LOG=log_path)
    status, out, err = probe(words, steps, env=env, cwd=work)
    check(status == 0, "%s: probe status %d\n%s" % (name, status, err))
    log = open(log_path).read().splitlines() if os.path.exists(log_path) else []
    return out, log
