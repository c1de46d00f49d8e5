/*
 * Runs small block texts through the record readers and checks the filled structs, then prints
 * structs through the matching writers and compares the text. The functions under test work on a
 * path, so read_text and write_text stand between them and the strings used here. A function with
 * an extra argument is wrapped in a static function of the plain two-argument shape, and what it
 * returns through that argument is kept in a static variable. Records that own memory go back
 * through the matching ef_ function or safe_free. The user parameter tests share read_param and
 * free_param, while the last test sends several record types through one copy check.
 */
#include "kestrum/records/dlinkparam.h"
#include "kestrum/records/header_records.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/util/strings.h"
#include "records_test_util.h"
#include "test_support.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using records_test::error_text;
using records_test::read_text;
using records_test::utm55_space;
using records_test::write_text;

namespace {

// Look angles are written in degrees but held in radians, so a text of 30:0:0 is compared with kPi
// / 6.
constexpr double kPi = 3.141592653589793;

TEST(CellInfo, MissingDimensionsDefaultToOne) {
    CellInfo *c = nullptr;
    ea_cellinfo(&c);
    ASSERT_EQ(
        read_text("CellInfo Begin\n\tXdimension = 30\nCellInfo End\n", c, eg_cellinfo_noalloc), 0);
    EXPECT_EQ(c->Xdimension, 30.0);
    // The text gives only Xdimension. The other dimensions come out as 1 and the overlaps as 0, so
    // a missing dimension and a missing overlap have different defaults.
    EXPECT_EQ(c->Ydimension, 1.0);
    EXPECT_EQ(c->Zdimension, 1.0);
    EXPECT_EQ(c->Xoverlap, 0.0);
    ef_cellinfo(c);
}

TEST(CellInfo, WritesOnlyWhatDiffersFromTheDefault) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        CellInfo cell;
        // The cells list three dimensions, then three overlaps, in X, Y, Z order. The second case
        // shows that a zero or NaN dimension and a NaN overlap count as defaults, so not even the
        // block appears. An infinite Zdimension does open the block but gets no line of its own,
        // which leaves the block empty.
        const char *text;
    } cases[] = {
        {{1, 1, 1, 0, 0, 0}, ""},
        {{0, nan, 1, nan, 0, 0}, ""},
        {{1, 1, inf, 0, 0, 0}, "CellInfo Begin\nCellInfo End\n"},
        {{25, 1, 1, 0, 0.5, 0},
         "CellInfo Begin\n\tXdimension\t= 25\n\tYoverlap\t= 0.5\nCellInfo End\n"},
        {{1, 12.5, 3, 0, 0, 2},
         "CellInfo Begin\n\tYdimension\t= 12.5\n\tZdimension\t= 3\n\tZoverlap\t= 2\nCellInfo "
         "End\n"},
    };
    for (auto &c : cases)
        EXPECT_EQ(write_text(&c.cell, ep_cellinfo), c.text);
}

TEST(BandId, WidthOnlyWhenGivenAndCopyInPlace) {
    // The texts are made with strsave rather than given as literals, because cp_bandid later
    // overwrites this record and ef_bandid_contents releases what it holds.
    BandId zero{strsave("b1"), 0.0, nullptr, nullptr};
    EXPECT_EQ(write_text(&zero, ep_bandid), "BandId Begin\n\tValue\t\t= \"b1\"\nBandId End\n");
    // A width of 0.25 is written where the 0.0 above gave no line, and the empty fourth text gives
    // no line either.
    BandId quarter{strsave("b2"), 0.25, strsave("um"), strsave("")};
    EXPECT_EQ(write_text(&quarter, ep_bandid),
              "BandId Begin\n\tValue\t\t= \"b2\"\n\tWidth\t\t= 0.25\n\tUnits\t\t= \"um\"\n"
              "BandId End\n");
    // The target already holds texts of its own here, so this covers copying over a filled record
    // and not just into a fresh one.
    EXPECT_EQ(cp_bandid(&zero, &quarter), 0);
    EXPECT_STREQ(zero.Units, "um");
    EXPECT_EQ(zero.Width, 0.25);
    // A null source is no error: it resets the target to an empty Value and a zero Width. A null
    // target, in contrast, is reported with code 107 and a message.
    EXPECT_EQ(cp_bandid(&zero, nullptr), 0);
    EXPECT_STREQ(zero.Value, "");
    EXPECT_EQ(zero.Width, 0.0);
    EXPECT_EQ(cp_bandid(nullptr, &quarter), 107);
    EXPECT_EQ(error_text(), "Bandid info missing in overlay input");
    ef_bandid_contents(&zero);
    ef_bandid_contents(&quarter);
}

