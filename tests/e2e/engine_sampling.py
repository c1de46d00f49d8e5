"""Runs algorithms through ksm_runalg over random 8-bit pictures (in UTM, and in latitude and
longitude) and judges the cells against scipy.ndimage.correlate (kernels) and gdal_translate
(reduction and magnification)."""
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from scipy.ndimage import correlate

from checks import check, finish
from utm_rasters import LEFT, SPACE, TOP, write_envi_twin, write_header

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ksswarp"))
import warp_data as wd  # noqa: E402

BIN = os.environ["KESTRUM_BIN"]
INSTALL = os.environ["KESTRUM"]
WIDTH, HEIGHT, CELL = 400, 299, 10.0
# A rectangle of cells given to the picture as the region "box": columns 37 to 250, rows 51 to 200.
BOX = (37, 51, 251, 201)


def write_picture(directory, picture, name="pic", line_height=CELL):
    picture.tofile(os.path.join(directory, name))
    x0, y0, x1, y1 = BOX
    region = ("\t\tRegionInfo Begin\n\t\t\tType\t= Polygon\n\t\t\tRegionName\t= \"box\"\n"
              "\t\t\tSubRegion\t= {\n" +
              "".join("\t\t\t\t%d\t%d\n" % p for p in ((x0, y0), (x0, y1), (x1, y1), (x1, y0))) +
              "\t\t\t}\n\t\tRegionInfo End\n")
    write_header(os.path.join(directory, name + ".kss"), WIDTH, HEIGHT, 1, CELL, line_height,
                 region)
    if name != "pic":
        return
    # The same cells as an ENVI file for GDAL.
    write_envi_twin(directory, "pic", WIDTH, HEIGHT, 1, CELL)


def kernel(k, indent, subsampled="Yes"):
    rows = "".join(indent + "\t\t" + "\t".join(str(v) for v in row) + "\n" for row in k)
    return ("%sKernel Begin\n%s\tType\t\t= Convolution\n%s\tRows\t\t= %d\n%s\tColumns\t\t= %d\n"
            "%s\tOKOnSubsampledData\t= %s\n%s\tArray\t\t= {\n%s%s\t}\n%s\tScaleFactor\t= 1\n"
            "%sKernel End\n" % (indent, indent, indent, k.shape[0], indent, k.shape[1], indent,
                                subsampled, indent, rows, indent, indent, indent))


def layer(name, formula, inputs, own=(), subsampled="Yes", dataset="pic.kss", regions=()):
    """inputs: one list of kernels per stream input, each reading band 1."""
    text = ("\t\tStream Begin\n\t\t\tType\t\t= Pseudo\n\t\t\tDescription\t= \"%s\"\n"
            "\t\t\tDataset\t\t= \"%s\"\n" % (name, dataset))
    for number, kernels in enumerate(inputs, 1):
        text += ("\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= %d\n%s\t\t\tStreamInput End\n"
                 % (number, "".join(kernel(k, "\t\t\t\t") for k in kernels)))
    text += "\t\t\tFormula Begin\n\t\t\t\tFormula\t\t= \"%s\"\n" % formula
    for number in range(1, len(inputs) + 1):
        text += ("\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= %d\n\t\t\t\t\tBandNumber\t= 1\n"
                 "\t\t\t\tFormulaArg End\n" % number)
    for number, region in enumerate(regions, 1):
        text += ("\t\t\t\tRegionArg Begin\n\t\t\t\t\tRegionNumber\t= %d\n"
                 "\t\t\t\t\tRegionName\t= \"%s\"\n\t\t\t\tRegionArg End\n" % (number, region))
    text += "\t\t\tFormula End\n" + "".join(kernel(k, "\t\t\t", subsampled) for k in own)
    return text + "\t\tStream End\n"


