// The installed engine over the recording stand-in filter: what the raster stream carries, how
// the filter pipeline and the output program are started and waited for, the statuses a failing
// child gives, the exit codes of a bad command line, the temporary inputs, and the end by a kill
// request. After every run no filter or output program may remain.
#include "print_fixture.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

using ksmhe_test::PrintFixture;

// Judges the installed engine by what its children leave behind: logs with pids and byte counts,
// and a saved copy of the stream. A test writes a control file with fx, runs the engine, then
// checks status, output and logs. GoogleTest builds a new object for each test, so fx is set up
// anew.
class EngineStream : public ::testing::Test {
  protected:
    // Every process a log names has ended.
    void expect_ended(const std::vector<std::string> &logs) {
        // A log without pids passes unnoticed here, so a test that needs a program to have run
        // must show it another way, as the pipeline test does by counting one pid per log.
        for (const std::string &log : logs)
            for (int pid : PrintFixture::logged_pids(fx.file(log)))
                EXPECT_FALSE(PrintFixture::alive(pid)) << log << " names a process left running";
    }
    std::string quoted(const std::string &s) { return kestrum_test::shell_quote(s); }
    // Packs the channels as the saved pixels hold them: channel 0 in bits 16 to 23, channel 1 in
    // bits 8 to 15, channel 2 lowest. Values 1, 2 and 3 give 0x010203.
    uint32_t pixel(int line, int cell) const {
        return static_cast<uint32_t>(ksmhe_test::picture_value(0, line, cell)) << 16 |
               static_cast<uint32_t>(ksmhe_test::picture_value(1, line, cell)) << 8 |
               static_cast<uint32_t>(ksmhe_test::picture_value(2, line, cell));
    }

    // The stream the output program saved is the 8 x 6 picture, unturned.
    void expect_saved_picture() const {
        const auto s = ksmhe_test::read_stream(fx.file("out.stream"));
        ASSERT_TRUE(s.ok);
        EXPECT_EQ(s.across, 8);
        EXPECT_EQ(s.down, 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(s.pixels[static_cast<size_t>(y * 8 + x)], pixel(y, x)) << y << "," << x;
    }

    PrintFixture fx{8, 6};
};

// The header takes 8 bytes and a dot takes 4, so the single dot makes 12.
TEST_F(EngineStream, OneDotStripSendsTwelveBytes) {
    const std::string hc = fx.control_file("one", "hc_record " + fx.file("f.log"), "NONE");
    const auto r = fx.run("-a pic.alg -h " + quoted(hc) + " -D 1,1 -f");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string log = kestrum_test::read_file(fx.file("f.log"));
    EXPECT_NE(log.find("header 1 1\nbytes 12\n"), std::string::npos) << log;
    expect_ended({"f.log"});
}

TEST_F(EngineStream, QuotedShellPipelineRunsItsStagesAndTheOutputProgram) {
    // The bar inside the quotes belongs to sh, which starts both stages itself; splitting the text
    // at that bar would break the quoted argument in two.
    const std::string filter =
        "sh -c 'hc_record " + fx.file("a.log") + " pass | hc_record " + fx.file("b.log") + " pass'";
    const std::string hc = fx.control_file(
        "pipe", filter, "hc_record " + fx.file("o.log") + " save=" + fx.file("out.stream"));
    const auto r = fx.run("-a pic.alg -h " + quoted(hc) + " -D 8,6 -f");
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char *log : {"a.log", "b.log", "o.log"}) {
        EXPECT_EQ(PrintFixture::logged_pids(fx.file(log)).size(), 1u) << log;
        // 8 header bytes and 8 * 6 * 4 bytes of dots make 200. The same count in the three logs
        // shows that nothing was lost or added between the programs.
        EXPECT_NE(kestrum_test::read_file(fx.file(log)).find("bytes 200\nexit 0"),
                  std::string::npos)
            << log;
    }
    expect_saved_picture();
    expect_ended({"a.log", "b.log", "o.log"});
}

