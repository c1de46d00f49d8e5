"""The polygon splitter through hpgl2_probe: the pieces it writes fill, by HP-GL/2's even-odd
rule, what the unsplit polygon fills, each within the polygon buffer's limit, and no table file
stays behind."""
import math
import os
import subprocess

import numpy as np

from hardcopy_support import TEST_BIN, check, finish, workdir
from plotter_languages import even_odd_cells, hpgl2_polygon_blocks


def probe(work, args, tmp):
    """hpgl2_probe in `work` with its private temporary directory under `tmp` (KSMTMP; no
    runtime directory to take its place)."""
    env = {k: v for k, v in os.environ.items() if k != "XDG_RUNTIME_DIR"}
    r = subprocess.run([os.path.join(TEST_BIN, "hpgl2_probe")] + [str(a) for a in args],
                       cwd=work, capture_output=True, timeout=300, env=dict(env, KSMTMP=tmp))
    err = r.stderr.decode(errors="replace")
    check("Sanitizer" not in err and "runtime error" not in err, "hpgl2_probe: %s" % err)
    return r.returncode, r.stdout, err


def write_polygon(path, rings):
    with open(path, "w") as f:
        f.write("\n\n".join("\n".join("%d %d" % p for p in r) for r in rings) + "\n")


def leftovers(*dirs):
    return [os.path.join(d, f) for top in dirs for d, _, files in os.walk(top) for f in files]


def near_edges(rings, x0, cols, rows, cell, margin):
    """Cells whose centre lies within `margin` plotter units of an edge: there the pieces'
    whole plotter units may fall on either side."""
    c = x0 + cell * (np.arange(cols) + 0.5)
    px, py = np.meshgrid(c, c)
    near = np.zeros((rows, cols), dtype=bool)
    for r in rings:
        for (ax, ay), (bx, by) in zip(r, r[1:] + r[:1]):
            dx, dy = bx - ax, by - ay
            t = np.clip(((px - ax) * dx + (py - ay) * dy) / max(dx * dx + dy * dy, 1), 0, 1)
            near |= np.hypot(px - ax - t * dx, py - ay - t * dy) <= margin
    return near


def compare(work, name, rings, limit, cell, extent, fills=(2,), margin=0):
    tmp = os.path.join(work, "tmp_" + name)
    os.mkdir(tmp)
    run_dir = os.path.join(work, "run_" + name)
    os.mkdir(run_dir)
    path = os.path.join(work, name + ".txt")
    write_polygon(path, rings)
    for fill in fills:
        code, whole, err = probe(run_dir, ["--units", "3", "--limit", 100000, "--fill", fill,
                                           "polygon", path], tmp)
        code2, split, err2 = probe(run_dir, ["--units", "3", "--limit", limit, "--fill", fill,
                                             "polygon", path], tmp)
        check(code == 0 and code2 == 0, "%s: status %d %d %s" % (name, code, code2, err2))
        one, pieces = hpgl2_polygon_blocks(whole), hpgl2_polygon_blocks(split)
        check(len(one) == 1, "%s unsplit: %d polygons" % (name, len(one)))
        sizes = [sum(len(r) for r in b) for b in pieces]
        check(len(pieces) > 1 and max(sizes) <= limit,
              "%s: %d pieces, largest %d vertices" % (name, len(pieces), max(sizes or [0])))
        cols = rows = 2 * extent // cell
        a = even_odd_cells(one, -extent, -extent, cols, rows, cell)
        b = even_odd_cells(pieces, -extent, -extent, cols, rows, cell)
        judged = ~near_edges(rings, -extent, cols, rows, cell, margin) if margin else True
        differ = np.count_nonzero((a != b) & judged) / max(1, np.count_nonzero(a | b))
        check(a.any() and differ <= 0.005, "%s: %.2f %% of the cells differ" % (
            name, 100 * differ))
        if fill == 3:
            check(split.rfind(b"PE") > split.rfind(b"FP"), "%s fill 3: no outline" % name)
    check(leftovers(run_dir, tmp) == [], "%s: files left %s" % (name, leftovers(run_dir, tmp)))
    return len(pieces)


def main():
    work = workdir()
    t = np.linspace(0, 2 * math.pi, 2000, endpoint=False)
    curve = [(int(20000 * math.sin(3 * a + 0.3)), int(20000 * math.sin(4 * a)))
             for a in t]
    compare(work, "curve", [curve], 512, 40, 20480, fills=(2, 3))
    # Bands that alone exceed the limit become trapezoids between the crossing levels; a star of
    # 120 points crosses itself about 7000 times (sorted in runs through four files).
    star = [(int(1200 * math.cos(2 * math.pi * 59 * k / 120)),
             int(1200 * math.sin(2 * math.pi * 59 * k / 120))) for k in range(120)]
    compare(work, "star", [star], 100, 8, 1216, margin=2)
    # Two rings, one inside the other: a hole.
    ring = [(int(9000 * math.cos(a)), int(9000 * math.sin(a))) for a in t[::3]]
    hole = [(int(4000 * math.cos(a)), int(4000 * math.sin(a))) for a in t[::5]]
    compare(work, "rings", [ring, hole[::-1]], 120, 40, 10240)

    # No private temporary directory (a file has its name): the crossing levels have no file, the
    # split fails with its messages on standard error, and nothing is made in the working
    # directory.
    blocked = os.path.join(work, "blocked")
    os.mkdir(blocked)
    with open(os.path.join(blocked, "kestrum-%d" % os.geteuid()), "w"):
        pass
    run_dir = os.path.join(work, "run_blocked")
    os.mkdir(run_dir)
    path = os.path.join(work, "star_blocked.txt")
    write_polygon(path, [star])
    code, out, err = probe(run_dir, ["--units", "3", "--limit", 100, "--fill", 2, "polygon", path],
                           blocked)
    check(code == 0 and err == "ERROR:  Unable to open the file-rrtemp5\n"
          "Insufficient memory for polygon splitter!\n", "blocked split: %d %r" % (code, err))
    check(b"Unable" not in out and b"Insufficient" not in out,
          "blocked split: messages in the plot")
    check(leftovers(run_dir) == [], "blocked split: files left %s" % leftovers(run_dir))
    finish()


main()
