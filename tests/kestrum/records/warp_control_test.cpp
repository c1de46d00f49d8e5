/*
 * Exercises the text readers and writers for warp control, sensor and ellipsoid records, mostly by
 * round trip: text is parsed into a record, fields are checked, and the record is written out and
 * compared as text. Records follow one life cycle: an ea_ or df_ call creates them, a _noalloc
 * reader fills them, an ep_ function writes them and an ef_ function frees them. How a control
 * point list is cut into points depends on the dataset header version set through
 * KSS_set_dshdr_read_version, which is state outside the record, so it has to be set before a read
 * that depends on it.
 */
#include "kestrum/platform/files.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/util/strings.h"
#include "records/dshdr_read_state.h"
#include "records_test_util.h"
#include "test_support.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

using records_test::error_text;
using records_test::first_out_of_order;
using records_test::read_text;
using records_test::write_text;

namespace {

// Converts between the radians that a lat/long record holds in ToX and ToY and the degrees that
// appear in its text.
constexpr double kPi = 3.141592653589793;

// Indented by one tab because it is pasted inside a WarpControl block. It ends in a newline, which
// warp_block relies on.
const char *const kEnSpace = "\tCoordinateSpace Begin\n\t\tDatum = \"WGS84\"\n"
                             "\t\tProjection = \"NUTM55\"\n\t\tCoordinateType = EN\n"
                             "\tCoordinateSpace End\n";
const char *const kLlSpace = "\tCoordinateSpace Begin\n\t\tDatum = \"WGS84\"\n"
                             "\t\tProjection = \"GEODETIC\"\n\t\tCoordinateType = LL\n"
                             "\tCoordinateSpace End\n";

// Both arguments must end in their own newline, since nothing is inserted between them and the
// lines that follow. The coordinate space comes before the points.
std::string warp_block(const std::string &space, const std::string &points) {
    return "WarpControl Begin\n" + space + "\tControlPoints = {\n" + points +
           "\t}\nWarpControl End\n";
}

// A warp control read with the given version of the enclosing dataset header.
struct ReadWarp {
    WarpControl *warp = nullptr;
    int rc = 0;
    ReadWarp(const char *version, const std::string &text) {
        // Has to come before the read, because the version decides how many values make up one
        // control point. The destructor does not put the earlier setting back.
        KSS_set_dshdr_read_version(version);
        ea_warp_control(&warp);
        // The result is stored instead of asserted, because a googletest ASSERT_ macro cannot be
        // used in a constructor. Each test checks rc itself.
        rc = read_text(text, warp, eg_warp_control_noalloc);
    }
    // Runs whether or not the read succeeded, so a test may leave early through a failed ASSERT_
    // without freeing the record.
    ~ReadWarp() { ef_warp_control(warp); }
    // A copy would hold the same pointer, and the two destructors would free one record twice.
    ReadWarp(const ReadWarp &) = delete;
    ReadWarp &operator=(const ReadWarp &) = delete;
};

// One expected control point. The rows in the tests are filled by position: label, the two flags,
// cell x and y, map x and y, height.
struct Expected {
    const char *label;
    bool on, locked;
    double cx, cy, tx, ty, tz;
};

void expect_points(const WarpControl *w, std::initializer_list<Expected> points) {
    // Checked first so that the loop cannot index past the record's array. A failed ASSERT_
    // returns from this helper only; the calling test carries on.
    ASSERT_EQ(w->NrControlPoints, static_cast<int>(points.size()));
    int i = 0;
    for (const Expected &e : points) {
        const ControlPoint &p = w->ControlPoints[i++];
        EXPECT_STREQ(p.Point, e.label);
        // The record's flags are integers, so a nonzero value counts as set.
        EXPECT_EQ(p.On != 0, e.on) << e.label;
        EXPECT_EQ(p.Locked != 0, e.locked) << e.label;
        // Exact comparison works because the sample values, such as 30.5 and 500100.25, have exact
        // binary forms.
        EXPECT_EQ(p.CellX, e.cx);
        EXPECT_EQ(p.CellY, e.cy);
        EXPECT_EQ(p.ToX, e.tx);
        EXPECT_EQ(p.ToY, e.ty);
        EXPECT_EQ(p.ToZ, e.tz);
    }
}

// Written, read and written again, a record gives the same text: the writer's normal form.
// (The first write may differ: a raw space's "natural" units read back as "METERS".)
void expect_stable(WarpControl *w) {
    // Reads use whatever header version is in force, so a caller whose record has control points
    // must have set one that reads the eight-value layout the writer produces.
    std::string text = write_text(w, ep_warp_control);
    for (int round = 0; round < 2; ++round) {
        WarpControl *back = nullptr;
        ea_warp_control(&back);
        ASSERT_EQ(read_text(text, back, eg_warp_control_noalloc), 0) << error_text() << text;
        std::string again = write_text(back, ep_warp_control);
        // Round 0 only brings the text to its normal form. Round 1 compares the third write with
        // the second, where nothing may change any more.
        if (round == 1)
            EXPECT_EQ(again, text);
        text = again;
        ef_warp_control(back);
    }
}

// Two points of eight values: label, on, locked, cell x, cell y, map x, map y, height. The
// lower-case "yes" also checks that flags are matched without regard to case.
const char *const kLongPoints = "\t\t\"a\"\tYes\tNo\t10\t20\t500000\t6000000\t12.5\n"
                                "\t\t\"b\"\tNo\tyes\t30.5\t40\t500100.25\t5999900\t0\n";

TEST(ControlPoints, ShortFormIsNumberedOnAndUnlocked) {
    // Twelve numbers make three points of four: cell x, cell y, map x, map y. The labels 1 to 3
    // come from the position in the list, and the height, which this form lacks, is 0.
    ReadWarp r("7.0", warp_block(kEnSpace, "\t\t1 2 3 4\n\t\t5 6 7 8\n\t\t9 10 11 12\n"));
    ASSERT_EQ(r.rc, 0) << error_text();
    expect_points(r.warp, {{"1", true, false, 1, 2, 3, 4, 0},
                           {"2", true, false, 5, 6, 7, 8, 0},
                           {"3", true, false, 9, 10, 11, 12, 0}});
}

TEST(ControlPoints, LongFormCarriesHeightsAfterVersion55) {
    ReadWarp r("7.0", warp_block(kEnSpace, kLongPoints));
    ASSERT_EQ(r.rc, 0) << error_text();
    expect_points(r.warp, {{"a", true, false, 10, 20, 500000, 6000000, 12.5},
                           {"b", false, true, 30.5, 40, 500100.25, 5999900, 0}});
}

TEST(ControlPoints, LongFormOfOlderHeadersHasSevenValues) {
    // The same 16 values: two points of seven and a remainder of two that is dropped, so the
    // second point starts at the first point's height ("b" is not "No": on; "No": unlocked).
    ReadWarp r("5.0", warp_block(kEnSpace, kLongPoints));
    ASSERT_EQ(r.rc, 0) << error_text();
    // In the second point "yes" falls in the cell x slot and reads as 0, so 30.5, 40 and 500100.25
    // each move along one place. The values left over are 5999900 and 0.
    expect_points(r.warp, {{"a", true, false, 10, 20, 500000, 6000000, 0},
                           {"12.5", true, false, 0, 30.5, 40, 500100.25, 0}});
    // With no version set the seven-value layout applies too. The count does not prove this, as 16
    // values give two points either way; the height of 0 instead of 12.5 does.
    ReadWarp none(nullptr, warp_block(kEnSpace, kLongPoints));
    EXPECT_EQ(none.warp->NrControlPoints, 2);
    EXPECT_EQ(none.warp->ControlPoints[0].ToZ, 0.0);
}

TEST(ControlPoints, ListWithoutWholePointLeavesRecordUnchanged) {
    // Three values are one short of the smallest point. The read still succeeds, and the count and
    // array stay as ea_warp_control left them.
    ReadWarp r("7.0", warp_block(kEnSpace, "\t\t1 2 3\n"));
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.warp->NrControlPoints, 0);
    EXPECT_EQ(r.warp->ControlPoints, nullptr);
}

