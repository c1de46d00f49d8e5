// Raster access: windows and band lists of every raw layout read as GDAL reads their ENVI twins,
// the writers against GDAL's copy, and the refusals.

#include "kestrum/engine/raster.h"
#include "kestrum/engine/vds.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "raster_twins.h"
#include "system_call_override.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using kestrum_test::TempDir;

class RasterAccess : public kestrum_test::TwinRasters {
  protected:
    // Every line of a window through vds_open and vds_read; past the last line reads stay -1.
    static std::string read_window(DatasetHeader *h, int x, int y, int w, int l,
                                   const std::vector<int> &bands) {
        int lines = 0;
        std::string out = kestrum_test::vds_window(h, x, y, w, l, bands, &lines);
        EXPECT_EQ(lines, l);
        return out;
    }
};

TEST_F(RasterAccess, WindowsAndBandListsEqualGdalOfTheTwins) {
    std::vector<std::string> rasters;
    for (const char *type : {"u8", "u16", "u32", "s8", "s16", "s32", "f32", "f64"})
        for (const char *order : {"msb", "lsb"})
            rasters.push_back(std::string("ks_") + type + "_" + order);
    for (const char *type : {"u8", "s16"})
        for (const char *order : {"msb", "lsb"}) {
            rasters.push_back(std::string("aimage_") + type + "_" + order);
            rasters.push_back(std::string("geoscan_") + type + "_" + order);
        }
    struct Window {
        int x, y, w, l;
        std::vector<int> bands;
    } windows[] = {
        {0, 0, kestrum_test::kTwinCells, kestrum_test::kTwinLines, {1, 2, 3}},
        {5, 3, 19, 11, {1, 3}},
        {36, 22, 1, 1, {2, 2}},
        {1, 7, 30, 2, {3}},
        {2, 4, 33, 5, {1, 2}},
        {0, 9, kestrum_test::kTwinCells, 3, {2, 3}},
    };
    TempDir work;
    for (const std::string &name : rasters) {
        DatasetHeader *h = header(name);
        ASSERT_NE(h, nullptr);
        // GDAL reads the twin whole once (a process a window would start GDAL 144 times); each
        // window is cut out of its lines, band after band as the window lists them.
        const std::string whole =
            kestrum_test::gdal_bil_window(path(name), 0, 0, kestrum_test::kTwinCells,
                                          kestrum_test::kTwinLines, {1, 2, 3}, work.path());
        const size_t size = static_cast<size_t>(celltypesize(h->rasterinfo.CellType));
        const size_t band_bytes = kestrum_test::kTwinCells * size;
        ASSERT_EQ(whole.size(), band_bytes * kestrum_test::kTwinBands * kestrum_test::kTwinLines)
            << name;
        for (const Window &w : windows) {
            std::string want;
            for (int l = w.y; l < w.y + w.l; ++l)
                for (int b : w.bands)
                    want += whole.substr((static_cast<size_t>(l) * kestrum_test::kTwinBands +
                                          static_cast<size_t>(b - 1)) *
                                                 band_bytes +
                                             static_cast<size_t>(w.x) * size,
                                         static_cast<size_t>(w.w) * size);
            EXPECT_TRUE(read_window(h, w.x, w.y, w.w, w.l, w.bands) == want)
                << name << " window " << w.x << "," << w.y << " " << w.w << "x" << w.l;
        }
        ef_dshdr(h);
    }
}