TEST(RGBcolour, KeepsSixteenBits) {
    RGBcolour c{};
    ASSERT_EQ(
        read_text("RGBcolour Begin\n\tRed = -1\n\tGreen = 65536\n\tBlue = 300\nRGBcolour End\n", &c,
                  eg_rgbcolour_noalloc),
        0);
    // Values wrap modulo 65536 and are not clamped: -1 becomes 65535 and 65536 becomes 0, while
    // 300 fits and stays.
    EXPECT_EQ(c.Red, 65535);
    EXPECT_EQ(c.Green, 0);
    EXPECT_EQ(c.Blue, 300);
    EXPECT_EQ(
        write_text(&c, ep_rgbcolour),
        "RGBcolour Begin\n\tRed\t\t\t= 65535\n\tGreen\t\t= 0\n\tBlue\t\t= 300\nRGBcolour End\n");
    // Binds the block name, so that the three-argument writer fits write_text. Only the Begin and
    // End lines change with that name; the members stay the same.
    struct Named {
        static int write(RGBcolour *c, const char *path) {
            return ep_rgbcolour_spec(c, path, "TextColour");
        }
    };
    EXPECT_EQ(write_text(&c, Named::write),
              "TextColour Begin\n\tRed\t\t\t= 65535\n\tGreen\t\t= 0\n\tBlue\t\t= 300\n"
              "TextColour End\n");
}

TEST(RadarInfo, AnglesInDegreesAndBothAltitudeSpellings) {
    RadarInfo r{};
    ASSERT_EQ(read_text("RadarInfo Begin\n\tLookAngle = 30:0:0\n\tAltitudeAboveTerrane = 100\n"
                        "RadarInfo End\n",
                        &r, eg_radarinfo_noalloc),
              0);
    // The record starts zeroed and the text names none of the next three members, so their value
    // of 1 is set by the reader.
    EXPECT_EQ(r.present, 1);
    EXPECT_EQ(r.ImageType, 1);
    EXPECT_EQ(r.RangeCellSize, 1.0);
    EXPECT_DOUBLE_EQ(r.LookAngle, kPi / 6);
    // The text spelled this member AltitudeAboveTerrane. Both spellings fill one field, and the
    // writer below uses only the AltitudeAboveTerrain form.
    EXPECT_EQ(r.AltitudeAboveTerrain, 100.0);
    const std::string text = write_text(&r, ep_radarinfo);
    EXPECT_EQ(text, "RadarInfo Begin\n"
                    "\tImageType\t= SlantRange\n"
                    "\tSensorPlatformType\t= Unknown\n"
                    "\tRangeDirection\t= 0:0:0.0\n"
                    "\tRangeCellSize\t= 1\n"
                    "\tAzimuthCellSize\t= 1\n"
                    "\tNumberOfLooks\t= 0\n"
                    "\tLookAngle\t= 30:0:0.0\n"
                    "\tAltitudeAboveTerrain\t= 100\n"
                    "\tNearRangeDistance\t= 0\n"
                    "\tFarRangeDistance\t= 0\n"
                    "RadarInfo End\n");
    // The present flag alone decides whether ep_radarinfo writes anything, although the other
    // members are still filled. ep_radarinfo_vds writes an empty block for the same record.
    r.present = 0;
    EXPECT_EQ(write_text(&r, ep_radarinfo), "");
    EXPECT_EQ(write_text(&r, ep_radarinfo_vds), "RadarInfo Begin\nRadarInfo End\n");
}

