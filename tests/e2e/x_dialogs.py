"""What the dialog tests under an X server share: a session of Xvfb with a window manager
(openbox), the GUI glue probe serving one window to this driver (ksmguig_probe serve-*), and
xdotool and xprop working that window as a user and the window manager see it."""
import os
import queue
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from checks import check, finish  # noqa: F401 (re-exported for the scripts)

PROBE = os.path.join(os.environ["KESTRUM_TEST_BIN"], "ksmguig_probe")
TOOLS = ("Xvfb", "openbox", "xdotool", "xprop")
OWN_XVFB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "own_xvfb.bash")


def in_session(script):
    """Runs `script` again on an X server of its own (24-bit screen of 1024 x 768) unless it
    already has a display; returns only inside the session."""
    if os.environ.get("X_DIALOGS_SESSION"):
        return
    for tool in TOOLS:
        if not shutil.which(tool):
            print("FAIL: %s is not installed (scripts/install-deps installs it)" % tool)
            sys.exit(1)
    env = dict(os.environ, X_DIALOGS_SESSION="1")
    env.pop("QT_QPA_PLATFORM", None)
    code = subprocess.call(["bash", OWN_XVFB, "-s", "-screen 0 1024x768x24", sys.executable, script],
                           env=env)
    sys.exit(code)


class Session:
    """The window manager and a private runtime directory, registry and temporary folder."""

    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="xdialogs.", dir=os.environ.get("KSMTMP", "/tmp"))
        xdg = os.path.join(self.work, "xdg")
        os.mkdir(xdg, 0o700)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=xdg, QT_QPA_PLATFORM="xcb",
                        KSM_REGISTRY_DIR=os.path.join(self.work, "registry"))
        self.wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        for _ in range(1200):  # openbox has taken the screen when it names itself
            if "_NET_SUPPORTING_WM_CHECK(WINDOW)" in xprop("-root", "_NET_SUPPORTING_WM_CHECK"):
                break
            time.sleep(0.05)

    def close(self):
        self.wm.terminate()
        self.wm.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.work, name)


class Probe:
    """ksmguig_probe with its words: its lines are read as they come; commands go to its stdin."""

    def __init__(self, session, *words):
        self.name = " ".join(words)
        self.proc = subprocess.Popen([PROBE] + list(words), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     env=session.env, bufsize=1)
        self.lines = queue.Queue()
        self.seen = []
        self.unread = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def expect(self, pattern, timeout=600):
        """The first line not taken yet that matches `pattern` (a regular expression), or None;
        lines passed over stay for later calls."""
        for k, line in enumerate(self.unread):
            m = re.match(pattern, line)
            if m:
                del self.unread[k]
                return m
        end = time.time() + timeout
        while time.time() < end:
            try:
                line = self.lines.get(timeout=max(0.01, end - time.time()))
            except queue.Empty:
                break
            if line is None:
                break
            self.seen.append(line)
            m = re.match(pattern, line)
            if m:
                return m
            self.unread.append(line)
        return None

    def ready(self):
        """The X window id the probe serves."""
        m = self.expect(r"ready (\d+)$")
        if not m:
            self.stop()
            raise RuntimeError("%s: never ready: %s %s" % (self.name, self.seen,
                                                            self.proc.stderr.read()))
        return int(m.group(1))

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def items(self):
        """The dialog's size and its shown items: {tag: (kind, x, y, w, h)} from the top-left."""
        self.send("items")
        m = self.expect(r"size (\d+) (\d+)$")
        size = (int(m.group(1)), int(m.group(2))) if m else (0, 0)
        items = {}
        while True:
            line = self.expect(r"(item .*|end)$")
            if not line or line.group(1) == "end":
                return size, items
            _, tag, kind, x, y, w, h = line.group(1).split()
            items[tag] = (kind, int(x), int(y), int(w), int(h))

    def rows(self, tag):
        """The first column of each row of the list view `tag`."""
        self.send("rows " + tag)
        rows = []
        while True:
            line = self.expect(r"(row (.*)|end)$")
            if not line or line.group(1) == "end":
                return rows
            rows.append(line.group(2))

    def stop(self):
        """Quits the probe; its exit status."""
        try:
            self.send("quit")
            self.proc.stdin.close()
        except (BrokenPipeError, ValueError):
            pass
        try:
            return self.proc.wait(timeout=600)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return -9


