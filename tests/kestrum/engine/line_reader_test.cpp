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

#include <string>
#include <utility>
#include <vector>

namespace {

using kestrum_test::kTwinBands;
using kestrum_test::kTwinCells;
using kestrum_test::kTwinLines;
using kestrum_test::TempDir;
using kestrum_test::twin_value;

class LineReader : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        ASSERT_TRUE(kestrum_test::make_test_rasters(dir_->path()));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static DatasetHeader *header(const std::string &name) {
        DatasetHeader *h = nullptr;
        EXPECT_EQ(eg_dshdr(&h, dir_->file(name + ".kss").c_str()), 0) << name << KSS_error_text();
        return h;
    }
    static double as_double(const void *cell, int type) {
        double v = 0;
        convtype1(cell, type, &v, CellType_IEEE8ByteReal);
        return v;
    }
    static TempDir *dir_;
};

TempDir *LineReader::dir_ = nullptr;

TEST_F(LineReader, SingleCellsOfEveryLayout) {
    struct Case {
        const char *name, *code;
        int cells;
    } cases[] = {
        {"ks_s16_msb", "s16", kTwinCells},           {"ks_f64_lsb", "f64", kTwinCells},
        {"aimage_u8_lsb", "u8", kTwinCells},         {"geoscan_s16_msb", "s16", kTwinCells},
        {"ifut_u8", "u8", kestrum_test::kIfutCells}, {"ifut_u16", "u16", kestrum_test::kIfutCells},
    };
    const std::pair<int, int> cells[] = {{0, 0}, {5, 3}, {22, 36}, {11, 1}, {5, 4}, {0, 0}};
    for (const Case &c : cases) {
        for (bool cached : {false, true}) {
            DatasetHeader *h = header(c.name);
            ASSERT_NE(h, nullptr);
            RasterHandle handle{};
            ASSERT_EQ(eo_raster_point(&handle, h), 0) << c.name << KSS_error_text();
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
            ec_raster_point(&handle);
            ef_dshdr(h);
        }
    }
}

TEST_F(LineReader, CachedReadsOutsideTheDatasetGiveTheNullValue) {
    DatasetHeader *h = header("ks_s16_lsb");
    h->rasterinfo.null_value_set = 1;
    h->rasterinfo.NullCellValue = -7;
    RasterHandle handle{};
    ASSERT_EQ(eo_raster_point(&handle, h), 0);
    int16_t store[kTwinBands] = {};
    void *values[kTwinBands] = {&store[0], &store[1], &store[2]};
    uint8_t null_flag = 9;
    for (auto [line, cell] : {std::pair{-1, 0}, {0, -1}, {kTwinLines, 0}, {0, kTwinCells}}) {
        EXPECT_EQ(eg_raster_point_cache_ex(&handle, values, &null_flag, line, cell), 0);
        EXPECT_EQ(store[0], -7);
        EXPECT_EQ(store[2], -7);
        EXPECT_EQ(null_flag, 0);
    }
    // More than 64 distinct cells, then the first again: read again, still right.
    for (int i = 0; i < 70; ++i)
        ASSERT_EQ(eg_raster_point_cache(&handle, values, i % kTwinLines, i % kTwinCells), 0);
    ASSERT_EQ(eg_raster_point_cache(&handle, values, 0, 0), 0);
    EXPECT_EQ(store[1], twin_value("s16", 1, 0, 0));
    ec_raster_point(&handle);
    ef_dshdr(h);
}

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
        EXPECT_EQ(segs[0]->start_cell, 0);
        EXPECT_EQ(segs[0]->end_cell, 19);
    }
    vds_mmclose(&m);
    EXPECT_EQ(m, nullptr);
    ef_dshdr(h);
}

TEST_F(LineReader, ReducedGridTakesEveryOtherStoredCell) {
    DatasetHeader *stored = header("ks_s16_lsb");
    DatasetHeader *h = nullptr;
    cp_dshdr(&h, stored);
    h->rasterinfo.dshdr = stored; // the header's real header: the dataset as stored
    h->rasterinfo.NrOfCellsPerLine = kTwinCells / 2;
    h->rasterinfo.NrOfLines = kTwinLines / 2;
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
    for (int j = 0; j < cells - 1; ++j)
        EXPECT_EQ(out[static_cast<size_t>(j)],
                  twin_value("s16", 1, line, first_cell + static_cast<int>(j * cr)))
            << j;
    vds_mmclose(&m);
    h->rasterinfo.dshdr = nullptr;
    ef_dshdr(h);
    ef_dshdr(stored);
}

TEST_F(LineReader, MissingDatasetFailsWithoutAHandle) {
    DatasetHeader *h = header("ks_u8_lsb");
    safe_free(h->DataFile);
    h->DataFile = strsave("/nonexistent/data");
    MmVDataset *m = reinterpret_cast<MmVDataset *>(&h); // overwritten
    EXPECT_NE(vds_mmopen(&m, h, 0, 1, 0, 1, nullptr, 1, CellType_Unsigned8BitInteger), 0);
    EXPECT_EQ(m, nullptr);
    ef_dshdr(h);
}

} // namespace
