#!/usr/bin/env bash
# The Filter dialog over an RGB algorithm of a generated three-band U8 dataset: the items of an
# empty position; a kernel made by an entry and edited cell by cell, saved as data values that
# equal scipy.ndimage.correlate on interior cells; the rows and columns entries; kernel files
# saved, refused over a read-only file and loaded; user-code sources and their libraries; the
# chain commands and the walk.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/err_report.bash"
probe="$KESTRUM_TEST_BIN/g_kestrum_probe"
work=$(mktemp -d "${KSMTMP:-/tmp}/gkflt.XXXXXX")
trap '[[ -n ${KEEP:-} ]] || { chmod -R u+w "$work"; rm -rf "$work"; }' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen KSM_REGISTRY_DIR="$work/registry"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
cp "$KESTRUM_TEST_DATA"/editors/u8.kss "$KESTRUM_TEST_DATA"/editors/rgb.alg "$work/"
/usr/bin/python3 -c "
import sys, numpy as np
np.random.default_rng(3).integers(0, 256, (120, 3, 160), dtype=np.uint8).tofile(sys.argv[1])
" "$work/u8"
uc="$KESTRUM/usercode/kernel/c"
[[ -f $uc/blur.c && -f $uc/linux/blur.so ]] || fail "the shipped user kernel blur is missing"
mkdir -p "$work/src/linux" "$work/nolib"
cp "$uc/blur.c" "$work/src/blur.c"
cp "$uc/blur.c" "$work/src/blur.C"
cp "$uc/linux/blur.so" "$work/src/linux/blur.so"
cp "$uc/blur.c" "$work/nolib/blur.c"
printf 'Kernel Begin\n\tType\t\t= Convolution\n\tRows\t\t= 3\n\tColumns\t\t= 3\n\tArray\t\t= {\n\t\t1 1 1\n\t\t1 1 1\n\t\t1 1 1\n\t}\n\tScaleFactor\t= 9\nKernel End\n' >"$work/ones.ker"

# Rows that differ from top to bottom and columns from left to right: a mirrored application
# would show.
printf 'Kernel Begin\n\tType\t\t= Convolution\n\tRows\t\t= 3\n\tColumns\t\t= 5\n\tArray\t\t= {\n\t\t1 0 2 0 3\n\t\t0 -4 5 0 0\n\t\t6 0 0 7 9\n\t}\n\tScaleFactor\t= 29\nKernel End\n' >"$work/asym.ker"

run() { # steps on stdin, output in $work/$1.txt
    "$probe" >"$work/$1.txt" 2>"$work/$1.err" || fail "probe $1: $(err_report "$work/$1.err")"
}
run main <<STEPS
window-at 0 0 320 256
open $work/rgb.alg
idle
cb filter_open_cb
# empty
flt
# edit
flt-cmd edit_button
flt
# edit-cell
field desc_text Binomial
flt
# made
cells 0 0 1
cells 0 1 2
cells 0 2 1
cells 1 0 2
cells 1 1 4
cells 1 2 2
cells 2 0 1
cells 2 1 2
cells 2 2 1
field scale_text 16
flt
# same
cells 1 1 4
saveas "$work/smooth.kss" mode 3 type 9 size 160 120 drop
# word
cells 0 0 abc
flt
# open-edit
cells 0 0 1
cells-open 2 2 0.33333333
cells 0 2 1
flt
cells 2 2 1
# rows
field rows_text 4
flt
# saved
kernel save-as "$work/smooth.ker"
flt
# subsampled
flt-cmd res_checkbox
# threshold
field threshold_text 7
flt-cmd threshold_checkbox
flt
# types
flt-cmd type_opmenu 1
flt
flt-cmd type_opmenu 0
flt
# usercode
flt-cmd type_opmenu 1
kernel usercode "$work/src/blur.c"
flt
# upper-case
kernel usercode "$work/src/blur.C"
# no-library
kernel usercode "$work/nolib/blur.c"
# outside
kernel usercode "$work/src/blur.c"
STEPS
chmod 0444 "$work/smooth.ker"
cp "$work/smooth.ker" "$work/smooth.before"
run second <<STEPS
window-at 0 0 320 256
open $work/rgb.alg
idle
cb filter_open_cb
field desc_text Edited
# read-only
kernel save-as "$work/smooth.ker" yes
flt
# load
kernel load "$work/ones.ker"
flt
# grow
field rows_text 5
field columns_text 5
flt
# zero-sum
cells 0 0 -24
flt
# append
flt-cmd append_button
flt
# delete-last
flt-cmd delete_button
flt
# prev
flt-cmd prev_button
flt
# next
flt-cmd next_button
flt
# installed
kernel usercode "$uc/blur.c"
flt
STEPS
run asym <<STEPS
window-at 0 0 320 256
open $work/rgb.alg
idle
cb filter_open_cb
# asym
kernel load "$work/asym.ker"
flt
saveas "$work/asym.kss" mode 3 type 9 size 160 120 drop
STEPS
KSM_DONT_USE_LIBDL=1 run nolibdl <<STEPS
window-at 0 0 320 256
open $work/rgb.alg
idle
cb filter_open_cb
field desc_text x
flt-cmd type_opmenu 1
# nolibdl
kernel usercode "$work/src/blur.c"
STEPS
KSM_KERNEL_UCPATH="$work/src/linux" run ucpath <<STEPS
window-at 0 0 320 256
open $work/rgb.alg
idle
cb filter_open_cb
field desc_text x
flt-cmd type_opmenu 1
# ucpath
kernel usercode "$work/src/blur.c"
flt
STEPS
out=main
part() { awk -v p="step: # $1" '$0 == p {on = 1; next} /^step: # / {on = 0} on' "$work/$out.txt"; }
has() { part "$1" | grep -qxF -- "$2" || fail "$out/$1: no line \"$2\": $(part "$1")"; }
hasnt() { ! part "$1" | grep -qF -- "$2" || fail "$out/$1: a line \"$2\""; }
field() { part "$1" | sed -n "s/^$2: //p" | tail -1; }
enabled() { [[ " $(field "$1" flt-enabled) " == *" $2 "* ]]; }

