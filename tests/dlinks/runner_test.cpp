// The link runner: a batch drawn into a window's shared bitmap as stock Ghostscript draws the
// layer after the window's prologue, the cache that a later batch replays without running the
// link, a link that writes nothing, its description lines and its refusals.
#include "dlinks_support.h"
#include "kestrum/platform/shared_memory.h"
#include "kestrum/util/dib.h"
#include "link_description.h"

#include <array>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using dlinks_test::Picture;
using dlinks_test::Result;
using kestrum_test::TempDir;

// The box spans x 10 to 60 and y 20 to 70 counted upwards, so rows 30 to 79 from the top of a
// 100-cell page, and the disc overlaps its upper right corner. The drawing is not symmetric, so a
// flipped or shifted copy fails the comparison.
const char *kBox = "1 0 0 setrgbcolor 10 20 50 50 rectfill\n"
                   "newpath 75 70 20 0 360 arc fill\n";

// The roam number of the test's window bitmaps: the process id, as the display engine's roam
// numbers hold theirs, so that runs of this test at the same moment (by two users, say) never
// take the same shared-memory name.
const std::string kRoam = std::to_string(getpid());
// Window 7 in process 4321 gives DIB7_4321. The runner receives this name as its twelfth argument,
// so the test that creates the bitmap and the runner that opens it must both take it from here.
std::string bitmap_name(const char *window) {
    return std::string("DIB") + window + "_" + kRoam;
}

// A 24-bit top-down window bitmap, white, named as the display engine names it.
struct Bitmap {
    // Object and view belong to this struct: the constructor makes them and the destructor
    // releases them together. A copied Bitmap would release them twice.
    KsmSharedObject *object = nullptr;
    uint8_t *view = nullptr;
    int width, height;
    // Bytes from one row to the next, with any padding; cell() must step by this and not by three
    // times the width.
    size_t row;
    Bitmap(const std::string &name, int w, int h) : width(w), height(h) {
        row = dib_row_size(w, 24);
        // The object holds a 40-byte header followed by the rows: with 300-byte rows, a 100 by 100
        // window needs 30040 bytes.
        object = win32_create_shared_object(name.c_str(), static_cast<uint32_t>(40 + row * h));
        view = static_cast<uint8_t *>(win32_map_shared_object(object));
        KsmBitmapInfoHeader hd{};
        hd.biSize = 40;
        hd.biWidth = w;
        // A negative height marks the first stored row as the top one, which is what cell() relies
        // on.
        hd.biHeight = -h;
        hd.biPlanes = 1;
        hd.biBitCount = 24;
        hd.biSizeImage = static_cast<uint32_t>(row * h);
        std::memcpy(view, &hd, sizeof hd);
        // Must come last, since it needs the mapped view, the row size and the height.
        clear();
    }
    ~Bitmap() { win32_close_shared_object(object, view); }
    void clear() { std::memset(view + 40, 255, row * height); }
    // red, green, blue of a cell, rows from the top
    std::array<uint8_t, 3> cell(int x, int y) const {
        // A 24-bit DIB stores blue first, so the bytes are returned in reverse to give red, green,
        // blue.
        const uint8_t *p = view + 40 + row * y + 3 * x;
        return {p[2], p[1], p[0]};
    }
};

std::string description(const std::string &program, const std::string &parameters,
                        const std::string &cache, const char *mode = "MONOCOLOR") {
    // Builds one layer line: mode, program, thirteen plain fields, the quoted parameters, a quoted
    // blank, the colour (255 0 0 is red) with one more number, and the cache name. The layout must
    // stay what parse_description() accepts; the last test feeds this line to it directly.
    return std::string(mode) + " " + program +
           " RAW RAW RAW METERS 0.0000000000 0.000000 0.000000 100.000000 100.000000 100 100 "
           "72.000000 72.000000 \"" +
           parameters + "\" \" \" 255 0 0 0 " + dlinks_test::line_name(cache) + "\n";
}