def algorithm(layers, width, line_height=CELL, right=LEFT + WIDTH * CELL, left=LEFT,
              supersampling="NearestNeighbour", top=TOP, bottom=None):
    return ("Algorithm Begin\n\tVersion\t\t= \"7.1\"\n" + SPACE +
            "\tTopLeftCorner Begin\n\t\tEastings\t= %r\n\t\tNorthings\t= %r\n\tTopLeftCorner End\n"
            "\tBottomRightCorner Begin\n\t\tEastings\t= %r\n\t\tNorthings\t= %r\n"
            "\tBottomRightCorner End\n\tSuperSampling\t= %s\n\tOutputWidth\t= %d\n"
            "\tNullValue\t= -9999\n\tOutputType\t= IEEE8ByteReal\n"
            "\tSurface Begin\n\t\tName\t\t= \"cells\"\n\t\tColorMode\t= DATASET\n"
            % (left, top, right, TOP - HEIGHT * line_height if bottom is None else bottom,
               supersampling, width)
            + "".join(layers) + "\tSurface End\nAlgorithm End\n")


def run(work, name, layers, width=WIDTH, line_height=CELL, right=LEFT + WIDTH * CELL,
        left=LEFT, supersampling="NearestNeighbour", top=TOP, bottom=None):
    path = os.path.join(work, name + ".alg")
    with open(path, "w") as f:
        f.write(algorithm(layers, width, line_height, right, left, supersampling, top, bottom))
    env = dict(os.environ, KSMBIN=os.path.join(INSTALL, "bin", "linux"),
               KSM_MACHINE_TYPE="linux")
    r = subprocess.run([os.path.join(BIN, "ksm_runalg"), path, os.path.join(work, name + ".kss")],
                       env=env, capture_output=True, text=True, timeout=300, cwd=work)
    check(r.returncode == 0, "%s: ksm_runalg failed: %s" % (name, r.stderr))
    data = np.fromfile(os.path.join(work, name), dtype="<f8")
    return data.reshape(-1, len(layers), width)


def kernels(work, picture):
    k33 = np.array([[1, 2, 0], [-1, 3, 5], [0, -2, 1]])
    k53 = np.array([[1, 2, 0], [-1, 3, 5], [0, -2, 1], [4, 0, -3], [2, 1, 1]])
    values = picture.astype(float)
    for name, k in (("k33", k33), ("k53", k53)):
        out = run(work, name, [layer("input", "I1", [[k]]), layer("layer", "I1", [[]], [k])])
        check(np.array_equal(out[:, 0, :], out[:, 1, :]),
              "%s: the kernel on the input and on the layer differ" % name)
        want = correlate(values, k.astype(float), mode="constant")
        hr, hc = k.shape[0] // 2, k.shape[1] // 2
        inside = (slice(hr, HEIGHT - hr), slice(hc, WIDTH - hc))
        for band, where in enumerate(("input", "layer")):
            got = out[:, band, :]
            check(np.array_equal(got[inside], want[inside]),
                  "%s on the %s: %d of %d interior cells differ from scipy" %
                  (name, where, int((got[inside] != want[inside]).sum()), want[inside].size))
            edge = np.ones(got.shape, bool)
            edge[inside] = False
            check((got[edge] == -9999).all(), "%s on the %s: an edge cell is not null" %
                  (name, where))
    # A formula that sees nulls reads a 5-row and a 3-row input in step: where the taller
    # kernel's window leaves the picture the formula still sees the shorter one's values.
    out = run(work, "mixed", [layer("mixed", "IF ISNULL(I1) THEN I2 ELSE I1 * 1000 + I2",
                                    [[k53], [k33]])])[:, 0, :]
    a = correlate(values, k53.astype(float), mode="constant")
    b = correlate(values, k33.astype(float), mode="constant")
    want = np.full(out.shape, -9999.0)
    want[1:-1, 1:-1] = b[1:-1, 1:-1]
    want[2:-2, 1:-1] = a[2:-2, 1:-1] * 1000 + b[2:-2, 1:-1]
    check(np.array_equal(out, want), "mixed kernels: %d cells misplaced" % int((out != want).sum()))