# An empty position: the kernel items enabled and empty; Save, Save As, Append, Insert and
# Delete disabled.
has empty "flt: no kernel"
for i in rows_text desc_text type_opmenu load_button; do enabled empty $i || fail "empty: $i disabled"; done
for i in save_button save_as_button append_button insert_button delete_button; do
    ! enabled empty $i || fail "empty: $i enabled"
done
hasnt edit "notify:"
has edit "flt: no kernel"
# A description on an empty position makes the default kernel, announced with the diagram rebuilt.
has edit-cell "flt: description Binomial"
has edit-cell "flt-values: 0 0 0 0 1 0 0 0 0"
has edit-cell "notify: 0x80000 refresh"
has made "flt-values: 1 2 1 2 4 2 1 2 1"
has made "flt: type 2 rows 3 columns 3 scale 16 threshold 0 subsampled 0"
has made "flt-grid: 3 x 3 | 1 2 1 | 2 4 2 | 1 2 1"
has made "flt-headings: 3 rows 3 columns"
hasnt same "notify: 0x80000"
# Letters store 0; an open edit is committed when another cell is chosen; 0.33333333 shows
# 0.333333.
has word "flt-values: 0 2 1 2 4 2 1 2 1"
has word "flt-grid: 3 x 3 | 0 2 1 | 2 4 2 | 1 2 1"
has open-edit "flt-values: 1 2 1 2 4 2 1 2 0.33333332999999998"
has open-edit "flt-grid: 3 x 3 | 1 2 1 | 2 4 2 | 1 2 0.333333"
# The rows entry 4 makes 5 rows, edge rows repeated, scale the sum.
has rows "flt: type 2 rows 5 columns 3 scale 24 threshold 0 subsampled 0"
has rows "flt-text: rows_text = 5"
has saved "kernel: save-as 1"
has saved "flt: name $work/smooth.ker"
grep -q "Rows		= 5" "$work/smooth.ker" && grep -q "Columns		= 3" "$work/smooth.ker" ||
    fail "saved: $(cat "$work/smooth.ker")"
/usr/bin/python3 - "$work/smooth.ker" <<'PY' || fail "smooth.ker: $(cat "$work/smooth.ker")"
import sys, re
t = open(sys.argv[1]).read()
v = [float(x) for x in re.search(r"Array\s*=\s*\{([^}]*)\}", t).group(1).split()]
rows = [v[i:i + 3] for i in range(0, 15, 3)]
assert rows[0] == rows[1] == [1, 2, 1] and rows[3] == rows[4], rows
assert abs(float(re.search(r"ScaleFactor\s*=\s*(\S+)", t).group(1)) - sum(v)) < 1e-9
PY
has subsampled "notify: 0x80000 refresh"
hasnt threshold "notify: 0x80000 refresh refresh"
has threshold "flt: type 3 rows 5 columns 3 scale 24 threshold 7 subsampled 1"
has types "flt-page: source_container shown"
has types "flt-page: number_container shown"
has types "flt-values: 1 2 1 1 2 1 2 4 2 1 2 1 1 2 1"