TEST_F(EngineStream, WithoutAFilterTheOutputProgramReceivesTheStream) {
    const std::string hc = fx.control_file(
        "none", "NONE", "hc_record " + fx.file("o.log") + " save=" + fx.file("out.stream"));
    const auto r = fx.run("-a pic.alg -h " + quoted(hc) + " -D 8,6 -f -L");
    ASSERT_EQ(r.status, 0) << r.output;
    // Landscape: the header carries the turned sizes and the lines are the turned picture's
    // (a quarter turn anticlockwise: the last column becomes the first line).
    const auto s = ksmhe_test::read_stream(fx.file("out.stream"));
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.across, 6);
    EXPECT_EQ(s.down, 8);
    for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(s.pixels[static_cast<size_t>(j * 6 + i)], pixel(i, 7 - j)) << j << "," << i;
    expect_ended({"o.log"});
}

// The installation's cat, the filter of a device that takes the stream as it is, passes it on.
TEST_F(EngineStream, CatAsTheFilterPassesTheStreamOn) {
    const std::string hc = fx.control_file(
        "cat", "cat", "hc_record " + fx.file("o.log") + " save=" + fx.file("out.stream"));
    const auto r = fx.run("-a pic.alg -h " + quoted(hc) + " -D 8,6 -f");
    ASSERT_EQ(r.status, 0) << r.output;
    expect_saved_picture();
    expect_ended({"o.log"});
}

// Without -i the engine prints the algorithm's page width, as the print window shows it: an
// algorithm without a page size reads as the 8.5 inch page, not the device's 10 inch width.
TEST_F(EngineStream, WithoutAWidthThePageWidthIsPrinted) {
    // At 100 dots per inch the 8.5 inch page gives 850 dots, 2 inches give 200, and 5.08 cm, being
    // 5.08 / 2.54 = 2 inches, give 200 as well.
    const struct {
        const char *words;
        int across;
    } cases[] = {{"", 850}, {" -i 2", 200}, {" -c 5.08", 200}};
    for (const auto &c : cases) {
        const std::string hc = fx.control_file(
            "wide", "NONE", "hc_record " + fx.file("o.log") + " save=" + fx.file("out.stream"),
            1000, 0, 100.0);
        const auto r = fx.run("-a pic.alg -h " + quoted(hc) + c.words);
        ASSERT_EQ(r.status, 0) << c.words << "\n" << r.output;
        const auto s = ksmhe_test::read_stream(fx.file("out.stream"));
        ASSERT_TRUE(s.ok) << c.words;
        EXPECT_EQ(s.across, c.across) << c.words;
        // The height keeps the picture's 8 to 6 shape: 850 * 6 / 8 = 637.5, which no whole number
        // of lines can meet, hence the tolerance of 1.
        EXPECT_NEAR(s.down, c.across * 6.0 / 8.0, 1.0) << c.words;
        expect_ended({"o.log"});
    }
}

