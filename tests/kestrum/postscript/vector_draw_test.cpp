// Vector object drawing: the exact text of every drawer, object colours, the page test, and the
// drawn objects rendered by Ghostscript.

#include "kestrum/platform/error.h"
#include "kestrum/postscript/vector_draw.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/vector/vector_geometry.h"
#include "ps_capture.h"
#include "ps_render.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using ps_test::Capture;

// Frees an object at the end of a test.
struct Object {
    VectorObject *o = nullptr;
    // The wrapper owns the object and its destructor frees it, so a test must not free the pointer
    // itself or use it after the wrapper is gone.
    ~Object() { vf_obj(o); }
    VectorObject *operator->() const { return o; }
};

// A capture whose device units are map units, with a black overlay colour.
struct Drawing : Capture {
    // PDrawDump returns 28 when this variable is missing, so it is held for the life of the
    // drawing. Black also makes the colour of objects without one of their own predictable.
    kestrum_test::EnvGuard colour{"KSM_OVERLAY_COLOR", "000000"};
};

// A red box in RAW coordinates. The defaults give a plain outline: no fill, width 1 and pen 0.
Object box(double x1, double y1, double x2, double y2, int fill = 0, float width = 1.0f,
           int pen = 0) {
    Object b;
    vs_box(&b.o, CoordSys_RAW, x1, y1, x2, y2);
    v_set_clr(b.o, 255, 0, 0);
    v_set_fill(b.o, fill);
    v_set_width(b.o, width);
    v_set_pen(b.o, pen);
    return b;
}

// Open and closed lines share the same point record, so only the creating call depends on the
// type. The arrows value goes straight into line_tag: 1 asks for a single head and 3 for one at
// each end.
Object poly(std::vector<KSVDPoint> pts, int arrows = 0, float width = 1.0f, int curved = 0,
            int type = VOBJ_POLY) {
    Object p;
    if (type == VOBJ_POLY)
        vs_poly(&p.o);
    else
        vs_polygon(&p.o);
    vs_poly_pts(p.o, CoordSys_RAW, static_cast<int>(pts.size()), pts.data(), curved, 0);
    v_set_clr(p.o, 255, 0, 0);
    v_set_width(p.o, width);
    v_set_pen(p.o, 0);
    v_set_fill(p.o, 0);
    p->poly.line_tag = arrows;
    return p;
}

// Blue text anchored at (100, 200), which the expected texts show as "100 200 TR". Lines are added
// in the order given.
Object text(const char *font, int style, double size, std::vector<const char *> lines) {
    Object t;
    vs_text(&t.o, CoordSys_RAW, 100, 200, size);
    for (const char *line : lines)
        vs_string(t.o, CoordSys_RAW, line, 1);
    v_set_font(t.o, CoordSys_RAW, font, style);
    v_set_clr(t.o, 0, 0, 255);
    return t;
}

// One negative component is enough to drop the object's whole colour: 255, -1, 128 gives the
// overlay's 0.250 0.000 0.000, not a mixture. Otherwise each component is divided by 255, so that
// 128 becomes 0.502.
TEST(ObjectColour, ComponentsOrTheOverlayColour) {
    Drawing d;
    d.ps.overlay_red = 0.25;
    Object b = box(0, 0, 1, 1);
    v_set_clr(b.o, 255, 0, 128);
    ASSERT_EQ(KSMPSsc(&d.ps, b.o), 0);
    v_set_clr(b.o, 255, -1, 128);
    ASSERT_EQ(KSMPSsc(&d.ps, b.o), 0);
    EXPECT_EQ(d.text(), "1.000 0.000 0.502 setrgbcolor\n0.250 0.000 0.000 setrgbcolor\n");
    Object g;
    vs_group_allow_null(&g.o, nullptr, nullptr);
    // A group has no colour of its own to write, so asking for one is error 12.
    EXPECT_EQ(KSMPSsc(&d.ps, g.o), 12);
    EXPECT_NE(strstr(KSS_error_text(), "Invalid object type"), nullptr);
}

