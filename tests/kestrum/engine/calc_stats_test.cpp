// Dataset statistics by region, judged against numpy and gdalinfo: the whole dataset at full and
// half rate, polygon and class regions, nulls, medians and the rules about which regions are
// computed.

#include "kestrum/engine/calc_stats.h"
#include "kestrum/engine/class_stats.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/msstats.h"
#include "kestrum/records/region_list.h"
#include "stats_report.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kestrum_test::checked_command_output;
using kestrum_test::report_row;
using kestrum_test::shell_quote;
using kestrum_test::TempDir;
using Figures = std::map<std::string, std::vector<double>>;

// One cell type under its different names: `kss` for CellType in the ".kss" header, `numpy` for
// the dtype given to the script, `envi` for the ENVI data type number. `bytes` also selects how
// write_dataset encodes a value, where anything but 1 or 4 is written as an 8-byte double.
struct CellKind {
    const char *kss, *numpy;
    int envi, bytes;
};
constexpr CellKind kU8{"Unsigned8BitInteger", "uint8", 1, 1};
constexpr CellKind kF32{"IEEE4ByteReal", "float32", 4, 4};
constexpr CellKind kF64{"IEEE8ByteReal", "float64", 5, 8};

// A raw dataset (band-interleaved lines) at `path` with its ".kss" header and an ENVI twin over
// the same bytes; `null` is written as its null value unless NAN. value(band, line, cell).
void write_dataset(const std::string &path, const CellKind &kind, int bands, int cells, int lines,
                   double null, const std::function<double(int, int, int)> &value,
                   const std::string &source = "") {
    // The loops run line, band, cell, which is the order that "interleave = bil" promises in the
    // ENVI header. Changing one without the other would mix up the bands.
    std::string data;
    for (int l = 0; l < lines; ++l)
        for (int b = 0; b < bands; ++b)
            for (int c = 0; c < cells; ++c) {
                const double v = value(b, l, c);
                if (kind.bytes == 1) {
                    // The value must lie within 0 to 255 once truncated; converting a double
                    // outside that range is undefined.
                    data += static_cast<char>(static_cast<uint8_t>(v));
                } else if (kind.bytes == 4) {
                    // Reals are copied in the byte order of the machine, while both headers
                    // declare the least significant byte first, so these tests rely on a
                    // little-endian host.
                    const float f = static_cast<float>(v);
                    data.append(reinterpret_cast<const char *>(&f), 4);
                } else {
                    data.append(reinterpret_cast<const char *>(&v), 8);
                }
            }
    kestrum_test::write_file(path, data);
    // NAN cannot be a null value here: it means that the header gets no NullCellValue line at all.
    const bool has_null = !std::isnan(null);
    char null_text[64];
    // Seventeen significant digits bring any finite double back exactly, so the null value read
    // equals the one written.
    std::snprintf(null_text, sizeof null_text, "%.17g", null);
    kestrum_test::write_file(
        path + ".kss",
        "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n" +
            (source.empty() ? std::string() : "\tSourceDataset\t= \"" + source + "\"\n") +
            "\tDataSetType\t= KSStorage\n\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n"
            "\tCoordinateSpace Begin\n\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n"
            "\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n\tRasterInfo Begin\n"
            "\t\tCellType\t= " +
            kind.kss + "\n" +
            (has_null ? std::string("\t\tNullCellValue\t= ") + null_text + "\n" : "") +
            "\t\tCellInfo Begin\n\t\t\tXdimension\t= 1\n\t\t\tYdimension\t= 1\n"
            "\t\tCellInfo End\n\t\tNrOfLines\t= " +
            std::to_string(lines) + "\n\t\tNrOfCellsPerLine\t= " + std::to_string(cells) +
            "\n\t\tNrOfBands\t= " + std::to_string(bands) +
            "\n\tRasterInfo End\nDatasetHeader End\n");
    // The ENVI header lets gdalinfo open the very bytes that the ".kss" header describes. It
    // carries no null value, so gdalinfo counts every cell.
    kestrum_test::write_file(path + ".hdr",
                             "ENVI\nsamples = " + std::to_string(cells) + "\nlines = " +
                                 std::to_string(lines) + "\nbands = " + std::to_string(bands) +
                                 "\nheader offset = 0\ndata type = " + std::to_string(kind.envi) +
                                 "\ninterleave = bil\nbyte order = 0\n");
}