// Written lines: label, flags, cells to 6 decimals, EN map values to 4, RAW to 6, LL in degrees
// to 9, and the height to 6; trailing zeros dropped.
TEST(ControlPoints, WrittenByCoordinateType) {
    // The same point is written under each type. Its x of 500000.1234567 becomes 500000.1235 for
    // EN and 500000.123457 for RAW, while LL treats it as radians and multiplies by 180/pi. With
    // no type, the map values and height are left out but the tab after cell y remains.
    struct Case {
        int type;
        const char *line;
    } cases[] = {
        {CoordSys_EN, "\t\t\"q\\\"1\"\tYes\tNo\t1.123457\t2.5\t500000.1235\t6000000\t3.25\n"},
        {CoordSys_RAW, "\t\t\"q\\\"1\"\tYes\tNo\t1.123457\t2.5\t500000.123457\t6000000\t3.25\n"},
        {CoordSys_LL,
         "\t\t\"q\\\"1\"\tYes\tNo\t1.123457\t2.5\t28647896.830089021\t343774677.078493953"
         "\t3.25\n"},
        {CoordSys_None, "\t\t\"q\\\"1\"\tYes\tNo\t1.123457\t2.5\t\n"},
    };
    for (const auto &c : cases) {
        WarpControl *w = nullptr;
        ea_warp_control(&w);
        w->CoordinateSpace.coordinate_type = c.type;
        w->NrControlPoints = 1;
        // The record takes ownership of the array and of the label made by strsave;
        // ef_warp_control releases them, so neither may be static or stack memory.
        w->ControlPoints = static_cast<ControlPoint *>(malloc_or_die(sizeof(ControlPoint)));
        // The member order differs from the text order: cells, map values and height come first,
        // then the label and the two flags, which lead the written line.
        w->ControlPoints[0] =
            ControlPoint{1.1234567, 2.5, 500000.1234567, 6000000.0, 3.25, strsave("q\"1"), 1, 0};
        const std::string text = write_text(w, ep_warp_control);
        // Including the opening and closing lines of the list proves that the point is its only
        // entry.
        const std::string expected = std::string("\tControlPoints\t= {\n") + c.line + "\t}\n";
        EXPECT_NE(text.find(expected), std::string::npos) << c.type << "\n" << text;
        ef_warp_control(w);
    }
}

