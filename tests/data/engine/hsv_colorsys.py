#!/usr/bin/python3
# Python's own HSV model over a grid of 8-bit colours, unrounded, in the engine's 8-bit scales:
# "rgb <r> <g> <b> <hue> <saturation> <value>" with hue 0 to 255 per circle on the way to HSV,
# and "hsv <h> <s> <v> <red> <green> <blue>" with 256 hue units per circle on the way back; then
# "rgb16" and "hsv16" lines in 16 bits.
import colorsys


def table(rgb, hsv, steps, full, hue_out, hue_in, hues):
    """Colours of `steps` (of `full` a channel) to HSV with `hue_out` hue units per circle, and
    the hues `hues` (of `hue_in` per circle) with those steps back to RGB."""
    for r in steps:
        for g in steps:
            for b in steps:
                h, s, v = colorsys.rgb_to_hsv(r / full, g / full, b / full)
                print(rgb, r, g, b, repr(h * hue_out), repr(s * full), repr(v * full))
    for h in hues:
        for s in steps:
            for v in steps:
                red, green, blue = colorsys.hsv_to_rgb(h / hue_in, s / full, v / full)
                print(hsv, h, s, v, repr(red * full), repr(green * full), repr(blue * full))


table("rgb", "hsv", range(0, 256, 15), 255, 255, 256, range(0, 256, 5))
# The same in 16 bits, with 65535 hue units per circle both ways.
table("rgb16", "hsv16", range(0, 65536, 4369), 65535, 65535, 65535, range(0, 65535, 1285))