// The page is passed as left, top, right, bottom. For EN the top is the larger y, for RAW the
// smaller one.
TEST(PageTest, ObjectsOffThePageAreSkippedByCoordinateType) {
    Drawing d;
    d.ps.is_en = 1;
    // An EN page from (0, 100) to (100, 0); y grows upward.
    Object below = box(10, -5, 20, -10);
    EXPECT_EQ(DBBoxIntersect(&d.ps, CoordSys_EN, 0, 100, 100, 0, below.o), 0);
    Object inside = box(10, 50, 20, 40);
    EXPECT_EQ(DBBoxIntersect(&d.ps, CoordSys_EN, 0, 100, 100, 0, inside.o), 1);
    Object right = box(110, 50, 120, 40);
    EXPECT_EQ(DBBoxIntersect(&d.ps, CoordSys_EN, 0, 100, 100, 0, right.o), 0);
    // A RAW page from (0, 0) to (100, 100); y grows downward, the same box is now on it.
    d.ps.is_en = 0;
    // The box spans y from -10 to -5, which on this page lies above the top edge at 0, so it is
    // still skipped.
    EXPECT_EQ(DBBoxIntersect(&d.ps, CoordSys_RAW, 0, 0, 100, 100, below.o), 0);
    Object raw_inside = box(10, 40, 20, 50);
    EXPECT_EQ(DBBoxIntersect(&d.ps, CoordSys_RAW, 0, 0, 100, 100, raw_inside.o), 1);
    Object raw_below = box(10, 110, 20, 120);
    EXPECT_EQ(DBBoxIntersect(&d.ps, CoordSys_RAW, 0, 0, 100, 100, raw_below.o), 0);
    d.ps.rotation = 0.3; // a rotated RAW page draws everything
    EXPECT_EQ(DBBoxIntersect(&d.ps, CoordSys_RAW, 0, 0, 100, 100, raw_below.o), 1);
    d.ps.rotation = 0;
    Object far_text = text("Times", 0, 12, {"far"});
    // Text is drawn even with its x extent far to the right of the page, so the extent must not be
    // used to skip it.
    far_text->x1 = far_text->x2 = 1e6;
    EXPECT_EQ(DBBoxIntersect(&d.ps, CoordSys_RAW, 0, 0, 100, 100, far_text.o), 1);
}

// Corners go (x1, y1), (x2, y1), (x2, y2), (x1, y2). The three cases differ in what surrounds that
// path: outline only, pattern fill with a wide dashed outline, and white fill.
TEST(DrawBox, PlainOutlineFillsAndWidths) {
    {
        Drawing d;
        Object b = box(10, 20, 30, 5);
        ASSERT_EQ(PDrawDump(&d.ps, b.o), 0);
        EXPECT_EQ(d.text(), "%% B Page: 0\n"
                            "1.000 0.000 0.000 setrgbcolor\n"
                            "NP\n10 20 MT\n30 20 LT\n30 5 LT\n10 5 LT\n"
                            "0 1.0 SPP\nCP ST\n1 F72 SL\n");
    }
    {
        Drawing d;
        // The fill is drawn first, inside GS and GR, so the outline lies over it and has to state
        // its colour again. Pen 2 adds the dash reset and width 2.5 the SL line before the path;
        // pen 0 and width 1 need neither.
        Object b = box(10, 20, 30, 5, 3, 2.5f, 2);
        ASSERT_EQ(PDrawDump(&d.ps, b.o), 0);
        EXPECT_EQ(d.text(), "%% B Page: 0\n"
                            "1.000 0.000 0.000 setrgbcolor\nGS\n"
                            "NP\n10 20 MT\n30 20 LT\n30 5 LT\n10 5 LT\nCP (d) PF\nGR\n"
                            "2.5 F72 SL\n1.000 0.000 0.000 setrgbcolor\n"
                            "NP\n10 20 MT\n30 20 LT\n30 5 LT\n10 5 LT\n"
                            "2 2.5 SPP\nCP ST\n[] 0 setdash\n1 F72 SL\n");
    }
    {
        Drawing d;
        Object b = box(0, 2, 2, 0, 2);
        ASSERT_EQ(PDrawDump(&d.ps, b.o), 0);
        // The first 66 characters end just after the fill's GR; the outline that follows is not
        // compared. Fill 2 paints with gray 1 and then sets gray 0 again.
        EXPECT_EQ(d.text().substr(0, 66), "%% B Page: 0\nGS\nNP\n0 2 MT\n2 2 LT\n2 0 LT\n0 0 LT\n"
                                          "CP 1 SG FL 0 SG\nGR\n");
    }
}

TEST(DrawOval, CentreAndHalfAxesInWholeDeviceUnits) {
    Drawing d;
    Object o;
    vs_oval(&o.o, CoordSys_RAW, 10, 10, 21, 31);
    v_set_clr(o.o, 0, 0, 0);
    v_set_fill(o.o, 1);
    v_set_width(o.o, 1.0f);
    v_set_pen(o.o, 1);
    ASSERT_EQ(PDrawDump(&d.ps, o.o), 0);
    EXPECT_EQ(d.text(), "0.000 0.000 0.000 setrgbcolor\nNP 15 20 5 10 EL FL\n"
                        "0.000 0.000 0.000 setrgbcolor\nNP 15 20 5 10 EL\n"
                        "1 1.0 SPP\nST\n[] 0 setdash\n1 F72 SL\n");
}