def reduction(work, picture):
    """0.37 x: every output cell takes the source cell under its centre, as GDAL does."""
    cells = round(WIDTH * 0.37)
    lines = round(cells * HEIGHT / WIDTH)
    out = run(work, "reduced", [layer("plain", "I1", [[]])], cells)[:, 0, :]
    check(out.shape == (lines, cells), "reduced picture is %r" % (out.shape,))
    gdal = os.path.join(work, "gdal.raw")
    subprocess.run(["gdal_translate", "-q", "-r", "nearest", "-outsize", str(cells), str(lines),
                    "-of", "ENVI", os.path.join(work, "pic.raw"), gdal], check=True)
    theirs = np.fromfile(gdal, dtype=np.uint8).reshape(lines, cells)
    check(np.array_equal(out, theirs), "0.37 x: %d of %d cells differ from gdal_translate" %
          (int((out != theirs).sum()), out.size))
    # The cells under the centres; a kernel that needs the full resolution is applied before the
    # reduction, one that does not on the reduced grid (its margins on the same steps).
    ys = np.floor((np.arange(-1, lines + 1) + 0.5) * HEIGHT / lines).astype(int)
    xs = np.floor((np.arange(-1, cells + 1) + 0.5) * WIDTH / cells).astype(int)
    check(np.array_equal(theirs, picture[np.ix_(ys[1:-1], xs[1:-1])]),
          "gdal_translate takes other cells than those under the centres")
    k = np.array([[1, 2, 0], [-1, 3, 5], [0, -2, 1]])
    values = picture.astype(float)
    full = run(work, "reduced_full", [layer("full", "I1", [[]], [k], "No")], cells)[:, 0, :]
    want = correlate(values, k.astype(float), mode="constant")[np.ix_(ys[1:-1], xs[1:-1])]
    check(np.array_equal(full, want), "full-resolution kernel then 0.37 x: %d cells differ" %
          int((full != want).sum()))
    inside_y, inside_x = (ys >= 0) & (ys < HEIGHT), (xs >= 0) & (xs < WIDTH)
    grid = np.zeros((len(ys), len(xs)))
    grid[np.ix_(inside_y, inside_x)] = values[np.ix_(ys[inside_y], xs[inside_x])]
    want = correlate(grid, k.astype(float), mode="constant")[1:-1, 1:-1]
    ok_lines = inside_y[:-2] & inside_y[2:]
    ok_cells = inside_x[:-2] & inside_x[2:]
    want[~ok_lines, :] = -9999
    want[:, ~ok_cells] = -9999
    sub = run(work, "reduced_sub", [layer("sub", "I1", [[]], [k])], cells)[:, 0, :]
    check(np.array_equal(sub, want), "0.37 x then kernel: %d cells differ" %
          int((sub != want).sum()))


