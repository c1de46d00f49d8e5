// The link manager alone: a strip's mask and colour rows judged against stock Ghostscript's
// picture of the same prologue and layer, passes of one row, depth 8 dithering, single-colour
// layers, strips that reuse the layer files of the first, its refusals, and what it leaves.
#include "dlinks_support.h"
#include "manager.h"

#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using dlinks_test::Picture;
using dlinks_test::Result;
using kestrum_test::TempDir;

// Filled shapes in three colours, drawn in device cells.
const char *kBox = "1 0 0 setrgbcolor 10 20 50 50 rectfill\n"
                   "0 0 1 setrgbcolor 40 40 30 25 rectfill\n"
                   "0 0.5 0 setrgbcolor newpath 75 70 20 0 360 arc fill\n";

// The manager's prologue for a pass, as stock Ghostscript is given it.
std::string strip_prologue(int image_w, int image_h, int columns, int pass_rows, int x_offset,
                           int pass_y) {
    // PostScript's origin is at the bottom left while pass_y counts rows from the top, so the
    // shift down is image_h - (pass_rows + pass_y). For 50 rows of a 100-row image, pass_y = 0
    // gives 50, which brings the top half down onto the page, and pass_y = 50 gives 0. The layer's
    // own showpage is made to do nothing, so that it cannot end the page early.
    char text[2048];
    std::snprintf(text, sizeof text,
                  "/Kestrum_HE_dict 10000 dict def\nKestrum_HE_dict begin\n"
                  "/realshowpage /showpage load def\n/showpage {} def\n"
                  "/WidthI %d def\n/HeightI %d def\n/dpiX  72 def\n/dpiY  72 def\n"
                  "/from72pt { 72 72 div mul } def\n/fromdevpt { 72 72 div mul } def\n"
                  "/StripX %d def\n/StripY %d def\n/StripWidth %d def\n/StripHeight %d def\n"
                  "%d neg\n%d %d %d add sub neg\ntranslate\ngsave\n",
                  image_w, image_h, x_offset, image_h - pass_rows - pass_y, columns, pass_rows,
                  x_offset, image_h, pass_rows, pass_y);
    return text;
}

// Closes what the prologue left open: grestore matches its gsave, the saved showpage puts out the
// one page, and end takes the dictionary off the stack.
std::string stock_page(const std::string &prologue, const std::string &layer) {
    return prologue + layer + "\ngrestore\nrealshowpage\nend\n";
}

// Manager arguments for a strip of `rows` rows at y offset `y` of a 100 x 100 image.
std::vector<std::string> strip_args(int rows, int y, const char *depth = "24") {
    // The order matters to the refusal test, which overwrites index 11 (the strip's columns) and
    // index 12 (its rows) and cuts the list off after the depth.
    return {"RAW",
            "RAW",
            "RAW",
            "METERS",
            "0",
            "0",
            "0",
            "100",
            "100",
            "100",
            "100",
            "100",
            std::to_string(rows),
            "0",
            std::to_string(y),
            "72",
            "72",
            depth,
            " ",
            "4242"};
}

std::string layer_line(const std::string &mode, const std::string &colour, const std::string &file,
                       const std::string &psfile = "\"\"",
                       const std::string &program = "dl_psfile3") {
    // Joins the six fields the manager expects on a layer line. psfile goes in as it stands, so
    // the caller supplies any quotes; the default is a quoted empty string.
    return "\"" + program + "\" " + mode + " " + colour + " \"RAW\" \"" + file + "\" " + psfile +
           "\n";
}

// What the manager must write for a depth-24 strip whose picture stock gs made: mask row, then
// colours row, top to bottom.
std::string expected_24(const Picture &p, const unsigned char *fixed = nullptr) {
    // For 100 columns a row takes 100 mask bytes and then 300 colour bytes. Cells that are not
    // painted stay zero in both parts. When fixed is given it replaces the picture's colours, as a
    // single-colour layer needs; the mask still comes from the picture.
    std::string out;
    for (int r = 0; r < p.height; ++r) {
        std::string mask(p.width, '\0'), colours(p.width * 3, '\0');
        for (int c = 0; c < p.width; ++c)
            if (p.painted(c, r)) {
                mask[c] = 1;
                for (int k = 0; k < 3; ++k)
                    colours[3 * c + k] = static_cast<char>(fixed ? fixed[k] : p.cell(c, r)[k]);
            }
        out += mask + colours;
    }
    return out;
}

