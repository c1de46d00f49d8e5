// Band lines kept between readings: kept lines read as the file reads, cells kept from a line
// serve the same cells only, a changed file, a file written a moment ago and a writable mapping
// are never served from memory, the budget holds, lines too long to keep are read in part, and
// threads share the kept lines.

#include "engine/raster/block_cache.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/raster.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/fmap.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "raster_twins.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using kestrum::engine::RasterBlockReuse;
namespace blocks = kestrum::engine::blocks;
using kestrum_test::TempDir;

constexpr int kBigCells = 1 << 20, kBigLines = 80; // 80 MiB in lines of 1 MiB
constexpr int kLongCells = 5 << 20;                // lines too long to keep

char big_value(int line, int cell) {
    return static_cast<char>(line * 13 + (cell >> 12) + cell % 7);
}

std::string u8_file(int cells, int lines, int bands, char (*value)(int, int, int)) {
    std::string bytes;
    bytes.reserve(size_t(cells) * lines * bands);
    for (int l = 0; l < lines; ++l)
        for (int b = 0; b < bands; ++b)
            for (int c = 0; c < cells; ++c)
                bytes += value(b, l, c);
    return bytes;
}

char small_value(int band, int line, int cell) {
    return static_cast<char>(band * 60 + line * 5 + cell);
}

DatasetHeader *u8_header(const std::string &data, int cells, int lines, int bands) {
    DatasetHeader *made = nullptr, *h = nullptr;
    df_raster_dshdr(&made, data.c_str(), cells, lines, bands, CellType_Unsigned8BitInteger);
    EXPECT_EQ(ep_dshdr(made, (data + ".kss").c_str()), 0) << KSS_error_text();
    ef_dshdr(made);
    EXPECT_EQ(eg_dshdr(&h, (data + ".kss").c_str()), 0) << KSS_error_text();
    return h;
}

// Every byte of a band line differs from the bytes beside it and from its place in other lines.
char spaced_value(int band, int line, int byte) {
    return static_cast<char>(byte * 29 + line * 7 + band * 101 + (byte >> 8));
}

constexpr int kSpacedCells = 301, kSpacedLines = 3;

// The files of evenly spaced readings: cells of 1, 2 and 4 bytes, two bands.
struct SpacedFile {
    const char *name;
    int32_t cell_type, byte_order, size;
} const kSpacedFiles[] = {
    {"spaced_u8", CellType_Unsigned8BitInteger, ByteOrder_LSBFirst, 1},
    {"spaced_u16", CellType_Unsigned16BitInteger, ByteOrder_LSBFirst, 2},
    {"spaced_u32", CellType_Unsigned32BitInteger, ByteOrder_MSBFirst, 4},
};

