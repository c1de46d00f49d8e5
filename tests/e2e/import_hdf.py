"""imp_hdf and the HDF translator on products that tests/tools/hdf_fixtures writes with HDF4,
judged by GDAL's HDF4 driver (the data sets and the palette) and cs2cs (the ASTER corner)."""
import os
import struct
import subprocess

import numpy as np
from osgeo import gdal

from import_support import check, dataset, finish, header_text, header_value, no_outputs, run, \
    workdir
from raster_translators_support import header_fields, probe

gdal.UseExceptions()

FIXTURES = os.path.join(os.environ["KESTRUM_TEST_BIN"], "hdf_fixtures")


def sds(path, index):
    """GDAL's reading of a data set of an HDF4 file, as float64."""
    return gdal.Open('HDF4_SDS:UNKNOWN:"%s":%d' % (path, index)).ReadAsArray().astype(np.float64)


def probe_read(path, out, dtype, cells, lines, bands, window=()):
    """The translator's reading of a window, as (bands, lines, cells)."""
    probe("read", path, out, *window)
    return np.fromfile(out, dtype=dtype).reshape(lines, bands, cells).transpose(1, 0, 2)


def vdata_fields_past_header(path):
    """The bytes of an HDF file with 200 fields in its first Vdata header, which holds one."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    block = 4
    while block:
        count, following = struct.unpack(">hi", data[block:block + 6])
        for k in range(count):
            tag, _, offset, _ = struct.unpack(">HHii", data[block + 6 + 12 * k:block + 18 + 12 * k])
            if tag == 1962:
                data[offset + 8:offset + 10] = struct.pack(">H", 200)
                return bytes(data)
        block = following
    raise RuntimeError("no Vdata header in %s" % path)


def twice(a, factor):
    return np.repeat(np.repeat(a, factor, axis=0), factor, axis=1)


def modis(work):
    path = os.path.join(work, "modis.hdf")
    temp = os.path.join(work, "temp")
    os.makedirs(temp)
    status, out, err = run("imp_hdf", ["-t", path], work, env={"TEMP": temp})
    lines = out.splitlines()
    check(status == 0 and "Product: MODIS Surface Reflectance 8-Day L3 Global 500m" in lines,
          "imp_hdf -t: status %d: %s %s" % (status, out, err))
    bands = [l for l in lines if l.startswith("Band: ")]
    check(len(bands) == 12, "imp_hdf -t lists %d bands: %s" % (len(bands), out))
    expected = ["Band: 1  sur_refl_b01 Cells: 24 Lines: 20 Celltype: CT_INT16",
                "Band: 2  SUR_REFL_QC_500M_Adjacency_Correction_Performed Cells: 24 Lines: 20 "
                "Celltype: CT_UINT32",
                "Band: 12  coarse_band Cells: 12 Lines: 10 Celltype: CT_UINT16"]
    for e in expected:
        check(e in bands, "imp_hdf -t lacks %r: %s" % (e, out))
    check(sum(1 for b in bands if "SUR_REFL_QC_500M_" in b) == 10, "ten quality bands: %s" % out)
    headers = [f for f in os.listdir(temp) if f.startswith("temp") and f.endswith(".kss")]
    check(len(headers) == 1 and os.path.join(temp, headers[0]) in lines,
          "the temporary header in TEMP: %s, %s" % (headers, out))

    status, out, err = run("imp_hdf", [path, "modis_out.kss"], work)
    check(status == 0, "imp_hdf modis: status %d: %s %s" % (status, out, err))
    text = header_text(os.path.join(work, "modis_out.kss"))
    check(header_value(text, "CellType") == "IEEE8ByteReal" and
          header_value(text, "Xdimension") == "500", "modis header: %s" % text)
    got = dataset(os.path.join(work, "modis_out"), np.float64, 20, 24, 12)
    b01, qc, coarse = sds(path, 0), sds(path, 1).astype(np.uint64), sds(path, 2)
    check(np.allclose(got[0], (b01 - 0.5) * 0.0001, rtol=0, atol=1e-12), "band 1 scaled")
    fields = [(0, 1), (1, 1), (2, 4), (6, 4), (10, 4), (14, 4), (18, 4), (22, 4), (26, 4),
              (30, 1)]
    for k, (first, width) in enumerate(fields):
        check(np.array_equal(got[1 + k], (qc >> first) & ((1 << width) - 1)),
              "quality field %d" % k)
    check(got[1][0, 0] == 1 and got[10][0, 0] == 0 and got[3][0, 1] == 15,
          "quality cells: adjacency %g, modland %g, band 7 %g" %
          (got[1][0, 0], got[10][0, 0], got[3][0, 1]))
    check(np.array_equal(got[11], twice(coarse, 2)), "coarse band twice across and down")

    # The translator delivers the same, and a window of the coarse band from an odd cell.
    whole = probe_read(path, os.path.join(work, "modis.raw"), np.float64, 24, 20, 12)
    check(np.array_equal(whole, got), "translator reading equals the import")
    window = probe_read(path, os.path.join(work, "modis_w.raw"), np.float64, 21, 20, 1,
                        (3, 0, 21, 20, 12))
    expected = np.array([[coarse[l // 2, (3 + i) // 2] for i in range(21)] for l in range(20)])
    check(np.array_equal(window[0], expected), "coarse window from cell 3: %s" % window[0][0])


def raster(work):
    path = os.path.join(work, "paletted_hdf.hdf")
    os.rename(os.path.join(work, "raster.hdf"), path)
    lut = os.path.join(os.environ["KESTRUM"], "lut", "paletted_hdf.lut")
    if os.path.exists(lut):
        os.remove(lut)
    try:
        probe("header", path, os.path.join(work, "r.kss"))
        fields, bands = header_fields(os.path.join(work, "r.kss"))
        check(bands == ["Raster data - with palette"], "raster bands: %s" % bands)
        got = probe_read(path, os.path.join(work, "r.raw"), np.uint8, 16, 8, 1)
        ds = gdal.Open(path)
        check(np.array_equal(got[0], ds.ReadAsArray()), "raster image equals GDAL's")
        table = ds.GetRasterBand(1).GetColorTable()
        entries = [l.split() for l in header_text(lut).splitlines()]
        entries = [list(map(int, e)) for e in entries if len(e) == 4 and e[0].isdigit()]
        want = [[i] + [c * 256 for c in table.GetColorEntry(i)[:3]] for i in range(256)]
        check(entries == want, "look-up table: %s" % entries[:3])
        first = os.stat(lut).st_mtime_ns
        probe_read(path, os.path.join(work, "r2.raw"), np.uint8, 16, 8, 1)
        check(os.stat(lut).st_mtime_ns == first, "the look-up table is written once")
    finally:
        if os.path.exists(lut):
            os.remove(lut)


def aster(work):
    path = os.path.join(work, "aster.hdf")
    probe("header", path, os.path.join(work, "a.kss"))
    text = header_text(os.path.join(work, "a.kss"))
    check(header_value(text, "Projection") == "SUTM54" and header_value(text, "Datum") == "WGS84",
          "aster space: %s" % text)
    e, n = map(float, subprocess.run(["cs2cs", "-f", "%.6f", "EPSG:4326", "EPSG:32754"],
                                     input="-20 138\n", capture_output=True, text=True,
                                     check=True).stdout.split()[:2])
    check(abs(float(header_value(text, "Eastings")) - e) < 0.01 and
          abs(float(header_value(text, "Northings")) - n) < 0.01,
          "aster corner against cs2cs (%f, %f): %s" % (e, n, text))
    got = probe_read(path, os.path.join(work, "a.raw"), np.uint16, 60, 60, 3)
    tir = sds(path, 2)
    check(np.array_equal(got[2], twice(tir, 6)), "TIR six times across and down")
    check(np.array_equal(got[0], sds(path, 0)), "VNIR as it is")

    status, out, err = run("imp_hdf", ["-b", "3", path, "tir.kss"], work)
    check(status == 0, "imp_hdf -b 3: status %d: %s %s" % (status, out, err))
    text = header_text(os.path.join(work, "tir.kss"))
    check(header_value(text, "Xdimension") == "90" and header_value(text, "NrOfLines") == "10" and
          header_value(text, "NrOfCellsPerLine") == "10", "TIR import header: %s" % text)
    check(np.array_equal(dataset(os.path.join(work, "tir"), np.uint16, 10, 10)[0], tir),
          "TIR import equals GDAL's data set")


def landsat(work):
    met = os.path.join(work, "l7.met")
    probe("header", met, os.path.join(work, "l.kss"))
    fields, bands = header_fields(os.path.join(work, "l.kss"))
    check(fields.get("Projection") == "SUTM33" and fields.get("Eastings") == "500015" and
          fields.get("Northings") == "7999985" and fields.get("RegistrationCellX") == "0.5" and
          fields.get("RegistrationCellY") == "0.5", "L1G header: %s" % fields)
    check(bands == ["band1 0.45 - 0.515 (30m)", "band2 0.525 - 0.605 (30m)"], "L1G bands: %s" %
          bands)
    got = probe_read(met, os.path.join(work, "l.raw"), np.uint8, 16, 12, 2)
    hdf = os.path.join(work, "l7.hdf")
    check(np.array_equal(got[0], sds(hdf, 0)) and np.array_equal(got[1], sds(hdf, 1)),
          "L1G bands equal GDAL's")


def failures(work):
    # Not beside the products: a file that is not HDF is taken for a file of the Landsat 7
    # product of its directory.
    os.makedirs(os.path.join(work, "alone"))
    plain = os.path.join(work, "alone", "plain.txt")
    with open(plain, "w") as f:
        f.write("not HDF\n")
    status, out, err = run("imp_hdf", ["-t", plain], work)
    check(status == 255 and "unsupported product." in err, "-t on text: %d %s" % (status, err))
    status, out, err = run("imp_hdf", [plain, "none.kss"], work)
    check(status == 255 and "Unable to open" in err and no_outputs(work, "none"),
          "import of text: %d %s" % (status, err))
    status, out, err = run("imp_hdf", ["-b", "13", os.path.join(work, "modis.hdf"), "b.kss"],
                           work)
    check(status == 1 and "Invalid band specification" in err and no_outputs(work, "b"),
          "band 13 of 12: %d %s" % (status, err))
    # A damaged HDF file (a Vdata header whose fields run past its end) cannot be opened: it is
    # refused before HDF4 reads it.
    damaged = os.path.join(work, "alone", "damaged.hdf")
    with open(damaged, "wb") as f:
        f.write(vdata_fields_past_header(os.path.join(work, "modis.hdf")))
    for args in (["-t", damaged], [damaged, "damaged.kss"]):
        status, out, err = run("imp_hdf", args, work)
        check(status == 255 and "Unable to open %s" % damaged in err and
              no_outputs(work, "damaged"), "imp_hdf %s: %d %s" % (args, status, err))
    out = probe("header", damaged, os.path.join(work, "damaged.kss"), ok=False)
    check(out.startswith("error 1: ") and damaged in out and
          not os.path.exists(os.path.join(work, "damaged.kss")),
          "translator on a damaged file: %s" % out)


def main():
    work = workdir()
    subprocess.run([FIXTURES, work], check=True)
    modis(work)
    raster(work)
    aster(work)
    landsat(work)
    failures(work)
    finish()


main()