// IFUT words hold 1-byte cells in reversed order and 2-byte cells with their halves exchanged;
// a request starting inside a word gets the cells in their own order.
TEST_F(RasterAccess, IfutWordsAreReorderedAroundTheWindow) {
    for (const char *code : {"u8", "u16"}) {
        DatasetHeader *h = header(std::string("ifut_") + code);
        ASSERT_NE(h, nullptr);
        RasterHandle r{};
        char band[] = "2";
        char *bands[] = {band};
        ASSERT_EQ(eo_raster(&r, h, 0, kestrum_test::kTwinLines, 5, 90, 1, 1, bands), 0)
            << KSS_error_text();
        const int size = celltypesize(h->rasterinfo.CellType);
        EXPECT_EQ(r.bytes_per_band, 512);
        EXPECT_EQ(r.header_offset, 4 * 512);
        std::vector<unsigned char> line(static_cast<size_t>(90 * size));
        void *buffers[] = {line.data()};
        for (int l : {0, 9, 22}) {
            ASSERT_EQ(r.read_lines(&r, buffers, l, 1), 0);
            for (int c = 0; c < 90; ++c) {
                unsigned v = line[static_cast<size_t>(c * size)];
                if (size == 2)
                    v |= unsigned{line[static_cast<size_t>(c * size + 1)]} << 8;
                ASSERT_EQ(v, kestrum_test::twin_value(code, 1, l, c + 5)) << code << " " << c;
            }
        }
        EXPECT_EQ(ec_raster(&r), 0);
        ef_dshdr(h);
    }
}

TEST_F(RasterAccess, RefusalsNameTheirCause) {
    TempDir work;
    const std::string short_file = work.file("short");
    kestrum_test::write_file(short_file,
                             kestrum_test::read_file(path("ks_s16_lsb")).substr(0, 500));
    struct Case {
        const char *what;
        std::vector<const char *> bands;
        int first_line, lines;
        void (*change)(DatasetHeader *, const std::string &);
        int open_rc;
        const char *text;
    } cases[] = {
        {"bands 3, 2", {"3", "2"}, 0, 5, nullptr, 10, "Raster request list not in ascending order"},
        {"byte order none",
         {"1"},
         0,
         5,
         [](DatasetHeader *h, const std::string &) { h->ByteOrder = ByteOrder_None; },
         23,
         "Bad byte order in dshdr"},
        {"band interleaved line",
         {"1"},
         0,
         5,
         [](DatasetHeader *h, const std::string &) {
             h->DataSetType = DataSetType_BandInterleavedLine;
         },
         8,
         "Invalid file type: \" 3\""},
        {"lines outside", {"1"}, 20, 4, nullptr, 34, "Lines specified are outside dataset range"},
        {"band outside", {"1", "4"}, 0, 5, nullptr, 122, "Invalid band number"},
        {"no data file",
         {"1"},
         0,
         5,
         [](DatasetHeader *h, const std::string &f) {
             safe_free(h->DataFile);
             h->DataFile = strsave((f + ".none").c_str());
         },
         1,
         nullptr},
    };
    for (const Case &c : cases) {
        DatasetHeader *h = header("ks_s16_lsb");
        if (c.change)
            c.change(h, short_file);
        std::vector<char *> bands;
        for (const char *b : c.bands)
            bands.push_back(const_cast<char *>(b));
        RasterHandle r{};
        EXPECT_EQ(eo_raster(&r, h, c.first_line, c.lines, 0, 10, 1,
                            static_cast<int32_t>(bands.size()), bands.data()),
                  c.open_rc)
            << c.what;
        if (c.text)
            EXPECT_STREQ(KSS_error_text(), c.text) << c.what;
        if (c.open_rc == 23) { // refused before anything was allocated
            EXPECT_EQ(r.band_index, nullptr);
            EXPECT_EQ(r.line_buffer, nullptr);
        }
        EXPECT_EQ(ec_raster(&r), 0) << c.what;
        ef_dshdr(h);
    }

    // Band names "0" and "1" both select the first band; equal neighbours pass.
    DatasetHeader *h = header("ks_s16_lsb");
    for (std::vector<const char *> names :
         {std::vector<const char *>{"0", "1"}, std::vector<const char *>{"2", "2"}}) {
        RasterHandle r{};
        ASSERT_EQ(eo_raster(&r, h, 0, 1, 0, 1, 1, 2, const_cast<char **>(names.data())), 0);
        EXPECT_EQ(r.band_index[0], r.band_index[1]);
        EXPECT_EQ(r.band_index[0], names[0][0] == '2' ? 1 : 0);
        ec_raster(&r);
    }

    // A data file cut short fails at the first line it does not hold.
    safe_free(h->DataFile);
    h->DataFile = strsave(short_file.c_str());
    RasterHandle r{};
    char one[] = "1";
    char *bands[] = {one};
    ASSERT_EQ(
        eo_raster(&r, h, 0, kestrum_test::kTwinLines, 0, kestrum_test::kTwinCells, 1, 1, bands), 0);
    std::vector<char> line(static_cast<size_t>(r.nr_bytes_rqst));
    void *buffers[] = {line.data()};
    EXPECT_EQ(r.read_lines(&r, buffers, 1, 1), 0);
    EXPECT_EQ(r.read_lines(&r, buffers, 3, 1), 4);
    EXPECT_EQ(KSS_error_text(), "Cannot read from file \"" + short_file + "\"");
    EXPECT_EQ(r.read_lines(&r, buffers, kestrum_test::kTwinLines, 1), 4); // past the last line
    ec_raster(&r);
    ef_dshdr(h);
}

