"""Colour balancing of overlapping images: statistics stored as regions in each image's header
(against numpy's evaluation of the same quads), clip regions along the seam (against python's
evaluation of the overlap rule), the balancer's formulae and transforms, the formula functions
balance and wbalance run by ksm_runalg (against numpy), colour matching, water correction, the
engine's command words and their faults. The images are numpy's: 400 x 400 three-band bytes with
4 m cells, a smooth gradient with seeded noise and band offsets of 40, a flat lake over six quads
of the first image, the second image 300 cells to the east and brighter by 15."""
import os
import re
import shutil
import stat
import subprocess
import tempfile

import numpy as np

from checks import check, finish

PROBE = os.path.join(os.environ["KESTRUM_TEST_BIN"], "ng_probe")
RUNALG = os.path.join(os.environ["KESTRUM_BIN"], "ksm_runalg")
LUT = os.path.join(os.environ["KESTRUM"], "lut", "pseudocolor.lut")
work = tempfile.mkdtemp(dir=os.environ.get("KSMTMP"))
os.environ["KSM_REGISTRY_DIR"] = os.path.join(work, "registry")
SIZE = 400
EAST, NORTH = 300000.0, 9100000.0


def path(name):
    return os.path.join(work, name)


def run(*args):
    r = subprocess.run([PROBE] + [str(a) for a in args], capture_output=True, text=True, cwd=work,
                       timeout=600)
    check(r.returncode == 0, "ng_probe %s: status %d %s %s" % (
        " ".join(map(str, args)), r.returncode, r.stdout[-2000:], r.stderr[-2000:]))
    return r.stdout


def write_image(name, data, east, north):
    """Bytes of (bands, lines, cells) band-interleaved by line under a header of 4 m cells."""
    bands, lines, cells = data.shape
    data.astype(data.dtype.newbyteorder("<")).transpose(1, 0, 2).tofile(path(name))
    cell_type = {1: "Unsigned8BitInteger", 2: "Unsigned16BitInteger"}[data.dtype.itemsize]
    with open(path(name + ".kss"), "w") as f:
        f.write('DatasetHeader Begin\n\tVersion\t\t= "7.1"\n\tName\t\t= "%s.kss"\n'
                '\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n'
                '\tCoordinateSpace Begin\n\t\tDatum\t\t= "WGS84"\n\t\tProjection\t= "SUTM25"\n'
                '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n\tRasterInfo Begin\n'
                '\t\tCellType\t= %s\n\t\tCellInfo Begin\n'
                '\t\t\tXdimension\t= 4\n\t\t\tYdimension\t= 4\n\t\tCellInfo End\n'
                '\t\tNrOfLines\t= %d\n\t\tNrOfCellsPerLine\t= %d\n'
                '\t\tRegistrationCoord Begin\n\t\t\tEastings\t= %.17g\n'
                '\t\t\tNorthings\t= %.17g\n\t\tRegistrationCoord End\n\t\tNrOfBands\t= %d\n'
                '\tRasterInfo End\nDatasetHeader End\n'
                % (name, cell_type, lines, cells, east, north, bands))


def image(name, east, bright=0, lake=False, seed=1, north=NORTH):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:SIZE, 0:SIZE]
    base = 40 + 0.15 * x + 0.1 * y + rng.normal(0, 8, (SIZE, SIZE))
    if lake:  # quads [1..2, 0..2]
        base[80:240, 0:240] = 25 + rng.normal(0, 0.6, (160, 240))
    data = np.clip(np.rint(np.stack([base + 40 * b + bright for b in range(3)])), 0,
                   255).astype(np.uint8)
    write_image(name, data, east, north)
    return data