// Entries left in the private temporary directory and processes still running with the test's
// own KSMTMP.
std::vector<std::string> leftovers(const std::string &dir) {
    // Looks one level below tmp, so an empty directory left there is not counted, but whatever it
    // holds is.
    std::vector<std::string> left;
    for (const std::string &e : kestrum_test::directory_entries(dir + "/tmp"))
        for (const std::string &f : kestrum_test::directory_entries(dir + "/tmp/" + e))
            left.push_back(e + "/" + f);
    const std::string marker = "KSMTMP=" + dir + "/tmp";
    if (DIR *d = opendir("/proc")) {
        while (dirent *e = readdir(d)) {
            // Process directories in /proc have numeric names; the rest are skipped.
            if (e->d_name[0] < '0' || e->d_name[0] > '9')
                continue;
            // If the file cannot be opened, for instance because the process has just ended or
            // belongs to another user, nothing is read and the process is passed over.
            std::ifstream env(std::string("/proc/") + e->d_name + "/environ");
            std::string entry;
            // The entries in environ are separated by NUL bytes, and a whole entry must match, so
            // a longer path that starts with this one does not count.
            while (std::getline(env, entry, '\0'))
                if (entry == marker)
                    left.push_back(std::string("process ") + e->d_name);
        }
        closedir(d);
    }
    return left;
}

// Gives each test a new directory holding box.ps, so a test may rewrite that file or leave layer
// files there without touching the others.
class LinkManager : public ::testing::Test {
  protected:
    void SetUp() override { kestrum_test::write_file(dir.file("box.ps"), kBox); }
    // Adds the FINISHED line that ends the list of layers, so callers pass the layer lines alone;
    // an empty string means no layers at all.
    Result manager(const std::vector<std::string> &args, const std::string &lines,
                   const std::vector<std::string> &env = {}) {
        return dlinks_test::run_program(dir.path(), "private/dl_manager", args,
                                        lines + "FINISHED\n", env);
    }
    TempDir dir;
};

// The number of passes must not show in the output: one pass over the strip and a hundred passes
// of one row have to give the same bytes.
TEST_F(LinkManager, TrueColourStripIsStockGhostscriptsPictureInOnePassAndInPassesOfOneRow) {
    const Picture p = dlinks_test::stock_gs(
        dir.path(), stock_page(strip_prologue(100, 100, 100, 100, 0, 0), kBox), 100, 100);
    ASSERT_EQ(p.width, 100);
    const std::string expected = expected_24(p);
    int painted = 0;
    // Each output row is 400 bytes and starts with its mask, so stepping by 400 and reading 100
    // bytes counts painted cells and leaves the colours out. The bound below then rules out a
    // match between two blank pictures.
    for (size_t i = 0; i < expected.size(); i += 400)
        for (size_t c = 0; c < 100; ++c)
            painted += expected[i + c];
    ASSERT_GT(painted, 2000);

    // The line gives 255:0:0, but a true-colour layer keeps the colours it sets itself, so the
    // blue and green shapes must come out as stock gs drew them.
    const std::string line = layer_line("TRUECOLOUR", "255:0:0", "box.ps");
    const Result one = manager(strip_args(100, 0), line);
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(one.out.size(), 100u * (100 + 300));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing 40000 bytes of binary.
    EXPECT_TRUE(one.out == expected);
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});

    // With a limit of 600 the strip is drawn one row at a time, as rows_per_pass(600, 100, 24,
    // 100) is 1 in the last test.
    const Result rows = manager(strip_args(100, 0), line, {"KSM_LINKMGR_MAXMEM=600"});
    ASSERT_EQ(rows.status, 0) << rows.err;
    EXPECT_TRUE(rows.out == expected);
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

