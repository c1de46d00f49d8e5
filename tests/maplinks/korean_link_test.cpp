// The Korean annotation link against PIL's FreeType rendering of the same NanumGothic characters,
// inside the box its initialisation program reports; the annotation file's reading and the
// programs' refusals.
#include "../dlinks/dlinks_support.h"
#include "korean_glyphs.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using dlinks_test::Result;
using kestrum_test::TempDir;

// Every page in these tests is square, so the same number serves as width and height.
constexpr int kCanvas = 1200; // device units for 100 map units
// Whole by construction, 1200 / 100 = 12 device units to a map unit, so the whole-number edges of
// a cell fall exactly on pixel edges: x = 30 becomes column 360.
constexpr int kScale = kCanvas / 100;

// Two records: "가나" and "AB", "C D"; in EN space the same places measured from the bottom.
std::string annotations(bool raw) {
    // RAW counts y downwards and EN upwards on a page 100 units high, so 10 and 90 name the same
    // place, as do 40 and 60. The doubled backslash puts a backslash and an n in the file, and the
    // reader turns that pair into a line break.
    return std::string("10 ") + (raw ? "10" : "90") + " 20 \"\xb0\xa1\xb3\xaa\"\n10 " +
           (raw ? "40" : "60") + " 20 \"AB\\nC D\"\n";
}

// Fifteen words, to which the programs add their own name when they count arguments. Words 6 and 7
// are the top-left corner and 8 and 9 the bottom-right one; the refusal test changes word 9 by its
// index, so the order matters there too.
std::vector<std::string> args(const std::string &command, bool raw, const std::string &file) {
    if (raw)
        return {command,
                "RAW",
                "RAW",
                "RAW",
                "METERS",
                "0",
                "0",
                "0",
                "100",
                "100",
                std::to_string(kCanvas),
                std::to_string(kCanvas),
                "72",
                "72",
                file};
    // In EN the top edge has the larger y, so the corners are (0, 100) and (100, 0) where RAW has
    // (0, 0) and (100, 100).
    return {command,
            "WGS84",
            "NUTM55",
            "EN",
            "METERS",
            "0",
            "0",
            "100",
            "100",
            "0",
            std::to_string(kCanvas),
            std::to_string(kCanvas),
            "72",
            "72",
            file};
}

// The characters drawn and where (map units from the page's top-left corner, and the advance).
struct Cell {
    // Handed to Python byte by byte as hex, so it has to be valid UTF-8 for one single character.
    const char *text; // UTF-8 of the glyph: the full-width form for ASCII
    double x, y, width;
};

// A two-byte character advances by the text height, 20, and an ASCII one by half of it. The second
// line of the second record starts at 40 + 20 = 60. D stands at 30 because the space takes 20 to
// 30; the space has no entry as there is no ink to compare.
std::vector<Cell> cells() {
    return {{"\xea\xb0\x80", 10, 10, 20}, {"\xeb\x82\x98", 30, 10, 20},
            {"\xef\xbc\xa1", 10, 40, 10}, {"\xef\xbc\xa2", 20, 40, 10},
            {"\xef\xbc\xa3", 10, 60, 10}, {"\xef\xbc\xa4", 30, 60, 10}};
}