def regions(name):
    """The header's regions: name -> list of dicts (type, source, colour, points, min/max/mean)."""
    with open(path(name)) as f:
        text = f.read()
    found = {}
    for block in re.findall(r"RegionInfo Begin(.*?)\n\t\tRegionInfo End", text, re.S):
        r = {"type": re.search(r"Type\s*=\s*(\w+)", block).group(1)}
        r["name"] = re.search(r'RegionName\s*=\s*"([^"]*)"', block).group(1)
        m = re.search(r'SourceDataset\s*=\s*"([^"]*)"', block)
        r["source"] = m.group(1) if m else None
        m = re.search(r"Red\s*=\s*(\d+)\s*Green\s*=\s*(\d+)\s*Blue\s*=\s*(\d+)", block)
        r["colour"] = tuple(int(v) for v in m.groups()) if m else None
        m = re.search(r"SubRegion\s*=\s*\{([^}]*)\}", block)
        r["points"] = ([tuple(float(v) for v in line.split()) for line in
                        m.group(1).strip().splitlines()] if m else None)
        for key in ("MinimumValue", "MaximumValue", "MeanValue"):
            m = re.search(key + r"\s*=\s*\{([^}]*)\}", block)
            r[key] = [float(v) for v in m.group(1).split()] if m else None
        found.setdefault(r["name"], []).append(r)
    return found


def numpy_quads(data, trimmed=None):
    """Steps 5 to 7 of the statistics over the image with its trimmed frame null (by default
    its outermost cells): per band the quads' (minimum, centre, maximum), 5 x 5."""
    out = np.zeros((3, 3, 5, 5))
    h, w = data.shape[1:]
    rows = (5 * np.arange(h)) // h
    cols = (5 * np.arange(w)) // w
    if trimmed is None:
        trimmed = np.zeros((h, w), bool)
        trimmed[0, :] = trimmed[-1, :] = trimmed[:, 0] = trimmed[:, -1] = True
    for b in range(3):
        a = data[b].astype(float).copy()
        valid = ~trimmed & (a != 0)
        for r in range(5):
            for c in range(5):
                q = a[np.ix_(rows == r, cols == c)][valid[np.ix_(rows == r, cols == c)]]
                hist = np.bincount(q[(q > 0) & (q < 256)].astype(int), minlength=256)
                total = hist.sum()
                mn, mx, centre = q.min(), q.max(), q.mean()
                if mn >= 0 and mx <= 255:
                    if total < 10:
                        mn, mx = centre - 64, centre + 64
                    else:
                        lower, half, upper = 5 * total // 100, total // 2, 95 * total // 100
                        running = 0
                        for k in range(256):
                            if running <= lower:
                                mn = k
                            if running < half:
                                centre = k
                            running += hist[k]
                            if running > upper:
                                mx = k
                                break
                out[b, :, r, c] = (mn, centre, mx)
    return out


def header_quads(found, band):
    q = np.zeros((3, 5, 5))
    for r in range(5):
        for c in range(5):
            reg = found["Balance Wizard Quad [%d,%d]" % (r, c)][0]
            q[:, r, c] = (reg["MinimumValue"][band], reg["MeanValue"][band],
                          reg["MaximumValue"][band])
    return q


def numpy_balance(v, quads, w=None):
    """The formula function balance (or wbalance with the weight w) at every cell of the image."""
    y, x = np.mgrid[0:SIZE, 0:SIZE].astype(float)

    def between(cell):
        f = np.clip((cell + 0.5) * 5 / SIZE - 0.5, 0, 4)
        low = np.floor(f).astype(int)
        return low, np.minimum(low + 1, 4), f - low

    c0, c1, tx = between(x)
    r0, r1, ty = between(y)

    def bilinear(q):
        top = (1 - tx) * q[r0, c0] + tx * q[r0, c1]
        bottom = (1 - tx) * q[r1, c0] + tx * q[r1, c1]
        return (1 - ty) * top + ty * bottom

    mn, mx = bilinear(quads[0]), bilinear(quads[2])
    bal = np.where(mx > mn, 255 * (v - mn) / np.where(mx > mn, mx - mn, 1), v)
    return bal if w is None else (1 - w) * v + w * bal