def resampling(work, picture):
    """Reductions and magnifications, square and not: every output cell takes the source cell under
    its centre, as gdal_translate -r nearest does; CELLX, CELLY and INREGION see the same cells."""
    box = np.zeros((HEIGHT, WIDTH))
    x0, y0, x1, y1 = BOX
    box[y0:y1, x0:x1] = 1
    # Lines 16 m high on 10 m wide cells make the factor down the lines 1.6 times that across.
    write_picture(work, picture, "tall", 16.0)
    for cells, line_height in ((200, CELL), (500, CELL), (1080, CELL), (200, 16.0), (500, 16.0),
                               (148, 16.0)):
        dataset = "pic.kss" if line_height == CELL else "tall.kss"
        lines = round(cells * HEIGHT * line_height / (WIDTH * CELL))
        what = "%d x %d of %d x %d" % (cells, lines, WIDTH, HEIGHT)
        out = run(work, "resampled", [
            layer("plain", "I1", [[]], dataset=dataset),
            layer("cellx", "CELLX() + I1 * 0", [[]], dataset=dataset),
            layer("celly", "CELLY() + I1 * 0", [[]], dataset=dataset),
            layer("box", "INREGION(R1) + I1 * 0", [[]], dataset=dataset, regions=["box"]),
        ], cells, line_height)
        if not check(out.shape == (lines, 4, cells), "%s: the picture is %r" % (what, out.shape)):
            continue
        gdal = os.path.join(work, "gdal.raw")
        subprocess.run(["gdal_translate", "-q", "-r", "nearest", "-outsize", str(cells),
                        str(lines), "-of", "ENVI", os.path.join(work, "pic.raw"), gdal], check=True)
        theirs = np.fromfile(gdal, dtype=np.uint8).reshape(lines, cells)
        check(np.array_equal(out[:, 0, :], theirs), "%s: %d cells differ from gdal_translate" %
              (what, int((out[:, 0, :] != theirs).sum())))
        ys = np.floor((np.arange(lines) + 0.5) * HEIGHT / lines).astype(int)
        xs = np.floor((np.arange(cells) + 0.5) * WIDTH / cells).astype(int)
        check(np.array_equal(out[:, 1, :], np.broadcast_to(xs, (lines, cells))),
              "%s: CELLX is not the column under each centre" % what)
        check(np.array_equal(out[:, 2, :], np.broadcast_to(ys[:, None], (lines, cells))),
              "%s: CELLY is not the row under each centre" % what)
        inside = box[np.ix_(ys, xs)]
        check(np.array_equal(out[:, 3, :], inside), "%s: INREGION differs in %d cells" %
              (what, int((out[:, 3, :] != inside).sum())))


def beyond_the_edge(work, picture):
    """Output grids reaching 7 m beyond the picture's right edge and 7 m before its left edge, so
    that the edge falls in an outer output cell's outer half: every cell still takes the source
    cell under its centre."""
    cells, extent = 149, WIDTH * CELL + 7
    for name, before in (("right", 0), ("left", 7)):
        out = run(work, "beyond", [layer("plain", "I1", [[]])], cells,
                  right=LEFT + extent - before, left=LEFT - before)[:, 0, :]
        xs = np.floor(((np.arange(cells) + 0.5) * extent / cells - before) / CELL).astype(int)
        lines = out.shape[0]
        ys = np.floor((np.arange(lines) + 0.5) * HEIGHT / lines).astype(int)
        want = picture[np.ix_(ys, xs)].astype(float)
        check(xs[0] >= 0 and xs[-1] < WIDTH and np.array_equal(out, want),
              "beyond the %s edge: %d of %d cells are not those under the centres" %
              (name, int((out != want).sum()), out.size))


