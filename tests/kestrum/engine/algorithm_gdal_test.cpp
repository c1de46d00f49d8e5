// Algorithms run whole through the engine, judged by GDAL: formulae against gdal_calc.py,
// magnification against gdal_translate, datasets that carry an algorithm read through raster
// access, and re-gridding against gdalwarp.

#include "kestrum/engine/calc_stats.h"
#include "kestrum/engine/mmvds.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/procinfo.h"
#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/msstats.h"
#include "kestrum/records/region_list.h"
#include "kestrum/records/transform.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using kestrum_test::checked_command_output;
using kestrum_test::shell_quote;
using kestrum_test::TempDir;

// The same number stands as text in the headers of write_dataset, in the NullValue of
// algorithm_text and in the gdal_calc.py command line, so a change here must be made there too. A
// float holds -9999 exactly, so a null read from 32-bit cells still compares equal to this double.
constexpr double kNull = -9999;

// A dataset of `bands` bands of `cells` x `lines` cells (32-bit reals, band-interleaved lines)
// with its .kss header and an ENVI twin over the same bytes for GDAL. `value(band, line, cell)`.
// RAW space of unit cells from (`raw_x`, 0) unless `utm` (zone 55 south, 30 m cells from 320000,
// 5900000).
void write_dataset(const std::string &path, int bands, int cells, int lines,
                   const std::function<double(int, int, int)> &value, bool utm = false,
                   int raw_x = 0) {
    std::string data;
    for (int l = 0; l < lines; ++l)
        for (int b = 0; b < bands; ++b)
            for (int c = 0; c < cells; ++c) {
                // The value is narrowed to a float here. A test that compares engine output with
                // the generator's own doubles therefore needs values a float holds exactly, such
                // as whole numbers or eighths; one that compares two readers of the same file does
                // not.
                const float v = static_cast<float>(value(b, l, c));
                // The bytes go out in the host's order, while both headers declare least
                // significant byte first, so the datasets are right on a little-endian host.
                data.append(reinterpret_cast<const char *>(&v), sizeof v);
            }
    kestrum_test::write_file(path, data);
    std::string space = utm ? "\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= \"SUTM55\"\n"
                              "\t\tCoordinateType\t= EN\n"
                            : "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n"
                              "\t\tCoordinateType\t= RAW\n";
    const double size = utm ? 30 : 1;
    // A RAW dataset at 0 gets no registration block at all. With one, its top left corner lies at
    // (raw_x, 0), which is how the mosaic tests put a second dataset four cells to the right of
    // the first.
    std::string reg =
        utm          ? "\t\tRegistrationCoord Begin\n\t\t\tEastings\t= 320000\n"
                       "\t\t\tNorthings\t= 5900000\n\t\tRegistrationCoord End\n"
        : raw_x != 0 ? "\t\tRegistrationCoord Begin\n\t\t\tMetersX\t= " + std::to_string(raw_x) +
                           "\n\t\t\tMetersY\t= 0\n\t\tRegistrationCoord End\n"
                     : std::string();
    kestrum_test::write_file(
        path + ".kss",
        "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
        "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n" +
            space +
            "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n"
            "\t\tNullCellValue\t= -9999\n\t\tCellInfo Begin\n\t\t\tXdimension\t= " +
            std::to_string(size) + "\n\t\t\tYdimension\t= " + std::to_string(size) +
            "\n\t\tCellInfo End\n\t\tNrOfLines\t= " + std::to_string(lines) +
            "\n\t\tNrOfCellsPerLine\t= " + std::to_string(cells) + "\n" + reg +
            "\t\tNrOfBands\t= " + std::to_string(bands) +
            "\n\tRasterInfo End\nDatasetHeader End\n");
    // GDAL opens `path` itself and finds the layout in `path`.hdr, while the engine is given
    // `path`.kss. Size, null value and position are stated in both headers and must agree, or the
    // two sides would judge different cells.
    kestrum_test::write_file(
        path + ".hdr",
        "ENVI\nsamples = " + std::to_string(cells) + "\nlines = " + std::to_string(lines) +
            "\nbands = " + std::to_string(bands) +
            "\nheader offset = 0\ndata type = 4\ninterleave = bil\nbyte order = 0\n"
            "data ignore value = -9999\n" +
            (utm ? std::string("map info = {UTM, 1, 1, 320000, 5900000, 30, 30, 55, South, "
                               "WGS-84}\n")
                 : "map info = {Arbitrary, 1, 1, " + std::to_string(raw_x) + ", 0, 1, 1}\n"));
}

// An aggregate filled by position, so the order of the fields matters to the brace lists in the
// tests. `bands` may be empty for a formula that reads no band, such as CELLX().
struct Layer {
    std::string formula;
    std::vector<int> bands;    // formula input n reads band bands[n - 1]
    // Written into the layer as it stands, so it must name the .kss header and not the bare data
    // file.
    std::string dataset{};     // the algorithm's dataset when empty
    std::string description{}; // "band<n>" for the n-th layer when empty
};

// An algorithm of one DATASET surface whose coordinate space and corners `place` gives, its
// output `width` cells wide, reals with the null value -9999; `mosaic` its MosaicType when given;
// `reprojected` lets its layers read datasets of other coordinate spaces.
std::string algorithm_text(const std::string &place, const std::string &dataset, int width,
                           const std::vector<Layer> &layers, bool bilinear = false,
                           const char *mosaic = nullptr, bool reprojected = false) {
    // `place` goes in unchanged and has to end in a line break. The text gives a width but no
    // height; read_algorithm sets the height once the text is read. Both written_as and the tests
    // that edit this text search for its exact tabs and spellings.
    std::string s = "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"test\"\n" + place +
                    "\tSuperSampling\t= " + (bilinear ? "Bilinear" : "NearestNeighbour") +
                    "\n\tOutputWidth\t= " + std::to_string(width) +
                    "\n\tOutputType\t= IEEE8ByteReal\n"
                    "\tNullValue\t= -9999\n" +
                    (mosaic != nullptr ? "\tMosaicType\t= " + std::string(mosaic) + "\n" : "") +
                    "\tSurface Begin\n\t\tName\t= \"values\"\n\t\tColorMode\t= DATASET\n";
    int n = 0;
    for (const Layer &l : layers) {
        // By default each layer a band of its own: layers of one description are mosaicked into
        // one band.
        ++n;
        // The counter starts at 1 and runs over the layers, so three layers without descriptions
        // become band1, band2 and band3, and read_values returns them in that order.
        s += "\t\tStream Begin\n\t\t\tType\t= Pseudo\n\t\t\tDescription\t= \"" +
             (l.description.empty() ? "band" + std::to_string(n) : l.description) +
             "\"\n\t\t\tDataset\t= \"" + (l.dataset.empty() ? dataset : l.dataset) + "\"\n" +
             (reprojected ? "\t\t\tMultipleCoordspaces\t= Yes\n" : "");
        // Each formula input needs a stream input and a matching FormulaArg below, joined by the
        // same number. For "I1*2+I2" with bands {2, 3}, I1 is stream input 1 reading band 2 and I2
        // is stream input 2 reading band 3. Without bands neither loop writes anything.
        for (size_t i = 0; i < l.bands.size(); ++i)
            s += "\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= " + std::to_string(i + 1) +
                 "\n\t\t\tStreamInput End\n";
        s += "\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"" + l.formula + "\"\n";
        for (size_t i = 0; i < l.bands.size(); ++i)
            s += "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= " + std::to_string(i + 1) +
                 "\n\t\t\t\t\tBandNumber\t= " + std::to_string(l.bands[i]) +
                 "\n\t\t\t\tFormulaArg End\n";
        s += "\t\t\tFormula End\n\t\tStream End\n";
    }
    return s + "\tSurface End\nAlgorithm End\n";
}