// Takes the path of the raw data, without ".kss". The check is a non-fatal one because the fatal
// kind needs a function returning void; callers therefore assert that the result is not null. Each
// of them ends with ef_dshdr.
DatasetHeader *read_header(const std::string &path) {
    DatasetHeader *h = nullptr;
    EXPECT_EQ(eg_dshdr(&h, (path + ".kss").c_str()), 0) << KSS_error_text();
    return h;
}

// Looks the region up afresh on each call, so a test sees the `stats` pointer as the last
// computation left it.
RegionInfo *region_named(DatasetHeader *h, const char *name) {
    RegionInfo *r = nullptr;
    EXPECT_EQ(KSS_find_region(&r, h, name), 0) << name;
    return r;
}

// A polygon region over the cells [x0, x1) x [y0, y1), or a class region.
RegionInfo *add_rectangle(DatasetHeader *h, const char *name, double x0, double y0, double x1,
                          double y1) {
    RegionInfo *r = nullptr;
    ea_regioninfo(&r);
    r->Type = Region_Polygon;
    r->RegionName = strsave(name);
    // Raw memory, so the whole struct is assigned before its `points` link is used.
    r->subregions = static_cast<SubRegion *>(malloc_or_die(sizeof(SubRegion)));
    *r->subregions = SubRegion{};
    // `tail` is the address of the link to fill next, first the head of the list and then the
    // `next` of the last point. Points are thus appended in order with no special case for the
    // first.
    RegionPoint **tail = &r->subregions->points;
    // The corners go round the rectangle in sequence, and the first is not repeated at the end.
    // Another order, such as x0,y0 then x1,y1, would make the outline cross itself.
    for (auto [x, y] : {std::pair{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}) {
        auto *p = static_cast<RegionPoint *>(malloc_or_die(sizeof(RegionPoint)));
        *p = RegionPoint{nullptr, x, y};
        *tail = p;
        tail = &p->next;
    }
    EXPECT_EQ(KSS_add_region(h, r), 0);
    return r;
}

// The region stands for the cells whose label equals `number`, so it needs a dataset of labels to
// be computed.
RegionInfo *add_class(DatasetHeader *h, const char *name, int number) {
    RegionInfo *r = nullptr;
    ea_regioninfo(&r);
    r->Type = Region_Class;
    r->RegionName = strsave(name);
    r->ClassNumber = number;
    EXPECT_EQ(KSS_add_region(h, r), 0);
    return r;
}

// Runs the script and reads each output line as a name followed by its numbers. `window` is "x0 y0
// x1 y1" with the upper bounds excluded. It is deliberately left unquoted, so that the shell
// splits it into four arguments, or none when it is empty.
Figures numpy_stats(const std::string &path, const CellKind &kind, int bands, int cells, int lines,
                    int rate, const std::string &window = "") {
    std::string text = checked_command_output(
        "/usr/bin/python3 " + shell_quote(kestrum_test::data_path("engine/calc_stats.py")) + " " +
        shell_quote(path) + " " + kind.numpy + " " + std::to_string(bands) + " " +
        std::to_string(cells) + " " + std::to_string(lines) + " " + std::to_string(rate) + " " +
        window);
    Figures f;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        double v;
        // Stops at the end of the line or at the first word that is not a number.
        while (words >> v)
            f[name].push_back(v);
    }
    return f;
}

// The tolerance is relative for large figures and absolute for small ones: 1e-5 around 10000, but
// 1e-9 around 0.2, so that an expected 0 still allows for rounding.
void expect_rel(double got, double want, const std::string &what) {
    EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want))) << what;
}