// The three writers and the positioned one give GDAL's copy of the source, after header bytes of
// the caller's that they leave alone; the source has the other byte order.
TEST_F(RasterAccess, WritersEqualGdalsCopyAndKeepTheHeaderBytes) {
    TempDir work;
    const std::string want =
        kestrum_test::gdal_bil_window(path("ks_s16_msb"), 0, 0, kestrum_test::kTwinCells,
                                      kestrum_test::kTwinLines, {1, 2, 3}, work.path());
    ASSERT_FALSE(want.empty());
    const size_t band_bytes = kestrum_test::kTwinCells * 2;
    const size_t line_bytes = band_bytes * kestrum_test::kTwinBands;
    auto band_line = [&](int line, int band) {
        return want.data() + static_cast<size_t>(line) * line_bytes + band * band_bytes;
    };
    const std::string prefix(kestrum_test::kTwinHeaderOffset, '\x7e');
    enum Writer { Lines, OneBand, OneBandLine, Seek };
    for (Writer writer : {Lines, OneBand, OneBandLine, Seek}) {
        DatasetHeader *h = header("ks_s16_msb");
        const std::string out = work.file("out" + std::to_string(writer));
        safe_free(h->DataFile);
        h->DataFile = strsave(out.c_str());
        h->ByteOrder = ByteOrder_LSBFirst;
        RasterHandle r{};
        ASSERT_EQ(eow_raster(&r, h), 0) << KSS_error_text();
        ASSERT_EQ(pwrite(r.fd, prefix.data(), prefix.size(), 0), ssize_t(prefix.size()));
        const int lines = kestrum_test::kTwinLines;
        std::string expected = want;
        switch (writer) {
        case Lines:
            for (int l = 0; l < lines; ++l) {
                void *b[] = {const_cast<char *>(band_line(l, 0)),
                             const_cast<char *>(band_line(l, 1)),
                             const_cast<char *>(band_line(l, 2))};
                ASSERT_EQ(ep_raster(&r, b, 1), 0);
            }
            break;
        case OneBand: { // band 2 only, every line in one call: the other bands are not written
            std::string band;
            for (int l = 0; l < lines; ++l)
                band.append(band_line(l, 1), band_bytes);
            ASSERT_EQ(ep_raster_1band(&r, band.data(), lines, 1), 0);
            for (int l = 0; l < lines; ++l)
                for (int b : {0, 2})
                    std::memset(expected.data() + static_cast<size_t>(l) * line_bytes +
                                    b * band_bytes,
                                0, band_bytes);
            expected.resize(expected.size() - band_bytes); // nothing goes past the band written
            break;
        }
        case OneBandLine: // last line and band first
            for (int l = lines - 1; l >= 0; --l)
                for (int b = 2; b >= 0; --b)
                    ASSERT_EQ(ep_raster_1band_1line(&r, band_line(l, b), b, l), 0);
            break;
        case Seek: // the second half first
            for (int part : {1, 0}) {
                const int first = part ? lines / 2 : 0,
                          count = part ? lines - lines / 2 : lines / 2;
                std::vector<void *> b;
                std::vector<std::string> bands(3);
                for (int k = 0; k < 3; ++k) {
                    for (int l = first; l < first + count; ++l)
                        bands[k].append(band_line(l, k), band_bytes);
                    b.push_back(bands[k].data());
                }
                ASSERT_EQ(ep_seek_raster(&r, b.data(), count,
                                         kestrum_test::kTwinHeaderOffset +
                                             static_cast<int64_t>(first) * int64_t(line_bytes)),
                          0);
            }
            break;
        }
        EXPECT_EQ(ec_raster(&r), 0);
        const std::string written = kestrum_test::read_file(out);
        ASSERT_EQ(written.size(), prefix.size() + expected.size()) << writer;
        EXPECT_EQ(written.substr(0, prefix.size()), prefix) << writer;
        EXPECT_TRUE(written.substr(prefix.size()) == expected) << writer;
        ef_dshdr(h);
    }
}