// An algorithm over the whole of a RAW dataset of cells x lines.
std::string dataset_algorithm(const std::string &dataset, int cells, int lines, int width,
                              const std::vector<Layer> &layers, bool bilinear = false,
                              const char *mosaic = nullptr) {
    // The corners span `cells` x `lines` units whatever `width` is, so the ratio of the two sets
    // the magnification: 13 cells at a width of 26 make output cells half a unit wide. Smaller
    // `cells` or `lines` than the dataset's read only its top left part.
    return algorithm_text("\tCoordinateSpace Begin\n\t\tDatum\t= \"RAW\"\n\t\tProjection\t= "
                          "\"RAW\"\n\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n"
                          "\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n"
                          "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tMetersX\t= " +
                              std::to_string(cells) + "\n\t\tMetersY\t= " + std::to_string(lines) +
                              "\n\tBottomRightCorner End\n",
                          dataset, width, layers, bilinear, mosaic);
}

// Writes the text to `path` and reads it back through the engine. The caller owns the result and
// frees it with ef_algorithm. A failure is recorded but does not stop the test, because a function
// that returns a value cannot use ASSERT; callers therefore check for null themselves.
Algorithm *read_algorithm(const std::string &path, const std::string &text, int width, int height) {
    kestrum_test::write_file(path, text);
    Algorithm *a = nullptr;
    EXPECT_EQ(eg_algorithm_with_transients(&a, path.c_str()), 0) << KSS_error_text();
    if (a != nullptr) {

        // The output and canvas sizes are set together, and the height has to come from here as
        // the text has none. It also fixes how many lines read_values can read before the end.
        a->OutputWidth = a->CanvasWidth = width;
        a->OutputHeight = a->CanvasHeight = height;
    }
    return a;
}

// Every band of every line of a DATASET algorithm whose output cells are of type Cell, band after
// band a line: values[band][line * width + cell], nulls as -9999 (the output's null value). The
// lines are read into the same buffers line after line, as a writer reads them.
template <class Cell = double>
std::vector<std::vector<double>> read_values(Algorithm *a, int bands, int width, int height) {
    // `Cell` must match the OutputType of the algorithm, since the buffers are handed over as
    // untyped pointers: double for IEEE8ByteReal, float for IEEE4ByteReal. Nothing here compares
    // the two, and a mismatch would give wrong values or writes past the buffers.
    char *error = nullptr;
    VDataset *vds = vds_open_alg_tods(a, &error, nullptr, nullptr);
    EXPECT_NE(vds, nullptr) << (error ? error : "");
    safe_free(error);
    std::vector<std::vector<double>> out(static_cast<size_t>(bands));
    // When the open fails the bands come back empty. Callers check the size of a band before they
    // index into it, so the failure shows as a size mismatch and not as a read out of range.
    if (vds == nullptr)
        return out;
    std::vector<std::vector<Cell>> line(static_cast<size_t>(bands),
                                        std::vector<Cell>(static_cast<size_t>(width)));
    // One pointer for each band into the vectors of `line`. These vectors are not resized
    // afterwards, so the pointers stay valid for the whole loop.
    std::vector<void *> buffers;
    for (auto &l : line)
        buffers.push_back(l.data());
    for (int y = 0; y < height; ++y) {
        EXPECT_EQ(vds_read(vds, buffers.data(), nullptr, 0), 0) << vds_error_text(vds);
        // The line must be copied out before the next read overwrites the buffers. Copying also
        // widens float cells to double, which changes no value.
        for (int b = 0; b < bands; ++b)
            out[b].insert(out[b].end(), line[b].begin(), line[b].end());
    }
    // After `height` lines one more read must report the end with -1. This catches an output with
    // more lines than the test expects, which the sizes of the returned vectors could not show.
    EXPECT_EQ(vds_read(vds, buffers.data(), nullptr, 0), -1);
    vds_close(&vds);
    return out;
}

// An ENVI file of doubles (or floats) as GDAL wrote it.
std::vector<double> read_envi(const std::string &path, bool doubles) {
    const std::string bytes = kestrum_test::read_file(path);
    std::vector<double> v;
    const size_t size = doubles ? 8 : 4;
    // Bytes at the end that do not fill a whole value are dropped. A file cut short therefore
    // gives fewer values, which the callers catch by comparing sizes.
    for (size_t i = 0; i + size <= bytes.size(); i += size) {
        // The values are copied out with memcpy because the string's bytes need not be aligned for
        // a double or float. Floats are widened exactly, so they can be compared with
        // read_values<float> by equality.
        if (doubles) {
            double d;
            std::memcpy(&d, bytes.data() + i, 8);
            v.push_back(d);
        } else {
            float f;
            std::memcpy(&f, bytes.data() + i, 4);
            v.push_back(f);
        }
    }
    return v;
}

// The fixture is built anew for each test, so each has its own directory and names such as
// doubles.alg can be used by several tests without clashing.
class AlgorithmsAgainstGdal : public ::testing::Test {
  protected:
    // Runs before the body of each test, so the engine is initialised before a test opens an
    // algorithm.
    void SetUp() override { PE_initialise("algorithm_gdal_test"); }
    TempDir dir_;
};

// Two bands of 31 x 17 cells with nulls in each, values spread over both signs.
double two_band_value(int band, int line, int cell) {
    if ((line * 7 + cell * 3 + band) % 11 == 0)
        return kNull;
    // The results are multiples of one eighth and small, so a float holds them exactly and
    // formulae over them can be compared by equality. Band 0 runs from about -200 up to 983.5,
    // band 1 stays negative. The 31 is the line length of the formula test; the dump test uses
    // shorter lines, which does no harm.
    return (band ? -1.5 : 2.25) * (line * 31 + cell) - 200 + band * 13.125;
}

// Both formulae run as two layers of one algorithm, so each output band is compared with its own
// gdal_calc.py run. The comparison is exact: doubling and adding multiples of one eighth of this
// size loses nothing in a double.
TEST_F(AlgorithmsAgainstGdal, FormulaeEqualGdalCalcCellForCell) {
    const int cells = 31, lines = 17;
    const std::string data = dir_.file("two");
    write_dataset(data, 2, cells, lines, two_band_value);
    Algorithm *a = read_algorithm(
        dir_.file("f.alg"),
        dataset_algorithm(data + ".kss", cells, lines, cells,
                          {{"I1*2+I2", {1, 2}}, {"IF I1 > 100 THEN NULL ELSE I1", {1}}}),
        cells, lines);
    ASSERT_NE(a, nullptr);
    const auto ours = read_values(a, 2, cells, lines);
    ef_algorithm(a);
    // `band` is the index of the output band that holds the same formula. In the second entry the
    // expression itself returns -9999 for cells above 100, which matches the engine's NULL because
    // the output's null value is the same number.
    const struct {
        const char *calc;
        int band;
        bool both; // gdal_calc.py makes a cell null where any input it is given is null
    } checks[] = {{"A*2+B", 0, true}, {"numpy.where(A>100,-9999,A)", 1, false}};
    for (const auto &check : checks) {
        const std::string out = dir_.file("calc.bin");
        // The second input is given only where the expression uses it. If B were passed for the
        // second check too, cells where only band 2 is null would become null in GDAL's file and
        // differ from a formula that reads band 1 alone.
        checked_command_output(
            "/usr/bin/gdal_calc.py --quiet --overwrite -A " + shell_quote(data) + " --A_band=1" +
            (check.both ? " -B " + shell_quote(data) + " --B_band=2" : std::string()) +
            " --type=Float64 --format=ENVI --NoDataValue=-9999 --calc=" + shell_quote(check.calc) +
            " --outfile=" + shell_quote(out));
        const auto gdal = read_envi(out, true);
        ASSERT_EQ(gdal.size(), ours[check.band].size()) << check.calc;
        for (size_t i = 0; i < gdal.size(); ++i)
            ASSERT_EQ(ours[check.band][i], gdal[i]) << check.calc << " cell " << i;
    }
}

