// The filters' common stream handling (header, limits, lines) and the picture and file writers,
// run in this process on streams held in memory.
#include "filter_run.h"
#include "hc/output.h"
#include "hc_bmp.h"
#include "hc_bsqtemp.h"
#include "hc_bwps.h"
#include "hc_cmyksep.h"
#include "hc_cmyksep2.h"
#include "hc_colorps.h"
#include "hc_control.h"
#include "hc_ct2t.h"
#include "hc_dyesub.h"
#include "hc_eps.h"
#include "hc_eps3.h"
#include "hc_epssep.h"
#include "hc_filmrec.h"
#include "hc_filmrec2.h"
#include "hc_filmrec_bw.h"
#include "hc_mediaprint.h"
#include "hc_numfile.h"
#include "hc_pcl.h"
#include "hc_pclsep.h"
#include "hc_pclthresh.h"
#include "hc_pgmps.h"
#include "hc_ppm.h"
#include "hc_print3.h"
#include "hc_print4.h"
#include "hc_rgbsep.h"
#include "hc_rotate.h"
#include "hc_tiff.h"
#include "hc_todataset.h"
#include "kestrum/records/hardcopy.h"
#include "kestrum/util/install_dirs.h"
#include "test_support.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hc_test;
namespace hc = kestrum::hc;

