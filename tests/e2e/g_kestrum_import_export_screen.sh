#!/usr/bin/env bash
# The imports, exports and the compressor as a person reaches them in the installed main program
# under an X server with a window manager: File > Import > GeoTIFF and ERDAS LAN (files that
# gdal_translate made from the Landsat sample), their names typed into the import front end and Go
# from the keyboard; each result, opened with File > Open, shows the picture that the GeoTIFF
# itself shows, and its cells are GDAL's. File > Export > GeoTIFF of olinda_etm.kss writes a file
# in which GDAL reads all six bands, the dataset's cells and its georeference. File > Compress to
# JPEG 2000, Multiband and lossless, writes a file that opj_decompress decodes to the dataset's
# cells.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
prog="$KESTRUM_BIN/g_kestrum"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkimpexp.XXXXXX")
trap 'rm -rf "$work"' EXIT; [[ -n ${KEEP:-} ]] && trap - EXIT
export XDG_RUNTIME_DIR="$work/xdg" KSM_REGISTRY_DIR="$work/registry" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# No tip of the day to take the focus when it comes up.
"$KESTRUM_TEST_BIN/ksmguig_probe" pref-save-int "Show tips at startup 7.1" 0 >/dev/null 2>&1
unset QT_QPA_PLATFORM
fail() { echo "FAIL: $*" >&2; exit 1; }

stars="$KESTRUM/../sample-data/stars"
[[ -f $stars/L7_ETMs.tif ]] || fail "sample data missing: $stars (run scripts/get-sample-data)"
gdal_translate -q -of GTiff "$stars/L7_ETMs.tif" "$work/landsat.tif"
gdal_translate -q -of LAN "$stars/L7_ETMs.tif" "$work/landsat.lan"
"$KESTRUM/../tools/real_examples" "$stars" "$work" >/dev/null || fail "real_examples"

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
# Under the X server: $1 the program, $2 the work folder.
set -euo pipefail
prog=$1 w=$2
source "$KESTRUM_SOURCE_DIR/tests/e2e/window_waits.bash"
screen() { xwd -silent -root | xwdtopnm 2>/dev/null | pnmtopng >"$w/screen.png" || true; }
apart() { # the windows $1 and $2 do not overlap
    local a b
    read -r ax ay aw ah <<<"$(geometry "$1")"
    read -r bx by bw bh <<<"$(geometry "$2")"
    ((ax + aw <= bx || bx + bw <= ax || ay + ah <= by || by + bh <= ay))
}
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
        /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}
typed() { # replaces the focused field's text
    xdotool key ctrl+a
    xdotool type --delay 10 "$1"
}
end_notice() { # waits for the notice of a front end ($1 its pid) that tells the run's end, and
    # answers it: a window of that program with that title (xdotool's search takes a window that
    # meets any of its conditions unless --all is given: the main window is titled so too)
    local q=
    while :; do
        q=$(searched --all --onlyvisible --pid "$1" --name '^Kestrum$' | head -1 || true)
        [[ -n $q ]] && break
        in_budget || break
        sleep 0.1
    done
    [[ -n $q ]] || { echo "no end notice" >&2; screen; return 1; }
    answer "$q" Return
}
front_end() { # $1 the File menu's submenu key, $2 the item's key, $3 the front end's title
    menu alt+f
    xdotool key "$1"
    sleep 0.7
    xdotool key "$2"
    window "$3"
}
import() { # $1 the item's key, $2 the title, $3 the input, $4 the output
    echo "step: import $3" >&2
    local d p
    d=$(front_end i "$1" "$2")
    p=$(xdotool getwindowpid "$d")
    focus "$d"
    sleep 0.5
    typed "$3"
    xdotool key Tab Tab
    typed "$4"
    xdotool key Return # Go
    end_notice "$p"
    apart "$d" "$(window '^Import Progress$')" ||
        { echo "the progress window covers the import's fields" >&2; screen; return 1; }
    close_by_keys "$d" "$2"
}
start_main_window
image_title='^\*\*\* 1 : .* \*\*\*$'

import g '^Import GeoTIFF and Other Raster Formats$' "$w/landsat.tif" "$w/from_tif.kss"
import l '^Import ERDAS LAN or GIS$' "$w/landsat.lan" "$w/from_lan.kss"
n=0
for f in landsat.tif from_tif.kss from_lan.kss; do
    choose alt+f o '^Open$' "$w/$f"
    gone '^Open$'
    image=$(window "$image_title")
    sleep 2
    shot "$image" "$w/$f.ppm" "$( ((n > 0)) && echo "$w/blank.ppm")"
    ((n == 0)) && cp "$w/$f.ppm" "$w/blank.ppm" && ppmmake black 1 1 >"$w/blank.ppm"
    n=$((n + 1))
done

echo "step: export" >&2
d=$(front_end e g '^Export GeoTIFF, every band with its georeference$')
p=$(xdotool getwindowpid "$d")
focus "$d"
sleep 0.5
typed "$w/olinda_etm.kss"
xdotool key Tab Tab
typed "$w/exported.tif"
xdotool key Return # Go
end_notice "$p"
apart "$d" "$(window '^Export Progress$')" ||
    { echo "the progress window covers the export's fields" >&2; screen; exit 1; }
close_by_keys "$d" '^Export GeoTIFF'

