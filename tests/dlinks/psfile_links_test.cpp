// The PostScript and EPS file links under stock Ghostscript, after the map writer's item
// prologue: an EPS box filled, kept in its aspect, or placed in the default box; a rescaled page
// inline; the page links' refusals.
#include "dlinks_support.h"
#include "eps_box.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

namespace {

using dlinks_test::Result;
using kestrum_test::TempDir;

// The fifteen arguments of a link run: RAW coordinates with corners 0 0 and 100 100, a canvas of
// width by height cells, and 72 dots per inch, so one cell is one PostScript point. The default
// 200 by 100 canvas has the 2:1 shape of wide.eps below.
std::vector<std::string> args(const std::string &parameters, const char *width = "200",
                              const char *height = "100") {
    return {"POSTSCRIPT", "RAW", "RAW", "RAW",  "METERS", "0",  "0",       "0",
            "100",        "100", width, height, "72",     "72", parameters};
}

// The map writer's item prologue: the box, its path, the item's parameters, the macro file.
std::string item(int width, int height, bool aspect) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    return kestrum_test::read_file(dlinks_test::installation() + "/config/ksvecmacro.ksm") +
           "/KSM_BBOX_BLX 0 def /KSM_BBOX_BLY 0 def /KSM_BBOX_TRX " + w + " def /KSM_BBOX_TRY " +
           h + " def\n/WidthI " + w + " def /HeightI " + h +
           " def\n/KSM_LINEPATH { newpath 0 0 moveto " + w + " 0 lineto " + w + " " + h +
           " lineto 0 " + h + " lineto closepath } def\n/Clip false def\n/MaintainAspectRatio " +
           (aspect ? "true" : "false") +
           " def\n/BorderWidth 0 def /BorderColor { 0 0 0 } def /PSColor { 1 0 0 } def\n";
}

// Counts painted cells in a half-open rectangle: x1 and y1 are left out, so 0, 100, 200, 200
// covers 200 * 100 cells. Row 0 is the top of the page.
int painted(const dlinks_test::Picture &p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += p.painted(x, y);
    return n;
}

// The expected counts are exact because every scaled edge falls on a whole cell. In a 200 by 200
// item the 100 by 50 box could grow 2 times across and 4 times up; keeping the aspect takes the
// smaller factor, which gives 200 by 100 cells.
TEST(PsFileLinks, EpsBoxesFillTheItemKeepTheirAspectOrTakeTheDefaultBox) {
    TempDir dir;
    kestrum_test::write_file(dir.file("wide.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n"
                                                   "%%BoundingBox: 0 0 100 50\n"
                                                   "0 0 100 50 rectfill\nshowpage\n");
    // With no box of its own, this file is measured against 0 0 1000 1000. On a 200 by 200 item
    // that is a scale of 0.2, so its 500-point square covers 100 by 100 cells.
    kestrum_test::write_file(dir.file("nobox.eps"), "%!PS-Adobe-3.0 EPSF-3.0\n"
                                                    "0 0 500 500 rectfill\n");
    struct Case {
        const char *file, *height;
        bool aspect;
        int painted; // cells of the 200-cell-wide item
    };
    const Case cases[] = {
        {"wide.eps", "100", true, 200 * 100},   // the same aspect: the whole box
        {"wide.eps", "200", true, 200 * 100},   // twice as high: half of it
        {"wide.eps", "200", false, 200 * 200},  // stretched to the whole box
        {"nobox.eps", "200", false, 100 * 100}, // half of the default box of 1000
    };
    for (const Case &c : cases) {
        // The aspect setting is not an argument of the link. It reaches the drawing only through
        // MaintainAspectRatio in the item prologue, when Ghostscript runs the page.
        const Result r = dlinks_test::run_program(dir.path(), "dl_epsfile",
                                                  args(dir.file(c.file), "200", c.height), "");
        ASSERT_EQ(r.status, 0) << r.err;
        const int h = std::atoi(c.height);
        // The prologue has to come before the link's output, which runs under its definitions.
        const dlinks_test::Picture p = dlinks_test::stock_gs(
            dir.path(), item(200, h, c.aspect) + r.out + "showpage\n", 200, h);
        ASSERT_EQ(p.status, 0) << c.file;
        EXPECT_EQ(painted(p, 0, 0, 200, h), c.painted) << c.file << " " << c.height;
        // The count alone would also accept a box centred in the item. This holds the one case
        // with room to spare to the lower 100 rows.
        if (c.aspect && h == 200)
            EXPECT_EQ(painted(p, 0, 100, 200, 200), 200 * 100) << "the bottom half";
    }
    const Result missing =
        dlinks_test::run_program(dir.path(), "dl_epsfile", args(dir.file("none.eps")), "");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "Could not open EPS file: " + dir.file("none.eps") + "\n");
}