namespace {

// A file that cannot be opened gives an empty string, so a comparison with expected text fails
// instead of throwing.
std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One row of the table that drives the broken-stream test. The two messages are searched for
// within the error output after "name: ", so they may be just the head of what the filter prints.
// The width one above `max_width` has to be refused, which ties a row to its filter's own limit: a
// changed limit needs a changed row.
struct Member {
    const char *name;
    FilterMain fn;
    std::vector<std::string> args; // "@" stands for a scratch directory
    int32_t max_width;             // 0: no limit of its own
    const char *header;            // the short header's message, after "name: "
    const char *size;              // the head of the size message, after "name: "
    const char *file;              // a result file under the scratch directory that must not be
                                   // left behind by a refused or broken stream, or null
};

// Some size messages here stop at "(" because those filters go on to print the offending numbers,
// which differ from case to case. A row with a result file names it relative to the scratch
// directory, and its arguments have to lead the filter to that same file.
const Member kMembers[] = {
    {"hc_ppm",
     hc::hc_ppm_main,
     {},
     32767,
     "Unable to read header info.\n",
     "Bad width or height info.\n",
     nullptr},
    {"hc_bmp",
     hc::hc_bmp_main,
     {"@/p.bmp"},
     800000,
     "Unable to read header info.\n",
     "Bad width or height info.\n",
     "p.bmp"},
    {"hc_tiff",
     hc::hc_tiff_main,
     {"@/p.tif"},
     800000,
     "Unable to read header info.\n",
     "Bad width or height info.\n",
     "p.tif"},
    {"hc_print4",
     hc::hc_print4_main,
     {},
     32767,
     "Unable to header info.\n",
     "Bad width or height info.\n",
     nullptr},
    // 32767 dots round up to 32768 cells and are refused.
    {"hc_print3",
     hc::hc_print3_main,
     {},
     32766,
     "Unable to header info.\n",
     "Bad width or height info.\n",
     nullptr},
    {"hc_eps",
     hc::hc_eps_main,
     {"72", "0", "0"},
     50000,
     "Unable to header info.\n",
     "Bad width or height info (",
     nullptr},
    {"hc_bwps",
     hc::hc_bwps_main,
     {"72", "0", "0"},
     10000,
     "Unable to read header info.\n",
     "Bad width or height info (",
     nullptr},
    {"hc_colorps",
     hc::hc_colorps_main,
     {"-o", "@/c.eps", "320", "256"},
     100000,
     "Unable to header info.\n",
     "Bad width or height info.\n",
     "c.eps"},
    {"hc_eps3",
     hc::hc_eps3_main,
     {"320", "256"},
     20000,
     "Unable to header info.\n",
     "Bad width or height info.\n",
     nullptr},
    {"hc_epssep",
     hc::hc_epssep_main,
     {"-o", "@"},
     32767,
     "Unable to header info.\n",
     "Bad width or height info.\n",
     "cyan.ps"},
    {"hc_pgmps",
     hc::hc_pgmps_main,
     {},
     10000,
     "Unable to header info.\n",
     "Bad width or height info.\n",
     nullptr},
    {"hc_cmyksep",
     hc::hc_cmyksep_main,
     {"-p", "@/s"},
     32768,
     "Unable to header info.\n",
     "Bad width or height info.\n",
     "s.cdat"},
    {"hc_cmyksep2",
     hc::hc_cmyksep2_main,
     {"@/s"},
     32768,
     "Unable to header info.\n",
     "Bad width or height info.\n",
     "s.kdat"},
    {"hc_bsqtemp",
     hc::hc_bsqtemp_main,
     {},
     10000,
     "Unable to read header info from ksmhe\n",
     "Bad width (",
     nullptr},
    {"hc_todataset",
     hc::hc_todataset_main,
     {"@/out"},
     100000,
     "Unable to read header info.\n",
     "Bad width or height info.\n",
     "out"},
    {"hc_dyesub",
     hc::hc_dyesub_main,
     {},
     10000,
     "Unable to read header info from ksmhe\n",
     "Bad width (",
     nullptr},
    {"hc_control",
     hc::hc_control_main,
     {},
     32767,
     "Unable to header info.\n",
     "Bad width or height info.\n",
     nullptr},
    {"hc_filmrec",
     hc::hc_filmrec_main,
     {},
     32767,
     "Unable to header info.\n",
     "Bad width or height info.\n",
     nullptr},
    {"hc_filmrec_bw",
     hc::hc_filmrec_bw_main,
     {},
     32767,
     "Unable to header info.\n",
     "Bad width or height info.\n",
     nullptr},
    {"hc_filmrec2",
     hc::hc_filmrec2_main,
     {},
     32767,
     "Unable to read header info.\n",
     "Bad width or height info.\n",
     nullptr},
    {"hc_mediaprint",
     hc::hc_mediaprint_main,
     {},
     5950,
     "Unable to header info.\n",
     "Bad width or height info.\n",
     nullptr},
    {"hc_ct2t",
     hc::hc_ct2t_main,
     {"@/tape", "500"},
     32768,
     "Unable to header info.\n",
     "Bad width or height info.\n",
     "tape"},
    {"hc_escprint2",
     hc::hc_escprint2_main,
     {},
     2414,
     "Unable to header info.\n",
     "Bad width or height info.\n",
     nullptr},
    {"hc_print5", hc::hc_print5_main, {}, 2750, "Unable to header info.\n", "Bad width (", nullptr},
    {"hc_pcl",
     hc::hc_pcl_main,
     {},
     4500,
     "Unable to read header info.\n",
     "Bad width or height info.\n",
     nullptr},
    {"hc_plotter",
     hc::hc_plotter_main,
     {"20", "7"},
     32766,
     "Unable to header info.\n",
     "Bad width or height info.\n",
     nullptr},
    {"hc_pclthresh",
     hc::hc_pclthresh_main,
     {},
     4000,
     "Unable to header info.\n",
     "Bad width or height info.\n",
     nullptr},
    {"hc_pclthresh2",
     hc::hc_pclthresh2_main,
     {},
     1440,
     "Unable to header info.\n",
     "Bad width or height info.\n",
     nullptr},
    {"hc_pclsep",
     hc::hc_pclsep_main,
     {},
     65535,
     "Unable to header info.\n",
     "Bad width or height info.\n",
     nullptr},
};

// Takes the arguments by value, so the "@" in the shared table stays as it is for other runs. The
// first "@" of an argument is replaced: with the directory /tmp/x, "@/p.bmp" becomes
// "/tmp/x/p.bmp", and an argument without one passes unchanged.
std::vector<std::string> with_dir(std::vector<std::string> args, const std::string &dir) {
    for (auto &a : args)
        if (auto at = a.find('@'); at != std::string::npos)
            a.replace(at, 1, dir);
    return args;
}

} // namespace

