#!/usr/bin/env bash
# A view's processing thread reads the Olinda algorithm through the engine into its surface:
# every sample holds the height GDAL reads from the DEM at the sample's world position and the
# Landsat bands 3, 2, 1 there; a DEM of invalid heights leaves 0 (never NaN) where 0.0 stays
# valid; an algorithm with every layer off does not start; progress reaches 100 and the
# callbacks come once each in their order. A grid larger than its data holds the data where the
# grid's own header puts them and a margin without colour or height beyond; tiles generated
# one by one for a view without a window agree with GDAL as well.
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksm3d_probe"
data="$KSMTMP/../olinda3d"
work=$(mktemp -d "$KSMTMP/e2e-ksm3d-surface-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
"$KESTRUM_SOURCE_DIR/scripts/make_olinda_3d.sh" "$data"
run() { env -u DISPLAY "$@"; }

run "$probe" open 64 64 process "$data/olinda.alg" 255 idle log samples 1 >"$work/out.txt"
grep -q '^progress 100$' "$work/out.txt" || fail "progress did not reach 100"
[[ $(grep '^callback' "$work/out.txt" | tr '\n' ' ') == "callback 4 callback 3 callback 5 callback 6 " ]] ||
    fail "callbacks: $(grep '^callback' "$work/out.txt" | tr '\n' ' ')"
grep -E '^[0-9]+ [0-9]+ ' "$work/out.txt" >"$work/samples.txt"
awk '{print $3, $4}' "$work/samples.txt" >"$work/xy.txt"
gdallocationinfo -valonly -geoloc "$data/dem" <"$work/xy.txt" >"$work/dem.txt"
for b in 3 2 1; do
    gdallocationinfo -valonly -geoloc -b $b "$data/l7" <"$work/xy.txt" >"$work/b$b.txt"
done
/usr/bin/python3 - "$work" <<'PY'
import sys
w = sys.argv[1]
samples = [l.split() for l in open(f"{w}/samples.txt")]
cols = [open(f"{w}/{n}.txt").read().split("\n") for n in ("dem", "b3", "b2", "b1")]
heights = colours = n = 0
worst = []
for i, s in enumerate(samples):
    theirs = [c[i].strip() for c in cols]
    height, rgba = float(s[4]), [int(v) for v in s[5:9]]
    if theirs[0] == "" or theirs[1] == "":
        continue  # outside GDAL's rasters
    n += 1
    heights += abs(float(theirs[0]) - height) <= 1e-3 * max(1, abs(height))
    ok = [int(float(t)) for t in theirs[1:]] == rgba[:3] and rgba[3] == 255
    colours += ok
    if not ok and len(worst) < 3:
        worst.append((s, theirs))
# Reading a sample back at its world position gives what it holds, except in the grid's last
# column and row, which no tile reaches: they read as 0.
last = max(int(s[0]) for s in samples)
world = [s[10] == "1" for s in samples if int(s[0]) < last and int(s[1]) < last]
edge = [s for s in samples if int(s[0]) == last or int(s[1]) == last]
if not all(world) or len(world) != last * last or any(s[10] == "1" and float(s[4]) != 0 for s in edge):
    print("FAIL: world positions read back", world.count(False), "differences")
    sys.exit(1)
print(f"of {n} samples: heights agree at {100 * heights / n:.2f} %, "
      f"colours at {100 * colours / n:.2f} %")
if n < 60000 or heights / n < 0.995 or colours / n < 0.995:
    print("FAIL:", worst)
    sys.exit(1)
PY

# A grid reaching beyond its data: 200 of 255 samples a side hold the algorithm, read back at the
# world positions of the grid's own header; the rest is margin, without colour and at height 0.
run "$probe" open 64 64 process "$data/olinda.alg" 255 200 idle header samples 1 >"$work/margin.txt"
grep -E '^[0-9]+ [0-9]+ ' "$work/margin.txt" >"$work/msamples.txt"
awk '{print $3, $4}' "$work/msamples.txt" >"$work/mxy.txt"
gdallocationinfo -valonly -geoloc "$data/dem" <"$work/mxy.txt" >"$work/mdem.txt"
for b in 3 2 1; do
    gdallocationinfo -valonly -geoloc -b $b "$data/l7" <"$work/mxy.txt" >"$work/mb$b.txt"
done
/usr/bin/python3 - "$work" "$data/olinda.alg" <<'PY'
import re, sys
w, alg = sys.argv[1], open(sys.argv[2]).read()
num = lambda block, k: float(re.search(block + r" Begin\s*\n\s*Eastings\s*=\s*(\S+)\s*\n\s*"
                                       r"Northings\s*=\s*(\S+)", alg).group(k))
x0, y0 = num("TopLeftCorner", 1), num("TopLeftCorner", 2)
cell = (num("BottomRightCorner", 1) - x0) / 200
head = open(f"{w}/margin.txt").read()
grid = re.search(r"^grid (\d+) (\d+) cell (\S+)", head, re.M)
corner = re.search(r"^corner 2 (\S+) (\S+) data (\S+) (\S+)", head, re.M)
margin = re.search(r"^margin (\S+) (\S+)", head, re.M)
fails = []
if grid.groups()[:2] != ("255", "255") or abs(float(grid.group(3)) - cell) > 1e-6:
    fails.append(f"grid header {grid.group(0)}, want cells of {cell}")
if abs(float(corner.group(1)) - (x0 + 254.5 * cell)) > 1e-3 or \
        abs(float(corner.group(4)) - (y0 - 199.5 * cell)) > 1e-3:
    fails.append(f"corners {corner.group(0)}")
if abs(float(margin.group(1)) - 55 / 255) > 1e-9:
    fails.append(f"margin {margin.group(0)}")
samples = [l.split() for l in open(f"{w}/msamples.txt")]
cols = [open(f"{w}/{n}.txt").read().split("\n") for n in ("mdem", "mb3", "mb2", "mb1")]
n = agree = beyond = 0
for i, s in enumerate(samples):
    if int(s[0]) >= 200 or int(s[1]) >= 200:
        beyond += 1
        if float(s[4]) != 0 or int(s[8]) != 0:
            fails.append(f"margin sample {s}")
        continue
    theirs = [c[i].strip() for c in cols]
    if "" in theirs:
        continue
    n += 1
    agree += abs(float(theirs[0]) - float(s[4])) <= 1e-3 * max(1, abs(float(s[4]))) and \
        [int(float(t)) for t in theirs[1:]] == [int(v) for v in s[5:8]] and s[8] == "255"
print(f"margin grid: {agree} of {n} data samples agree, {beyond} in the margin")
if n < 39000 or agree / n < 0.995 or beyond != 255 * 255 - 200 * 200:
    fails.append(f"{agree} of {n} agree, {beyond} beyond")
if fails:
    print("FAIL:", fails[:3])
    sys.exit(1)
PY

# A view without a window generates each tile from the engine over the tile's own extent: its
# samples, on whole cell positions, hold what GDAL reads there (those on a cell border of the DEM
# or the scene aside); so do tiles generated only as they are read at a world position.
for how in offscreen offscreen-lazy; do
[[ $how == offscreen-lazy ]] && where="samples 1 world" || where="samples 1"
run "$probe" $how "$data/olinda.alg" 255 $where >"$work/off.txt"
grep -qE '^generated [04] tiles, 0 failed$' "$work/off.txt" || fail "$how: $(head -3 "$work/off.txt")"
grep -E '^[0-9]+ [0-9]+ ' "$work/off.txt" >"$work/osamples.txt"
awk '{print $3, $4}' "$work/osamples.txt" >"$work/oxy.txt"
gdallocationinfo -valonly -geoloc "$data/dem" <"$work/oxy.txt" >"$work/odem.txt"
for b in 3 2 1; do
    gdallocationinfo -valonly -geoloc -b $b "$data/l7" <"$work/oxy.txt" >"$work/ob$b.txt"
done
/usr/bin/python3 - "$work" "$data" "$how" <<'PY'
import re, sys
w, d, how = sys.argv[1], sys.argv[2], sys.argv[3]

def grid(name):  # origin and cell size from the ENVI twin's map info
    info = re.search(r"map info = \{([^}]*)\}", open(f"{d}/{name}.hdr").read()).group(1).split(",")
    return float(info[3]), float(info[4]), float(info[5])

def on_border(x, y):  # on a cell border of the DEM or the scene
    for ox, oy, size in (grid("dem"), grid("l7")):
        for v in ((x - ox) / size, (oy - y) / size):
            if abs(v - round(v)) < 1e-6:
                return True
    return False

samples = [l.split() for l in open(f"{w}/osamples.txt")]
cols = [open(f"{w}/{n}.txt").read().split("\n") for n in ("odem", "ob3", "ob2", "ob1")]
n = agree = 0
for i, s in enumerate(samples):
    theirs = [c[i].strip() for c in cols]
    if "" in theirs or on_border(float(s[2]), float(s[3])):
        continue
    if how == "offscreen-lazy" and "254" in (s[0], s[1]):
        continue  # read at a world position: the grid's last column and row lie beyond the tiles
    n += 1
    agree += abs(float(theirs[0]) - float(s[4])) <= 1e-3 * max(1, abs(float(s[4]))) and \
        [int(float(t)) for t in theirs[1:]] == [int(v) for v in s[5:8]] and s[8] == "255"
print(f"{how}: {agree} of {n} samples agree")
if n < 63000 or agree / n < 0.995:
    sys.exit(1)
PY
done

# Invalid heights.
/usr/bin/python3 - "$work" <<'PY'
import struct, sys
w = sys.argv[1]
values = [float("nan"), float("inf"), float("-inf"), 1e-40, -3.4028235e38, 0.0, 7.5, 12.0]
open(f"{w}/bad", "wb").write(struct.pack("<8f", *values))
space = ('\tCoordinateSpace Begin\n\t\tDatum\t= "RAW"\n\t\tProjection\t= "RAW"\n'
         '\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n')
open(f"{w}/bad.kss", "w").write(
    'DatasetHeader Begin\n\tVersion\t= "7.1"\n\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n'
    '\tByteOrder\t= LSBFirst\n' + space + '\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n'
    '\t\tCellInfo Begin\n\t\t\tXdimension\t= 1\n\t\t\tYdimension\t= 1\n\t\tCellInfo End\n'
    '\t\tNrOfLines\t= 1\n\t\tNrOfCellsPerLine\t= 8\n\t\tNrOfBands\t= 1\n\tRasterInfo End\n'
    'DatasetHeader End\n')
def stream(kind):
    return (f'\t\tStream Begin\n\t\t\tType\t= {kind}\n\t\t\tDataset\t= "{w}/bad.kss"\n'
            '\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n'
            '\t\t\tFormula Begin\n\t\t\t\tFormula\t= "I1"\n\t\t\t\tFormulaArg Begin\n'
            '\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= 1\n'
            '\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\tStream End\n')
open(f"{w}/bad.alg", "w").write(
    'Algorithm Begin\n\tVersion\t= "7.1"\n\tName\t= "bad"\n' + space +
    '\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n\tTopLeftCorner End\n'
    '\tBottomRightCorner Begin\n\t\tMetersX\t= 8\n\t\tMetersY\t= 1\n\tBottomRightCorner End\n'
    '\tSurface Begin\n\t\tName\t= "bad"\n\t\tColorMode\t= PSEUDO\n' + stream("Height") +
    '\tSurface End\nAlgorithm End\n')
PY
run "$probe" open 16 16 process "$work/bad.alg" 8 idle samples 1 >"$work/bad.txt"
row0=$(awk '$2 == 0 && $1 < 8 {print $5}' "$work/bad.txt" | tr '\n' ' ')
[[ $row0 == "0 0 0 0 0 0 7.5 12 " ]] || fail "invalid heights: $row0 $(cat "$work/bad.txt" | head -3)"
grep -qi nan "$work/bad.txt" && fail "a NaN height"

out=$(run "$probe" open 16 16 process "$data/off.alg" 255 log)
grep -qF "start failed: Process Error - No active layer" <<<"$out" || fail "all off: $out"
grep -qF "There are no valid layers enabled" <<<"$out" || fail "all off: $out"
echo ok
