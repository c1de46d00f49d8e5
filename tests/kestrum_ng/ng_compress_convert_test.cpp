// The compressor's line conversions: every rule of the per-band conversion at its edges, reals
// rounded to nearest under the line's rounding mode (and the mode put back), clamping of reals
// beyond the integer they are rounded to, packed colour pixels to grey and to colour bands, and
// the opacity band from runs of cells.

#include "kestrum_ng/ksm_compressor.h"

#include "kestrum/util/convtype.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using ECT = CKSMDatasetHeader::E_CellType;

// One value through ConvertInputToOutputForEachBand, read back as a 64-bit integer.
template <class In>
int64_t convert_one(WVLKwvCellType out, ECT in, In value, int shift, bool scaling, unsigned maximum,
                    int outbits) {
    unsigned char outBuf[8] = {};
    In inBuf[1] = {value};
    void *outs[1] = {outBuf};
    void *ins[1] = {inBuf};
    CKSMJp2kCompressor::ConvertInputToOutputForEachBand(out, in, outs, 0, ins, 0, shift, scaling,
                                                        maximum, outbits, 1);
    switch (out) {
    case WVL_CELL_UINT8:
        return outBuf[0];
    case WVL_CELL_INT8:
        return static_cast<int8_t>(outBuf[0]);
    case WVL_CELL_UINT16: {
        uint16_t v;
        std::memcpy(&v, outBuf, 2);
        return v;
    }
    case WVL_CELL_INT16: {
        int16_t v;
        std::memcpy(&v, outBuf, 2);
        return v;
    }
    case WVL_CELL_UINT32: {
        uint32_t v;
        std::memcpy(&v, outBuf, 4);
        return v;
    }
    default: {
        int32_t v;
        std::memcpy(&v, outBuf, 4);
        return v;
    }
    }
}

TEST(CompressConversions, IntegerRulesAtTheirEdges) {
    const ECT U8 = CKSMDatasetHeader::ECT_Unsigned8BitInteger;
    const ECT U16 = CKSMDatasetHeader::ECT_Unsigned16BitInteger;
    const ECT S8 = CKSMDatasetHeader::ECT_Signed8BitInteger;
    const ECT S16 = CKSMDatasetHeader::ECT_Signed16BitInteger;
    // Rule U: scaling shifts, otherwise the maximum clamps.
    EXPECT_EQ(convert_one<uint16_t>(WVL_CELL_UINT8, U16, 1000, 8, true, 255, 8), 3);
    EXPECT_EQ(convert_one<uint16_t>(WVL_CELL_UINT8, U16, 1000, 8, false, 255, 8), 255);
    EXPECT_EQ(convert_one<uint16_t>(WVL_CELL_UINT16, U16, 4000, 4, true, 4095, 12), 250);
    EXPECT_EQ(convert_one<uint8_t>(WVL_CELL_UINT16, U8, 200, -4, true, 0, 12), 3200);
    EXPECT_EQ(convert_one<uint8_t>(WVL_CELL_UINT16, U8, 200, -4, false, 0, 12), 200);
    // Rule US: scaled values move by 2 to the power of the band's magnitude bits.
    EXPECT_EQ(convert_one<uint8_t>(WVL_CELL_INT8, U8, 200, 1, true, 127, 7), 72);
    EXPECT_EQ(convert_one<uint8_t>(WVL_CELL_INT8, U8, 200, 1, false, 127, 7), 127);
    // Rule SU: half the input's range added, then nothing below 0.
    EXPECT_EQ(convert_one<int8_t>(WVL_CELL_UINT8, S8, -100, -1, false, 0, 8), 0);
    EXPECT_EQ(convert_one<int8_t>(WVL_CELL_UINT8, S8, 100, -1, false, 0, 8), 164);
    EXPECT_EQ(convert_one<int16_t>(WVL_CELL_UINT8, S16, -5, 7, false, 255, 8), 0);
    EXPECT_EQ(convert_one<int16_t>(WVL_CELL_UINT8, S16, 300, 7, false, 255, 8), 255);
    // With scaling and a positive shift negatives become 0 and the rest shift like rule U.
    EXPECT_EQ(convert_one<int16_t>(WVL_CELL_UINT8, S16, -300, 7, true, 255, 8), 0);
    EXPECT_EQ(convert_one<int16_t>(WVL_CELL_UINT8, S16, 1280, 7, true, 255, 8), 10);
    // Rule S: clamped to plus and minus the maximum without scaling.
    EXPECT_EQ(convert_one<int16_t>(WVL_CELL_INT8, S16, -5, 8, false, 127, 7), -5);
    EXPECT_EQ(convert_one<int16_t>(WVL_CELL_INT8, S16, 300, 8, false, 127, 7), 127);
    EXPECT_EQ(convert_one<int16_t>(WVL_CELL_INT8, S16, -300, 8, false, 127, 7), -127);
    EXPECT_EQ(convert_one<int16_t>(WVL_CELL_INT8, S16, -300, 8, true, 127, 7), -2);
    // Shift 0 cuts to the output width in two's complement.
    EXPECT_EQ(convert_one<int16_t>(WVL_CELL_INT8, S16, 300, 0, false, 0, 7), 44);
}