// Every member's answer to a broken stream: the statuses 1, 2 and 3 with their messages, and no
// bytes on the output for a stream refused before its lines.
TEST(StreamFilters, BrokenStreamsEndWithTheirStatus) {
    for (const Member &m : kMembers) {
        SCOPED_TRACE(m.name);
        // A new directory for each filter, so a result left by one cannot be taken for the result
        // of the next.
        kestrum_test::TempDir dir;
        const auto args = with_dir(m.args, dir.path());
        const std::string name = m.name;
        // Called after the failing runs, all of which come before the good one. The order matters,
        // since the good run creates this very file and the directory is shared by the runs of one
        // filter.
        auto no_result = [&] {
            if (m.file)
                EXPECT_FALSE(std::filesystem::exists(dir.file(m.file))) << m.file;
        };
        // Seven bytes are less than a whole header, so the filter has to stop with 1 before it
        // knows any size.
        FilterRun r = run_filter(m.fn, name, args, std::string(7, '\0'));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(name + ": " + m.header), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        no_result();

        // Zero width, zero height, a negative width, and a width one past the limit. The last
        // keeps the height at 1, so that nothing but the width can cause the refusal: hc_print3,
        // for example, gets 32767 x 1. No pixels follow the header, because the size has to be
        // judged before a line is read; a filter that read first would answer with 3.
        for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-1, 5}, {m.max_width + 1, 1}}) {
            r = run_filter(m.fn, name, args, stream(w, h, {}));
            EXPECT_EQ(r.status, 2) << w << " x " << h;
            EXPECT_NE(r.err.find(name + ": " + m.size), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
            no_result();
        }

        // Two lines announced, one and a half sent.
        std::string s = stream(4, 2, picture(4, 2));
        s.resize(s.size() - 8);
        r = run_filter(m.fn, name, args, s);
        EXPECT_EQ(r.status, 3);
        // Lines are counted from 0, so "#1" is the second one, the line that was cut.
        EXPECT_NE(r.err.find(name + ": Unable to read scan line #1.\n"), std::string::npos)
            << r.err;
        no_result();

        // And the whole stream goes through.
        r = run_filter(m.fn, name, args, stream(4, 2, picture(4, 2)));
        // Same arguments and same directory as above, so the failures came from the streams and
        // not from the way the filter was called.
        EXPECT_EQ(r.status, 0) << r.err;
        if (m.file)
            EXPECT_TRUE(std::filesystem::exists(dir.file(m.file))) << m.file;
    }
}