TEST(ControlPoints, LatLongPointsKeepNineDecimalsOfADegree) {
    // Lat/long map values are held in radians, so the degrees expected in the text are converted
    // first.
    const double lon = 151.123456789 * kPi / 180.0, lat = -33.987654321 * kPi / 180.0;
    KSS_set_dshdr_read_version("7.1");
    WarpControl *w = nullptr;
    ea_warp_control(&w);
    // Releases the contents set up by ea_warp_control before the assignment below overwrites the
    // pointers to them.
    ef_coordspace_contents(&w->CoordinateSpace);
    w->CoordinateSpace = CoordSpace{
        strsave("WGS84"), strsave("GEODETIC"), CoordSys_LL, strsave("natural"), 0.0, 1.0};
    w->NrControlPoints = 1;
    w->ControlPoints = static_cast<ControlPoint *>(malloc_or_die(sizeof(ControlPoint)));
    w->ControlPoints[0] = ControlPoint{5, 6, lon, lat, 100, strsave(""), 0, 1};
    const std::string text = write_text(w, ep_warp_control);
    // An empty label is still written as a pair of quotes. Without that placeholder the line would
    // have seven values and the following ones would shift on reading.
    EXPECT_NE(text.find("\t\t\"\"\tNo\tYes\t5\t6\t151.123456789\t-33.987654321\t100\n"),
              std::string::npos)
        << text;
    WarpControl *back = nullptr;
    ea_warp_control(&back);
    ASSERT_EQ(read_text(text, back, eg_warp_control_noalloc), 0) << error_text();
    ASSERT_EQ(back->NrControlPoints, 1);
    // A tolerance is needed because the value went from radians to rounded decimal degrees and
    // back.
    EXPECT_NEAR(back->ControlPoints[0].ToX * 180.0 / kPi, 151.123456789, 1e-9);
    EXPECT_NEAR(back->ControlPoints[0].ToY * 180.0 / kPi, -33.987654321, 1e-9);
    EXPECT_STREQ(back->ControlPoints[0].Point, "");
    expect_stable(back);
    ef_warp_control(back);
    ef_warp_control(w);
    (void)kLlSpace;
}