TEST(CompressConversions, RealsRoundToNearestEvenUnderTheLinesModeOnly) {
    const ECT R4 = CKSMDatasetHeader::ECT_IEEE4ByteReal;
    const ECT R8 = CKSMDatasetHeader::ECT_IEEE8ByteReal;
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    EXPECT_EQ(convert_one<float>(WVL_CELL_UINT8, R4, 2.5f, 0, false, 0, 8), 2);
    EXPECT_EQ(convert_one<float>(WVL_CELL_UINT8, R4, 3.5f, 0, false, 0, 8), 4);
    EXPECT_EQ(convert_one<float>(WVL_CELL_UINT8, R4, 300.2f, 0, false, 0, 8), 44);
    EXPECT_EQ(std::fegetround(), FE_UPWARD) << "the caller's rounding mode is put back";
    std::fesetround(FE_TONEAREST);
    // Beyond the integer rounded to: clamped to it, not undefined.
    EXPECT_EQ(convert_one<double>(WVL_CELL_INT16, R8, 1e9, 0, false, 0, 15), 32767);
    EXPECT_EQ(convert_one<double>(WVL_CELL_UINT16, R8, -7.0, 0, false, 0, 16), 0);
    EXPECT_EQ(convert_one<double>(WVL_CELL_INT32, R8, -1e12, 0, false, 0, 31), INT32_MIN);
    EXPECT_EQ(convert_one<double>(WVL_CELL_UINT32, R8, 5e9, 0, false, 0, 32), 4294967295);
    EXPECT_EQ(convert_one<double>(WVL_CELL_UINT8, R8, 0.0 / 0.0, 0, false, 0, 8), 0);

    CKSMDoubleToInt down(CKSMDoubleToInt::Down);
    int32_t i = 0;
    CKSMDoubleToInt::Dbl_To_INT32(i, 2.7);
    EXPECT_EQ(i, 2);
    uint8_t b = 0;
    CKSMDoubleToInt::Dbl_To_UINT8(b, 300.9f);
    EXPECT_EQ(b, 44);
}

TEST(CompressConversions, NothingIsWrittenIntoUnconvertibleTypes) {
    for (WVLKwvCellType out : {WVL_CELL_UINT64, WVL_CELL_INT64, WVL_CELL_IEEE4, WVL_CELL_IEEE8}) {
        uint64_t buf = 0x1111111111111111u;
        uint8_t in = 7;
        void *outs[1] = {&buf};
        void *ins[1] = {&in};
        CKSMJp2kCompressor::ConvertInputToOutputForEachBand(
            out, CKSMDatasetHeader::ECT_Unsigned8BitInteger, outs, 0, ins, 0, 0, false, 0, 8, 1);
        EXPECT_EQ(buf, 0x1111111111111111u) << out;
    }
}

TEST(CompressConversions, PackedPixelsToGreyAndColour) {
    const uint32_t pixels[3] = {0xFF0000u, 0xFFFFFFu, 0x123456u};
    uint8_t grey[3] = {};
    void *outs[1] = {grey};
    CKSMJp2kCompressor::ConvertHRGBInputToGrayOutput(outs, pixels, WVL_CELL_UINT8, 3, 0, false, 0,
                                                     3);
    EXPECT_EQ(grey[0], 76);
    EXPECT_EQ(grey[1], 255);
    float real[3] = {};
    outs[0] = real;
    CKSMJp2kCompressor::ConvertHRGBInputToGrayOutput(outs, pixels, WVL_CELL_IEEE4, 3, 0, false, 0,
                                                     3);
    EXPECT_NEAR(real[0], 76.245f, 1e-4f);
    outs[0] = grey;
    CKSMJp2kCompressor::ConvertHRGBInputToGrayOutput(outs, pixels, WVL_CELL_UINT8, 1, 0, false, 0,
                                                     3);
    EXPECT_EQ(grey[2], 0x56) << "one input band: the blue byte";
    // A signed byte band with scaling shifts the unsigned grey.
    int8_t sgrey[3] = {};
    outs[0] = sgrey;
    CKSMJp2kCompressor::ConvertHRGBInputToGrayOutput(outs, pixels, WVL_CELL_INT8, 3, 1, true, 127,
                                                     3);
    EXPECT_EQ(sgrey[1], 127);

    uint16_t r[3], g[3], b[3];
    CKSMJp2kCompressor::ConvertHRGBInputToRGBOutput(r, g, b, pixels, WVL_CELL_UINT16, -4, true, 0,
                                                    3);
    EXPECT_EQ(r[2], 0x12 << 4);
    EXPECT_EQ(g[2], 0x34 << 4);
    EXPECT_EQ(b[2], 0x56 << 4);
    uint8_t r8[3], g8[3], b8[3];
    CKSMJp2kCompressor::ConvertHRGBInputToRGBOutput(r8, g8, b8, pixels, WVL_CELL_UINT8, 2, false,
                                                    63, 3);
    EXPECT_EQ(r8[0], 63);
    EXPECT_EQ(b8[2], 63);
    EXPECT_EQ(g8[0], 0);
}

TEST(CompressConversions, OpacityFromRunsOfCells) {
    RasterLineSeg second{nullptr, 20, 29};
    RasterLineSeg first{&second, 0, 9};
    std::vector<uint16_t> line(40, 7);
    CKSMJp2kCompressor::ConvertRLSegsToAlphaOutput(WVL_CELL_UINT16, line.data(), &first, 40);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(line[i], (i < 10 || (i >= 20 && i < 30)) ? 1 : 0) << i;
    std::vector<double> none(40, 7.0);
    CKSMJp2kCompressor::ConvertRLSegsToAlphaOutput(WVL_CELL_IEEE8, none.data(), nullptr, 40);
    for (double v : none)
        EXPECT_EQ(v, 0.0);
    // Runs reaching past the line write only inside it.
    RasterLineSeg wide{nullptr, -5, 100};
    std::vector<uint8_t> small(12, 9);
    small.resize(10);
    CKSMJp2kCompressor::ConvertRLSegsToAlphaOutput(WVL_CELL_UINT8, small.data(), &wide, 10);
    for (uint8_t v : small)
        EXPECT_EQ(v, 1);
}

} // namespace