def bilinear_with_nulls(work, picture):
    """Bilinear magnification of a picture with runs of null cells: an output cell is valid exactly
    where the source cell under its centre is, and where that cell's neighbours are all valid it
    is GDAL's bilinear value. Also twice over a window a quarter of a cell in, whose cell and line
    centres fall by turns on source centres and on the edges between source cells."""
    holes = picture.copy()
    rng = np.random.default_rng(7)
    for _ in range(3000):
        y, x, n = rng.integers(0, HEIGHT), rng.integers(0, WIDTH), rng.integers(1, 7)
        holes[y, x:x + n] = 0
    write_picture(work, holes, "holes")
    with open(os.path.join(work, "holes.kss")) as f:
        text = f.read()
    with open(os.path.join(work, "holes.kss"), "w") as f:
        f.write(text.replace("\tRasterInfo End", "\t\tNullCellValue\t= 0\n\tRasterInfo End"))
    holes.astype("<f8").tofile(os.path.join(work, "holes64.raw"))
    with open(os.path.join(work, "holes64.hdr"), "w") as f:
        f.write("ENVI\nsamples = %d\nlines = %d\nbands = 1\nheader offset = 0\n"
                "data type = 5\ninterleave = bsq\nbyte order = 0\n" % (WIDTH, HEIGHT))
    for cells in (800, 1000, 1237):
        lines = round(cells * HEIGHT / WIDTH)
        out = run(work, "bilinear", [layer("plain", "I1", [[]], dataset="holes.kss")], cells,
                  supersampling="Bilinear")[:, 0, :]
        if not check(out.shape == (lines, cells), "bilinear %d: the picture is %r" %
                     (cells, out.shape)):
            continue
        ys = np.floor((np.arange(lines) + 0.5) * HEIGHT / lines).astype(int)
        xs = np.floor((np.arange(cells) + 0.5) * WIDTH / cells).astype(int)
        under = holes[np.ix_(ys, xs)] != 0
        check(np.array_equal(out != -9999, under),
              "bilinear %d: %d cells over null cells are valid, %d over valid ones null" %
              (cells, int(((out != -9999) & ~under).sum()), int(((out == -9999) & under).sum())))
        gdal = os.path.join(work, "gdal.raw")
        subprocess.run(["gdal_translate", "-q", "-r", "bilinear", "-outsize", str(cells),
                        str(lines), "-of", "ENVI", os.path.join(work, "holes64.raw"), gdal],
                       check=True)
        theirs = np.fromfile(gdal, dtype="<f8").reshape(lines, cells)
        # The four source cells around each centre, clamped into the picture.
        fy = (np.arange(lines) + 0.5) * HEIGHT / lines - 0.5
        fx = (np.arange(cells) + 0.5) * WIDTH / cells - 0.5
        y0 = np.clip(np.floor(fy).astype(int), 0, HEIGHT - 1)
        x0 = np.clip(np.floor(fx).astype(int), 0, WIDTH - 1)
        y1, x1 = np.minimum(y0 + 1, HEIGHT - 1), np.minimum(x0 + 1, WIDTH - 1)
        valid = holes != 0
        four = (valid[np.ix_(y0, x0)] & valid[np.ix_(y0, x1)] & valid[np.ix_(y1, x0)] &
                valid[np.ix_(y1, x1)])
        four[[0, -1], :] = False  # GDAL's edge cells weigh the picture's edge differently
        four[:, [0, -1]] = False
        close = np.abs(out - theirs) < 1e-4
        check(close[four].all(), "bilinear %d: %d of %d cells among valid neighbours differ "
              "from gdal_translate" % (cells, int((~close[four]).sum()), int(four.sum())))
    cells, lines, quarter = 2 * (WIDTH - 2), 2 * (HEIGHT - 2), CELL / 4
    out = run(work, "bilinear", [layer("plain", "I1", [[]], dataset="holes.kss")], cells,
              right=LEFT + quarter + cells * CELL / 2, left=LEFT + quarter,
              supersampling="Bilinear", top=TOP - quarter,
              bottom=TOP - quarter - lines * CELL / 2)[:, 0, :]
    if check(out.shape == (lines, cells), "bilinear, a quarter in: the picture is %r" %
             (out.shape,)):
        ys = np.floor((quarter + (np.arange(lines) + 0.5) * CELL / 2) / CELL).astype(int)
        xs = np.floor((quarter + (np.arange(cells) + 0.5) * CELL / 2) / CELL).astype(int)
        under = holes[np.ix_(ys, xs)] != 0
        check(np.array_equal(out != -9999, under),
              "bilinear, a quarter in: %d cells over null cells are valid, %d over valid ones null"
              % (int(((out != -9999) & ~under).sum()), int(((out == -9999) & under).sum())))