// The cases fall into two groups: status 14 when a program started and then ended badly, status 7
// when the pipeline could not be set up from the control file.
TEST_F(EngineStream, FailingChildrenEndTheRunWithTheirStatus) {
    const struct {
        const char *what, *filter, *output;
        int status;
        const char *text;
        const char *unstarted = nullptr; // "f" or "o": the log of a program that may not run
    } cases[] = {
        {"filter that reads the header and ends with 99", "hc_record F read=header exit=99",
         "hc_record O", 14, ""},
        {"filter that ends with 1", "hc_record F exit=1", "hc_record O", 14,
         "hc_record exited with status: 1"},
        {"output program that ends with 3", "hc_record F pass", "hc_record O exit=3", 14,
         "hc_record exited with status: 3"},
        {"neither program", "NONE", "", 7,
         "The hardcopy file names neither a filter nor an output program"},
        {"stage that cannot be split", "hc_record F | hc_record 'open", "hc_record O", 7,
         "Error in argument processing for command: \" hc_record 'open\""},
        {"stage without words", "hc_record F |  ", "hc_record O", 7,
         "Error in argument processing for command"},
        {"program that does not exist", "no_such_hardcopy_filter", "hc_record O", 7,
         "Error in executing pipe command"},
        // A control file names programs of KSMBIN only: never a path, never one on the PATH.
        {"filter named by its path", HC_RECORD_DIR "/hc_record F", "hc_record O", 7,
         "only a program name of the installation may be given, not a path", "f"},
        {"filter found only on the PATH", "hc_on_path F", "hc_record O", 7,
         "Program \"hc_on_path\" not found in ", "f"},
        {"second stage named by its path",
         "sh -c 'hc_record F pass | " HC_RECORD_DIR "/hc_record O'", "NONE", 7,
         "only a program name of the installation may be given, not a path", "o"},
        {"output program named by its path", "hc_record F pass", HC_RECORD_DIR "/hc_record O", 7,
         "only a program name of the installation may be given, not a path", "o"},
        {"output program found only on the PATH", "hc_record F pass", "hc_on_path O", 7,
         "Program \"hc_on_path\" not found in ", "o"},
    };
    // Numbers the control file and both logs of a case, so that a log left by an earlier case
    // cannot be taken for this one's.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string f = fx.file("f" + std::to_string(n) + ".log");
        const std::string o = fx.file("o" + std::to_string(n) + ".log");
        // Puts the log paths in place of the F and O markers: in case 1, the F of "hc_record F
        // exit=1" becomes the path of f1.log. Both loops search from the start again after a
        // replacement, so they would never end if a log path itself held a blank followed by F or
        // O.
        auto fill = [&](std::string s) {
            for (size_t p; (p = s.find(" F")) != std::string::npos;)
                s.replace(p, 2, " " + f);
            for (size_t p; (p = s.find(" O")) != std::string::npos;)
                s.replace(p, 2, " " + o);
            return s;
        };
        const std::string hc =
            fx.control_file("c" + std::to_string(n), fill(c.filter), fill(c.output));
        const auto r = fx.run("-a pic.alg -h " + quoted(hc) + " -D 8,6 -f");
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.text), std::string::npos) << r.output;
        expect_ended({"f" + std::to_string(n) + ".log", "o" + std::to_string(n) + ".log"});
        if (c.unstarted)
            EXPECT_NE(access(fx.file(c.unstarted + std::to_string(n) + ".log").c_str(), F_OK), 0)
                << "the refused program ran";
        ++n;
    }
    // The filter that stopped after the header passed nothing on.
    EXPECT_NE(kestrum_test::read_file(fx.file("f0.log")).find("header 8 6\nbytes 8\n"),
              std::string::npos);
}

TEST_F(EngineStream, CommandLineErrors) {
    const std::string hc = fx.control_file("ok", "hc_record " + fx.file("f.log"), "NONE");
    const struct {
        std::string words;
        int status;
        const char *text;
        const char *unstarted = nullptr; // "f" or "o": the log of a program that may not run
    } cases[] = {
        {"-l x", 17, "ksmhe: Usage: ksmhe -a Algorithm -h Hardcopy [options]\nAlgorithm is"},
        {"-a pic.alg -h " + fx.file("nothere"), 19, "Kestrum hardcopy file '"},
        {"-a missing.alg -h " + quoted(hc), 15, "Kestrum algorithm file 'missing.alg' not found"},
        {"-h " + quoted(hc), 18, "You must specify the algorithm to process"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words);
        const auto r = fx.run(c.words);
        EXPECT_EQ(r.status, c.status) << r.output;
        EXPECT_NE(r.output.find(c.text), std::string::npos) << r.output;
    }
    // The usage lists every switch in its column.
    const auto r = fx.run("-l");
    EXPECT_NE(r.output.find("   -Z flag,Zscale      : Stereo pair generation \n"),
              std::string::npos);
    EXPECT_NE(r.output.find("\tThe -f flag only has an effect when the -r switch is used.\n"),
              std::string::npos);
}