TEST(ControlPoints, LabelsWithEscapesRoundTrip) {
    KSS_set_dshdr_read_version("7.1");
    // The path matters most: its backslashes stand before n and x, so a writer that left them bare
    // could have them read back as escapes. The last two labels hold a real tab and a real
    // newline.
    for (const char *label : {"plain", "with \"quotes\"", "back\\slash", "C:\\new\\x.kss", "\"",
                              "tab\there", "two\nlines"}) {
        WarpControl *w = nullptr;
        ea_warp_control(&w);
        w->NrControlPoints = 1;
        w->ControlPoints = static_cast<ControlPoint *>(malloc_or_die(sizeof(ControlPoint)));
        w->ControlPoints[0] = ControlPoint{1, 2, 3, 4, 5, strsave(label), 1, 1};
        const std::string text = write_text(w, ep_warp_control);
        WarpControl *back = nullptr;
        ea_warp_control(&back);
        ASSERT_EQ(read_text(text, back, eg_warp_control_noalloc), 0) << text << error_text();
        ASSERT_EQ(back->NrControlPoints, 1) << text;
        EXPECT_STREQ(back->ControlPoints[0].Point, label) << text;
        ef_warp_control(back);
        ef_warp_control(w);
    }
}

// ---- The warp control record ----

const char *const kFullWarp =
    "WarpControl Begin\n"
    "\tWarpType = Ortho\n"
    "\tWarpOrder = 2\n"
    "\tWarpSampling = Bilinear\n"
    "\tDoBackGround = Yes\n"
    "\tRotation = 0.5\n"
    "\tDemFile = \"/data/dem.kss\"\n"
    "\tDemBandNr = 2\n"
    "\tOutputFile = \"/data/out.kss\"\n"
    "\tOutputCellSizeX = 25\n"
    "\tOutputHasNullCells = Yes\n"
    "\tOutputNullCellValue = -9999\n"
    "\tWarpPolynomialLinear Begin\n"
    "\t\tU_Const = 1\n\t\tV_YCoeff = 6\n"
    "\tWarpPolynomialLinear End\n"
    "\tWarpPolynomialCubic Begin\n"
    "\t\tV_Y3Coeff = 20\n"
    "\tWarpPolynomialCubic End\n"
    "\tCorrection Begin\n\t\tRadialLens = Yes\n\t\tEarthCurvature = Yes\n\tCorrection End\n"
    "\tGivenOrthoInfo Begin\n"
    "\t\tAttitudeKappa = 0.25\n\t\tSCALE = 20000\n"
    "\t\tCoordinateSpace Begin\n\t\t\tDatum = \"RAW\"\n\t\t\tProjection = \"RAW\"\n"
    "\t\t\tCoordinateType = RAW\n\t\tCoordinateSpace End\n"
    "\tGivenOrthoInfo End\n"
    "\tCoordinateSpace Begin\n\t\tDatum = \"WGS84\"\n\t\tProjection = \"NUTM55\"\n"
    "\t\tCoordinateType = EN\n\t\tUnits = \"METERS\"\n\tCoordinateSpace End\n"
    "\tMapToMapInfo Begin\n"
    "\t\tCoordinateSpace Begin\n\t\t\tDatum = \"AGD66\"\n\t\t\tProjection = \"TMAMG55\"\n"
    "\t\t\tCoordinateType = EN\n\t\tCoordinateSpace End\n"
    "\tMapToMapInfo End\n"
    "\tExtentsUsed = Custom\n"
    "\tExtents Begin\n"
    "\t\tTopLeftCorner Begin\n\t\t\tEastings = 500000\n\t\t\tNorthings = 6000000\n"
    "\t\tTopLeftCorner End\n"
    "\t\tBottomRightCorner Begin\n\t\t\tEastings = 510000\n\t\t\tNorthings = 5990000\n"
    "\t\tBottomRightCorner End\n"
    "\tExtents End\n"
    "\tControlPoints = { \"a\" Yes No 10 20 500000 6000000 12.5 }\n"
    "WarpControl End\n";

