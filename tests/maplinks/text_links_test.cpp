// The text links under Ghostscript (the operand stack the ASCII text procedure leaves, txtwrite
// for shown texts), the GeoImage link's polylines, labels and extents against python3, and the
// z-scale links' arrays against python3's reading of the look-up table.
#include "../dlinks/dlinks_support.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

namespace {

using dlinks_test::Result;
using kestrum_test::TempDir;

std::vector<std::string> args(const std::string &command, const std::string &parameters,
                              const char *datum = "WGS84", const char *projection = "NUTM55") {
    return {command,  datum,     projection, "EN",  "METERS", "0",  "320000",  "5900000",
            "321000", "5899000", "400",      "400", "72",     "72", parameters};
}

std::string gs(const TempDir &dir, const std::string &program, const char *device) {
    kestrum_test::write_file(dir.file("ask.ps"), program);
    int rc = -1;
    const std::string out = kestrum_test::command_output(
        std::string("gs -q -dSAFER -dBATCH -dNOPAUSE ") + device + " -sOutputFile=- " +
            kestrum_test::shell_quote(dir.file("ask.ps")) + " 2>&1",
        rc);
    EXPECT_EQ(rc, 0) << out;
    return out;
}

std::string stack(const TempDir &dir, const std::string &program) {
    return gs(dir, program, "-dNODISPLAY");
}

std::string text_of(const TempDir &dir, const std::string &program) {
    return gs(dir, program, "-sDEVICE=txtwrite -g600x400");
}

TEST(AsciiTextLink, FieldsStayTextOnTheOperandStack) {
    TempDir dir;
    kestrum_test::write_file(dir.file("table.txt"), "(\t)\t\tend\\\nsecond\tline\n");
    const Result r = dlinks_test::run_program(dir.path(), "dl_asciitext",
                                              args("postscript", dir.file("table.txt")), "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(\\()(\\))(end\\\\)/KSM_ASCII_PS_LINE_RECS 3 def\n"), std::string::npos)
        << r.out;
    const std::string ask = "[ KSM_ASCII_PS_TEXT_FUNC ] { = } forall KSM_ASCII_PS_LINE_RECS = "
                            "KSM_ASCII_PS_NR_LINES = count =\n";
    EXPECT_EQ(stack(dir, r.out + "/KSM_ASCII_PS_LINE 0 def " + ask), "(\n)\nend\\\n3\n2\n0\n");
    EXPECT_EQ(stack(dir, r.out + "/KSM_ASCII_PS_LINE 1 def " + ask), "second\nline\n2\n2\n0\n");
    kestrum_test::write_file(dir.file("empty.txt"), "");
    const Result e = dlinks_test::run_program(dir.path(), "dl_asciitext",
                                              args("postscript", dir.file("empty.txt")), "");
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.out, "/KSM_ASCII_PS_TEXT_FUNC {\n} def\n/KSM_ASCII_PS_NR_LINES 0 def\n");
    const Result info = dlinks_test::run_program(dir.path(), "dl_asciitext",
                                                 args("MAPINFO", dir.file("empty.txt")), "");
    EXPECT_EQ(info.out, "\"mapinfo\" \"WGS84\" \"NUTM55\" \"EN\" \"METERS\" 0 0.000000 0.000000 "
                        "0.000000 0.000000 400 400 72 72 \"" +
                            dir.file("empty.txt") + "\"\n");
    const Result missing = dlinks_test::run_program(dir.path(), "dl_asciitext",
                                                    args("postscript", dir.file("none")), "");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
}