// PIL's rendering of each character set against the ink of the page in its cell: intersection
// over union after both inks are cropped to their bounding boxes and PIL's is resized to ours.
std::vector<double> agreement(const TempDir &dir, const std::string &ppm) {
    // Cropping both inks and resizing one to the other takes position and size out of the score,
    // which leaves the shape alone; the test checks position separately. The mask is 255 for dark
    // pixels because getbbox finds what is not zero. A cell without ink still prints 0.0, so the
    // output keeps one number for each input line.
    std::string script =
        "import sys\nfrom PIL import Image, ImageFont, ImageDraw\n"
        "page = Image.open(sys.argv[1]).convert('L')\n"
        "font = ImageFont.truetype('/usr/share/fonts/truetype/nanum/NanumGothic.ttf', 400)\n"
        "def ink(img):\n"
        "    box = img.point(lambda v: 255 if v < 128 else 0).getbbox()\n"
        "    return box\n"

        "for line in sys.stdin:\n"
        "    ch, x, y, w = line.split()\n"
        "    x, y, w = float(x), float(y), float(w)\n"
        "    s = int(sys.argv[2])\n"
        "    box = (int(x * s), int(y * s), int((x + w) * s), int((y + 20) * s))\n"
        "    cell = page.crop(box)\n"
        "    b = ink(cell)\n"
        "    if b is None:\n"
        "        print(0.0)\n"
        "        continue\n"
        "    ours = cell.crop(b).point(lambda v: 1 if v < 128 else 0)\n"
        "    pil = Image.new('L', (600, 600), 255)\n"
        "    ImageDraw.Draw(pil).text((50, 50), bytes.fromhex(ch).decode(), font=font, fill=0)\n"
        "    pil = pil.crop(ink(pil)).resize(ours.size).point(lambda v: 1 if v < 128 else 0)\n"
        "    a, p = list(ours.getdata()), list(pil.getdata())\n"
        "    inter = sum(1 for i, j in zip(a, p) if i and j)\n"
        "    union = sum(1 for i, j in zip(a, p) if i or j)\n"
        "    print(inter / union if union else 0.0)\n";
    kestrum_test::write_file(dir.file("iou.py"), script);
    std::string input;
    for (const Cell &c : cells()) {
        // Hex keeps the input file plain ASCII, so the script's decoding does not depend on the
        // locale Python runs in.
        std::string hex;
        for (const char *p = c.text; *p != '\0'; ++p) {
            char h[3];
            // The cast matters where char is signed: byte 0xea would be widened to ffffffea, and
            // the three-byte buffer would keep only "ff".
            std::snprintf(h, sizeof h, "%02x", static_cast<unsigned char>(*p));
            hex += h;
        }
        input += hex + " " + std::to_string(c.x) + " " + std::to_string(c.y) + " " +
                 std::to_string(c.width) + "\n";
    }
    kestrum_test::write_file(dir.file("cells.txt"), input);
    int rc = -1;
    const std::string out = kestrum_test::command_output(
        "/usr/bin/python3 " + kestrum_test::shell_quote(dir.file("iou.py")) + " " +
            kestrum_test::shell_quote(ppm) + " " + std::to_string(kScale) + " < " +
            kestrum_test::shell_quote(dir.file("cells.txt")),
        rc);
    // This can't be an ASSERT, which needs a function returning void. After a failure the caller's
    // check on the number of scores stops the test.
    EXPECT_EQ(rc, 0) << out;
    std::vector<double> v;
    std::istringstream in(out);
    // Reading ends at the first word that is not a number, so an error message in the output gives
    // a short vector and not a wrong score.
    for (double d; in >> d;)
        v.push_back(d);
    return v;
}

// The reported box: its four numbers after the six argument words.
std::vector<double> box_of(const std::string &line) {
    std::istringstream in(line);
    std::string word;
    // Skips the command, the datum, the projection, the coordinate type, the units and the zero
    // after them.
    for (int i = 0; i < 6; ++i)
        in >> word;
    // Starts as four zeros, so numbers absent from the line stay 0 and show up as a mismatch in
    // the comparison.
    std::vector<double> v(4);
    for (double &d : v)
        in >> d;
    return v;
}