TEST(WarpControl, ReadsEveryMember) {
    // Values are picked from each nested block, and some members that the text leaves out are
    // checked for their defaults.
    ReadWarp r("7.1", kFullWarp);
    ASSERT_EQ(r.rc, 0) << error_text();
    const WarpControl *w = r.warp;
    EXPECT_EQ(w->WarpType, Warp_Ortho);
    EXPECT_EQ(w->WarpOrder, 2);
    EXPECT_EQ(w->WarpSampling, Sampling_Bilinear);
    EXPECT_EQ(w->DoBackGround, 1);
    EXPECT_EQ(w->Rotation, 0.5);
    EXPECT_STREQ(w->DemFile, "/data/dem.kss");
    EXPECT_EQ(w->DemBandNr, 2);
    EXPECT_STREQ(w->OutputFile, "/data/out.kss");
    EXPECT_EQ(w->OutputCellSizeX, 25.0);
    EXPECT_EQ(w->OutputHasNullCells, 1);
    EXPECT_EQ(w->OutputNullCellValue, -9999.0);
    // Not in the text, so this is the default; likewise PolyLens below stays 0 although its
    // Correction block is present.
    EXPECT_EQ(w->DemMeterFactor, 1.0);
    EXPECT_EQ(w->WarpPolynomialLinear[0], 1.0);
    // The coefficients share one array per polynomial, with the U terms before the V terms:
    // U_Const is at index 0 and V_YCoeff at 5. In the cubic array V_Y3Coeff is at 19.
    EXPECT_EQ(w->WarpPolynomialLinear[5], 6.0);
    EXPECT_EQ(w->WarpPolynomialCubic[19], 20.0);
    EXPECT_EQ(w->correction.RadialLens, 1);
    EXPECT_EQ(w->correction.PolyLens, 0);
    EXPECT_EQ(w->correction.EarthCurvature, 1);
    EXPECT_EQ(w->given_orientation.AttitudeKappa, 0.25);
    EXPECT_EQ(w->given_orientation.SCALE, 20000.0);
    // Neither this space nor the one in MapToMapInfo names its units. The RAW space reads as
    // "METERS", the EN space as "natural".
    EXPECT_STREQ(w->given_orientation.CoordinateSpace.units, "METERS");
    EXPECT_STREQ(w->CoordinateSpace.projection, "NUTM55");
    // The block is held through a pointer, so it must be known to exist before the next checks go
    // through it.
    ASSERT_NE(w->map_to_map_info, nullptr);
    EXPECT_STREQ(w->map_to_map_info->CoordinateSpace.datum, "AGD66");
    EXPECT_STREQ(w->map_to_map_info->CoordinateSpace.units, "natural");
    EXPECT_EQ(w->ExtentsUsed, Extents_Custom);
    EXPECT_EQ(w->extents.TopLeftCorner.x, 500000.0);
    EXPECT_EQ(w->extents.BottomRightCorner.y, 5990000.0);
    EXPECT_EQ(w->NrControlPoints, 1);
}