TEST_F(AlgorithmsAgainstGdal, ColourStatisticsCountEveryPixelOfTheRgbOutput) {
    const int cells = 31, lines = 17;
    // All three channels stay within 0 to 255, as they are used as bin numbers below: the first
    // covers the full range, the second 20 to 219, the third 159 to 255. With 527 pixels, the
    // values of each channel repeat, so bins must count and not just mark.
    auto channel = [](int band, int line, int cell) {
        const int k = line * cells + cell;
        return band == 0 ? k % 256 : band == 1 ? (k * 7 + 3) % 200 + 20 : 255 - k % 97;
    };
    const std::string data = dir_.file("rgb");
    write_dataset(data, 3, cells, lines, channel);
    // Built without layers, because algorithm_text can write only Pseudo layers. The Red, Green
    // and Blue layers are put in by the replacement below.
    std::string text = dataset_algorithm(data + ".kss", cells, lines, cells, {});
    std::string layers;
    const char *types[] = {"Red", "Green", "Blue"};
    for (int b = 0; b < 3; ++b)
        layers += std::string("\t\tStream Begin\n\t\t\tType\t= ") + types[b] +
                  "\n\t\t\tDataset\t= \"" + data +
                  ".kss\"\n\t\t\tStreamInput Begin\n"
                  "\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n"
                  "\t\t\t\tFormula\t= \"I1\"\n\t\t\t\tFormulaArg Begin\n"
                  "\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= " +
                  std::to_string(b + 1) +
                  "\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\tStream End\n";
    // The layers follow the ColorMode line directly, which keeps them inside the Surface block.
    // Should algorithm_text spell that line differently, find would return npos and replace would
    // throw.
    text.replace(text.find("ColorMode\t= DATASET\n"), std::strlen("ColorMode\t= DATASET\n"),
                 "ColorMode\t= RGB\n" + layers);
    Algorithm *a = read_algorithm(dir_.file("rgb.alg"), text, cells, lines);
    ASSERT_NE(a, nullptr);
    a->DotsPerInchAcross = a->DotsPerInchDown = 72;
    auto stats = std::make_unique<RasterRGBStats>();
    const int rc = ksm_raster_get_rgb_histograms(a, stats.get());
    // This has to be read before ef_algorithm releases the algorithm.
    EXPECT_EQ(a->Colour24Flag, 0); // the caller's algorithm is left as it was
    ef_algorithm(a);
    // A failed ASSERT leaves the test at once, so whatever a failed call has already put into the
    // structure is released first. The structure itself belongs to the unique_ptr;
    // ef_raster_rgb_stats releases what it holds.
    if (rc != 0)
        ef_raster_rgb_stats(stats.get());
    ASSERT_EQ(rc, 0) << KSS_error_text();
    std::vector<uint32_t> cube(32768, 0);
    std::vector<std::vector<int32_t>> bins(3, std::vector<int32_t>(256, 0));
    // Each start is the opposite end of the range, so the first pixel replaces both.
    int lowest[3] = {255, 255, 255}, highest[3] = {0, 0, 0};
    for (int l = 0; l < lines; ++l)
        for (int c = 0; c < cells; ++c) {
            int v[3];
            for (int b = 0; b < 3; ++b) {
                v[b] = channel(b, l, c);
                ++bins[b][v[b]];
                lowest[b] = std::min(lowest[b], v[b]);
                highest[b] = std::max(highest[b], v[b]);
            }
            ++cube[(v[0] / 8) * 1024 + (v[1] / 8) * 32 + v[2] / 8];
        }
    const Histogram *h[3] = {stats->red, stats->green, stats->blue};
    for (int b = 0; b < 3; ++b) {
        ASSERT_NE(h[b], nullptr);
        EXPECT_EQ(std::vector<int32_t>(h[b]->Bins, h[b]->Bins + 256), bins[b]) << types[b];
        EXPECT_EQ(h[b]->MinimumValue, lowest[b]) << types[b];
        EXPECT_EQ(h[b]->MaximumValue, highest[b]) << types[b];
        EXPECT_EQ(h[b]->NrOfCells, cells * lines);
    }
    EXPECT_EQ(std::vector<uint32_t>(stats->cube, stats->cube + 32768), cube);
    ef_raster_rgb_stats(stats.get());
}

// The sign of the numerator decides the result: 1 / 0 gives DBL_MAX and -1 / 0 gives -DBL_MAX,
// where plain double arithmetic would give infinities. 0 / 0 gives 0 and not a NaN. None of the
// results is the null value.
TEST_F(AlgorithmsAgainstGdal, DivisionByZeroGivesTheLargestDouble) {
    const std::string data = dir_.file("div");
    const double left[] = {1, -1, 0, 3};
    // Band 1 holds the numerators and band 2 is zero throughout.
    write_dataset(data, 2, 4, 1, [&](int b, int, int c) { return b == 0 ? left[c] : 0.0; });
    Algorithm *a = read_algorithm(
        dir_.file("d.alg"), dataset_algorithm(data + ".kss", 4, 1, 4, {{"I1 / I2", {1, 2}}}), 4, 1);
    ASSERT_NE(a, nullptr);
    const auto ours = read_values(a, 1, 4, 1);
    ef_algorithm(a);
    ASSERT_EQ(ours[0].size(), 4u);
    EXPECT_EQ(ours[0][0], DBL_MAX);
    EXPECT_EQ(ours[0][1], -DBL_MAX);
    EXPECT_EQ(ours[0][2], 0.0);
    EXPECT_EQ(ours[0][3], DBL_MAX);
}