a = image("a", EAST, lake=True, seed=1)
b = image("b", EAST + 300 * 4, bright=15, seed=2)
image("c", EAST, seed=3)
image("d", EAST + 380 * 4, seed=4)
for name, files in (("list.txt", "ab"), ("near.txt", "cd")):
    with open(path(name), "w") as f:
        f.write("".join(path(n + ".kss") + "\n" for n in files))
shutil.copy(path("a.kss"), path("a_plain.kss"))

# --- 1. Statistics in the headers. ---
out = run("balance", "calcstats", "list.txt")
check("result 0" in out, "calcstats: " + out[-500:])
for name, data in (("a.kss", a), ("b.kss", b)):
    found = regions(name)
    version = found.get("Balance Wizard Version 30,[5,5]", [])
    check(len(version) == 1 and version[0]["source"] == name and version[0]["type"] == "Class",
          "%s: version regions %s" % (name, version))
    img = found.get("Image", [])
    check(len(img) == 1 and img[0]["points"] == [(1, 1), (398, 1), (398, 398), (1, 398)] and
          img[0]["source"] == name and img[0]["colour"] == (0xFD02,) * 3,
          "%s: Image region %s" % (name, img))
    quads = [n for n in found if n.startswith("Balance Wizard Quad")]
    check(len(quads) == 25 and all(len(found[n]) == 1 for n in quads),
          "%s: %d quad regions" % (name, len(quads)))
    want = numpy_quads(data)
    got = np.stack([header_quads(found, band) for band in range(3)])
    diff = np.abs(got - want)
    check(diff.max() <= 3 and diff.mean() <= 1,
          "%s: quad statistics differ from numpy's by up to %.2f (mean %.2f)" % (
              name, diff.max(), diff.mean()))
# Recalculating keeps one of each.
run("balance", "calcstats", "list.txt")
found = regions("a.kss")
check(len(found["Balance Wizard Version 30,[5,5]"]) == 1 and len(found["Image"]) == 1 and
      len(found["Balance Wizard Quad [4,4]"]) == 1, "recalculated regions are duplicated")

out = run("balance", "checkstats", "list.txt")
check("NO STATISTICS" not in out and "result 0" in out, "checkstats: " + out)
with open(path("a.kss")) as f:
    text = f.read()
with open(path("old.kss"), "w") as f:
    f.write(text.replace("Balance Wizard Version 30,[5,5]", "Balance Wizard Version 29,[5,5]"))
with open(path("old.txt"), "w") as f:
    f.write(path("b.kss") + "\n" + path("old.kss"))  # no line end after the last
out = run("balance", "CheckStats", "old.txt")
check("message: NO STATISTICS:" in out and "message: %s" % path("old.kss") in out and
      "message: %s" % path("b.kss") not in out and "result 1" in out, "version 29: " + out)

# --- 2. Command words and faults. ---
out = run("balance", "mixstats", "list.txt")
check("error: Unknown command: mixstats" in out and "result -1" in out, "unknown word: " + out)
out = run("balance", "checkstats", "list.txt", "more")
check("error: Exactly 2 arguments required:  <command> <namelistfile.txt>" in out and
      "result -1" in out, "three arguments: " + out)
out = run("balance", "calcstats")
check("error: At least 2 arguments required:  <command> <namelistfile.txt>" in out,
      "one argument: " + out)
out = run("balance", "calcstats", "missing.txt")
check("error: Could not open the File List contain the list of files to process." in out,
      "missing list: " + out)
shutil.copy(path("a_plain.kss"), path("ro1.kss"))
shutil.copy(path("a_plain.kss"), path("ro2.kss"))
os.chmod(path("ro2.kss"), stat.S_IRUSR | stat.S_IRGRP)
with open(path("ro.txt"), "w") as f:
    f.write(path("ro1.kss") + "\n" + path("ro2.kss") + "\n")
before = [open(path(n), "rb").read() for n in ("ro1.kss", "ro2.kss")]
out = run("balance", "calcstats", "ro.txt")
check(("error: File %s is read only.\nNeed to be able to write to image header file to update "
       "stats.\n" % path("ro2.kss")) in out and "result -1" in out, "read-only header: " + out)
