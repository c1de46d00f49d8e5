#!/usr/bin/env python3
"""Writes the installation's colour look-up tables (install/lut/*.lut), kernels
(install/kernel/*.ker) and configuration file (install/config/config.ksm) in the block text form
that the library itself writes.

Every table has 256 entries; colours are worked out in the unit range and stored as 16-bit
components (0 to 65535). The definitions are the usual ones:
  greyscale    black to white
  red, green, blue   black to the full primary
  hue          the hue circle (HSV, full saturation and value), red at 0 going round once
  pseudocolor  the rainbow scale: hue from blue (240 degrees) at 0 down to red at 255
  rgb          the 3-3-2 colour cube: bits rrrgggbb of the display value
  rtshade      hypsometric tints for shaded relief: greens, yellows and browns to white
Kernels are the standard 3 x 3 filters, divided by their scale factor when applied:
  average      mean of the window (all ones, scale 9)
  edge         Laplacian edge detector (8 at the centre, -1 around it)
  sharpen      the identity plus the Laplacian (9 at the centre, -1 around it)
The configuration file holds the defaults that the library gives a configuration without
members, written out in full.
Output is deterministic: running the script again gives the same files.

usage: gen_display_tables.py [install directory]
"""
import colorsys
import os
import sys

INSTALL = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "install")
VERSION = "7.1"
ENTRIES = 256


def member(keyword, value, level=1):
    """One member line: keyword, alignment tabs (to column 12 at least), "= " and the value."""
    tabs = 1
    while len(keyword) + 4 * tabs < 12:
        tabs += 1
    return "\t" * level + keyword + "\t" * tabs + "= " + value + "\n"


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def component(f):
    return int(round(min(max(f, 0.0), 1.0) * 65535))


def hsv(h_degrees, s=1.0, v=1.0):
    return colorsys.hsv_to_rgb((h_degrees % 360.0) / 360.0, s, v)


def ramp(stops, t):
    """Piecewise-linear colour at t from (t, (r, g, b) in 0..255) stops."""
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            f = (t - t0) / (t1 - t0)
            return tuple((a + (b - a) * f) / 255.0 for a, b in zip(c0, c1))
    return tuple(c / 255.0 for c in stops[-1][1])


RTSHADE_STOPS = [
    (0.00, (34, 139, 34)),    # forest green: lowlands
    (0.25, (154, 205, 50)),   # yellow green
    (0.50, (240, 230, 140)),  # khaki
    (0.70, (205, 133, 63)),   # peru
    (0.85, (160, 82, 45)),    # sienna: high ground
    (1.00, (255, 255, 255)),  # snow
]

TABLES = {
    "greyscale": ("Greyscale: black to white", lambda i, t: (t, t, t)),
    "red": ("Red: black to full red", lambda i, t: (t, 0.0, 0.0)),
    "green": ("Green: black to full green", lambda i, t: (0.0, t, 0.0)),
    "blue": ("Blue: black to full blue", lambda i, t: (0.0, 0.0, t)),
    "hue": ("Hue circle at full saturation and value, starting at red",
            lambda i, t: hsv(360.0 * i / ENTRIES)),
    "pseudocolor": ("Pseudocolour: blue through cyan, green and yellow to red",
                    lambda i, t: hsv(240.0 * (1.0 - t))),
    "rgb": ("Colour cube of 8 reds, 8 greens and 4 blues (bits rrrgggbb)",
            lambda i, t: (((i >> 5) & 7) / 7.0, ((i >> 2) & 7) / 7.0, (i & 3) / 3.0)),
    "rtshade": ("Hypsometric tints for shaded relief: green lowlands to white peaks",
                lambda i, t: ramp(RTSHADE_STOPS, t)),
}

KERNELS = {
    "average": ("Average of a 3 x 3 window", True, [1, 1, 1, 1, 1, 1, 1, 1, 1], 9),
    "edge": ("Edge detection: Laplacian of a 3 x 3 window", False,
             [-1, -1, -1, -1, 8, -1, -1, -1, -1], 1),
    "sharpen": ("Sharpen: the cell plus its Laplacian", False,
                [-1, -1, -1, -1, 9, -1, -1, -1, -1], 1),
}


def lut_text(name, description, colour):
    out = ["LookUpTable Begin\n",
           member("Version", quoted(VERSION)),
           member("Name", quoted(name)),
           member("Description", quoted(description)),
           member("LoadMethod", "Compress"),
           member("NrEntries", str(ENTRIES)),
           member("LUT", "{")]
    for i in range(ENTRIES):
        r, g, b = colour(i, i / (ENTRIES - 1))
        out.append("\t\t%d\t%d\t%d\t%d\n" % (i, component(r), component(g), component(b)))
    out.append("\t}\n")
    out.append("LookUpTable End\n")
    return "".join(out)


def kernel_text(name, description, subsampled, values, scale):
    out = ["Kernel Begin\n",
           member("Type", "Convolution"),
           member("Name", quoted(name + ".ker")),
           member("Description", quoted(description)),
           member("Rows", "3"),
           member("Columns", "3"),
           member("OKOnSubsampledData", "Yes" if subsampled else "No"),
           member("Array", "{")]
    for row in range(3):
        out.append("\t" + "".join("\t%d" % v for v in values[3 * row:3 * row + 3]) + "\n")
    out.append("\t}\n")
    out.append(member("ScaleFactor", str(scale)))
    out.append("Kernel End\n")
    return "".join(out)


def config_text():
    members = [("Version", quoted(VERSION)), ("Units", "Metric"),
               ("DefaultPseudoLUT", quoted("pseudocolor")), ("DefaultRGBLUT", quoted("rgb")),
               ("DefaultHSILUT", quoted("rgb")), ("DefaultRtShadeLUT", quoted("rtshade")),
               ("DefaultHardcopy", quoted("paintjet")), ("DefaultHistStyle", "Cumulative"),
               ("EnforceAspectRatio", "No"), ("DoOptimisation", "No"),
               ("CLibrarySwitches", quoted("-lm -lc"))]
    out = ["KSMConfig Begin\n"] + [member(k, v) for k, v in members]
    out += ["\tDisplayDef Begin\n",
            member("ControlDisplay", quoted("unix:0.0"), 2),
            member("PrimaryImageDisplay", quoted("unix:0.0"), 2),
            member("SecondaryImageDisplays", quoted("unix:0.1"), 2),
            "\tDisplayDef End\n",
            "\tDisplayInfo Begin\n",
            member("Display", quoted("unix:0.0"), 2),
            member("NumberReservedColors", "32", 2),
            "\tDisplayInfo End\n",
            "KSMConfig End\n"]
    return "".join(out)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", newline="\n") as f:
        f.write(text)


def main():
    for name, (description, colour) in sorted(TABLES.items()):
        write(os.path.join(INSTALL, "lut", name + ".lut"), lut_text(name, description, colour))
    for name, spec in sorted(KERNELS.items()):
        write(os.path.join(INSTALL, "kernel", name + ".ker"), kernel_text(name, *spec))
    write(os.path.join(INSTALL, "config", "config.ksm"), config_text())


if __name__ == "__main__":
    main()
