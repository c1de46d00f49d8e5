// The header readers of Fast-L7A scenes and DOQ files: keyword look-ups, band slots and their
// file names, header kinds of file names, the DOQ version test, the keyword header's records and
// the fixed-format records.

#include "doq_reader.h"
#include "fastl7a_scene.h"

#include "kestrum/platform/error.h"
#include "kestrum/records/dshdr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds small hand-made headers to the fastl7a and doq readers and compares the parsed fields, so
// no scene files are needed. The Fast-L7A tests go from single keyword look-ups to slots gathered
// from several headers into one vector, whose factors are set only after the headers are added.
// The DOQ tests cover two layouts: keyword records, which fill a DatasetHeader, and fixed columns,
// which fill a doq::Header. Small helpers build the text for each layout, so a test states only
// the fields it is about.
TEST(FastL7aHeader, KeywordLookUpsTakeTheTokenAfterTheNthKeyword) {
    const std::string text = "PRODUCT SIZE =FULL REC SIZE = 12 PIXEL SIZE =14.25\n"
                             "FILENAME =L71215066_06620000804_B10.FST UL = 0350000W 0075000S "
                             "288783.5 9120753.5 \"quoted\"/LINES PER BAND = 352/ 352";
    // Occurrence counts from 1 and skip is the number of tokens passed over after the keyword. For
    // UL, skip 0 would be 0350000W, skip 1 is 0075000S and skip 3 is 9120753.5. With band set,
    // underscores split tokens too, so FILENAME with skip 1 gives 06620000804. Blanks, equals
    // signs, quotes and slashes end up outside the values, and a look-up that finds nothing gives
    // an empty string.
    const struct {
        const char *keyword;
        int occurrence, skip;
        bool band;
        const char *value;
    } cases[] = {
        {"size", 3, 0, false, "14.25"},
        {"SIZE", 4, 0, false, ""},
        {"FILENAME", 1, 0, true, "L71215066"},
        {"FILENAME", 1, 1, true, "06620000804"},
        {"FILENAME", 1, 0, false, "L71215066_06620000804_B10.FST"},
        {"UL", 1, 1, false, "0075000S"},
        {"UL", 1, 3, false, "9120753.5"},
        {"UL", 1, 4, false, "quoted"},
        {"BAND", 1, 0, false, "352"},
        {"ABSENT", 1, 0, false, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fastl7a::keyword_value(text, c.keyword, c.occurrence, c.skip, c.band), c.value)
            << c.keyword << " " << c.occurrence << " " << c.skip;
    // The last token has no value after it.
    EXPECT_EQ(fastl7a::keyword_value("A B", "B", 1, 0, false), "");
}

// A kind needs both a mark and a known extension, in either case of letters: HTM with .FST is
// thermal, but HTM with .kss or with no extension is no header, and neither is B10 with .FST.
TEST(FastL7aHeader, FileNamesMarkHeaderKinds) {
    const struct {
        const char *name;
        fastl7a::HeaderKind kind;
    } cases[] = {
        {"L71215066_06620000804_HTM.FST", fastl7a::kThermal},
        {"L71215066_06620000804_hpn.fst", fastl7a::kPan},
        {"L71215066_06620000804_HRF.FST", fastl7a::kReflective},
        {"scene_a_b_thm.txt", fastl7a::kThermal},
        {"scene_a_b_REF.txt", fastl7a::kReflective},
        {"L71215066_06620000804_HTM.kss", fastl7a::kNoHeader},
        {"L71215066_06620000804_HTM", fastl7a::kNoHeader},
        {"L71215066_06620000804_B10.FST", fastl7a::kNoHeader},
    };
    for (const auto &c : cases)
        EXPECT_EQ(fastl7a::kind_of_name(c.name), c.kind) << c.name;
}

TEST(FastL7aHeader, SlotsTakeTheirPositionsTextsFilesAndFactors) {
    std::vector<fastl7a::Slot> slots;
    fastl7a::add_header_bands("BANDS PRESENT =1234 PIXELS PER LINE = 349 LINES PER BAND = 352 "
                              "FILENAME =L71215066_06620000804_B10.FST",
                              &slots);
    // This header's slots are appended after the four already in the vector, so the order of the
    // calls decides the positions.
    fastl7a::add_header_bands("BANDS PRESENT =LH PIXELS PER LINE = 175 LINES PER BAND = 176 "
                              "FILENAME =L72215066_06620000804_B61.FST",
                              &slots);
    ASSERT_EQ(slots.size(), 6u);
    // The thermal bands take the fifth and sixth slots: their texts are those slots'.
    EXPECT_EQ(slots[0].name, "BAND1 0.45 - 0.52 (30m)");
    EXPECT_EQ(slots[4].name, "BAND6L 1.55 - 1.75 (30m)");
    EXPECT_EQ(slots[5].name, "BAND6H 2.09 - 2.35 (30m)");
    EXPECT_EQ(slots[4].cells, 175);
    EXPECT_EQ(slots[4].lines, 176);
    // Candidates run from the plain band name to the name taken from the slot's own header, then
    // the same name with the other digit after L7. Slot 5 came from an L72 header, so L72 precedes
    // L71 there, and B61 has become B62 for its band.
    EXPECT_EQ(slots[0].files,
              (std::vector<std::string>{"BAND1.DAT", "L71215066_06620000804_B10.FST",
                                        "L72215066_06620000804_B10.FST"}));
    EXPECT_EQ(slots[5].files,
              (std::vector<std::string>{"BAND6H.DAT", "L72215066_06620000804_B62.FST",
                                        "L71215066_06620000804_B62.FST"}));
    // Factors relative to the finest band present: without the pan band, 30 m is the finest.
    fastl7a::set_factors(&slots);
    for (const fastl7a::Slot &s : slots)
        EXPECT_EQ(s.factor, 1) << s.name;
    // Headers without sizes or a file name still add slots, and a repeated digit adds one each
    // time: 6 + 1 + 2 = 9.
    fastl7a::add_header_bands("BANDS PRESENT =8", &slots);
    fastl7a::add_header_bands("BANDS PRESENT =99", &slots);
    EXPECT_EQ(slots.size(), 9u);
}

// Here the six reflective bands, the two thermal ones and the pan band stand at their full-scene
// positions. Factors follow the position: LH gets 4 in slots 6 and 7, whereas the same bands got 1
// in slots 4 and 5 of the shorter list.
TEST(FastL7aHeader, FullSceneFactorsAndThermalGeoreferencing) {
    std::vector<fastl7a::Slot> slots;
    fastl7a::add_header_bands("PRESENT =123457", &slots);
    fastl7a::add_header_bands("PRESENT =LH", &slots);
    fastl7a::add_header_bands("PRESENT =8", &slots);
    fastl7a::set_factors(&slots);
    std::vector<int> factors;
    for (const fastl7a::Slot &s : slots)
        factors.push_back(s.factor);
    EXPECT_EQ(factors, (std::vector<int>{2, 2, 2, 2, 2, 2, 4, 4, 1}));

    const fastl7a::Georef g = fastl7a::read_georef(
        "LOOK ANGLE = 2.50 MAP PROJECTION =UTM DATUM =WGS84 USGS MAP ZONE =-25 "
        "UL = 0350000.0000W 075000.0000S 288783.500 9120753.500 UR = 1 2 3 4");
    EXPECT_EQ(g.projection, "UTM");
    // The zone comes back without its sign, so the hemisphere has to be taken from the south flag.
    EXPECT_EQ(g.zone, 25);
    EXPECT_TRUE(g.south);
    EXPECT_EQ(g.datum, "WGS84");
    // Easting and northing are the third and fourth tokens after UL, behind the two geographic
    // ones.
    EXPECT_DOUBLE_EQ(g.easting, 288783.5);
    EXPECT_DOUBLE_EQ(g.northing, 9120753.5);
    EXPECT_DOUBLE_EQ(g.angle, 2.5);
    EXPECT_FALSE(fastl7a::read_georef("UL = 1 0075000N 2 3").south);
    // 1e300 does not fit an int, so the zone falls back to 0 instead of being converted.
    EXPECT_EQ(fastl7a::read_georef("ZONE = 1e300").zone, 0);
}

TEST(DoqHeader, VersionOfTheFirstBytes) {
    std::string v1(80, ' ');
    // Offset 38 is column 39 of the fixed layout, where fixed_records() puts its NWUSCA. The mark
    // counts in mixed case.
    v1.replace(38, 4, "seMx");
    std::string other = v1;
    other.replace(38, 4, "NWUK");
    // The keyword header's first word is compared to its last letter, so HEADEX fails, while
    // trailing blanks do no harm. Empty input gives 0.
    const struct {
        std::string first;
        int version;
    } cases[] = {{"BEGIN_USGS_DOQ_HEADER", 2},
                 {"begin_usgs_doq_header   ", 2},
                 {"BEGIN_USGS_DOQ_HEADEX", 0},
                 {v1, 1},
                 {other, 0},
                 {"", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(
            doq::version(reinterpret_cast<const unsigned char *>(c.first.data()), c.first.size()),
            c.version)
            << c.first;
}

// Each record becomes 80 bytes: 78 of text padded with blanks, the star or a blank, and a line
// feed. Longer text would be cut by resize. Dropping the star changes no length, so both forms
// have the same record positions.
std::string keyword_header(const std::vector<std::string> &records, bool star = true) {
    std::string text;
    for (const std::string &r : records) {
        std::string record = r;
        record.resize(78, ' ');
        text += record + (star ? "*\n" : " \n");
    }
    return text;
}

// Owns one header from ea_dshdr to ef_dshdr, so it is released even when an ASSERT leaves the test
// early.
struct Dataset {
    DatasetHeader *h = nullptr;
    Dataset() { ea_dshdr(&h); }
    ~Dataset() { ef_dshdr(h); }
};

TEST(DoqHeader, KeywordRecordsFillTheDatasetHeader) {
    const std::string text = keyword_header(
        {"BEGIN_USGS_DOQ_HEADER", "BAND_CONTENT RED", "BAND_CONTENT GREEN", "BITS_PER_PIXEL 16",
         "SAMPLES_AND_LINES 600 500", "HORIZONTAL_DATUM NAD83", "HORIZONTAL_COORDINATE_SYSTEM UTM",
         "COORDINATE_ZONE 5", "HORIZONTAL_UNITS METERS", "HORIZONTAL_RESOLUTION 2.5",
         "XY_ORIGIN 500000.5 4000000.5", "STANDARD_VERSION 1 2", "BYTE_COUNT 1600",
         "END_USGS_HEADER", "SAMPLES_AND_LINES 1 1"});
    Dataset d;
    // The last argument is the file length, which bounds BYTE_COUNT: 1600 is accepted here and
    // 5000 is refused in the next test. The 600 x 500 image would need far more than 4000 bytes
    // and is still accepted, so no image data has to be made up.
    ASSERT_EQ(doq::version_2_dataset(d.h, text, 4000), 0) << KSS_error_text();
    const RasterInfo &r = d.h->rasterinfo;
    // Two BAND_CONTENT records give three bands, and the third is named by its number.
    EXPECT_EQ(r.NrOfBands, 3);
    EXPECT_STREQ(r.bandids[2].Value, "band 3");
    EXPECT_EQ(r.CellType, CellType_Unsigned16BitInteger);
    // The SAMPLES_AND_LINES 1 1 after END_USGS_HEADER must not replace 600 and 500; reading has to
    // stop at the end record.
    EXPECT_EQ(r.NrOfCellsPerLine, 600);
    EXPECT_EQ(r.NrOfLines, 500);
    EXPECT_STREQ(d.h->coordspace.projection, "NUTM5");
    EXPECT_STREQ(d.h->coordspace.datum, "NAD83");
    EXPECT_STREQ(d.h->coordspace.units, "meters");
    EXPECT_DOUBLE_EQ(r.cellinfo.Xdimension, 2.5);
    EXPECT_DOUBLE_EQ(r.RegistrationCoord.y, 4000000.5);
    // Of the two values 1 and 2, the second one is kept.
    EXPECT_STREQ(d.h->Version, "2");
    EXPECT_EQ(d.h->HeaderOffset, 1600);
}

TEST(DoqHeader, KeywordHeaderEndsAndRefusals) {
    // Without "*" before the last byte, the record after BEGIN is the last one read.
    Dataset one;
    ASSERT_EQ(
        doq::version_2_dataset(one.h,
                               keyword_header({"BEGIN_USGS_DOQ_HEADER", "SAMPLES_AND_LINES 7 8",
                                               "SAMPLES_AND_LINES 600 500"},
                                              false),
                               4000),
        0);
    // A value of 600 here would mean that reading went on past the first record after BEGIN.
    EXPECT_EQ(one.h->rasterinfo.NrOfCellsPerLine, 7);
    const struct {
        std::string record;
        const char *text;
    } refusals[] = {
        {"HORIZONTAL_COORDINATE_SYSTEM SPCS",
         "DOQ translator found unsupported coordinate system [SPCS]."},
        {"BITS_PER_PIXEL 12", "Bits per pixel not supported for DOQ format [12]."},
        {"BYTE_COUNT 5000", "outside the file"},
    };
    // Each refusal gets a new header, so nothing set by an earlier row can carry over. The text is
    // searched for a part only, since the message may hold more around it.
    for (const auto &c : refusals) {
        Dataset d;
        EXPECT_EQ(
            doq::version_2_dataset(d.h, keyword_header({"BEGIN_USGS_DOQ_HEADER", c.record}), 4000),
            171)
            << c.record;
        EXPECT_NE(std::string(KSS_error_text()).find(c.text), std::string::npos)
            << KSS_error_text();
    }
}

// Four records of 1200 bytes (400 samples, 3 bands by pixel) with the fields at their columns.
std::string fixed_records() {
    std::string r(4 * 1200, ' ');
    // Record and column count from 1, as in the layout: record 3, column 289 is byte 2 * 1200 +
    // 288 = 2688. Text replaces as many blanks, so the total stays 4800 bytes.
    auto put = [&](int record, int first, const std::string &text) {
        r.replace(size_t((record - 1) * 1200 + first - 1), text.size(), text);
    };
    put(1, 1, "TESTQUAD");
    put(1, 39, "NWUSCA");
    // Fields touch each other and are told apart by width alone: 500 ends at column 150 and 400 at
    // column 156, so dropping one blank shifts all that follow.
    put(1, 145, "   500   400  5  1  4 2 4 0");
    put(1, 196, "  1    17  2");
    put(1, 208, "  0.500000000000000D+06");
    // One exponent is written with E and the other with D. The reader must take both, though
    // strtod does not know the D form.
    put(3, 289, "  5.000005000000000E+05  4.000499500000000D+06");
    put(4, 60, "    1.000000    2.000000");
    put(4, 152, "  199812 3");
    put(4, 215, "19971231");
    put(4, 289, "  2");
    put(4, 301, "123456789");
    return r;
}

// Reading needs the fourth record through more than its first 399 columns, even though the last
// field written by the helper ends at column 309.
TEST(DoqHeader, FixedRecordsReadAtTheirColumns) {
    const std::string r = fixed_records();
    doq::Header h;
    // Starts as true so that the check for false proves the call wrote it.
    bool unusual = true;
    ASSERT_TRUE(doq::parse_version_1(reinterpret_cast<const unsigned char *>(r.data()), r.size(),
                                     &h, &unusual));
    EXPECT_FALSE(unusual);
    EXPECT_EQ(h.record_length, 1200);
    // Text fields keep their padding, hence the blank after the name.
    EXPECT_EQ(h.text(doq::QUADNAME).substr(0, 9), "TESTQUAD ");
    // The two letters NW at column 39 belong to another field; the nations follow in pairs.
    EXPECT_EQ(h.values[doq::NATIONS].texts, (std::vector<std::string>{"US", "CA"}));
    EXPECT_EQ(h.integer(doq::NLNS, 0), 500);
    EXPECT_EQ(h.integer(doq::NLNS, 1), 400);
    EXPECT_EQ(h.bands(), 3);
    EXPECT_EQ(h.integer(doq::BESTORE), 4);
    EXPECT_EQ(h.integer(doq::PRHORDAT), 4);
    EXPECT_EQ(h.integer(doq::ZONE), 17);
    EXPECT_DOUBLE_EQ(h.real(doq::PRQCORSW, 0), 500000.0);
    EXPECT_DOUBLE_EQ(h.real(doq::X1Y1P, 1), 4000499.5);
    EXPECT_DOUBLE_EQ(h.real(doq::YPIXRES), 2.0);
    // The date is split by width into 4, 2 and 2 columns, so the blank in " 3" still gives day 3,
    // and 19971231 needs no separators.
    EXPECT_EQ(h.integer(doq::PRODDATE, 0), 1998);
    EXPECT_EQ(h.integer(doq::PRODDATE, 1), 12);
    EXPECT_EQ(h.integer(doq::PRODDATE, 2), 3);
    EXPECT_EQ(h.integer(doq::PHOTODAT, 2), 31);
    EXPECT_EQ(h.cell_size(), 2);
    EXPECT_EQ(h.integer(doq::COMPSIZE), 123456789);

    std::string lower = r;
    // A lower-case letter in the name does not stop the reading; it only raises the unusual flag.
    lower[0] = 't';
    EXPECT_TRUE(doq::parse_version_1(reinterpret_cast<const unsigned char *>(lower.data()),
                                     lower.size(), &h, &unusual));
    EXPECT_TRUE(unusual);
    // Cut inside the fourth record's columns: not read.
    EXPECT_FALSE(doq::parse_version_1(reinterpret_cast<const unsigned char *>(r.data()),
                                      3 * 1200 + 399, &h, &unusual));
}

} // namespace