class RasterReuse : public kestrum_test::TwinRasters {
  protected:
    // The twins and the files below are written once, then left to settle: lines of a file
    // changed within the last two seconds are never kept.
    static void SetUpTestSuite() {
        TwinRasters::SetUpTestSuite();
        dir_ = new TempDir;
        for (int i = 0; i < 3; ++i)
            kestrum_test::write_file(small(i), u8_file(9, 6, 3, small_value));
        kestrum_test::write_file(mapped(), u8_file(9, 6, 3, small_value));
        std::string big(size_t(kBigCells) * kBigLines, '\0');
        std::string row(kBigCells, '\0');
        for (int c = 0; c < kBigCells; ++c)
            row[size_t(c)] = big_value(0, c);
        for (int l = 0; l < kBigLines; ++l)
            for (int c = 0; c < kBigCells; ++c)
                big[size_t(l) * kBigCells + size_t(c)] = static_cast<char>(row[size_t(c)] + l * 13);
        kestrum_test::write_file(dir_->file("big"), big);
        kestrum_test::write_file(dir_->file("long"), big.substr(0, size_t(kLongCells) * 2));
        for (const SpacedFile &f : kSpacedFiles) {
            const std::string data = dir_->file(f.name);
            kestrum_test::write_file(data,
                                     u8_file(kSpacedCells * f.size, kSpacedLines, 2, spaced_value));
            DatasetHeader *made = nullptr;
            df_raster_dshdr(&made, data.c_str(), kSpacedCells, kSpacedLines, 2, f.cell_type);
            made->ByteOrder = f.byte_order;
            EXPECT_EQ(ep_dshdr(made, (data + ".kss").c_str()), 0) << KSS_error_text();
            ef_dshdr(made);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        TwinRasters::TearDownTestSuite();
    }
    static std::string small(int i) { return dir_->file("small" + std::to_string(i)); }
    static std::string mapped() { return dir_->file("mapped"); }
    static std::string big() { return dir_->file("big"); }
    static std::string window(DatasetHeader *h, int x, int y, int w, int l,
                              const std::vector<int> &bands) {
        int lines = 0;
        std::string out = kestrum_test::vds_window(h, x, y, w, l, bands, &lines);
        EXPECT_EQ(lines, l);
        return out;
    }
    static TempDir *dir_;
};

TempDir *RasterReuse::dir_ = nullptr;

TEST_F(RasterReuse, KeptLinesReadAsTheFileReads) {
    struct Window {
        int x, y, w, l;
        std::vector<int> bands;
    } windows[] = {
        {0, 0, kestrum_test::kTwinCells, kestrum_test::kTwinLines, {1, 2, 3}},
        {5, 3, 19, 11, {1, 3}},
        {36, 22, 1, 1, {2, 2}},
        {2, 4, 33, 5, {3}},
    };
    for (const char *name : {"ks_u8_lsb", "ks_s16_msb", "ks_f64_lsb", "geoscan_s16_msb"}) {
        DatasetHeader *h = header(name);
        ASSERT_NE(h, nullptr);
        for (const Window &w : windows) {
            const std::string direct = window(h, w.x, w.y, w.w, w.l, w.bands);
            ASSERT_FALSE(direct.empty()) << name;
            RasterBlockReuse reuse;
            const blocks::Counts before = blocks::counts();
            EXPECT_TRUE(window(h, w.x, w.y, w.w, w.l, w.bands) == direct) << name << " " << w.x;
            const blocks::Counts between = blocks::counts();
            EXPECT_TRUE(window(h, w.x, w.y, w.w, w.l, w.bands) == direct) << name << " " << w.x;
            const blocks::Counts after = blocks::counts();
            const uint64_t band_lines = uint64_t(w.l) * w.bands.size();
            EXPECT_EQ(between.hits + between.misses - before.hits - before.misses, band_lines);
            EXPECT_EQ(after.hits - between.hits, band_lines) << name << " " << w.x;
        }
        ef_dshdr(h);
    }
}

// Headers of one file that differ in the length of its band lines share none of its kept lines:
// a line kept shorter is not read past its end for a longer one at the same place.
TEST_F(RasterReuse, LinesOfOtherLengthsAtOnePlaceAreTheirOwn) {
    TempDir work;
    const std::string data = dir_->file("spaced_u8");
    DatasetHeader *views[2] = {};
    for (int k = 0; k < 2; ++k) {
        DatasetHeader *made = nullptr;
        df_raster_dshdr(&made, data.c_str(), k == 0 ? 100 : kSpacedCells, 1, 1,
                        CellType_Unsigned8BitInteger);
        ASSERT_EQ(ep_dshdr(made, work.file(std::to_string(k) + ".kss").c_str()), 0);
        ef_dshdr(made);
        ASSERT_EQ(eg_dshdr(&views[k], work.file(std::to_string(k) + ".kss").c_str()), 0);
    }
    RasterBlockReuse reuse;
    for (int k : {0, 1, 0, 1}) {
        const int cells = k == 0 ? 100 : kSpacedCells;
        std::string want;
        for (int c = 0; c < cells; ++c)
            want += spaced_value(0, 0, c);
        EXPECT_TRUE(window(views[k], 0, 0, cells, 1, {1}) == want) << cells << " cells";
    }
    for (DatasetHeader *h : views)
        ef_dshdr(h);
}

// Single cells of the kept lines: every cell asked for (out of order, repeated, up to the
// window's last) is the cell of the whole line read through the window, bytes reversed where the
// file's order differs; a handle that keeps no lines reads whole lines only.
TEST_F(RasterReuse, CellsOfKeptLinesAreTheCellsOfTheWholeLines) {
    const std::vector<int32_t> positions{18, 0, 7, 7, 3, 12};
    for (const char *name :
         {"ks_u8_lsb", "ks_s16_msb", "ks_u32_msb", "ks_f64_lsb", "geoscan_s16_msb"}) {
        DatasetHeader *h = header(name);
        ASSERT_NE(h, nullptr);
        for (int mode : {1, 2}) {
            char one[] = "1", three[] = "3", two[] = "2";
            char *list[] = {one, three};
            char *range[] = {two};
            RasterHandle direct{}, kept{};
            ASSERT_EQ(eo_raster(&direct, h, 3, 11, 5, 19, mode, 2, mode == 1 ? list : range), 0);
            RasterBlockReuse reuse;
            ASSERT_EQ(eo_raster(&kept, h, 3, 11, 5, 19, mode, 2, mode == 1 ? list : range), 0);
            const size_t size = size_t(kept.cellsizeof);
            std::vector<unsigned char> whole(2 * 19 * size), cells(2 * positions.size() * size);
            void *wholes[] = {whole.data(), whole.data() + 19 * size};
            void *picks[] = {cells.data(), cells.data() + positions.size() * size};
            EXPECT_EQ(eg_raster_cells(&direct, picks, 4, positions.data(), 6, 18, 0), -1) << name;
            for (int line : {4, 13, 4}) {
                ASSERT_EQ(direct.read_lines(&direct, wholes, line, 1), 0) << name;
                ASSERT_EQ(eg_raster_cells(&kept, picks, line, positions.data(), 6, 18, 0), 0)
                    << name;
                for (int b = 0; b < 2; ++b)
                    for (size_t j = 0; j < positions.size(); ++j)
                        EXPECT_EQ(std::memcmp(static_cast<unsigned char *>(picks[b]) + j * size,
                                              static_cast<unsigned char *>(wholes[b]) +
                                                  size_t(positions[j]) * size,
                                              size),
                                  0)
                            << name << " mode " << mode << " line " << line << " band " << b
                            << " cell " << positions[j];
            }
            // Past the window or the dataset: a failed read, not a whole-line reading.
            EXPECT_GT(eg_raster_cells(&kept, picks, 4, positions.data(), 6, 19, 0), 0) << name;
            EXPECT_GT(
                eg_raster_cells(&kept, picks, kestrum_test::kTwinLines, positions.data(), 6, 18, 0),
                0)
                << name;
            ec_raster(&direct);
            ec_raster(&kept);
        }
        ef_dshdr(h);
    }
}

// Evenly spaced cells, as reduced readings take them (every second, fourth or eighth cell and
// others), are the cells of the whole line: every spacing from every place within the memory
// words, runs shorter and longer than sixty-four bytes, windows from the first cell and from
// cell 3, up to the line's last cell (never reading past it), bytes reversed where the file's
// order differs.
TEST_F(RasterReuse, EvenlySpacedCellsAreTheCellsOfTheWholeLines) {
    for (const SpacedFile &f : kSpacedFiles) {
        DatasetHeader *h = nullptr;
        ASSERT_EQ(eg_dshdr(&h, (dir_->file(f.name) + ".kss").c_str()), 0) << KSS_error_text();
        for (int x : {0, 3}) {
            const int cells = kSpacedCells - x;
            char one[] = "1";
            char *range[] = {one};
            RasterHandle direct{}, kept{};
            ASSERT_EQ(eo_raster(&direct, h, 0, kSpacedLines, x, cells, 2, 2, range), 0);
            RasterBlockReuse reuse;
            ASSERT_EQ(eo_raster(&kept, h, 0, kSpacedLines, x, cells, 2, 2, range), 0);
            const size_t size = size_t(f.size);
            std::vector<unsigned char> whole(2 * size_t(cells) * size), cells_out(whole.size());
            void *wholes[] = {whole.data(), whole.data() + size_t(cells) * size};
            void *picks[] = {cells_out.data(), cells_out.data() + size_t(cells) * size};
            ASSERT_EQ(direct.read_lines(&direct, wholes, 1, 1), 0) << f.name;
            for (int step : {1, 2, 3, 4, 5, 8, 9}) {
                std::vector<std::pair<int, int>> runs; // first cell, count
                for (int first : {0, 1, 2, 3, 5, 7})
                    for (int count : {1, 2, 7, 16, 33, cells})
                        runs.emplace_back(first, count);
                // Runs of whole blocks of sixty-four bytes that end at the line's last cell.
                for (int count : {16, 32})
                    if (cells - 1 - (count - 1) * step >= 0)
                        runs.emplace_back(cells - 1 - (count - 1) * step, count);
                for (const auto &[first, count] : runs) {
                    std::vector<int32_t> even;
                    for (int j = 0; j < count && first + j * step < cells; ++j)
                        even.push_back(first + j * step);
                    // The run with its spacing not told and told, and with one cell out of
                    // step, early (not told) or last (told the step it had: not taken).
                    struct Case {
                        std::vector<int32_t> positions;
                        int32_t told;
                    };
                    std::vector<Case> cases{{even, 0}, {even, step}};
                    for (size_t at : {size_t(20), even.size() - 1})
                        if (even.size() > 20) {
                            cases.push_back({even, at == 20 ? 0 : step});
                            int32_t &moved = cases.back().positions[at];
                            moved = moved > 0 ? moved - 1 : 1;
                        }
                    for (const auto &[positions, told] : cases) {
                        const auto n = static_cast<int32_t>(positions.size());
                        const std::string what =
                            std::string(f.name) + " x " + std::to_string(x) + " step " +
                            std::to_string(step) + " told " + std::to_string(told) + " first " +
                            std::to_string(first) + " count " + std::to_string(n) +
                            (positions != even ? " uneven" : "");
                        const int32_t last = *std::max_element(positions.begin(), positions.end());
                        std::fill(cells_out.begin(), cells_out.end(), 0);
                        ASSERT_EQ(eg_raster_cells(&kept, picks, 1, positions.data(), n, last, told),
                                  0)
                            << what;
                        for (int b = 0; b < 2; ++b)
                            for (int32_t j = 0; j < n; ++j)
                                ASSERT_EQ(std::memcmp(static_cast<unsigned char *>(picks[b]) +
                                                          size_t(j) * size,
                                                      static_cast<unsigned char *>(wholes[b]) +
                                                          size_t(positions[size_t(j)]) * size,
                                                      size),
                                          0)
                                    << what << " band " << b << " cell " << j;
                    }
                }
            }
            ec_raster(&direct);
            ec_raster(&kept);
        }
        ef_dshdr(h);
    }
}

// The positions of one array, changed between the lines read (the spacing told, then another
// spacing told, then a step told that the new positions contradict, then uneven and not told):
// each line takes the cells its positions name at its reading.
TEST_F(RasterReuse, PositionsChangedBetweenLinesAreTakenAsTheyAre) {
    DatasetHeader *h = nullptr;
    ASSERT_EQ(eg_dshdr(&h, (dir_->file("spaced_u8") + ".kss").c_str()), 0) << KSS_error_text();
    char one[] = "1";
    char *range[] = {one};
    RasterHandle direct{}, kept{};
    ASSERT_EQ(eo_raster(&direct, h, 0, kSpacedLines, 0, kSpacedCells, 2, 2, range), 0);
    RasterBlockReuse reuse;
    ASSERT_EQ(eo_raster(&kept, h, 0, kSpacedLines, 0, kSpacedCells, 2, 2, range), 0);
    constexpr int32_t kCount = 36;
    std::vector<unsigned char> whole(2 * size_t(kSpacedCells)), cells(2 * kCount);
    void *wholes[] = {whole.data(), whole.data() + kSpacedCells};
    void *picks[] = {cells.data(), cells.data() + kCount};
    std::vector<int32_t> positions(kCount);
    const auto space = [&](int32_t first, int32_t step) {
        for (size_t j = 0; j < positions.size(); ++j)
            positions[j] = first + int32_t(j) * step;
    };
    struct Reading {
        int line;
        std::function<void()> change;
        int32_t told;
    } const readings[] = {
        {0, [&] { space(1, 4); }, 4}, {1, [&] { space(2, 2); }, 2},
        {2, [&] { space(3, 2); }, 4}, {0, [&] { positions[30] += 1; }, 0},
        {1, [&] { space(0, 8); }, 0},
    };
    for (const Reading &r : readings) {
        r.change();
        const int32_t last = *std::max_element(positions.begin(), positions.end());
        ASSERT_EQ(direct.read_lines(&direct, wholes, r.line, 1), 0);
        ASSERT_EQ(eg_raster_cells(&kept, picks, r.line, positions.data(), kCount, last, r.told), 0);
        for (int b = 0; b < 2; ++b)
            for (size_t j = 0; j < positions.size(); ++j)
                ASSERT_EQ(cells[size_t(b) * kCount + j],
                          whole[size_t(b) * kSpacedCells + size_t(positions[j])])
                    << "line " << r.line << " told " << r.told << " band " << b << " cell " << j;
    }
    ec_raster(&direct);
    ec_raster(&kept);
    ef_dshdr(h);
}

// Evenly spaced cells read again are copied from the cells kept from the reading before; a
// reading that differs in any of what its cells are (first cell, spacing, count, window, cell
// size, or positions evenly spaced in part only) takes them from the line, and its own cells
// when it is read again.
TEST_F(RasterReuse, KeptCellsServeTheSameCellsOnly) {
    // The 2-byte file also seen as bytes: the same band lines in cells of 1 and 2 bytes.
    TempDir work;
    const std::string data = dir_->file("spaced_u16"), as_bytes = work.file("bytes.kss");
    DatasetHeader *made = nullptr, *bytes = nullptr, *words = nullptr;
    df_raster_dshdr(&made, data.c_str(), 2 * kSpacedCells, kSpacedLines, 2,
                    CellType_Unsigned8BitInteger);
    ASSERT_EQ(ep_dshdr(made, as_bytes.c_str()), 0) << KSS_error_text();
    ef_dshdr(made);
    ASSERT_EQ(eg_dshdr(&bytes, as_bytes.c_str()), 0) << KSS_error_text();
    ASSERT_EQ(eg_dshdr(&words, (data + ".kss").c_str()), 0) << KSS_error_text();
    RasterBlockReuse reuse;
    struct View {
        DatasetHeader *h;
        int x, size;
        RasterHandle r;
    } views[] = {{bytes, 0, 1, {}}, {bytes, 3, 1, {}}, {words, 0, 2, {}}};
    char one[] = "1";
    char *range[] = {one};
    for (View &v : views)
        ASSERT_EQ(eo_raster(&v.r, v.h, 0, kSpacedLines, v.x, 2 * kSpacedCells / v.size - v.x, 2, 2,
                            range),
                  0);
    const auto spaced = [](int32_t first, int32_t step, int32_t count) {
        std::vector<int32_t> p(static_cast<size_t>(count));
        for (int32_t j = 0; j < count; ++j)
            p[size_t(j)] = first + j * step;
        return p;
    };
    struct Reading {
        const char *what;
        int view;
        std::vector<int32_t> positions;
        int32_t told;
    };
    const Reading same{"same", 0, spaced(1, 4, 40), 4};
    std::vector<Reading> others{
        {"first cell", 0, spaced(2, 4, 40), 4},    {"spacing", 0, spaced(1, 5, 40), 5},
        {"count", 0, spaced(1, 4, 41), 4},         {"window", 1, same.positions, 4},
        {"cell size", 2, same.positions, 4},       {"one out of step", 0, same.positions, 0},
        {"last out of step", 0, same.positions, 4}};
    others[5].positions[20] += 1;
    others[6].positions.back() += 1;
    // Each cell is the file's, whatever the reading copies; the band lines whose cells were
    // copied as kept.
    const auto read = [&](const Reading &r) {
        View &v = views[r.view];
        const auto n = static_cast<int32_t>(r.positions.size());
        const size_t size = size_t(v.size);
        std::vector<unsigned char> out(2 * size_t(n) * size);
        void *cells[] = {out.data(), out.data() + size_t(n) * size};
        const uint64_t before = blocks::counts().pick_hits;
        const int32_t last = *std::max_element(r.positions.begin(), r.positions.end());
        EXPECT_EQ(eg_raster_cells(&v.r, cells, 2, r.positions.data(), n, last, r.told), 0)
            << r.what;
        const uint64_t copied = blocks::counts().pick_hits - before;
        for (int b = 0; b < 2; ++b)
            for (size_t j = 0; j < size_t(n); ++j)
                for (size_t t = 0; t < size; ++t)
                    EXPECT_EQ(out[(size_t(b) * size_t(n) + j) * size + t],
                              static_cast<unsigned char>(spaced_value(
                                  b, 2, int((size_t(v.x) + size_t(r.positions[j])) * size + t))))
                        << r.what << " band " << b << " cell " << j << " copied " << copied;
        return copied;
    };
    for (const Reading &other : others) {
        read(same);
        EXPECT_EQ(read(same), 2u) << "the cells were not kept, before " << other.what;
        EXPECT_EQ(read(other), 0u) << other.what << ": the cells of another reading were copied";
        // Read again: its own cells, which took the place of the first reading's.
        read(other);
    }
    for (View &v : views)
        ec_raster(&v.r);
    ef_dshdr(bytes);
    ef_dshdr(words);
}

// A reduced reading through the engine takes its cells from the kept lines: the values equal a
// reading that keeps no lines, the first time (lines read then) and from memory.
TEST_F(RasterReuse, ReducedReadingsOfKeptLinesEqualThoseOfTheFile) {
    {
        kestrum_test::EnvGuard machine("KSM_MACHINE_TYPE", "linux");
        ASSERT_EQ(PE_initialise("raster_reuse_test"), 0);
    }
    TempDir work;
    for (const char *name : {"ks_u8_lsb", "ks_s16_msb", "ks_f32_msb"}) {
        const std::string alg = work.file(std::string(name) + ".alg");
        std::string text =
            "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"test\"\n"
            "\tCoordinateSpace Begin\n\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n"
            "\t\tCoordinateType\t= RAW\n\tCoordinateSpace End\n\tTopLeftCorner Begin\n"
            "\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n\tTopLeftCorner End\n"
            "\tBottomRightCorner Begin\n\t\tMetersX\t= 37\n\t\tMetersY\t= 23\n"
            "\tBottomRightCorner End\n\tSuperSampling\t= NearestNeighbour\n"
            "\tOutputType\t= IEEE8ByteReal\n\tNullValue\t= -9999\n\tSurface Begin\n"
            "\t\tName\t= \"values\"\n\t\tColorMode\t= DATASET\n";
        for (int band : {3, 1})
            text += "\t\tStream Begin\n\t\t\tType\t= Pseudo\n\t\t\tDescription\t= \"b" +
                    std::to_string(band) + "\"\n\t\t\tDataset\t= \"" + path(name) +
                    ".kss\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n"
                    "\t\t\tStreamInput End\n\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"INPUT1\"\n"
                    "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n"
                    "\t\t\t\t\tBandNumber\t= " +
                    std::to_string(band) +
                    "\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\tStream End\n";
        kestrum_test::write_file(alg, text + "\tSurface End\nAlgorithm End\n");
        Algorithm *a = nullptr;
        ASSERT_EQ(eg_algorithm_with_transients(&a, alg.c_str()), 0) << KSS_error_text();
        a->OutputWidth = a->CanvasWidth = 11;
        a->OutputHeight = a->CanvasHeight = 7;
        const auto read = [&] {
            char *error = nullptr;
            VDataset *vds = vds_open_alg_tods(a, &error, nullptr, nullptr);
            EXPECT_NE(vds, nullptr) << (error ? error : "");
            safe_free(error);
            std::vector<double> out, line(2 * 11);
            void *buffers[] = {line.data(), line.data() + 11};
            for (int y = 0; vds != nullptr && y < 7; ++y) {
                EXPECT_EQ(vds_read(vds, buffers, nullptr, 0), 0) << vds_error_text(vds);
                out.insert(out.end(), line.begin(), line.end());
            }
            vds_close(&vds);
            return out;
        };
        const std::vector<double> direct = read();
        ASSERT_EQ(direct.size(), 2u * 11 * 7);
        // Cell 18 of line 11 of band 3 is the sampled cell under the middle of the output.
        EXPECT_EQ(direct[3 * 22 + 5],
                  kestrum_test::twin_value(
                      std::string(name).substr(3, std::string(name).find('_', 3) - 3), 2, 11, 18))
            << name;
        RasterBlockReuse reuse;
        const uint64_t hits = blocks::counts().hits;
        EXPECT_EQ(read(), direct) << name << ", lines read";
        EXPECT_EQ(read(), direct) << name << ", lines kept";
        EXPECT_GE(blocks::counts().hits, hits + 14) << name;
        ef_algorithm(a);
    }
}

TEST_F(RasterReuse, ChangedFilesAreReadAgain) {
    TempDir work;
    struct Change {
        const char *what;
        void (*make)(const std::string &data, const std::string &bytes);
    } changes[] = {{"written in place",
                    [](const std::string &data, const std::string &bytes) {
                        FILE *f = std::fopen(data.c_str(), "r+b");
                        ASSERT_NE(f, nullptr);
                        std::fwrite(bytes.data(), 1, bytes.size(), f);
                        std::fclose(f);
                    }},
                   {"replaced",
                    [](const std::string &data, const std::string &bytes) {
                        kestrum_test::write_file(data + ".new", bytes);
                        ASSERT_EQ(std::rename((data + ".new").c_str(), data.c_str()), 0);
                    }},
                   {"cut short", [](const std::string &data, const std::string &bytes) {
                        kestrum_test::write_file(data, bytes.substr(0, bytes.size() - 9));
                    }}};
    // Each file read twice (its lines kept), then changed; read at once (a fresh change) and
    // again once the change has settled, when only the file's size and times tell it. Every
    // second cell of the first line is read as well, twice before the change (the cells kept):
    // none at all (-1) while the change is fresh, the file's after it.
    const int32_t positions[] = {0, 2, 4, 6, 8};
    const auto cells = [&](DatasetHeader *h, int *rc) {
        RasterHandle r{};
        char one[] = "1";
        char *range[] = {one};
        std::string out(15, '\0');
        void *to[] = {out.data(), out.data() + 5, out.data() + 10};
        EXPECT_EQ(eo_raster(&r, h, 0, 6, 0, 9, 2, 3, range), 0) << KSS_error_text();
        *rc = eg_raster_cells(&r, to, 0, positions, 5, 8, 2);
        ec_raster(&r);
        return out;
    };
    const auto cells_of = [&](const std::string &bytes) {
        std::string out;
        for (int b = 0; b < 3; ++b)
            for (int32_t p : positions)
                out += bytes[size_t(b) * 9 + size_t(p)];
        return out;
    };
    RasterBlockReuse reuse;
    std::vector<DatasetHeader *> headers;
    std::vector<std::string> changed;
    int i = 0;
    for (const Change &change : changes) {
        DatasetHeader *h = u8_header(small(i++), 9, 6, 3);
        headers.push_back(h);
        const std::string before = window(h, 0, 0, 9, 6, {1, 2, 3});
        ASSERT_TRUE(before == u8_file(9, 6, 3, small_value));
        const uint64_t hits = blocks::counts().hits;
        ASSERT_TRUE(window(h, 0, 0, 9, 6, {1, 2, 3}) == before);
        ASSERT_EQ(blocks::counts().hits, hits + 18) << change.what << ": the lines were not kept";
        int rc = 0;
        EXPECT_EQ(cells(h, &rc), cells_of(before)) << change.what;
        const uint64_t copied = blocks::counts().pick_hits;
        EXPECT_EQ(cells(h, &rc), cells_of(before)) << change.what;
        ASSERT_EQ(blocks::counts().pick_hits, copied + 3) << change.what << ": cells not kept";
        std::string bytes = before;
        for (char &c : bytes)
            c = static_cast<char>(c ^ 0x5a);
        change.make(h->DataFile, bytes);
        changed.push_back(bytes);
    }
    for (int settled = 0; settled < 2; ++settled) {
        if (settled)
            std::this_thread::sleep_for(std::chrono::milliseconds(2100));
        for (size_t k = 0; k < headers.size(); ++k) {
            int lines = 0;
            const std::string now =
                kestrum_test::vds_window(headers[k], 0, 0, 9, 6, {1, 2, 3}, &lines);
            if (std::strcmp(changes[k].what, "cut short") == 0)
                EXPECT_EQ(lines, 5) << changes[k].what << ", settled " << settled;
            else
                EXPECT_TRUE(now == changed[k]) << changes[k].what << ", settled " << settled;
            int rc = 0;
            const std::string picked = cells(headers[k], &rc);
            EXPECT_EQ(rc, settled ? 0 : -1) << changes[k].what;
            if (rc == 0)
                EXPECT_EQ(picked, cells_of(changed[k])) << changes[k].what << ", settled";
        }
    }
    for (DatasetHeader *h : headers)
        ef_dshdr(h);
}

TEST_F(RasterReuse, FreshFilesAndWritableMappingsAreNotKept) {
    TempDir work;
    const std::string fresh = work.file("fresh");
    kestrum_test::write_file(fresh, u8_file(9, 6, 3, small_value));
    DatasetHeader *h = u8_header(fresh, 9, 6, 3);
    RasterBlockReuse reuse;
    blocks::Counts before = blocks::counts();
    EXPECT_TRUE(window(h, 0, 0, 9, 6, {1, 2, 3}) == u8_file(9, 6, 3, small_value));
    EXPECT_TRUE(window(h, 0, 0, 9, 6, {1, 2, 3}) == u8_file(9, 6, 3, small_value));
    blocks::Counts after = blocks::counts();
    EXPECT_EQ(after.hits + after.misses, before.hits + before.misses) << "a fresh file was kept";
    ef_dshdr(h);

    h = u8_header(mapped(), 9, 6, 3);
    const std::string first = window(h, 0, 0, 9, 6, {1, 2, 3});
    ASSERT_TRUE(first == u8_file(9, 6, 3, small_value));
    // While a writable view is open nothing is served from memory; closing one forgets what was
    // kept, as a change through it need not reach the file's times.
    for (bool write : {false, true}) {
        FMAP_FD fd{-1, -1};
        char *error = nullptr;
        auto *view =
            static_cast<char *>(ksm_fmap(mapped().c_str(), "w", 9 * 6 * 3, 0, &fd, &error));
        ASSERT_NE(view, nullptr) << (error ? error : "");
        before = blocks::counts();
        EXPECT_TRUE(window(h, 0, 0, 9, 6, {1, 2, 3}) == first);
        after = blocks::counts();
        EXPECT_EQ(after.hits, before.hits) << "served while a writable mapping was open";
        if (write)
            view[0] = 'x';
        ASSERT_EQ(ksm_funmap(view, 9 * 6 * 3, &fd, 0, &error), 1);
        before = blocks::counts();
        const std::string now = window(h, 0, 0, 9, 6, {1, 2, 3});
        after = blocks::counts();
        EXPECT_EQ(now[0], write ? 'x' : first[0]);
        EXPECT_EQ(after.hits, before.hits) << "served lines kept before a writable mapping";
        if (!write) {
            // Once no mapping is open the lines are kept again.
            EXPECT_TRUE(window(h, 0, 0, 9, 6, {1, 2, 3}) == first);
            EXPECT_EQ(blocks::counts().hits, after.hits + 18);
        }
    }
    ef_dshdr(h);
}

TEST_F(RasterReuse, TheBudgetHoldsAndKeptLinesStayRight) {
    DatasetHeader *h = u8_header(big(), kBigCells, kBigLines, 1);
    RasterBlockReuse reuse;
    uint64_t hits = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            hits = blocks::counts().hits;
        RasterHandle r{};
        char band[] = "1";
        char *bands[] = {band};
        ASSERT_EQ(eo_raster(&r, h, 0, kBigLines, 0, kBigCells, 1, 1, bands), 0) << KSS_error_text();
        ASSERT_NE(r.block_source, nullptr);
        std::vector<char> line(kBigCells);
        // Forward, then backward: the second pass finds the lines the budget kept.
        for (int i = 0; i < kBigLines; ++i) {
            const int l = pass == 0 ? i : kBigLines - 1 - i;
            void *buffers[] = {line.data()};
            ASSERT_EQ(r.read_lines(&r, buffers, l, 1), 0);
            for (int c : {0, 4095, 4096, 777777, kBigCells - 1})
                ASSERT_EQ(line[size_t(c)], big_value(l, c)) << "line " << l << " cell " << c;
            EXPECT_LE(blocks::counts().bytes, size_t{64} << 20);
        }
        ec_raster(&r);
    }
    EXPECT_GE(blocks::counts().hits - hits, uint64_t{40}) << "the budget's lines were not kept";
    ef_dshdr(h);
}

