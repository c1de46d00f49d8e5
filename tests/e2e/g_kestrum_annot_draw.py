#!/usr/bin/env python3
"""Annotation objects drawn by the probe against the same objects written as PostScript and
rendered by Ghostscript: at least 99 % of each image's painted pixels lie within one pixel of a
painted pixel of the other.

Usage: g_kestrum_annot_draw.py <probe> <work dir>"""
import math
import subprocess
import sys

probe, work = sys.argv[1], sys.argv[2]
W, H = 200, 150

# Each object as the probe's step words and as PostScript, in window pixels (y upward, factor 1).
KAPPA = 0.5522847498307936


def box_ps(x, y, w, h, width, rgb, fill):
    ps = f"{rgb} setrgbcolor {width} setlinewidth {x} {y} {w} {h} rectstroke\n"
    if fill:
        ps += f"{x} {y} {w} {h} rectfill\n"
    return ps


def oval_ps(x, y, w, h, width, rgb):
    cx, cy, rx, ry = x + w / 2, y + h / 2, w / 2, h / 2
    k = KAPPA
    return (f"{rgb} setrgbcolor {width} setlinewidth newpath {cx + rx} {cy} moveto "
            f"{cx + rx} {cy + k * ry} {cx + k * rx} {cy + ry} {cx} {cy + ry} curveto "
            f"{cx - k * rx} {cy + ry} {cx - rx} {cy + k * ry} {cx - rx} {cy} curveto "
            f"{cx - rx} {cy - k * ry} {cx - k * rx} {cy - ry} {cx} {cy - ry} curveto "
            f"{cx + k * rx} {cy - ry} {cx + rx} {cy - k * ry} {cx + rx} {cy} curveto "
            "closepath stroke\n")


def mid(a, b):
    return ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)


def lerp(a, b, wa, wb, d):
    return ((wa * a[0] + wb * b[0]) / d, (wa * a[1] + wb * b[1]) / d)


def curve(c1, c2, e):
    return f"{c1[0]} {c1[1]} {c2[0]} {c2[1]} {e[0]} {e[1]} curveto\n"


def open_smooth(q):
    m = len(q)
    ps = f"newpath {q[0][0]} {q[0][1]} moveto\n"
    A, B = q[1], q[2]
    ps += curve(lerp(q[0], A, 1, 2, 3), lerp(A, B, 5, 1, 6), mid(A, B))
    for i in range(3, m - 1):
        P, A, B = A, B, q[i]
        ps += curve(lerp(A, P, 5, 1, 6), lerp(A, B, 5, 1, 6), mid(A, B))
    P, A, B = A, B, q[m - 1]
    ps += curve(lerp(A, P, 5, 1, 6), lerp(A, B, 2, 1, 3), B)
    return ps


def closed_smooth(q):
    A, B = q[0], q[1]
    s = mid(A, B)
    ps = f"newpath {s[0]} {s[1]} moveto\n"
    for nxt in q[2:] + [q[0], q[1]]:
        P, A, B = A, B, nxt
        ps += curve(lerp(A, P, 5, 1, 6), lerp(A, B, 5, 1, 6), mid(A, B))
    return ps


def arrow(frm, tip, size, width):
    h, l = (size, 2 * size) if size > 0 else (1, 2)
    if 0 < h < 3:
        l, h = l * 3 / h, 3
    ang = math.trunc(math.degrees(math.atan2(tip[1] - frm[1], tip[0] - frm[0])))
    return (f"gsave {width / 2} setlinewidth {tip[0]} {tip[1]} translate {ang} rotate "
            f"newpath 0 0 moveto {-l} {h} lineto 0 0 moveto {-l} {-h} lineto stroke grestore\n")


