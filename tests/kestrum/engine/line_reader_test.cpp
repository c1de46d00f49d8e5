// Single-cell reads and the virtual dataset line reader over the test rasters of every layout,
// judged by the values the rasters were written with.

#include "kestrum/engine/mmvds.h"
#include "kestrum/engine/raster.h"
#include "kestrum/engine/raster_point.h"
#include "kestrum/engine/rlseg.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/convtype.h"
#include "raster_twins.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>
#include <utility>
#include <vector>

namespace {

using kestrum_test::kTwinBands;
using kestrum_test::kTwinCells;
using kestrum_test::kTwinLines;
using kestrum_test::TempDir;
using kestrum_test::twin_value;

// Gathers the readers' tests over the rasters that TwinRasters supplies. Stored cells come in
// several types, so a cell is brought to double before it is compared with twin_value, and one
// comparison serves bytes, 16-bit integers and reals alike.
class LineReader : public kestrum_test::TwinRasters {
  protected:
    // The type is the CellType of the header the cell was read with; a wrong one would make
    // convtype1 misread the bytes.
    static double as_double(const void *cell, int type) {
        double v = 0;
        convtype1(cell, type, &v, CellType_IEEE8ByteReal);
        return v;
    }
};

// Runs the plain and the cached single-cell reader over the same cells, so both must agree with
// the values written, whatever the byte order or file format.
TEST_F(LineReader, SingleCellsOfEveryLayout) {
    struct Case {
        const char *name, *code;
        // Width of this raster. The ifut twins have a width of their own, so positions beyond it
        // are skipped below.
        int cells;
    } cases[] = {
        {"ks_s16_msb", "s16", kTwinCells},           {"ks_f64_lsb", "f64", kTwinCells},
        {"aimage_u8_lsb", "u8", kTwinCells},         {"geoscan_s16_msb", "s16", kTwinCells},
        {"ifut_u8", "u8", kestrum_test::kIfutCells}, {"ifut_u16", "u16", kestrum_test::kIfutCells},
    };
    const std::pair<int, int> cells[] = {{0, 0}, {5, 3}, {22, 36}, {11, 1}, {5, 4}, {0, 0}};
    for (const Case &c : cases) {
        for (bool cached : {false, true}) {
            // Header and handle are made anew for both passes, so nothing the plain pass read can
            // help the cached one.
            DatasetHeader *h = header(c.name);
            ASSERT_NE(h, nullptr);
            RasterHandle handle{};
            ASSERT_EQ(eo_raster_point(&handle, h), 0) << c.name << KSS_error_text();
            // Eight bytes a band hold the widest type in the table, f64; narrower cells use the
            // front of their slot.
            unsigned char store[kTwinBands][8];
            void *values[kTwinBands] = {store[0], store[1], store[2]};
            for (auto [line, cell] : cells) {
                if (cell >= c.cells)
                    continue;
                const int rc = cached ? eg_raster_point_cache(&handle, values, line, cell)
                                      : eg_raster_point(&handle, values, line, cell);
                ASSERT_EQ(rc, 0) << c.name << KSS_error_text();
                for (int b = 0; b < kTwinBands; ++b)
                    EXPECT_EQ(as_double(store[b], h->rasterinfo.CellType),
                              twin_value(c.code, b, line, cell))
                        << c.name << " band " << b << " at " << line << "," << cell;
            }
            // The handle was opened on h, so it is closed before the header is freed.
            ec_raster_point(&handle);
            ef_dshdr(h);
        }
    }
}

// A position off the raster is not an error for the cached reader: it returns 0, fills the band
// values with the null value and clears the null flag.
TEST_F(LineReader, CachedReadsOutsideTheDatasetGiveTheNullValue) {
    DatasetHeader *h = header("ks_s16_lsb");
    // The null value is put in the header before the handle is opened on it, so the reader can
    // take it from there.
    h->rasterinfo.null_value_set = 1;
    h->rasterinfo.NullCellValue = -7;
    RasterHandle handle{};
    ASSERT_EQ(eo_raster_point(&handle, h), 0);
    int16_t store[kTwinBands] = {};
    void *values[kTwinBands] = {&store[0], &store[1], &store[2]};
    // Starts at a value that is neither 0 nor 1, so finding 0 later shows that the call wrote the
    // flag.
    uint8_t null_flag = 9;
    // One step beyond the top, left, bottom and right edge; lines and cells count from 0, so
    // kTwinLines and kTwinCells are the first positions outside.
    for (auto [line, cell] : {std::pair{-1, 0}, {0, -1}, {kTwinLines, 0}, {0, kTwinCells}}) {
        EXPECT_EQ(eg_raster_point_cache_ex(&handle, values, &null_flag, line, cell), 0);
        EXPECT_EQ(store[0], -7);
        EXPECT_EQ(store[2], -7);
        EXPECT_EQ(null_flag, 0);
    }
    // More than 64 distinct cells, then the first again: read again, still right.
    for (int i = 0; i < 70; ++i)
        ASSERT_EQ(eg_raster_point_cache(&handle, values, i % kTwinLines, i % kTwinCells), 0);
    // With 23 lines and 37 cells, which share no factor, the pairs of the loop above would repeat
    // only after 851 steps. Its 70 reads are therefore 70 different cells, and 69 of them come
    // after (0, 0).
    ASSERT_EQ(eg_raster_point_cache(&handle, values, 0, 0), 0);
    EXPECT_EQ(store[1], twin_value("s16", 1, 0, 0));
    ec_raster_point(&handle);
    ef_dshdr(h);
}

// Cached reads keep lines of the file and the cells read last: every cell of a dataset read in
// a wandering order (each more than once, neighbours after neighbours) still gives its own value.
TEST_F(LineReader, CachedReadsOfEveryCellInAWanderingOrder) {
    const std::pair<const char *, const char *> cases[] = {
        {"ks_s16_msb", "s16"}, {"ks_f64_lsb", "f64"}, {"geoscan_s16_msb", "s16"}};
    for (auto [name, code] : cases) {
        DatasetHeader *h = header(name);
        ASSERT_NE(h, nullptr);
        RasterHandle handle{};
        ASSERT_EQ(eo_raster_point(&handle, h), 0) << name << KSS_error_text();
        unsigned char store[kTwinBands][8];
        void *values[kTwinBands] = {store[0], store[1], store[2]};
        // A fixed seed gives the same order on every run, so a failure can be repeated.
        uint32_t seed = 7;
        // 4 * 23 * 37 is 3404 reads over 851 cells, four a cell on average.
        for (int i = 0; i < 4 * kTwinLines * kTwinCells; ++i) {
            // A linear congruential step; the unsigned arithmetic wraps modulo 2^32, which is well
            // defined. From 7 the first result is 1025555898.
            seed = seed * 1664525u + 1013904223u;
            const int line = static_cast<int>((seed >> 8) % kTwinLines);
            const int cell = static_cast<int>((seed >> 20) % kTwinCells);
            ASSERT_EQ(eg_raster_point_cache(&handle, values, line, cell), 0) << name;
            for (int b = 0; b < kTwinBands; ++b)
                ASSERT_EQ(as_double(store[b], h->rasterinfo.CellType),
                          twin_value(code, b, line, cell))
                    << name << " band " << b << " at " << line << "," << cell;
        }
        ec_raster_point(&handle);
        ef_dshdr(h);
    }
}

// A file shorter than its header says: reads past its end fail, each time, and the cells read
// before and after them still give their values (a failed read leaves no entry of the list of
// recent cells behind).
TEST_F(LineReader, CachedReadsKeepWorkingAfterFailedReads) {
    DatasetHeader *h = header("ks_s16_lsb");
    ASSERT_NE(h, nullptr);
    // The header now claims 92 lines while the file holds 23. Opening still succeeds, and lines
    // from 23 on are inside the dataset by its header but have no bytes in the file, so a read
    // there fails instead of giving the null value.
    h->rasterinfo.NrOfLines = 4 * kTwinLines;
    RasterHandle handle{};
    ASSERT_EQ(eo_raster_point(&handle, h), 0) << KSS_error_text();
    int16_t store[kTwinBands] = {};
    void *values[kTwinBands] = {&store[0], &store[1], &store[2]};
    // ASSERT macros leave the enclosing function with a plain return, so this lambda must return
    // void; a failure ends this call of check, not the test.
    auto check = [&](int line, int cell) {
        ASSERT_EQ(eg_raster_point_cache(&handle, values, line, cell), 0) << KSS_error_text();
        for (int b = 0; b < kTwinBands; ++b)
            ASSERT_EQ(store[b], twin_value("s16", b, line, cell)) << line << "," << cell;
    };
    // Good and failing reads alternate for three rounds, so good reads also follow a long series
    // of failures. The round number shifts the cells by one, so a round does not simply repeat the
    // one before.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 80; ++i)
            check(i % kTwinLines, (i * 7 + round) % kTwinCells);
        for (int i = 0; i < 80; ++i)
            EXPECT_NE(
                eg_raster_point_cache(&handle, values, 2 * kTwinLines + i % kTwinLines, i % 5), 0);
    }
    check(0, 0);
    ec_raster_point(&handle);
    ef_dshdr(h);
}