// The separation filter of temporary planes and the rotation have statuses of their own.
TEST(StreamFilters, RgbPlanesAndRotationRefuseBrokenStreams) {
    kestrum_test::TempDir dir;
    const std::vector<std::string> args = {"-t", dir.path()};
    FilterRun r = run_filter(hc::hc_rgbsep_main, "hc_rgbsep", args, std::string(7, '\0'));
    EXPECT_EQ(r.status, 1);
    // The whole error text is compared, so an extra line of output would fail the test as well.
    EXPECT_EQ(r.err, "hc_rgbsep: ERROR: Unable to read header info from ksmhe\n");
    r = run_filter(hc::hc_rgbsep_main, "hc_rgbsep", args, stream(0, 2, {}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hc_rgbsep: ERROR: Bad width (0) or height (2) info.\n");
    std::string s = stream(4, 2, picture(4, 2));
    // The same cut as in the test above: half of the second line is missing.
    s.resize(s.size() - 8);
    r = run_filter(hc::hc_rgbsep_main, "hc_rgbsep", args, s);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("hc_rgbsep: ERROR: Unable to read scan line #1.\n"), std::string::npos);
    // Looks at the directory after all three refused runs, so a plane left by any one of them is
    // caught.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "planes of a broken stream are left";

    r = run_filter(hc::hc_rotate_main, "hc_rotate", {}, std::string(7, '\0'));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hc_rotate: Unable to read header info.\n");
    // `s` is still the stream cut in its second line, this time given to the rotation.
    r = run_filter(hc::hc_rotate_main, "hc_rotate", {}, s);
    EXPECT_EQ(r.status, 1);
    // Compares just the head of the message, the part up to the common start of the rotation
    // calls' names.
    EXPECT_NE(r.err.find("hc_rotate: ksm_rotate_"), std::string::npos) << r.err;
}

// A print spooled to a temporary file of a size no file can have here (a limit of 1 MiB on files
// of this process) ends with 10 before any of it is spooled: nothing is copied out, where the
// parts already written far apart would be copied out with everything between them.
TEST(StreamFilters, SpoolsLargerThanAFileCanBeSendNothing) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Starts from the current limits and lowers the soft one alone. With the hard limit untouched,
    // the process may raise the soft limit again afterwards without privileges.
    rlimit small = before;
    small.rlim_cur = 1 << 20;
    // A write beyond RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process and with it
    // the whole test program. Once ignored, such a write fails with an error that the filter can
    // report.
    const auto old_handler = signal(SIGXFSZ, SIG_IGN);
    // Chosen so that both totals exceed the limit of 1048576 bytes: 19 + 3 * 150000 * 5 + 3 =
    // 2250022 for hc_dyesub and 3 * 4 * 150000 = 1800000 for hc_bsqtemp.
    const int32_t w = 4, h = 150000;
    const struct {
        const char *name;
        FilterMain fn;
        int64_t total;
    } spoolers[] = {{"hc_dyesub", hc::hc_dyesub_main, 19 + 3 * int64_t{h} * (w + 1) + 3},
                    {"hc_bsqtemp", hc::hc_bsqtemp_main, 3 * int64_t{w} * h}};
    for (const auto &[name, fn, total] : spoolers) {
        SCOPED_TRACE(name);
        // The limit holds for the whole process, so it is lowered just for the run and put back
        // before the checks, whose own output could otherwise be affected.
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        // One line is sent of the 150000 announced. A filter that went on reading would meet the
        // end of the stream and answer 3; status 10 shows that the size was judged first.
        const FilterRun r = run_filter(fn, name, {}, stream(w, h, picture(w, 1)));
        setrlimit(RLIMIT_FSIZE, &before);
        EXPECT_EQ(r.status, 10);
        EXPECT_EQ(r.out.size(), 0u);
        EXPECT_NE(r.err.find("Total file size needed is " + std::to_string(total) + "\n"),
                  std::string::npos)
            << r.err;
    }
    // Later tests in this process get the former signal handling back.
    signal(SIGXFSZ, old_handler);
}

TEST(StreamFilters, PpmBinaryAndPlain) {
    // Pixels hold red in the high byte, then green, then blue: 0xFF807F is 255, 128, 127 and
    // 0x0A6400 is 10, 100, 0. The three channels differ within these pixels, so a swapped order
    // shows. The first two pixels form the first line.
    const auto px = std::vector<uint32_t>{0x010203, 0xFF807F, 0x000000, 0x0A6400};
    FilterRun r = run_filter(hc::hc_ppm_main, "hc_ppm", {}, stream(2, 2, px));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "P6\n# This ppm file was created by Kestrum\n2 2\n255\n" +
                         bytes({1, 2, 3, 255, 128, 127, 0, 0, 0, 10, 100, 0}));

    r = run_filter(hc::hc_ppm_main, "hc_ppm", {"-a"}, stream(2, 2, px));
    ASSERT_EQ(r.status, 0) << r.err;
    // The plain form pads a number to three places and puts a blank after it, the last of a line
    // included, then ends each picture line with a newline.
    EXPECT_EQ(r.out, "P3\n# This ppm file was created by Kestrum\n2 2\n255\n"
                     "  1   2   3 255 128 127 \n  0   0   0  10 100   0 \n");

    // An unknown option ends the run with the usage text before any picture header is written.
    r = run_filter(hc::hc_ppm_main, "hc_ppm", {"-x"}, stream(2, 2, px));
    EXPECT_EQ(r.status, 10);
    EXPECT_NE(r.err.find("Usage: hc_ppm [-a]\n"), std::string::npos);
    EXPECT_EQ(r.out, "");
}