after = [open(path(n), "rb").read() for n in ("ro1.kss", "ro2.kss")]
check(before == after, "a header changed although another was read only")

# --- 3. Clip regions. ---
with open(LUT) as f:
    lut = [tuple(int(v) for v in line.split()[1:4]) for line in f
           if re.match(r"^\s*\d+\s+\d+\s+\d+\s+\d+\s*$", line)]
out = run("balance", "calcclip", "list.txt")
check("result 0" in out, "calcclip: " + out)
ra, rb = regions("a.kss")["Image"][0]["points"], regions("b.kss")["Image"][0]["points"]
L, T, R, B = ra[0][0], ra[0][1], ra[2][0], ra[2][1]
shift = 300  # b's cell x in a's cells
v_a = R - (rb[0][0] + shift)  # a's right side against b's left edge
v_b = (ra[1][0] - shift) - rb[0][0]  # b's left side against a's right edge


def h(v):
    return 12.5 if v > 25 else v / 2


want_a = [(L, T), (int(R - v_a / 2 + h(v_a)), T), (int(R - v_a / 2 + h(v_a)), B), (L, B)]
Lb = rb[0][0]
want_b = [(int(Lb + v_b / 2 - h(v_b)), T), (rb[2][0], T), (rb[2][0], B),
          (int(Lb + v_b / 2 - h(v_b)), B)]
for name, want, colour in (("a.kss", want_a, lut[0]), ("b.kss", want_b, lut[255])):
    clip = regions(name).get("Image Clip", [])
    check(len(clip) == 1 and clip[0]["points"] == [tuple(map(float, p)) for p in want],
          "%s: Image Clip %s, python's %s" % (name, clip and clip[0]["points"], want))
    check(clip and clip[0]["colour"] == colour and clip[0]["type"] == "Polygon",
          "%s: Image Clip colour %s, table's %s" % (name, clip and clip[0]["colour"], colour))
check(want_a[1][0] == 362 and want_b[0][0] == 37, "the expected seam moved: %s %s" % (
    want_a, want_b))
run("balance", "calcstats", "near.txt")
run("balance", "calcclip", "near.txt")
for name in ("c.kss", "d.kss"):
    clip = regions(name)["Image Clip"][0]["points"]
    check(clip == regions(name)["Image"][0]["points"], "%s: a 20-cell overlap moved %s" % (
        name, clip))

# --- 4. The mosaicker and the balancer. ---
out = run("mosaic", path("a.kss"), path("b.kss"), "mosaic.alg")
check(out.strip() == "datasets 2", "mosaic: " + out)


def layers(name):
    """(type, dataset, formula, last transform text) of every layer of a saved algorithm."""
    with open(path(name)) as f:
        text = f.read()
    found = []
    for block in re.findall(r"\t\tStream Begin(.*?)\n\t\tStream End", text, re.S):
        kind = re.search(r"\n\t\t\tType\s*=\s*(\w+)", block).group(1)
        dataset = re.search(r'\n\t\t\tDataset\s*=\s*"([^"]*)"', block)
        formula = re.search(r'Formula\s*=\s*"([^"]*)"', block)
        description = re.search(r'\n\t\t\tDescription\s*=\s*"([^"]*)"', block)
        transforms = re.findall(r"\n\t\t\tTransform Begin(.*?)\n\t\t\tTransform End", block, re.S)
        found.append({"type": kind, "dataset": dataset and dataset.group(1),
                      "formula": formula and formula.group(1),
                      "description": description and description.group(1),
                      "transform": transforms[-1] if transforms else ""})
    return found, text


out = run("balancer", "mosaic.alg", 3, 1, 0, 0, "out.alg")
check("balance 0" in out and "match 0" in out, "balancer: " + out[-500:])
plain, text = layers("out.alg")
clip = "if not inregion('Image Clip') THEN NULL ELSE balance(i1,cellx(),celly())"
check(len(plain) == 6 and all(
    l["formula"] == (clip + "*0.9" if l["type"] == "Blue" else clip) for l in plain),
    "balanced formulae: %s" % [(l["type"], l["formula"]) for l in plain])