// The box the EPS link reads from a file's text: the last "%%BoundingBox" line's four integers
// after its first colon, or the default box when they are all 0 or cannot be read.
TEST(PsFileLinks, EpsBoundingBoxIsTheLastReadableBoxOrTheDefault) {
    using Box = std::array<int, 4>;
    // Corners in the order lower left x, y, upper right x, y. It is expected both when no box line
    // exists and when the last one cannot be used.
    const Box none = {0, 0, 1000, 1000};
    struct Case {
        std::string text;
        Box box;
    };
    // The last box line decides even when it is unreadable, so "(atend)" after 5 6 7 8 gives the
    // default box. The marker may stand anywhere on its line, but the numbers must follow the
    // first colon: "x: 1 2 3 4 %%BoundingBox" is read and ":%%BoundingBox 1 2 3 4" is not. In the
    // long line the marker and colon take 14 characters, so a read of 511 ends after 497 of the
    // 505 spaces, before any number.
    const Case cases[] = {
        {"%!PS-Adobe-3.0 EPSF-3.0\n0 0 10 10 rectfill\n", none},
        {"%%BoundingBox: 0 0 100 50\n", {0, 0, 100, 50}},
        {"%%BoundingBox:-20\t-10 +612 792", {-20, -10, 612, 792}},
        {"%%BoundingBox: (atend)\n", none},
        {"%%BoundingBox: (atend)\nshowpage\n%%Trailer\n%%BoundingBox: 5 6 7 8\n", {5, 6, 7, 8}},
        {"%%BoundingBox: 5 6 7 8\n%%BoundingBox: (atend)\n", none},
        {"%%BoundingBox: 5 6 7 8\n%%BoundingBox: 0 0 0 0\n", none},
        {"%%BoundingBox: 10 20 30\n", none},
        {"%%BoundingBox 10 20 30 40\n", none},
        {"%%BoundingBox: 10 20 30 x40\n", none},
        {"%%BoundingBox: 1.5 2 3 4\n", none},
        {":%%BoundingBox 1 2 3 4\n", none},
        {"x: 1 2 3 4 %%BoundingBox\n", {1, 2, 3, 4}},
        {"%%BoundingBox: 1 2 2147483647 -2147483648\n", {1, 2, 2147483647, -2147483648}},
        // Beyond the integer range: not wrapped round into another box.
        {"%%BoundingBox: 0 0 4294967296 100\n", none},
        {"%%BoundingBox: 0 0 2147483648 100\n", none},
        {"%%BoundingBox: -2147483649 0 10 10\n", none},
        {"%%BoundingBox: 0 0 99999999999999999999 100\n", none},
        // Lines are read 511 characters at a time: the values past them are another line's.
        {"%%BoundingBox:" + std::string(505, ' ') + "1 2 3 4\n", none},
    };
    for (const Case &c : cases) {
        // The text is read as a stream without a file on disk. Casting away const is harmless
        // because mode "r" never writes to the buffer.
        FILE *f = fmemopen(const_cast<char *>(c.text.data()), c.text.size(), "r");
        ASSERT_NE(f, nullptr);
        // Starts as 0 0 0 0, which no case expects, so a call that left the box untouched would
        // fail.
        Box box{};
        kestrum::dlinks::eps_bounding_box(f, box.data());
        std::fclose(f);
        EXPECT_EQ(box, c.box) << c.text.substr(0, 60);
    }
}

// The dataset is 50 cells wide in extents of 100, so on a 200-cell canvas its page must land on
// columns 0 to 99 at full height.
TEST(PsFileLinks, RescaledPageIsInlineOnTheDatasetsRectangle) {
    TempDir dir;
    // A dataset over the left half of the algorithm's extents, and its page.
    kestrum_test::write_file(
        dir.file("left.ps.kss"),
        "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
        "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
        "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
        "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n"
        "\t\tNrOfLines\t= 100\n\t\tNrOfCellsPerLine\t= 50\n\t\tNrOfBands\t= 1\n"
        "\tRasterInfo End\nDatasetHeader End\n");
    // Fills a whole letter page, 8.5 * 72 = 612 by 11 * 72 = 792 points, so the ink shows exactly
    // where the page was put. The link is given only the header, whose name is this one plus
    // ".kss".
    kestrum_test::write_file(dir.file("left.ps"), "0 0 612 792 rectfill\n");
    const Result r = dlinks_test::run_program(dir.path(), "dl_rescale",
                                              args(dir.file("left.ps.kss"), "200", "200"), "");
    ASSERT_EQ(r.status, 0) << r.err;
    // "(r) file" is how PostScript opens a file while it runs. Its absence, with the page's own
    // text present, shows that the page was copied in.
    EXPECT_EQ(r.out.find("(r) file"), std::string::npos);
    EXPECT_NE(r.out.find("0 0 612 792 rectfill\n"), std::string::npos);
    EXPECT_NE(r.out.find(" 0.000000 0.000000 translate"), std::string::npos) << r.out;
    // The horizontal scale: 100 cells divided by 8.5 * 72 points.
    EXPECT_NE(r.out.find("100.000000 8.500000 72 mul div "), std::string::npos) << r.out;
    const dlinks_test::Picture p = dlinks_test::stock_gs(
        dir.path(), "/WidthI 200 def /HeightI 200 def\n" + r.out + "showpage\n", 200, 200);
    ASSERT_EQ(p.status, 0);
    EXPECT_EQ(painted(p, 0, 0, 100, 200), 100 * 200);
    EXPECT_EQ(painted(p, 100, 0, 200, 200), 0);
}