// Reads a window of two chosen bands, converted from big-endian 16-bit integers to doubles.
TEST_F(LineReader, StoredWindowInAnotherCellType) {
    DatasetHeader *h = header("ks_u16_msb");
    MmVDataset *m = nullptr;
    const int32_t bands[] = {0, 2};
    ASSERT_EQ(vds_mmopen(&m, h, 3, 10, 5, 20, bands, 2, CellType_IEEE8ByteReal), 0)
        << KSS_error_text();
    std::vector<double> b0(20), b2(20);
    void *lines[] = {b0.data(), b2.data()};
    RasterLineSeg *segs[2] = {};
    for (int line : {0, 4, 9, 2}) {
        ASSERT_EQ(vds_mmread(m, lines, segs, line, 0), 0) << KSS_error_text();
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(b0[i], twin_value("u16", 0, 3 + line, 5 + i));
            EXPECT_EQ(b2[i], twin_value("u16", 2, 3 + line, 5 + i));
        }
        ASSERT_NE(segs[0], nullptr); // no null value: the whole line
        // Segment ends are cells of the window, not of the dataset, and both are inclusive: 20
        // valid cells are 0 to 19.
        EXPECT_EQ(segs[0]->start_cell, 0);
        EXPECT_EQ(segs[0]->end_cell, 19);
    }
    vds_mmclose(&m);
    // Closing takes the address of the pointer and clears it.
    EXPECT_EQ(m, nullptr);
    ef_dshdr(h);
}

