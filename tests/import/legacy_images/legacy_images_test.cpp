// The sample conversions of the seismic import and the AVHRR scan-line unpacking, against values
// worked out by hand from the formats' definitions.

#include "avhrr.h"
#include "segy.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace {

using namespace kestrum::imp;

// Checks the SEG-Y sample and text conversions and the unpacking of AVHRR records, mostly from
// tables of inputs and expected results. The sample conversions hand back 32-bit patterns, which
// are reinterpreted here as floats, and the comparisons are exact, without a tolerance. Every test
// builds its input in memory and shares no state with the others.
float as_float(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// The top bit is the sign, the next seven a power of 16 biased by 64, the low 24 a fraction.
// 0x41100000 is 16^1 x 1/16 = 1, and 0x22400000 is 16^-30 x 1/4 = 2^-122. Values too large are
// held at the largest IEEE real with their sign kept.
TEST(SegyConversion, IbmRealsBecomeIeeeRealsWithinTheirRange) {
    const struct {
        uint32_t ibm;
        float value;
    } cases[] = {
        {0x41100000, 1.0f},           {0xC2640000, -100.0f}, {0x40280000, 0.15625f},
        {0x00000000, 0.0f},           {0x41000000, 0.0f}, // a zero fraction with an exponent
        {0x7FFFFFFF, 3.4028235e38f},                      // beyond the IEEE range
        {0xFFFFFFFF, -3.4028235e38f}, {0x00100000, 0.0f}, // 16^-64 is below it
        {0x60FFFFFF, 3.4028235e38f}, // (1 - 2^-24) x 2^128, the largest IEEE real itself
        {0x22400000, 0x1p-122f},
    };
    for (const auto &c : cases)
        EXPECT_EQ(as_float(segy_ibm_to_ieee(c.ibm)), c.value) << std::hex << c.ibm;
}

// The word is a signed fraction of 2^31, divided by 2 to the gain: 0x40000000 is 0.5, and with
// gain 2 it is 0.125. The low eight bits are dropped, so 0x7F gives zero while 0x80 gives 2^-24.
// Extreme gains end at the largest real or at zero.
TEST(SegyConversion, FixedPointSamplesTakeTheTraceGain) {
    const struct {
        uint32_t word;
        int gain;
        float value;
    } cases[] = {
        {0x40000000, 0, 0.5f},
        {0x40000000, 2, 0.125f},
        {0xC0000000, 0, -0.5f},
        {0x00000080, 0, 0x1p-24f},
        {0x0000007F, 0, 0.0f},
        {0x7FFFFF80, 0, 0xFFFFFFp-24f},
        {0x40000000, -200, 3.4028235e38f},
        {0x40000000, 200, 0.0f},
    };
    for (const auto &c : cases)
        EXPECT_EQ(as_float(segy_fixed_to_ieee(c.word, c.gain)), c.value)
            << std::hex << c.word << " gain " << std::dec << c.gain;
}

TEST(SegyConversion, TraceGainIsReadFromTheTraceHeader) {
    std::vector<unsigned char> trace(kSegyTraceHeader + 8, 0);
    trace[168] = 0xFF; // gain -1
    trace[169] = 0xFF;
    const unsigned char samples[] = {0x40, 0, 0, 0, 0xC0, 0, 0, 0};
    std::copy(std::begin(samples), std::end(samples), trace.begin() + kSegyTraceHeader);
    // The samples are converted in place behind the header. A gain of -1 doubles them, so
    // 0x40000000 becomes 1.0 rather than 0.5.
    segy_convert_trace(trace.data(), 2, 2);
    float values[2];
    std::memcpy(values, trace.data() + kSegyTraceHeader, 8);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], -1.0f);
}

TEST(SegyConversion, TextHeaderMarksTranslate) {
    const struct {
        unsigned char ebcdic, ascii;
    } cases[] = {{0x4A, '['},  {0x4F, '!'},  {0x5A, ']'},  {0x5F, '^'}, {0x6A, '|'}, {0xA1, '~'},
                 {0x9A, 0xCB}, {0xAD, 0xD5}, {0xBD, 0xE5}, {0xC1, 'A'}, {0x40, ' '}, {0xF0, '0'}};
    for (const auto &c : cases)
        EXPECT_EQ(segy_ascii(c.ebcdic), c.ascii) << std::hex << int{c.ebcdic};
}

TEST(AvhrrRecords, LacWordsUnpackPixelByPixel) {
    std::vector<unsigned char> record(kLacRecord, 0);
    // Word 0: samples 1, 2, 3; the last word's last sample is pixel 2047's first channel.
    const uint32_t first = 1u << 20 | 2u << 10 | 3u;
    const uint32_t last = 1023u;
    // The same two words are stored in both byte orders. The first is 0x00100803, laid down as 03
    // 08 10 00 when not swapped and as 00 10 08 03 when swapped.
    for (bool swapped : {false, true}) {
        for (int b = 0; b < 4; ++b) {
            const int shift = swapped ? 24 - 8 * b : 8 * b;
            record[kLacVideo + b] = static_cast<unsigned char>(first >> shift);
            record[kLacVideo + 4 * (kLacWords - 1) + b] = static_cast<unsigned char>(last >> shift);
        }
        // Samples have ten bits and cannot exceed 1023, so the 0xFFFF fill shows up any element
        // the unpacking leaves unwritten.
        std::vector<uint16_t> bands(kAvhrrBands * kLacCells, 0xFFFF);
        lac_record_to_bands(record.data(), swapped, bands.data());
        EXPECT_EQ(bands[0 * kLacCells], 1);
        EXPECT_EQ(bands[1 * kLacCells], 2);
        EXPECT_EQ(bands[2 * kLacCells], 3);
        EXPECT_EQ(bands[3 * kLacCells], 0);
        EXPECT_EQ(bands[0 * kLacCells + 2047], 1023);
        for (int c = 1; c < kAvhrrBands; ++c)
            EXPECT_EQ(bands[c * kLacCells + 2047], 0) << "channel " << c + 1 << " of the last cell";
    }
}

// The count is low + 256 x high. The expected answer changes between 0x1243 (4675) and 0x1244
// (4676).
TEST(AvhrrRecords, LacByteOrderFollowsTheScanCount) {
    const struct {
        unsigned char low, high;
        bool swapped;
    } cases[] = {{0x43, 0x12, false}, {0x44, 0x12, true}, {0xFF, 0xFF, true}, {0, 0, false}};
    for (const auto &c : cases) {
        unsigned char header[32] = {};
        header[8] = c.low;
        header[9] = c.high;
        EXPECT_EQ(lac_words_swapped(header), c.swapped) << int{c.high} * 256 + c.low;
    }
}

TEST(AvhrrRecords, GacDescriptionStopsAtTheFirstUnprintableByte) {
    const unsigned char text[] = "NOAA GAC\x01 rest";
    EXPECT_EQ(gac_description(text, sizeof text), "NOAA GAC");
    // All 122 bytes are printable, so here the length limit of 96 ends the description.
    std::vector<unsigned char> long_text(122, 'A');
    EXPECT_EQ(gac_description(long_text.data(), 122).size(), 96u);
}

} // namespace