// Statistics equal to numpy's figures (counts, extremes, means, covariance and its diagonal's
// square roots).
void expect_numpy(const Stats *s, const Figures &f, int bands, const std::string &what) {
    // A fatal check leaves only this function, not the test that called it, but it keeps a missing
    // Stats from being dereferenced below.
    ASSERT_NE(s, nullptr) << what;
    ASSERT_EQ(s->NumberOfBands, bands);
    for (int i = 0; i < bands; ++i) {
        // Counts must agree exactly; only the real figures get a tolerance.
        EXPECT_EQ(s->NumberOfNonNullCells[i], f.at("count")[i]) << what;
        expect_rel(s->MinimumValue[i], f.at("min")[i], what + " min");
        expect_rel(s->MaximumValue[i], f.at("max")[i], what + " max");
        expect_rel(s->MeanValue[i], f.at("mean")[i], what + " mean");
        expect_rel(std::sqrt(s->CovarianceMatrix[i][i]), f.at("std1")[i], what + " std");
        // The script gives the covariance matrix as one flat list, row by row: with 3 bands, row 1
        // column 2 is element 5.
        for (int j = 0; j < bands; ++j)
            expect_rel(s->CovarianceMatrix[i][j], f.at("cov")[i * bands + j], what + " cov");
    }
}

// Three correlated bands of reals, no cell null.
double sample_value(int band, int line, int cell) {
    // Shared by the first two bands, which use it with opposite signs, so the covariance matrix
    // has entries off its diagonal that are far from 0.
    const double base = std::sin(line * 0.37 + cell * 0.11) * 40 + cell * 0.5;
    switch (band) {
    case 0:
        return 100 + base + std::cos(cell * line * 0.013) * 7;
    case 1:
        return 50 - base * 0.5 + std::sin(cell * 1.7 + line) * 9;
    default:
        // A small spread on a large mean: over the 61 by 47 cells the values stay between 9998.74
        // and 10001.638. Variances worked out from plain sums of squares would lose digits here.
        return 0.001 * (line - 20) * (cell + 3) + 1e4;
    }
}

// Both are odd, so at rate 2 neither the cells nor the lines divide evenly and the last step is a
// partial one.
constexpr int kCells = 61, kLines = 47;

// Global because the report takes a plain function and hands it the text piece by piece. It must
// be cleared before each report, as `collect` only appends.
std::string g_report;
void collect(const char *text) {
    g_report += text;
}