TEST_F(LineReader, BuffersItAllocatesHoldTheCellTypeAskedFor) {
    // Bytes stored, doubles asked for: the line it allocates must hold eight bytes a cell.
    DatasetHeader *h = header("ks_u8_lsb");
    MmVDataset *m = nullptr;
    const int32_t band = 1;
    ASSERT_EQ(vds_mmopen(&m, h, 0, kTwinLines, 0, kTwinCells, &band, 1, CellType_IEEE8ByteReal), 0)
        << KSS_error_text();
    // A null entry asks vds_mmread to allocate the line itself and store its address here.
    void *lines[] = {nullptr};
    // The segment array may be null when the caller does not want the runs of valid cells.
    ASSERT_EQ(vds_mmread(m, lines, nullptr, 3, 0), 0) << KSS_error_text();
    const auto *out = static_cast<const double *>(lines[0]);
    for (int i = 0; i < kTwinCells; ++i)
        EXPECT_EQ(out[i], twin_value("u8", 1, 3, i)) << i;
    vds_mmclose(&m);
    // The allocated line belongs to the caller: it is released with free, separately from the
    // closing of the reader.
    free(lines[0]);
    ef_dshdr(h);
}

TEST_F(LineReader, ReducedGridTakesEveryOtherStoredCell) {
    DatasetHeader *stored = header("ks_s16_lsb");
    DatasetHeader *h = nullptr;
    cp_dshdr(&h, stored);
    h->rasterinfo.dshdr = stored; // the header's real header: the dataset as stored
    // Integer division gives a grid of 18 cells by 11 lines over a dataset of 37 by 23, so neither
    // ratio is a whole number.
    h->rasterinfo.NrOfCellsPerLine = kTwinCells / 2;
    h->rasterinfo.NrOfLines = kTwinLines / 2;
    // The cell size grows by the factor the count shrinks, 37/18 across and 23/11 down, so the
    // reduced grid keeps the extent of the stored one.
    h->rasterinfo.cellinfo.Xdimension =
        stored->rasterinfo.cellinfo.Xdimension * kTwinCells / (kTwinCells / 2);
    h->rasterinfo.cellinfo.Ydimension =
        stored->rasterinfo.cellinfo.Ydimension * kTwinLines / (kTwinLines / 2);
    MmVDataset *m = nullptr;
    const int32_t band = 1;
    const int cells = kTwinCells / 2;
    ASSERT_EQ(vds_mmopen(&m, h, 0, kTwinLines / 2, 0, cells, &band, 1, CellType_IEEE8ByteReal), 0)
        << KSS_error_text();
    std::vector<double> out(static_cast<size_t>(cells));
    void *lines[] = {out.data()};
    ASSERT_EQ(vds_mmread(m, lines, nullptr, 2, 0), 0) << KSS_error_text();
    // Ratios of 37/18 and 23/11: the window starts half a stored cell in, cells step by the ratio.
    const double cr = static_cast<double>(kTwinCells) / cells;
    const double lr = static_cast<double>(kTwinLines) / (kTwinLines / 2);
    const int first_cell = static_cast<int>(cr / 2), first_line = static_cast<int>(lr / 2);
    const int line = static_cast<int>(2 * lr + first_line + 0.5);
    // Cell j comes from stored cell 1 + int(j * 2.056): 1, 3, 5 and so on up to 33 for j = 16. The
    // last cell of the grid is left unchecked.
    for (int j = 0; j < cells - 1; ++j)
        EXPECT_EQ(out[static_cast<size_t>(j)],
                  twin_value("s16", 1, line, first_cell + static_cast<int>(j * cr)))
            << j;
    vds_mmclose(&m);
    // Drops the link before h is freed; stored is a header in its own right and is freed by its
    // own call.
    h->rasterinfo.dshdr = nullptr;
    ef_dshdr(h);
    ef_dshdr(stored);
}

