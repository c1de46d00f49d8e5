"""The shape import dialog through its probe: with a stand-in imp_shape in a test installation the
lists, the enabled controls, the exact argument vector and the reports of the program's end; with
the real imp_shape an import that writes its dataset."""
import errno
import locale
import os
import shutil
import subprocess
import tempfile

from checks import check, finish, step_blocks

BUILD = os.path.dirname(os.environ["KESTRUM"])
PROBE = os.path.join(BUILD, "tests", "shapeimportgui_probe")
FAKE = os.path.join(BUILD, "tests", "fake_imp_shape")


def missing_file_text():
    """The system's text for a missing file in the user's language, as the probe shows it."""
    locale.setlocale(locale.LC_MESSAGES, "")
    try:
        return os.strerror(errno.ENOENT)
    finally:
        locale.setlocale(locale.LC_MESSAGES, "C")


def probe(kestrum, *steps, status=0, flood=0, log=None):
    env = dict(os.environ, KESTRUM=kestrum, QT_QPA_PLATFORM="offscreen",
               FAKE_IMP_SHAPE_STATUS=str(status), FAKE_IMP_SHAPE_FLOOD=str(flood))
    if log:
        env["FAKE_IMP_SHAPE_LOG"] = log
    r = subprocess.run([PROBE] + list(steps), env=env, capture_output=True, timeout=600)
    return r.returncode, r.stdout.decode().splitlines()


def started(log):
    """The argument vectors the stand-in was started with, and the log emptied."""
    if not os.path.exists(log):
        return []
    runs = open(log).read().split("--\n")[:-1]
    os.remove(log)
    return [r.splitlines() for r in runs]


def shapefile(tmp, name, wkt, fields="NAME,POP\n", values="x,1"):
    csv = os.path.join(tmp, name + ".csv")
    with open(csv, "w") as f:
        f.write("WKT," + fields + '"%s",%s\n' % (wkt, values))
    with open(os.path.join(tmp, name + ".csvt"), "w") as f:
        f.write("WKT,String,Integer\n")
    shp = os.path.join(tmp, name + ".shp")
    if shutil.which("ogr2ogr") is None:
        check(False, "ogr2ogr missing (scripts/install-deps installs it)")
        finish()
    subprocess.run(["ogr2ogr", "-f", "ESRI Shapefile", shp, csv], check=True,
                   capture_output=True)
    return shp


