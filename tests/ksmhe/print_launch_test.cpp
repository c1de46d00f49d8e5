// The print launch's command line: only what differs from the control file (or the printer's
// set-up) as read is passed on, in the engine's order.
#include "print_launch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ksmhe;

namespace {

// Describes a white page of 2400 / 300 = 8 in by 3000 / 300 = 10 in. The program names point at
// string literals, so a test may replace the pointers but must not write through them.
Hardcopyinfo device() {
    Hardcopyinfo h{};
    h.DotsPerInchAcross = h.DotsPerInchDown = 300;
    h.gamma = {1, 1, 1};
    h.MaximumDotsAcross = 2400;
    h.MaximumDotsDown = 3000;
    h.FilterProgram = const_cast<char *>("hc_ppm");
    h.OutputProgram = const_cast<char *>("");
    h.BackGroundColour = {65535, 65535, 65535};
    return h;
}

// width equals page_width, so the unchanged case has no width to pass on. A test that wants -i has
// to move the two apart.
LaunchSettings settings() {
    LaunchSettings s;
    s.program = "ksmhe";
    s.algorithm = "/a/pic.alg";
    s.destination = "/h/ppm.hc";
    s.width = s.page_width = 8;
    return s;
}

using Words = std::vector<std::string>;
// Every case that is not native printing starts with these words; a case's tail holds just what
// follows them.
const Words kBase{"ksmhe", "-a", "/a/pic.alg", "-h", "/h/ppm.hc"};

} // namespace

// Whole word lists are compared, so a surplus option fails a case just as a missing one does.
// Where an option carries several values, one change passes them all: changing DotsPerInchDown
// alone gives "300,150". A null FilterProgram still yields an empty word after -F, and single_page
// adds -f in the case that also sets one_cell_one_dot but nothing by itself.
TEST(PrintLaunch, OnlyChangedSettingsArePassedOn) {
    struct Case {
        const char *name;
        std::function<void(LaunchSettings &, Hardcopyinfo &)> change;
        Words tail;
    } cases[] = {
        {"unchanged", [](LaunchSettings &, Hardcopyinfo &) {}, {}},
        {"width", [](LaunchSettings &s, Hardcopyinfo &) { s.width = 7.5; }, {"-i", "7.5"}},
        {"stereo",
         [](LaunchSettings &s, Hardcopyinfo &) {
             s.stereo_mode = 2;
             // 0.25 is exact in a float, so the six printed decimals are exact too.
             s.z_scale = 0.25f;
         },
         {"-Z", "2,0.250000"}},
        {"debug", [](LaunchSettings &s, Hardcopyinfo &) { s.debug = 2; }, {"-g", "-g"}},
        {"background",
         [](LaunchSettings &, Hardcopyinfo &h) {
             // The 16-bit components are passed on as numbers up to 255: 32768 is 128 * 256 and
             // gives 128, and 65535 gives 255.
             h.BackGroundColour = {0, 32768, 65535};
         },
         {"-b", "0,128,255"}},
        {"gamma",
         [](LaunchSettings &s, Hardcopyinfo &) { s.gamma_green = 2; },
         {"-G", "1.000000,2.000000,1.000000"}},
        {"dpi",
         [](LaunchSettings &, Hardcopyinfo &h) { h.DotsPerInchDown = 150; },
         {"-d", "300,150"}},
        {"dots",
         [](LaunchSettings &, Hardcopyinfo &h) { h.MaximumDotsAcross = 1200; },
         {"-t", "1200,3000"}},
        {"filter",
         [](LaunchSettings &, Hardcopyinfo &h) { h.FilterProgram = nullptr; },
         {"-F", ""}},
        {"output",
         [](LaunchSettings &, Hardcopyinfo &h) { h.OutputProgram = const_cast<char *>("lpr"); },
         {"-O", "lpr"}},
        {"one cell one dot",
         [](LaunchSettings &s, Hardcopyinfo &) { s.one_cell_one_dot = s.single_page = true; },
         {"-r", "-f"}},
        {"single page alone", [](LaunchSettings &s, Hardcopyinfo &) { s.single_page = true; }, {}},
        {"landscape and compilation",
         [](LaunchSettings &s, Hardcopyinfo &) { s.landscape = s.dynamic_compilation = true; },
         {"-L", "-C"}},
        {"order",
         [](LaunchSettings &s, Hardcopyinfo &h) {
             // The settings are assigned in a different order from the expected words, which shows
             // that the order comes from launch_arguments.
             s.dynamic_compilation = s.landscape = true;
             s.debug = 1;
             s.width = 4;
             h.DotsPerInchAcross = 200;
         },
         {"-d", "200,300", "-g", "-L", "-i", "4", "-C"}},
    };
    for (const Case &c : cases) {
        LaunchSettings s = settings();
        Hardcopyinfo current = device();
        // This copy stays as read while the case's change is applied to current, so each tail
        // comes from the difference between the two or from the settings.
        const Hardcopyinfo read = device();
        c.change(s, current);
        Words want = kBase;
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(launch_arguments(s, current, read), want) << c.name;
    }
}

// Here -i appears even for 8, the page width, which the control file case leaves out. The
// printer's name follows -p in place of -h and a path.
TEST(PrintLaunch, NativePrintingNamesThePrinterAndItsPage) {
    LaunchSettings s = settings();
    s.native = true;
    s.destination = "office";
    const Hardcopyinfo h = device(); // 2400 / 300 = 8 in across, 3000 / 300 = 10 in down
    for (double width : {8.0, 10.0, 7.0}) {
        s.width = width;
        Words want{"ksmhe", "-a", "/a/pic.alg", "-p", "office", "-i"};
        char text[32];
        // %g drops trailing zeros, so 8.0 is expected as "8".
        std::snprintf(text, sizeof text, "%g", width);
        want.emplace_back(text);
        EXPECT_EQ(launch_arguments(s, h, h), want) << width;
    }
}

// With 2400 dots both ways at 300 dpi, the width of 8 equals both sides of the page and no -i is
// passed. The same record serves as current and as read, so the changed dot limit adds no -t
// either.
TEST(PrintLaunch, NativeWidthOfASquarePageIsLeftOut) {
    LaunchSettings s = settings();
    s.native = true;
    s.destination = "office";
    Hardcopyinfo h = device();
    h.MaximumDotsDown = 2400; // 8 in both ways
    EXPECT_EQ(launch_arguments(s, h, h), (Words{"ksmhe", "-a", "/a/pic.alg", "-p", "office"}));
}

// Every word in the debug line has a blank before it, the first included. The question is checked
// at its start and by a later passage, so the wording between them is not pinned down.
TEST(PrintLaunch, DebugLineAndQuestion) {
    EXPECT_EQ(joined_arguments({"ksmhe", "-a", "x.alg"}), " ksmhe -a x.alg");
    const std::string q = several_pages_question(2);
    EXPECT_EQ(q.rfind("Warning: With the current print settings, your image will be output as a "
                      "series of 2 pages.\n\n",
                      0),
              0u);
    EXPECT_NE(q.find("select the \"Fit page to output device\" option.\n\nDo you wish to proceed "
                     "with the current print settings?"),
              std::string::npos);
    LaunchSettings s = settings();
    s.debug = 50;
    const Hardcopyinfo h = device();
    // A debug level of 50 adds 20 words, not 50, so the repeated -g is capped. The size alone is
    // compared here.
    EXPECT_EQ(launch_arguments(s, h, h).size(), kBase.size() + 20);
}