// One picture from stock gs serves three checks: dithered depth 8, single-colour depth 8 and
// single-colour depth 24.
TEST_F(LinkManager, DepthEightDithersTrueColourAboveTheIndexAndSingleColourLayersUseTheirOwn) {
    const Picture p = dlinks_test::stock_gs(
        dir.path(), stock_page(strip_prologue(100, 100, 100, 100, 0, 0), kBox), 100, 100);
    ASSERT_EQ(p.width, 100);
    // The thresholds and codes written out again, as the test's own judge.
    const int T[3][3] = {{199, 250, 143}, {59, 31, 115}, {171, 87, 227}};
    std::string dithered, single8;
    for (int r = 0; r < 100; ++r) {
        std::string mask(100, '\0'), colours(100, '\0'), mono(100, '\0');
        for (int c = 0; c < 100; ++c) {
            if (!p.painted(c, r))
                continue;
            const uint8_t *v = p.cell(c, r);
            // The 3 x 3 thresholds repeat across the strip, and one threshold decides all three
            // components of a cell.
            const int t = T[r % 3][c % 3];
            // A component is on when it reaches the threshold. The half-strength green shape,
            // about 128, is on where the threshold is 59 and gives code 3, but off where it is 199
            // and gives code 1. Full red passes even the highest threshold, 250, so it is code 2
            // everywhere.
            const bool R = v[0] >= t, G = v[1] >= t, B = v[2] >= t;
            const int code = R && G && B ? 0
                             : R && G    ? 7
                             : R && B    ? 6
                             : G && B    ? 5
                             : B         ? 4
                             : G         ? 3
                             : R         ? 2
                                         : 1;
            mask[c] = 1;
            // The code is added to the index on the layer line, here 40, so red becomes 42. A
            // single-colour layer writes the index 40 itself.
            colours[c] = static_cast<char>(40 + code);
            mono[c] = 40;
        }
        dithered += mask + colours;
        single8 += mask + mono;
    }
    const Result deep = manager(strip_args(100, 0, "8"), layer_line("TRUECOLOUR", "40", "box.ps"));
    ASSERT_EQ(deep.status, 0) << deep.err;
    // At depth 8 a row is 100 mask bytes and 100 index bytes.
    ASSERT_EQ(deep.out.size(), 100u * 200);
    EXPECT_TRUE(deep.out == dithered);
    // Codes 2 (red), 4 (blue) and 1 (dark green) all occur.
    for (char code : {42, 44, 41})
        EXPECT_NE(deep.out.find(code), std::string::npos) << int(code);

    const Result mono8 = manager(strip_args(100, 0, "8"), layer_line("MONOCOLOUR", "40", "box.ps"));
    ASSERT_EQ(mono8.status, 0) << mono8.err;
    EXPECT_TRUE(mono8.out == single8);

    // The layer's own colour has to replace each colour that box.ps sets, while the mask stays the
    // same.
    const unsigned char own[3] = {0, 128, 255};
    const Result mono24 =
        manager(strip_args(100, 0), layer_line("MONOCOLOUR", "0:128:255", "box.ps"));
    ASSERT_EQ(mono24.status, 0) << mono24.err;
    EXPECT_TRUE(mono24.out == expected_24(p, own));
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

TEST_F(LinkManager, LaterLayersCoverEarlierOnesWhateverTheirColourMode) {
    // The three layers overlap: the cells with x from 20 to 30 and y from 20 to 25, counted from
    // the bottom, lie in all of them and must end up yellow, the colour of the last.
    kestrum_test::write_file(dir.file("corner.ps"), "0 0 30 30 rectfill\n");
    kestrum_test::write_file(dir.file("yellow.ps"), "1 1 0 setrgbcolor 20 0 60 25 rectfill\n");
    const std::string prologue = strip_prologue(100, 100, 100, 100, 0, 0);
    // Each layer is drawn alone, so the covering order is worked out by the loop below and not by
    // Ghostscript.
    const Picture box = dlinks_test::stock_gs(dir.path(), stock_page(prologue, kBox), 100, 100);
    const Picture corner =
        dlinks_test::stock_gs(dir.path(), stock_page(prologue, "0 0 30 30 rectfill\n"), 100, 100);
    const Picture yellow = dlinks_test::stock_gs(
        dir.path(), stock_page(prologue, "1 1 0 setrgbcolor 20 0 60 25 rectfill\n"), 100, 100);
    ASSERT_EQ(yellow.width, 100);
    std::string expected;
    for (int r = 0; r < 100; ++r) {
        std::string mask(100, '\0'), colours(300, '\0');
        for (int c = 0; c < 100; ++c) {
            // v ends at the last layer that paints the cell, because the three tests follow the
            // order of the layer lines. It stays null where none does, and mask and colour are
            // then left at zero.
            const uint8_t *v = nullptr;
            const uint8_t own[3] = {0, 128, 255};
            if (box.painted(c, r))
                v = box.cell(c, r);
            if (corner.painted(c, r))
                v = own;
            if (yellow.painted(c, r))
                v = yellow.cell(c, r);
            if (v != nullptr) {
                mask[c] = 1;
                colours.replace(3 * c, 3, reinterpret_cast<const char *>(v), 3);
            }
        }
        expected += mask + colours;
    }
    // The third line spells the mode TRUECOLOR, which must be taken like TRUECOLOUR, and its 1:2:3
    // must have no effect on the yellow.
    const Result r =
        manager(strip_args(100, 0), layer_line("TRUECOLOUR", "255:0:0", "box.ps") +
                                        layer_line("MONOCOLOUR", "0:128:255", "corner.ps") +
                                        layer_line("TRUECOLOR", "1:2:3", "yellow.ps"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == expected);
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

// Draws the same data along two paths, the separate vector link rendered by stock gs and the
// manager itself, and compares which cells are painted. The colours are not compared.
TEST_F(LinkManager, AVectorLayerIsDrawnInsideTheManagerAsTheVectorLinkDrawsIt) {
    const std::string data = kestrum_test::data_path("ps");
    // Both programs get this one coordinate space, so that their cells line up.
    const std::vector<std::string> space = {"WGS84",  "SUTM55",  "EN",     "METERS", "0",
                                            "500000", "6006000", "508000", "6000000"};
    std::vector<std::string> link = {"POSTSCRIPT"};
    link.insert(link.end(), space.begin(), space.end());
    link.insert(link.end(),
                {"800", "600", "72", "72", data + "/objects.ksv|" + data + "/page.alg"});
    const Result vector =
        dlinks_test::run_program(dir.path(), "ksmps_ksvec", link, "", {"KSM_OVERLAY_COLOR=000000"});
    ASSERT_EQ(vector.status, 0) << vector.err;
    const Picture p = dlinks_test::stock_gs(
        dir.path(), stock_page(strip_prologue(800, 600, 800, 600, 0, 0), vector.out), 800, 600);
    ASSERT_EQ(p.width, 800);

    // The strip is the whole 800 x 600 image at offset 0, 0, which is also what strip_prologue was
    // given above.
    std::vector<std::string> args = space;
    args.insert(args.end(), {"800", "600", "800", "600", "0", "0", "72", "72", "24", " ", "1"});
    const std::string log = dir.file("manager.log");
    // The file field holds two paths, each in escaped quotes within the quoted field; the separate
    // link above was given the same pair joined by a bar.
    const Result r = manager(args,
                             "\"KSMPS_KSVEC\" TRUECOLOUR 0:0:0 \"EN\" \"\\\"" + data +
                                 "/objects.ksv\\\"\\\"" + data + "/page.alg\\\"\" \"\"\n",
                             {"KSM_LINKMGR_DBFILE=" + log});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), 600u * 800u * 4u);
    size_t painted = 0, same = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            // A row takes 800 mask bytes and 2400 colour bytes, hence the stride of 3200.
            const bool ours = r.out[static_cast<size_t>(y) * 3200 + x] != 0;
            painted += ours;
            same += ours == p.painted(x, y);
        }
    // Agreement alone would also hold for two blank pictures, so a minimum of painted cells is
    // required too.
    EXPECT_GT(painted, 1000u);
    EXPECT_EQ(same, 800u * 600u);
    // The log shows how the layer was drawn: it must have an "inside" entry and no "starting"
    // entry.
    const std::string steps = kestrum_test::read_file(log);
    EXPECT_NE(steps.find(" inside"), std::string::npos) << steps;
    EXPECT_EQ(steps.find("starting"), std::string::npos) << steps;
}