// The letter page and the short page in the item's colour, written by one copy, each keep their
// scale, their colour line and their last line.
TEST(PsFileLinks, LetterAndShortPagesKeepTheirScaleColourAndLastLine) {
    TempDir dir;
    kestrum_test::write_file(dir.file("page.ps"), "0 0 10 10 rectfill\n");
    struct Case {
        const char *link, *scale, *colour, *end;
    };
    // The leading newlines pin each text to the start of a line. In dl_psfile2 the colour line
    // begins with %%, a PostScript comment that sets nothing, while dl_psfile4 really sets the
    // item's colour. Only dl_psfile2 ends its last line with a newline.
    const Case cases[] = {
        {"dl_psfile2", "WidthI 8.5 inch div HeightI 11.0 inch div scale", "\n%%PSColor setrgbcolor",
         "\n0 0 10 10 rectfill\n% end of postscript\n"},
        {"dl_psfile4", "WidthI 8.5 inch div HeightI 5.666666 inch div scale",
         "\nPSColor setrgbcolor", "\n0 0 10 10 rectfill\n% end of postscript"},
    };
    for (const Case &c : cases) {
        const Result r =
            dlinks_test::run_program(dir.path(), c.link, args(dir.file("page.ps")), "");
        ASSERT_EQ(r.status, 0) << c.link << r.err;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. $FNAME is expected literally, not replaced by the file's name.
        EXPECT_EQ(r.out.rfind("%!PS-Adobe-1.0\n% Postscript dynamic link for file $FNAME\n", 0), 0u)
            << c.link;
        EXPECT_NE(r.out.find(c.scale), std::string::npos) << c.link;
        EXPECT_NE(r.out.find(c.colour), std::string::npos) << c.link;
        const std::string end = c.end;
        // Without this check the subtraction below would wrap round on a short output and substr
        // would throw.
        ASSERT_GE(r.out.size(), end.size()) << c.link;
        EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end) << c.link;
    }
}

TEST(PsFileLinks, PageLinksCopyTheirFileOrSayWhyNot) {
    TempDir dir;
    // Lower-case .z is an ordinary page. The refusal further down is for .Z, a name this test
    // never writes, so it rests on the name and not on the contents.
    kestrum_test::write_file(dir.file("page.z"), "0 0 10 10 rectfill\n");
    const Result three =
        dlinks_test::run_program(dir.path(), "dl_psfile3", args(dir.file("page.z")), "");
    EXPECT_EQ(three.status, 0);
    EXPECT_EQ(three.out, "gsave\n0 0 10 10 rectfill\ngrestore\n");
    const Result packed =
        dlinks_test::run_program(dir.path(), "dl_psfile3", args(dir.file("page.Z")), "");
    EXPECT_EQ(packed.status, 1);
    EXPECT_EQ(packed.err, "dl_psfile3: This dynamic link no longer supports compressed files.\n"
                          "Please uncompress the file and try again.\n");
    for (const char *link : {"dl_psfile", "dl_psfile2", "dl_psfile4"}) {
        const Result ok = dlinks_test::run_program(dir.path(), link, args(dir.file("page.z")), "");
        EXPECT_EQ(ok.status, 0) << link;
        // No newline is asked for after the last line, because dl_psfile4 does not write one.
        EXPECT_NE(ok.out.find("\n0 0 10 10 rectfill\n% end of postscript"), std::string::npos)
            << link;
        // The newline before showpage matters: after an output ending in an unfinished comment
        // line, showpage would become part of that comment and no page would come out.
        const dlinks_test::Picture p = dlinks_test::stock_gs(
            dir.path(), item(200, 100, false) + ok.out + "\nshowpage\n", 200, 100);
        EXPECT_EQ(p.status, 0) << link;
        EXPECT_GT(painted(p, 0, 0, 200, 100), 0) << link;
        const Result missing =
            dlinks_test::run_program(dir.path(), link, args(dir.file("none")), "");
        // A missing file must fail before anything is written, so the map never receives part of a
        // page.
        EXPECT_EQ(missing.status, 1) << link;
        EXPECT_EQ(missing.out, "") << link;
    }
}

} // namespace