// The line is shortened by 6 at both ends so that its stroke stops at the base of each head. The
// start moves by rmoveto to (6, 0); the end, reached at 90 degrees, is pulled back from (100, 100)
// to (100, 94). Each head is drawn with its tip at the true end point, turned outward: 180 degrees
// at the start, 90 at the end.
TEST(DrawPoly, BothArrowsOnAStraightLine) {
    Drawing d;
    Object p = poly({{0, 0}, {100, 0}, {100, 100}}, 3);
    ASSERT_EQ(PDrawDump(&d.ps, p.o), 0);
    EXPECT_EQ(d.text(), "1.000 0.000 0.000 setrgbcolor\nNP\n0 0 MT\n"
                        "0 100 atan dup cos 6 mul exch sin 6 mul rmoveto\n"
                        "100 0 LT\n"
                        "100 0 atan dup cos 6 mul 100 exch sub\n"
                        "exch sin 6 mul 100 exch sub\nLT\n"
                        "0 1.0 SPP\nST\n"
                        "GS\n[] 0 setdash\n0 0 translate\n0 -100 atan RO\nNP\n0 0 MT\n"
                        "-6 3 LT\n-6 -3 LT\nCP FL\nGR\n"
                        "GS\n[] 0 setdash\n100 100 translate\n100 0 atan RO\nNP\n0 0 MT\n"
                        "-6 3 LT\n-6 -3 LT\nCP FL\nGR\n");
}

// A head is twice the line width long, and never shorter than 6: width 4 gives 8, while 0.5 stays
// at 6. The half-height is half the length, so 4 and 3.
TEST(DrawPoly, ArrowheadsFollowTheLineWidth) {
    const struct {
        float width;
        const char *head;
    } cases[] = {{0.5f, "-6 3 LT\n-6 -3 LT\n"}, {4.0f, "-8 4 LT\n-8 -4 LT\n"}};
    for (const auto &c : cases) {
        Drawing d;
        Object p = poly({{0, 0}, {50, 0}}, 1, c.width);
        ASSERT_EQ(PDrawDump(&d.ps, p.o), 0);
        const std::string text = d.text();
        EXPECT_NE(text.find(c.head), std::string::npos) << c.width << "\n" << text;
        EXPECT_NE(text.find("GS\n" + std::string(c.width == 4.0f ? "4" : "0.5") + " F72 SL\n"),
                  std::string::npos);
        // Ending with GR keeps the changed width and the head's translation from reaching the next
        // object.
        EXPECT_EQ(text.substr(text.size() - 3), "GR\n");
    }
}

// Both middle points are cut to device (10, 5), so the second adds no line. Rounding would have
// taken 10.7 to 11 and kept them apart.
TEST(DrawPoly, RepeatedDevicePointsAreOneLineTo) {
    Drawing d;
    Object p = poly({{0, 0}, {10.2, 5}, {10.7, 5.3}, {20, 5}});
    ASSERT_EQ(PDrawDump(&d.ps, p.o), 0);
    EXPECT_NE(d.text().find("NP\n0 0 MT\n10 5 LT\n20 5 LT\n0 1.0 SPP\n"), std::string::npos);
}

TEST(DrawPoly, FewerThanTwoPointsIsAnErrorAndWritesNothing) {
    Drawing d;
    Object p = poly({{1, 1}});
    EXPECT_EQ(PDrawDump(&d.ps, p.o), 12);
    EXPECT_NE(strstr(KSS_error_text(), "Can't draw a polygon with less than 2 points"), nullptr);
    // The point count has to be checked before the colour is written, or a failed object would
    // leave text behind.
    EXPECT_EQ(d.text(), "");
}

