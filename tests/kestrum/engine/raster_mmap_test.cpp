// Raw datasets mapped into memory: where a cell lies, how it must be fetched, and the refusals.

#include "kestrum/engine/raster_mmap.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/convtype.h"
#include "raster_twins.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using kestrum_test::kTwinCells;
using kestrum_test::kTwinLines;
using kestrum_test::twin_value;

// Opens raster files with known cell values through the mapping functions and checks how the
// resulting mapping says its cells must be read. A test takes a header from the fixture, has an
// open call fill a KssMmRaster from it, and compares cells fetched by cell_at with twin_value. The
// refusal cases edit the header in memory, leaving the file alone, and put each field back so that
// the next case fails for its own reason only. Headers are released last, after the mappings made
// from them are closed.
class MappedRaster : public kestrum_test::TwinRasters {};

// The value of a mapped cell (line, band, cell), fetched as its access code says.
double cell_at(const KssMmRaster *m, int line, int band, int cell) {
    // Band is the zero-based band of the file, not a position in the band list given at opening:
    // with bands {0, 2}, the file's third band is still 2 here.
    const unsigned char *p = m->data + line * m->bytes_per_line + band * m->bytes_per_band +
                             static_cast<int64_t>(cell) * m->cellsizeof;
    unsigned char raw[8];
    // Copied bytewise because a cell may lie at an address its type cannot be read from directly,
    // such as a 2-byte cell at an odd offset.
    std::memcpy(raw, p, static_cast<size_t>(m->cellsizeof));
    if (m->access == MM_REVERSE || m->access == MM_REVERSE_CONVERT)
        for (int i = 0; i < m->cellsizeof / 2; ++i)
            std::swap(raw[i], raw[m->cellsizeof - 1 - i]);
    double v = 0;
    // Converts from the file's type whatever output type was asked for, so one expected value
    // serves every access code.
    convtype1(raw, m->file_cell_type, &v, CellType_IEEE8ByteReal);
    return v;
}

TEST_F(MappedRaster, CellsAddressedInPlaceOrReversed) {
    struct Case {
        const char *name, *code;
        int out_type, access;
    } cases[] = {
        {"ks_s16_lsb", "s16", 0, MM_IN_PLACE},
        {"ks_s16_lsb", "s16", CellType_Signed16BitInteger, MM_IN_PLACE},
        {"ks_s16_msb", "s16", CellType_Signed16BitInteger, MM_REVERSE},
        {"ks_s16_msb", "s16", CellType_IEEE8ByteReal, MM_REVERSE_CONVERT},
        {"ks_f32_lsb", "f32", CellType_IEEE8ByteReal, MM_CONVERT},
        {"ks_u8_msb", "u8", CellType_Unsigned8BitInteger, MM_IN_PLACE},
    };
    for (const Case &c : cases) {
        DatasetHeader *h = header(c.name);
        KssMmRaster *m = nullptr;
        const int32_t bands[] = {0, 2};
        ASSERT_EQ(KSS_raster_mmopen(&m, h, 0, kTwinCells, bands, 2, c.out_type), 0)
            << c.name << KSS_error_text();
        EXPECT_EQ(m->access, c.access) << c.name << " " << c.out_type;
        // Relies on the order of the access codes: those from MM_ALIGN_CONVERT upwards are the
        // ones that need a conversion buffer.
        EXPECT_EQ(m->convert_buffer != nullptr, c.access >= MM_ALIGN_CONVERT);
        for (int line : {0, 11, kTwinLines - 1})
            for (int cell : {0, 17, kTwinCells - 1})
                EXPECT_EQ(cell_at(m, line, 2, cell), twin_value(c.code, 2, line, cell))
                    << c.name << " " << line << "," << cell;
        void *buffer = nullptr;
        KSS_raster_mmsetup_buf(m, &buffer);
        // Cells usable in place need no buffer, so the release below is also called with a null
        // pointer.
        EXPECT_EQ(buffer == nullptr, c.access == MM_IN_PLACE);
        KSS_raster_mmfree_buf(&buffer);
        EXPECT_EQ(KSS_raster_mmclose(&m), 0);
        EXPECT_EQ(m, nullptr);
        ef_dshdr(h);
    }
}