// Two strips of 50 rows share a named layer file. The first ends at row 50 of 100 and must leave
// the file; the second reaches row 100 and must delete it.
TEST_F(LinkManager, LaterStripsReuseTheFirstStripsLayerFileAndTheLastDeletesIt) {
    const std::string psfile = dir.file("layer.ps");
    const std::string line =
        layer_line("TRUECOLOUR", "255:0:0", "box.ps", dlinks_test::line_name(psfile));
    // The reference is made before box.ps is rewritten and names no layer file, so it leaves
    // nothing for the strips to pick up.
    const Result whole = manager(strip_args(100, 0), layer_line("TRUECOLOUR", "255:0:0", "box.ps"));
    ASSERT_EQ(whole.status, 0) << whole.err;

    const Result top = manager(strip_args(50, 0), line);
    ASSERT_EQ(top.status, 0) << top.err;
    struct stat kept {};
    ASSERT_EQ(stat(psfile.c_str(), &kept), 0) << "the first strip keeps the layer file";
    // The link must not run again: what it would draw now is something else.
    kestrum_test::write_file(dir.file("box.ps"), "0 0 100 100 rectfill\n");
    const Result bottom = manager(strip_args(50, 50), line);
    ASSERT_EQ(bottom.status, 0) << bottom.err;
    // Top and bottom joined must equal the whole image. The bottom half can only match if it came
    // from the kept file, since box.ps now fills the page.
    EXPECT_TRUE(top.out + bottom.out == whole.out);
    struct stat gone {};
    EXPECT_NE(stat(psfile.c_str(), &gone), 0) << "the last strip deletes the layer file";

    // A later strip whose layer file is missing runs the links again.
    const Result again = manager(strip_args(50, 50), line);
    ASSERT_EQ(again.status, 0) << again.err;
    ASSERT_EQ(again.out.size(), 50u * 400u);
    // The rewritten box.ps covers the whole image, so all 50 * 100 cells being painted shows that
    // the link was run afresh.
    size_t painted = 0;
    for (size_t r = 0; r < 50; ++r)
        for (size_t c = 0; c < 100; ++c)
            painted += again.out[r * 400 + c];
    EXPECT_EQ(painted, 50u * 100u);
    EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{});
}