check(all(re.search(r"Type\s*=\s*Linear", l["transform"]) for l in plain),
      "balanced layers without a linear last transform")
check(re.search(r"MosaicType\s*=\s*Feather", text) is not None, "the mosaic type is not Feather")

# The balanced mosaic run by ksm_runalg where only a shows (its cells 1 to 299, lines 1 to 397):
# each colour the balancing function of its band, blue times 0.9, through the linear transform
# of inputs 0 to 255 (values beyond it clamped), against numpy's evaluation.
with open(path("out.alg")) as f:
    text = f.read()
with open(path("out_run.alg"), "w") as f:
    f.write(text.replace("\tMosaicType\t= Feather\n", "\tMosaicType\t= Feather\n"
                         "\tSuperSampling\t= NearestNeighbour\n\tOutputWidth\t= 700\n"
                         "\tNullValue\t= -9999\n\tOutputType\t= IEEE8ByteReal\n"))
r = subprocess.run([RUNALG, path("out_run.alg"), path("out_run.kss")], capture_output=True,
                   text=True, cwd=work)
check(r.returncode == 0, "ksm_runalg of the balanced mosaic: %s %s" % (r.stdout, r.stderr))
if r.returncode == 0:
    with open(path("out_run.kss")) as f:
        names = re.findall(r'BandId Begin\s*Value\s*=\s*"([^"]*)"', f.read())
    got = np.fromfile(path("out_run"), "<f8").reshape(SIZE, 3, 700)
    found = regions("a.kss")
    clamped = 0
    for band, colour, factor in ((0, "Red", 1.0), (1, "Green", 1.0), (2, "Blue", 0.9)):
        value = numpy_balance(a[band].astype(float), header_quads(found, band)) * factor
        clamped += ((value < 0) | (value > 255))[1:398, 1:300].sum()
        want = np.clip(value, 0, 255)[1:398, 1:300]
        mine = got[1:398, names.index(colour + " Layer"), 1:300]
        check(np.abs(mine - want).max() <= 1e-6, "balanced %s differs from numpy's by %g" % (
            colour, np.abs(mine - want).max()))
    check(clamped > 0, "no balanced value lies beyond 0 to 255")

# The balancer calculates missing statistics and the clip regions itself.
image("e", EAST, seed=5)
image("f", EAST + 300 * 4, seed=6)
run("mosaic", path("e.kss"), path("f.kss"), "fresh.alg")
out = run("balancer", "fresh.alg", 2, 0, 0, 0, "fresh_out.alg")
check("balance 0" in out, "balancing fresh images: " + out[-500:])
for name in ("e.kss", "f.kss"):
    found = regions(name)
    check(len(found.get("Balance Wizard Version 30,[5,5]", [])) == 1 and
          len(found.get("Image Clip", [])) == 1, "%s: the balancer stored no statistics" % name)
fresh, text = layers("fresh_out.alg")
image_clip = "if not inregion('Image') THEN NULL ELSE balance(i1,cellx(),celly())"
check(all(l["formula"] == image_clip for l in fresh) and
      re.search(r"MosaicType\s*=\s*Feather", text) is None,
      "method 2: %s" % [(l["type"], l["formula"]) for l in fresh])

# --- 5. balance and wbalance through ksm_runalg against numpy. ---
def formula_layer(formula, number, dataset="a.kss"):
    return ("\t\tStream Begin\n\t\t\tType\t\t= Pseudo\n\t\t\tDescription\t= \"l%d\"\n" % number +
            "\t\t\tDataset\t\t= \"%s\"\n" % path(dataset) +
            "\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n"
            "\t\t\tFormula Begin\n\t\t\t\tFormula\t\t= \"%s\"\n" % formula +
            "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= 1\n"
            "\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\tStream End\n")