def xprop(*words):
    return subprocess.run(["xprop"] + list(words), capture_output=True, text=True).stdout


def xdotool(*words):
    return subprocess.run(["xdotool"] + [str(w) for w in words], capture_output=True,
                          text=True).stdout


def activate(window):
    xdotool("windowactivate", "--sync", window)


def keys(window, *names):
    """Key presses into the window (activated first), as a user types them."""
    activate(window)
    xdotool("key", "--delay", 60, *names)


def type_text(window, text):
    activate(window)
    xdotool("type", "--delay", 60, text)


def click(window, item):
    """A click in the middle of an item (kind, x, y, w, h) of the window."""
    _, x, y, w, h = item
    activate(window)
    xdotool("mousemove", "--window", window, x + w // 2, y + h // 2, "click", 1)


def geometry(window):
    """The window's size as the X server has it (width, height)."""
    out = xdotool("getwindowgeometry", window)
    m = re.search(r"Geometry: (\d+)x(\d+)", out)
    return (int(m.group(1)), int(m.group(2))) if m else (0, 0)


def min_size_hint(window):
    """The minimum size the window tells the window manager (WM_NORMAL_HINTS), or None."""
    m = re.search(r"minimum size: (\d+) by (\d+)", xprop("-id", str(window), "WM_NORMAL_HINTS"))
    return (int(m.group(1)), int(m.group(2))) if m else None


def write_algorithm(session):
    """An algorithm of one 200 x 100 layer of bytes in the session's folder: its path."""
    img = session.path("img")
    with open(img, "wb") as f:
        f.write(bytes(200 * 100))
    with open(img + ".kss", "w") as f:
        f.write(HEADER.replace("IEEE4ByteReal", "Unsigned8BitInteger"))
    alg = session.path("a.alg")
    with open(alg, "w") as f:
        f.write(ALGORITHM % (img + ".kss"))
    return alg


# A raster header of 200 x 100 cells of 4-byte reals, one band, without coordinates.
HEADER = """DatasetHeader Begin
\tVersion\t= "7.1"
\tDataSetType\t= KSStorage
\tDataType\t= Raster
\tByteOrder\t= LSBFirst
\tCoordinateSpace Begin
\t\tDatum\t= "RAW"
\t\tProjection\t= "RAW"
\t\tCoordinateType\t= RAW
\tCoordinateSpace End
\tRasterInfo Begin
\t\tCellType\t= IEEE4ByteReal
\t\tCellInfo Begin
\t\t\tXdimension\t= 1
\t\t\tYdimension\t= 1
\t\tCellInfo End
\t\tNrOfLines\t= 100
\t\tNrOfCellsPerLine\t= 200
\t\tNrOfBands\t= 1
\tRasterInfo End
DatasetHeader End
"""

ALGORITHM = """Algorithm Begin
\tCoordinateSpace Begin
\t\tDatum = "RAW"
\t\tProjection = "RAW"
\t\tCoordinateType = RAW
\tCoordinateSpace End
\tTopLeftCorner Begin
\t\tMetersX = 0
\t\tMetersY = 0
\tTopLeftCorner End
\tBottomRightCorner Begin
\t\tMetersX = 200
\t\tMetersY = 100
\tBottomRightCorner End
\tSurface Begin
\t\tColorMode = PSEUDO
\t\tStream Begin
\t\t\tType = Pseudo
\t\t\tDataset = "%s"
\t\t\tStreamInput Begin
\t\t\t\tStreamInputID = 1
\t\t\tStreamInput End
\t\t\tFormula Begin
\t\t\t\tFormula = "I1"
\t\t\t\tFormulaArg Begin
\t\t\t\t\tStreamInput = 1
\t\t\t\t\tBandNumber = 1
\t\t\t\tFormulaArg End
\t\t\tFormula End
\t\tStream End
\tSurface End
Algorithm End
"""