// Written to a file, names of files in the same directory are written bare and read back whole.
TEST(WarpControl, WritesInOrderAndDropsCoefficients) {
    kestrum_test::TempDir dir;
    std::string text = kFullWarp;
    for (const char *name : {"dem.kss", "out.kss"}) {
        kestrum_test::write_file(dir.file(name), ""); // names resolve against existing files
        // The 6 is the length of "/data/", so the whole sample path is replaced by the one in the
        // temporary directory.
        text.replace(text.find(std::string("/data/") + name), 6 + std::strlen(name),
                     dir.file(name));
    }
    ReadWarp r("7.1", text);
    ASSERT_EQ(r.rc, 0) << error_text();
    const std::string path = dir.file("warp.txt");
    // Written straight to a path, because shortening the file names depends on the directory of
    // the header being written.
    ASSERT_EQ(ep_warp_control(r.warp, path.c_str()), 0) << error_text();
    const std::string written = kestrum_test::read_file(path);
    // The polynomial blocks were in the input, so their absence here shows that the writer drops
    // coefficients it has read.
    EXPECT_EQ(written.find("WarpPolynomial"), std::string::npos) << written;
    // The CoordinateSpace entry includes its WGS84 datum to tell the record's own space from the
    // RAW and AGD66 ones nested in other blocks. DemMeterFactor, ChooseGcpsFromDigitizer and
    // UseAverageHeight were not in the input but are written with their defaults.
    const char *order[] = {"WarpType\t= Ortho",
                           "WarpOrder\t= 2",
                           "DoBackGround\t= Yes",
                           "WarpSampling\t= Bilinear",
                           "Rotation\t= 0.5",
                           "DemFile\t\t= \"dem.kss\"",
                           "DemBandNr\t= 2",
                           "DemMeterFactor\t= 1",
                           "ChooseGcpsFromDigitizer\t= No",
                           "OutputFile\t= \"out.kss\"",
                           "UseAverageHeight\t= No",
                           "OutputCellSizeX\t= 25",
                           "OutputHasNullCells\t= Yes",
                           "Correction Begin",
                           "GivenOrthoInfo Begin",
                           "\tCoordinateSpace Begin\n\t\tDatum\t\t= \"WGS84\"",
                           "MapToMapInfo Begin",
                           "ExtentsUsed\t= Custom",
                           "Extents Begin",
                           "ControlPoints\t= {"};
    ASSERT_EQ(first_out_of_order(written, order), nullptr) << written;
    // Unlike those defaults, an output cell height or a GCP source that was never given leaves no
    // line at all.
    EXPECT_EQ(written.find("OutputCellSizeY"), std::string::npos);
    EXPECT_EQ(written.find("GcpsChosenFrom"), std::string::npos);

    WarpControl *back = nullptr;
    ea_warp_control(&back);
    ASSERT_EQ(eg_warp_control_noalloc(back, path.c_str()), 0) << error_text();
    // Comparing with a std::string compares characters, not pointers. The bare name in the file
    // has become a full path again.
    EXPECT_EQ(back->DemFile, dir.file("dem.kss"));
    EXPECT_EQ(back->OutputFile, dir.file("out.kss"));
    ef_warp_control(back);

    // An output that does not exist yet is still read against the header's directory.
    kestrum_test::write_file(path, "WarpControl Begin\n\tOutputFile = \"new\\out2.kss\"\n"
                                   "\tDemFile = \"missing.kss\"\nWarpControl End\n");
    ea_warp_control(&back);
    // The read succeeds although neither named file exists. The backslash in the output name comes
    // back as a forward slash.
    ASSERT_EQ(eg_warp_control_noalloc(back, path.c_str()), 0) << error_text();
    EXPECT_EQ(back->OutputFile, dir.file("new/out2.kss"));
    ef_warp_control(back);
    expect_stable(r.warp);
}

TEST(WarpControl, WithoutDemWritesNeitherDemFileNorBand) {
    WarpControl *w = nullptr;
    ea_warp_control(&w);
    // A band number without a DEM file has no meaning in the text, so it is dropped even when set.
    // The point list is likewise left out when the count is 0.
    w->DemBandNr = 3;
    const std::string text = write_text(w, ep_warp_control);
    EXPECT_EQ(text.find("DemFile"), std::string::npos);
    EXPECT_EQ(text.find("DemBandNr"), std::string::npos);
    EXPECT_EQ(text.find("ControlPoints"), std::string::npos);
    expect_stable(w);
    ef_warp_control(w);
}

