// The installed vector macro file: every procedure runs under stock Ghostscript and draws what
// its name says.

#include "ps_render.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string macros() {
    return kestrum_test::read_file(std::string(getenv("KESTRUM")) + "/config/ksvecmacro.ksm");
}

TEST(MacroFile, EveryProcedureRunsUnderGhostscript) {
    const std::string body = R"(
NP 10 10 MT 50 10 LT 50 50 LT 10 50 LT CP FL
GS 0.5 SG NP 60 10 MT 20 0 RM 0 20 RM CP ST GR
GS 100 100 TR 30 RO NP 0 0 MT 20 0 LT ST GR
2 F72 SL 3 1.0 SPP NP 10 60 MT 90 60 LT ST 0 1 SPP [] 0 setdash 1 F72 SL
/Times-Roman 12 FF 10 80 MT (plain) show 150 80 MT (centre) centertext 190 90 MT (right) righttext
/Helvetica-Bold 10 60 (stretched) SW 10 100 MT (stretched) show
120 120 (a\(b\)) PT
NP 150 150 20 10 EL FL
NP 150 30 MT 190 30 LT 190 60 LT 150 60 LT CP (d) PF
NP 100 170 MT 120 170 LT 120 190 LT CP (i) PF
/KSMPSVTLL (longest line) stringwidth pop def 100 140 MT (line) vcentertext 100 130 MT (line) vrighttext
/Symbol findfont [12 0 0 12 0 12] makefont setfont 10 180 MT (abc) show
showpage
)";
    const ps_test::Picture pic = ps_test::render("%!\n" + macros() + body, 200, 200);
    ASSERT_EQ(pic.status, 0) << pic.output;
    EXPECT_EQ(pic.output.find("Error"), std::string::npos) << pic.output;
    ASSERT_EQ(pic.width, 200);
    EXPECT_TRUE(pic.dark(30, 30));    // inside the filled box
    EXPECT_FALSE(pic.dark(5, 5));     // outside it
    EXPECT_TRUE(pic.dark(150, 150));  // the ellipse's centre
    EXPECT_TRUE(pic.dark(168, 150));  // inside along its long half-axis
    EXPECT_FALSE(pic.dark(150, 163)); // beyond its short half-axis
}

// Line widths and dash lengths follow the page's dots per inch when its set-up defines dpiX.
TEST(MacroFile, PointsBecomeDeviceUnitsThroughDpiX) {
    const std::string body = "/dpiX 144 def\nNP 10 50 MT 190 50 LT 10 F72 SL ST showpage\n";
    const ps_test::Picture pic = ps_test::render("%!\n" + macros() + body, 200, 100);
    ASSERT_EQ(pic.status, 0) << pic.output;
    EXPECT_TRUE(pic.dark(100, 59)); // 10 points at 144 dpi: 20 device units wide
    EXPECT_FALSE(pic.dark(100, 62));
    const std::string plain = "NP 10 50 MT 190 50 LT 10 F72 SL ST showpage\n";
    const ps_test::Picture pic72 = ps_test::render("%!\n" + macros() + plain, 200, 100);
    EXPECT_TRUE(pic72.dark(100, 54));
    EXPECT_FALSE(pic72.dark(100, 57));
}

} // namespace
