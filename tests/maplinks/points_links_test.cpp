// The gridding input link over a project of two data sources read by the test point extractor:
// its extents line, its squares at the points' mapped positions and its triangle network under
// python3's empty-circumcircle test; the symbol link and the table outline and circle link.
#include "../dlinks/dlinks_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

namespace {

using dlinks_test::Result;
using kestrum_test::TempDir;

// Two surveys in a space of eastings and northings, and a project of one grid layer over both.
std::string write_project(const TempDir &dir) {
    kestrum_test::write_file(dir.file("a.xyz"), "0 3 1\n50 100 2\n23 51 3\n11 87 4\n");
    kestrum_test::write_file(dir.file("b.xyz"), "# second survey\n41 13 5\n90 120 6\n62 58 7\n");
    const std::string labels = "\t\t\t\t\"cstype=EN\"\n\t\t\t\t\"datum=WGS84\"\n"
                               "\t\t\t\t\"projection=NUTM33\"\n";
    kestrum_test::write_file(
        dir.file("p.kgp"),
        "ProjectInfo Begin\n\tGridInfo Begin\n\t\tOutput = \"" + dir.file("out.kss") +
            "\"\n\t\tCellInfo Begin\n\t\t\tXdimension = 10\n\t\t\tYdimension = 10\n"
            "\t\tCellInfo End\n\t\tCellType = IEEE4ByteReal\n\t\tLayerInfo Begin\n"
            "\t\t\tDataSourceSpecification = {\n\t\t\t\t\"file=" +
            dir.file("a.xyz") + "\"\n" + labels +
            "\t\t\t}\n\t\t\tDataSourceSpecification = {\n\t\t\t\t\"file=" + dir.file("b.xyz") +
            "\"\n" + labels + "\t\t\t}\n\t\tLayerInfo End\n\tGridInfo End\nProjectInfo End\n");
    kestrum_test::write_file(
        dir.file("view.alg"),
        "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"view\"\n\tCoordinateSpace Begin\n"
        "\t\tDatum\t= \"WGS84\"\n\t\tProjection\t= \"NUTM33\"\n\t\tCoordinateType\t= EN\n"
        "\tCoordinateSpace End\n\tTopLeftCorner Begin\n\t\tEastings\t= -10\n"
        "\t\tNorthings\t= 130\n\tTopLeftCorner End\n\tBottomRightCorner Begin\n"
        "\t\tEastings\t= 100\n\t\tNorthings\t= -10\n\tBottomRightCorner End\nAlgorithm End\n");
    return dir.file("p.kgp");
}

// A map from (0, 120) to (90, 0) on 900 x 1200 device cells: ten cells a metre.
std::vector<std::string> args(const std::string &command, const std::string &parameters) {
    return {command, "WGS84", "NUTM33", "EN",   "METERS", "0",  "0",       "120",
            "90",    "0",     "900",    "1200", "72",     "72", parameters};
}

std::string python(const TempDir &dir, const std::string &script, const std::string &input) {
    kestrum_test::write_file(dir.file("check.py"), script);
    kestrum_test::write_file(dir.file("check.in"), input);
    int rc = -1;
    const std::string out =
        kestrum_test::command_output("python3 " + kestrum_test::shell_quote(dir.file("check.py")) +
                                         " " + kestrum_test::shell_quote(dir.path()) + " < " +
                                         kestrum_test::shell_quote(dir.file("check.in")) + " 2>&1",
                                     rc);
    EXPECT_EQ(rc, 0) << out;
    return out;
}

// python3's reading of the XYZ files: the points mapped to device cells, one "X Y" a line.
const char *const kMapped =
    "import sys, os\n"
    "pts = []\n"
    "for name in ('a.xyz', 'b.xyz'):\n"
    "    for line in open(os.path.join(sys.argv[1], name)):\n"
    "        if line.startswith('#'): continue\n"
    "        x, y, z = map(float, line.replace(',', ' ').split())\n"
    "        pts.append((int(x * 900 / 90), int(1200 - (120 - y) * 1200 / 120)))\n";

TEST(GriddingLink, ExtentsPointsAndNetwork) {
    TempDir dir;
    const std::string project = write_project(dir);
    const Result info = dlinks_test::run_program(
        dir.path(), "dl_gridding", args("MapInfo", "file=" + project + "|gridlayer=1"), "");
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, " \"mapinfo\" \"WGS84\" \"NUTM33\" \"EN\" \"METERS\" \"0\" 0  120  90  3  "
                        "MULTI\n ");