// A byte dataset of 12 x 12 cells with null value 0 and runs of nulls that start and end at
// every offset; the other cells hold line * 12 + cell + 1. With its ENVI twin.
void write_null_runs(const std::string &path) {
    std::string data;
    for (int l = 0; l < 12; ++l)
        for (int c = 0; c < 12; ++c)
            data += static_cast<char>((c * 7 + l * 5) % 11 < 4 ? 0 : l * 12 + c + 1);
    kestrum_test::write_file(path, data);
    kestrum_test::write_file(
        path + ".kss",
        "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
        "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
        "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
        "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n"
        "\t\tNullCellValue\t= 0\n\t\tCellInfo Begin\n\t\t\tXdimension\t= 1\n"
        "\t\t\tYdimension\t= 1\n\t\tCellInfo End\n\t\tNrOfLines\t= 12\n"
        "\t\tNrOfCellsPerLine\t= 12\n\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n");
    // Lets GDAL open the same data file. It declares no null value, so GDAL copies zeros like
    // other values and a 0 in its output marks a null cell.
    kestrum_test::write_file(path + ".hdr", "ENVI\nsamples = 12\nlines = 12\nbands = 1\n"
                                            "header offset = 0\ndata type = 1\n"
                                            "interleave = bil\nbyte order = 0\n");
}