TEST(FFTInfo, FrequencyLevelDefaultsToOneAndIsWrittenAboveOne) {
    // Passes null for the argument that would receive an older cell info, since this text has
    // none.
    struct Read {
        static int run(FFTInfo *f, const char *path) {
            return eg_fftinfo_spec_noalloc(f, path, nullptr);
        }
    };
    FFTInfo f{};
    ASSERT_EQ(read_text("FFTInfo Begin\n\tSpectrumAmount = Half\n\tPadCellX = 3\n"
                        "\tCoordinateSpace Begin\n\t\tDatum = \"RAW\"\n\t\tProjection = \"RAW\"\n"
                        "\t\tCoordinateType = RAW\n\tCoordinateSpace End\n"
                        "\tRasterInfo Begin\n\t\tNrOfLines = 4\n\t\tNrOfCellsPerLine = 8\n"
                        "\tRasterInfo End\nFFTInfo End\n",
                        &f, Read::run),
              0)
        << error_text();
    // The text has no FrequencyLevel, so 1 is the reader's default. The 1 in SpectrumAmount is the
    // code for Half.
    EXPECT_EQ(f.FrequencyLevel, 1);
    EXPECT_EQ(f.SpectrumAmount, 1);
    // Neither the units nor a region appear in the text: the reader fills in METERS and adds one
    // region named "All" to the raster info.
    EXPECT_STREQ(f.coordspace.units, "METERS");
    ASSERT_NE(f.rasterinfo.regions, nullptr);
    EXPECT_STREQ(f.rasterinfo.regions->RegionName, "All");
    std::string text = write_text(&f, ep_fftinfo_spec);
    EXPECT_EQ(text.find("FrequencyLevel"), std::string::npos) << text;
    f.FrequencyLevel = 2;
    text = write_text(&f, ep_fftinfo_spec);
    // Searching backwards from position 0 can match only at the start, so this is a test that the
    // text begins with these lines. The rest of the block is left open.
    EXPECT_EQ(text.rfind("FFTInfo Begin\n\tFrequencyLevel\t= 2\n\tForwardTransform\t= Unknown\n"
                         "\tSpectrumAmount\t= Half\n\tPadCellX\t= 3\n",
                         0),
              0u)
        << text;
    FFTInfo copy{};
    // The source's contents are released before the copy is written. The copy must therefore hold
    // its own strings and regions, or the comparison would read released memory.
    cp_fftinfo_noalloc(&copy, &f);
    ef_fftinfo_contents(&f);
    EXPECT_EQ(write_text(&copy, ep_fftinfo_spec), text);
    // The vds writer gives an empty block even though this record is filled.
    EXPECT_EQ(write_text(&copy, ep_fftinfo_vds), "FFTInfo Begin\nFFTInfo End\n");
    ef_fftinfo_contents(&copy);
}

TEST(FFTInfo, HandsTheOlderCellInfoOfItsSpaceToTheCaller) {
    // Static, because the member function of a local struct cannot use an ordinary local variable
    // of the enclosing test.
    static CellInfo *older;
    struct Read {
        static int run(FFTInfo *f, const char *path) {
            return eg_fftinfo_spec_noalloc(f, path, &older);
        }
    };
    // The percent sign marks the place of the number. The two blocks made from this text differ
    // only in Xdimension, 5 and 7, which shows whose cell info reaches the caller.
    const std::string space = "\tCoordinateSpace Begin\n\t\tCoordinateSystem = RAW\n"
                              "\t\tCellInfo Begin\n\t\t\tXdimension = %\n\t\tCellInfo End\n"
                              "\tCoordinateSpace End\n";
    std::string first = space, second = space;
    first.replace(first.find('%'), 1, "5");
    second.replace(second.find('%'), 1, "7");
    older = nullptr;
    FFTInfo f{};
    ASSERT_EQ(read_text("FFTInfo Begin\n" + first + second + "FFTInfo End\n", &f, Read::run), 0)
        << error_text();
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->Xdimension, 7.0) << "the last block's";
    // A single CoordinateSystem line is enough to set the datum.
    EXPECT_STREQ(f.coordspace.datum, "RAW");
    // The cell info is handed over to the caller, so it is released separately from the contents
    // of f.
    ef_cellinfo(older);
    ef_fftinfo_contents(&f);
}