def values_alg(name, layers, north=NORTH):
    """An algorithm of real values over one SIZE x SIZE image of 4 m cells at (EAST, north)."""
    with open(path(name), "w") as f:
        f.write('Algorithm Begin\n\tVersion\t\t= "7.1"\n\tName\t\t= "values"\n'
                '\tCoordinateSpace Begin\n\t\tDatum\t\t= "WGS84"\n\t\tProjection\t= "SUTM25"\n'
                '\t\tCoordinateType\t= EN\n\tCoordinateSpace End\n'
                '\tTopLeftCorner Begin\n\t\tEastings\t= %.17g\n\t\tNorthings\t= %.17g\n'
                '\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= %.17g\n'
                '\t\tNorthings\t= %.17g\n\tBottomRightCorner End\n'
                '\tSuperSampling\t= NearestNeighbour\n\tOutputWidth\t= %d\n\tNullValue\t= -9999\n'
                '\tOutputType\t= IEEE8ByteReal\n\tSurface Begin\n\t\tName\t\t= "values"\n'
                '\t\tColorMode\t= DATASET\n'
                % (EAST, north, EAST + 4 * SIZE, north - 4 * SIZE, SIZE) + "".join(layers)
                + "\tSurface End\nAlgorithm End\n")


values_alg("values.alg", [formula_layer("balance(i1,cellx(),celly())", 1),
                          formula_layer("wbalance(i1,cellx(),celly(),0.3)", 2)])
r = subprocess.run([RUNALG, path("values.alg"), path("values.kss")], capture_output=True,
                   text=True, cwd=work)
check(r.returncode == 0, "ksm_runalg: %s %s" % (r.stdout, r.stderr))
if r.returncode == 0:
    got = np.fromfile(path("values"), "<f8").reshape(SIZE, 2, SIZE)
    quads = header_quads(regions("a.kss"), 0)
    for k, w in ((0, None), (1, 0.3)):
        want = numpy_balance(a[0].astype(float), quads, w)
        err = np.abs(got[:, k, :] - want).max()
        check(err <= 1e-6, "%s differs from numpy's by %g" % (
            "balance" if w is None else "wbalance", err))
    check(np.abs(got[:, 0, :] - a[0]).max() > 10, "balance left the values as they were")

# --- 6. Colour matching with water correction, then the water command. ---
out = run("balancer", "mosaic.alg", 3, 1, 2, 1, "m.alg")
check("balance 0" in out and "match 0" in out, "balancer with matching: " + out[-500:])
matched, text = layers("m.alg")
water = "if not inregion('Image Clip') THEN NULL ELSE wbalance(i1,cellx(),celly(),0.3)"
check(len(matched) == 6 and not any(l["description"] == "BalanceMatch" for l in matched) and
      "BalanceMatch" not in text, "reference layers remain: %s" % [l["description"] for l in matched])
check(all(l["formula"] == (water + "*0.9" if l["type"] == "Blue" else water) for l in matched),
      "matched formulae: %s" % [(l["type"], l["formula"]) for l in matched])
check(all(p["transform"] != m["transform"] for p, m in zip(plain, matched)),
      "matching left transforms as they were")


def without_updated(text):
    return re.sub(r"\tLastUpdated\t= [^\n]*\n", "", text)


def transform_free(text):
    return re.sub(r"\n\t\t\tTransform Begin.*?\n\t\t\tTransform End", "", without_updated(text),
                  flags=re.S)


with open(path("m.alg")) as f:
    original = f.read()
out = run("balance", "water", "m.alg", 0)
check("result 0" in out and "error" not in out, "water 0: " + out)
with open(path("m.alg")) as f:
    again = f.read()
check(without_updated(again) == without_updated(original), "water 0 changed the algorithm")
out = run("balance", "water", "m.alg", 0.3)
check("result 0" in out and "error" not in out, "water 0.3: " + out)
corrected, text = layers("m.alg")
check(transform_free(text) == transform_free(original),
      "water 0.3 changed more than the transforms")