TEST(LabelsLink, ProjectionAndDatumShownAsText) {
    TempDir dir;
    const std::string prologue =
        kestrum_test::read_file(dlinks_test::installation() + "/config/ksvecmacro.ksm") +
        "/from72pt { } def /HeightI 100 def /LabelsFont /Helvetica def /LabelsFontSize 12 def\n"
        "/LabelsFontColor { 0 0 0 } def /Details (Both) def 50 200 translate\n";
    const Result r = dlinks_test::run_program(dir.path(), "dl_labels", args("POSTSCRIPT", ""), "");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string shown = text_of(dir, prologue + r.out + "showpage\n");
    EXPECT_NE(shown.find("Projection: NUTM55"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Datum: WGS84"), std::string::npos) << shown;
    const Result evil = dlinks_test::run_program(dir.path(), "dl_labels",
                                                 args("POSTSCRIPT", "", "WGS84", ") show ("), "");
    ASSERT_EQ(evil.status, 0);
    EXPECT_NE(text_of(dir, prologue + evil.out + "showpage\n").find("Projection: ) show ("),
              std::string::npos);
    const Result info = dlinks_test::run_program(dir.path(), "dl_labels", args("mapinfo", ""), "");
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.out, "");
    EXPECT_EQ(info.err, "Parameter COMMAND is not POSTSCRIPT\n");
}

TEST(DateTextLink, TodaysDateFitsTheItem) {
    TempDir dir;
    const Result r = dlinks_test::run_program(dir.path(), "dl_pstext", {"ignored"}, "");
    ASSERT_EQ(r.status, 0);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char day[40];
    std::strftime(day, sizeof day, "%a %b %e", &local);
    char year[8];
    std::strftime(year, sizeof year, "%Y", &local);
    const std::string prologue = "/HeightI 40 def /WidthI 150 def /FontColor { 0 0 0 } def\n";
    const std::string shown = text_of(dir, prologue + r.out);
    EXPECT_NE(shown.find(day), std::string::npos) << shown;
    EXPECT_NE(shown.find(year), std::string::npos) << shown;
    const dlinks_test::Picture p = dlinks_test::stock_gs(dir.path(), prologue + r.out, 400, 100);
    ASSERT_EQ(p.status, 0);
    int inside = 0, beyond = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            (x < 150 ? inside : beyond) += p.painted(x, y);
    EXPECT_GT(inside, 100);
    EXPECT_EQ(beyond, 0);
}

// A point record: the number in columns 1 to 20, easting and northing from column 21, and
// after the three integers of columns 61 to 69 the label of columns 71 to 120.
std::string record(int n, double x, double y, const std::string &label = "") {
    char line[200];
    std::snprintf(line, sizeof line, "%20d%20.2f%20.2f", n, x, y);
    std::string s = line;
    if (!label.empty()) {
        std::snprintf(line, sizeof line, "%3d%3d%3d ", 1, 2, 3);
        s += line + label;
    }
    return s + "\n";
}

TEST(GeoImageLink, PolylinesLabelsAndExtents) {
    TempDir dir;
    const std::string fifty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx"; // 50
    kestrum_test::write_file(dir.file("roads.gi"),
                             "first block\n" + record(1, 320100, 5899900, fifty) +
                                 record(2, 320500, 5899500) + record(0, 0, 0) + "second block\n" +
                                 record(3, 320200, 5899100, ") erasepage (") +
                                 record(4, 320900, 5899800) + record(0, 0, 0));
    const Result r = dlinks_test::run_program(dir.path(), "dl_geoimage",
                                              args("postscript", dir.file("roads.gi")), "");
    ASSERT_EQ(r.status, 0) << r.err;
    auto count = [&](const std::string &w) {
        int n = 0;
        for (size_t p = r.out.find(w); p != std::string::npos; p = r.out.find(w, p + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(" PS\n"), 2);
    EXPECT_EQ(count(" PM\n"), 2);
    EXPECT_EQ(count("PE\n"), 2);
    EXPECT_NE(r.out.find("0.1 0.9 PS\n(" + fifty.substr(0, 49) + ") T\n"), std::string::npos);
    EXPECT_NE(r.out.find("grestore\n%% End of Postscript\n"), std::string::npos);
    const std::string shown =
        text_of(dir, "/WidthI 400 def /HeightI 400 def\n" + r.out + "showpage\n");
    EXPECT_NE(shown.find(") erasepage ("), std::string::npos) << shown;
    EXPECT_NE(shown.find(fifty.substr(0, 49)), std::string::npos);
    EXPECT_EQ(shown.find(fifty), std::string::npos);

    int rc = -1;
    const std::string want = kestrum_test::command_output(
        "python3 -c \"import sys\nxs, ys = [], []\nblock = False\n"
        "for line in open(sys.argv[1]):\n"
        "    if not block: block = True; continue\n"
        "    if int(line[:20]) == 0: block = False; continue\n"
        "    xs.append(float(line[20:40])); ys.append(float(line[40:60]))\n"
        "print('%f %f %f %f' % (min(xs), max(ys), max(xs), min(ys)))\" " +
            kestrum_test::shell_quote(dir.file("roads.gi")),
        rc);
    ASSERT_EQ(rc, 0) << want;
    const Result info = dlinks_test::run_program(
        dir.path(), "dl_geoimage", args("mapinfo", dir.file("roads.gi"), "RAW", "RAW"), "");
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "\"mapinfo\" \"AGD66\" \"TMAMG54\" \"EN\" \"METERS\" 0 " +
                            want.substr(0, want.size() - 1) + " 400 400 72 72 \"" +
                            dir.file("roads.gi") + "\"\n");
    kestrum_test::write_file(dir.file("cut.gi"), "block\n" + record(1, 320100, 5899900));
    const Result cut = dlinks_test::run_program(dir.path(), "dl_geoimage",
                                                args("postscript", dir.file("cut.gi")), "");
    EXPECT_EQ(cut.status, 0);
    EXPECT_EQ(cut.err, "Block record: Unexpected end of file.\n");
    EXPECT_NE(cut.out.find(" PS\nPE\n"), std::string::npos);
}

TEST(ZScaleLinks, ColourArrays) {
    TempDir dir;
    const std::string lut = dlinks_test::installation() + "/lut/pseudocolor.lut";
    const Result r = dlinks_test::run_program(dir.path(), "dl_zscale", args("POSTSCRIPT", lut), "");
    ASSERT_EQ(r.status, 0) << r.err;
    int rc = -1;
    const std::string want =
        kestrum_test::command_output("python3 -c \"import sys, re\nt = open(sys.argv[1]).read()\n"
                                     "body = t[t.index('{') + 1:t.index('}')].split()\n"
                                     "rows = [body[i:i + 4] for i in range(0, len(body), 4)]\n"
                                     "print('/KSM_ZSCALE_COLORMAP [')\n"
                                     "for row in reversed(rows): print('[ %.6f %.6f %.6f ]' % "
                                     "tuple(int(v) / 65535 for v in row[1:]))\n"
                                     "print('] def')\" " +
                                         kestrum_test::shell_quote(lut),
                                     rc);
    ASSERT_EQ(rc, 0) << want;
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 258);
    const Result info = dlinks_test::run_program(dir.path(), "dl_zscale", args("mapinfo", lut), "");
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.err, "Parameter COMMAND was not POSTSCRIPT\n");
    EXPECT_EQ(info.out, want);

    kestrum_test::write_file(dir.file("list.txt"), "0 65535 0 0\n1 0 65535 0\n3 0 0 65535\n");
    const Result two = dlinks_test::run_program(dir.path(), "dl_zscale2",
                                                args("POSTSCRIPT", dir.file("list.txt")), "");
    ASSERT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(two.out, "/KSM_ZSCALE_COLORMAP [\n[ 1.000000 0.000000 0.000000 ]\n"
                       "[ 0.000000 1.000000 0.000000 ]\n] def\n");
    const Result none = dlinks_test::run_program(dir.path(), "dl_zscale",
                                                 args("POSTSCRIPT", dir.file("none.lut")), "");
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "");
}

} // namespace