// A write that fails is error 5 with the file's name and the system's reason (a full disk here);
// the descriptor and sizes go to the debug log only, never to the error stream the user reads.
TEST_F(RasterAccess, FailedWriteIsError5WithDetailsInTheDebugLog) {
    DatasetHeader *h = header("ks_u8_lsb");
    TempDir dir;
    const std::string out = dir.file("out");
    safe_free(h->DataFile);
    h->DataFile = strsave(out.c_str());
    h->HeaderOffset = 0;
    RasterHandle r{};
    ASSERT_EQ(eow_raster(&r, h), 0) << KSS_error_text();
    std::string line(static_cast<size_t>(kestrum_test::kTwinCells), 'x');
    void *b[] = {line.data(), line.data(), line.data()};
    TempDir logs;
    const std::string log = logs.file("debug.log");
    int rc = 0;
    const std::string err = kestrum_test::capture_library_errors([&] {
        kestrum_test::SystemCallOverride calls;
        calls.calls().pwrite = kestrum_test::fail_pwrite;
        setenv("KSM_DEBUG_LOGFILE", log.c_str(), 1);
        rc = ep_raster(&r, b, 1);
        unsetenv("KSM_DEBUG_LOGFILE");
    });
    EXPECT_EQ(rc, 5);
    EXPECT_EQ(std::string(KSS_error_text()),
              "Cannot write to file \"" + out + "\"\nLast system error = No space left on device");
    EXPECT_EQ(err.find("mdraster "), std::string::npos) << err;
    EXPECT_EQ(err.find("band_nr:"), std::string::npos) << err;
    const std::string logged = kestrum_test::read_file(log);
    EXPECT_NE(logged.find("mdraster "), std::string::npos) << logged;
    EXPECT_NE(logged.find("band_nr:0, line_count:1,nr_cells:37,cellsizeof:1"), std::string::npos)
        << logged;
    EXPECT_EQ(ec_raster(&r), 5);
    EXPECT_TRUE(kestrum_test::directory_entries(dir.path()).empty());
    ef_dshdr(h);
}

