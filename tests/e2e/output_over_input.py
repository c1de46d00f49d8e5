"""Import and export programs never write their output over their own input. An import whose
output data file or header would be the input file, named by another path or reached through a
link, ends with "Input file and Output files must have different names", status 1, the input
unchanged and no header left. An export to the input's header or data file, even with -w, ends
with "Input filename cannot be the same as output filename", status 1 and the dataset unchanged.
The same run into another folder succeeds, so each refusal is the check's and not a fault of the
fixture."""
import os
import shutil

import numpy as np
from osgeo import gdal, ogr

from import_support import check, finish, read, run, workdir

RAW = ["-S", 100, "-d", 0, "-i", 10, "-j", 100, "-k", 1]
MESSAGE = "Input file and Output files must have different names"
EXPORT_MESSAGE = "Input filename cannot be the same as output filename"


def fixtures(work):
    rng = np.random.default_rng(7)
    with open(os.path.join(work, "scene"), "wb") as f:
        f.write(rng.integers(0, 256, 1100, dtype=np.uint8).tobytes())
    with open(os.path.join(work, "cells.txt"), "w") as f:
        f.write("1 2 3\n4 5 6\n")
    with open(os.path.join(work, "lines.txt"), "w") as f:
        f.write("10 20\n30 40\n50 60\n")
    data = rng.integers(0, 256, (10, 20), dtype=np.uint8)
    for driver, name in (("LAN", "scene.lan"), ("GTiff", "scene.tif")):
        ds = gdal.GetDriverByName(driver).Create(os.path.join(work, name), 20, 10, 1,
                                                 gdal.GDT_Byte)
        ds.GetRasterBand(1).WriteArray(data)
        ds = None
    shapes = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(os.path.join(work, "pts.shp"))
    layer = shapes.CreateLayer("pts", geom_type=ogr.wkbPoint)
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetGeometry(ogr.CreateGeometryFromWkt("POINT (10 20)"))
    layer.CreateFeature(feature)
    shapes = None
    os.symlink("scene", os.path.join(work, "alias"))


# (program, switches, input, output named over the input, answer to a question)
CASES = [
    ("imp_bsq", RAW, "scene", "./scene.kss", None),
    ("imp_bsq", RAW, "scene", "alias.kss", None),  # the data file is a link to the input
    ("imp_bil", RAW, "scene", "./scene.kss", None),
    ("imp_bip8", RAW, "scene", "./scene.kss", None),
    ("imp_asciibip", ["-x"], "cells.txt", "./cells.txt.kss", "2,3,1\n"),
    ("imp_asciiline", [], "lines.txt", "./lines.txt.ksv", None),
    ("imp_erdaslan", [], "scene.lan", "./scene.lan.kss", None),
    ("imp_erdaslan", ["-L"], "scene.lan", "./scene.lan.kss", None),
    ("imp_translator", [], "scene.tif", "./scene.tif.kss", None),
    ("imp_shape", [], "pts.shp", "pts.shp.x.ksv", None),  # it takes the last two extensions off
]


# (program, switches, dataset header, output named over its data file)
EXPORTS = [
    ("exp_pnm", ["-w"], "ds.kss", "./ds"),
    ("exp_xyz", ["-w"], "ds.kss", "ds"),
    ("exp_gif", ["-w"], "ds.kss", "./ds"),
    ("exp_xyz", ["-w"], "ds.kss", "ds.kss"),
    ("exp_arcgenerate", [], "vec.ksv", "./vec"),
    ("exp_dxflayers", [], "vec.ksv", "vec"),
]


def refreshed(work):
    shutil.rmtree(os.path.join(work, "elsewhere"), ignore_errors=True)
    os.mkdir(os.path.join(work, "elsewhere"))


def imports(work):
    for program, switches, source, output, answer in CASES:
        what = "%s %s %s %s" % (program, " ".join(map(str, switches)), source, output)
        before = read(os.path.join(work, source))
        ext = output[-4:]
        refreshed(work)
        status, out, err = run(program, switches + [source, "elsewhere/%s%s" % (program, ext)],
                               work, stdin=answer)
        check(status == 0, "%s: the same import into another folder: %d %s %s" %
              (what, status, out, err))
        status, out, err = run(program, switches + [source, output], work, stdin=answer)
        check(status == 1 and MESSAGE in out + err, "%s: %d %s %s" % (what, status, out, err))
        check(read(os.path.join(work, source)) == before and
              not os.path.islink(os.path.join(work, source)), "%s: the input is unchanged" % what)
        check(not os.path.lexists(os.path.join(work, output)), "%s: no header is left" % what)


def exports(work):
    status, _, err = run("imp_bsq", RAW + ["scene", "ds.kss"], work)
    check(status == 0, "imp_bsq for the raster dataset: %s" % err)
    status, _, err = run("imp_asciiline", ["lines.txt", "vec.ksv"], work)
    check(status == 0, "imp_asciiline for the vector dataset: %s" % err)
    for program, switches, header, output in EXPORTS:
        what = "%s %s %s %s" % (program, " ".join(switches), header, output)
        data = header[:-4]
        before = (read(os.path.join(work, header)), read(os.path.join(work, data)))
        refreshed(work)
        status, out, err = run(program, switches + [header, "elsewhere/out"], work, stdin="0\n")
        check(status == 0, "%s: the same export into another folder: %d %s %s" %
              (what, status, out, err))
        status, out, err = run(program, switches + [header, output], work, stdin="0\n")
        check(status == 1 and EXPORT_MESSAGE in out + err,
              "%s: %d %s %s" % (what, status, out, err))
        check((read(os.path.join(work, header)), read(os.path.join(work, data))) == before,
              "%s: the dataset is unchanged" % what)


def main():
    work = workdir()
    fixtures(work)
    imports(work)
    exports(work)
    finish()


main()