// Lines with their kept cells (every second cell: half a line more) within the budget, the cells
// of the lines kept served again, and the bytes counted those of the lines and their cells.
TEST_F(RasterReuse, TheBudgetHoldsWithKeptCells) {
    DatasetHeader *h = u8_header(big(), kBigCells, kBigLines, 1);
    RasterBlockReuse reuse;
    RasterHandle r{};
    char band[] = "1";
    char *bands[] = {band};
    ASSERT_EQ(eo_raster(&r, h, 0, kBigLines, 0, kBigCells, 1, 1, bands), 0) << KSS_error_text();
    constexpr int32_t kCount = kBigCells / 2;
    std::vector<int32_t> positions(kCount);
    for (int32_t j = 0; j < kCount; ++j)
        positions[size_t(j)] = 2 * j + 1;
    std::vector<char> cells(kCount);
    void *to[] = {cells.data()};
    uint64_t copied = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            copied = blocks::counts().pick_hits;
        for (int i = 0; i < kBigLines; ++i) {
            const int l = pass == 0 ? i : kBigLines - 1 - i;
            ASSERT_EQ(eg_raster_cells(&r, to, l, positions.data(), kCount, kBigCells - 1, 2), 0);
            for (int j : {0, 2047, 2048, 388888, kCount - 1})
                ASSERT_EQ(cells[size_t(j)], big_value(l, 2 * j + 1)) << "line " << l << " " << j;
            EXPECT_LE(blocks::counts().bytes, size_t{64} << 20);
        }
    }
    EXPECT_GE(blocks::counts().pick_hits - copied, uint64_t{20}) << "the cells were not kept";
    // Fewer cells of the line read last: its kept cells give way to them.
    const size_t before = blocks::counts().bytes;
    ASSERT_EQ(eg_raster_cells(&r, to, 0, positions.data(), kCount / 2, kBigCells / 2, 2), 0);
    EXPECT_EQ(before - blocks::counts().bytes, size_t(kCount - kCount / 2));
    ec_raster(&r);
    ef_dshdr(h);
}