    const Result points = dlinks_test::run_program(
        dir.path(), "dl_gridding",
        args("POSTSCRIPT", "file=" + project + "|gridlayer=1|alg= " + dir.file("view.alg")), "");
    ASSERT_EQ(points.status, 0) << points.err;
    EXPECT_EQ(points.out.rfind("%!PostScript\n% Kestrum grid input display\ngsave\n", 0), 0u);
    std::multiset<std::pair<int, int>> ours;
    const std::regex pt("(-?\\d+) (-?\\d+) PT\n");
    for (auto it = std::sregex_iterator(points.out.begin(), points.out.end(), pt);
         it != std::sregex_iterator(); ++it)
        ours.insert({std::stoi((*it)[1].str()), std::stoi((*it)[2].str())});
    std::multiset<std::pair<int, int>> want;
    std::istringstream mapped(python(dir, std::string(kMapped) + "for p in pts: print(*p)\n", ""));
    for (int x, y; mapped >> x >> y;)
        want.insert({x, y});
    EXPECT_EQ(want.size(), 7u);
    EXPECT_EQ(ours, want);
    const dlinks_test::Picture pic =
        dlinks_test::stock_gs(dir.path(), "/from72pt { } def\n" + points.out, 900, 1200);
    ASSERT_EQ(pic.status, 0);
    EXPECT_TRUE(pic.painted(230, 1200 - 510)); // the point (23, 51)

    const Result tin = dlinks_test::run_program(
        dir.path(), "dl_gridding",
        args("POSTSCRIPT",
             "file=" + project + "|gridlayer=1|alg= " + dir.file("view.alg") + "|mode=tin"),
        "");
    ASSERT_EQ(tin.status, 0) << tin.err;
    std::string triangles;
    const std::regex tri(
        "NP\n(-?\\d+) (-?\\d+) MT\n(-?\\d+) (-?\\d+) LT\n(-?\\d+) (-?\\d+) LT\nCP ST\n");
    int count = 0;
    for (auto it = std::sregex_iterator(tin.out.begin(), tin.out.end(), tri);
         it != std::sregex_iterator(); ++it, ++count)
        for (int k = 1; k <= 6; ++k)
            triangles += (*it)[k].str() + (k == 6 ? "\n" : " ");
    // Every triangle's circumcircle holds no other point (exact integer arithmetic), every point
    // is a vertex, and there are 2n - 2 - h triangles for h points on the hull.
    const std::string verdict = python(
        dir,
        std::string(kMapped) +
            "tris = [tuple(map(int, l.split())) for l in sys.stdin if l.strip()]\n"
            "def incircle(a, b, c, d):\n"
            "    m = [[p[0] - d[0], p[1] - d[1], (p[0] - d[0])**2 + (p[1] - d[1])**2] for p in (a, "
            "b, c)]\n"
            "    det = (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * "
            "m[2][2] - m[1][2] * m[2][0])"
            " + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))\n"
            "    orient = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])\n"
            "    return det * (1 if orient > 0 else -1) > 0\n"
            "bad = 0\n"
            "for t in tris:\n"
            "    a, b, c = t[0:2], t[2:4], t[4:6]\n"
            "    bad += sum(1 for p in pts if p not in (a, b, c) and incircle(a, b, c, p))\n"
            "used = set(p for t in tris for p in (t[0:2], t[2:4], t[4:6]))\n"
            "def cross(o, a, b): return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - "
            "o[0])\n"
            "s = sorted(set(pts)); hull = []\n"
            "for seq in (s, s[::-1]):\n"
            "    part = []\n"
            "    for p in seq:\n"
            "        while len(part) >= 2 and cross(part[-2], part[-1], p) <= 0: part.pop()\n"
            "        part.append(p)\n"
            "    hull += part[:-1]\n"
            "print(bad, len(used) == len(set(pts)), len(tris) == 2 * len(set(pts)) - 2 - "
            "len(hull))\n",
        triangles);
    EXPECT_EQ(verdict, "0 True True\n") << triangles;
    EXPECT_GT(count, 0);

