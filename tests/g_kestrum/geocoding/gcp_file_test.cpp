// The GCP text file: the reader's rules on hand-written lines, the writer against python3's own
// formatting of the same points, round trips, and the notifies of the load and save choosers.
#include "gcp.h"
#include "gcp_edit.h"
#include "gcp_file.h"
#include "geocodetool.h"

#include "glue_fixture.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/system_calls.h"
#include "kestrum/records/warp_control.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A warp control in UTM with a 2.5 degree rotation, as the wizard would hold it.
struct Warp {
    WarpControl w{};
    Warp(int type = Warp_Polynomial, int order = 1) {
        w.WarpType = type;
        w.WarpOrder = order;
        w.CoordinateSpace.projection = strsave("NUTM55");
        w.CoordinateSpace.datum = strsave("WGS84");
        w.CoordinateSpace.rotation = 2.5 * 3.141592653589793 / 180.0;
    }
    ~Warp() {
        kestrum::records::free_control_points(&w);
        safe_free(w.CoordinateSpace.projection);
        safe_free(w.CoordinateSpace.datum);
    }
};

// The hand-written file: an escaped name, an empty quoted name, an unclosed quote (nothing), a
// word and three numbers, a word and four, two numbers, a word that reads as "No", and comments,
// blank lines and a CR LF line end.
const char *const kHandWritten =
    "# GCPs typed by hand\n"
    "\n"
    "   \"Name with \\\"quote\\\" and \\\\ back\"  Yes  No  10 20 500000.5 6000000.25 12.5\n"
    "\"\"  yes YES  1 2 3 4 5   # the point gets no name\r\n"
    "\"unclosed 7 8 9\n"
    "P7 100 200 300\n"
    "\tP1 1 2 3 4\n"
    "100 200\n"
    "Nothing 1 2 3 4 5\n"
    "   # only a comment\n";

struct Expected {
    const char *name; // null: none
    bool on, locked;
    double cx, cy, tx, ty, tz;
};
const Expected kPoints[] = {
    {"Name with \"quote\" and \\ back", true, false, 10, 20, 500000.5, 6000000.25, 12.5},
    {nullptr, true, true, 1, 2, 3, 4, 5},
    {"P7", false, false, -1, -1, 100, 200, 300},
    {nullptr, true, false, 0, 1, 2, 3, 4},
    {nullptr, false, false, -1, -1, 100, 200, 0},
    {nullptr, false, false, 1, 2, 3, 4, 5},
};