// The dump is decided once per process, at its first open: the runner shows it in one of its own.
TEST_F(AlgorithmsAgainstGdal, NodeDumpOnTheErrorStream) {
    const std::string data = dir_.file("dump");
    write_dataset(data, 2, 6, 4, two_band_value);
    kestrum_test::write_file(dir_.file("dump.alg"),
                             dataset_algorithm(data + ".kss", 6, 4, 6, {{"I1*2+I2", {1, 2}}}));
    int status = 0;
    // The variable is set for the child process alone. Its error stream is joined to its output,
    // because the dump is written to the error stream and the pipe would otherwise not carry it.
    const std::string text = kestrum_test::command_output(
        "KSM_PE_DUMP=1 " + shell_quote(kestrum_test::installed_binary("ksm_runalg")) + " " +
            shell_quote(dir_.file("dump.alg")) + " " + shell_quote(dir_.file("dump_out.kss")) +
            " 2>&1",
        status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("Raster Nodes:\nFUNC [in buff val sz, # in_vals; ... : output buff val sz, "
                        "# out_val, setup]\n"),
              std::string::npos)
        << text;
    // By the heading above, each pair is a value size in bytes and a number of values. The formula
    // takes two inputs of six 4-byte reals, one for each band, and gives six 8-byte reals, as the
    // output type asks.
    EXPECT_NE(text.find("FN_FORMULA[4,6;4,6;: 8,6,"), std::string::npos) << text;
    // The reading nodes have no input buffer, and they pass on 4-byte values because the
    // conversion to doubles first shows in the formula's output.
    EXPECT_NE(text.find("FN_INPUT[[No input buffer 0]: 4,6,"), std::string::npos) << text;
    EXPECT_NE(text.find("FN_READ[[No input buffer]: 4,6,Setup by parent]\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("No Vector Nodes in this algorithm\n"), std::string::npos) << text;
}

TEST_F(AlgorithmsAgainstGdal, NearestMagnificationEqualsGdalTranslate) {
    const int cells = 13, lines = 9;
    const std::string data = dir_.file("mag");
    // Line * 100 + cell names the source cell, so a wrong value in a failure message tells which
    // cell was shown instead. The nulls are scattered and must be magnified like other cells.
    write_dataset(data, 1, cells, lines, [](int, int l, int c) {
        return (l * 17 + c * 5) % 23 == 0 ? kNull : l * 100 + c;
    });
    for (int factor : {2, 3}) {
        // Only the output grows; the corners stay at the dataset's 13 x 9 units. At a factor of 2,
        // output cells 4 and 5 both show dataset cell 2.
        const int w = cells * factor, h = lines * factor;
        Algorithm *a =
            read_algorithm(dir_.file("mag.alg"),
                           dataset_algorithm(data + ".kss", cells, lines, w, {{"I1", {1}}}), w, h);
        ASSERT_NE(a, nullptr);
        const auto ours = read_values(a, 1, w, h);
        ef_algorithm(a);
        const std::string out = dir_.file("mag_gdal.bin");
        checked_command_output("gdal_translate -q -of ENVI -ot Float64 -outsize " +
                               std::to_string(factor * 100) + "% " + std::to_string(factor * 100) +
                               "% -r nearest " + shell_quote(data) + " " + shell_quote(out));
        const auto gdal = read_envi(out, true);
        ASSERT_EQ(gdal.size(), ours[0].size());
        for (size_t i = 0; i < gdal.size(); ++i)
            ASSERT_EQ(ours[0][i], gdal[i])
                << "x" << factor << " cell " << i % w << " line " << i / w;
    }
}

TEST_F(AlgorithmsAgainstGdal, BilinearMagnificationOfARampEqualsGdalTranslate) {
    const int cells = 12, lines = 10, factor = 4;
    const std::string data = dir_.file("ramp");
    // A ramp is linear in both directions, so bilinear interpolation gives back the ramp itself at
    // the centre of each output cell. That makes the right answer easy to work out by hand as well
    // as by GDAL.
    write_dataset(data, 1, cells, lines, [](int, int l, int c) { return 3.0 * c + 5.0 * l; });
    const int w = cells * factor, h = lines * factor;
    Algorithm *a = read_algorithm(
        dir_.file("ramp.alg"),
        dataset_algorithm(data + ".kss", cells, lines, w, {{"I1", {1}}}, true), w, h);
    ASSERT_NE(a, nullptr);
    const auto ours = read_values(a, 1, w, h);
    ef_algorithm(a);
    const std::string out = dir_.file("ramp_gdal.bin");
    checked_command_output("gdal_translate -q -of ENVI -ot Float64 -outsize " + std::to_string(w) +
                           " " + std::to_string(h) + " -r bilinear " + shell_quote(data) + " " +
                           shell_quote(out));
    const auto gdal = read_envi(out, true);
    ASSERT_EQ(gdal.size(), ours[0].size());
    // Interior cells: between the centres of the outermost input cells.
    for (int y = factor; y < h - factor; ++y)
        for (int x = factor; x < w - factor; ++x) {
            // Output cell (4, 4) has its centre at 4.5 / 4 = 1.125 units, which is 0.625 cells
            // past the centre of the first input cell, so its value is 3 * 0.625 + 5 * 0.625 = 5.
            // The margin of one input cell leaves out cells near the edge, where there is no
            // neighbour to interpolate towards.
            const size_t i = static_cast<size_t>(y) * w + x;
            ASSERT_NEAR(ours[0][i], gdal[i], 1e-9) << x << "," << y;
        }
}

// The algorithm's text with its output cells of `type` and, when given, a kernel of 3 x 3
// `coefficients` (row after row) in every layer.
std::string written_as(std::string text, const std::string &type,
                       const std::vector<int> &coefficients = {}) {
    const std::string doubles = "OutputType\t= IEEE8ByteReal";
    // Relies on the exact spelling in algorithm_text; without a match, replace would throw.
    // Passing IEEE8ByteReal leaves the text as it was, which is how a kernel is added to an
    // algorithm that writes doubles.
    text.replace(text.find(doubles), doubles.size(), "OutputType\t= " + type);
    if (coefficients.empty())
        return text;
    std::string rows;
    // The modulus of 3 starts and ends the rows, so the coefficients have to come as nine numbers
    // to agree with the Rows and Columns written below.
    for (size_t i = 0; i < coefficients.size(); ++i)
        rows += (i % 3 == 0 ? "\t\t\t\t" : "") + std::to_string(coefficients[i]) +
                (i % 3 == 2 ? "\n" : "\t");
    const std::string kernel = "\t\t\tKernel Begin\n\t\t\t\tType\t= Convolution\n"
                               "\t\t\t\tRows\t= 3\n\t\t\t\tColumns\t= 3\n"
                               "\t\t\t\tArray\t= {\n" +
                               rows + "\t\t\t\t}\n\t\t\t\tScaleFactor\t= 1\n\t\t\tKernel End\n";
    // The kernel goes in just before the end of each layer. The step then passes the kernel and
    // the first character of the "Stream End" that was found; without that extra 1 the search
    // would find the same line again and never finish.
    for (size_t at = 0; (at = text.find("\t\tStream End\n", at)) != std::string::npos;
         at += kernel.size() + 1)
        text.insert(at, kernel);
    return text;
}

// A RAW algorithm of unit cells over `width` x `lines` metres from (0, 0), wider than its dataset
// where `width` is larger than the dataset's.
std::string raw_algorithm(const std::string &dataset, int width, int lines,
                          const std::vector<Layer> &layers, bool bilinear = false) {
    // Here `width` is both the extent and the number of output cells, so a cell stays one unit
    // wide and a larger width adds cells beside the dataset instead of magnifying it.
    return algorithm_text("\tCoordinateSpace Begin\n\t\tDatum\t= \"RAW\"\n\t\tProjection\t= "
                          "\"RAW\"\n\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n"
                          "\tTopLeftCorner Begin\n\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n"
                          "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tMetersX\t= " +
                              std::to_string(width) + "\n\t\tMetersY\t= " + std::to_string(lines) +
                              "\n\tBottomRightCorner End\n",
                          dataset, width, {layers}, bilinear);
}

// A 3 x 3 kernel on a layer written as 32-bit reals, the output five cells wider than the
// dataset: its interior cells are those of GDAL's VRT kernel filter, and its first and last
// lines, its first and last cells and the cells beside the dataset are null. Over fractions and
// null cells, each cell is the one the layer gives as a double, rounded to a float.
TEST_F(AlgorithmsAgainstGdal, KernelWrittenAsRealsEqualsGdalKernelFilter) {
    const int cells = 37, lines = 11, width = cells + 5;
    // The coefficients are not symmetric, so a kernel that was mirrored, turned or transposed
    // would give other sums.
    const std::vector<int> kernel = {1, 2, 0, -1, 3, 5, 0, -2, 1};
    const std::string whole = dir_.file("whole");
    // Whole numbers below 4096 keep the comparison exact: the absolute coefficients add up to 15,
    // so a sum stays below 61440 in size, which a float holds without rounding.
    write_dataset(whole, 1, cells, lines,
                  [](int, int l, int c) { return (l * 37 + c * 11) % 4096; });
    std::string coefs;
    for (int k : kernel)
        coefs += std::to_string(k) + " ";
    // GDAL runs the same kernel through a virtual dataset. The source name is relative to the .vrt
    // file, so both must lie in the same directory. With normalized="0" the sums are not divided
    // by the sum of the coefficients, matching the engine's ScaleFactor of 1.
    kestrum_test::write_file(
        dir_.file("kernel.vrt"),
        "<VRTDataset rasterXSize=\"" + std::to_string(cells) + "\" rasterYSize=\"" +
            std::to_string(lines) +
            "\">\n  <VRTRasterBand dataType=\"Float32\" band=\"1\">\n"
            "    <KernelFilteredSource><SourceFilename relativeToVRT=\"1\">whole</SourceFilename>"
            "<SourceBand>1</SourceBand>\n      <Kernel normalized=\"0\"><Size>3</Size><Coefs>" +
            coefs +
            "</Coefs></Kernel>\n    </KernelFilteredSource>\n  </VRTRasterBand>\n"
            "</VRTDataset>\n");
    checked_command_output("gdal_translate -q -of ENVI " + shell_quote(dir_.file("kernel.vrt")) +
                           " " + shell_quote(dir_.file("kernel.bin")));
    const auto gdal = read_envi(dir_.file("kernel.bin"), false);
    ASSERT_EQ(gdal.size(), static_cast<size_t>(cells * lines));
    Algorithm *a =
        read_algorithm(dir_.file("kernel.alg"),
                       written_as(raw_algorithm(whole + ".kss", width, lines, {{"I1", {1}}}),
                                  "IEEE4ByteReal", kernel),
                       width, lines);
    ASSERT_NE(a, nullptr);
    const auto ours = read_values<float>(a, 1, width, lines)[0];
    ef_algorithm(a);
    ASSERT_EQ(ours.size(), static_cast<size_t>(width * lines));
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < width; ++x) {
            // The last condition covers both the last cell of the dataset and the five output
            // cells beyond it. It also guards the lookup below: GDAL's lines are 37 cells long, so
            // cell 37 would read the first cell of the next line.
            const bool edge = y == 0 || y == lines - 1 || x == 0 || x >= cells - 1;
            EXPECT_EQ(ours[static_cast<size_t>(y * width + x)],
                      edge ? kNull : gdal[static_cast<size_t>(y * cells + x)])
                << x << " " << y;
        }

    const std::string parts = dir_.file("parts");
    // Dividing by 7 gives values that a float must round, unlike the whole numbers above. An
    // engine that summed in floats could now differ in the last bits from one that summed in
    // doubles.
    write_dataset(parts, 1, cells, lines, [](int, int l, int c) {
        return (l * 5 + c * 3) % 41 == 0 ? kNull : ((l * 37 + c * 11) % 4096) / 7.0;
    });
    const std::string text = raw_algorithm(parts + ".kss", width, lines, {{"I1", {1}}});
    Algorithm *d = read_algorithm(dir_.file("doubles.alg"),
                                  written_as(text, "IEEE8ByteReal", kernel), width, lines);
    Algorithm *f = read_algorithm(dir_.file("floats.alg"),
                                  written_as(text, "IEEE4ByteReal", kernel), width, lines);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(f, nullptr);
    const auto doubles = read_values(d, 1, width, lines)[0];
    const auto floats = read_values<float>(f, 1, width, lines)[0];
    ef_algorithm(d);
    ef_algorithm(f);
    ASSERT_EQ(floats.size(), doubles.size());
    int valid = 0;
    for (size_t i = 0; i < floats.size(); ++i) {
        // Both runs read the same 32-bit dataset, so the only difference allowed is one rounding
        // of the finished double. The null value passes through the cast unchanged, so nulls are
        // compared too.
        EXPECT_EQ(floats[i], static_cast<float>(doubles[i])) << i % width << " " << i / width;
        valid += doubles[i] != kNull;
    }
    // Two outputs made of nulls alone would agree cell for cell, so more than a third of the 462
    // cells must hold values.
    EXPECT_GT(valid, width * lines / 3);
}

// Bilinear magnification by two written as 32-bit reals: on a ramp, the cells between the
// centres of the outermost input cells are gdal_translate's; over fractions and runs of null
// cells, each cell is the one the algorithm gives as a double, rounded to a float.
TEST_F(AlgorithmsAgainstGdal, BilinearMagnificationByTwoWrittenAsRealsEqualsGdalTranslate) {
    const int cells = 37, lines = 9, factor = 2, w = cells * factor, h = lines * factor;
    const std::string ramp = dir_.file("ramp2");
    // At a factor of 2 the weights are quarters, so the results on this ramp are exact in a float
    // and can be compared by equality. Output cell (2, 2) lies 0.75 cells past the first centre
    // both ways and gives 2.25 + 3.75 = 6.
    write_dataset(ramp, 1, cells, lines, [](int, int l, int c) { return 3.0 * c + 5.0 * l; });
    Algorithm *a = read_algorithm(
        dir_.file("ramp2.alg"),
        written_as(dataset_algorithm(ramp + ".kss", cells, lines, w, {{"I1", {1}}}, true),
                   "IEEE4ByteReal"),
        w, h);
    ASSERT_NE(a, nullptr);
    const auto ours = read_values<float>(a, 1, w, h)[0];
    ef_algorithm(a);
    checked_command_output("gdal_translate -q -of ENVI -ot Float32 -outsize 200% 200% "
                           "-r bilinear " +
                           shell_quote(ramp) + " " + shell_quote(dir_.file("ramp2.bin")));
    const auto gdal = read_envi(dir_.file("ramp2.bin"), false);
    ASSERT_EQ(gdal.size(), ours.size());
    for (int y = factor; y < h - factor; ++y)
        for (int x = factor; x < w - factor; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            ASSERT_EQ(ours[i], gdal[i]) << x << "," << y;
        }

    const std::string holes = dir_.file("holes");
    write_dataset(holes, 1, cells, lines, [](int, int l, int c) {
        return (l * 3 + c) % 13 == 0 || (l == 4 && c > 20) ? kNull : (l * 31.0 + c) / 7.0 - 20;
    });
    const std::string text =
        dataset_algorithm(holes + ".kss", cells, lines, w, {{"I1", {1}}}, true);
    Algorithm *d = read_algorithm(dir_.file("doubles.alg"), text, w, h);
    Algorithm *f = read_algorithm(dir_.file("floats.alg"), written_as(text, "IEEE4ByteReal"), w, h);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(f, nullptr);
    const auto doubles = read_values(d, 1, w, h)[0];
    const auto floats = read_values<float>(f, 1, w, h)[0];
    ef_algorithm(d);
    ef_algorithm(f);
    ASSERT_EQ(floats.size(), doubles.size());
    int valid = 0;
    for (size_t i = 0; i < floats.size(); ++i) {
        EXPECT_EQ(floats[i], static_cast<float>(doubles[i])) << i % w << " " << i / w;
        valid += doubles[i] != kNull;
    }
    // Guards against a match of nulls alone: more than 666 of the 1332 cells must hold values.
    EXPECT_GT(valid, w * h / 2);
}

TEST_F(AlgorithmsAgainstGdal, HeaderWithAnAlgorithmReadsThroughRasterAccess) {
    const int cells = 9, lines = 8;
    const std::string data = dir_.file("src");
    write_dataset(data, 2, cells, lines, [](int b, int l, int c) { return b * 1000 + l * 10 + c; });
    kestrum_test::write_file(
        dir_.file("virtual.alg"),
        dataset_algorithm(data + ".kss", cells, lines, cells, {{"I1*2+I2", {1, 2}}}));
    DatasetHeader *h = nullptr;
    // The header reader is given the algorithm file itself. The algorithm hanging from the header
    // is what the raster access below has to run in place of reading stored cells.
    ASSERT_EQ(eg_dshdr(&h, dir_.file("virtual.alg").c_str()), 0) << KSS_error_text();
    ASSERT_NE(h->algorithm, nullptr);
    RasterHandle raster{};
    // The band list takes pointers to characters that are not const, so the name is a local array
    // and not a string literal.
    char one[] = "1";
    char *bands[] = {one};
    // The window starts at cell 2 and is 5 cells wide, which is why the buffer has five doubles
    // and the expected values use i + 2.
    ASSERT_EQ(eo_raster(&raster, h, 0, lines, 2, 5, 1, 1, bands), 0) << KSS_error_text();
    std::vector<double> line(5);
    void *buffers[] = {line.data()};
    // The lines are asked for out of order: ahead to 5, back to 2, then on to 3. A reader that
    // could only go forward would fail at the second read.
    for (int y : {5, 2, 3}) {
        ASSERT_EQ(raster.read_lines(&raster, buffers, y, 1), 0) << KSS_error_text();
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(line[i], 2 * (y * 10 + i + 2) + (1000 + y * 10 + i + 2)) << y << "," << i;
    }
    // The raster was opened on this header, so it is closed before the header is released.
    ec_raster(&raster);
    ef_dshdr(h);
}

TEST_F(AlgorithmsAgainstGdal, OutputTooWideFailsTheSetUp) {
    const std::string data = dir_.file("wide");
    write_dataset(data, 1, 4, 3, [](int, int l, int c) { return l + c; });
    std::string text = dataset_algorithm(data + ".kss", 4, 3, 4, {{"I1 * 2", {1}}});
    // One more than the largest 32-bit signed number, so the width in the text does not fit the
    // int32_t field it is read into.
    const std::string from = "OutputWidth\t= 4", to = "OutputWidth\t= 2147483648";
    text.replace(text.find(from), from.size(), to);
    kestrum_test::write_file(dir_.file("wide.alg"), text);
    Algorithm *a = nullptr;
    // Read directly and not through read_algorithm, which would overwrite the width that came out
    // of the text.
    ASSERT_EQ(eg_algorithm_with_transients(&a, dir_.file("wide.alg").c_str()), 0)
        << KSS_error_text();
    // The list is built once before the first round, so its first entry keeps the width as read
    // although the body then overwrites the field. A width of 2^30 fits the field, but a line of
    // doubles would need 2^33 bytes, more than 32 bits can count.
    for (int32_t width : {a->OutputWidth, int32_t{2147483647}, int32_t{1} << 30}) {
        a->OutputWidth = a->CanvasWidth = width;
        a->OutputHeight = a->CanvasHeight = 3;
        char *error = nullptr;
        VDataset *vds = vds_open_alg_tods(a, &error, nullptr, nullptr);
        EXPECT_EQ(vds, nullptr) << width;
        // A refusal must come with a message that is not empty. The text is released in each
        // round, since the next open gives a new one.
        ASSERT_NE(error, nullptr) << width;
        EXPECT_NE(std::string(error), "") << width;
        safe_free(error);
        vds_close(&vds);
    }
    ef_algorithm(a);
    // The process goes on: a small output still opens and reads.
    Algorithm *ok = read_algorithm(
        dir_.file("ok.alg"), dataset_algorithm(data + ".kss", 4, 3, 4, {{"I1 * 2", {1}}}), 4, 3);
    ASSERT_NE(ok, nullptr);
    const auto values = read_values(ok, 1, 4, 3);
    ef_algorithm(ok);
    ASSERT_EQ(values[0].size(), 12u);
    EXPECT_EQ(values[0][5], 2 * (1 + 1));
}

// Two datasets side by side, overlapping in two columns, mosaicked by two layers of one
// description: the later layer lies over the earlier one and a null of the later layer lets the
// earlier one show through (as gdalbuildvrt stacks the same files); feathering cross-fades the
// overlap instead.
TEST_F(AlgorithmsAgainstGdal, LayersOfOneDescriptionMosaicTheirDatasets) {
    const int cells = 6, lines = 3, width = 10, right_x = 4;
    const std::string left = dir_.file("left"), right = dir_.file("right");
    const auto left_value = [](int, int l, int c) { return 100.0 + l * 10 + c; };
    const auto right_value = [](int, int l, int c) {
        return l == 1 && c == 1 ? kNull : 500.0 + l * 10 + c;
    };
    write_dataset(left, 1, cells, lines, left_value);
    write_dataset(right, 1, cells, lines, right_value, false, right_x);
    checked_command_output("gdalbuildvrt -q " + shell_quote(dir_.file("stack.vrt")) + " " +
                           shell_quote(left) + " " + shell_quote(right));
    checked_command_output("gdal_translate -q -of ENVI -ot Float64 " +
                           shell_quote(dir_.file("stack.vrt")) + " " +
                           shell_quote(dir_.file("stack.bin")));
    const auto stacked = read_envi(dir_.file("stack.bin"), true);
    ASSERT_EQ(stacked.size(), static_cast<size_t>(width * lines));
    // Both layers carry the same description, so they form one band. Their order matters: the
    // right dataset comes later and lies on top, just as it comes last on the gdalbuildvrt command
    // line.
    const std::vector<Layer> layers = {{"I1", {1}, left + ".kss", "Band 1"},
                                       {"I1", {1}, right + ".kss", "Band 1"}};
    for (const char *mosaic : {"Overlay", "Feather"}) {
        SCOPED_TRACE(mosaic);
        const bool feather = std::string(mosaic) == "Feather";
        Algorithm *a = read_algorithm(
            dir_.file("mosaic.alg"),
            dataset_algorithm(left + ".kss", width, lines, width, layers, false, mosaic), width,
            lines);
        ASSERT_NE(a, nullptr);
        const auto ours = read_values(a, 1, width, lines);
        ef_algorithm(a);
        ASSERT_EQ(ours[0].size(), stacked.size());
        for (int y = 0; y < lines; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t i = static_cast<size_t>(y * width + x);
                double expected = stacked[i];
                // Feathering differs from the stacked picture only where both datasets have a
                // value. Where the right one is null the stack already holds the left value, and
                // outside the overlap there is just one dataset.
                if (feather && x < cells && x >= right_x &&
                    right_value(0, y, x - right_x) != kNull) {
                    // The left image's weight falls towards its right edge over the two columns.
                    const double d = x - right_x, w = cells - right_x, D = w + 1;
                    expected = (w - d) / D * left_value(0, y, x) + (d + 1) / D * stacked[i];
                }
                // Thirds cannot be held exactly, so this allows the few units in the last place
                // that another order of the arithmetic may cost.
                EXPECT_DOUBLE_EQ(ours[0][i], expected) << "cell " << x << " line " << y;
            }
    }
}

// Layers of their own description over parts of the output: each band holds its dataset's cells
// where the dataset lies and the null value beside it, and its dataset's null cell as null.
TEST_F(AlgorithmsAgainstGdal, LayersOverPartsOfTheOutputAreNullBesideThem) {
    const int cells = 6, lines = 3, width = 10, right_x = 4;
    const std::string left = dir_.file("part_left"), right = dir_.file("part_right");
    const auto left_value = [](int, int l, int c) { return 100.0 + l * 10 + c; };
    const auto right_value = [](int, int l, int c) {
        return l == 1 && c == 1 ? kNull : 500.0 + l * 10 + c;
    };
    write_dataset(left, 1, cells, lines, left_value);
    write_dataset(right, 1, cells, lines, right_value, false, right_x);
    // Different descriptions keep the layers apart as two bands, where equal ones would be
    // mosaicked into one.
    const std::vector<Layer> layers = {{"I1", {1}, left + ".kss", "Band 1"},
                                       {"I1", {1}, right + ".kss", "Band 2"}};
    Algorithm *a =
        read_algorithm(dir_.file("parts.alg"),
                       dataset_algorithm(left + ".kss", width, lines, width, layers), width, lines);
    ASSERT_NE(a, nullptr);
    const auto ours = read_values(a, 2, width, lines);
    ef_algorithm(a);
    ASSERT_EQ(ours[1].size(), static_cast<size_t>(width * lines));
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y * width + x);
            EXPECT_EQ(ours[0][i], x < cells ? left_value(0, y, x) : kNull) << x << " " << y;
            EXPECT_EQ(ours[1][i], x >= right_x ? right_value(0, y, x - right_x) : kNull)
                << x << " " << y;
        }
}