    const Result none = dlinks_test::run_program(dir.path(), "dl_gridding",
                                                 args("POSTSCRIPT", "file=" + project), "");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "No grid layer specified: file=" + project + "\n");
    const Result third = dlinks_test::run_program(
        dir.path(), "dl_gridding", args("POSTSCRIPT", "file=" + project + "|gridlayer=3"), "");
    EXPECT_EQ(third.status, 1);
    EXPECT_EQ(third.err, "No grid layer info in project file: " + project + "\n");
}

// Data points far off the item are drawn at the end of the integer range, not turned into an
// integer beyond it.
TEST(GriddingLink, PointsFarOffTheItemStayAtTheEndOfTheIntegerRange) {
    TempDir dir;
    const std::string project = write_project(dir);
    kestrum_test::write_file(dir.file("a.xyz"), "1e30 -1e30 1\n-1e300 1e300 2\n23 51 3\n");
    const Result points = dlinks_test::run_program(
        dir.path(), "dl_gridding",
        args("POSTSCRIPT", "file=" + project + "|gridlayer=1|clip=0|alg= " + dir.file("view.alg")),
        "");
    ASSERT_EQ(points.status, 0) << points.err;
    EXPECT_NE(points.out.find("\n2147483647 -2147483648 PT\n"), std::string::npos) << points.out;
    EXPECT_NE(points.out.find("\n-2147483648 2147483647 PT\n"), std::string::npos) << points.out;
    EXPECT_NE(points.out.find("\n230 510 PT\n"), std::string::npos) << points.out;
}

// A map from (1000, 2000) to (1100, 1900) on 300 x 300 device cells at 300 dots an inch.
std::vector<std::string> symbol_args(const std::string &table) {
    return {"POSTSCRIPT", "WGS84", "NUTM55", "EN",  "METERS", "0",   "1000", "2000",
            "1100",       "1900",  "300",    "300", "300",    "300", table};
}

