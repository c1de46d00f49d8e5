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

} // namespace
