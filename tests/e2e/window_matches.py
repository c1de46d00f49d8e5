#!/usr/bin/env python3
# window_matches.py window.ppm reference.ppm: prints the share of the window's pixels equal to
# the reference's and the count of the others that are none of the reference's values at that
# pixel or its eight neighbours.
import sys
def ppm(path):
    data = open(path, 'rb').read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b'#':
            at = data.index(b'\n', at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[at + 1:at + 1 + w * h * 3]
wa, ha, a = ppm(sys.argv[1])
wb, hb, b = ppm(sys.argv[2])
if (wa, ha) != (wb, hb):
    sys.exit("sizes differ: %dx%d and %dx%d" % (wa, ha, wb, hb))
same, odd = 0, 0
for y in range(ha):
    for x in range(wa):
        i = 3 * (y * wa + x)
        if a[i:i + 3] == b[i:i + 3]:
            same += 1
            continue
        near = False
        for dy in (-1, 0, 1):
            for dx in (-1, 0, 1):
                yy, xx = y + dy, x + dx
                if 0 <= yy < ha and 0 <= xx < wa:
                    j = 3 * (yy * wa + xx)
                    near = near or a[i:i + 3] == b[j:j + 3]
        odd += not near
print("%.4f %d" % (same / (wa * ha), odd))