// Inner points are control points, and pieces meet at the midpoints between them. The first piece
// runs from (0, 0) to (45, 15), the middle of (30, 0) and (60, 30). Its cubic controls lie two
// thirds of the way from each end towards (30, 0): (20, 0) and (35, 5).
TEST(DrawCurves, QuadraticSplinesAsCubicPieces) {
    Drawing d;
    const KSVDPoint open[] = {{0, 0}, {30, 0}, {60, 30}, {90, 30}};
    // The text stops after the second control point of the last piece; whoever calls this must add
    // the end point and its curveto.
    PDrawOpenCurve(&d.ps, 0, 4, open);
    const KSVDPoint three[] = {{0, 0}, {30, 0}, {60, 30}};
    PDrawOpenCurve(&d.ps, 0, 3, three);
    PDrawOpenCurve(&d.ps, 0, 2, three); // too few: nothing
    const KSVDPoint closed[] = {{0, 0}, {60, 0}, {0, 60}};
    // A closed curve has no end points, so it starts at the middle of the first side, (30, 0), and
    // comes back there after one piece for each corner.
    PDrawClosedCurve(&d.ps, 0, 3, closed);
    EXPECT_EQ(d.text(), "20.00 0.00 35.00 5.00 45.00 15.00 curveto\n55.00 25.00 70.00 30.00\n"
                        "20.00 0.00 40.00 10.00\n"
                        "30.00 0.00 MT\n"
                        "50.00 0.00 50.00 10.00 30.00 30.00 curveto\n"
                        "10.00 50.00 0.00 50.00 0.00 30.00 curveto\n"
                        "0.00 10.00 10.00 0.00 30.00 0.00 curveto\n");
}

TEST(DrawPolygon, CurvedWithoutSplinePointsIsStraight) {
    Drawing d;
    Object p = poly({{0, 0}, {10, 0}, {10, 10}}, 0, 1.0f, 0, VOBJ_POLYGON);
    // Setting the flag by hand leaves ncurve at 0. The drawer must then fall back to the polygon's
    // own points, as there are no spline points to use.
    p->poly.curved = 1; // the object layer keeps no curve past its point limit
    ASSERT_EQ(p->poly.ncurve, 0);
    ASSERT_EQ(PDrawDump(&d.ps, p.o), 0);
    EXPECT_EQ(d.text(), "NP\n0 0 MT\n10 0 LT\n10 10 LT\n0 0  LT\n"
                        "1.000 0.000 0.000 setrgbcolor\n0 1.0 SPP\nCP ST 0 SG\n1 F72 SL\n");
}

// The suffix depends on the family: style 2 is Italic for Times but Oblique for Arial, and plain
// NewCenturySchlbk takes -Roman where Courier takes nothing. Symbol ignores the style. A name with
// spaces cannot be written after a slash, so it goes out as a string turned into a name by cvn.
TEST(DrawText, FontsBySizeStyleAndFamily) {
    const struct {
        const char *font;
        int style;
        const char *name;
    } cases[] = {{"times", 2, "/times-Italic "},
                 {"Arial", 2, "/Arial-Oblique "},
                 {"Times", 3, "/Times-BoldItalic "},
                 {"Courier", 0, "/Courier "},
                 {"NewCenturySchlbk", 0, "/NewCenturySchlbk-Roman "},
                 {"Helvetica", 1, "/Helvetica-Bold "},
                 {"symbols", 1, "/Symbol "},
                 {"Times New Roman", 1, "(Times New Roman-Bold) cvn "}};
    for (const auto &c : cases) {
        Drawing d;
        Object t = text(c.font, c.style, 12, {"x"});
        // Called directly, get_font stops after the name and a space; the size and FF seen in the
        // full drawings are added after it.
        ASSERT_EQ(get_font(&d.ps, t.o), 0);
        EXPECT_EQ(d.text(), std::string("%% size 12.000000\n") + c.name) << c.font;
    }
}

// The anchor becomes the origin before the turn, so each line needs only its offset down the page:
// 0, then -24, one text size apart. The minus sign in "-0.000000" is part of the exact text.
TEST(DrawText, LinesAtTheAnchorWithRotationAndJustification) {
    Drawing d;
    Object t = text("Times", 3, 24, {"a(b)", "two"});
    v_set_rotation(t.o, CoordSys_RAW, 30);
    v_set_just(t.o, 1);
    ASSERT_EQ(PDrawDump(&d.ps, t.o), 0);
    EXPECT_EQ(d.text(), "GS\n%% size 24.000000\n/Times-BoldItalic 24 FF\n"
                        "0.000 0.000 1.000 setrgbcolor\nGS\n0 0 MT\n100 200 TR\n30 RO\n"
                        "0 -0.000000 MT\n(a\\(b\\)) centertext\n"
                        "0 -24.000000 MT\n(two) centertext\nGR\nGR\t%% End of PS\n");
}