TEST_F(RasterReuse, LinesTooLongToKeepAreReadInPart) {
    DatasetHeader *h = u8_header(dir_->file("long"), kLongCells, 2, 1);
    RasterBlockReuse reuse;
    const blocks::Counts before = blocks::counts();
    for (int pass = 0; pass < 2; ++pass) {
        const std::string got = window(h, kBigCells + 5, 0, 300, 2, {1});
        ASSERT_EQ(got.size(), 600u);
        for (int l = 0; l < 2; ++l)
            for (int c = 0; c < 300; ++c) {
                // The file's bytes follow the big file's lines of 1 MiB.
                const size_t at = size_t(l) * kLongCells + size_t(kBigCells) + 5 + size_t(c);
                ASSERT_EQ(got[size_t(l) * 300 + size_t(c)],
                          big_value(int(at / kBigCells), int(at % kBigCells)))
                    << l << " " << c;
            }
    }
    const blocks::Counts after = blocks::counts();
    EXPECT_EQ(after.hits + after.misses, before.hits + before.misses);
    ef_dshdr(h);
}

TEST_F(RasterReuse, ThreadsShareKeptLines) {
    DatasetHeader *h = header("ks_u16_lsb");
    ASSERT_NE(h, nullptr);
    const std::string direct =
        window(h, 0, 0, kestrum_test::kTwinCells, kestrum_test::kTwinLines, {1, 2, 3});
    std::vector<std::thread> readers;
    std::vector<int> right(4, 0);
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            RasterBlockReuse reuse;
            for (int i = 0; i < 20; ++i) {
                int lines = 0;
                right[size_t(t)] +=
                    kestrum_test::vds_window(h, 0, 0, kestrum_test::kTwinCells,
                                             kestrum_test::kTwinLines, {1, 2, 3}, &lines) == direct;
            }
        });
    for (std::thread &r : readers)
        r.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(right[size_t(t)], 20) << "thread " << t;
    ef_dshdr(h);
}

} // namespace