// The output program copies everything, commits the file (0600) and says so with 0; the
// "unique" role adds the process id.
TEST(StreamFilters, NumfileCopiesAndReportsItsStatus) {
    kestrum_test::TempDir dir;
    // 3 x 70000 pixels of 4 bytes are 840000 bytes of picture data, so the copy has to loop and
    // keep its blocks in order.
    const std::string data = stream(3, 70000, picture(3, 70000)); // more than one block
    const std::string page = dir.path() + "/page";
    FilterRun r = run_filter(hc::hc_numfile_main, "hc_numfile", {page}, data);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(page), data);
    struct stat st;
    ASSERT_EQ(stat(page.c_str(), &st), 0);
    // The mask drops the file type bits of `st_mode` and leaves the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The role comes from the name the program is called by, here with a directory in front of it,
    // and not from an argument.
    r = run_filter(hc::hc_numfile_main, "/x/hc_numfile_unique", {page}, "abc");
    EXPECT_EQ(r.status, 0) << r.err;
    // The filter runs inside this process, so our own process id is the one in the file name.
    EXPECT_EQ(slurp(page + "." + std::to_string(getpid())), "abc");

    r = run_filter(hc::hc_numfile_main, "hc_numfile", {}, "abc");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hc_numfile: No filename specified\n");

    r = run_filter(hc::hc_numfile_main, "hc_numfile", {dir.path() + "/no/such/dir"}, "abc");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hc_numfile: Could not open file \"" + dir.path() + "/no/such/dir\"\n");

    // A full device fails the copy.
    r = run_filter(hc::hc_numfile_main, "hc_numfile", {"/dev/full"}, "abc");
    // /dev/full can be opened but refuses writes with "no space left", so this reaches the write
    // error and not the open error tested before it.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hc_numfile: Write failed to file \"/dev/full\"\n");
}

// Every control file the installation ships reads as a hardcopy record whose filter stages and
// output program are installed programs; the last default is among them.
TEST(StreamFilters, ShippedControlFilesNameInstalledPrograms) {
    char dir[KSM_INSTALL_PATH_SIZE];
    ASSERT_EQ(KSM_get_hardcopy_dir(dir), 0);
    // Makes sure one known file is there before the walk, so a wrong directory is reported as
    // such.
    ASSERT_TRUE(std::filesystem::exists(std::string(dir) + "/Graphics/BMP_640x480_24bit.hc"));
    const std::string bin = std::string(getenv("KESTRUM")) + "/bin/linux/";
    int files = 0;
    for (const auto &e : std::filesystem::recursive_directory_iterator(dir)) {
        if (e.path().extension() != ".hc")
            continue;
        ++files;
        SCOPED_TRACE(e.path().string());
        Hardcopyinfo *h = nullptr;
        // Allocates the record and fills it from the file; `ef_hardcopyinfo` at the end of the
        // loop body gives it back.
        ASSERT_EQ(eg_hardcopyinfo(&h, e.path().c_str()), 0);
        EXPECT_GT(h->DotsPerInchAcross, 0);
        EXPECT_GT(h->MaximumDotsAcross, 0);
        // Both commands may be pipelines and are taken apart the same way.
        for (const char *command : {h->FilterProgram, h->OutputProgram}) {
            ASSERT_NE(command, nullptr);
            std::stringstream stages(command);
            // Cuts at "|" and takes the first word of a stage as its program: "a -x 3 | b" gives a
            // and b. Reading with >> skips the blank after the bar.
            for (std::string stage; std::getline(stages, stage, '|');) {
                std::istringstream words(stage);
                std::string program;
                words >> program;
                // "NONE" stands in a control file where no program is run, so there is nothing to
                // look for.
                if (program != "NONE")
                    EXPECT_TRUE(std::filesystem::exists(bin + program)) << program;
            }
        }
        ef_hardcopyinfo(h);
    }
    // Without a minimum, a nearly empty directory would pass with hardly anything checked.
    EXPECT_GE(files, 10);
}

