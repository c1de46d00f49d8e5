// The CCT record layer: kinds of record codes, fields read inside their record, sensor names,
// the volume descriptor's dates and variants, file pointers, text records and the fill of
// reverse-order AMIRA lines.
#include "cct_records.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A record of `length` blanks with its code and big-endian length, and texts at offsets.
std::vector<unsigned char> record(std::vector<unsigned char> code, int length,
                                  std::vector<std::pair<int, std::string>> fields = {}) {
    // Bytes 0 to 3 stay blank, the code takes 4 to 7 and the length 8 to 11. A length of 360,
    // 0x168, is stored as 0, 0, 1, 0x68.
    std::vector<unsigned char> r(size_t(length), ' ');
    std::memcpy(r.data() + 4, code.data(), 4);
    r[8] = static_cast<unsigned char>(length >> 24);
    r[9] = static_cast<unsigned char>(length >> 16);
    r[10] = static_cast<unsigned char>(length >> 8);
    r[11] = static_cast<unsigned char>(length);
    // Written last and without a check of the bounds, so offset plus text has to stay within
    // `length`. No terminator is added; the blanks that follow pad the field.
    for (auto &[offset, text] : fields)
        std::memcpy(r.data() + offset, text.data(), text.size());
    return r;
}

// Passes the vector's pointer and size, so keep the vector in a variable while the Record is in
// use.
cct::Record view(const std::vector<unsigned char> &r) {
    return cct::Record{r.data(), int(r.size())};
}

TEST(CctRecords, CodesGiveTheirKindsAndVariants) {
    // The codes are octal, as 0300 for 192. Kind and effect are separate answers: the two codes of
    // kind 15 differ in their last two bytes, and one sets the SPOT variant, the other the
    // meridian one. An unknown code gives kind 0.
    struct Case {
        std::vector<unsigned char> code;
        int kind;
        unsigned effect;
    } cases[] = {
        {{0300, 0300, 0022, 0022}, 1, cct::kSetsNothing},
        {{0333, 0300, 0022, 0022}, 2, cct::kSetsNothing},
        {{0022, 0077, 0022, 0027}, 3, cct::kSetsMeridian},
        {{0022, 0022, 0022, 0044}, 6, cct::kSetsCcrs},
        {{0300, 0044, 0022, 0022}, 8, cct::kSetsSpot},
        {{0044, 0044, 0022, 0022}, 9, cct::kSetsNothing},
        {{0077, 0300, 0022, 0022}, 13, cct::kSetsNothing},
        {{0077, 0300, 0037, 0022}, 14, cct::kSetsNothing},
        {{0355, 0355, 0022, 0022}, 15, cct::kSetsSpot},
        {{0355, 0355, 0027, 0027}, 15, cct::kSetsMeridian},
        {{0300, 0300, 0077, 0022}, 17, cct::kSetsNothing},
        {{0022, 0062, 0022, 0024}, 26, cct::kSetsNothing},
        {{0001, 0002, 0003, 0004}, 0, cct::kSetsNothing},
    };
    for (const Case &c : cases) {
        // Starts at a value no case expects, so a call that leaves the effect unset is noticed,
        // even where nothing is to be set.
        unsigned effect = 99;
        EXPECT_EQ(cct::kind_of_code(c.code.data(), &effect), c.kind) << int(c.code[0]);
        EXPECT_EQ(effect, c.effect) << int(c.code[0]);
    }
}

TEST(CctRecords, FieldsPastTheRecordReadAsBlanks) {
    const auto r = record({0300, 0300, 0022, 0022}, 40, {{16, "  12-3"}, {30, "2.5e1"}});
    // The digits on both sides of the sign join: "12-3" is read as 123 and then negated.
    EXPECT_EQ(view(r).integer(16, 6), -123); // get_int: a "-" anywhere negates
    EXPECT_DOUBLE_EQ(view(r).real(30, 10), 25);
    // The record ends at byte 40, so four of the eight characters are its own blanks and four are
    // supplied. `raw` keeps the full width, while `text` below drops the blanks.
    EXPECT_EQ(view(r).raw(36, 8), std::string("    ") + "    ");
    EXPECT_EQ(view(r).text(38, 100), "");
    EXPECT_EQ(view(r).integer(39, 1000), 0);
    // This field starts beyond the record altogether and still reads as zero.
    EXPECT_EQ(view(r).real(1000, 16), 0);
}