changed = [c["dataset"] for c, m in zip(corrected, matched) if c["transform"] != m["transform"]]
check(sorted(changed) == ["a.kss"] * 3, "water 0.3 corrected the layers of %s" % changed)


def water_factor(name, band, f):
    """The share of quads that vary little against the most varied one, from the header."""
    mn, me, mx = header_quads(regions(name), band)
    low, high = me - mn, mx - me
    value = (low + high) * 0.5 + np.maximum(low, high)
    t = max(value.max(), 90) * f
    return 0.04 * (1 - value[value < t] / t).sum()


# The layers corrected are those whose factor from numpy lies above 0.05: at 0.3 those of a
# only (0.22 against 0), at 0.5 those of both (0.48 and 0.34).
for f in (0.3, 0.5):
    with open(path("w.alg"), "w") as out_alg:
        out_alg.write(original)
    run("balance", "water", "w.alg", f)
    got = [c["dataset"] for c, m in zip(layers("w.alg")[0], matched)
           if c["transform"] != m["transform"]]
    want = [m["dataset"] for m in matched
            if water_factor(m["dataset"], ("Red", "Green", "Blue").index(m["type"]), f) > 0.05]
    check(sorted(got) == sorted(want) and len(set(want)) == (1 if f == 0.3 else 2),
          "water %g corrected the layers of %s, numpy's factors those of %s" % (f, got, want))
out = run("balance", "water", "none.alg")
check("error: Unable to open water match algorithm:" in out, "water of a missing file: " + out)

# --- 7. Framed images read reduced: their edges and statistics. ---
# Images made of 2 x 2 blocks, so the cells the statistics read (at most 400 x 400) are the
# blocks whatever cell of a block the reading samples: 800 x 400 bytes read at 400 x 200, and
# 400 x 800 16-bit cells beyond 255 (no refinement, no histogram) read at 200 x 400. Frames of
# the reduced image, top, left, bottom and right: black (0) or white (250) cells; the scans stop
# at the first image cell, whose bands lie far apart.
FRAMES = (("framed8", (200, 400), np.uint8, 40, 40, ((12, 0), (15, 0), (6, 250), (10, 250))),
          ("framed16", (400, 200), np.uint16, 300, 400, ((10, 0), (12, 0), (8, 0), (6, 250))))