TEST(CalcStats, WholeDatasetMatchesNumpyGdalinfoAndTheReport) {
    TempDir tmp;
    const std::string path = tmp.file("three");
    write_dataset(path, kF32, 3, kCells, kLines, -9999, sample_value);
    // gdalinfo's exact statistics of the twin (as its metadata holds them, to 14 digits):
    // minimum, maximum and mean of each band.
    std::istringstream gdal(checked_command_output(
        "gdalinfo -json -stats " + shell_quote(path) +
        " | /usr/bin/python3 -c 'import json, sys\nfor b in json.load(sys.stdin)[\"bands\"]:\n"
        " m = b[\"metadata\"][\"\"]\n"
        " print(*(m[\"STATISTICS_\" + k] for k in (\"MINIMUM\", \"MAXIMUM\", \"MEAN\")))'"));
    // Read from the stream with a check on each number, so a failed gdalinfo run stops the test
    // here instead of leaving zeros to compare with.
    double gdal_figures[3][3] = {};
    for (auto &band : gdal_figures)
        for (double &v : band)
            ASSERT_TRUE(gdal >> v);
    for (int rate : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        // Read anew for each rate: without force, regions that have statistics already are
        // skipped, so a header kept from rate 1 would leave nothing to do at rate 2.
        DatasetHeader *h = read_header(path);
        ASSERT_NE(h, nullptr);
        std::vector<int> progress;
        // The progress callback is a plain function pointer, so the lambda may not capture. A
        // static can be used without capture, and it is pointed at the new vector in every round.
        static std::vector<int> *seen;
        seen = &progress;
        ASSERT_EQ(calc_stats_subsamp(h, 0, rate, [](int32_t p) { seen->push_back(p); }), 0)
            << KSS_error_text();
        const Stats *s = region_named(h, "All")->stats;
        expect_numpy(s, numpy_stats(path, kF32, 3, kCells, kLines, rate), 3, "All");
        EXPECT_EQ(s->SubsampleRate, rate);
        // Each percentage once, rising to 100.
        ASSERT_FALSE(progress.empty());
        for (size_t i = 1; i < progress.size(); ++i)
            EXPECT_LT(progress[i - 1], progress[i]);
        EXPECT_EQ(progress.back(), 100);
        // The figures from gdalinfo cover every cell, so they can be compared at full rate only.
        if (rate == 1) {
            for (int b = 0; b < 3; ++b) {
                expect_rel(s->MinimumValue[b], gdal_figures[b][0], "gdalinfo minimum");
                expect_rel(s->MaximumValue[b], gdal_figures[b][1], "gdalinfo maximum");
                expect_rel(s->MeanValue[b], gdal_figures[b][2], "gdalinfo mean");
            }
            // The region statistics report of "All" prints the same figures.
            g_report.clear();
            char *message = nullptr;
            ASSERT_TRUE(region_statistics_report(h, "All", "", "26", "15", collect, &message))
                << message;
            const Figures f = numpy_stats(path, kF32, 3, kCells, kLines, 1);
            for (const auto &[label, key] : std::vector<std::pair<std::string, std::string>>{
                     {"Minimum", "min"},
                     {"Maximum", "max"},
                     {"Mean", "mean"},
                     {"Std. Dev. (n-1)", "std1"},
                 }) {
                std::vector<double> got = report_row(g_report, label);
                ASSERT_EQ(got.size(), 3u) << label << "\n" << g_report;
                for (int b = 0; b < 3; ++b)
                    expect_rel(got[static_cast<size_t>(b)], f.at(key)[static_cast<size_t>(b)],
                               "report " + label);
            }
            // The covariance matrix's rows ("Band1" to "Band3" after those of the correlation
            // matrix and its two eigenvector matrices).
            for (int i = 0; i < 3; ++i) {
                std::vector<double> got = report_row(g_report, "Band" + std::to_string(i + 1), 3);
                ASSERT_EQ(got.size(), 3u) << g_report;
                for (int j = 0; j < 3; ++j)
                    expect_rel(got[static_cast<size_t>(j)],
                               f.at("cov")[static_cast<size_t>(i * 3 + j)], "report covariance");
            }
        }
        ef_dshdr(h);
    }
}

TEST(CalcStats, PolygonRegionsShareOneReadAndMatchTheirWindows) {
    TempDir tmp;
    const std::string path = tmp.file("three");
    write_dataset(path, kF64, 3, kCells, kLines, NAN, sample_value);
    DatasetHeader *h = read_header(path);
    ASSERT_NE(h, nullptr);
    add_rectangle(h, "west", 2, 3, 10, 8);
    // Ends exactly at the last cell and the last line, 61 and 47, so an area cut one short at
    // either edge would show in the count.
    add_rectangle(h, "east", 40, 20, 61, 47);
    // Reaching past the dataset: clipped to it.
    add_rectangle(h, "corner", -5, -5, 4, 6);
    // One call computes the three rectangles and "All", although the rectangles lie far apart and
    // "All" overlaps each of them.
    ASSERT_EQ(calc_stats(h, 0), 0) << KSS_error_text();
    struct Case {
        const char *region, *window;
    } cases[] = {
        {"west", "2 3 10 8"},
        {"east", "40 20 61 47"},
        {"corner", "0 0 4 6"},
        {"All", ""},
    };
    // The window for "corner" is the clipped one: from -5, -5 to 4, 6 only 4 by 6 cells remain,
    // and the cells outside count neither as valid nor as null.
    for (const Case &c : cases)
        expect_numpy(region_named(h, c.region)->stats,
                     numpy_stats(path, kF64, 3, kCells, kLines, 1, c.window), 3, c.region);
    ef_dshdr(h);
}