// The six numbers of GDAL's geotransform of a dataset.
std::vector<double> geotransform(const std::string &path) {
    std::istringstream in(checked_command_output(
        "gdalinfo -json " + shell_quote(path) +
        " | python3 -c 'import json,sys; print(*json.load(sys.stdin)[\"geoTransform\"])'"));
    // The vector starts as zeros, so output that is cut short leaves zeros behind; the caller
    // checks both cell sizes before it divides by them. Elements 0 and 3 are the left and top
    // edges, 1 and 5 the cell width and height, the height negative because northings fall down
    // the image.
    std::vector<double> gt(6);
    for (double &v : gt)
        in >> v;
    return gt;
}

// Points of one coordinate system in another, through gdaltransform.
std::vector<std::pair<double, double>>
transform_points(const std::string &from, const std::string &to,
                 const std::vector<std::pair<double, double>> &points, const std::string &scratch) {
    std::string text;
    char line[96];
    for (const auto &[x, y] : points) {
        // Six decimals are a micrometre in metres. In degrees they are still enough here, as the
        // centres of the latitude and longitude case fall on multiples of 0.0001.
        std::snprintf(line, sizeof line, "%.6f %.6f\n", x, y);
        text += line;
    }
    kestrum_test::write_file(scratch, text);
    // One point a line goes in and, with -output_xy, just two numbers a line come out, in the same
    // order. With a height in the output, the reading by pairs below would slip.
    std::istringstream in(checked_command_output("gdaltransform -output_xy -s_srs " + from +
                                                 " -t_srs " + to + " < " + shell_quote(scratch)));
    std::vector<std::pair<double, double>> out(points.size());
    for (auto &[x, y] : out)
        in >> x >> y;
    return out;
}