line = [(20, 20), (60, 120), (120, 40), (180, 130)]
ring = [(20, 20), (60, 120), (180, 130), (120, 40)]
pts = lambda p: ";".join(f"{x},{y}" for x, y in p)
frac = lambda p: ";".join(f"{x / W},{y / H}" for x, y in p)
cases = {
    # A solid box of width 3: inset by 1 on every side, stroked and filled.
    "box": ("type=box pts=20,130;180,20 fill=1 width=3 colour=200,0,0",
            box_ps(21, 21, 158, 108, 3, "0.784 0 0", True)),
    # Pen -3 draws solid.
    "oval": ("type=oval pts=20,130;180,20 pen=-3 width=2 colour=0,0,200",
             oval_ps(21, 21, 158, 108, 2, "0 0 0.784")),
    # A curved line with both arrowheads, taken from its straight points.
    "poly": (f"type=poly pts={pts(line)} curve={pts(line)} curved=1 arrows=3 width=2",
             "0 setgray 2 setlinewidth " + open_smooth(line) + "stroke\n" +
             arrow(line[1], line[0], 2, 2) + arrow(line[2], line[3], 2, 2)),
    # The same line placed on the page: its points and its arrowheads are page fractions.
    "page-poly": (f"type=poly pts={frac(line)} arrows=3 width=4 page=1",
                  f"0 setgray 4 setlinewidth newpath {line[0][0]} {line[0][1]} moveto " +
                  "".join(f"{x} {y} lineto " for x, y in line[1:]) + "stroke\n" +
                  arrow(line[1], line[0], 4, 4) + arrow(line[2], line[3], 4, 4)),
    # A filled closed curved polygon (outline of one point, then the fill).
    "polygon": (f"type=polygon pts={pts(ring)} curve={pts(ring)} curved=1 fill=1 colour=0,150,0",
                "0 0.588 0 setrgbcolor 1 setlinewidth " + closed_smooth(ring) + "stroke\n" +
                closed_smooth(ring) + "closepath fill\n"),
    # A map box without a definition: the black and white dashed frame with its diagonals.
    "mapbox": ("type=map-box pts=20,130;180,20",
               "0 setlinewidth 0 setgray 21 21 158 108 rectstroke newpath 21 21 moveto 179 129 "
               "lineto 179 21 moveto 21 129 lineto stroke\n1 setgray [2 2] 0 setdash 21 21 158 "
               "108 rectstroke newpath 21 21 moveto 179 129 lineto 179 21 moveto 21 129 lineto "
               "stroke\n"),
}

steps = "".join(f"annot-draw \"{work}/{n}.ppm\" {W} {H} {c[0]}\n" for n, c in cases.items()) + "exit\n"
out = subprocess.run([probe], input=steps, capture_output=True, text=True)
if out.returncode != 0:
    sys.exit("probe: " + out.stderr[-2000:])


def read_ppm(path):
    data = open(path, "rb").read()
    # Header words, skipping comments, then the pixels after one white-space byte.
    words, i = [], 0
    while len(words) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            i = data.index(b"\n", i)
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        words.append(data[i:j])
        i = j
    assert words[0] == b"P6", path
    w, h = int(words[1]), int(words[2])
    px = data[i + 1: i + 1 + w * h * 3]
    return w, h, {(i % w, i // w) for i in range(w * h)
                  if px[3 * i] < 250 or px[3 * i + 1] < 250 or px[3 * i + 2] < 250}


def near(a, b):
    return sum(1 for (x, y) in a
               if any((x + dx, y + dy) in b for dx in (-1, 0, 1) for dy in (-1, 0, 1)))


failed = []
for name, (_, ps) in cases.items():
    src = f"{work}/{name}.ps"
    # Pixel centres of the kit are at half pixels of PostScript.
    open(src, "w").write(f"%!PS\n1 setgray 0 0 {W} {H} rectfill 0.5 0.5 translate\n"
                         f"2 setlinejoin 0 setlinecap\n{ps}showpage\n")
    gs = f"{work}/{name}_gs.ppm"
    subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=ppmraw",
                    "-dGraphicsAlphaBits=1", "-dTextAlphaBits=1", f"-g{W}x{H}", "-r72",
                    f"-sOutputFile={gs}", src], check=True)
    _, _, ours = read_ppm(f"{work}/{name}.ppm")
    _, _, theirs = read_ppm(gs)
    if not ours or not theirs:
        failed.append(f"{name}: nothing painted ({len(ours)} ours, {len(theirs)} gs)")
        continue
    a, b = near(ours, theirs) / len(ours), near(theirs, ours) / len(theirs)
    print(f"{name}: {len(ours)} ours, {len(theirs)} gs, {a:.4f} / {b:.4f} within a pixel")
    if a < 0.99 or b < 0.99:
        failed.append(f"{name}: {a:.4f} of ours, {b:.4f} of gs within a pixel")