def latitude_longitude(work):
    """A picture in latitude and longitude of "GEODETIC", under a header of type LL and of type EN,
    shown whole at its own cells and reduced: the cells of the picture itself, and those
    gdal_translate -r nearest takes."""
    lon, lat, step, cells, lines = 146.5, -37.2, 0.001, 40, 30
    picture = np.random.default_rng(36).integers(0, 256, size=(lines, cells), dtype=np.uint8)
    # The same cells under a header of type EN, whose registration point is in degrees.
    for dataset, ctype in (("geo", "LL"), ("geo_en", "EN")):
        wd.write_dataset(os.path.join(work, dataset + ".kss"), picture, "WGS84", "GEODETIC",
                         ctype, (step, step), (lon, lat))

    def corners(ctype):
        return (wd.point_block("TopLeftCorner", lon, lat, ctype, 1) + "\n" +
                wd.point_block("BottomRightCorner", lon + cells * step, lat - lines * step, ctype,
                               1) + "\n")

    # The algorithm in latitude and longitude, and in the EN form of the same space (degrees),
    # over the picture's header of either type. An algorithm whose type is not the header's
    # re-grids the picture into its own space; reduced to 16 cells, no output cell's centre falls
    # on the edge between two cells, where that re-gridded read may take either.
    for name, width, ctype, dataset in (("geo_whole", cells, "LL", "geo"),
                                        ("geo_reduced", round(cells * 0.37), "LL", "geo"),
                                        ("geo_en_whole", cells, "EN", "geo"),
                                        ("geo_en_reduced", 16, "EN", "geo"),
                                        ("geo_over_en_whole", cells, "LL", "geo_en"),
                                        ("geo_over_en_reduced", 16, "LL", "geo_en"),
                                        ("geo_en_over_en_whole", cells, "EN", "geo_en")):
        height = round(width * lines / cells)
        path = os.path.join(work, name + ".alg")
        with open(path, "w") as f:
            f.write("Algorithm Begin\n\tVersion\t\t= \"7.1\"\n" +
                    wd.space_block("WGS84", "GEODETIC", ctype, 1) + "\n" + corners(ctype) +
                    "\tSuperSampling\t= NearestNeighbour\n\tOutputWidth\t= %d\n"
                    "\tNullValue\t= -9999\n\tOutputType\t= IEEE8ByteReal\n"
                    "\tSurface Begin\n\t\tName\t\t= \"cells\"\n\t\tColorMode\t= DATASET\n"
                    % width + layer("plain", "I1", [[]], dataset=dataset + ".kss") +
                    "\tSurface End\nAlgorithm End\n")
        env = dict(os.environ, KSMBIN=os.path.join(INSTALL, "bin", "linux"),
                   KSM_MACHINE_TYPE="linux")
        r = subprocess.run([os.path.join(BIN, "ksm_runalg"), path,
                            os.path.join(work, name + ".kss")], env=env, capture_output=True,
                           text=True, timeout=300, cwd=work)
        if not check(r.returncode == 0, "%s: ksm_runalg failed: %s" % (name, r.stderr)):
            continue
        out = np.fromfile(os.path.join(work, name), dtype="<f8")
        if not check(out.size == width * height, "%s: %d cells" % (name, out.size)):
            continue
        out = out.reshape(height, width)
        gdal = os.path.join(work, name + "_gdal.raw")
        subprocess.run(["gdal_translate", "-q", "-r", "nearest", "-outsize", str(width),
                        str(height), "-of", "ENVI", os.path.join(work, "geo"), gdal], check=True)
        theirs = np.fromfile(gdal, dtype=np.uint8).reshape(height, width)
        check(np.array_equal(out, theirs), "%s: %d of %d cells differ from gdal_translate" %
              (name, int((out != theirs).sum()), out.size))
        if width == cells:
            check(np.array_equal(out, picture), "%s: not the picture's own cells" % name)


def main():
    work = tempfile.mkdtemp(prefix="engine_sampling_")
    try:
        picture = np.random.default_rng(35).integers(0, 256, size=(HEIGHT, WIDTH),
                                                     dtype=np.uint8)
        write_picture(work, picture)
        kernels(work, picture)
        reduction(work, picture)
        beyond_the_edge(work, picture)
        resampling(work, picture)
        bilinear_with_nulls(work, picture)
        latitude_longitude(work)
    finally:
        print(work) if os.environ.get("KEEP") else shutil.rmtree(work, ignore_errors=True)
    finish()


main()