// CELLX and CELLY of every output cell against the dataset cell under its centre by GDAL's
// geotransform of the dataset (through gdaltransform when the algorithm's space is another UTM
// zone), at full resolution, magnified, and reprojected over the dataset's left edge (cells off
// the dataset null); PIXELX and PIXELY are the output cell and line.
TEST_F(AlgorithmsAgainstGdal, CellAndPixelCoordinatesEqualGdalGeotransform) {
    const int cells = 20, lines = 15;
    const std::string data = dir_.file("utm");
    write_dataset(
        data, 1, cells, lines, [](int, int l, int c) { return l * 100.0 + c; }, true);
    const std::vector<double> gt = geotransform(data);
    ASSERT_EQ(gt[1], 30.0);
    ASSERT_EQ(gt[5], -30.0);
    // The dataset covers eastings 320000 to 320600 and northings 5900000 down to 5899550. The
    // first two cases lie inside it, with cells of 30 m and 15 m; the third uses 20 m cells in the
    // neighbouring zone, and the last cells of 0.0002 degrees.
    const struct {
        const char *name;
        const char *projection, *epsg;
        double left, top, right, bottom;
        int width, height;
    } cases[] = {
        {"full resolution", "SUTM55", "EPSG:32755", 320090, 5899940, 320450, 5899640, 12, 10},
        {"magnified", "SUTM55", "EPSG:32755", 320090, 5899940, 320450, 5899640, 24, 20},
        {"reprojected", "SUTM54", "EPSG:32754", 853680, 5894460, 854120, 5894100, 22, 18},
        {"reprojected into latitude and longitude", "GEODETIC", "OGC:CRS84", 144.9774, -37.0296,
         144.9814, -37.0324, 20, 14},
    };
    // The order sets the band numbers used below: 0 and 1 are the dataset cell and line, 2 and 3
    // the output cell and line, 4 the value shown. The coordinate formulae read no band, so their
    // band lists are empty.
    const std::vector<Layer> layers = {
        {"CELLX()", {}}, {"CELLY()", {}}, {"PIXELX()", {}}, {"PIXELY()", {}}, {"I1", {1}}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const bool reprojected = std::string(k.epsg) != "EPSG:32755";
        char place[640];
        if (std::strcmp(k.projection, "GEODETIC") == 0) {
            // Latitude and longitude as degrees, minutes and seconds.
            auto dms = [](double degrees) {
                // The total is rounded to a millionth of a second before it is split. Rounding
                // only while printing could turn 59.9999999 seconds into "60.000000" without
                // carrying into the minutes. -37.0296 degrees is 133306.56 seconds and becomes
                // -37:1:46.560000.
                const double s = std::round(std::fabs(degrees) * 3600 * 1e6) / 1e6;
                char t[48];
                std::snprintf(t, sizeof t, "%s%d:%d:%.6f", degrees < 0 ? "-" : "",
                              static_cast<int>(s / 3600), static_cast<int>(std::fmod(s, 3600) / 60),
                              std::fmod(s, 60));
                return std::string(t);
            };
            std::snprintf(place, sizeof place,
                          "\tCoordinateSpace Begin\n\t\tDatum\t= \"WGS84\"\n"
                          "\t\tProjection\t= \"GEODETIC\"\n\t\tCoordinateType\t= LL\n"
                          "\tCoordinateSpace End\n\tTopLeftCorner Begin\n\t\tLatitude\t= %s\n"
                          "\t\tLongitude\t= %s\n\tTopLeftCorner End\n\tBottomRightCorner Begin\n"
                          "\t\tLatitude\t= %s\n\t\tLongitude\t= %s\n\tBottomRightCorner End\n",
                          dms(k.top).c_str(), dms(k.left).c_str(), dms(k.bottom).c_str(),
                          dms(k.right).c_str());
        } else {
            std::snprintf(place, sizeof place,
                          "\tCoordinateSpace Begin\n\t\tDatum\t= \"WGS84\"\n"
                          "\t\tProjection\t= \"%s\"\n\t\tCoordinateType\t= EN\n"
                          "\tCoordinateSpace End\n\tTopLeftCorner Begin\n\t\tEastings\t= %.3f\n"
                          "\t\tNorthings\t= %.3f\n\tTopLeftCorner End\n"
                          "\tBottomRightCorner Begin\n\t\tEastings\t= %.3f\n"
                          "\t\tNorthings\t= %.3f\n\tBottomRightCorner End\n",
                          k.projection, k.left, k.top, k.right, k.bottom);
        }
        Algorithm *a = read_algorithm(
            dir_.file("cells.alg"),
            algorithm_text(place, data + ".kss", k.width, layers, false, nullptr, reprojected),
            k.width, k.height);
        ASSERT_NE(a, nullptr);
        const auto ours = read_values(a, 5, k.width, k.height);
        ef_algorithm(a);
        ASSERT_EQ(ours[0].size(), static_cast<size_t>(k.width * k.height));
        std::vector<std::pair<double, double>> centres;
        // dy is negative, as the bottom has the smaller northing or latitude, so adding it moves
        // down the output.
        const double dx = (k.right - k.left) / k.width, dy = (k.bottom - k.top) / k.height;
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x)
                centres.emplace_back(k.left + (x + 0.5) * dx, k.top + (y + 0.5) * dy);
        // x is the longitude in the last case, which fits OGC:CRS84 as that system puts longitude
        // first. After this the centres are in the dataset's own zone, whatever space the output
        // has.
        if (reprojected)
            centres = transform_points(k.epsg, "EPSG:32755", centres, dir_.file("points.txt"));
        int inside = 0;
        for (int y = 0; y < k.height; ++y)
            for (int x = 0; x < k.width; ++x) {
                const size_t i = static_cast<size_t>(y * k.width + x);
                const double cx = (centres[i].first - gt[0]) / gt[1];
                const double cy = (centres[i].second - gt[3]) / gt[5];
                EXPECT_EQ(ours[2][i], x) << x << "," << y;
                EXPECT_EQ(ours[3][i], y) << x << "," << y;
                // The cell whose value the output cell shows (values are line * 100 + cell).
                if (ours[4][i] == kNull) {
                    EXPECT_EQ(ours[0][i], kNull) << x << "," << y;
                } else {
                    // Ties the coordinates to the data without GDAL: value 203 must come with
                    // CELLX 3 and CELLY 2. This holds for reprojected cells too, whichever of two
                    // neighbours was picked.
                    EXPECT_EQ(ours[1][i] * 100 + ours[0][i], ours[4][i]) << x << "," << y;
                }
                // A reprojected dataset is read through a grid in the output's space that need not
                // match the output's cells: a centre within about half a cell of an edge may show
                // either cell.
                const double slack = reprojected ? 0.6 : 0;
                // These are the lowest and highest cell accepted. Without slack both are the same,
                // so the two comparisons below amount to equality. With 0.6, a centre at 3.5
                // accepts cells 2 to 4.
                const double in_x = std::floor(cx - slack), ix = std::floor(cx + slack);
                const double in_y = std::floor(cy - slack), iy = std::floor(cy + slack);
                // Only a range that lies wholly inside the dataset is checked against its cells,
                // and only one wholly outside must be null. A range across the edge may go either
                // way and is left to the checks above.
                if (in_x >= 0 && in_y >= 0 && ix < cells && iy < lines) {
                    ++inside;
                    EXPECT_GE(ours[0][i], in_x) << x << "," << y;
                    EXPECT_LE(ours[0][i], ix) << x << "," << y;
                    EXPECT_GE(ours[1][i], in_y) << x << "," << y;
                    EXPECT_LE(ours[1][i], iy) << x << "," << y;
                } else if (ix < 0 || iy < 0 || in_x >= cells || in_y >= lines) {
                    EXPECT_EQ(ours[0][i], kNull) << x << "," << y;
                    EXPECT_EQ(ours[1][i], kNull) << x << "," << y;
                }
            }
        // The checks of position are skipped for cells outside or on the edge, so more than half
        // of the output must have gone through them.
        EXPECT_GT(inside, k.width * k.height / 2);
    }
}