class LinkRunner : public ::testing::Test {
  protected:
    void SetUp() override { kestrum_test::write_file(dir.file("box.ps"), kBox); }
    // Starts a new runner for each call, with the whole input given up front. Only the bitmap and
    // the files in dir carry over from one call to the next. The window must be 100 by 100 and
    // named for window 7.
    Result runner(const std::string &input) {
        return dlinks_test::run_program(
            dir.path(), "private/dl_runner",
            {"0", "7", kRoam, "0", "100", "100", "0", "1", "1", "100", "100", bitmap_name("7")},
            input);
    }
    TempDir dir;
};

TEST_F(LinkRunner, DrawsABatchIntoTheWindowAndReplaysItsCacheWithoutTheLink) {
    Bitmap bitmap(bitmap_name("7"), 100, 100);
    // What stock gs paints for the layer after the window's prologue: the whole canvas.
    const Picture p =
        dlinks_test::stock_gs(dir.path(),
                              "/WidthI 100 def /HeightI 100 def /dpiX 72 def /dpiY 72 def gsave\n" +
                                  std::string(kBox) + "\ngrestore showpage\n",
                              100, 100);
    ASSERT_EQ(p.width, 100);
    const std::string cache = dir.file("layer.cache");
    const std::string batch =
        "LINK_ARGS\n" + description("dl_psfile3", "box.ps", cache) + "LINK_GO_BS\n";
    // Compares the bitmap cell by cell with the stock picture, which was made before box.ps is
    // overwritten and so holds the old drawing. Painted cells need only be nearly red, but the
    // rest must be exactly white. The count of red cells guards against a blank picture: the box
    // alone covers about 2500.
    auto judge = [&](const char *what) {
        int wrong = 0, painted = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const auto c = bitmap.cell(x, y);
                const bool red = c[0] > 200 && c[1] < 50 && c[2] < 50;
                const bool white = c[0] == 255 && c[1] == 255 && c[2] == 255;
                painted += red;
                if (p.painted(x, y) ? !red : !white)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << what;
        EXPECT_GT(painted, 2000) << what;
    };
    const Result first = runner(batch);
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "LINK_END\n");
    judge("first batch");
    struct stat st {};
    ASSERT_EQ(stat(cache.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The cache holds the link's PostScript as text, not the finished pixels.
    EXPECT_NE(kestrum_test::read_file(cache).find("rectfill"), std::string::npos);

    // The link would now draw nothing but a full page; the cache keeps the old drawing.
    kestrum_test::write_file(dir.file("box.ps"), "0 0 100 100 rectfill\n");
    // Without this the red cells of the first run would still be there and the replay would prove
    // nothing.
    bitmap.clear();
    // Two batches go to one runner, the second opened with a lower-case keyword, which must work
    // too. Had the link run again, its page-wide fill would have covered cells that judge()
    // expects to be white.
    const Result second =
        runner(batch + "link_args\n" + description("dl_psfile3", "box.ps", cache) + "LINK_GO_BS\n");
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, "LINK_END\nLINK_END\n");
    judge("replayed batches");
}

TEST_F(LinkRunner, ALinkThatFailsEndsTheRunnerWithItsReportAndLeavesNoCache) {
    Bitmap bitmap(bitmap_name("7"), 100, 100);
    const std::string cache = dir.file("none.cache");
    const Result r =
        runner("LINK_ARGS\n" + description("dl_psfile3", "missing.ps", cache) + "LINK_GO_BS\n");
    EXPECT_EQ(r.status, 1);
    // A failed link must not be answered with LINK_END, which stands for a finished batch; the
    // report goes to standard error instead.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Could not find file named 'missing.ps'"), std::string::npos) << r.err;
    EXPECT_NE(access(cache.c_str(), F_OK), 0);

    // A link that writes nothing leaves no cache file.
    const std::string empty_cache = dir.file("empty.cache");
    // Empty output is no failure: the batch is still answered and the status is 0, unlike the
    // missing file above.
    const Result nothing =
        runner("LINK_ARGS\n" + description("ksmlink_test", "spew 0", empty_cache) + "LINK_GO_BS\n");
    EXPECT_EQ(nothing.status, 0) << nothing.err;
    EXPECT_EQ(nothing.out, "LINK_END\n");
    EXPECT_NE(access(empty_cache.c_str(), F_OK), 0);

    const Result few = dlinks_test::run_program(dir.path(), "private/dl_runner", {"0", "7"}, "");
    EXPECT_EQ(few.status, 1);
    EXPECT_EQ(few.err, "ksm_dlink: Incorrect parameters\n");
    // This line has one quoted stretch where two are needed, and none of the plain fields, so it
    // is refused as soon as it is parsed.
    const Result bad = runner("LINK_ARGS\nMONOCOLOR dl_psfile3 \"one\" two\n");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "dl_runner: Error - malloc() failed for link args\n");
    // An empty batch is answered at once; end of input ends the runner.
    const Result empty = runner("LINK_GO_BS\nLINK_GO\n");
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(empty.out, "LINK_END\nLINK_END\n");
}