// The file python3 writes for the expected points with the same formats (repeated `times`),
// with RMS rows when n_on is above 3.
std::string python_file(int times, const std::vector<double> &rms = {}) {
    std::string script = "import sys\npts = [";
    char line[512];
    for (int t = 0; t < times; ++t)
        for (const Expected &e : kPoints) {
            std::snprintf(line, sizeof line, "(%s, %d, %d, %.17g, %.17g, %.17g, %.17g, %.17g),",
                          e.name ? ("r'''" + std::string(e.name) + "'''").c_str() : "None", e.on,
                          e.locked, e.cx, e.cy, e.tx, e.ty, e.tz);
            script += line;
        }
    script += "]\nrms = [";
    for (double r : rms) {
        std::snprintf(line, sizeof line, "%.17g,", r);
        script += line;
    }
    script += R"(]
import math
def q(name, i):
    if not name:
        return '"%d"' % (i + 1)
    return '"' + name.replace('\\', '\\\\').replace('"', '\\"').replace('\n', '\\n').replace('\t', '\\t') + '"'
n_on = sum(1 for p in pts if p[1])
o = sys.stdout
o.write('#\n# GCPs for dataset    : /data/in.kss\n#\n')
o.write('# Total number of GCPs: %d\n' % len(pts))
o.write('# Number turned on    : %d\n' % n_on)
o.write('# Warp order          : %d\n' % 1)
o.write('# GCP CORRECTED map projection details:\n')
o.write('#      Map Projection : %s\n' % 'NUTM55')
o.write('#          Datum      : %s\n' % 'WGS84')
o.write('#          Rotation   : %.3f\n' % (2.5 * math.pi / 180 * 180 / 3.141592653589793))
o.write('#\n')
if pts:
    o.write('#      Point  On Locked      Cell-X    Cell-Y            To-X            To-Y     To-Z\n')
for i, p in enumerate(pts):
    o.write('%12s %3s    %3s   %9.3f %9.3f %15.7f %15.7f %9.5f\n' % (q(p[0], i), 'Yes' if p[1] else 'No', 'Yes' if p[2] else 'No', p[3], p[4], p[5], p[6], p[7]))
o.write('\n# RMS error report:\n# Warp Type - Polynomial\n')
if n_on > 3:
    o.write('#                -----ACTUAL-----    ---PREDICTED---\n')
    o.write('#       Point    Cell-X    Cell-Y    Cell-X    Cell-Y      RMS\n')
    total = 0.0
    for i, p in enumerate(pts):
        # Without rows of the lists the prediction and the RMS are 0.
        px, py, r = (p[3] + 0.5, p[4] - 0.25, rms[i]) if rms else (0.0, 0.0, 0.0)
        o.write('#%12s %9.3f %9.3f %9.3f %9.3f %8.4f %s\n' % (q(p[0], i), p[3], p[4], px, py, r, '' if p[1] else 'OFF'))
        if p[1]:
            total += r
    o.write('#\n# Average RMS error : %6.3f\n#   Total RMS error : %6.3f\n' % (total / n_on, total))
    if n_on != len(pts):
        o.write('# Note: Total and average RMS errors do not include OFF points\n')
o.write('# End of GCP details\n')
)";
    kestrum_test::TempDir dir;
    spit(dir.file("w.py"), script);
    FILE *p = popen(("python3 " + kestrum_test::shell_quote(dir.file("w.py"))).c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t n;
    while (p && (n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    EXPECT_EQ(p ? pclose(p) : -1, 0);
    return out;
}

TEST(GcpFile, HandWrittenLinesReadAsTheRulesSay) {
    Warp warp;
    gcp_file_read_text(kHandWritten, std::strlen(kHandWritten), &warp.w);
    ASSERT_EQ(warp.w.NrControlPoints, 6);
    for (int i = 0; i < 6; ++i) {
        const ControlPoint &p = warp.w.ControlPoints[i];
        const Expected &e = kPoints[i];
        SCOPED_TRACE(i);
        if (e.name)
            EXPECT_STREQ(p.Point, e.name);
        else
            EXPECT_EQ(p.Point, nullptr);
        EXPECT_EQ(bool(p.On), e.on);
        EXPECT_EQ(bool(p.Locked), e.locked);
        EXPECT_EQ(p.CellX, e.cx);
        EXPECT_EQ(p.CellY, e.cy);
        EXPECT_EQ(p.ToX, e.tx);
        EXPECT_EQ(p.ToY, e.ty);
        EXPECT_EQ(p.ToZ, e.tz);
    }
}

TEST(GcpFile, CountsOfNumbersFillTheirCoordinates) {
    const struct {
        const char *line;
        int added;
        double cx, cy, tx, ty, tz;
        bool on;
    } cases[] = {
        {"42", 1, -1, -1, -1000000, 42, 0, false},
        {"3 4 5", 1, -1, 3, 4, 5, 0, false},
        {"\"a\" 1 2 3 4", 1, 1, 2, 3, 4, 0, true},
        {"No 1 2 3 4", 1, 1, 2, 3, 4, 0, false},
        {"\"a\" Yes No -1.0 2 3 4 5", 1, -1, 2, 3, 4, 5, false}, // the marker wins over Yes
        {"1 2 3 4 5 6 7", 1, 1, 2, 3, 4, 5, true},               // five numbers count
        {"Yes No Yes", 1, -1, -1, -1000000, -1000000, 0, false},
        {"   # 1 2 3 4 5", 0, 0, 0, 0, 0, 0, false},
        {"", 0, 0, 0, 0, 0, 0, false},
    };
    for (const auto &c : cases) {
        Warp warp;
        EXPECT_EQ(gcp_file_read_line(c.line, &warp.w), c.added) << c.line;
        if (!c.added)
            continue;
        const ControlPoint &p = warp.w.ControlPoints[0];
        EXPECT_EQ(p.CellX, c.cx) << c.line;
        EXPECT_EQ(p.CellY, c.cy) << c.line;
        EXPECT_EQ(p.ToX, c.tx) << c.line;
        EXPECT_EQ(p.ToY, c.ty) << c.line;
        EXPECT_EQ(p.ToZ, c.tz) << c.line;
        EXPECT_EQ(bool(p.On), c.on) << c.line;
    }
}

TEST(GcpFile, NumbersReadAsStrtodReadsThem) {
    // Each number of a point line, in every form a hand-written file may hold (signs, exponents,
    // hexadecimal, infinities, NaN, out of range, long digit strings, halves between doubles, a
    // word stuck to the number), has the bits strtod gives the whole token, in the line read
    // alone, in CR LF text and in LF text.
    std::vector<std::string> tokens = {"1.5",
                                       "+2.5",
                                       "-0",
                                       "0x1A",
                                       "0x1p-3",
                                       "1e400",
                                       "-1e400",
                                       "1e-400",
                                       "4.9e-324",
                                       "2.2e-308",
                                       "inf",
                                       "-Inf",
                                       "nan",
                                       "-nan",
                                       "NAN(12)",
                                       ".5",
                                       "5.",
                                       "-",
                                       ".",
                                       "1e",
                                       "1e+",
                                       "1.5abc",
                                       "1.5#",
                                       "00012.500",
                                       "1,5",
                                       "-.25e-2",
                                       "9007199254740993",
                                       "0.1000000000000000055511151231257827",
                                       "123456789012345678901234567890",
                                       "2.4703282292062328e-324"};
    unsigned long long seed = 4242;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        const double unit = static_cast<double>(seed >> 11) / 9007199254740992.0;
        const double v = (i % 2 ? -unit : unit) * std::pow(10.0, i % 40 - 20);
        char text[64];
        std::snprintf(text, sizeof text, i % 3 == 0 ? "%.17g" : i % 3 == 1 ? "%.3f" : "%.25e", v);
        tokens.push_back(text);
    }
    auto bits = [](double v) {
        uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    std::string lf, crlf;
    for (const std::string &t : tokens) {
        const std::string line = "\"p\" Yes No " + t + " 2 3 4 " + t;
        lf += line + "\n";
        crlf += line + "\r\n";
    }
    Warp single, from_lf, from_crlf;
    for (const std::string &t : tokens)
        gcp_file_read_line(("\"p\" Yes No " + t + " 2 3 4 " + t).c_str(), &single.w);
    gcp_file_read_text(lf.data(), lf.size(), &from_lf.w);
    gcp_file_read_text(crlf.data(), crlf.size(), &from_crlf.w);
    for (const Warp *warp : {&single, &from_lf, &from_crlf}) {
        ASSERT_EQ(warp->w.NrControlPoints, static_cast<int>(tokens.size()));
        for (size_t i = 0; i < tokens.size(); ++i) {
            const double expected = std::strtod(tokens[i].c_str(), nullptr);
            const ControlPoint &p = warp->w.ControlPoints[i];
            EXPECT_EQ(bits(p.CellX), bits(expected)) << tokens[i];
            EXPECT_EQ(bits(p.ToZ), bits(expected)) << tokens[i];
        }
    }
}

TEST(GcpFile, PlainDecimalsAtTheEdgesOfExactReadingReadAsStrtod) {
    // Plain decimals just inside and just outside what is read as a whole number over a power
    // of ten (2^53, 19 digits, 22 decimals), each with the bits strtod gives; and a number that
    // ends the text, which is read without what lies past the text's end.
    const std::vector<std::string> tokens = {"9007199254740992",
                                             "9007199254740993",
                                             "-900719925474099.3",
                                             "9007199254740.9921",
                                             "1234567890123456789",
                                             "12345678901234567890",
                                             "0.0000000000000000000001",
                                             "0.000000000000000001",
                                             "1.0000000000000000000001",
                                             "0.1234567890123456789",
                                             "-0.000",
                                             "-5810000.1234567",
                                             "4503599627370497.5",
                                             "123.456e",
                                             "12-3",
                                             "1..5",
                                             "-.5",
                                             "000000000000000000000000001.5"};
    auto bits = [](double v) {
        uint64_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    std::string text;
    for (const std::string &t : tokens)
        text += "\"p\" Yes No " + t + " 2 3 4 " + t + "\n";
    Warp warp;
    gcp_file_read_text(text.data(), text.size(), &warp.w);
    ASSERT_EQ(warp.w.NrControlPoints, static_cast<int>(tokens.size()));
    for (size_t i = 0; i < tokens.size(); ++i) {
        const double expected = std::strtod(tokens[i].c_str(), nullptr);
        EXPECT_EQ(bits(warp.w.ControlPoints[i].CellX), bits(expected)) << tokens[i];
        EXPECT_EQ(bits(warp.w.ControlPoints[i].ToZ), bits(expected)) << tokens[i];
    }
    for (const char *last : {"0x10", "1e5", "12.5"}) {
        const std::string whole = std::string("\"q\" 1 2 3 ") + last + "1";
        Warp end;
        gcp_file_read_text(whole.data(), whole.size() - 1, &end.w);
        ASSERT_EQ(end.w.NrControlPoints, 1);
        EXPECT_EQ(bits(end.w.ControlPoints[0].ToY), bits(std::strtod(last, nullptr))) << last;
    }
}

// A file read piece by piece gives the points of its whole text, whatever piece a line or its
// CR LF is cut at: lines longer than the buffer, a last line without its end, a file without
// points. A read that fails leaves the points as they were.
TEST(GcpFile, AFileReadInPiecesGivesThePointsOfItsWholeText) {
    const std::string long_name(700, 'n');
    const std::string texts[] = {
        kHandWritten,
        "\"" + long_name + "\" Yes No 1 2 3 4 5\r\n\"b\" 6 7 8 9\r\n\"c\" 1 2 3 4 5",
        "# comments only\r\n\r\n",
        "",
    };
    auto written = [](const WarpControl &w) {
        return gcp_file_text(w, "in.kss", gcp_count_on(w), nullptr, 0);
    };
    kestrum_test::TempDir dir;
    for (size_t t = 0; t < std::size(texts); ++t) {
        const std::string path = dir.file("t" + std::to_string(t) + ".gcp");
        spit(path, texts[t]);
        Warp whole;
        gcp_file_read_text(texts[t].data(), texts[t].size(), &whole.w);
        for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{64}, size_t{1} << 18}) {
            SCOPED_TRACE("text " + std::to_string(t) + ", pieces of " + std::to_string(piece));
            Warp pieces;
            const int fd = ::open(path.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            EXPECT_TRUE(gcp_file_read_fd(fd, &pieces.w, piece));
            ::close(fd);
            EXPECT_EQ(pieces.w.NrControlPoints, whole.w.NrControlPoints);
            EXPECT_EQ(pieces.w.ControlPoints == nullptr, whole.w.ControlPoints == nullptr);
            EXPECT_EQ(written(pieces.w), written(whole.w));
        }
        Warp by_path;
        EXPECT_TRUE(gcp_file_read_path(path.c_str(), &by_path.w));
        EXPECT_EQ(written(by_path.w), written(whole.w)) << "text " << t;
    }

    // A folder cannot be read: the points already there stay, and nothing is added.
    Warp kept;
    gcp_file_read_text(kHandWritten, std::strlen(kHandWritten), &kept.w);
    const std::string before = written(kept.w);
    errno = 0;
    EXPECT_FALSE(gcp_file_read_path(dir.path().c_str(), &kept.w));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(written(kept.w), before);
    Warp empty;
    EXPECT_FALSE(gcp_file_read_path(dir.file("missing.gcp").c_str(), &empty.w));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(empty.w.ControlPoints, nullptr);

    // A read that fails after some lines (a socket whose writer stops sending): the points of
    // those lines are taken out again.
    for (Warp *w : {&kept, &empty}) {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        const timeval wait{0, 50000};
        ASSERT_EQ(::setsockopt(ends[0], SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait), 0);
        const std::string text = kHandWritten;
        ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        const std::string was = written(w->w);
        const bool had_points = w->w.ControlPoints != nullptr;
        EXPECT_FALSE(gcp_file_read_fd(ends[0], &w->w, 64));
        EXPECT_EQ(errno, EAGAIN);
        EXPECT_EQ(written(w->w), was);
        EXPECT_EQ(w->w.ControlPoints != nullptr, had_points);
        ::close(ends[0]);
        ::close(ends[1]);
    }
}

TEST(GcpFile, RmsReportMatchesPython) {
    Warp warp;
    gcp_file_read_text(kHandWritten, std::strlen(kHandWritten), &warp.w);
    gcp_file_read_text(kHandWritten, std::strlen(kHandWritten), &warp.w); // four points on
    std::vector<GcpRowInfo> rows(12);
    std::vector<double> rms;
    for (int i = 0; i < 12; ++i) {
        rows[i].rms = 0.125 * (i + 1);
        rows[i].predicted_x = warp.w.ControlPoints[i].CellX + 0.5;
        rows[i].predicted_y = warp.w.ControlPoints[i].CellY - 0.25;
        rms.push_back(rows[i].rms);
    }
    const std::string text =
        gcp_file_text(warp.w, "/data/in.kss", gcp_count_on(warp.w), rows.data(), 12);
    EXPECT_EQ(text, python_file(2, rms));
    EXPECT_NE(text.find(" OFF\n"), std::string::npos);
    EXPECT_NE(text.find("# Note: Total and average"), std::string::npos);
}

TEST(GcpFile, WarpTypesAndExteriorOrientation) {
    const struct {
        int type;
        const char *name;
        bool orientation;
    } cases[] = {{2, "Triangulation", false},
                 {3, "Non GCP based", false},
                 {4, "Non GCP based", false},
                 {7, "Non GCP based", false},
                 {5, "OrthoRectification", true},
                 {6, "OrthoRectification with Given Exterior orientation", true}};
    for (const auto &c : cases) {
        Warp warp(c.type);
        for (int i = 0; i < 4; ++i)
            gcp_file_read_line("1 2 3 4 5", &warp.w);
        warp.w.calculated_orientation.AttitudeOmega = 0.25;
        warp.w.given_orientation.AttitudeOmega = 0.5;
        const std::string text = gcp_file_text(warp.w, nullptr, 4, nullptr, 0);
        EXPECT_NE(text.find("# Warp Type - " + std::string(c.name) + "\n"), std::string::npos);
        EXPECT_EQ(text.find("# Exterior Orientation Parameters:") != std::string::npos,
                  c.orientation)
            << c.type;
        if (c.orientation)
            EXPECT_NE(text.find(c.type == 5 ? "# Attitude omega    0.2500000000\n"
                                            : "# Attitude omega    0.5000000000\n"),
                      std::string::npos);
        // Three points on or fewer: no table.
        EXPECT_EQ(gcp_file_text(warp.w, nullptr, 3, nullptr, 0).find("-----ACTUAL-----"),
                  std::string::npos);
    }
}

TEST(GcpFile, NamesAndNearMarkerValuesSurviveARoundTrip) {
    Warp warp;
    // A name that makes its line far longer than 254 characters is read as one line.
    const std::string long_name(300, 'x');
    const char *names[] = {"a b", "ends in \\", long_name.c_str(), "tab\there", "line\nbreak", ""};
    for (const char *n : names) {
        gcp_file_read_line("1 2 3 4 5", &warp.w);
        warp.w.ControlPoints[warp.w.NrControlPoints - 1].Point = strsave(n);
    }
    // A cell just off the marker stays on, also when the decimals that keep it apart would read
    // back as another value that needs fewer, and a latitude in radians keeps seven decimals.
    gcp_file_read_line("\"near\" 1 2 3 4 5", &warp.w);
    warp.w.ControlPoints[6].CellX = -0.9999;
    warp.w.ControlPoints[6].CellY = -0.9999951;
    warp.w.ControlPoints[6].ToY = -999999.99999999;
    gcp_file_read_line("\"ll\" 10 20 2.6179939 -0.5910848 0", &warp.w);
    const std::string a = gcp_file_text(warp.w, "x.kss", gcp_count_on(warp.w), nullptr, 0);
    Warp back;
    gcp_file_read_text(a.data(), a.size(), &back.w);
    ASSERT_EQ(back.w.NrControlPoints, 8);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(back.w.ControlPoints[i].Point, names[i]);
    EXPECT_STREQ(back.w.ControlPoints[5].Point, "6"); // an empty name is written as the position
    EXPECT_TRUE(back.w.ControlPoints[6].On);
    EXPECT_NEAR(back.w.ControlPoints[6].CellX, -0.9999, 1e-12);
    EXPECT_EQ(back.w.ControlPoints[6].CellY, -0.9999951);
    EXPECT_DOUBLE_EQ(back.w.ControlPoints[7].ToY, -0.5910848);
    EXPECT_EQ(gcp_file_text(back.w, "x.kss", gcp_count_on(back.w), nullptr, 0), a);
}

// The notifies, as the GCP pages reach them: the editor points at the input's warp control.
class GcpNotifies : public ::testing::Test {
  protected:
    void SetUp() override {
        glue_test::start();
        info.warp = &warp.w;
        info.dataset_kss = strsave("/data/in.kss");
        gcp_edit_info = &info;
        geocode_info = &tool;
    }
    void TearDown() override {
        gcp_edit_release(&info);
        gcp_edit_info = nullptr;
        geocode_info = nullptr;
        safe_free(info.dataset_kss);
    }
    Warp warp;
    GcpEditInfo info{};
    GeocodeToolInfo tool{}; // the wizard whose input the points belong to
    kestrum_test::TempDir dir;
};

TEST_F(GcpNotifies, ReadSaveAndReadAgainGiveTheSameFile) {
    glue_test::NoticeLog log;
    spit(dir.file("hand.gcp"), kHandWritten);
    ASSERT_EQ(gcp_file_read(nullptr, dir.file("hand.gcp").c_str()), 1);
    EXPECT_TRUE(info.modified);
    EXPECT_EQ(info.n_on, 3);
    EXPECT_EQ(gcp_file_save(nullptr, dir.file("out.gcp").c_str()), 1);
    glue_test::pump(20);
    const std::string saved = slurp(dir.file("out.gcp"));
    EXPECT_EQ(saved, python_file(1));
    ASSERT_FALSE(log.texts().empty());
    EXPECT_EQ(log.texts().back(),
              "GCPs and the RMS error report have been saved to:\n" + dir.file("out.gcp") + "\n");

    // Into a fresh input, and saved again: byte for byte the same.
    Warp fresh;
    info.warp = &fresh.w;
    ASSERT_EQ(gcp_file_read(nullptr, dir.file("out.gcp").c_str()), 1);
    gcp_file_save(nullptr, dir.file("again.gcp").c_str());
    EXPECT_EQ(slurp(dir.file("again.gcp")), saved);

    // The hand-written file twice doubles the points.
    Warp twice;
    info.warp = &twice.w;
    gcp_file_read(nullptr, dir.file("hand.gcp").c_str());
    gcp_file_read(nullptr, dir.file("hand.gcp").c_str());
    gcp_file_save(nullptr, dir.file("twice.gcp").c_str());
    EXPECT_NE(slurp(dir.file("twice.gcp")).find("\n# Total number of GCPs: 12\n"),
              std::string::npos);
    EXPECT_EQ(slurp(dir.file("twice.gcp")), python_file(2));
}

TEST_F(GcpNotifies, CommentsOnlyStillMarkModified) {
    spit(dir.file("c.gcp"), "# nothing\n\n   \n");
    EXPECT_EQ(gcp_file_read(nullptr, dir.file("c.gcp").c_str()), 1);
    EXPECT_TRUE(info.modified);
    EXPECT_TRUE(tool.dirty); // closing the wizard asks to save the input header
    // The file adds no point; the rebuilt list shows its one empty point.
    ASSERT_EQ(warp.w.NrControlPoints, 1);
    EXPECT_STREQ(warp.w.ControlPoints[0].Point, "1");
    EXPECT_EQ(warp.w.ControlPoints[0].CellX, GCP_NO_CELL);
}

TEST_F(GcpNotifies, FailuresChangeNothing) {
    glue_test::NoticeLog log;
    const std::string missing = dir.file("none.gcp");
    EXPECT_EQ(gcp_file_read(nullptr, missing.c_str()), 0);
    glue_test::pump(20);
    EXPECT_FALSE(info.modified);
    EXPECT_FALSE(tool.dirty);
    EXPECT_EQ(warp.w.NrControlPoints, 0);
    ASSERT_FALSE(log.texts().empty());
    EXPECT_EQ(log.texts().back(),
              "Unable to load GCPs - error while trying to read file:\n " + missing);

    const std::string nowhere = dir.file("no/such/dir/out.gcp");
    EXPECT_EQ(gcp_file_save(nullptr, nowhere.c_str()), 1);
    glue_test::pump(20);
    EXPECT_EQ(
        log.texts().back().rfind(
            "Unable to save GCPs - error while trying to create file:\n " + nowhere + "\n", 0),
        0u)
        << log.texts().back();
    struct stat st {};
    EXPECT_NE(::stat(nowhere.c_str(), &st), 0);

    // A file that opens but takes nothing (a full disk) is not reported as saved.
    gcp_file_write(1, strsave("/dev/full"));
    glue_test::pump(20);
    EXPECT_EQ(log.texts().back().rfind(
                  "Unable to save GCPs - error while trying to create file:\n /dev/full\n", 0),
              0u)
        << log.texts().back();
}

// A save over an existing file that runs out of room keeps the old file byte for byte and
// leaves nothing beside it; the next save with room replaces it whole.
TEST_F(GcpNotifies, ADiskThatFillsUpKeepsTheOldFile) {
    glue_test::NoticeLog log;
    std::string old = "# 300 points\n";
    for (int i = 0; i < 300; ++i)
        old += "\"" + std::to_string(i + 1) + "\" Yes No " + std::to_string(i) + " 2 500000 " +
               std::to_string(6000000 + i) + " 0\n";
    const std::string path = dir.file("old.gcp");
    spit(path, old);
    gcp_file_read(nullptr, path.c_str()); // 300 points, so the new file is larger than 4096
    ASSERT_EQ(warp.w.NrControlPoints, 300);

    // Every write beyond the first 4096 bytes finds the disk full.
    static size_t written;
    written = 0;
    kestrum::sys::calls.write = [](int fd, const void *b, size_t n) -> ssize_t {
        if (written + n > 4096) {
            errno = ENOSPC;
            return -1;
        }
        written += n;
        return kestrum::sys::default_calls().write(fd, b, n);
    };
    gcp_file_write(1, strsave(path.c_str()));
    kestrum::sys::calls = kestrum::sys::default_calls();
    glue_test::pump(20);
    EXPECT_EQ(slurp(path), old);
    EXPECT_EQ(log.texts().back().rfind(
                  "Unable to save GCPs - error while trying to create file:\n " + path + "\n", 0),
              0u)
        << log.texts().back();
    EXPECT_NE(log.texts().back().find("No space left on device"), std::string::npos)
        << log.texts().back();
    EXPECT_EQ(kestrum_test::directory_entries(dir.path()), std::vector<std::string>{"old.gcp"});

    gcp_file_write(1, strsave(path.c_str()));
    glue_test::pump(20);
    const std::string saved = slurp(path);
    EXPECT_NE(saved, old);
    EXPECT_NE(saved.find("\n# Total number of GCPs: 300\n"), std::string::npos);
    EXPECT_NE(saved.find("# End of GCP details\n"), std::string::npos);
}

// A file of a megabyte or more is read by a worker: the notify returns at once with the
// window's loop free, and the points join the list when the worker hands them back.
TEST_F(GcpNotifies, ALargeFileIsReadByAWorker) {
    std::string text;
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        text += "\"" + std::to_string(i + 1) + "\" Yes No " + std::to_string(i % 400) +
                ".000 7.000 500000.0000000 6000000.0000000 0.00000  # padding to one megabyte\n";
    ASSERT_GE(text.size(), size_t{1} << 20);
    spit(dir.file("large.gcp"), text);
    ASSERT_EQ(gcp_file_read(nullptr, dir.file("large.gcp").c_str()), 1);
    EXPECT_EQ(gcp_file_reads_pending(), 1);
    ASSERT_TRUE(glue_test::wait_for([] { return gcp_file_reads_pending() == 0; }));
    ASSERT_EQ(warp.w.NrControlPoints, n);
    EXPECT_STREQ(warp.w.ControlPoints[n - 1].Point, std::to_string(n).c_str());
    EXPECT_EQ(warp.w.ControlPoints[n - 1].CellX, (n - 1) % 400);
    EXPECT_TRUE(info.modified);
    EXPECT_TRUE(tool.dirty);

    // A missing large file is reported at once, as a small one is.
    glue_test::NoticeLog log;
    EXPECT_EQ(gcp_file_read(nullptr, dir.file("none.gcp").c_str()), 0);
    EXPECT_EQ(gcp_file_reads_pending(), 0);
}

TEST_F(GcpNotifies, AnExistingFileIsOverwrittenOnlyOnYes) {
    glue_test::NoticeLog log;
    spit(dir.file("hand.gcp"), kHandWritten);
    gcp_file_read(nullptr, dir.file("hand.gcp").c_str());
    const std::string path = dir.file("old.gcp");
    spit(path, "old\n");
    const std::string question =
        "The gcp file:\n " + path + "\nalready exists. Do you want to overwrite it?";
    for (const char *button : {"No", "Yes"}) {
        EXPECT_EQ(gcp_file_save(nullptr, path.c_str()), 1);
        glue_test::pump(20);
        EXPECT_EQ(slurp(path), "old\n"); // nothing before the answer
        ASSERT_TRUE(glue_test::wait_for([&] { return glue_test::notice_showing(question); }));
        glue_test::press(question, button);
        glue_test::pump(30);
    }
    EXPECT_EQ(slurp(path), python_file(1));
}

TEST_F(GcpNotifies, ClosingTheEditorClosesTheWizardDialog) {
    vdialog *d = vdialogCreate();
    vwindowOpen(d);
    info.dialog = d;
    info.mode = 2;
    gcp_edit_close();
    EXPECT_FALSE(vwindowIsOpen(d));
    EXPECT_EQ(info.mode, 0);
    gcp_edit_close(); // once closed, again changes nothing
    EXPECT_EQ(info.mode, 0);
    info.dialog = nullptr;
    vobjectDestroy(d);
}

} // namespace