TEST(KoreanLink, GlyphsMatchFreeTypeInsideTheReportedBox) {
    // Both spaces describe the same page, so one set of cells and one set of ink checks serve the
    // two passes.
    for (bool raw : {true, false}) {
        TempDir dir;
        kestrum_test::write_file(dir.file("text.ann"), annotations(raw));
        const Result r = dlinks_test::run_program(
            dir.path(), "dl_korean", args("POSTSCRIPT", raw, dir.file("text.ann")), "");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.substr(r.out.size() - 9), "showpage\n");
        const dlinks_test::Picture p = dlinks_test::stock_gs(dir.path(), r.out, kCanvas, kCanvas);
        ASSERT_EQ(p.status, 0);
        ASSERT_EQ(p.width, kCanvas);
        // Reads stock.ppm from the directory given to stock_gs, so the page has to be rendered
        // first.
        const std::vector<double> iou = agreement(dir, dir.file("stock.ppm"));
        // Has to be fatal and come before the loop, or a short result would pass with some
        // characters never compared.
        ASSERT_EQ(iou.size(), cells().size());
        for (size_t i = 0; i < iou.size(); ++i)
            EXPECT_GE(iou[i], 0.8) << "character " << i << (raw ? " RAW" : " EN");

        const Result init = dlinks_test::run_program(
            dir.path(), "dl_koreaninit", args("mapinfo", raw, dir.file("text.ann")), "");
        ASSERT_EQ(init.status, 0) << init.err;
        // In y the second record decides the far edge: two lines of 20 from 40 reach 80 in RAW,
        // and from 60 they reach 20 in EN. In x the widest line is the Korean one, 4 bytes against
        // the 3 of "C D".
        const std::vector<double> b = box_of(init.out);
        // x from 10 to 10 + 4 bytes x 20 / 2; the lines go down from each record's y.
        EXPECT_EQ(b, raw ? std::vector<double>({10, 10, 50, 80})
                         : std::vector<double>({10, 90, 50, 20}));
        // rfind with position 0 can match only at the start, so this asks whether the line begins
        // with the six words that box_of skips.
        EXPECT_EQ(init.out.rfind(raw ? "mapinfo RAW RAW RAW METERS 0 "
                                     : "mapinfo WGS84 NUTM55 EN METERS 0 ",
                                 0),
                  0u)
            << init.out;
        // Every inked cell of the page lies inside the box.
        const double top = raw ? b[1] : 100 - b[1],
                     bottom = raw ? b[3] : 100 - b[3]; // from the top
        // The ink is counted along with the strays, since a blank page would have nothing outside
        // the box and pass.
        int outside = 0, inked = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (p.painted(x, y)) {
                    ++inked;
                    // Back from pixels to map units, so column 600 is x = 50, the right edge of
                    // the box.
                    const double mx = static_cast<double>(x) / kScale,
                                 my = static_cast<double>(y) / kScale;
                    // The margin of half a map unit is 6 pixels, which leaves room for glyph edges
                    // that touch the border.
                    outside +=
                        mx < b[0] - 0.5 || mx > b[2] + 0.5 || my < top - 0.5 || my > bottom + 0.5;
                }
        EXPECT_GT(inked, 500);
        EXPECT_EQ(outside, 0);
        // The space between C and D has no ink.
        const int space_top = 60 * kScale;
        // Covers rows 720 to 959 and columns 242 to 357; the two columns left out on each side
        // keep clear of the neighbouring letters' cells.
        for (int y = space_top; y < space_top + 20 * kScale; ++y)
            for (int x = 20 * kScale + 2; x < 30 * kScale - 2; ++x)
                ASSERT_FALSE(p.painted(x, y)) << x << "," << y;
    }
}

TEST(KoreanLink, MissingFilesAndRefusals) {
    TempDir dir;
    // A missing annotation file is no error for either program: the page is just empty, and the
    // box reported below is the whole extent of the map.
    const Result none = dlinks_test::run_program(
        dir.path(), "dl_korean", args("POSTSCRIPT", true, dir.file("none.ann")), "");
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "showpage\n");
    const Result init = dlinks_test::run_program(dir.path(), "dl_koreaninit",
                                                 args("mapinfo", true, dir.file("none.ann")), "");
    EXPECT_EQ(init.status, 0);
    EXPECT_EQ(box_of(init.out), std::vector<double>({0, 0, 100, 100}));

    // The literal is split because a hex escape takes in every hex digit that follows, and B is
    // one. The record holds the high byte 0xb0 followed by a plain letter, which makes no two-byte
    // character.
    kestrum_test::write_file(dir.file("bad.ann"), "1 1 5 \"A\xb0"
                                                  "B\"\n");
    for (const char *program : {"dl_korean", "dl_koreaninit"}) {
        const Result bad = dlinks_test::run_program(
            dir.path(), program, args("POSTSCRIPT", true, dir.file("bad.ann")), "");
        EXPECT_EQ(bad.status, 1);
        // Nothing may reach standard output before the whole file has been read, or a refused file
        // would leave part of a page behind.
        EXPECT_EQ(bad.out, "");
        EXPECT_NE(bad.err.find(": invalid annotation input: "), std::string::npos) << bad.err;
    }
    // The program's own name is counted: one word given makes 2, and the full fifteen make 16.
    const Result count = dlinks_test::run_program(dir.path(), "dl_korean", {"POSTSCRIPT"}, "");
    EXPECT_EQ(count.status, 1);
    EXPECT_NE(count.err.find("Wrong number of arguments, expected 16, received 2.\n"),
              std::string::npos);
    std::vector<std::string> same = args("POSTSCRIPT", true, dir.file("none.ann"));
    // Gives the bottom edge the same y as the top while the x values still differ, so one shared
    // coordinate is enough for the refusal.
    same[9] = "0";
    const Result corners = dlinks_test::run_program(dir.path(), "dl_korean", same, "");
    EXPECT_EQ(corners.status, 1);
    EXPECT_NE(corners.err.find("The Top-Left and Bottom-Right corners must be different\n"),
              std::string::npos);
    // The arguments are those of the first run, which succeeded; only the environment differs. The
    // glyph index is therefore opened even when there is no text to draw.
    const Result font = dlinks_test::run_program(dir.path(), "dl_korean",
                                                 args("POSTSCRIPT", true, dir.file("none.ann")), "",
                                                 {"KESTRUM=" + dir.path()});
    EXPECT_EQ(font.status, 1);
    EXPECT_NE(font.err.find("cannot open " + dir.path() + "/locale/korean/korean.idx\n"),
              std::string::npos)
        << font.err;
}