with tempfile.TemporaryDirectory() as tmp:
    inst = os.path.join(tmp, "inst")
    os.makedirs(os.path.join(inst, "bin", "linux"))
    os.symlink(FAKE, os.path.join(inst, "bin", "linux", "imp_shape"))
    os.symlink(os.path.join(os.environ["KESTRUM"], "GDT_DATA"), os.path.join(inst, "GDT_DATA"))
    log = os.path.join(tmp, "log")
    poly = shapefile(tmp, "poly", "POLYGON ((0 0,1 0,1 1,0 0))")
    line = shapefile(tmp, "line", "LINESTRING (0 0,1 1)")
    point = shapefile(tmp, "point", "POINT (0 0)")
    out = os.path.join(tmp, "poly.ksv")

    rc, lines = probe(inst, "list", "projection", "list", "datum", "enabled")
    projections = [l[7:] for l in step_blocks(lines, "list")[0] if l.startswith("entry: ")]
    check(projections[:1] == ["GEODETIC"] and "LOCAL" in projections and
          not any(p.startswith("#") for p in projections) and
          "selected: LOCAL" in step_blocks(lines, "list")[0], "projections: %s" % projections[:5])
    check("selected: WGS84" in step_blocks(lines, "list")[1], "datums")
    check(step_blocks(lines, "enabled") == [["enabled: "]], "nothing before a browse: %s" % lines)

    for shp, enabled in ((poly, "attribute,filter,colour,line-style,fill-style"),
                         (line, "attribute,filter,colour,line-style"),
                         (point, "attribute,filter,colour")):
        rc, lines = probe(inst, "input", shp, "enabled", "attribute", "NAME", "enabled")
        check(step_blocks(lines, "enabled") == [["enabled: " + enabled],
                                                 ["enabled: " + enabled.replace(
                                                     "attribute,", "attribute,label,")]],
              "controls for %s: %s" % (os.path.basename(shp), lines))

    choices = ["input", poly, "attribute", "NAME", "label", "1", "font", "PostScript Stroke",
               "Times-Roman", "12", "filter", "POP", "value", "1", "colour", "1", "2", "3",
               "line-style", "2"]
    rc, lines = probe(inst, *choices, "ok", log=log)
    expected = ["-w", "-r", "0.000000", "-P", "LOCAL", "-D", "WGS84", "-Q",
                "importattribute=NAME|createlabel=yes|labelfont=PostScriptStroke:Times-Roman:12|"
                "filter=POP=1|color=1,2,3|style=2,0", poly, out]
    check(started(log) == [expected], "the argument vector")
    check(step_blocks(lines, "ok") == [["box: shapeimportgui: Import complete."]],
          "status 0: %s" % lines)

    rc, lines = probe(inst, "input", poly, "ok", status=2, log=log)
    check(step_blocks(lines, "ok")[0][:2] == ["box: Error: Import failed (status 2).",
                                              "imp_shape: stopped with 2"],
          "status 2: %s" % lines)
    # More than any pipe holds, on both streams.
    rc, lines = probe(inst, "input", poly, "ok", flood=1 << 20, log=log)
    check(step_blocks(lines, "ok") == [["box: shapeimportgui: Import complete."]],
          "a talkative import: %s" % lines[-3:])
    started(log)

    rc, lines = probe(inst, "input", poly, "filter", "POP", "value", "a|color=9,9,9", "ok",
                      log=log)
    check(step_blocks(lines, "ok") == [["box: Error: Values and attribute names must not "
                                        "contain '|'."]] and started(log) == [],
          "a bar in a value: %s" % lines)

    rc, lines = probe(inst, "input", poly, "output", os.path.join(tmp, "typed"), "attribute",
                      "NONE", "rotation", "-1:30:0", "ok", log=log)
    check(started(log) == [["-w", "-r", "-1.500000", "-P", "LOCAL", "-D", "WGS84", "-Q",
                            "importattribute=NONE|color=254,254,254|style=0,0", poly,
                            os.path.join(tmp, "typed.ksv")]], "typed output and rotation")

    open(out, "w").close()
    for answer, runs in (("No", 0), ("Yes", 1)):
        rc, lines = probe(inst, "input", poly, "answer", answer, "ok", log=log)
        check(step_blocks(lines, "ok")[0][0] == "box: Error: The output dataset already exists. "
              "Do you wish to overwrite this file?" and len(started(log)) == runs,
              "existing output answered %s: %s" % (answer, lines))
    os.remove(out)

    # A directory name with a dot: only the file's own extension is replaced.
    dotted = os.path.join(tmp, "dir.v2")
    os.makedirs(dotted)
    for ext in (".shp", ".shx", ".dbf"):
        shutil.copy(poly[:-4] + ext, os.path.join(dotted, "poly" + ext))
    rc, lines = probe(inst, "input", os.path.join(dotted, "poly.shp"), "ok", log=log)
    runs = started(log)
    check(step_blocks(lines, "ok") == [["box: shapeimportgui: Import complete."]] and
          len(runs) == 1 and runs[0][-1] == os.path.join(dotted, "poly.ksv"),
          "a dotted directory: %s %s" % (lines, runs))

    bare = os.path.join(tmp, "bare")
    shutil.copy(poly, bare + ".shp")
    shutil.copy(poly[:-4] + ".dbf", bare + ".dbf")
    rc, lines = probe(inst, "input", bare + ".shp", "ok", log=log)
    browse, ok = step_blocks(lines, "input")[0], step_blocks(lines, "ok")[0]
    check(browse == ["box: Error: " + missing_file_text()] and ok == [
        "box: Error: There is no Shape Index (.shx) file associated with the Shape File you "
        "selected.", "This index file must be present in the same directory as the Shape File "
        "before the import can proceed."] and started(log) == [], "without .shx: %s" % lines)

    rc, lines = probe(inst, "ok")
    check(lines[-1] == "box: Error: Please specify an input file name", "no input: %s" % lines)

    shutil.copy(poly[:-4] + ".shx", bare + ".shx")
    with open(bare + ".dbf", "wb") as f:
        f.write(b"\0")
    rc, lines = probe(inst, "input", bare + ".shp", "enabled")
    check(rc == 1 and lines[-1] == "exit: 1", "an unreadable table ends the program: %s" % lines)

    # The real import program.
    rc, lines = probe(os.environ["KESTRUM"], "input", poly, "attribute", "NAME", "ok")
    check(step_blocks(lines, "ok") == [["box: shapeimportgui: Import complete."]] and
          os.path.exists(out) and 'polygon("x"' in open(os.path.join(tmp, "poly")).read(),
          "an import with imp_shape: %s" % lines)
finish()