// Judges by the modification time of the record the test link writes: if the second strip ran the
// link again, the record would be newer.
TEST_F(LinkManager, TheTestLinkRunsOnceForTwoStrips) {
    const std::string record =
        dir.file("tmp/kestrum-" + std::to_string(getuid()) + "/dynamiclink.args");
    // Each layer names a layer file of its own, and both files must be gone after the last strip.
    const std::string lines = layer_line("TRUECOLOUR", "255:0:0", "box.ps", "box.layer") +
                              layer_line("MONOCOLOUR", "0:0:255", "", "args.layer", "dl_argtest");
    const Result top = manager(strip_args(50, 0), lines);
    ASSERT_EQ(top.status, 0) << top.err;
    struct stat first {};
    ASSERT_EQ(stat(record.c_str(), &first), 0);
    // The pause gives a second write a clearly different time; without it two quick writes could
    // carry the same timestamp.
    usleep(50000);
    const Result bottom = manager(strip_args(50, 50), lines);
    ASSERT_EQ(bottom.status, 0) << bottom.err;
    struct stat second {};
    ASSERT_EQ(stat(record.c_str(), &second), 0);
    EXPECT_EQ(second.st_mtim.tv_sec, first.st_mtim.tv_sec);
    EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
    // The check is on the two layer files by name. The general check for leftovers is not used
    // here, since the record itself stays in the temporary directory.
    EXPECT_NE(access(dir.file("args.layer").c_str(), F_OK), 0);
    EXPECT_NE(access(dir.file("box.layer").c_str(), F_OK), 0);
}

