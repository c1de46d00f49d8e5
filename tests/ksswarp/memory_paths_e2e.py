"""The input tile cache of the installed ksswarp: runs through one and two slots give the same
bytes as runs with the whole input held, for bilinear polynomial and map-to-map rectification and
a cubic rotation (whose tiles are narrowed by the turn); a budget below one strip and one tile is
refused before anything is written."""

import math
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import warp_data as wd  # noqa: E402


def tile_width(cells, turn):
    w = 64
    while w * 64 <= 65536 and w <= cells:
        w += 4
    w -= 4
    if turn is None:
        return w
    a = math.radians(turn)
    return 64 if abs(math.cos(a)) < math.cos(math.pi / 4) else \
        max(64, 4 * int(w * abs(math.cos(2 * a)) / 4))


def budget_env(cells, lines, out_cells, slots, turn=None):
    """KSSWARP_MEMORY for a cache of `slots` tiles (0: less than one strip and one tile) of a
    byte input; `turn` is the angle of a rotation."""
    f = 0.75 if 0.2 < cells / lines < 5.0 else 0.55
    tile = tile_width(cells, turn) * 64
    strip = out_cells * 64
    budget = strip + max(slots, 1) * tile + tile // 2 if slots else strip + tile - 1
    return {"KSSWARP_MEMORY": f"0 {int(math.ceil(budget / f))}"}


def run(work, args, source, out, env):
    p = wd.run([wd.ksswarp()] + args + [os.path.join(work, source), os.path.join(work, out)],
               env=env)
    return p, os.path.join(work, out)


def compare(work, label, args, source, cells, lines, turn=None):
    whole, path = run(work, args, source, label + "_whole.kss", None)
    if whole.returncode != 0:
        wd.fail(f"{label} whole: {whole.stdout}{whole.stderr}")
    out_cells = int(wd.read_header(path)["NrOfCellsPerLine"])
    with open(path[:-4], "rb") as f:
        reference = f.read()
    for slots in (1, 2):
        p, path = run(work, args, source, f"{label}_{slots}.kss",
                      budget_env(cells, lines, out_cells, slots, turn))
        if p.returncode != 0:
            wd.fail(f"{label} with {slots} slots: {p.stdout}{p.stderr}")
        with open(path[:-4], "rb") as f:
            if f.read() != reference:
                wd.fail(f"{label}: {slots} slots give other bytes than the whole input")
    print(f"{label}: one and two slots give the whole input's bytes")
    before = sorted(os.listdir(work))
    p, path = run(work, args, source, label + "_none.kss",
                  budget_env(cells, lines, out_cells, 0, turn))
    if p.returncode != 1 or "Insufficient memory available to perform warp" not in p.stderr:
        wd.fail(f"{label} without memory: {p.returncode} {p.stderr!r}")
    if sorted(os.listdir(work)) != before:
        wd.fail(f"{label} without memory wrote {set(os.listdir(work)) - set(before)}")


def main():
    with tempfile.TemporaryDirectory(dir=os.environ.get("KSMTMP")) as work:
        data = wd.texture(500, 600, 12)
        pts = wd.affine_turn_points(20, 10.0, 500000.0, 6000000.0, 600, 500, step=100)
        wd.write_dataset(os.path.join(work, "scan.kss"), data,
                         warp=wd.warp_block("Polynomial", pts, "WGS84", "NUTM55", "EN"))
        compare(work, "polynomial", ["-tpoly", "-sbilinear"], "scan.kss", 600, 500)
        wd.write_dataset(os.path.join(work, "small.kss"), data[:200, :300])
        compare(work, "rotation", ["-trot", "-r20", "-scubic"], "small.kss", 300, 200, 20)
        utm = wd.texture(400, 300, 13)
        wd.write_dataset(os.path.join(work, "utm.kss"), utm, "WGS84", "NUTM55", "EN",
                         (30.0, 30.0), (690000.0, 5000000.0))
        compare(work, "map", ["-tmap", "-pNUTM56", "-dWGS84", "-sbilinear"], "utm.kss", 300, 400)
    print("OK")


if __name__ == "__main__":
    main()