TEST(WarpControl, CopySharesNothing) {
    ReadWarp r("7.1", kFullWarp);
    ASSERT_EQ(r.rc, 0);
    WarpControl *copy = nullptr;
    ASSERT_EQ(cp_warp_control(&copy, r.warp), 0);
    // These pointers refer to arrays inside the same record. A plain memberwise copy would leave
    // them aimed at the source's arrays, and they would dangle once the source was freed.
    EXPECT_EQ(copy->coefficients[0], copy->WarpPolynomialLinear);
    EXPECT_EQ(copy->coefficients[2], copy->WarpPolynomialCubic);
    // Each owned block must have its own address, since both records are freed separately.
    EXPECT_NE(copy->ControlPoints, r.warp->ControlPoints);
    EXPECT_NE(copy->ControlPoints[0].Point, r.warp->ControlPoints[0].Point);
    EXPECT_NE(copy->CoordinateSpace.datum, r.warp->CoordinateSpace.datum);
    EXPECT_NE(copy->map_to_map_info, r.warp->map_to_map_info);
    // EXPECT_STREQ tells null from empty, so this also shows that an unset string is copied as an
    // empty one.
    EXPECT_STREQ(copy->GcpsChosenFrom, "");
    const std::string original = write_text(r.warp, ep_warp_control);
    EXPECT_EQ(write_text(copy, ep_warp_control), original);
    ef_warp_control(copy);
    // Starts as a non-null dummy that is never dereferenced, so the check below can only pass if
    // copying from null stores null.
    WarpControl *none = reinterpret_cast<WarpControl *>(1);
    cp_warp_control(&none, nullptr);
    EXPECT_EQ(none, nullptr);
}

// ---- Camera ----

TEST(SensorInfo, UnsetValuesAndDefaultFiducialsAreNotWritten) {
    SensorInfo *s = nullptr;
    df_metric_camera_sensorinfo(&s);
    df_fiducialinfo(&s->fiducial_info);
    // With one offset set, the FiducialInfo block is written with both offsets, Y as 0, but its
    // default points produce no blocks.
    s->fiducial_info->PrinciplePointOffsetX = 0.01;
    EXPECT_EQ(write_text(s, ep_sensorinfo), "SensorInfo Begin\n"
                                            "\tCalibrationDate\t= Thu Jan  1 00:00:00 GMT 1970\n"
                                            "\tSensorType\t= MetricCamera\n"
                                            "\tPlatformType\t= Aerial\n"
                                            "\tFiducialInfo Begin\n"
                                            "\t\tPrinciplePointOffsetX\t= 0.01\n"
                                            "\t\tPrinciplePointOffsetY\t= 0\n"
                                            "\tFiducialInfo End\n"
                                            "\tFocalLength\t= 153\n"
                                            "SensorInfo End\n");
    ef_sensorinfo(s);
}