// An 8-bit band with null value 0 and one band of a single value; one valid cell alone.
TEST(CalcStats, NullsMediansAndSingleCells) {
    TempDir tmp;
    const std::string path = tmp.file("bytes");
    // Band 1: 0 (null) in the first column, 255 in the last, else (line + cell) % 7 + 10.
    // Band 2: 42 everywhere.
    write_dataset(path, kU8, 2, 10, 10, 0, [](int b, int l, int c) -> double {
        // `b` counts from 0, so this is band 2 of the comment above.
        if (b == 1)
            return 42;
        return c == 0 ? 0 : c == 9 ? 255 : (l + c) % 7 + 10;
    });
    DatasetHeader *h = read_header(path);
    ASSERT_NE(h, nullptr);
    add_rectangle(h, "one", 3, 4, 4, 5); // the one cell (3, 4)
    ASSERT_EQ(calc_stats(h, 0), 0) << KSS_error_text();
    const Stats *all = region_named(h, "All")->stats;
    ASSERT_NE(all, nullptr);
    // Null cells are one column of ten lines. They are left out of the minimum as well, which is
    // 10 and not 0.
    EXPECT_EQ(all->NumberOfNullCells[0], 10);
    EXPECT_EQ(all->NumberOfNonNullCells[0], 90);
    EXPECT_EQ(all->MinimumValue[0], 10);
    EXPECT_EQ(all->MaximumValue[0], 255);
    double sum = 0;
    // Starts at cell 1, since the first column is null and has no part in the mean.
    for (int l = 0; l < 10; ++l)
        for (int c = 1; c < 10; ++c)
            sum += c == 9 ? 255 : (l + c) % 7 + 10;
    EXPECT_DOUBLE_EQ(all->MeanValue[0], sum / 90);
    // The histogram spans 10 to 255: half the cells lie in its first bins; the median is the
    // lower edge of the bin where the running count reaches (90 + 1) / 2, rounded to a byte.
    EXPECT_EQ(all->MedianValue[0], std::round(10 + 245.0 * 3 / 256));
    // A band of one value: range 1, median that value, variance 0; covariance over the cells
    // where both bands are valid.
    EXPECT_EQ(all->MedianValue[1], 42);
    // Nulls are counted band by band: the null column of the first band takes nothing from the
    // second.
    EXPECT_EQ(all->NumberOfNonNullCells[1], 100);
    EXPECT_EQ(all->CovarianceMatrix[1][1], 0.0);
    EXPECT_EQ(all->CovarianceMatrix[0][1], 0.0);
    EXPECT_GT(all->CovarianceMatrix[0][0], 0.0);
    const Stats *one = region_named(h, "one")->stats;
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->NumberOfNonNullCells[0], 1);
    EXPECT_EQ(one->MinimumValue[0], (4 + 3) % 7 + 10);
    EXPECT_EQ(one->MedianValue[0], (4 + 3) % 7 + 10);
    // With one cell n - 1 is 0, so the variance has to be given as 0 and not come from a division.
    EXPECT_EQ(one->CovarianceMatrix[0][0], 0.0);
    ef_dshdr(h);
}

// Sums that would overflow a double are kept in parts; a range beyond the doubles still bins.
TEST(CalcStats, HugeValuesDoNotOverflowTheSums) {
    TempDir tmp;
    const std::string path = tmp.file("huge");
    // The first two alone add up to 3.2e308, beyond the largest double of about 1.8e308, though
    // the mean of all four is 0.95e308. The range, 2.7e308, does not fit either.
    const double v[] = {1.5e308, 1.7e308, 1.6e308, -1e308};
    write_dataset(path, kF64, 1, 4, 1, NAN, [&](int, int, int c) { return v[c]; });
    DatasetHeader *h = read_header(path);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(calc_stats(h, 0), 0) << KSS_error_text();
    const Stats *s = region_named(h, "All")->stats;
    ASSERT_NE(s, nullptr);
    // Each value is divided before it is added, so the expected figure itself never overflows.
    EXPECT_DOUBLE_EQ(s->MeanValue[0], 1.5e308 / 4 + 1.7e308 / 4 + 1.6e308 / 4 - 1e308 / 4);
    // The range is beyond the doubles: the histogram still holds every cell.
    EXPECT_GE(s->MedianValue[0], -1e308);
    ef_dshdr(h);
}