echo "step: compress" >&2
menu alt+f
xdotool key j
d=$(window '^KWV JPEG 2000 Compressor$')
p=$(xdotool getwindowpid "$d")
focus "$d"
sleep 0.5
typed "$w/olinda_etm.kss"
xdotool key Tab Tab
typed "$w/compressed.jp2"
sleep 0.5
xdotool key Tab Tab
xdotool type M # Multiband
sleep 0.5
xdotool key alt+l # Use lossless compression
sleep 0.5
xdotool key Return
# The run's report (a notice under the compressor's title) is answered; the compressor's dialog
# comes back for another run and is cancelled.
compressor_window() { # $1 "report": the compressor's notice (smaller than its dialog), waited for
    local id h
    while :; do
        for id in $(searched --all --onlyvisible --pid "$p" --name '^KWV JPEG 2000 Compressor$' ||
            true); do
            read -r _ _ _ h <<<"$(geometry "$id")"
            if ((h < 250)); then
                echo "$id"
                return 0
            fi
        done
        in_budget || break
        sleep 0.1
    done
    echo "no compressor $1" >&2
    screen
    return 1
}
gone_id() { # waits until the window $1 no longer shows
    while window_shows "$1"; do
        in_budget || return 1
        sleep 0.1
    done
}
gone_id "$d"
# The progress window, titled with the percentage done, until the compression has ended; the
# report follows it (a compression of this dataset may take less than a look for the window
# takes, so the report is what is waited for).
answer_window=$(compressor_window report)
gone 'Compressing Image$'
answer "$answer_window" Return
while in_budget; do
    kill -0 "$p" 2>/dev/null || break
    d=$(searched --all --onlyvisible --pid "$p" --name '^KWV JPEG 2000 Compressor$' | head -1 ||
        true)
    if [[ -n $d ]]; then
        xdotool windowactivate --sync "$d" 2>/dev/null || true
        xdotool key Escape # the dialog back for another run: Cancel
    fi
    sleep 0.2
done
! kill -0 "$p" 2>/dev/null || { echo "the compressor did not end" >&2; screen; exit 1; }
echo "session done"
SESSION

bash "$KESTRUM_SOURCE_DIR/tests/e2e/own_xvfb.bash" -s "-screen 0 1600x1200x24" \
    bash "$KESTRUM_SOURCE_DIR/tests/e2e/under_openbox.bash" bash \
    "$work/session.sh" "$prog" "$work" >"$work/out.txt" 2>"$work/err.txt" ||
    { err_report "$work/err.txt" 20; fail "the session failed"; }

# (A failure shows the session's steps and the commands that the front ends ran, with the names
# that reached them, and the files of the work folder.)
/usr/bin/python3 - "$work" <<'PY' || { tail -40 "$work/err.txt"; ls "$work"; fail "the results"; }
import re
import sys
import numpy as np
from osgeo import gdal
w = sys.argv[1]
bad = []
def picture(path):
    with open(path, "rb") as f:
        magic, size, depth = f.readline(), f.readline().split(), f.readline()
        return np.frombuffer(f.read(), np.uint8).reshape(int(size[1]), int(size[0]), 3)
source = gdal.Open(f"{w}/landsat.tif").ReadAsArray()
tif_picture = picture(f"{w}/landsat.tif.ppm")
if len(np.unique(tif_picture.reshape(-1, 3), axis=0)) < 50:
    bad.append("the GeoTIFF's window shows no picture")
for name in ("from_tif", "from_lan"):
    header = open(f"{w}/{name}.kss").read()
    offset = re.search(r"HeaderOffset\s*=\s*(\d+)", header)
    cells = np.fromfile(f"{w}/{name}", np.uint8, offset=int(offset.group(1)) if offset else 0)
    cells = cells.reshape(source.shape[1], source.shape[0], source.shape[2]).transpose(1, 0, 2)
    if not (cells == source).all():
        bad.append(f"{name}: the imported cells are not GDAL's")
    if not (picture(f"{w}/{name}.kss.ppm") == tif_picture).all():
        bad.append(f"{name}: its window's picture is not the GeoTIFF's")
etm = np.fromfile(f"{w}/olinda_etm", np.uint8).reshape(352, 6, 349).transpose(1, 0, 2)
out = gdal.Open(f"{w}/exported.tif")
if out is None or out.RasterCount != 6:
    bad.append(f"the export: {out and out.RasterCount} bands")
else:
    if not (out.ReadAsArray() == etm).all():
        bad.append("the export's cells are not the dataset's")
    gt = out.GetGeoTransform()
    want = (288776.25000080315, 28.499999999274539, 0, 9120760.7500287369, 0, -28.499999999274539)
    if not np.allclose(gt, want, rtol=0, atol=1e-6):
        bad.append(f"the export's georeference {gt}")
    if "UTM zone 25S" not in out.GetProjection():
        bad.append(f"the export's projection {out.GetProjection()}")
print("\n".join(bad))
sys.exit(1 if bad else 0)
PY
opj_decompress -i "$work/compressed.jp2" -o "$work/decoded.raw" >"$work/opj.txt" 2>&1 ||
    fail "opj_decompress cannot decode the compressor's file: $(cat "$work/opj.txt")"
/usr/bin/python3 - "$work" <<'PY' || fail "the compressed cells"
import sys
import numpy as np
w = sys.argv[1]
etm = np.fromfile(f"{w}/olinda_etm", np.uint8).reshape(352, 6, 349).transpose(1, 0, 2)
# Every band as a component of its own, then the writer's one-bit opacity component.
got = np.fromfile(f"{w}/decoded.raw", np.uint8)
if got.size != 7 * 352 * 349 or not (got.reshape(7, 352, 349)[:6] == etm).all():
    print(f"decoded {got.size} values, the dataset {etm.size}")
    sys.exit(1)
PY
echo "PASS"