// Each refusal must end with status 1, write nothing to standard output and leave no files or
// processes behind, whether it comes from the arguments, the layer lines or the link.
TEST_F(LinkManager, RefusesBadCommandLinesAndInputWithItsMessages) {
    const std::string line = layer_line("TRUECOLOUR", "255:0:0", "box.ps");
    std::vector<std::string> short_args = strip_args(100, 0);
    // Cutting the list to 18 gives "received 19" because the manager counts its own name.
    short_args.resize(18);
    struct Case {
        std::vector<std::string> args;
        std::string lines, message;
    };
    std::vector<std::string> depth16 = strip_args(100, 0, "16");
    std::vector<std::string> no_rows = strip_args(100, 0);
    no_rows[12] = "0";
    std::vector<std::string> no_columns = strip_args(100, 0);
    no_columns[11] = "-3";
    // An empty message means that the text is not compared, as in the last two cases, where the
    // link is unknown or its file is missing; the status, output and leftovers are still checked.
    const Case cases[] = {
        {short_args, line, "dl_manager: Wrong number of arguments, expected 20, received 19\n"},
        {depth16, line, "dl_manager: Invalid depth 16 (expecting 8 or 24)\n"},
        {no_rows, line, "dl_manager: Invalid number of rows for strip: \"0\"\n"},
        {no_columns, line, "dl_manager: Invalid number of columns for strip: \"-3\"\n"},
        {strip_args(100, 0), "", "dl_manager: No layers read through stdin\n"},
        {strip_args(100, 0), "\"dl_psfile3\" TRUECOLOUR 255:0:0 \"RAW\"\n",
         "dl_manager: Bad line passed through stdin, expected 6 parameters, received 4.  Line = "
         "\"dl_psfile3\" TRUECOLOUR 255:0:0 \"RAW\"\n"},
        {strip_args(100, 0), layer_line("TRUECOLOUR", "255:0", "box.ps"),
         "dl_manager: Invalid colour \"255:0\" for layer dl_psfile3 (expecting red:green:blue, "
         "each 0 to 255)\n"},
        {strip_args(100, 0), layer_line("TRUECOLOUR", "255:0:0", "box.ps", "\"\"", "ksm_nothere"),
         ""},
        {strip_args(100, 0), layer_line("TRUECOLOUR", "255:0:0", "missing.ps"), ""},
    };
    for (const Case &c : cases) {
        const Result r = manager(c.args, c.lines);
        EXPECT_EQ(r.status, 1) << c.lines;
        EXPECT_EQ(r.out, "") << c.lines;
        if (!c.message.empty())
            EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(leftovers(dir.path()), std::vector<std::string>{}) << c.lines;
    }
    // A link that fails names itself and passes on what it said.
    const Result missing =
        manager(strip_args(100, 0), layer_line("TRUECOLOUR", "255:0:0", "nope.ps"));
    // Both parts are looked for: the manager's line naming the link, and the link's own text about
    // the file.
    EXPECT_NE(missing.err.find("Dynamic Link \"dl_psfile3\""), std::string::npos) << missing.err;
    EXPECT_NE(missing.err.find("Could not find file named 'nope.ps'"), std::string::npos);
    // ls is an ordinary program and not a link, so the manager must report a problem starting it.
    const Result undeclared =
        manager(strip_args(100, 0), layer_line("TRUECOLOUR", "255:0:0", "box.ps", "\"\"", "ls"));
    EXPECT_NE(undeclared.err.find("Problem starting dynamic link: "), std::string::npos);
}

// Calls the manager's helper functions directly, with values on both sides of each limit.
TEST(LinkManagerParts, DitherCodesBudgetsAndPassRows) {
    // Pure red at base 40 is 42 wherever red is on and the others off; white is 0, black 1.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // These hold at all nine positions: the thresholds run from 31 to 250, so 255 is
            // always on and 0 always off.
            EXPECT_EQ(dlinks::linkmgr::dither_code(255, 0, 0, r, c), 2);
            EXPECT_EQ(dlinks::linkmgr::dither_code(255, 255, 255, r, c), 0);
            EXPECT_EQ(dlinks::linkmgr::dither_code(0, 0, 0, r, c), 1);
        }
    EXPECT_EQ(dlinks::linkmgr::dither_code(0, 60, 60, 1, 0), 5); // threshold 59
    // 58 is below 59, so green drops out and only blue is left.
    EXPECT_EQ(dlinks::linkmgr::dither_code(0, 58, 60, 1, 0), 4);
    EXPECT_EQ(dlinks::linkmgr::dither_code(200, 0, 200, 0, 0), 6); // threshold 199
    // Up to 0x3e00000 bytes of memory the budget is 8 MiB; one byte more doubles it to 16 MiB, and
    // 32 GiB still gives 16 MiB.
    EXPECT_EQ(dlinks::linkmgr::pass_budget(nullptr, 0x3e00000), 0x800000);
    EXPECT_EQ(dlinks::linkmgr::pass_budget(nullptr, 0x3e00001), 0x1000000);
    EXPECT_EQ(dlinks::linkmgr::pass_budget(nullptr, int64_t{8} << 32), 0x1000000);
    // A given text wins over the size derived from memory, even when that memory is 0.
    EXPECT_EQ(dlinks::linkmgr::pass_budget("600", 0), 600);
    // The results fit a row of 400 bytes at depth 24, 100 of mask and 300 of colour: 600 holds one
    // row and 1500 holds three.
    EXPECT_EQ(dlinks::linkmgr::rows_per_pass(600, 100, 24, 100), 1);
    // A budget smaller than one row still gives 1, as a pass of no rows would make no progress.
    EXPECT_EQ(dlinks::linkmgr::rows_per_pass(10, 100, 8, 100), 1);
    EXPECT_EQ(dlinks::linkmgr::rows_per_pass(1500, 100, 24, 100), 3);
    // The budget would hold far more, but the result stops at the strip's 100 rows.
    EXPECT_EQ(dlinks::linkmgr::rows_per_pass(0x1000000, 100, 24, 100), 100);
}

} // namespace
