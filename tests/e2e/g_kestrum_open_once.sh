#!/usr/bin/env bash
# File > Open reads a dataset's header once: the installed main program, driven under Xvfb with
# openbox as a person does (Alt+F and the item's letter, the name typed into the chooser), with
# every dataset header read counted through the core library's read hook (the header_reads
# library preloaded into the program).
# - File > Open Virtual Dataset of a header that holds an algorithm shows the algorithm, and the
#   header is read once: the dispatch's read gives the algorithm (it was read again to take it).
# - File > Open of an algorithm file reads its layer's dataset header once.
# - File > Open of a native ".kss" dataset and of a GeoTIFF of the sample data (read through a
#   raster translator) reads each header once: the menu's read is held for the batch script that
#   shows the file; the picture shows in the window.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
source "$(dirname "$0")/work_folder.bash"
work_folder gkonce
"$KESTRUM_TEST_BIN/ksmguig_probe" pref-save-int "Show tips at startup 7.1" 0 >/dev/null 2>&1
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -f $KESTRUM_TEST_BIN/header_reads.so ]] || fail "no header_reads.so in $KESTRUM_TEST_BIN"
stars="$KESTRUM/../sample-data/stars"
[[ -f $stars/L7_ETMs.tif ]] || fail "sample data missing: $stars (run scripts/get-sample-data)"
cp "$stars/L7_ETMs.tif" "$work/"

# An 8-bit raster in raw coordinates, a virtual dataset and an algorithm over it.
/usr/bin/python3 - "$work" <<'PY'
import sys
import numpy as np
w = sys.argv[1]
y, x = np.mgrid[0:64, 0:128]
x.astype(np.uint8).tofile(f"{w}/ramp")
raw = ('CoordinateSpace Begin\n Datum = "RAW"\n Projection = "RAW"\n CoordinateType = RAW\n'
       'CoordinateSpace End\n')
open(f"{w}/ramp.kss", "w").write(
    'DatasetHeader Begin\n Version = "7.1"\n DataSetType = KSStorage\n DataType = Raster\n'
    ' ByteOrder = LSBFirst\n' + raw + ' RasterInfo Begin\n  CellType = Unsigned8BitInteger\n'
    '  NrOfLines = 64\n  NrOfCellsPerLine = 128\n  NrOfBands = 1\n RasterInfo End\n'
    'DatasetHeader End\n')
corners = (' TopLeftCorner Begin\n  MetersX = 0\n  MetersY = 0\n TopLeftCorner End\n'
           ' BottomRightCorner Begin\n  MetersX = 128\n  MetersY = 64\n BottomRightCorner End\n')
algorithm = ('Algorithm Begin\n Version = "7.1"\n Name = "once"\n' + raw + corners +
             ' Surface Begin\n  Stream Begin\n   Type = Pseudo\n'
             f'   Dataset = "{w}/ramp.kss"\n  Stream End\n Surface End\nAlgorithm End\n')
open(f"{w}/once.alg", "w").write(algorithm)
open(f"{w}/virt.kss", "w").write(
    'DatasetHeader Begin\n Version = "7.1"\n RasterInfo Begin\n RasterInfo End\n' + algorithm +
    'DatasetHeader End\n')
PY

# The program, with its header reads heard.
cat >"$work/g_kestrum" <<WRAP
#!/usr/bin/env bash
export LD_PRELOAD=header_reads.so LD_LIBRARY_PATH="$KESTRUM_TEST_BIN" KESTRUM_HEADER_READS="$work/reads.txt"
exec "$prog" "\$@"
WRAP
chmod +x "$work/g_kestrum"

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Run under the X server: $1 the program, $2 the work folder.
set -euo pipefail
prog=$1 w=$2
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
screen() { xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$w/screen.png" || true; }
settled() { # $1 the file whose reads are counted: waits until its count stays for 2 seconds
    local before=-1 now
    for _ in $(seq 1 60); do
        now=$(grep -c "/$1\$" "$w/reads.txt" || true)
        [[ $now == "$before" && $now != 0 ]] && { echo "$now"; return 0; }
        before=$now
        sleep 2
    done
    echo "$now"
}
start_main_window

choose alt+f v '^Open$' "$w/virt.kss"
gone '^Open$'
window '^\*\*\* 1 : once \*\*\*$' >/dev/null
echo "virt.kss: $(settled virt.kss)"
: >"$w/reads.txt"
choose alt+f o '^Open$' "$w/once.alg"
gone '^Open$'
window '^\*\*\* 1 : once\.alg \*\*\*$' >/dev/null
echo "once.alg ramp.kss: $(settled ramp.kss)"
colours() { # the count of colours of a picture
    /usr/bin/python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], "rb").read().split(maxsplit=4)
w, h = int(data[1]), int(data[2])
pixels = data[4][:w * h * 3]
print(len({pixels[i:i + 3] for i in range(0, len(pixels), 3)}))
PY
}
# A dataset shown by the batch script: its header read once, its picture in the window (one
# that differs from the window's picture before, in many colours of the pseudocolour table).
image=$(window '^\*\*\* 1 : .* \*\*\*$')
shot "$image" "$w/before.ppm"
for file in L7_ETMs.tif ramp.kss; do
    : >"$w/reads.txt"
    choose alt+f o '^Open$' "$w/$file"
    gone '^Open$'
    echo "$file: $(settled "$file")"
    for _ in $(seq 1 60); do
        shot "$image" "$w/$file.ppm" "$w/before.ppm"
        (($(colours "$w/$file.ppm") >= 32)) && break
        sleep 0.5
    done
    echo "$file colours: $(colours "$w/$file.ppm")"
    cp "$w/$file.ppm" "$w/before.ppm"
done
echo "done"
SESSION

bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1280x1024x24" \
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" bash \
    "$work/session.sh" "$work/g_kestrum" "$work" >"$work/out" 2>"$work/err" ||
    { err_report "$work/err" 20; fail "the session failed"; }
cat "$work/out"
grep -q '^done$' "$work/out" || fail "the session did not finish"
grep -qx 'virt.kss: 1' "$work/out" ||
    fail "the virtual dataset's header is read $(sed -n 's/^virt.kss: //p' "$work/out") times"
grep -qx 'once.alg ramp.kss: 1' "$work/out" ||
    fail "the layer's dataset header is read $(sed -n 's/^once.alg ramp.kss: //p' "$work/out") times"
for file in L7_ETMs.tif ramp.kss; do
    grep -qx "$file: 1" "$work/out" ||
        fail "$file's header is read $(sed -n "s/^$file: //p" "$work/out") times"
    # The dataset's picture: many colours of the pseudocolour table, not an empty window.
    colours=$(sed -n "s/^$file colours: //p" "$work/out")
    ((colours >= 32)) || fail "$file: the window shows $colours colours, not the dataset"
done
echo OK