// Statistics computed by calc_stats and kept in the dataset's header, read back by the formula
// constants MEAN, STDEV and COVAR of an algorithm: numpy's figures of the same cells.
TEST_F(AlgorithmsAgainstGdal, FormulaConstantsGiveTheDatasetStatistics) {
    const int cells = 13, lines = 11;
    const std::string data = dir_.file("stats");
    write_dataset(data, 3, cells, lines, [](int b, int l, int c) {
        return b == 0 ? l * 1.25 + c * c * 0.5 : b == 1 ? std::sin(l + c * 3.0) * 40 : l * c - 7.5;
    });
    DatasetHeader *h = nullptr;
    ASSERT_EQ(eg_dshdr(&h, (data + ".kss").c_str()), 0) << KSS_error_text();
    // The statistics are computed into the header in memory, and the algorithm later opens the
    // .kss file by name. They must therefore be written back to that same file before the
    // algorithm is read.
    ASSERT_EQ(calc_stats(h, 0), 0) << KSS_error_text();
    ASSERT_EQ(ep_dshdr(h, (data + ".kss").c_str()), 0) << KSS_error_text();
    ef_dshdr(h);
    std::map<std::string, std::vector<double>> numpy;
    {
        std::istringstream in(checked_command_output(
            "/usr/bin/python3 " + shell_quote(kestrum_test::data_path("engine/calc_stats.py")) +
            " " + shell_quote(data) + " float32 3 " + std::to_string(cells) + " " +
            std::to_string(lines) + " 1"));
        std::string line;
        // Each line of the script's output is a name followed by numbers. The inner loop ends at
        // the end of the line, so the figures collect under their name in the order printed.
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string name;
            words >> name;
            double v;
            while (words >> v)
                numpy[name].push_back(v);
        }
    }
    // The covariances are a 3 x 3 matrix, row after row, so bands i and j are found at (i - 1) * 3
    // + (j - 1): COVAR(,,B3,2) is entry 7.
    ASSERT_EQ(numpy["cov"].size(), 9u);
    // A double, so that (n - 1) / n is not an integer division, which would give 0. The factor
    // sqrt((n - 1) / n) turns a deviation over n - 1 cells into one over all n = 143, which is
    // what STDEV gives; the covariances are compared as they are.
    const double n = cells * lines;
    struct Case {
        const char *formula;
        double want;
    } cases[] = {
        {"MEAN(,,B1) + I1 * 0", numpy["mean"][0]},
        {"MEAN(,,B2) + I1 * 0", numpy["mean"][1]},
        {"MEAN(,,B3) + I1 * 0", numpy["mean"][2]},
        {"STDEV(,,B1) + I1 * 0", numpy["std1"][0] * std::sqrt((n - 1) / n)},
        {"STDEV(,,B3) + I1 * 0", numpy["std1"][2] * std::sqrt((n - 1) / n)},
        {"COVAR(,,B1,2) + I1 * 0", numpy["cov"][1]},
        {"COVAR(,,B3,2) + I1 * 0", numpy["cov"][7]},
        {"COVAR(,,B3,3) + I1 * 0", numpy["cov"][8]},
    };
    std::vector<Layer> layers;
    // Adding I1 * 0 makes each layer read a band without changing the constant. No cell of the
    // dataset is null, so each output cell has to show the figure.
    for (const Case &c : cases)
        layers.push_back({c.formula, {1}});
    Algorithm *a =
        read_algorithm(dir_.file("constants.alg"),
                       dataset_algorithm(data + ".kss", cells, lines, cells, layers), cells, lines);
    ASSERT_NE(a, nullptr);
    const auto ours = read_values(a, static_cast<int>(layers.size()), cells, lines);
    ef_algorithm(a);
    for (size_t k = 0; k < layers.size(); ++k) {
        ASSERT_EQ(ours[k].size(), static_cast<size_t>(cells * lines)) << cases[k].formula;
        // The tolerance is relative for figures larger than 1 and absolute for smaller ones, where
        // a relative one would shrink towards nothing near zero.
        for (double v : ours[k])
            ASSERT_NEAR(v, cases[k].want, 1e-9 * std::max(1.0, std::fabs(cases[k].want)))
                << cases[k].formula;
    }
}

