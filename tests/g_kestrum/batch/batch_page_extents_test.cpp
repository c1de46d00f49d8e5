// Page lengths in both units, the corners by coordinate selector, and the page fitted to the
// hardcopy device that the GUI thread reports.
#include "batch_script.h"
#include "be_objects.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/hardcopy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using batch_test::run_text;
using batch_test::var;

namespace {

// Every test drives the batch interpreter through run_text, with scripts kept in one temporary
// directory, and then checks the outcome twice: through the script variables and through the
// Algorithm object itself. Both stay readable after the script ends, because the interpreter's
// state is only released in TearDown.
class BatchPageExtents : public ::testing::Test {
  protected:
    kestrum_test::TempDir dir;
    // The request hook is a global that the hardcopy test points at its own function, so it is
    // cleared here, or later tests in the same process would still reach it.
    void TearDown() override {
        be_run_release();
        be_gui_request = nullptr;
    }
};

// Gives the live object held by the variable, not a copy, or null when the variable is missing or
// holds another kind. Callers dereference the result at once, so they first assert that the script
// succeeded.
Algorithm *alg_of(const char *name) {
    const BeValue *v = be_var_get(name);
    return v && v->kind == BE_ALGORITHM ? static_cast<Algorithm *>(v->v.object) : nullptr;
}

TEST_F(BatchPageExtents, LengthsAreHeldInInchesAndReadInEitherUnit) {
    // Most statements leave out $a and act on the current algorithm, which NEW ALGORITHM has just
    // set. The order at the end matters: $r is read while the right border is 1, then the BELOW
    // statement writes to that same border, so $r2 reads 0 while the bottom border keeps its 0.5.
    const batch_test::Run r =
        run_text(dir, "$a = NEW ALGORITHM\nSET PAGE WIDTH 210 MM\n$w = FORMAT GET PAGE WIDTH 12\n"
                      "$wi = FORMAT GET PAGE WIDTH INCHES 12\n$wm = GET PAGE WIDTH MM\n"
                      "SET PAGE HEIGHT \"11\" INCHES\n$hm = FORMAT GET PAGE HEIGHT MM 6\n"
                      "SET PAGE LEFT BORDER \"12.5\" MM\n$l = FORMAT GET PAGE LEFT BORDER 12\n"
                      "SET $a PAGE RIGHT BORDER 1 INCHES\nSET PAGE TOP BORDER 25.4 MM\n"
                      "SET PAGE BOTTOM BORDER 0.5 INCHES\n$bm = GET $a PAGE BOTTOM BORDER MM\n"
                      "$r = GET PAGE RIGHT BORDER\n$t = GET PAGE TOP BORDER INCHES\n"
                      "SET PAGE BELOW BORDER \"x\" MM\n$r2 = GET PAGE RIGHT BORDER\n");
    ASSERT_EQ(r.result, 0) << r.output;
    // The prefix gives the value's kind: FORMAT yields text (s:), a plain GET a number (n:). The
    // count is of decimals, not significant digits: 210 / 25.4 is cut to 12 of them, while 11 *
    // 25.4 with 6 allowed prints as 279.4, without trailing zeros.
    EXPECT_EQ(var("$w"), "s:8.267716535433");
    EXPECT_EQ(var("$wi"), "s:8.267716535433");
    EXPECT_EQ(var("$wm"), batch_test::number_text(210));
    EXPECT_EQ(var("$hm"), "s:279.4");
    EXPECT_EQ(var("$l"), "s:0.492125984252");
    EXPECT_EQ(var("$bm"), batch_test::number_text(12.7));
    EXPECT_EQ(var("$r"), "n:1");
    EXPECT_EQ(var("$t"), "n:1");
    EXPECT_EQ(var("$r2"), "n:0"); // a text that is no number is 0
    const PageSize &p = alg_of("$a")->pagesize;
    EXPECT_DOUBLE_EQ(p.PageWidth, 210 / 25.4);
    EXPECT_DOUBLE_EQ(p.PageHeight, 11);
    EXPECT_DOUBLE_EQ(p.LeftBorder, 12.5 / 25.4);
    EXPECT_DOUBLE_EQ(p.TopBorder, 1);
    EXPECT_DOUBLE_EQ(p.BottomBorder, 0.5);
    // Each script must fail with its own message. The row without an operand expects no current
    // algorithm although the first script created one, so the current algorithm does not carry
    // over from run to run. FIT without an operand reports the non-Algorithm text instead, and is
    // understood without TO.
    const struct {
        const char *script;
        const char *stop;
    } stops[] = {
        {"$x = GET 3 PAGE TOP BORDER MM\n", "Cannot get Page Border from non-Algorithm object"},
        {"$x = GET 3 PAGE LEFT BORDER\n", "Cannot get Page Border from non-Algorithm object"},
        {"$x = GET 3 PAGE WIDTH\n", "Cannot get Page Width from non-Algorithm object"},
        {"$x = GET 3 PAGE HEIGHT MM\n", "Cannot get Page Height from non-Algorithm object"},
        {"$x = GET PAGE HEIGHT\n", "Cannot get Page Height - No current algorithm"},
        {"$x = GET 3 TOPLEFT EASTINGS\n", "Cannot get Extent of non-Algorithm object"},
        {"FIT 3 PAGE TO HARDCOPY\n", "Cannot fit page to hardcopy from non-Algorithm object"},
        {"FIT PAGE HARDCOPY\n", "Cannot fit page to hardcopy from non-Algorithm object"},
    };
    for (const auto &s : stops) {
        const batch_test::Run f = run_text(dir, s.script);
        EXPECT_NE(f.result, 0) << s.script;
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // output begins with the message.
        EXPECT_EQ(f.output.rfind(s.stop, 0), 0u) << s.script << f.output;
    }
}

TEST_F(BatchPageExtents, SelectorsPickTheCoordinateOfEachCorner) {
    // The trailing spaces are needed because the words are joined directly: place 2, corner 1 and
    // selector 3 give "PAGE BOTTOMRIGHT LONGITUDE".
    const char *const places[] = {"", "CONTENTS ", "PAGE "};
    const char *const selectors[] = {"EASTINGS",  "NORTHINGS", "LATITUDE",
                                     "LONGITUDE", "METERS_X",  "METERS_Y"};
    // Runs parallel to selectors, so both must change together. Latitude comes before longitude,
    // which is why the y entry precedes the x entry in that pair.
    const bool is_x[] = {true, false, false, true, true, false};
    for (int place = 0; place < 3; place++)
        for (int corner = 0; corner < 2; corner++)
            for (int s = 0; s < 6; s++) {
                const std::string where = std::string(places[place]) +
                                          (corner ? "BOTTOMRIGHT " : "TOPLEFT ") + selectors[s];
                const batch_test::Run r = run_text(dir, "$a = NEW ALGORITHM\nSET $a " + where +
                                                            " 12.5\n$v = GET $a " + where + "\n");
                ASSERT_EQ(r.result, 0) << where << r.output;
                EXPECT_EQ(var("$v"), "n:12.5") << where;
                Algorithm *a = alg_of("$a");
                // Reading the field directly catches a SET and a GET that agree with each other
                // but use the wrong corner or the wrong extents.
                const Dscoord &c = place == 0 ? (corner ? a->BottomRightCorner : a->TopLeftCorner)
                                   : place == 1
                                       ? (corner ? a->pagesize.ContentExtents.BottomRightCorner
                                                 : a->pagesize.ContentExtents.TopLeftCorner)
                                       : (corner ? a->pagesize.PageExtents.BottomRightCorner
                                                 : a->pagesize.PageExtents.TopLeftCorner);
                EXPECT_EQ(is_x[s] ? c.x : c.y, 12.5) << where;
            }
}

TEST_F(BatchPageExtents, GeodeticContentsMeasureAQuarterTurnInTheSpacesOwnUnit) {
    // The same printable page at the same scale gives the same ground distance: in degrees (EN)
    // and in radians (LL) the contents' width then differs by exactly 180 / pi, and a metre per
    // degree is a sphere's (radius between 6350 and 6390 km).
    auto width_of = [&](const char *coordsys) {
        // Borders of 1 inch leave 8 by 6 inches of the page for the contents. The FROM TOPLEFT
        // statement derives the opposite corner from page size, borders and scale, so it comes
        // after all of them. With the top left at 0, 0, the bottom right coordinates are the
        // signed width and height themselves.
        const batch_test::Run r = run_text(
            dir, std::string("$a = NEW ALGORITHM\nSET $a DATUM \"WGS84\"\n"
                             "SET $a PROJECTION \"GEODETIC\"\nSET $a COORDSYS ") +
                     coordsys +
                     "\nSET PAGE WIDTH 10 INCHES\nSET PAGE HEIGHT 8 INCHES\n"
                     "SET PAGE LEFT BORDER 1 INCHES\nSET PAGE RIGHT BORDER 1 INCHES\n"
                     "SET PAGE TOP BORDER 1 INCHES\nSET PAGE BOTTOM BORDER 1 INCHES\n"
                     "SET PAGE SCALE 1000000\nSET $a CONTENTS TOPLEFT EASTINGS 0\n"
                     "SET $a CONTENTS TOPLEFT NORTHINGS 0\nSET CONTENTS TOPLEFT FROM TOPLEFT\n"
                     "$x = GET $a CONTENTS BOTTOMRIGHT EASTINGS\n"
                     "$y = GET $a CONTENTS BOTTOMRIGHT NORTHINGS\n");
        // A fatal assertion is not possible in a function that returns a value, so a failed run is
        // recorded here and missing variables become 0, which the check on the width then stops.
        EXPECT_EQ(r.result, 0) << coordsys << r.output;
        const BeValue *x = be_var_get("$x"), *y = be_var_get("$y");
        return std::make_pair(x ? x->v.number : 0.0, y ? y->v.number : 0.0);
    };
    const auto degrees = width_of("EN");
    const auto radians = width_of("LL");
    // Printable inches times scale times metres per inch: 203200 m across and 152400 m down.
    const double metres_x = 8 * 1e6 * 0.0254, metres_y = 6 * 1e6 * 0.0254;
    ASSERT_GT(degrees.first, 0);
    EXPECT_LT(degrees.second, 0); // north up: the bottom lies south
    EXPECT_NEAR(degrees.first / radians.first, 180 / M_PI, 1e-9);
    EXPECT_NEAR(degrees.second / radians.second, 180 / M_PI, 1e-9);
    // An arc's length divided by its angle in radians is the radius.
    const double radius = metres_x / radians.first;
    EXPECT_GT(radius, 6350e3);
    EXPECT_LT(radius, 6390e3);
    // The height is negative, hence the sign change. Getting the same radius from both axes shows
    // that one scale serves both directions.
    EXPECT_NEAR(-metres_y / radians.second, radius, 1e-6 * radius);
}

// The GUI thread's answer to the hardcopy request: the device below, in BE_HARDCOPY_INFO.
Hardcopyinfo device{};
int hardcopy_requests = 0;
// Answers code 63 alone. The reply travels through the variable, which must be set before
// returning; it carries the address of device, which outlives the call because it is a global.
long hardcopy_request(int code, long, long) {
    if (code != 63)
        return 0;
    ++hardcopy_requests;
    BePayload p{};
    p.object = &device;
    be_var_set("BE_HARDCOPY_INFO", BE_HARDCOPY, p);
    return 1;
}

TEST_F(BatchPageExtents, FitPageTakesTheDevicesPrintableArea) {
    be_gui_request = &hardcopy_request;
    // Contents 400 x 300 metres; borders of 1 inch; constraint by keyword.
    const std::string setup = "$a = NEW ALGORITHM\nSET $a COORDSYS EN\n"
                              "SET $a CONTENTS TOPLEFT EASTINGS 0\n"
                              "SET $a CONTENTS TOPLEFT NORTHINGS 300\n"
                              "SET $a CONTENTS BOTTOMRIGHT EASTINGS 400\n"
                              "SET $a CONTENTS BOTTOMRIGHT NORTHINGS 0\n"
                              "SET PAGE WIDTH 5 INCHES\nSET PAGE HEIGHT 5 INCHES\n"
                              "SET PAGE LEFT BORDER 1 INCHES\nSET PAGE TOP BORDER 1 INCHES\n";
    // Expected values follow from the dots: 3000 / 300 is 10 inches across and 2000 / 100 is 20
    // down. With no down pair the height is 10 * 300 / 400 = 7.5. The starting 5 by 5 page differs
    // from these, so an unchanged page shows.
    const struct {
        const char *constraint;
        int across, down;
        double width, height, border;
        int requests;
    } cases[] = {
        // Page: nothing changes and nothing is asked.
        {"PAGE", 3000, 2000, 5, 5, 1, 0},
        // Both pairs: the dots over the resolution; borders cleared.
        {"BORDER", 3000, 2000, 10, 20, 0, 1},
        // Only the across pair: the height keeps the contents' aspect.
        {"BORDER", 3000, 0, 10, 7.5, 0, 1},
        // Scale keeps the borders.
        {"SCALE", 3000, 2000, 10, 20, 1, 1},
        // No usable pair: only the borders.
        {"BORDER", 0, 0, 5, 5, 0, 1},
    };
    for (const auto &c : cases) {
        device = Hardcopyinfo{};
        device.DotsPerInchAcross = 300;
        // A zero dot count takes the resolution with it, so the down pair is unusable as a whole.
        // The last row keeps 300 dots per inch across but has no dots, which makes that pair
        // unusable too.
        device.DotsPerInchDown = c.down ? 100 : 0;
        device.MaximumDotsAcross = c.across;
        device.MaximumDotsDown = c.down;
        // The counter is global, so it restarts for each case; the PAGE row relies on this to
        // prove that the device was not asked.
        hardcopy_requests = 0;
        const batch_test::Run r =
            run_text(dir, setup + "SET PAGE CONSTRAINTS " + c.constraint +
                              "\nFIT PAGE TO HARDCOPY\n$w = GET PAGE WIDTH\n"
                              "$h = GET PAGE HEIGHT\n$b = GET PAGE LEFT BORDER\n");
        ASSERT_EQ(r.result, 0) << r.output;
        EXPECT_EQ(hardcopy_requests, c.requests) << c.constraint << c.down;
        const PageSize &p = alg_of("$a")->pagesize;
        if (std::string(c.constraint) == "BORDER" || std::string(c.constraint) == "PAGE") {
            // The Border constraint's own recomputation moves only the borders.
            EXPECT_DOUBLE_EQ(p.PageWidth, c.width) << c.constraint << c.down;
            EXPECT_DOUBLE_EQ(p.PageHeight, c.height) << c.constraint << c.down;
        }
        if (std::string(c.constraint) == "PAGE")
            EXPECT_DOUBLE_EQ(p.LeftBorder, c.border);
        if (std::string(c.constraint) == "SCALE") {
            EXPECT_DOUBLE_EQ(p.PageWidth, c.width);
            EXPECT_DOUBLE_EQ(p.PageHeight, c.height);
            EXPECT_DOUBLE_EQ(p.LeftBorder, c.border);
        }
    }
}

} // namespace