// An output file is never reached through a link someone else planted; the user's own links are
// followed.
TEST(StreamFilters, OutputsFollowOnlyTheUsersOwnLinks) {
    kestrum_test::TempDir dir;
    const std::string target = dir.file("target");
    {
        // The inner block closes the stream, so the text is in the file before the filter opens
        // it.
        std::ofstream f(target);
        f << "kept";
    }
    const std::string own = dir.file("own");
    ASSERT_EQ(symlink(target.c_str(), own.c_str()), 0);
    FilterRun r = run_filter(hc::hc_numfile_main, "hc_numfile", {own}, "new");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(target), "new");

    // Another user's link is not followed, whoever runs the test: as root, a link made here and
    // given away; otherwise root's own /dev/stdout, which leads to our standard output (a file
    // here while the filters run).
    std::string planted = "/dev/stdout", reached = dir.file("stdout");
    if (geteuid() == 0) {
        planted = dir.file("planted");
        reached = target;
        ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
        // `lchown` changes the link itself; `chown` would follow it and give away the target
        // instead.
        ASSERT_EQ(lchown(planted.c_str(), 12345, 12345), 0);
    }
    // What the reached file has to hold at the end: as root it is the target, with "new" from the
    // run above; otherwise it is a file first created, empty, by the `open` below.
    const std::string before = geteuid() == 0 ? "new" : "";
    // Text still buffered would otherwise be written after descriptor 1 is switched, land in the
    // watched file and spoil the last comparison.
    fflush(stdout);
    const int saved = dup(1);
    // Opened without O_TRUNC, so the "new" already in the target survives, and with O_APPEND, so
    // anything written by mistake is added to it and shows.
    const int sink = open(reached.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(sink, 0);
    ASSERT_EQ(dup2(sink, 1), 1);
    errno = 0;
    const int opened = hc::open_output(planted.c_str(), O_WRONLY, 0);
    // Saved at once, since `close` or any later call may change `errno`.
    const int open_error = errno;
    if (opened >= 0)
        close(opened);
    // Collected now and checked after standard output is restored: a failure message printed in
    // between would go into the watched file.
    std::vector<std::pair<const char *, int>> statuses;
    for (auto [fn, name] : {std::pair<FilterMain, const char *>{hc::hc_numfile_main, "hc_numfile"},
                            std::pair<FilterMain, const char *>{hc::hc_bmp_main, "hc_bmp"}})
        statuses.emplace_back(name, run_filter(fn, name, {planted}, stream(1, 1, {0})).status);
    // Standard output has to be back before the first expectation below, so that its messages
    // reach the real output.
    dup2(saved, 1);
    close(saved);
    close(sink);
    EXPECT_EQ(opened, -1);
    // ELOOP tells a refused link from other failures to open, such as a missing file or lacking
    // permission.
    EXPECT_EQ(open_error, ELOOP);
    for (const auto &[name, status] : statuses)
        EXPECT_EQ(status, 1) << name;
    // Unchanged contents show that neither filter wrote through the link before failing.
    EXPECT_EQ(slurp(reached), before);
}
