"""The options dialogs of the JPEG writer and of the GDAL translator's NITF and GeoTIFF writers,
driven offscreen through the probe: what they show, the feature-set words OK leaves, the
preferences they store, and what cancel and the close request leave alone."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
from raster_translators_support import check, finish, probe, workdir

work = workdir()
registry = os.path.join(work, "registry")
store = os.path.join(registry, "user", "registry")
ENV = {"KSM_REGISTRY_DIR": registry}
SECTION = "[Software\\Nordvane Imaging\\Kestrum 7.1]"
NITF = "National Imagery Transmission Format"
RATIO_WARNING = "notice: Compression ratio must be an integer between 1 and 100.  Defaulting to 1."


def set_prefs(values):
    """A store holding only these text preferences."""
    os.makedirs(os.path.dirname(store), exist_ok=True)
    with open(store, "w") as f:
        f.write(SECTION + "\n")
        for name, value in values.items():
            f.write('"%s"=1:%s\\x00\n' % (name, value))


def prefs():
    """The text preferences of the store (the suite's own key), by name."""
    if not os.path.exists(store):
        return {}
    with open(store) as f:
        text = f.read()
    key = text.split(SECTION, 1)[1].split("\n[", 1)[0] if SECTION in text else ""
    return dict(re.findall(r'^"([^"]*)"=1:(.*)\\x00$', key, re.M))


def options(description, words, *steps):
    out = probe("options", description, ",".join(map(str, words)), *steps, env=ENV)
    found = re.search(r"^words: (.*)$", out, re.M)
    shown = re.search(r"^open: (\d)$", out, re.M)
    return (out, [int(w) for w in found.group(1).split(",")] if found else None,
            shown.group(1) if shown else None)


# JPEG: the slider shows the amount of compression; OK stores 100 - slider, cancel nothing.
jpeg = [94, 72, 72, 0, 1, 2, 0, 8, 0]
out, words, open_ = options("JPEG ", jpeg, "show", "quality", "set", "quality", "20", "press", "ok")
check("quality: 6" in out, "the JPEG dialog shows 6 for quality 94: %s" % out)
check(words == [80] + jpeg[1:] and open_ == "0", "slider 20 and OK give quality 80: %s" % out)
out, words, open_ = options("JPEG ", jpeg, "set", "quality", "20", "press", "cancel")
check(words == jpeg and open_ == "0", "cancel leaves the quality: %s" % out)

# NITF: a lossy ratio of 0 is refused with the warning and the field set to 1.
nitf = [1, 0, 0, 0, 1, 0, 0, 8, 1]
set_prefs({})
out, words, open_ = options(NITF, nitf, "choose", "nitf_compression", "nitf_lossy", "set",
                            "nitf_compression_ratio", "0", "show", "nitf_compression_ratio")
check(RATIO_WARNING in out and "nitf_compression_ratio: 1" in out and open_ == "1",
      "ratio 0 is refused, the field set to 1, the dialog open: %s" % out)
# OK on a lossy ratio of 0 (as stored) keeps the dialog open and the words unchanged.
set_prefs({"NITFLossless": 0, "NITFCompressionRatio": 0})
out, words, open_ = options(NITF, nitf, "press", "ok")
check(RATIO_WARNING in out and open_ == "1" and words == nitf,
      "OK with ratio 0 warns and stays open: %s" % out)
# Ratio 10 and the profile EPJE: the words and the preferences.
set_prefs({})
out, words, open_ = options(NITF, nitf, "choose", "nitf_compression", "nitf_lossy", "set",
                            "nitf_compression_ratio", "10", "choose", "nitf_profile", "EPJE",
                            "press", "ok")
check(words is not None and words[0] == 10 and words[8] & 0xFF == 0 and open_ == "0",
      "ratio 10 and EPJE give word 1 = 10 and profile byte 0: %s" % out)
stored = prefs()
check(stored.get("NITFCompressionRatio") == "10" and stored.get("NITFProfile") == "EPJE" and
      stored.get("NITFLossless") == "0", "the NITF choices are stored: %s" % stored)
# Lossless OK stores ratio 1 in the words and leaves the stored ratio alone.
out, words, open_ = options(NITF, [7] + nitf[1:], "choose", "nitf_compression", "nitf_lossless",
                            "press", "ok")
check(words is not None and words[0] == 1 and words[8] & 0xFF == 0 and
      prefs().get("NITFCompressionRatio") == "10" and prefs().get("NITFLossless") == "1",
      "lossless OK gives ratio word 1 and keeps the stored ratio: %s" % out)
# A stored profile in lower case is chosen; the close request changes nothing.
set_prefs({"NITFProfile": "npje"})
before = prefs()
out, words, open_ = options(NITF, nitf, "show", "nitf_profile", "choose", "nitf_profile", "EPJE",
                            "close")
check("nitf_profile: NPJE" in out, "a stored npje chooses NPJE: %s" % out)
check(words == nitf and open_ == "0" and prefs() == before,
      "closing leaves the words and the preferences: %s %s" % (out, prefs()))

# GeoTIFF: CompLZW is compression id 1 in the ninth word; the choice is remembered.
set_prefs({})
geotiff = [0, 0, 0, 0, 1, 0, 0, 8, 0x100]
out, words, open_ = options("GeoTIFF/TIFF", geotiff, "choose", "Compression", "CompLZW", "press",
                            "ok")
check(words == geotiff[:8] + [0x101] and open_ == "0", "CompLZW gives id 1 in word 9: %s" % out)
check(prefs().get("tiff_compression") == "1", "LZW is remembered: %s" % prefs())
out, words, open_ = options("GeoTIFF/TIFF", geotiff, "show", "CompLZW", "press", "ok")
check("CompLZW: 1" in out and words == geotiff[:8] + [0x101],
      "the remembered LZW is chosen again: %s" % out)

finish()