TEST(SensorInfo, FiducialPointsRoundTripAndCopy) {
    const std::string text = "SensorInfo Begin\n"
                             "\tCameraModel = \"RC30\"\n"
                             "\tSensorType = NonMetricCamera\n"
                             "\tFiducialInfo Begin\n"
                             "\t\tFiducialPointMiddleTop Begin\n"
                             "\t\t\tIsOn = Yes\n\t\t\tCellX = 100\n\t\t\tOffsetY = -106\n"
                             "\t\tFiducialPointMiddleTop End\n"
                             "\t\tFiducialPointTopLeft Begin\n\t\t\tIsLocked = No\n"
                             "\t\tFiducialPointTopLeft End\n"
                             "\tFiducialInfo End\n"
                             "\tPrinciplePointX = 0.002\n"
                             "SensorInfo End\n";
    SensorInfo *s = nullptr;
    ea_sensorinfo(&s);
    ASSERT_EQ(read_text(text, s, eg_sensorinfo_noalloc), 0) << error_text();
    ASSERT_NE(s->fiducial_info, nullptr);
    // Index 6 is the middle-top point.
    const FiducialPoint *top = s->fiducial_info->points[6];
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->IsOn, 1);
    EXPECT_EQ(top->CellX, 100.0);
    // A value missing from the text holds the unset marker, which keeps it distinct from a real 0.
    EXPECT_EQ(top->CellY, KSS_UNSET_DOUBLE);
    EXPECT_EQ(top->OffsetY, -106.0);
    EXPECT_EQ(s->FocalLength, KSS_UNSET_DOUBLE);
    const std::string written = write_text(s, ep_sensorinfo);
    // The all-default top-left point is read but not written.
    EXPECT_EQ(written.find("FiducialPointTopLeft"), std::string::npos) << written;
    // The flags are written as a pair, so IsLocked appears although only IsOn was given. The unset
    // CellY and OffsetX are skipped, and OffsetY follows CellX directly.
    EXPECT_NE(written.find("\t\tFiducialPointMiddleTop Begin\n\t\t\tIsOn\t\t= Yes\n"
                           "\t\t\tIsLocked\t= No\n\t\t\tCellX\t\t= 100\n\t\t\tOffsetY\t\t= -106\n"),
              std::string::npos)
        << written;

    SensorInfo *copy = nullptr;
    cp_sensorinfo(&copy, s);
    EXPECT_EQ(write_text(copy, ep_sensorinfo), written);
    EXPECT_STREQ(copy->CameraManufacturer, "");

    // The update form only moves the offsets of points the destination already has.
    SensorInfo *target = nullptr;
    ea_sensorinfo(&target);
    // Gives the target default points to update; the update below changes existing points.
    df_fiducialinfo(&target->fiducial_info);
    cp_sensorinfo_update(target, s);
    EXPECT_EQ(target->fiducial_info->points[6]->OffsetY, -106.0);
    // The source has a cell x of 100 and is switched on, yet the target keeps its own values for
    // both.
    EXPECT_EQ(target->fiducial_info->points[6]->CellX, KSS_UNSET_DOUBLE);
    EXPECT_EQ(target->fiducial_info->points[6]->IsOn, 0);
    ef_sensorinfo(target);
    ef_sensorinfo(copy);
    ef_sensorinfo(s);
}

TEST(Ellipsoid, NamedTypesFillTheirValues) {
    // A named type supplies both values. In the third case the explicit radius of 6377000 replaces
    // Bessel's 6377397.2 while Bessel's eccentricity stays. UserDefined takes both from the text.
    struct Case {
        const char *text;
        int type;
        double radius, e2;
    } cases[] = {
        {"\tEllipsoidType = Bessel\n", 10, 6377397.2, 0.006674434883459568},
        {"\tEllipsoidType = GRS80\n", 2, 6378137.0, 0.00669438},
        {"\tEllipsoidType = Bessel\n\tEquatorialRadius = 6377000\n", 10, 6377000.0,
         0.006674434883459568},
        {"\tEllipsoidType = UserDefined\n\tEquatorialRadius = 6000000\n"
         "\tEccentricitySquared = 0.005\n",
         1, 6000000.0, 0.005},
    };
    for (const auto &c : cases) {
        Ellipsoid e{};
        ASSERT_EQ(read_text(std::string("Ellipsoid Begin\n") + c.text + "Ellipsoid End\n", &e,
                            eg_ellipsoid_noalloc),
                  0);
        EXPECT_EQ(e.EllipsoidType, c.type);
        EXPECT_EQ(e.EquatorialRadius, c.radius);
        EXPECT_EQ(e.EccentricitySquared, c.e2);
    }
    Ellipsoid none{};
    // A zeroed ellipsoid writes nothing, not even an empty block.
    EXPECT_EQ(write_text(&none, ep_ellipsoid), "");
    Ellipsoid airy{};
    load_ellipsoid(9, &airy);
    // Values are written with 17 significant digits, enough to read back the identical double;
    // that is why 6377563.4 shows a trailing 0000000004.
    EXPECT_EQ(write_text(&airy, ep_ellipsoid),
              "Ellipsoid Begin\n\tEllipsoidType\t= Airy\n\tEquatorialRadius\t= 6377563.4000000004\n"
              "\tEccentricitySquared\t= 0.0066706504541837446\nEllipsoid End\n");
}

} // namespace