# Fill 25 is pattern 19; pen -3 reads back 0; a one-point line paints nothing; an object far
# outside the window sets the not-all-shown flag.
extra = [("p25", "type=box pts=20,130;180,20 fill=25"), ("p19", "type=box pts=20,130;180,20 fill=19"),
         ("p18", "type=box pts=20,130;180,20 fill=18"),
         ("pen", "type=box pts=20,130;180,20 pen=-3"), ("one", "type=poly pts=20,20 width=3"),
         ("far", "type=box pts=20000,20130;20180,20020 fill=1"),
         # A pen past the table draws solid; one curve point draws the straight outline.
         ("pen50", "type=box pts=20,130;180,20 pen=50"), ("pen0", "type=box pts=20,130;180,20"),
         ("pen2", "type=box pts=20,130;180,20 pen=2"),
         ("curve1", "type=polygon pts=20,20;60,120;180,130 curve=20,20 curved=1"),
         ("straight", "type=polygon pts=20,20;60,120;180,130"),
         # A box as the member of a group, on the map and on the page.
         ("map-group", "type=box pts=20,130;180,20 group=1 width=3"),
         ("page-group", f"type=box pts={frac([(20, 130), (180, 20)])} group=1 width=3 page=1")]
steps = "".join(f"annot-draw \"{work}/{n}.ppm\" {W} {H} {c}\n" for n, c in extra) + "exit\n"
out = subprocess.run([probe], input=steps, capture_output=True, text=True)
if out.returncode != 0:
    sys.exit("probe: " + out.stderr[-2000:])
said = [l for l in out.stdout.splitlines() if l.startswith("annot-draw:")]
if len(said) != len(extra):
    failed.append(f"answers: {said}")
else:
    answers = dict(zip([n for n, _ in extra], said))
    if read_ppm(f"{work}/p25.ppm")[2] != read_ppm(f"{work}/p19.ppm")[2]:
        failed.append("fill 25 is not pattern 19")
    if read_ppm(f"{work}/p18.ppm")[2] == read_ppm(f"{work}/p19.ppm")[2]:
        failed.append("patterns 18 and 19 are the same")
    # Inside the frame the shipped patterns repeat every 8 pixels from the top-left corner:
    # pattern 19 one dot at (0, 0) of each tile, pattern 18 a second one at (4, 4).
    for name, want in (("p19", {(0, 0)}), ("p18", {(0, 0), (4, 4)})):
        inner = {(x % 8, y % 8) for x, y in read_ppm(f"{work}/{name}.ppm")[2]
                 if 26 <= x <= 174 and 26 <= y <= 124}
        if inner != want:
            failed.append(f"{name}: dots at {sorted(inner)} of each tile")
    if answers["pen"] != "annot-draw: pen 0 not-all-shown 0":
        failed.append(f"pen -3: {answers['pen']}")
    if read_ppm(f"{work}/one.ppm")[2]:
        failed.append("a one-point line painted")
    if answers["far"] != "annot-draw: pen 0 not-all-shown 1":
        failed.append(f"far object: {answers['far']}")
    if read_ppm(f"{work}/pen50.ppm")[2] != read_ppm(f"{work}/pen0.ppm")[2]:
        failed.append("pen 50 is not solid")
    if read_ppm(f"{work}/pen2.ppm")[2] == read_ppm(f"{work}/pen0.ppm")[2]:
        failed.append("pen 2 is solid")
    if read_ppm(f"{work}/curve1.ppm")[2] != read_ppm(f"{work}/straight.ppm")[2]:
        failed.append("one curve point is not drawn straight")
    group = read_ppm(f"{work}/map-group.ppm")[2]
    if not group or read_ppm(f"{work}/page-group.ppm")[2] != group:
        failed.append("a group member on the page is not drawn where it is on the map")
if failed:
    sys.exit("\n".join(failed))
print("PASS")