// The processing report of an algorithm that reads part of a dataset.
TEST_F(AlgorithmsAgainstGdal, ProcessingReportNamesThePartRead) {
    const std::string data = dir_.file("part");
    write_dataset(data, 1, 20, 16, [](int, int l, int c) { return l + c; });
    // Cells 0 to 9 of lines 0 to 3 (the algorithm's corners), at full resolution.
    Algorithm *a =
        read_algorithm(dir_.file("part.alg"),
                       dataset_algorithm(data + ".kss", 10, 4, 10, {{"I1 + 1", {1}}}), 10, 4);
    ASSERT_NE(a, nullptr);
    char *error = nullptr;
    VDataset *vds = vds_open_alg_tods(a, &error, nullptr, nullptr);
    ASSERT_NE(vds, nullptr) << (error ? error : "");
    char *labels = nullptr, *values = nullptr;
    // The report is taken from the open dataset's context, so it must come before vds_close. The
    // times are in microseconds: the first two are 2.5 s apart and the last two 3723.25 s,
    // together 3725.75 s, which is printed as 01:02:05.75.
    get_procinfo(&labels, &values, vds->context, 1000000, 3500000, 0, 3723250000LL);
    vds_close(&vds);
    ef_algorithm(a);
    const std::string l = kestrum_test::take(labels).value_or(""),
                      v = kestrum_test::take(values).value_or("");
    EXPECT_EQ(l, "DATASETS PROCESSED:\n" + data + ".kss:\n\n\nTIME TO PROCESS:\n") << l;
    // The percentages are of the whole dataset: 4 of its 16 lines are 25% and 10 of its 20 cells
    // 50%. The ranges count from 0 and include their last number.
    EXPECT_EQ(v, "\n25% of rows 0-3\n50% of columns 0-9\n\n01:02:05.75\n") << v;
}

} // namespace