// Binds the coordinate space that the reader needs besides record and path. The copy test at the
// end uses this pair of wrappers too.
int read_vector(VectorInfo *v, const char *path) {
    return eg_vectorinfo_spec_noalloc(v, path, &utm55_space);
}
int write_vector(VectorInfo *v, const char *path) {
    return ep_vectorinfo_spec(v, path, &utm55_space);
}

TEST(VectorInfo, FileFormatFollowsTheType) {
    // The type overrules the file for the first two cases: KSS reads as binary although the text
    // says ASCII, and KSVEC reads as ASCII although it says BINARY. UNKNOWN keeps the BINARY it
    // was given.
    struct Case {
        const char *type;
        const char *format;
        int read_format;
    } cases[] = {{"KSS", "ASCII", VecFormat_BINARY},
                 {"KSVEC", "BINARY", VecFormat_ASCII},
                 {"UNKNOWN", "BINARY", VecFormat_BINARY}};
    for (const auto &c : cases) {
        VectorInfo v{};
        const std::string text = std::string("VectorInfo Begin\n\tType = ") + c.type +
                                 "\n\tFileFormat = " + c.format +
                                 "\n\tXScaleFactor = 2\n\tDefaultfont = \"Arial\"\n"
                                 "\tFontNode Begin\n\t\tID = 1\n\t\tName = \"f\"\n\tFontNode End\n"
                                 "\tExtents Begin\n\t\tTopLeftCorner Begin\n\t\t\tEastings = 1\n"
                                 "\t\t\tNorthings = 2\n\t\tTopLeftCorner End\n\tExtents End\n"
                                 "VectorInfo End\n";
        ASSERT_EQ(read_text(text, &v, read_vector), 0) << error_text();
        EXPECT_EQ(v.FileFormat, c.read_format) << c.type;
        EXPECT_EQ(v.extents.TopLeftCorner.y, 2.0);
    }
    // Starts with the format that does not go with KSVEC. The writer corrects the record itself
    // and not just the text, so FileFormat has changed after the call.
    VectorInfo ksvec{VecType_KSVEC, VecFormat_BINARY, {}};
    const std::string text = write_text(&ksvec, write_vector);
    EXPECT_EQ(ksvec.FileFormat, VecFormat_ASCII);
    EXPECT_EQ(text.rfind("VectorInfo Begin\n\tType\t\t= KSVEC\n\tFileFormat\t= ASCII\n"
                         "\tExtents Begin\n\t\tTopLeftCorner Begin\n\t\t\tEastings\t= 0\n",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.find("Scale"), std::string::npos);
}

TEST(FontNode, StoredWithSlashes) {
    FontNode f{};
    ASSERT_EQ(
        read_text("FontNode Begin\n\tID = 65537\n\tName = \"fonts\\\\sans.pfb\"\nFontNode End\n",
                  &f, eg_fontnode_noalloc),
        0);
    // The ID keeps its low 16 bits: 65537 - 65536 = 1.
    EXPECT_EQ(f.ID, 1);
    // The literal puts two backslashes in the block, which is the escaped form of one, and that
    // one is stored as a slash.
    EXPECT_STREQ(f.Name, "fonts/sans.pfb");
    EXPECT_EQ(write_text(&f, ep_fontnode),
              "FontNode Begin\n\tID\t\t\t= 1\n\tName\t\t= \"fonts/sans.pfb\"\nFontNode End\n");
    safe_free(f.Name);
}

TEST(ClipAndTape, WrittenInCodeOrder) {
    ClipInfo clip{-1.5, 2};
    EXPECT_EQ(write_text(&clip, ep_clipinfo),
              "ClipInfo Begin\n\tClipMin\t\t= -1.5\n\tClipMax\t\t= 2\nClipInfo End\n");
    CctConfigInfo cct{};
    // The members come as trailer, format, leader, while the writer below puts them out as format,
    // leader, trailer. The output order is therefore fixed and does not follow the input.
    ASSERT_EQ(read_text("CctConfigInfo Begin\n\tTrailerFile = \"t\"\n\tFormat = spot\n"
                        "\tLeaderFile = \"l\"\nCctConfigInfo End\n",
                        &cct, eg_cctconfiginfo_noalloc),
              0);
    EXPECT_EQ(write_text(&cct, ep_cctconfiginfo),
              "CctConfigInfo Begin\n\tFormat\t\t= spot\n\tLeaderFile\t= \"l\"\n"
              "\tTrailerFile\t= \"t\"\nCctConfigInfo End\n");
    safe_free(cct.LeaderFile);
    safe_free(cct.TrailerFile);
}

// ---- User parameters ----

UserParameter read_param(const std::string &members) {
    // Reads one parameter from its member lines and returns it by value. A failed read is reported
    // with EXPECT, since ASSERT cannot be used in a function that returns a value.
    UserParameter *p = nullptr;
    ea_userparam(&p);
    EXPECT_EQ(read_text("UserParameter Begin\n" + members + "UserParameter End\n", p,
                        eg_userparam_noalloc),
              0)
        << error_text();
    // A shallow copy: the strings and the link parameter now belong to the returned struct, so
    // only the outer allocation is released. The caller passes the result to free_param.
    UserParameter out = *p;
    safe_free(p);
    return out;
}

void free_param(UserParameter &p) {
    // ef_userparams takes a heap array, so the record is moved into an array of one. The pointers
    // left in p must not be used afterwards.
    auto *array = static_cast<UserParameter *>(malloc_or_die(sizeof(UserParameter)));
    array[0] = p;
    ef_userparams(array, 1);
}

TEST(UserParameter, DefaultIsTakenByType) {
    // A YesNo default is trimmed and reduced to Yes or No; anything not recognised, or no default
    // at all, gives No. This also holds when Default comes before Type, so the result does not
    // depend on the order of the lines. A dynamic link default of commas alone stays as it is.
    struct Case {
        const char *members;
        const char *expected_default;
    } cases[] = {
        {"\tType = YesNo\n\tDefault = \"  true \"\n", "Yes"},
        {"\tType = YesNo\n\tDefault = \"yes\"\n", "Yes"},
        {"\tType = YesNo\n\tDefault = \"maybe\"\n", "No"},
        {"\tType = YesNo\n", "No"},
        {"\tType = String\n\tDefault = \"abc\"\n", "abc"},
        {"\tDefault = \"x\"\n\tType = YesNo\n", "No"},
        {"\tType = DynamicLink\n\tDefault = \",,\"\n", ",,"},
    };
    for (const auto &c : cases) {
        UserParameter p = read_param(c.members);
        EXPECT_STREQ(p.Default, c.expected_default) << c.members;
        free_param(p);
    }
}

TEST(UserParameter, ValueIsTheLeadingDecimalNumber) {
    // An exponent counts only with digits, so "-3e2x" gives -300 but "1e" gives 1. Hexadecimal,
    // nan and inf give 0, unlike with strtod, which accepts all three. The text itself is kept
    // unchanged in Default.
    const std::pair<const char *, double> cases[] = {
        {" 12.5 km", 12.5}, {"-3e2x", -300.0}, {"1e", 1.0},          {".5", 0.5},
        {"abc", 0.0},       {"0x10", 0.0},     {"nan", 0.0},         {"inf", 0.0},
        {"+7", 7.0},        {"", 0.0},         {"2.50 metres", 2.5},
    };
    for (const auto &[text, value] : cases) {
        UserParameter p =
            read_param(std::string("\tType = Number\n\tDefault = \"") + text + "\"\n");
        EXPECT_EQ(p.value, value) << text;
        EXPECT_STREQ(p.Default, text);
        free_param(p);
    }
}

TEST(UserParameter, DynamicLinkDefaultFillsTheLinkParameter) {
    UserParameter p = read_param("\tName = \"dir\\\\legend\"\n\tType = DynamicLink\n"
                                 "\tDefault = \"first,,chooser,link\"\n");
    EXPECT_STREQ(p.Name, "dir/legend");
    // The default is split at its commas into default, init program, chooser and link program.
    // Default keeps only the first part, and the empty second part becomes an empty InitProgram,
    // which the writer leaves out.
    EXPECT_STREQ(p.Default, "first");
    ASSERT_NE(p.dlink, nullptr);
    EXPECT_STREQ(p.dlink->DefaultString, "first");
    EXPECT_STREQ(p.dlink->ChooserString, "chooser");
    EXPECT_STREQ(p.dlink->LinkProgram, "link");
    EXPECT_STREQ(p.dlink->InitProgram, "");
    EXPECT_EQ(write_text(&p, ep_userparam),
              "UserParameter Begin\n\tName\t\t= \"dir/legend\"\n\tType\t\t= DynamicLink\n"
              "\tDefault\t\t= \"first\"\n\tDlinkParam Begin\n"
              "\t\tDefaultString\t= \"first\"\n\t\tChooserString\t= \"chooser\"\n"
              "\t\tLinkProgram\t= \"link\"\n\tDlinkParam End\nUserParameter End\n");
    free_param(p);
}

TEST(UserParameter, NumberWrittenFromItsValueWithAllowedValues) {
    UserParameter p = read_param("\tType = Number\n\tDefault = \"2.50 metres\"\n"
                                 "\tAllowedValues Begin\n\t\tItem = \"1\"\n\t\tItem = \"2.5\"\n"
                                 "\tAllowedValues End\n");
    // The writer builds the Default line of a number from value, so "2.50 metres" comes back as
    // "2.5" and the unit is lost.
    EXPECT_EQ(p.value, 2.5);
    ASSERT_EQ(p.allowed_count, 2);
    EXPECT_STREQ(p.allowed[1], "2.5");
    const std::string text = write_text(&p, ep_userparam);
    EXPECT_EQ(text, "UserParameter Begin\n\tType\t\t= Number\n\tAllowedValues Begin\n"
                    "\t\tItem\t\t= \"1\"\n\t\tItem\t\t= \"2.5\"\n\tAllowedValues End\n"
                    "\tDefault\t\t= \"2.5\"\nUserParameter End\n");
    UserParameter copy{};
    cp_userparam_noalloc(&copy, &p);
    // Releasing the source first shows that the copied strings and the list of allowed values are
    // separate from it.
    free_param(p);
    EXPECT_EQ(write_text(&copy, ep_userparam), text);
    free_param(copy);
}

TEST(AllowedValues, FailedReadKeepsCountZero) {
    static int32_t count;
    struct Read {
        static int run(char ***values, const char *path) {
            return eg_allowed_spec(values, path, &count);
        }
    };
    char **values = nullptr;
    // A value that no reader would report, so the 0 below must have been stored by the failed
    // call. The first item is valid and the unknown member after it causes the failure, yet the
    // count does not include that item.
    count = -5;
    EXPECT_EQ(read_text("AllowedValues Begin\n\tItem = \"a\"\n\tColour = 1\nAllowedValues End\n",
                        &values, Read::run),
              7);
    EXPECT_EQ(count, 0);
    ef_allowed(values, count);
}

TEST(GenerateList, RoundTripAndFailure) {
    static int32_t count;
    struct Io {
        static int read(int32_t **types, const char *path) {
            return eg_generate_spec(types, path, &count);
        }
        // Takes the address of the list only to match the shape of the read function; the writer
        // needs the list itself. The count is left in the static variable by the read before.
        static int write(int32_t **types, const char *path) {
            return ep_generate_spec(*types, path, count);
        }
    };
    int32_t *types = nullptr;
    count = -1;
    const std::string text = "Generate Begin\n\tType\t\t= ProcessFirst\n\tType\t\t= ScaleBar\n"
                             "\tType\t\t= AlgorithmImagePS\nGenerate End\n";
    ASSERT_EQ(read_text(text, &types, Io::read), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(types[2], 17);
    EXPECT_EQ(write_text(&types, Io::write), text);
    ef_generate(types);
    // On failure this reader leaves the count alone, unlike eg_allowed_spec, which sets it to 0.
    count = 9;
    EXPECT_EQ(read_text("Generate Begin\n\tType = Nothing\nGenerate End\n", &types, Io::read), 7);
    EXPECT_EQ(count, 9) << "left untouched on failure";
    EXPECT_NE(error_text().find("Unknown Type \"Nothing\""), std::string::npos) << error_text();
    ef_generate(types);
}

// ---- Copies ----

// A copy writes the same text as its source, after the source is gone.
template <class R>
std::pair<std::string, std::string>
copy_round(const std::string &text, int (*reader)(R *, const char *),
           int (*writer)(R *, const char *), int (*copy)(R *, const R *), void (*release)(R *)) {
    R source{};
    EXPECT_EQ(read_text(text, &source, reader), 0) << error_text() << text;
    const std::string original = write_text(&source, writer);
    R duplicate{};
    copy(&duplicate, &source);
    // The source must go before the duplicate is written. A pointer shared by the two would
    // otherwise pass unnoticed.
    release(&source);
    std::pair<std::string, std::string> out{original, write_text(&duplicate, writer)};
    release(&duplicate);
    return out;
}

TEST(Copies, WriteTheSameTextAsTheirSource) {
    std::vector<std::pair<std::string, std::string>> results;
    // The record type is spelled out because a lambda cannot take part in deducing it. The release
    // function is empty for records that this test gives nothing to free.
    results.push_back(copy_round<RadarInfo>(
        "RadarInfo Begin\n\tImageType = GroundRange\n\tLookAngle = 12:0:0\n"
        "\tNumberOfLooks = 3\nRadarInfo End\n",
        eg_radarinfo_noalloc, ep_radarinfo, cp_radarinfo_noalloc, [](RadarInfo *) {}));
    results.push_back(copy_round<VectorInfo>(
        "VectorInfo Begin\n\tType = KSVEC\n\tExtents Begin\n\t\tBottomRightCorner Begin\n"
        "\t\t\tEastings = 7\n\t\t\tNorthings = 8\n\t\tBottomRightCorner End\n\tExtents End\n"
        "VectorInfo End\n",
        read_vector, write_vector, cp_vectorinfo_noalloc, [](VectorInfo *) {}));
    results.push_back(copy_round<Ellipsoid>(
        "Ellipsoid Begin\n\tEllipsoidType = Krasovsky\nEllipsoid End\n", eg_ellipsoid_noalloc,
        ep_ellipsoid, cp_ellipsoid_noalloc, [](Ellipsoid *) {}));
    // This record contains a coordinate space with strings of its own, so it needs a real release
    // function, as RegionArg does below.
    results.push_back(copy_round<GivenOrthoInfo>(
        "GivenOrthoInfo Begin\n\tAttitudeOmega = 0.01\n\tExposureCenterZ = 1500\n"
        "\tCoordinateSpace Begin\n\t\tDatum = \"WGS84\"\n\t\tProjection = \"NUTM55\"\n"
        "\t\tCoordinateType = EN\n\tCoordinateSpace End\nGivenOrthoInfo End\n",
        eg_orthoinfo_spec_noalloc, ep_orthoinfo_spec, cp_orthoinfo_noalloc,
        [](GivenOrthoInfo *o) { ef_coordspace_contents(&o->CoordinateSpace); }));
    results.push_back(copy_round<CellInfo>(
        "CellInfo Begin\n\tYdimension = 2.5\n\tXoverlap = 1\nCellInfo End\n", eg_cellinfo_noalloc,
        ep_cellinfo, cp_cellinfo_noalloc, [](CellInfo *) {}));
    results.push_back(copy_round<RegionArg>(
        "RegionArg Begin\n\tRegionName = \"a\"\nRegionArg End\n", eg_regionarg_noalloc,
        ep_regionarg, cp_regionarg_noalloc, [](RegionArg *a) { ef_regionarg_contents(a); }));
    for (const auto &[original, copied] : results) {
        // Two empty texts would compare equal, so a record that writes nothing must count as a
        // failure.
        EXPECT_FALSE(original.empty());
        EXPECT_EQ(copied, original);
    }
}

} // namespace
