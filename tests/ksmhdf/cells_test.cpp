// Cell values of HDF bands: the promotion of band types, bit fields, scale and offset, and the
// storing of values into a line.

#include "ksmhdf/ksmhdf.h"

#include "kestrum/records/rasterinfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int32_t U8 = CellType_Unsigned8BitInteger, S8 = CellType_Signed8BitInteger,
                  U16 = CellType_Unsigned16BitInteger, S16 = CellType_Signed16BitInteger,
                  U32 = CellType_Unsigned32BitInteger, S32 = CellType_Signed32BitInteger,
                  R4 = CellType_IEEE4ByteReal, R8 = CellType_IEEE8ByteReal;

// A record of bands of the given types (scale 1, offset 0 unless given).
struct Bands {
    hdfinfo *info = nullptr;
    explicit Bands(std::vector<int32_t> types) {
        ea_hdfinfo(&info);
        info->band_count = static_cast<int32_t>(types.size());
        info->bands = static_cast<bandinfo **>(std::malloc(sizeof(bandinfo *) * types.size()));
        for (size_t k = 0; k < types.size(); ++k) {
            ea_bandinfo(&info->bands[k]);
            info->bands[k]->cell_type = types[k];
        }
    }
    ~Bands() { ef_hdfinfo(info); }
};

TEST(HdfCells, BandTypesPromoteToOneCommonType) {
    const struct {
        std::vector<int32_t> types;
        int32_t common;
    } cases[] = {{{U16, S8}, S32},   {{U32, S16}, R4},
                 {{U8, U8}, U8},     {{U8, S8}, S16},
                 {{S8, U32}, R4},    {{S32, U32}, R4},
                 {{R4, R8}, R8},     {{U8, S16, U16}, S32},
                 {{U16}, U16},       {{CellType_None, U16}, U16},
                 {{S32, R4, U8}, R4}};
    for (const auto &c : cases) {
        Bands b(c.types);
        EXPECT_EQ(ksmhdf::common_cell_type(b.info, nullptr, b.info->band_count), c.common)
            << c.types.size() << " bands from " << c.types[0];
    }
    Bands scaled({U16, U8});
    scaled.info->bands[0]->scale = 0.02;
    EXPECT_EQ(ksmhdf::common_cell_type(scaled.info, nullptr, 2), R8);
    const int32_t second = 1;
    EXPECT_EQ(ksmhdf::common_cell_type(scaled.info, &second, 1), U8);
}

TEST(HdfCells, RawCellsBecomeOutputValues) {
    Bands b({U32, S16, U16, R4});
    bandinfo *qc = b.info->bands[0];
    const uint32_t words[2] = {0x80000001u, 0x3Cu};
    auto field = [&](int shift, int width, int cell) {
        qc->bit_field = 1;
        qc->bit_shift = shift;
        qc->bit_mask = (1 << width) - 1;
        return ksm_hdf_calculate_output_scanline_cell_value(b.info, 0, words, U32, cell);
    };
    EXPECT_EQ(field(0, 1, 0), 1);  // adjacency correction
    EXPECT_EQ(field(30, 1, 0), 0); // modland
    EXPECT_EQ(field(2, 4, 1), 15); // band 7 quality
    qc->bit_field = 0;
    EXPECT_EQ(ksm_hdf_calculate_output_scanline_cell_value(b.info, 0, words, U32, 0), 2147483649.0);

    const int16_t shorts[2] = {-300, 2000};
    b.info->bands[1]->scale = 0.0001;
    b.info->bands[1]->offset = 0.5;
    EXPECT_DOUBLE_EQ(ksm_hdf_calculate_output_scanline_cell_value(b.info, 1, shorts, S16, 0),
                     (-300 - 0.5) * 0.0001);
    EXPECT_DOUBLE_EQ(ksm_hdf_calculate_output_scanline_cell_value(b.info, 1, shorts, S16, 1),
                     (2000 - 0.5) * 0.0001);
    const uint16_t words16[1] = {65535};
    EXPECT_EQ(ksm_hdf_calculate_output_scanline_cell_value(b.info, 2, words16, U16, 0), 65535);
    const float reals[1] = {2.5f};
    EXPECT_EQ(ksm_hdf_calculate_output_scanline_cell_value(b.info, 3, reals, R4, 0), 2.5);
    EXPECT_EQ(ksm_hdf_calculate_output_scanline_cell_value(b.info, 3, reals, 77, 0), 0);
}

TEST(HdfCells, ValuesStoreTruncatedIntoTheLinesType) {
    unsigned char line[16];
    auto stored = [&](int32_t type, double value) {
        std::memset(line, 0xEE, sizeof line);
        ksm_hdf_set_output_scanline_cell_value(line, type, 1, value);
        return line;
    };
    EXPECT_EQ(stored(U8, 300)[1], 44);
    EXPECT_EQ(stored(U8, 300)[0], 0xEE);
    int16_t s16;
    std::memcpy(&s16, stored(S16, -2.9) + 2, 2);
    EXPECT_EQ(s16, -2);
    uint32_t u32;
    std::memcpy(&u32, stored(U32, 4294967297.0) + 4, 4);
    EXPECT_EQ(u32, 1u);
    double r8;
    std::memcpy(&r8, stored(R8, -0.125) + 8, 8);
    EXPECT_EQ(r8, -0.125);
    float r4;
    std::memcpy(&r4, stored(R4, 1.5) + 4, 4);
    EXPECT_EQ(r4, 1.5f);
    // Types outside 2 to 9 store nothing; values beyond 64 bits store 0.
    EXPECT_EQ(stored(1, 5)[1], 0xEE);
    EXPECT_EQ(stored(U8, 1e30)[1], 0);
}

} // namespace