// Writing over a dataset: the old data file stays whole until every line of the new one is
// written, whether a write fails (files limited as "ulimit -f" limits them) or the writer stops
// early; nothing is left beside it.
TEST_F(RasterAccess, WritingOverADatasetKeepsItUntilComplete) {
    TempDir dir;
    const std::string out = dir.file("big");
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, out.c_str(), 512, 1024, 1, CellType_Unsigned8BitInteger);
    safe_free(h->DataFile);
    h->DataFile = strsave(out.c_str());
    const std::string previous(512 * 1024, '\x5a');
    kestrum_test::write_file(out, previous);
    std::string line(512, '\x01');
    void *b[] = {line.data()};
    auto write_lines = [&](int lines) {
        RasterHandle r{};
        int rc = eow_raster(&r, h);
        for (int i = 0; i < lines && rc == 0; ++i)
            rc = ep_raster(&r, b, 1);
        const int closed = ec_raster(&r);
        return rc != 0 ? rc : closed;
    };
    EXPECT_EQ(kestrum_test::run_with_file_size_limit(256 << 10, [&] { return write_lines(1024); }),
              5);
    EXPECT_TRUE(kestrum_test::read_file(out) == previous);
    EXPECT_EQ(write_lines(1000), 5);
    EXPECT_EQ(std::string(KSS_error_text()), "Cannot write to file \"" + out + "\"");
    EXPECT_TRUE(kestrum_test::read_file(out) == previous);
    EXPECT_EQ(kestrum_test::directory_entries(dir.path()), std::vector<std::string>{"big"});
    // Complete, it takes the old one's place.
    EXPECT_EQ(write_lines(1024), 0) << KSS_error_text();
    EXPECT_TRUE(kestrum_test::read_file(out) == std::string(512 * 1024, '\x01'));
    EXPECT_EQ(kestrum_test::directory_entries(dir.path()), std::vector<std::string>{"big"});
    ef_dshdr(h);
}

// Writes a byte dataset of `bands` bands interleaved by line, each cell value(band, line, cell),
// with its header, and returns the header read back (null if it could not be written or read).
template <class Value>
DatasetHeader *banded_dataset(const std::string &data, int cells, int lines, int bands,
                              Value value) {
    std::string bytes;
    for (int l = 0; l < lines; ++l)
        for (int b = 0; b < bands; ++b)
            for (int c = 0; c < cells; ++c)
                bytes += static_cast<char>(value(b, l, c));
    kestrum_test::write_file(data, bytes);
    DatasetHeader *made = nullptr, *h = nullptr;
    df_raster_dshdr(&made, data.c_str(), cells, lines, bands, CellType_Unsigned8BitInteger);
    const int put = ep_dshdr(made, (data + ".kss").c_str());
    ef_dshdr(made);
    if (put != 0 || eg_dshdr(&h, (data + ".kss").c_str()) != 0)
        return nullptr;
    return h;
}

// Band lists whose band lines lie apart by unequal gaps in each file line (read together), and a
// file that ends inside a line.
TEST_F(RasterAccess, BandListsWithUnequalGapsReadEveryBandLine) {
    TempDir dir;
    const std::string data = dir.file("five");
    constexpr int kCells = 11, kLines = 4, kBands = 5;
    auto value = [](int band, int line, int cell) {
        return static_cast<char>(band * 50 + line * 7 + cell);
    };
    DatasetHeader *h = banded_dataset(data, kCells, kLines, kBands, value);
    ASSERT_NE(h, nullptr) << KSS_error_text();
    const std::vector<std::vector<int>> lists = {{1, 2, 4}, {1, 3, 4, 5}, {2, 5}, {3, 3}};
    for (const std::vector<int> &bands : lists)
        for (int x : {0, 3}) {
            const int w = kCells - x - 1;
            std::string want;
            for (int l = 1; l < kLines; ++l)
                for (int b : bands)
                    for (int c = x; c < x + w; ++c)
                        want += value(b - 1, l, c);
            EXPECT_TRUE(read_window(h, x, 1, w, kLines - 1, bands) == want)
                << bands.size() << " bands from " << bands[0] << ", cell " << x;
        }
    // The last line stops in its fourth band.
    ASSERT_EQ(truncate(data.c_str(), off_t{kCells} * kBands * kLines - 2 * kCells), 0);
    int lines = 0;
    EXPECT_TRUE(kestrum_test::vds_window(h, 0, 0, kCells, kLines, {1, 2, 4}, &lines).empty());
    EXPECT_EQ(lines, kLines - 1);
    ef_dshdr(h);
}