TEST(CctRecords, LengthFieldsAndReverseOrderAmira) {
    unsigned char prefix[12] = {0, 0, 0, 1, 0300, 0300, 0022, 0022, 0x68, 0x01, 0, 0};
    EXPECT_TRUE(cct::is_amira_prefix(prefix));
    // The bytes 0x68, 0x01, 0, 0 with the lowest first are 0x168, which is 360.
    EXPECT_EQ(cct::length_field(prefix, true), 360);
    EXPECT_EQ(cct::length_field(prefix, false), 0x68010000);
    // Read with the highest byte first, this length would be 0x80000020, negative as a 32-bit
    // number. Even without the reverse order asked for, the other reading is then taken.
    unsigned char negative[12] = {0, 0, 0, 1, 0, 0, 0, 0, 0x80, 0, 0, 0x20};
    EXPECT_EQ(cct::length_field(negative, false), 0x20000080); // the little-endian reading
}

// Dashes and blanks both become an underscore, and a digit stuck to the name is split off, as
// SPOT2 to SPOT_2. "UNK" is left out of the name, and with the meridian flag set "TXX" still gives
// TM.
TEST(CctRecords, SensorNamesFromTheSensorText) {
    struct Case {
        const char *text;
        bool meridian;
        const char *name;
    } cases[] = {
        {"LANDSAT-5 TM    ", false, "LANDSAT_5_TM"},
        {"SPOT2 HRV       ", false, "SPOT_2_HRV"},
        {"LANDSAT-5 TXX   ", true, "LANDSAT_5_TM"},
        {"GEOCODED TM     ", false, "GEOCODED_13_"}, // the eighth character, D
        {"LANDSAT 5 TM    ", false, "LANDSAT_5_TM"},
        {"ERS1    UNK SAR ", false, "ERS_1_SAR"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cct::make_sensor_name(c.text, false, c.meridian), c.name) << c.text;
}

TEST(CctRecords, VolumeDescriptorDatesReelsAndVariants) {
    cct::Headers h;
    std::vector<std::string> said;
    // Messages arrive through this callback, so it is set before anything is decoded.
    h.say = [&](bool, const std::string &t) { said.push_back(t); };
    auto vd = record({0300, 0300, 0022, 0022}, 360,
                     {{76, "SPOT2 HRV"},
                      {96, " 2 1"},
                      {112, "19981305"},
                      {128, "AUSTRALIA"},
                      {140, "ACRES"},
                      {148, "GICS"},
                      {160, "   3   5"}});
    ASSERT_TRUE(h.decode_volume_descriptor(view(vd)));
    EXPECT_EQ(h.creation_date, "05 ??? 1998");
    EXPECT_EQ(h.sensor_name, "SPOT_2_HRV");
    EXPECT_TRUE(h.spot);
    EXPECT_TRUE(h.acres);
    // " 2 1" holds two numbers of two characters, the count of reels and then this reel; "   3
    // 5" below holds two of four.
    EXPECT_EQ(h.reels, 2);
    EXPECT_EQ(h.reel, 1);
    EXPECT_EQ(h.file_pointers, 3);
    EXPECT_EQ(h.volume_records, 5);

    // A new object, so no variant found in the first descriptor carries over. The copied callback
    // still adds to the same `said`.
    cct::Headers raw;
    raw.say = h.say;
    auto radarsat = record({0300, 0300, 0022, 0022}, 360, {{60, "RSAT-1     RAW"}});
    EXPECT_FALSE(raw.decode_volume_descriptor(view(radarsat)));
    EXPECT_NE(said.back().find("RADARSAT RAW product"), std::string::npos);
}

TEST(CctRecords, FilePointersTextRecordsAndQuadrants) {
    cct::Headers h;
    std::vector<std::string> said;
    h.say = [&](bool, const std::string &t) { said.push_back(t); };
    int warnings = 0;
    h.warn = [&] { ++warnings; };
    for (int band = 1; band <= 2; ++band) {
        // Three numbers of eight characters stand at offset 100; the first is the record count,
        // 121, and the last the maximum length, 4000. The band digit at 35 picks the slot in
        // `pointers`.
        auto fp = record({0333, 0300, 0022, 0022}, 360,
                         {{20, "BSQ"},
                          {35, std::to_string(band)},
                          {64, "IMGY"},
                          {100, "     121     720    4000"}});
        EXPECT_EQ(h.decode_file_pointer(view(fp), true, "imp"), cct::kImageClass);
        EXPECT_EQ(h.pointers[cct::kImageClass][band].records, 121);
        EXPECT_EQ(h.pointers[cct::kImageClass][band].max_length, 4000);
    }
    EXPECT_TRUE(h.bsq);
    EXPECT_EQ(h.bsq_bands, 2);
    EXPECT_EQ(said.front(), "File format is : BSQ\n");
    auto unknown = record({0333, 0300, 0022, 0022}, 360, {{36, "ODD FILE"}, {64, "ODDF"}});
    EXPECT_EQ(h.decode_file_pointer(view(unknown), true, "imp"), -1);
    // The count is exactly one, so the two band pointers before raised no warning.
    EXPECT_EQ(warnings, 1);
    EXPECT_NE(said.back().find("Unknown file ptr 'ODD FILE'"), std::string::npos);

    auto text = record({0022, 0077, 0022, 0022}, 360,
                       {{119, "0.00000060"}, {135, "0.00000052"}, {151, "BAND 2"}});
    h.decode_text_record(view(text));
    EXPECT_EQ(h.texts[0].band, "BAND 2");
    // The limits are scaled by a million: 0.00000060 and 0.00000052 become 0.60 and 0.52. The
    // tolerance absorbs the rounding of these decimals.
    EXPECT_NEAR(h.texts[0].upper - h.texts[0].lower, 0.08, 1e-9);
    auto quad = record({0022, 0077, 0022, 0022}, 360, {{117, "QUAD      3"}});
    h.decode_text_record(view(quad));
    EXPECT_EQ(h.quadrant, 3);
    // The quadrant record counts as a text record too, next to the band's.
    EXPECT_EQ(h.text_count, 2);
}

// The map projection record of a VEZ-1 set without PRI: its UTM zone is named as the
// installation names it (NUTM5, not NUTM05), whatever way the two characters hold it.
TEST(CctRecords, VezMapProjectionNamesItsUtmZone) {
    const struct {
        const char *projection, *zone, *expected;
    } cases[] = {
        {"UNIVERSAL TRANSVERSE MERCATOR", "05", "NUTM5"},
        {"UNIVERSAL TRANSVERSE MERCATOR", " 5", "NUTM5"},
        {"UNIVERSAL TRANSVERSE MERCATOR", "5 ", "NUTM5"},
        {"UNIVERSAL TRANSVERSE MERCATOR", "32", "NUTM32"},
        {"UNIVERSAL TRANSVERSE MERCATOR", "60", "NUTM60"},
        {"UNIVERSAL TRANSVERSE MERCATOR", "61", "NUTM61"}, // no zone: the field as it stands
        {"UNIVERSAL TRANSVERSE MERCATOR", "  ", "NUTM  "},
        {"LAMBERT CONFORMAL CONIC", "05", "LAMBERT CONFORMAL CONIC         "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.projection) + " " + c.zone);
        cct::Headers h;
        h.say = [](bool, const std::string &) {};
        h.warn = [] {};
        // Set by hand, because no volume descriptor is decoded here that could set them.
        h.vez1 = h.esa = true;
        auto map = record({0044, 0044, 0022, 0022}, 1620,
                          {{92, "          12.500          12.500"},
                           {236, "WORLD GEODETIC SYSTEM 1984"},
                           {428, c.projection},
                           {494, c.zone},
                           {944, "     6500000.000      500000.000"}});
        h.decode_map_projection(view(map), "", "");
        // Other projections keep the field as read, 32 characters with its trailing blanks, as the
        // Lambert case expects.
        EXPECT_EQ(h.projection_text, c.expected);
        EXPECT_EQ(h.datum_text, "WGS84");
        EXPECT_EQ(h.spacing_x, 12.5);
        // Two numbers of 16 characters stand at offset 944, northing first and easting second.
        EXPECT_EQ(h.northing, 6500000);
        EXPECT_EQ(h.easting, 500000);
    }
}