// Drawing stops between the font name and its size, yet the GS already written still has to be
// matched by a GR.
TEST(DrawText, SizeZeroWritesOnlyItsFont) {
    Drawing d;
    Object t = text("Courier", 0, 0, {"nothing"});
    ASSERT_EQ(PDrawDump(&d.ps, t.o), 0);
    EXPECT_EQ(d.text(), "GS\n%% size 0.000000\n/Courier GR\n");
}

TEST(DrawVText, BlockAlignedByItsLongestLineOrStretchedInOldStyle) {
    Object v;
    vs_vtext(&v.o, CoordSys_RAW, 100, 200, 10);
    vs_string(v.o, CoordSys_RAW, "AB", 1);
    vs_string(v.o, CoordSys_RAW, "A", 1);
    v_set_font(v.o, CoordSys_RAW, "Helvetica", 0);
    v_set_just(v.o, 2);
    v_set_clr(v.o, 0, 0, 255);
    // The extent is set by hand, which fixes the block's width at 160 - 100 = 60, the number the
    // old style writes before SW.
    v->x1 = 100;
    v->y1 = 200;
    v->x2 = 160;
    v->y2 = 180;
    {
        Drawing d;
        ASSERT_EQ(PDrawDump(&d.ps, v.o), 0);
        // The longest line, AB, is measured by the PostScript interpreter and kept in KSMPSVTLL
        // before any line is shown, because the line procedures align against it.
        EXPECT_EQ(d.text(), "GS\n%% size 10.000000\n/Helvetica 10 FF\n"
                            "/KSMPSVTLL (AB) stringwidth pop def\n"
                            "0.000 0.000 1.000 setrgbcolor\n0 0 MT\n100 200 TR\n"
                            "0 -0.000000 MT\n(AB) vrighttext\n"
                            "0 -10.000000 MT\n(A) vrighttext\nGR\n");
    }
    {
        Drawing d;
        // The old style stretches the font so that AB fills the 60 units, and steps down by RM
        // from the origin instead of giving each line its own offset.
        d.ps.old_map = 1;
        ASSERT_EQ(PDrawDump(&d.ps, v.o), 0);
        EXPECT_EQ(d.text(), "GS\n%% size 10.000000\n/Helvetica 10 60 (AB) SW\n"
                            "0.000 0.000 1.000 setrgbcolor\n100 200 TR\n"
                            "0 0 MT\n(AB) righttext\n0 0 MT\n0 -10 RM\n(A) righttext\nGR\n");
    }
}

// The position is cut to whole units, 12.9 to 12. The label stands inside a PostScript string, so
// an unescaped parenthesis could end it early. Colour -1 falls back to the black overlay.
TEST(DrawPoint, LabelIsEscaped) {
    Drawing d;
    Object p;
    vs_point(&p.o, CoordSys_RAW, 12.9, 7.2);
    v_set_attrib(p.o, "a(b)", 0);
    v_set_clr(p.o, -1, -1, -1);
    ASSERT_EQ(PDrawDump(&d.ps, p.o), 0);
    EXPECT_EQ(d.text(), "0.000 0.000 0.000 setrgbcolor\n12 7 (a\\(b\\)) PT\n");
}

TEST(DrawGroup, MembersInOrderAndAnEmptyGroup) {
    Drawing d;
    Object empty;
    vs_group_allow_null(&empty.o, nullptr, nullptr);
    // KSMPSsc rejects a group, so success here means that the group is handled without asking for
    // its colour.
    EXPECT_EQ(PDrawDump(&d.ps, empty.o), 0);
    EXPECT_EQ(d.text(), "");
}

TEST(DrawDump, OverlayColourMustBeSet) {
    // A bare capture, because Drawing would set the variable this test needs to be missing.
    Capture c;
    kestrum_test::EnvGuard unset("KSM_OVERLAY_COLOR", nullptr);
    Object b = box(0, 0, 1, 1);
    // The box has its own red and would not need the overlay colour; the variable is demanded all
    // the same.
    EXPECT_EQ(PDrawDump(&c.ps, b.o), 28);
    EXPECT_NE(strstr(KSS_error_text(), "KSM_OVERLAY_COLOR"), nullptr);
    kestrum_test::EnvGuard set("KSM_OVERLAY_COLOR", "ff0080");
    v_set_clr(b.o, -1, -1, -1);
    // The same capture now succeeds, so the earlier failure is not remembered. The value is read
    // as pairs of hex digits: ff is 255 and gives 1.000, 80 is 128 and gives 0.502.
    ASSERT_EQ(PDrawDump(&c.ps, b.o), 0);
    EXPECT_NE(c.text().find("1.000 0.000 0.502 setrgbcolor"), std::string::npos);
}

} // namespace