TEST_F(LinkRunner, DrawsVectorLayersItselfFromTheirTwoQuotedNames) {
    const std::string data = kestrum_test::data_path("ps");
    // The reference comes from running the vector link on its own and giving its output to
    // Ghostscript. Here the two names are joined by a bar, while the runner's line below puts each
    // in its own quotes inside the outer pair.
    const Result vector = dlinks_test::run_program(
        dir.path(), "ksmps_ksvec",
        {"POSTSCRIPT", "WGS84", "SUTM55", "EN", "METERS", "0", "500000", "6006000", "508000",
         "6000000", "800", "600", "72", "72", data + "/objects.ksv|" + data + "/page.alg"},
        "", {"KSM_OVERLAY_COLOR=000000"});
    ASSERT_EQ(vector.status, 0) << vector.err;
    const Picture p = dlinks_test::stock_gs(
        dir.path(), "/WidthI 800 def /HeightI 600 def\n" + vector.out + "showpage\n", 800, 600);
    ASSERT_EQ(p.width, 800);
    Bitmap bitmap(bitmap_name("9"), 800, 600);
    const std::string cache = dir.file("vector.cache");
    const std::string line =
        "MONOCOLOR KSMPS_KSVEC WGS84 SUTM55 EN METERS 0.0000000000 500000.000000 6006000.000000 "
        "508000.000000 6000000.000000 800 600 72.000000 72.000000 \"\"" +
        data + "/objects.ksv\"\"" + data + "/page.alg\"\" \" \" 0 0 255 0 " +
        dlinks_test::line_name(cache) + "\n";
    // The size appears twice and in both orders: 600 800 first, then 800 600. The square window of
    // the other tests cannot show a mix-up of the two.
    const Result r = dlinks_test::run_program(
        dir.path(), "private/dl_runner",
        {"0", "9", kRoam, "0", "600", "800", "0", "1", "1", "800", "600", bitmap_name("9")},
        "LINK_ARGS\n" + line + "LINK_GO_BS\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "LINK_END\n");
    int painted = 0, agree = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const auto c = bitmap.cell(x, y);
            // Only drawn or not drawn is compared, because the reference is black and the runner's
            // layer is blue.
            const bool drawn = !(c[0] == 255 && c[1] == 255 && c[2] == 255);
            painted += drawn;
            agree += drawn == p.painted(x, y);
        }
    EXPECT_GT(painted, 1000);
    // One cell in a thousand may differ, so 479520 of the 480000 must agree.
    EXPECT_GE(agree, 800 * 600 * 999 / 1000);
    EXPECT_NE(kestrum_test::read_file(cache).find("%% Start of PS generated from KSVEC file"),
              std::string::npos);
}

