#!/usr/bin/env python3
"""Writes the named-colour dictionary of the window toolkit and the GUI glue library
(src/platform/rovuzu/resources/namedcolors.txt) from the X Window System colour database
(rgb.txt of Debian's x11-common).

Each of the suite's 138 colour names, in alphabetical order with "KSM Green" first, gets the
database's 8-bit components, each v as the 16-bit value v x 257. Two names are the suite's own:
"KSM Green" (0, 38037, 35723) and "light green" (37008, 61164, 37008). Where two names share a
colour ("gray" and "grey", "navy" and "navy blue"), the first in this order names it.

usage: gen_named_colors.py [--check] [rgb.txt]
  --check  compare with the file in the tree instead of writing it; exit 1 when they differ
"""
import os
import sys

NAMES = [
    "KSM Green", "alice blue", "antique white", "aquamarine", "azure", "beige", "bisque",
    "black", "blanched almond", "blue", "blue violet", "brown", "burlywood", "cadet blue",
    "chartreuse", "chocolate", "coral", "cornflower blue", "cornsilk", "cyan", "dark goldenrod",
    "dark green", "dark khaki", "dark olive green", "dark orange", "dark orchid", "dark salmon",
    "dark sea green", "dark slate blue", "dark slate gray", "dark slate grey", "dark turquoise",
    "dark violet", "deep pink", "deep sky blue", "dim gray", "dim grey", "dodger blue",
    "firebrick", "floral white", "forest green", "gainsboro", "ghost white", "gold", "goldenrod",
    "gray", "green", "green yellow", "grey", "honeydew", "hot pink", "indian red", "ivory",
    "khaki", "lavender", "lavender blush", "lawn green", "lemon chiffon", "light blue",
    "light coral", "light cyan", "light goldenrod", "light goldenrod yellow", "light gray",
    "light green", "light grey", "light pink", "light salmon", "light sea green",
    "light sky blue", "light slate blue", "light slate gray", "light slate grey",
    "light steel blue", "light yellow", "lime green", "linen", "magenta", "maroon",
    "medium aquamarine", "medium blue", "medium orchid", "medium purple", "medium sea green",
    "medium slate blue", "medium spring green", "medium turquoise", "medium violet red",
    "midnight blue", "mint cream", "misty rose", "moccasin", "navajo white", "navy", "navy blue",
    "old lace", "olive drab", "orange", "orange red", "orchid", "pale goldenrod", "pale green",
    "pale turquoise", "pale violet red", "papaya whip", "peach puff", "peru", "pink", "plum",
    "powder blue", "purple", "red", "rosy brown", "royal blue", "saddle brown", "salmon",
    "sandy brown", "sea green", "seashell", "sienna", "sky blue", "slate blue", "slate gray",
    "slate grey", "snow", "spring green", "steel blue", "tan", "thistle", "tomato", "turquoise",
    "violet", "violet red", "wheat", "white", "white smoke", "yellow", "yellow green",
]
OWN = {"KSM Green": (0, 38037, 35723), "light green": (37008, 61164, 37008)}

HEADER = """# The toolkit's named-colour dictionary: name, then red, green and blue as 16-bit values.
# Values are those of the X Window System colour database, each 8-bit value v as v x 257,
# except "KSM Green" (the suite's own colour) and "light green".
"""

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
TARGET = os.path.join(ROOT, "src", "platform", "rovuzu", "resources", "namedcolors.txt")


def read_database(path):
    colours = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            if line.startswith("!"):
                continue
            parts = line.split()
            if len(parts) < 4:
                continue
            # The first entry of a name counts.
            colours.setdefault(" ".join(parts[3:]), tuple(int(p) for p in parts[:3]))
    return colours


def table(database):
    lines = [HEADER]
    for name in NAMES:
        if name in OWN:
            value = OWN[name]
        else:
            value = tuple(v * 257 for v in database[name])
        lines.append("%s\t%d %d %d\n" % ((name,) + value))
    return "".join(lines)


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    source = args[0] if args else "/usr/share/X11/rgb.txt"
    text = table(read_database(source))
    if check:
        with open(TARGET) as f:
            if f.read() != text:
                print("%s is not what the script makes" % TARGET, file=sys.stderr)
                return 1
        return 0
    with open(TARGET, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