# The data values of the kernel, saved in 8-byte reals: correlate / 16 on interior cells.
has made "flt: type 2 rows 3 columns 3 scale 16 threshold 0 subsampled 0"
grep -qxF "notice: Save As Dataset \"$work/smooth.kss\" Complete" "$work/main.txt" ||
    fail "smooth.kss not saved: $(grep notice "$work/main.txt")"
/usr/bin/python3 - "$work" <<'PY' || fail "smoothed values differ from scipy"
import sys, re, numpy as np
from scipy import ndimage
w = sys.argv[1]
head = open(w + "/smooth.kss").read()
names = re.findall(r'BandId Begin\s+Value\s+= "([^"]*)"', head)
ours = np.fromfile(w + "/smooth", dtype="<f8").reshape(120, len(names), 160)[:, names.index("Red 1")]
band = np.fromfile(w + "/u8", dtype=np.uint8).reshape(120, 3, 160)[:, 0].astype(float)
k = np.array([[1, 2, 1], [2, 4, 2], [1, 2, 1]], float)
want = ndimage.correlate(band, k) / 16
i = (slice(1, -1), slice(1, -1))
assert np.allclose(ours[i], want[i], rtol=1e-12, atol=0), np.abs(ours[i] - want[i]).max()
PY

# The loaded 3 x 5 kernel, not mirrored: row 0 meets the line above, column 0 the cell to the
# left, as scipy.ndimage.correlate (and unlike convolve) on interior cells.
out=asym
has asym "kernel: load 1"
has asym "flt: type 2 rows 3 columns 5 scale 29 threshold 0 subsampled 1"
grep -qxF "notice: Save As Dataset \"$work/asym.kss\" Complete" "$work/asym.txt" ||
    fail "asym.kss not saved: $(grep notice "$work/asym.txt")"
/usr/bin/python3 - "$work" <<'PY' || fail "asymmetric kernel differs from scipy's correlate"
import sys, re, numpy as np
from scipy import ndimage
w = sys.argv[1]
head = open(w + "/asym.kss").read()
names = re.findall(r'BandId Begin\s+Value\s+= "([^"]*)"', head)
ours = np.fromfile(w + "/asym", dtype="<f8").reshape(120, len(names), 160)[:, names.index("Red 1")]
band = np.fromfile(w + "/u8", dtype=np.uint8).reshape(120, 3, 160)[:, 0].astype(float)
k = np.array([[1, 0, 2, 0, 3], [0, -4, 5, 0, 0], [6, 0, 0, 7, 9]], float)
i = (slice(1, -1), slice(2, -2))
want = ndimage.correlate(band, k) / 29
assert np.allclose(ours[i], want[i], rtol=1e-12, atol=0), np.abs(ours[i] - want[i]).max()
assert not np.allclose(ours[i], (ndimage.convolve(band, k) / 29)[i])
PY
out=main

# User code: a source with its library sets library and function; the editor shows the
# installation's source; "blur.C", a missing library and a library outside the user-code path
# are refused.
has usercode "notice: Usercode kernel $work/src/linux/blur.so lies outside the kernel user-code path and cannot be used"
has upper-case "notice: Unknown source file type. Should have an extention of .c"
has no-library "notice: Usercode kernel is not compiled. Use the recompile options from the Utilities -> File Maintenance menu."
out=ucpath
has ucpath "flt: usercode $work/src/linux/blur.so function blur"
has ucpath "flt-text: source_filename_text = $KESTRUM/usercode/kernel/c/blur.c"
out=nolibdl
has nolibdl "notice: Usercode kernel is not compiled. Use the recompile options from the Utilities -> File Maintenance menu."

out=second
# Over a read-only file: the notice, the file and the edited kernel unchanged.
has read-only "question: Filter exists. Overwrite?"
has read-only "notice: Cannot write to file: $work/smooth.ker"
has read-only "flt: description Edited"
cmp "$work/smooth.ker" "$work/smooth.before" || fail "read-only: the file changed"
has load "kernel: load 1"
has load "flt: type 2 rows 3 columns 3 scale 9 threshold 0 subsampled 1"
has load "flt-chain: 1 position 0 input no"
# Ones grown to 5 x 5 hold 25 ones and scale 25; a cell making the sum 0 keeps the scale until
# the next resize (its scale is the entry's own business).
has grow "flt: type 2 rows 5 columns 5 scale 25 threshold 0 subsampled 1"
has append "flt-chain: 2 position 1 input no"
# Deleting the chain's last kernel makes its predecessor current.
has delete-last "flt-chain: 1 position 0 input no"
has installed "flt: usercode $KESTRUM/usercode/kernel/c/linux/blur.so function blur"
echo OK
