#!/usr/bin/python3
# Python's own HSV model over a grid of 8-bit colours, unrounded, in the engine's 8-bit scales:
# "rgb <r> <g> <b> <hue> <saturation> <value>" with hue 0 to 255 per circle on the way to HSV,
# and "hsv <h> <s> <v> <red> <green> <blue>" with 256 hue units per circle on the way back; then
# "rgb16" and "hsv16" lines in 16 bits.
import colorsys

steps = range(0, 256, 15)
for r in steps:
    for g in steps:
        for b in steps:
            h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
            print("rgb", r, g, b, repr(h * 255), repr(s * 255), repr(v * 255))
for h in range(0, 256, 5):
    for s in steps:
        for v in steps:
            red, green, blue = colorsys.hsv_to_rgb(h / 256, s / 255, v / 255)
            print("hsv", h, s, v, repr(red * 255), repr(green * 255), repr(blue * 255))
# The same in 16 bits, with 65535 hue units per circle both ways.
wide = range(0, 65536, 4369)
for r in wide:
    for g in wide:
        for b in wide:
            h, s, v = colorsys.rgb_to_hsv(r / 65535, g / 65535, b / 65535)
            print("rgb16", r, g, b, repr(h * 65535), repr(s * 65535), repr(v * 65535))
for h in range(0, 65535, 1285):
    for s in wide:
        for v in wide:
            red, green, blue = colorsys.hsv_to_rgb(h / 65535, s / 65535, v / 65535)
            print("hsv16", h, s, v, repr(red * 65535), repr(green * 65535), repr(blue * 65535))