TEST(CalcStats, SubsampledCountsAreScaledBack) {
    TempDir tmp;
    const std::string path = tmp.file("big");
    write_dataset(path, kU8, 1, 120, 110, NAN, [](int, int l, int c) { return (l * 3 + c) % 200; });
    DatasetHeader *h = read_header(path);
    ASSERT_NE(h, nullptr);
    add_rectangle(h, "square", 10, 5, 110, 105);
    ASSERT_EQ(calc_stats_subsamp(h, 0, 2, nullptr), 0) << KSS_error_text();
    const Stats *s = region_named(h, "square")->stats;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->NumberOfNonNullCells[0], 10000); // 2,500 read, times 4
    EXPECT_EQ(s->NumberOfNullCells[0], 0);
    // Rows are sampled from the first row of the area that all regions read together (line 0,
    // with "All"); cells from the first cell of each row's segment.
    expect_numpy(s, numpy_stats(path, kU8, 1, 120, 110, 2, "10 6 110 105"), 1, "square");
    ef_dshdr(h);
}

// A classification (labels) whose SourceDataset names the data.
TEST(CalcStats, ClassRegionsFromTheLabels) {
    TempDir tmp;
    write_dataset(tmp.file("data"), kF32, 3, kCells, kLines, -9999, sample_value);
    const auto label = [](int, int l, int c) -> double { return c < 20 ? 1 : l < 30 ? 2 : 7; };
    // The labels have the same cells and lines as the data they classify, and the source is named
    // relative to the directory that holds both.
    write_dataset(tmp.file("labels"), kU8, 1, kCells, kLines, NAN, label, "data.kss");
    DatasetHeader *h = read_header(tmp.file("labels"));
    ASSERT_NE(h, nullptr);
    add_class(h, "left", 1);
    add_class(h, "top right", 2);
    // Label 7 does occur in the raster, so a missing result for this region comes from its name
    // and not from a lack of cells.
    add_class(h, "Balance Wizard 3", 7);
    ASSERT_EQ(calc_stats(h, 0), 0) << KSS_error_text();
    expect_numpy(region_named(h, "left")->stats,
                 numpy_stats(tmp.file("data"), kF32, 3, kCells, kLines, 1, "0 0 20 47"), 3, "left");
    expect_numpy(region_named(h, "top right")->stats,
                 numpy_stats(tmp.file("data"), kF32, 3, kCells, kLines, 1, "20 0 61 30"), 3,
                 "top right");
    EXPECT_EQ(region_named(h, "Balance Wizard 3")->stats, nullptr);
    // "All" is computed from the data too.
    expect_numpy(region_named(h, "All")->stats,
                 numpy_stats(tmp.file("data"), kF32, 3, kCells, kLines, 1), 3, "All");
    ef_dshdr(h);
}

TEST(CalcStats, WhichRegionsAreComputed) {
    TempDir tmp;
    const std::string path = tmp.file("small");
    write_dataset(path, kU8, 1, 8, 8, NAN, [](int, int l, int c) { return l * 8 + c; });
    DatasetHeader *h = read_header(path);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(calc_stats(h, 0), 0);
    // Kept to compare addresses later: the same pointer after a second call shows that the
    // statistics were not replaced.
    Stats *first = region_named(h, "All")->stats;
    ASSERT_NE(first, nullptr);
    // Given statistics by hand, so that no region lacks them and the next call has nothing to
    // compute.
    RegionInfo *wizard = add_class(h, "Balance Wizard", 1);
    ea_msstats_spec(&wizard->stats, 1);
    // Everything has statistics: nothing is read (the data may even be gone).
    std::remove(path.c_str());
    EXPECT_EQ(calc_stats(h, 0), 0);
    EXPECT_EQ(region_named(h, "All")->stats, first);
    // With force every region is recomputed, and balance regions lose theirs.
    kestrum_test::write_file(path, std::string(64, '\x01'));
    ASSERT_EQ(calc_stats(h, 1), 0) << KSS_error_text();
    // Looked up again, since a forced run may have replaced the object that `first` points to. The
    // values 0 to 63 had a mean of 31.5, so a mean of 1 can only come from the new bytes.
    ASSERT_NE(region_named(h, "All")->stats, nullptr);
    EXPECT_EQ(region_named(h, "All")->stats->MeanValue[0], 1.0);
    EXPECT_EQ(region_named(h, "Balance Wizard")->stats, nullptr);
    ef_dshdr(h);
}