// Walks the linked list of valid runs, whose ends are inclusive. An empty list means the line has
// no valid cell, so the answer is false.
bool in_segments(const RasterLineSeg *s, int cell) {
    for (; s != nullptr; s = s->next)
        if (cell >= s->start_cell && cell <= s->end_cell)
            return true;
    return false;
}

TEST_F(LineReader, ReducedGridTakesTheStoredCellUnderEachCellAsGdalTranslateDoes) {
    // Every cell of the reduced grid takes the stored cell under its centre, as gdal_translate's
    // nearest sampling does, and is valid exactly when that cell is not null.
    TempDir work;
    const std::string source = work.file("runs");
    write_null_runs(source);
    DatasetHeader *stored = nullptr;
    ASSERT_EQ(eg_dshdr(&stored, (source + ".kss").c_str()), 0) << KSS_error_text();
    // Some sizes divide 12 evenly, as 4 x 4 does with a step of 3; others give fractional steps,
    // such as 12/5 = 2.4 or 12/8 = 1.5, where rounding decides which stored cell is taken.
    const struct { int cells, lines; } grids[] = {{4, 4}, {5, 6}, {8, 8}, {7, 5}, {6, 3}};
    for (const auto &g : grids) {
        SCOPED_TRACE(std::to_string(g.cells) + " x " + std::to_string(g.lines));
        DatasetHeader *h = nullptr;
        cp_dshdr(&h, stored);
        h->rasterinfo.dshdr = stored;
        h->rasterinfo.NrOfCellsPerLine = g.cells;
        h->rasterinfo.NrOfLines = g.lines;
        // 12.0 keeps the division in floating point; 12 / 5 in integers would be 2 and the grid
        // would cover less than the dataset.
        h->rasterinfo.cellinfo.Xdimension = 12.0 / g.cells;
        h->rasterinfo.cellinfo.Ydimension = 12.0 / g.lines;
        MmVDataset *m = nullptr;
        ASSERT_EQ(vds_mmopen(&m, h, 0, g.lines, 0, g.cells, nullptr, 1, CellType_IEEE8ByteReal), 0)
            << KSS_error_text();
        const std::string out = work.file("gdal.bin");
        kestrum_test::checked_command_output(
            "gdal_translate -q -r nearest -of ENVI -outsize " + std::to_string(g.cells) + " " +
            std::to_string(g.lines) + " " + kestrum_test::shell_quote(source) + " " +
            kestrum_test::shell_quote(out) + " 2>&1");
        const std::string want = kestrum_test::read_file(out);
        // The output is raw bytes, one a cell, line after line, which the index y * g.cells + j
        // below relies on.
        ASSERT_EQ(want.size(), static_cast<size_t>(g.cells * g.lines));
        std::vector<double> line(static_cast<size_t>(g.cells));
        void *buffers[] = {line.data()};
        RasterLineSeg *segs[1] = {};
        // The last stored line and cell are never part of a reduced window, so the last line and
        // cell of the grid are left out where GDAL would take them.
        for (int y = 0; y < g.lines - 1; ++y) {
            ASSERT_EQ(vds_mmread(m, buffers, segs, y, 0), 0) << KSS_error_text();
            for (int j = 0; j < g.cells - 1; ++j) {
                // Goes through unsigned char because char may be signed: 144 would otherwise come
                // out as -112.
                const auto v =
                    static_cast<unsigned char>(want[static_cast<size_t>(y * g.cells + j)]);
                EXPECT_EQ(in_segments(segs[0], j), v != 0) << "line " << y << " cell " << j;
                // Values are compared where both sides call the cell valid; what the buffer holds
                // at a null cell is left open.
                if (v != 0 && in_segments(segs[0], j))
                    EXPECT_EQ(line[static_cast<size_t>(j)], v) << "line " << y << " cell " << j;
            }
        }
        vds_mmclose(&m);
        h->rasterinfo.dshdr = nullptr;
        ef_dshdr(h);
    }
    ef_dshdr(stored);
}