TEST(KoreanAnnotations, RecordsAsTheFileWritesThem) {
    // An escaped n or a real newline splits a line, and a backslash before a real newline joins
    // two. Words between the numbers and the quote are skipped. Empty text has no lines at all,
    // and a final newline adds none. Text without its closing quote is dropped while the records
    // before it stand, but a lone high byte fails the whole input.
    struct Case {
        const char *text;
        bool ok;
        std::vector<std::vector<std::string>> lines;
    } cases[] = {
        {"1 2 3 \"AB\\nC\"", true, {{"AB", "C"}}},
        {"-1 2 3 junk \"a\\\nb\\\"c\\\\\"", true, {{"ab\"c\\"}}},
        {"1 2 3 \"\" 4 5 6 \"x\ny\n\"", true, {{}, {"x", "y"}}},
        {"1 2 3 \"kept\" 4 5 6 \"lost", true, {{"kept"}}},
        {"1 2 3 \"\xb0\"", false, {}},
        {"1 2 3 \"\xb0\xa1\"", true, {{"\xb0\xa1"}}},
    };
    for (const Case &c : cases) {
        std::vector<korean::Record> records;
        std::string reason;
        EXPECT_EQ(korean::parse_annotations(c.text, &records, &reason), c.ok) << c.text;
        if (!c.ok)
            continue;
        // Fatal, because the loop below indexes the expected lines by record number.
        ASSERT_EQ(records.size(), c.lines.size()) << c.text;
        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(records[i].lines, c.lines[i]) << c.text;
    }
    std::vector<korean::Record> one;
    std::string reason;
    ASSERT_TRUE(korean::parse_annotations("-12.5 7 9 \"\"", &one, &reason));
    EXPECT_EQ(one[0].x, 12.5); // a minus sign is no part of a number
    // A number or a text of 1280 characters is refused; the case does not pin down at which
    // shorter length the limit lies.
    EXPECT_FALSE(korean::parse_annotations(std::string(1280, '7') + " 1 1 \"\"", &one, &reason));
    EXPECT_FALSE(
        korean::parse_annotations("1 1 1 \"" + std::string(1280, 'a') + "\"", &one, &reason));
    // The glyph index: rows 173 to 175 and 201 are not in it.
    struct Glyph {
        // The number is the row's place among the rows present, times 94, plus c - 161. Code
        // 163,161 is (163 - 161) x 94 = 188. Row 176 follows 172 directly and so starts at 12 x
        // 94, and row 202 follows 200 and starts at 37 x 94.
        uint8_t v, c;
        int g;
    } glyphs[] = {{161, 161, 0},           {163, 161, 188},         {172, 254, 12 * 94 - 1},
                  {176, 161, 12 * 94},     {200, 254, 37 * 94 - 1}, {202, 161, 37 * 94},
                  {254, 254, 90 * 94 - 1}, {255, 161, -1}};
    for (const Glyph &g : glyphs) {
        EXPECT_EQ(korean::glyph_of(g.v, g.c), g.g) << int(g.v) << "," << int(g.c);
        // code_of is checked as the inverse of glyph_of, which only makes sense for codes that
        // have a glyph.
        if (g.g >= 0) {
            uint8_t v = 0, c = 0;
            korean::code_of(g.g, &v, &c);
            EXPECT_EQ(v, g.v);
            EXPECT_EQ(c, g.c);
        }
    }
    // The first printable character after the space maps to the start of row 163, the full-width
    // forms that cells() expects for ASCII. The space has no glyph and gives -1.
    EXPECT_EQ(korean::ascii_glyph('!'), 188);
    EXPECT_EQ(korean::ascii_glyph(' '), -1);
}

} // namespace