// A region naming a dataset of its own is computed from that dataset, the others from the
// header's data.
TEST(CalcStats, RegionsOfTheirOwnSourceDataset) {
    TempDir tmp;
    write_dataset(tmp.file("a"), kU8, 1, 8, 8, NAN, [](int, int, int) { return 5; });
    write_dataset(tmp.file("b"), kU8, 1, 8, 8, NAN, [](int, int, int) { return 9; });
    DatasetHeader *h = read_header(tmp.file("a"));
    ASSERT_NE(h, nullptr);
    RegionInfo *elsewhere = add_rectangle(h, "elsewhere", 0, 0, 4, 4);
    // The old string is released before the field is overwritten, and the new one is a copy made
    // with strsave, not a literal, because the region's strings are handed to safe_free.
    safe_free(elsewhere->SourceDataset);
    elsewhere->SourceDataset = strsave("b.kss");
    std::vector<int> progress;
    static std::vector<int> *seen;
    seen = &progress;
    ASSERT_EQ(calc_stats_subsamp(h, 0, 1, [](int32_t p) { seen->push_back(p); }), 0)
        << KSS_error_text();
    // Each file holds a single value, 5 or 9, so the mean tells which dataset a region was read
    // from.
    EXPECT_EQ(region_named(h, "All")->stats->MeanValue[0], 5);
    EXPECT_EQ(region_named(h, "elsewhere")->stats->MeanValue[0], 9);
    EXPECT_EQ(region_named(h, "elsewhere")->stats->NumberOfNonNullCells[0], 16);
    // Two sources, half the progress each.
    EXPECT_NE(std::find(progress.begin(), progress.end(), 50), progress.end());
    EXPECT_EQ(progress.back(), 100);
    ef_dshdr(h);
}

TEST(CalcStats, Refusals) {
    TempDir tmp;
    const std::string path = tmp.file("small");
    write_dataset(path, kU8, 1, 8, 8, NAN, [](int, int l, int c) { return l + c; });
    // `spoil` changes the header in memory only, so the files stay good for the next case. A
    // `code` of -1 stands for any non-zero result, where only the text is checked.
    struct Case {
        const char *what;
        std::function<void(DatasetHeader *)> spoil;
        int code;
        const char *text;
    } cases[] = {
        {"vector", [](DatasetHeader *h) { h->DataType = DataType_Vector; },
         KSS_ERR_RASTER_DATASET_REQUIRED, "Raster Dataset required"},
        {"classes without labels", [](DatasetHeader *h) { add_class(h, "water", 1); },
         KSS_ERR_CANNOT_READ_FILE, "No Source Dataset for Class labels"},
        {"region beyond the lines",
         [](DatasetHeader *h) {
             KSS_delete_region(h, "All");
             add_rectangle(h, "below", 0, 20, 4, 30);
         },
         KSS_ERR_LINES_OUTSIDE_DATASET, "Lines specified are outside dataset range"},
        {"missing source",
         [](DatasetHeader *h) {
             // Names a header that does not exist in the directory; the error text has to mention
             // it.
             safe_free(h->SourceDataset);
             h->SourceDataset = strsave("nowhere.kss");
         },
         -1, "nowhere"},
    };
    for (const Case &c : cases) {
        DatasetHeader *h = read_header(path);
        ASSERT_NE(h, nullptr);
        c.spoil(h);
        const int rc = calc_stats(h, 0);
        // Undoes the change made by the vector case before the raster part is walked and the
        // header released.
        h->DataType = DataType_Raster;
        if (c.code > 0)
            EXPECT_EQ(rc, c.code) << c.what;
        else
            EXPECT_NE(rc, 0) << c.what;
        EXPECT_NE(std::string(KSS_error_text()).find(c.text), std::string::npos)
            << c.what << ": " << KSS_error_text();
        // A refused call must leave no region with statistics, not even one that could have been
        // computed by itself.
        for (RegionInfo *r = h->rasterinfo.regions; r != nullptr; r = r->next)
            EXPECT_EQ(r->stats, nullptr) << c.what;
        ef_dshdr(h);
    }
}

} // namespace