TEST_F(LineReader, MissingDatasetFailsWithoutAHandle) {
    DatasetHeader *h = header("ks_u8_lsb");
    safe_free(h->DataFile);
    // The rest of the header stays valid, so the missing data file is what makes the open fail.
    h->DataFile = strsave("/nonexistent/data");
    // A non-null start value, not dereferenced here, shows that a failed vds_mmopen sets the
    // pointer to null itself.
    MmVDataset *m = reinterpret_cast<MmVDataset *>(&h); // overwritten
    EXPECT_NE(vds_mmopen(&m, h, 0, 1, 0, 1, nullptr, 1, CellType_Unsigned8BitInteger), 0);
    EXPECT_EQ(m, nullptr);
    ef_dshdr(h);
}

// A UTM dataset of 60 x 50 cells of 30 m whose cells hold line * 1000 + cell, with its ENVI twin.
void write_utm(const std::string &path) {
    std::string data;
    for (int l = 0; l < 50; ++l)
        for (int c = 0; c < 60; ++c) {
            // The largest value, 49059, is exact in a float, and cells stay below 1000, so line
            // and cell can be recovered by division and remainder.
            const float v = static_cast<float>(l * 1000 + c);
            // Bytes are appended in the order of the host, while both headers declare the low byte
            // first, so the test data presumes a little-endian machine.
            data.append(reinterpret_cast<const char *>(&v), sizeof v);
        }
    kestrum_test::write_file(path, data);
    kestrum_test::write_file(
        path + ".kss",
        "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
        "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
        "\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= \"SUTM55\"\n\t\tCoordinateType\t= EN\n"
        "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n"
        "\t\tCellInfo Begin\n\t\t\tXdimension\t= 30\n\t\t\tYdimension\t= 30\n\t\tCellInfo End\n"
        "\t\tNrOfLines\t= 50\n\t\tNrOfCellsPerLine\t= 60\n\t\tRegistrationCoord Begin\n"
        "\t\t\tEastings\t= 320000\n\t\t\tNorthings\t= 5900000\n\t\tRegistrationCoord End\n"
        "\t\tNrOfBands\t= 1\n\tRasterInfo End\nDatasetHeader End\n");
    // The map info places the upper left corner at the same eastings and northings, with the same
    // 30 m cells and zone, as the header above, so both programs see one georeferenced grid.
    kestrum_test::write_file(path + ".hdr",
                             "ENVI\nsamples = 60\nlines = 50\nbands = 1\nheader offset = 0\n"
                             "data type = 4\ninterleave = bil\nbyte order = 0\n"
                             "map info = {UTM, 1, 1, 320000, 5900000, 30, 30, 55, South, "
                             "WGS-84}\n");
}