TEST(CctRecords, AmiraLinesGetTheirFills) {
    constexpr int kCells = 410; // 10 pixels and 400 fill
    // 12 bytes of prefix, 20 up to the pixels at offset 32, then the 10 pixels. The left and right
    // fill counts lie at 24 and 28.
    std::vector<unsigned char> r(12 + 20 + 10, 0);
    const uint32_t left = 150, right = 250;
    std::memcpy(r.data() + 24, &left, 4); // little-endian on this machine
    std::memcpy(r.data() + 28, &right, 4);
    // Pixels run from 1 to 10, so none can be mistaken for the zeros of the fill.
    for (int k = 0; k < 10; ++k)
        r[size_t(32 + k)] = static_cast<unsigned char>(k + 1);
    // Preset to 0xFF, so a fill cell that is not written shows up as wrong.
    std::vector<unsigned char> line(kCells + 1, 0xFF);
    ASSERT_TRUE(cct::amira_line(view(r), 32, kCells, line.data()));
    // 150 zeros, 10 pixels and 250 zeros make 410 cells: cell 150 holds 1 and cell 159 holds 10.
    for (int k = 0; k < kCells; ++k)
        EXPECT_EQ(line[size_t(k)], k >= 150 && k < 160 ? k - 149 : 0) << k;
    const uint32_t hundred = 100;
    // 100 + 10 + 100 is 210 and not the 410 cells of the line, so the line has to be refused.
    std::memcpy(r.data() + 24, &hundred, 4);
    std::memcpy(r.data() + 28, &hundred, 4);
    EXPECT_FALSE(cct::amira_line(view(r), 32, kCells, line.data()));
}

} // namespace
