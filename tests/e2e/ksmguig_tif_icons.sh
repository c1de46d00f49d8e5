#!/usr/bin/env bash
# TIFF icons written by netpbm's pnmtotiff (RGB, 8-bit and 4-bit palettes, 1-bit, grey) read by
# g_tif_icon_image equal, byte for byte, what tifftopnm makes of the same files; a file cut short
# is read all the same; a file that is not a TIFF gives the dictionary's image, and a name with
# neither file nor image gives a notice and the image "default".
set -euo pipefail
probe="$KESTRUM_TEST_BIN/ksmguig_probe"
src="$(cd "$(dirname "$0")/../.." && pwd)"
work=$(mktemp -d "${KSMTMP:-/tmp}/tificon.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/xdg" QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

/usr/bin/python3 - "$work" <<'PY'
import sys
d = sys.argv[1]
def write(name, magic, w, h, maxval, pixels):
    with open(f"{d}/{name}", "wb") as f:
        f.write(b"%s\n%d %d\n" % (magic, w, h))
        if maxval: f.write(b"%d\n" % maxval)
        f.write(bytes(pixels))
W, H = 37, 23  # odd sizes: rows are not a multiple of any word
# More than 256 colours: a true-colour file.
write("rgb.ppm", b"P6", W, H, 255, [v for y in range(H) for x in range(W)
      for v in ((x * 7) % 256, (y * 11) % 256, (x * y) % 256)])
# 200 colours: an 8-bit palette.
write("pal8.ppm", b"P6", W, H, 255, [v for y in range(H) for x in range(W)
      for v in (((x + W * y) % 200), 255 - ((x + W * y) % 200), ((x + W * y) % 200) // 2)])
# 12 colours: a 4-bit palette.
write("pal4.ppm", b"P6", W, H, 255, [v for y in range(H) for x in range(W)
      for v in ((x % 3) * 120, (y % 4) * 80, 60)])
# Grey with every level.
write("grey.pgm", b"P5", W, H, 255, [(x * 13 + y * 29) % 256 for y in range(H) for x in range(W)])
# Black and white: a 1-bit file (rows packed, most significant bit first).
rows = []
for y in range(H):
    bits = [(x + y) % 3 == 0 for x in range(W)]
    for k in range(0, W, 8):
        b = 0
        for j in range(8):
            b = b << 1 | (1 if k + j < W and bits[k + j] else 0)
        rows.append(b)
write("bits.pbm", b"P4", W, H, 0, rows)
PY
pnmtotiff -truecolor "$work/rgb.ppm" >"$work/rgb.tif" 2>/dev/null
pnmtotiff -indexbits 8 "$work/pal8.ppm" >"$work/pal8.tif" 2>/dev/null
pnmtotiff -indexbits 4 "$work/pal4.ppm" >"$work/pal4.tif" 2>/dev/null
pnmtotiff "$work/grey.pgm" >"$work/grey.tif" 2>/dev/null
pnmtotiff "$work/bits.pbm" >"$work/bits.tif" 2>/dev/null
# The files are what their names say.
tiffinfo_of() { /usr/bin/python3 - "$1" <<'PY'
import struct, sys
b = open(sys.argv[1], "rb").read()
e = "<" if b[:2] == b"II" else ">"
off = struct.unpack(e + "I", b[4:8])[0]
n = struct.unpack(e + "H", b[off:off + 2])[0]
tags = {}
for k in range(n):
    t, typ, cnt, val = struct.unpack(e + "HHII", b[off + 2 + 12 * k: off + 14 + 12 * k])
    if typ == 3 and cnt == 1:
        val = struct.unpack(e + "H", b[off + 10 + 12 * k: off + 12 + 12 * k])[0]
    tags[t] = val
bps = tags.get(258, 1) if 277 in tags and tags[277] == 1 else "n"
print(tags.get(262), tags.get(277, 1), bps)
PY
}
[[ $(tiffinfo_of "$work/rgb.tif") == "2 3 n" ]] || fail "rgb.tif is $(tiffinfo_of "$work/rgb.tif")"
[[ $(tiffinfo_of "$work/pal8.tif") == "3 1 8" ]] || fail "pal8.tif is $(tiffinfo_of "$work/pal8.tif")"
[[ $(tiffinfo_of "$work/pal4.tif") == "3 1 4" ]] || fail "pal4.tif is $(tiffinfo_of "$work/pal4.tif")"
[[ $(tiffinfo_of "$work/grey.tif") == "1 1 8" ]] || fail "grey.tif is $(tiffinfo_of "$work/grey.tif")"
[[ $(tiffinfo_of "$work/bits.tif") == "0 1 1" || $(tiffinfo_of "$work/bits.tif") == "1 1 1" ]] ||
    fail "bits.tif is $(tiffinfo_of "$work/bits.tif")"

for f in rgb pal8 pal4 grey bits; do
    "$probe" tif-icon "$work/$f.tif" "$work/$f.ours.ppm" >"$work/$f.out" 2>"$work/$f.err" ||
        { cat "$work/$f.out" "$work/$f.err"; fail "$f: probe failed"; }
    if grep -q "Sanitizer" "$work/$f.err"; then cat "$work/$f.err"; fail "$f: sanitizer report"; fi
    tifftopnm "$work/$f.tif" 2>/dev/null | ppmtoppm | pamdepth 255 >"$work/$f.netpbm.ppm"
    cmp "$work/$f.ours.ppm" "$work/$f.netpbm.ppm" || fail "$f: differs from tifftopnm"
done

# A file cut short: the row whose strip is short is reported and the rows before it read as
# from the whole file (which reads as tifftopnm reads it); the image is the file's, not the
# dictionary's.
/usr/bin/python3 - "$work" <<'PY'
import struct, sys
d = sys.argv[1]
W, H = 5, 4
pix = bytes((x * 40 + y, y * 60, 200 - x * 30) [c] for y in range(H) for x in range(W) for c in range(3))
n = 9
ifd = 8
data = ifd + 2 + 12 * n + 4 + 6  # after the IFD and the bits-per-sample values
tags = [(256, 3, 1, W), (257, 3, 1, H), (258, 3, 3, ifd + 2 + 12 * n + 4), (262, 3, 1, 2),
        (273, 4, H, 0), (277, 3, 1, 3), (278, 3, 1, 1), (279, 4, H, 0), (284, 3, 1, 1)]
offsets = data + 8 * H
tags[4] = (273, 4, H, data)
tags[7] = (279, 4, H, data + 4 * H)
out = b"II*\0" + struct.pack("<I", ifd) + struct.pack("<H", n)
for t, typ, cnt, val in tags:
    out += struct.pack("<HHI", t, typ, cnt) + (struct.pack("<HH", val, 0) if typ == 3 and cnt == 1 else struct.pack("<I", val))
out += struct.pack("<I", 0) + struct.pack("<HHH", 8, 8, 8)
out += b"".join(struct.pack("<I", offsets + 3 * W * y) for y in range(H))
out += b"".join(struct.pack("<I", 3 * W) for y in range(H))
out += pix
open(d + "/whole.tif", "wb").write(out)
open(d + "/cut.tif", "wb").write(out[:len(out) - 2])  # the last row's strip is short
PY
"$probe" tif-icon "$work/whole.tif" "$work/whole.ppm" >/dev/null 2>&1 || fail "whole: probe failed"
tifftopnm "$work/whole.tif" 2>/dev/null | pamdepth 255 >"$work/whole.netpbm.ppm"
cmp "$work/whole.ppm" "$work/whole.netpbm.ppm" || fail "whole: differs from tifftopnm"
"$probe" tif-icon "$work/cut.tif" "$work/cut.ppm" ksm_icon_32x32 >/dev/null 2>"$work/cut.err" ||
    fail "cut: probe failed"
grep -qx "bad data read on line 3" "$work/cut.err" || fail "cut: report $(cat "$work/cut.err")"
head -c $((11 + 3 * 5 * 3)) "$work/cut.ppm" | cmp - <(head -c $((11 + 3 * 5 * 3)) "$work/whole.ppm") ||
    fail "cut: the rows before the cut differ"
[[ $(head -c 11 "$work/cut.ppm") == $'P6\n5 4\n255' ]] || fail "cut: not the file's 5 x 4 image"

# Not a TIFF: the dictionary's image of that name.
printf 'not a tiff at all\n' >"$work/text.tif"
"$probe" tif-icon "$work/text.tif" "$work/fallback.ppm" ksm_icon_32x32 >/dev/null 2>&1 ||
    fail "not a TIFF: probe failed"
pngtopnm "$src/src/ksmguig/ui/icons/ksm_icon_32x32.png" | ppmtoppm | pamdepth 255 >"$work/dict.ppm"
cmp "$work/fallback.ppm" "$work/dict.ppm" || fail "not a TIFF: not the dictionary's image"

# Neither a file in icons/ nor an image: the notice and "default".
"$probe" icon-image no_such_icon "$work/default.ppm" >"$work/out.txt" 2>/dev/null ||
    fail "no icon: probe failed"
grep -qx 'notice: Icon with name no_such_icon does not exist\\n' "$work/out.txt" ||
    fail "no icon: notice $(cat "$work/out.txt")"
pngtopnm "$src/src/ksmguig/ui/icons/default.png" | ppmtoppm | pamdepth 255 >"$work/dflt.ppm"
cmp "$work/default.ppm" "$work/dflt.ppm" || fail "no icon: not the image default"
# A file in the installation's icons directory comes first.
mkdir -p "$work/tree/icons" "$work/tree/bin"
ln -s "$KESTRUM/bin/linux" "$work/tree/bin/linux"
ln -s "$KESTRUM/bin/lib" "$work/tree/bin/lib"
cp "$work/pal8.tif" "$work/tree/icons/ksm_icon_32x32.tif"
KESTRUM="$work/tree" "$probe" icon-image ksm_icon_32x32 "$work/named.ppm" >/dev/null 2>&1 ||
    fail "named: probe failed"
cmp "$work/named.ppm" "$work/pal8.netpbm.ppm" || fail "named: not the file of icons/"
echo ok