for name, (h, w), kind, level, step, frames in FRAMES:
    rng = np.random.default_rng(8)
    y, x = np.mgrid[0:h, 0:w]
    small = np.stack([np.clip(np.rint(level + 0.1 * x + 0.2 * y + rng.normal(0, 8, (h, w)) +
                                      step * band), 0, np.iinfo(kind).max)
                      for band in range(3)]).astype(kind)
    (nt, ct), (nl, cl), (nb, cb), (nr, cr) = frames
    small[:, :nt, :] = ct
    small[:, :, :nl] = cl
    small[:, h - nb:, :] = cb
    small[:, :, w - nr:] = cr
    write_image(name, small.repeat(2, axis=1).repeat(2, axis=2), EAST, NORTH)
    with open(path(name + ".txt"), "w") as f:
        f.write(path(name + ".kss") + "\n")
    out = run("balance", "calcstats", name + ".txt")
    check("result 0" in out, "calcstats of %s: %s" % (name, out[-500:]))
    top, left, bottom, right = nt, nl, h - 1 - nb, w - 1 - nr  # the edges in the reduced cells
    edges = ((left + 1) * 2 * w // w, (top + 1) * 2 * h // h, (right - 1) * 2 * w // w,
             (bottom - 1) * 2 * h // h)
    check("Image Top-Left [x,y] is [%d,%d], Bottom-Right [x,y] is [%d,%d]" % edges in out,
          "%s: edges %s not reported: %s" % (name, edges, out[-300:]))
    found = regions(name + ".kss")
    L, T, R, B = edges
    check(found.get("Image", [{}])[0].get("points") == [(L, T), (R, T), (R, B), (L, B)],
          "%s: Image region %s, expected edges %s" % (name, found.get("Image"), edges))
    trimmed = np.ones((h, w), bool)
    trimmed[top + 1:bottom, left + 1:right] = False
    want = numpy_quads(small, trimmed)
    got = np.stack([header_quads(found, band) for band in range(3)])
    # (the header keeps ten significant digits)
    check(np.abs(got - want).max() <= 1e-6 * np.abs(want).max(),
          "%s: quad statistics differ from numpy's by up to %g" % (name, np.abs(got - want).max()))

# --- 8. Clip regions with sloping sides, through inregion, against gdal_rasterize. ---
from osgeo import gdal, ogr  # noqa: E402

gdal.UseExceptions()
stacked = {"g": image("g", EAST, seed=9),
           "h": image("h", EAST, seed=10, north=NORTH - 300 * 4)}  # 100 lines below g's bottom
with open(path("gh.txt"), "w") as f:
    f.write(path("g.kss") + "\n" + path("h.kss") + "\n")
run("balance", "calcstats", "gh.txt")
run("balance", "calcclip", "gh.txt")
# Both Image regions are (1, 1) to (398, 398) and overlap by v = 97 lines: g's bottom side
# runs from 50 lines below h's top edge (line 301 in g) at g's left, down to g's bottom; h's
# top side from its top edge at its left to 50 lines above g's bottom edge (line 98 in h).
m = (301 - 398) / (1 - 398)
rings = {"g": [(1, 1), (398, 1), (398, int(301 + m * (398 - 1))), (1, int(301 + 50))],
         "h": [(1, int(1 + m * 0)), (398, int(1 + m * (398 - 1) - 50)), (398, 398), (1, 398)]}
for name, want in rings.items():
    ring = regions(name + ".kss")["Image Clip"][0]["points"]
    check(ring == [tuple(map(float, p)) for p in want], "%s: Image Clip %s, python's %s" % (
        name, ring, want))
    values_alg(name + "_clip.alg", [formula_layer(
        "if not inregion('Image Clip') THEN NULL ELSE input1", 1, name + ".kss")],
        north=NORTH - (300 * 4 if name == "h" else 0))
    r = subprocess.run([RUNALG, path(name + "_clip.alg"), path(name + "_clip.kss")],
                       capture_output=True, text=True, cwd=work)
    check(r.returncode == 0, "ksm_runalg of %s clipped: %s %s" % (name, r.stdout, r.stderr))
    if r.returncode != 0 or len(ring) != 4:
        continue
    got = np.fromfile(path(name + "_clip"), "<f8").reshape(SIZE, SIZE)
    inside = got != -9999
    check((got[inside] == stacked[name][0][inside]).all(),
          "%s: values inside the clip region changed" % name)
    # A region point (x, y) is GDAL's pixel x, line y: cell x spans x to x + 1.
    ds = gdal.GetDriverByName("MEM").Create("", SIZE, SIZE, 1, gdal.GDT_Byte)
    ds.SetGeoTransform((0, 1, 0, 0, 0, 1))
    vectors = ogr.GetDriverByName("Memory").CreateDataSource("")
    layer = vectors.CreateLayer("clip", ds.GetSpatialRef())
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetGeometry(ogr.CreateGeometryFromWkt("POLYGON ((%s))" % ", ".join(
        "%.17g %.17g" % p for p in ring + ring[:1])))
    layer.CreateFeature(feature)
    gdal.PushErrorHandler("CPLQuietErrorHandler")  # neither has a coordinate system
    gdal.RasterizeLayer(ds, [1], layer, burn_values=[1])
    gdal.PopErrorHandler()
    burnt = ds.ReadAsArray().astype(bool)
    check(np.array_equal(inside, burnt), "%s: inregion and gdal_rasterize differ in %d cells" % (
        name, (inside != burnt).sum()))

shutil.rmtree(work, ignore_errors=True)
finish()