TEST_F(RasterAccess, PlainReadsGiveTheValidCells) {
    DatasetHeader *h = header("ks_s16_lsb");
    h->rasterinfo.null_value_set = 1;
    h->rasterinfo.NullCellValue = kestrum_test::twin_value("s16", 0, 0, 3);
    char one[] = "1";
    char *bands[] = {one};
    char *error = nullptr;
    VDataset *vds = vds_open(h, 0, 2, 0, kestrum_test::kTwinCells, bands, 1, &error);
    ASSERT_NE(vds, nullptr);
    std::vector<int16_t> line(kestrum_test::kTwinCells);
    void *buffers[] = {line.data()};
    RasterLineSeg *segments[1] = {};
    for (int l = 0; l < 2; ++l) {
        ASSERT_EQ(vds_read(vds, buffers, segments, 0), 0);
        std::vector<std::pair<int, int>> got;
        for (RasterLineSeg *s = segments[0]; s != nullptr; s = s->next)
            got.emplace_back(s->start_cell, s->end_cell);
        if (l == 0)
            EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 2}, {4, 36}}));
        else
            EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 36}}));
    }
    vds_close(&vds);
    ef_dshdr(h);
}

// What the reader asks the system to fetch ahead, as (offset, length) pairs.
std::vector<std::pair<off_t, off_t>> g_asked_ahead;

int record_fadvise(int, off_t offset, off_t length, int advice) {
    if (advice == POSIX_FADV_WILLNEED)
        g_asked_ahead.emplace_back(offset, length);
    return 0;
}

TEST_F(RasterAccess, LinesReadAtAStepAreAskedForAhead) {
    TempDir dir;
    const std::string data = dir.file("tall");
    constexpr int kCells = 4096, kLines = 200, kBands = 2;
    auto value = [](int band, int line, int cell) {
        return static_cast<unsigned char>(band * 91 + line * 7 + cell);
    };
    DatasetHeader *h = banded_dataset(data, kCells, kLines, kBands, value);
    ASSERT_NE(h, nullptr) << KSS_error_text();
    constexpr off_t kLine = off_t{kCells} * kBands;
    // A window of 50 cells from cell 100: each line's two band parts are asked for as one span.
    auto span = [&](int line) { return std::make_pair(line * kLine + 100, off_t{kCells} + 50); };
    struct Case {
        std::vector<int> lines;
        std::vector<std::pair<off_t, off_t>> asked;
    } cases[] = {
        // Asked for once two steps agree: the next 64 lines at the step, within the dataset.
        {{10, 13, 16, 19, 22}, {}},
        // Consecutive lines are the system's own read-ahead; a changed step starts again.
        {{0, 1, 2, 3, 4}, {}},
        {{40, 45, 52, 59, 100, 104}, {}},
    };
    for (int l = 19; l < kLines; l += 3)
        cases[0].asked.push_back(span(l));
    for (int l = 66; l <= 59 + 7 * 20; l += 7)
        cases[2].asked.push_back(span(l));
    for (const Case &c : cases) {
        kestrum_test::SystemCallOverride override;
        override.calls().fadvise = record_fadvise;
        g_asked_ahead.clear();
        RasterHandle r{};
        char one[] = "1";
        char *bands[] = {one};
        ASSERT_EQ(eo_raster(&r, h, 0, kLines, 100, 50, 2, kBands, bands), 0) << KSS_error_text();
        std::vector<unsigned char> lines[kBands] = {std::vector<unsigned char>(50),
                                                    std::vector<unsigned char>(50)};
        void *buffers[kBands] = {lines[0].data(), lines[1].data()};
        for (int line : c.lines) {
            ASSERT_EQ(r.read_lines(&r, buffers, line, 1), 0) << KSS_error_text();
            for (int b = 0; b < kBands; ++b)
                EXPECT_EQ(lines[b][7], value(b, line, 107)) << "band " << b << " line " << line;
        }
        EXPECT_EQ(g_asked_ahead, c.asked) << "lines from " << c.lines[0];
        ec_raster(&r);
    }
    ef_dshdr(h);
}

} // namespace