TEST(SymbolLink, LibrarySymbolsAtTheMappedPoints) {
    TempDir dir;
    kestrum_test::write_file(dir.file("table.txt"), "# SYMBOL SIZE NAME XCOORD YCOORD\n"
                                                    "circle -2 well 1020 1980\n"
                                                    "Square -2 bore 1050 1950\n"
                                                    "circle -2 spring 1080 1920\n");
    const Result r =
        dlinks_test::run_program(dir.path(), "dl_symbol", symbol_args(dir.file("table.txt")), "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "SYMBOL SIZE NAME XCOORD YCOORD\n");
    EXPECT_EQ(r.out.rfind("/UNITS { METERS } def\n/ROTATION { 0 } def\n/TLX { 1000 } def\n", 0),
              0u);
    const std::string circle =
        kestrum_test::read_file(dlinks_test::installation() + "/dl_symbol/circle");
    ASSERT_FALSE(circle.empty());
    auto count = [](const std::string &text, const std::string &word) {
        int n = 0;
        for (size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(r.out, circle), 1);
    EXPECT_EQ(count(r.out, "/square {"), 1);
    EXPECT_EQ(count(r.out, "/size {  300.00000 } def\n1.000000 0.000000 0.000000 setrgbcolor\n"),
              3);
    EXPECT_NE(r.out.find("1020 1980 circle\n"), std::string::npos);
    EXPECT_NE(r.out.find("1050 1950 square\n"), std::string::npos);
    // Red symbols 30 device cells across (-0.2 at 300 dots an inch) under stock Ghostscript.
    kestrum_test::write_file(dir.file("small.txt"), "# SYMBOL SIZE NAME XCOORD YCOORD\n"
                                                    "circle -0.2 well 1020 1980\n"
                                                    "square -0.2 bore 1050 1950\n"
                                                    "star -0.2 spring 1080 1920\n");
    const Result small =
        dlinks_test::run_program(dir.path(), "dl_symbol", symbol_args(dir.file("small.txt")), "");
    ASSERT_EQ(small.status, 0) << small.err;
    EXPECT_EQ(count(small.out, "/size {   30.00000 } def\n"), 3);
    const dlinks_test::Picture p =
        dlinks_test::stock_gs(dir.path(), small.out + "showpage\n", 300, 300);
    ASSERT_EQ(p.status, 0);
    auto red = [&](int x, int y) {
        const uint8_t *c = p.cell(x, 299 - y);
        return c[0] == 255 && c[1] == 0 && c[2] == 0;
    };
    // The points at (60, 240), (150, 150) and (240, 60) from the bottom-left corner.
    EXPECT_TRUE(red(60, 240));
    EXPECT_TRUE(red(150, 150));
    EXPECT_TRUE(red(240, 62));
    EXPECT_FALSE(red(150, 60));

    // A row whose coordinate is PostScript code ends the run.
    kestrum_test::write_file(dir.file("evil.txt"),
                             "well 1020 1980 circle -2\nwell erasepage 1980 circle -2\n");
    const Result evil =
        dlinks_test::run_program(dir.path(), "dl_symbol", symbol_args(dir.file("evil.txt")), "");
    EXPECT_EQ(evil.status, 6);
    EXPECT_EQ(evil.err, "Expected a number, found erasepage\n");
    EXPECT_EQ(evil.out.find("erasepage"), std::string::npos);
    const Result unknown =
        dlinks_test::run_program(dir.path(), "dl_symbol", symbol_args(dir.file("none.txt")), "");
    EXPECT_EQ(unknown.status, 5);
    kestrum_test::write_file(dir.file("odd.txt"), "well 1020 1980 hexagon -2\n");
    const Result missing =
        dlinks_test::run_program(dir.path(), "dl_symbol", symbol_args(dir.file("odd.txt")), "");
    EXPECT_EQ(missing.status, 4);
    EXPECT_EQ(missing.err, "Could not locate Symbol ID hexagon in library\n");
}

TEST(TableCircleLink, GeodeticWrapOneCallARowAndHatchedDiscs) {
    TempDir dir;
    kestrum_test::write_file(dir.file("table.txt"), "# easting northing value\n\n"
                                                    "-175 -30 0.5\n180 -20 0.25\n");
    const std::vector<std::string> a = {
        "POSTSCRIPT", "WGS84", "GEODETIC", "LL",  "DEGREES",
        "0",          "170",   "-10",      "190", "-40",
        "400",        "300",   "72",       "72",  dir.file("table.txt")};
    const Result r = dlinks_test::run_program(dir.path(), "ksmps_table_outline", a, "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("%!PS-Adobe-1.0\n% Table Circle dynamic link for table file $FILESPEC\n"
                          "% Args: $*\n%\n",
                          0),
              0u);
    EXPECT_NE(r.out.find("-175.000000 -30.000000 0.500000 do_outline\n180.000000 -20.000000 "
                         "0.250000 do_outline\n%% end of postscript\n"),
              std::string::npos);
    // -175 degrees lies 15 of the map's 20 degrees from its left edge.
    kestrum_test::write_file(dir.file("ask.ps"), r.out + "-175 x_map x_scale mul =\n");
    int rc = -1;
    EXPECT_EQ(kestrum_test::command_output("gs -q -dSAFER -dNODISPLAY -dBATCH -dNOPAUSE " +
                                               kestrum_test::shell_quote(dir.file("ask.ps")),
                                           rc),
              "300.0\n");
    // Under the circle name: discs of radius 18 at (300, 100) and 9 at (200, 200) from the
    // bottom-left corner, hatched.
    const Result c = dlinks_test::run_program(dir.path(), "ksmps_table_circle", a, "");
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_NE(c.out.find("0.500000 do_circle\n"), std::string::npos);
    const dlinks_test::Picture p =
        dlinks_test::stock_gs(dir.path(), c.out + "showpage\n", 400, 300);
    ASSERT_EQ(p.status, 0);
    int inked = 0, blank = 0, outside = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const double d = std::hypot(x + 0.5 - 300, (299 - y) + 0.5 - 100);
            if (d < 16)
                (p.painted(x, y) ? inked : blank)++;
            else if (d > 20 && std::hypot(x + 0.5 - 200, (299 - y) + 0.5 - 200) > 11)
                outside += p.painted(x, y);
        }
    EXPECT_GT(inked, 100);
    EXPECT_GT(blank, 100);
    EXPECT_EQ(outside, 0);

    // Under a prologue of twice 72 dots an inch that defines only from72pt, the cross's arms are
    // 5 points long: 10 device cells either side of (300, 100).
    const dlinks_test::Picture q = dlinks_test::stock_gs(
        dir.path(), "/from72pt { 2 mul } def\n" + r.out + "showpage\n", 400, 300);
    ASSERT_EQ(q.status, 0);
    int arm = 0;
    for (int x = 300; x < 320 && q.painted(x, 299 - 100); ++x)
        ++arm;
    EXPECT_GE(arm, 9);
    EXPECT_LE(arm, 11);
}

} // namespace