// The reader maps geographic cells back to the UTM dataset, once with no flags and once with
// MMREAD_APPROXIMATE, and both results must meet the same tolerance against gdalwarp.
TEST_F(LineReader, RegriddedIntoLatitudeAndLongitudeAgreesWithGdalwarp) {
    TempDir work;
    const std::string source = work.file("utm");
    write_utm(source);
    DatasetHeader *stored = nullptr;
    ASSERT_EQ(eg_dshdr(&stored, (source + ".kss").c_str()), 0) << KSS_error_text();
    // A geographic grid inside the dataset: 40 x 30 cells of 0.0003 degrees.
    const double lon0 = 144.9780, lat0 = -37.0300, step = 0.0003;
    const int cells = 40, lines = 30;
    DatasetHeader *h = nullptr;
    cp_dshdr(&h, stored);
    safe_free(h->coordspace.projection);
    h->coordspace.projection = strsave("GEODETIC");
    h->coordspace.coordinate_type = CoordSys_LL;
    RasterInfo &r = h->rasterinfo;
    r.NrOfCellsPerLine = cells;
    r.NrOfLines = lines;
    r.cellinfo.Xdimension = r.cellinfo.Ydimension = step;
    // The registration coordinate is in radians although the cell size above is in degrees:
    // 144.978 degrees becomes about 2.5303.
    r.RegistrationCoord = {lon0 * M_PI / 180, lat0 * M_PI / 180, 0};
    // Ties that coordinate to the origin of cell (0, 0), the upper left corner also given to
    // gdalwarp.
    r.RegistrationCellX = r.RegistrationCellY = 0;
    r.dshdr = stored; // the dataset as stored
    for (int flags : {0, static_cast<int>(MMREAD_APPROXIMATE)}) {
        MmVDataset *m = nullptr;
        ASSERT_EQ(vds_mmopen(&m, h, 0, lines, 0, cells, nullptr, 1, CellType_IEEE4ByteReal), 0)
            << KSS_error_text();
        std::vector<float> ours;
        std::vector<float> line(cells);
        void *buffers[] = {line.data()};
        for (int y = 0; y < lines; ++y) {
            ASSERT_EQ(vds_mmread(m, buffers, nullptr, y, flags), 0) << KSS_error_text();
            ours.insert(ours.end(), line.begin(), line.end());
        }
        vds_mmclose(&m);
        const std::string out = work.file("gdal.bin");
        char te[256];
        // The order is west, south, east, north. Lines run southwards from lat0, so the south edge
        // is -37.03 - 30 * 0.0003 = -37.039 and the east edge 144.978 + 40 * 0.0003 = 144.99.
        std::snprintf(te, sizeof te, "-te %.10f %.10f %.10f %.10f", lon0, lat0 - lines * step,
                      lon0 + cells * step, lat0);
        int status = 0;
        // Extent and size together force the very grid read above, so results can be compared
        // index by index. The second pass writes to the same file name, hence -overwrite.
        const std::string log = kestrum_test::command_output(
            "gdalwarp -q -overwrite -t_srs EPSG:4326 -r near -et 0.05 " + std::string(te) +
                " -ts " + std::to_string(cells) + " " + std::to_string(lines) + " -of ENVI " +
                kestrum_test::shell_quote(source) + " " + kestrum_test::shell_quote(out) + " 2>&1",
            status);
        ASSERT_EQ(status, 0) << log;
        const std::string bytes = kestrum_test::read_file(out);
        ASSERT_EQ(bytes.size(), ours.size() * sizeof(float));
        int same = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            float g;
            // Copies the bytes out because a string's buffer may not be read through a float
            // pointer.
            std::memcpy(&g, bytes.data() + i * sizeof g, sizeof g);
            // Exact equality is meaningful, as nearest sampling copies stored values without
            // blending them.
            if (g == ours[i]) {
                ++same;
                continue;
            }
            // Otherwise a neighbour of GDAL's cell (values are line * 1000 + cell).
            const int gl = static_cast<int>(g) / 1000, gc = static_cast<int>(g) % 1000;
            const int ol = static_cast<int>(ours[i]) / 1000, oc = static_cast<int>(ours[i]) % 1000;
            EXPECT_LE(std::abs(gl - ol), 1) << i;
            EXPECT_LE(std::abs(gc - oc), 1) << i;
        }
        // Of 1200 cells at least 1188 must be identical; the remaining 12 may differ, by at most
        // one line and one cell, where a centre falls close to a cell border.
        EXPECT_GE(same, static_cast<int>(ours.size() * 99 / 100)) << "flags " << flags;
    }
    h->rasterinfo.dshdr = nullptr;
    ef_dshdr(h);
    ef_dshdr(stored);
}

} // namespace