TEST_F(MappedRaster, Refusals) {
    DatasetHeader *h = header("ks_s16_lsb");
    KssMmRaster *m = nullptr;
    // A header offset of 3 with 2-byte cells: aligned copies for reading, refused for writing.
    h->HeaderOffset = 3;
    ASSERT_EQ(KSS_raster_mmopen(&m, h, 0, 4, nullptr, 1, 0), 0);
    EXPECT_EQ(m->access, MM_ALIGN);
    KSS_raster_mmclose(&m);
    EXPECT_EQ(KSS_raster_mmopen_rw(&m, h), 54);
    EXPECT_EQ(m, nullptr);
    // A file one byte shorter than the header promises.
    h->HeaderOffset = kestrum_test::kTwinHeaderOffset + 1;
    // Moving the offset by one puts the expected end of the data one byte past the real end of the
    // file.
    EXPECT_EQ(KSS_raster_mmopen(&m, h, 0, 4, nullptr, 1, 0), 53);
    EXPECT_NE(std::string(KSS_error_text()).find("less than expected"), std::string::npos);
    // A negative header offset would put the cells before the mapping, and sizes whose bytes
    // pass the integers would wrap to a size the file has: both are refused.
    for (int64_t offset : {int64_t{-1}, -int64_t{kestrum_test::kTwinHeaderOffset} - 64}) {
        h->HeaderOffset = offset;
        EXPECT_NE(KSS_raster_mmopen(&m, h, 0, 4, nullptr, 1, 0), 0) << offset;
        EXPECT_EQ(m, nullptr);
        EXPECT_NE(KSS_warp_raster_mmopen(&m, h, 0, 4, nullptr, 1, 0), 0) << offset;
        EXPECT_EQ(m, nullptr);
    }
    h->HeaderOffset = kestrum_test::kTwinHeaderOffset;
    const RasterInfo kept = h->rasterinfo;
    // The product is about 2^96 bytes (three factors near 2^31, times 8), far beyond 64 bits.
    h->rasterinfo.NrOfLines = h->rasterinfo.NrOfCellsPerLine = h->rasterinfo.NrOfBands = INT32_MAX;
    h->rasterinfo.CellType = CellType_IEEE8ByteReal;
    EXPECT_EQ(KSS_raster_mmopen(&m, h, 0, 4, nullptr, 1, 0), 53);
    EXPECT_EQ(m, nullptr);
    h->rasterinfo = kept;
    // No data file.
    std::string saved = h->DataFile;
    std::strcpy(h->DataFile, "/no");
    EXPECT_EQ(KSS_raster_mmopen(&m, h, 0, 4, nullptr, 1, 0), 52);
    std::strcpy(h->DataFile, saved.c_str());
    // A header that carries an algorithm.
    h->algorithm = reinterpret_cast<Algorithm *>(h);
    // The check needs only a non-null pointer; it is cleared again before ef_dshdr receives the
    // header.
    EXPECT_EQ(KSS_raster_mmopen(&m, h, 0, 4, nullptr, 1, 0), 48);
    EXPECT_EQ(KSS_warp_raster_mmopen(&m, h, 0, 4, nullptr, 1, 0), 48);
    h->algorithm = nullptr;
    ef_dshdr(h);
}

TEST_F(MappedRaster, WarpOpenAndRemap) {
    DatasetHeader *h = header("ks_u8_lsb");
    KssMmRaster *m = nullptr;
    ASSERT_EQ(KSS_warp_raster_mmopen(&m, h, 0, kTwinCells, nullptr, 3, 0), 0) << KSS_error_text();
    EXPECT_EQ(cell_at(m, 5, 1, 9), twin_value("u8", 1, 5, 9));
    ASSERT_EQ(KSS_raster_mmremap(m, h, 0, 0, 4096), 0) << KSS_error_text();
    // cell_at reads the data pointer from m on each call, so this holds even if remapping moved
    // the view.
    EXPECT_EQ(cell_at(m, 5, 1, 9), twin_value("u8", 1, 5, 9));
    EXPECT_EQ(m->window[0], 0u);
    EXPECT_EQ(KSS_raster_mmclose(&m), 0);
    ef_dshdr(h);
}

} // namespace