TEST_F(LinkRunner, EndsFiveSecondsAfterTheEngineThatStartedIt) {
    // The test keeps the write end open until the runner has ended, so the runner never sees end
    // of input and only the engine's end can stop it.
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    const pid_t engine = fork();
    ASSERT_GE(engine, 0);
    if (engine == 0) {
        usleep(300000);
        _exit(0);
    }
    const std::string runner = dlinks_test::installation() + "/bin/linux/private/dl_runner";
    const std::string tmp = dir.file("tmp");
    mkdir(tmp.c_str(), 0700);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(in[0], 0);
        close(in[1]);
        setenv("KESTRUM", dlinks_test::installation().c_str(), 1);
        setenv("KSMTMP", tmp.c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
        const std::string parent = std::to_string(engine);
        // This test creates no bitmap of that name and sends no batch; the runner only has to
        // start and wait.
        const std::string name = bitmap_name("7");
        // The engine's process id follows the bitmap name as an extra last argument, which the
        // other tests leave out.
        execl(runner.c_str(), runner.c_str(), "0", "7", kRoam.c_str(), "0", "100", "100", "0", "1",
              "1", "100", "100", name.c_str(), parent.c_str(), static_cast<char *>(nullptr));
        // Reached only if the program could not be started; 127 then fails the exit status check
        // below.
        _exit(127);
    }
    close(in[0]);
    const auto start = std::chrono::steady_clock::now();
    int status = -1;
    pid_t done = 0;
    // Polls every 50 milliseconds for at most 20 seconds, so a runner that never ends cannot hang
    // the test.
    while ((done = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        usleep(50000);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Kills and reaps a runner that is still alive before any assertion can leave the test. The
    // value of done stays 0, so the check below still fails.
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    waitpid(engine, nullptr, 0);
    close(in[1]);
    ASSERT_EQ(done, child) << "the runner outlived its engine";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The expected time is about 5.3 seconds: 0.3 until the engine exits and five more. The upper
    // limit leaves room for a busy machine.
    EXPECT_GT(seconds, 4.5);
    EXPECT_LT(seconds, 12);
}

TEST(LinkDescriptions, QuotedStretchesAreCountedFromBothEnds) {
    dlinks::runner::LinkDescription l;
    // The first quote opens the parameters, the third from the end closes them, and the last two
    // hold the parent. Of the eight quotes here, the first and the sixth are therefore the outer
    // pair, and those between stay in the text.
    ASSERT_TRUE(dlinks::runner::parse_description(
        "  TRUECOLOR ksmps_ksvec WGS84 NUTM55 EN METERS 0.5000000000 1.5 2 3 4 640 480 96 "
        "97 \"\"a b.ksv\"\"/x/alg one.alg\"\" \"/x/alg one.alg\" 10 20 30 0 /tmp/c.ps\n",
        &l));
    EXPECT_FALSE(l.single_colour);
    EXPECT_TRUE(l.internal);
    EXPECT_EQ(l.parameters, "\"a b.ksv\"\"/x/alg one.alg\"");
    EXPECT_EQ(l.parent, "/x/alg one.alg");
    EXPECT_EQ(l.fields[0], "WGS84");
    EXPECT_EQ(l.fields[4], "0.5000000000");
    // The thirteen fields after the program name are numbered from 0, so this is the last one
    // before the quotes.
    EXPECT_EQ(l.fields[12], "97");
    EXPECT_EQ(l.red, 10);
    EXPECT_EQ(l.blue, 30);
    EXPECT_EQ(l.cache, "/tmp/c.ps");

    // The same structure is filled again, so values left from the first line must be replaced,
    // even by empty ones.
    ASSERT_TRUE(dlinks::runner::parse_description(description("dl_psfile3", "", "").c_str(), &l));
    EXPECT_TRUE(l.single_colour);
    EXPECT_EQ(l.parameters, "");
    EXPECT_EQ(l.cache, "");
    // In turn: an empty line, one with two quoted stretches but no fields, one with everything
    // except the fields, and one of quotes alone.
    for (const char *bad :
         {"", "MONOCOLOR a \"b\" \"c\"", "MONOCOLOR x \"\" \" \" 1 2 3 4 c", "\"\"\"\""})
        EXPECT_FALSE(dlinks::runner::parse_description(bad, &l)) << bad;
}

} // namespace