// Gives the engine four inputs to delete: a file and a folder inside the private directory, which
// must go, and two files outside it, which must stay and be named in a message.
TEST_F(EngineStream, TemporaryInputsAreDeletedOnlyInsideThePrivateDirectory) {
    const std::string priv = kestrum_test::take(KSM_get_private_temp_dir()).value_or("");
    ASSERT_FALSE(priv.empty());
    // The private directory is not the fixture's own folder, so the pid keeps test processes that
    // run at the same time from using the same names.
    const std::string tag = std::to_string(getpid());
    const std::string inside = priv + "/ksmhe_test_" + tag + ".alg";
    // Begins with the private directory's path but resolves to its parent, so a check that only
    // compares the beginning of the path would take it for an inside file.
    const std::string escape = priv + "/../ksmhe_test_escape_" + tag;
    const std::string outside = fx.file("keep.kss");
    const std::string cover = priv + "/ksmhe_test_cover_" + tag;
    for (const std::string &p : {inside, escape, outside})
        kestrum_test::write_file(p, "x");
    ASSERT_EQ(mkdir(cover.c_str(), 0700), 0);
    kestrum_test::write_file(cover + "/arc.adf", "x");
    const std::string hc = fx.control_file("ok", "hc_record " + fx.file("f.log"), "NONE");
    const auto r =
        fx.run("-a pic.alg -h " + quoted(hc) + " -D 1,1 -f -H " + quoted(inside) + " -I " +
               quoted(outside) + " -J " + quoted(escape) + " -K " + quoted(cover));
    // A refused deletion is reported in the output but leaves the status at 0.
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(access(inside.c_str(), F_OK), 0);
    EXPECT_NE(access(cover.c_str(), F_OK), 0);
    EXPECT_EQ(access(outside.c_str(), F_OK), 0);
    EXPECT_EQ(access(escape.c_str(), F_OK), 0);
    // The message names the kind of input by its switch: -I is the dataset header, here outside,
    // and -J the data file, here escape.
    EXPECT_NE(r.output.find("Could not delete input dataset header: " + outside + "\n"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("Could not delete input data file: " + escape + "\n"),
              std::string::npos)
        << r.output;
    unlink(escape.c_str());
}

TEST_F(EngineStream, KillRequestWithShowpidEndsChildrenAndDeletesInputs) {
    const std::string priv = kestrum_test::take(KSM_get_private_temp_dir()).value_or("");
    const std::string inside = priv + "/ksmhe_kill_" + std::to_string(getpid()) + ".alg";
    kestrum_test::write_file(inside, "x");
    const std::string f = fx.file("f.log"), o = fx.file("o.log");
    // The filter takes the header and then reads nothing more: the engine stops in its write.
    const std::string hc =
        fx.control_file("stall", "hc_record " + f + " read=header stall", "hc_record " + o);
    std::vector<std::string> env;
    // Copies the environment without KESTRUM, which is set anew below, so that the name occurs
    // once. The 8 compared characters include the equals sign, so longer names with the same
    // beginning stay.
    for (char **e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "KESTRUM=", 8) != 0)
            env.emplace_back(*e);
    env.push_back("KESTRUM=" + ksmhe_test::print_installation());
    env.emplace_back("SHOWPID=1");
    // Holds pointers into the strings of env, so env must be complete before this point: a later
    // push_back could move the strings and leave the pointers dangling.
    std::vector<char *> envp;
    for (auto &s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    // The engine is started directly, so pid is its own and the signal goes to it. 400 x 400 dots
    // make 400 * 400 * 4 + 8 = 640008 bytes, far more than a pipe commonly holds, so the write has
    // to block once the filter stops reading.
    std::vector<std::string> words = {kestrum_test::installed_binary("ksmhe"),
                                      "-a",
                                      fx.file("pic.alg"),
                                      "-h",
                                      hc,
                                      "-D",
                                      "400,400",
                                      "-f",
                                      "-H",
                                      inside};
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    ksm_pid pid = 0;
    char msg[512];
    // The engine prints in the fixture's folder, where the control file's logs are.
    char *here = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(fx.dir().path().c_str()), 0);
    const int started =
        ksm_forkexecvpe(&pid, nullptr, nullptr, nullptr, msg, sizeof msg, argv.data(), envp.data());
    // Goes back before the start is judged: an ASSERT that failed first would leave the tests that
    // follow in the wrong folder.
    EXPECT_EQ(chdir(here), 0);
    std::free(here);
    ASSERT_EQ(started, 0) << msg;
    // The steady clock is not moved by changes of the system time, and the limit keeps a filter
    // that never logs its header from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (kestrum_test::read_file(f).find("header 400 400") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(kestrum_test::read_file(f).find("header 400 400"), std::string::npos);
    // The logged header only shows that the stream has begun; the pause gives the engine time to
    // fill the pipe and block.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(static_cast<pid_t>(pid), SIGTERM);
    int status = -1;
    ASSERT_EQ(KSM_waitpid(pid, &status, -1), pid);
    EXPECT_EQ(status, 1);
    EXPECT_NE(access(inside.c_str(), F_OK), 0);
    expect_ended({"f.log", "o.log"});
}

} // namespace
