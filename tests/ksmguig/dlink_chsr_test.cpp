// The dynamic-link chooser: kinds and words of chooser strings, chooser and list programs of a
// test KSMBIN, their failures, names that are not plain program names, batch scripts, and the
// information dialog.
#include "dlink_words.h"
#include "glue_fixture.h"
#include "ksmguig/dlink_chsr.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>

#include <string>
#include <vector>

using kestrum_test::TempDir;
using kestrum_test::write_file;

namespace {

// The test KSMBIN, set before the library first asks for it (it remembers the answer), and an
// installation that declares its programs, all but kstest_undeclared.
const std::string &ksmbin() {
    // The directory is a function-local static declared before the path, so it exists when the
    // initialiser writes into it and stays until the program ends. The initialiser runs once,
    // which keeps the environment fixed however often the function is called.
    static TempDir dir;
    static const std::string path = [] {
        // Puts a shell header before the body and sets the mode after writing, since a script has
        // to be executable to be started by name.
        auto script = [](const char *name, const std::string &body) {
            std::string p = dir.file(name);
            write_file(p, "#!/bin/sh\n" + body);
            chmod(p.c_str(), 0755);
        };
        // "$*" joins the words with single spaces, so the words -d and abc come out as "-d abc"
        // and a newline. The output therefore shows which words the program was given.
        script("kstest_pick", "printf '%s\\n' \"$*\"\n");
        // An empty line and a last piece without a newline. The list test expects the rows "a" and
        // "b", so neither of these two is offered.
        script("kstest_list", "printf 'a\\n\\nb\\ntail'\n");
        script("kstest_fail", "echo oops >&2\nexit 3\n");
        script("kstest_quiet", "exit 0\n");
        // Runs far longer than any test waits, so its process is still alive when a test looks at
        // the pid.
        script("kstest_slow", "sleep 30\n");
        // The pause splits the output into two writes a second apart. Code that took the first
        // piece for the whole answer would report "first ".
        script("kstest_late", "printf 'first '\nsleep 1\nprintf 'second\\n'\n");
        // Leaves a file behind when it runs. It is executable and lies beside the others, so the
        // missing declaration is what sets it apart.
        script("kstest_undeclared", "touch \"$1\"\n");
        // The 1 at the end replaces a value already in the environment. setenv copies its
        // arguments, so the temporary string may go at the end of the statement.
        setenv("KESTRUM",
               kestrum_test::installation_declaring({"kstest_pick", "kstest_list", "kstest_fail",
                                                     "kstest_quiet", "kstest_slow", "kstest_late"})
                   .c_str(),
               1);
        setenv("KSMBIN", dir.path().c_str(), 1);
        return dir.path();
    }();
    return path;
}
// Set when the program starts: other tests of the program may make the library ask first.
[[maybe_unused]] const std::string &ksmbin_at_start = ksmbin();

// Global because the notify is a plain function and the wait conditions capture nothing. SetUp
// empties it, so values of one test do not reach the next.
struct Heard {
    std::vector<std::string> values;
} heard;

// Adds " (cancel)" when chosen is 0: the value "b" is then recorded as "b (cancel)". A test that
// compares with the plain text thus checks the flag as well.
int take(g_dlink_chsr_info *, const char *value, void *, int chosen) {
    heard.values.push_back(std::string(value ? value : "(null)") + (chosen ? "" : " (cancel)"));
    return 1;
}

// Turns a null text into an empty string, so that tests can search it or print it without a check
// of their own.
std::string error_text() {
    const char *t = KSS_error_text();
    return t ? t : "";
}

// Closes and frees what a test opened, so a test may end, or fail an assertion, with a chooser
// still open.
class DlinkChsr : public testing::Test {
  protected:
    void SetUp() override {
        glue_test::start();
        ksmbin();
        heard.values.clear();
    }
    void TearDown() override {
        // The current chooser may be one of the infos freed next, so it is closed first. In the
        // other order the library would be closing a chooser whose info is gone.
        g_dlink_chsr_close();
        for (g_dlink_chsr_info *i : infos)
            g_dlink_chsr_free_info(i);
        glue_test::pump(10);
    }
    // Records the info for TearDown, which frees it. A test must not free it itself, but may open
    // the same info several times.
    g_dlink_chsr_info *make(const char *chooser, const char *value = "") {
        g_dlink_chsr_info *i = g_dlink_chsr_create_info(chooser, "Link", value, &take, nullptr);
        infos.push_back(i);
        return i;
    }
    std::vector<g_dlink_chsr_info *> infos;
    glue_test::NoticeLog notices;
};

// Works on strings alone, so it needs neither the fixture nor a running interface.
TEST(DlinkWords, KindsAndWordsOfChooserStrings) {
    struct Kind {
        const char *chooser;
        // The prefix decides and its case does not matter: "$$alg" and "$$ALGORITHM" both give 4.
        // A null and an empty string give 1, and "*.tif", which begins with neither a dot nor a
        // dollar, counts as a program like "prog -a".
        int kind;
    } kinds[] = {{nullptr, 1},       {"", 1},           {".TIFF", 2},
                 {".*", 8},          {"$$alg", 4},      {"$$ALGORITHM", 4},
                 {"$$chooser=x", 6}, {"$$Script=s", 7}, {"$5", 3},
                 {"$", 3},           {"prog -a", 5},    {"*.tif", 5}};
    for (const Kind &k : kinds)
        EXPECT_EQ(g_dlink_chsr_dlink_type(k.chooser), k.kind) << (k.chooser ? k.chooser : "null");

    // Spaces and tabs part words, and a quoted part is a word of its own, even when empty or when
    // text follows at once: "a"b gives two words. Inside quotes \t and \" are escapes, and a quote
    // left open runs to the end. $DEFAULT is replaced in any case of letters.
    struct Words {
        const char *text;
        std::vector<std::string> words;
    } words[] = {
        {"pick -d $default  ", {"pick", "-d", "abc"}},
        {"$DEFAULT $Default", {"$DEFAULT", "abc"}}, // the program itself is never replaced
        {"   \t ", {}},
        {"p \"a b\" \"\" c", {"p", "a b", "", "c"}},
        {"p \"x\\ty\\\"z\"", {"p", "x\ty\"z"}},
        {"p \"open to the end", {"p", "open to the end"}},
        {"p \"a\"b", {"p", "a", "b"}},
    };
    for (const Words &w : words)
        EXPECT_EQ(ksmguig::dlink_words(w.text, "abc"), w.words) << w.text;
}

TEST_F(DlinkChsr, AChooserProgramsWholeOutputBecomesTheValue) {
    // The keyword is typed in capitals here. The program echoes its words, so the value shows
    // $DEFAULT replaced by "abc", and the newline at its end shows that the output is not trimmed.
    g_dlink_chsr_info *i = make("$$CHOOSER=kstest_pick -d $DEFAULT", "abc");
    // A result of 0 means that the program was started. Its value comes later through the notify,
    // hence the wait below.
    ASSERT_EQ(g_dlink_chsr_open(i), 0) << error_text();
    EXPECT_EQ(g_dlink_chsr_get_chsr(), i);
    ASSERT_TRUE(glue_test::wait_for([] { return !heard.values.empty(); }));
    EXPECT_EQ(heard.values, std::vector<std::string>{"-d abc\n"});
    EXPECT_STREQ(i->value, "-d abc\n");
    EXPECT_EQ(g_dlink_chsr_get_chsr(), nullptr);

    // Output that comes in pieces while the program runs is all gathered.
    heard.values.clear();
    g_dlink_chsr_info *late = make("$$CHOOSER=kstest_late");
    ASSERT_EQ(g_dlink_chsr_open(late), 0);
    // The script sleeps for a second between its two pieces, so this wait is given a longer limit.
    ASSERT_TRUE(glue_test::wait_for([] { return !heard.values.empty(); }, 10000));
    EXPECT_EQ(heard.values, std::vector<std::string>{"first second\n"});

    // No output: closed without a value and without a notice.
    heard.values.clear();
    g_dlink_chsr_info *quiet = make("$$CHOOSER=kstest_quiet", "kept");
    ASSERT_EQ(g_dlink_chsr_open(quiet), 0);
    // There is no notify to wait for when nothing was printed, so the end of the run is seen by
    // the current chooser becoming null.
    ASSERT_TRUE(glue_test::wait_for([] { return g_dlink_chsr_get_chsr() == nullptr; }));
    // Leaves time for a late notify or notice to arrive. Without it the checks below could pass
    // too early.
    glue_test::pump(300);
    EXPECT_TRUE(heard.values.empty());
    EXPECT_TRUE(notices.texts().empty());
    EXPECT_STREQ(quiet->value, "kept");
}

TEST_F(DlinkChsr, AListProgramsNonEmptyLinesAreOffered) {
    // Without the "$$CHOOSER=" prefix the string is of kind 5, and the program's lines are offered
    // in a dialog instead of becoming the value.
    g_dlink_chsr_info *i = make("kstest_list", "old");
    ASSERT_EQ(g_dlink_chsr_open(i), 0) << error_text();
    // The dialog pointer can still be null while the program runs, so it is tested before it is
    // asked whether it is open.
    ASSERT_TRUE(glue_test::wait_for(
        [] { return g_dlink_chsr_list_dialog() && vwindowIsOpen(g_dlink_chsr_list_dialog()); }));
    auto *list = static_cast<vlistview *>(
        g_item_plus(g_dlink_chsr_list_dialog(), "list_chooser", __FILE__, __LINE__));
    ASSERT_TRUE(list);
    ASSERT_EQ(vlistviewGetRowCount(list), 2);
    EXPECT_STREQ(vlistviewGetCellText(list, 0, 0), "a");
    EXPECT_STREQ(vlistviewGetCellText(list, 1, 0), "b");
    EXPECT_EQ(g_dlink_chsr_get_chsr(), i);
    vlistviewSelectRow(list, 1, 1);
    vbuttonPress(
        static_cast<vbutton *>(g_item_plus(g_dlink_chsr_list_dialog(), "ok", __FILE__, __LINE__)));
    // Checked without a wait: the value is expected to be handed over while the button press is
    // being handled.
    EXPECT_EQ(heard.values, std::vector<std::string>{"b"});
    EXPECT_FALSE(vwindowIsOpen(g_dlink_chsr_list_dialog()));
    EXPECT_EQ(g_dlink_chsr_get_chsr(), nullptr);
}

TEST_F(DlinkChsr, AFailingProgramIsReportedWithItsStatusAndErrorOutput) {
    g_dlink_chsr_info *i = make("$$CHOOSER=kstest_fail");
    // The program itself starts, so opening succeeds. The exit status is known later and arrives
    // as a notice, not as a result of this call.
    ASSERT_EQ(g_dlink_chsr_open(i), 0);
    ASSERT_TRUE(glue_test::wait_for([&] { return !notices.texts().empty(); }));
    // The status line comes first and the error output follows on the next line, so "exit 3" with
    // "oops" gives "status: 3\noops".
    EXPECT_NE(notices.texts()[0].find("g_dlink_chsr exited with status: 3\noops"),
              std::string::npos)
        << notices.texts()[0];
    EXPECT_TRUE(heard.values.empty());
    EXPECT_EQ(g_dlink_chsr_get_chsr(), nullptr);
}

TEST_F(DlinkChsr, OnlyPlainProgramNamesOfKsmbinStart) {
    // A marker that any started program would leave behind.
    TempDir work;
    const std::string marker = work.file("ran");
    struct Case {
        std::string chooser;
        const char *says;
    } cases[] = {
        {"$$CHOOSER=/bin/touch " + marker, "/bin/touch"},
        {"$$CHOOSER=../bin/touch " + marker, "../bin/touch"},
        {"$$CHOOSER=. " + marker, "\".\""},
        {"$$CHOOSER=touch " + marker, "touch"}, // on the PATH, not in KSMBIN
        {"/bin/touch " + marker, "/bin/touch"},
        {"$$CHOOSER=   ", "No dynamic link chooser program specified"},
        {"$$CHOOSER=", "No dynamic link chooser program specified"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chooser);
        g_dlink_chsr_info *i = make(c.chooser.c_str());
        // Refusal shows in three places: the result 12, an error text that names the cause, and a
        // pid of -1 with no current chooser.
        EXPECT_EQ(g_dlink_chsr_open(i), 12);
        EXPECT_NE(error_text().find(c.says), std::string::npos) << error_text();
        EXPECT_EQ(g_dlink_chsr_get_chsr(), nullptr);
        EXPECT_EQ(i->pid, -1);
    }
    // Gives a program started by mistake time to create the marker before its absence is checked.
    glue_test::pump(300);
    EXPECT_FALSE(std::filesystem::exists(marker));
    // 50 words are taken, 51 are not.
    std::string words = "$$CHOOSER=kstest_slow";
    // The program name is the first word and the loop adds 49 more, for k from 1 to 49, which
    // makes exactly 50.
    for (int k = 1; k < 50; ++k)
        words += " w";
    EXPECT_EQ(g_dlink_chsr_open(make(words.c_str())), 0) << error_text();
    // One more " w" makes 51 words, which must be turned down as a whole, not cut to 50.
    EXPECT_EQ(g_dlink_chsr_open(make((words + " w").c_str())), 12);
    EXPECT_NE(error_text().find("exceeds internal limits"), std::string::npos);
}

// A chooser string from data may name only a chooser program the installation declares: one
// that reaches the compiler with words of the data's choosing, or any other program of KSMBIN,
// starts nothing and says why.
TEST_F(DlinkChsr, DataStartsOnlyChooserProgramsTheInstallationDeclares) {
    TempDir work;
    const std::string marker = work.file("ran");
    const std::string alg = work.file("view.alg");
    const std::string chooser = "$$CHOOSER=ksm_compile_so @resp o.o l.so $DEFAULT";
    // The strings go through the algorithm reader, so the chooser and the dataset arrive the way
    // data brings them. Dataset is the marker's path, which is what $DEFAULT would stand for.
    kestrum_test::write_file(alg, "Algorithm Begin\n\tVersion\t\t= \"7.1\"\n"
                                  "\tCoordinateSpace Begin\n\t\tDatum\t= \"RAW\"\n"
                                  "\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
                                  "\tCoordinateSpace End\n\tTopLeftCorner Begin\n"
                                  "\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n\tTopLeftCorner End\n"
                                  "\tBottomRightCorner Begin\n\t\tMetersX\t= 6\n"
                                  "\t\tMetersY\t= 4\n\tBottomRightCorner End\n\tSurface Begin\n"
                                  "\t\tStream Begin\n\t\t\tType\t\t= DynamicLink\n"
                                  "\t\t\tDataset\t\t= \"" +
                                      marker +
                                      "\"\n"
                                      "\t\t\tFilterProgramName\t= \"kstest_pick\"\n"
                                      "\t\t\tFileExtent\t= \"" +
                                      chooser +
                                      "\"\n"
                                      "\t\tStream End\n\tSurface End\nAlgorithm End\n");
    Algorithm *a = nullptr;
    ASSERT_EQ(eg_algorithm(&a, alg.c_str()), 0) << error_text();
    ASSERT_TRUE(a->surfaces && a->surfaces->streams);
    const Stream *layer = a->surfaces->streams;
    // Makes sure the reader left the chooser string unchanged. Otherwise the refusal below would
    // be that of some other text.
    ASSERT_STREQ(layer->FileExtent, chooser.c_str());
    struct stat st {};
    EXPECT_NE(stat(kestrum_test::installed_binary("ksm_compile_so").c_str(), &st), 0)
        << "the compiler script is not a program of KSMBIN";
    // The undeclared program is tried in both forms, with the "$$CHOOSER=" prefix and as a list
    // program, since both start a program and have to pass the same check.
    for (const std::string &c :
         {std::string(layer->FileExtent), "$$CHOOSER=kstest_undeclared " + marker,
          "kstest_undeclared " + marker}) {
        SCOPED_TRACE(c);
        g_dlink_chsr_info *i = make(c.c_str(), layer->Dataset);
        EXPECT_EQ(g_dlink_chsr_open(i), 12);
        EXPECT_NE(error_text().find("refused: the installation does not declare it"),
                  std::string::npos)
            << error_text();
        EXPECT_EQ(i->pid, -1);
    }
    // layer points into this algorithm, so it is freed after the loop that reads layer->Dataset.
    ef_algorithm(a);
    glue_test::pump(300);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_TRUE(notices.texts().empty());
    // A declared chooser program still runs with the data's words.
    g_dlink_chsr_info *pick = make("$$CHOOSER=kstest_pick -d $DEFAULT", "abc");
    ASSERT_EQ(g_dlink_chsr_open(pick), 0) << error_text();
    ASSERT_TRUE(glue_test::wait_for([] { return !heard.values.empty(); }));
    EXPECT_EQ(heard.values, std::vector<std::string>{"-d abc\n"});
}

TEST_F(DlinkChsr, OpeningAnotherChooserEndsTheRunningProgram) {
    g_dlink_chsr_info *slow = make("$$CHOOSER=kstest_slow");
    ASSERT_EQ(g_dlink_chsr_open(slow), 0);
    // Kept because opening again gives the info a new pid, and the old one is needed to ask
    // whether that process has gone.
    const int first = slow->pid;
    ASSERT_GT(first, 0);
    // The same chooser again starts afresh.
    ASSERT_EQ(g_dlink_chsr_open(slow), 0);
    EXPECT_NE(slow->pid, first);
    // Signal 0 sends nothing and merely asks whether the process exists. An ended child that has
    // not been waited for still counts as existing, so this also requires that it was reaped.
    EXPECT_NE(kill(first, 0), 0) << "the first run still lives";
    // Another chooser ends it.
    const int second = slow->pid;
    // A single dollar makes the rest of the string the value: "$fixed" gives "fixed". No program
    // runs, yet the running one must end because there is one current chooser.
    g_dlink_chsr_info *fixed = make("$fixed");
    ASSERT_EQ(g_dlink_chsr_open(fixed), 0);
    EXPECT_EQ(slow->pid, -1);
    EXPECT_NE(kill(second, 0), 0);
    EXPECT_EQ(g_dlink_chsr_get_chsr(), fixed);
    // The fixed parameter is the value, shown without calling the notify.
    EXPECT_STREQ(fixed->value, "fixed");
    auto *text = static_cast<vtextitem *>(
        g_item_plus(g_dlink_chsr_info_dialog(), "msg_text", __FILE__, __LINE__));
    EXPECT_STREQ(vtextitemGetText(text), "This dynamic link uses the fixed parameter \"fixed\", so "
                                         "no user input is required to set up the link.");
    EXPECT_TRUE(heard.values.empty());
    // The file chooser opening for something else closes the current chooser.
    g_dlink_chsr_close();
    EXPECT_EQ(g_dlink_chsr_get_chsr(), nullptr);
    EXPECT_FALSE(vwindowIsOpen(g_dlink_chsr_info_dialog()));
}

// The engine's two callbacks are lambdas without captures, so what they record has to live outside
// the test.
int g_runs = 0;
std::vector<std::string> g_script_words;
std::vector<int> g_stopped;
g_dlink_script_done g_done = nullptr;

TEST_F(DlinkChsr, BatchScriptsRunThroughTheMainProgramsEngine) {
    g_dlink_chsr_info *s = make("$$SCRIPT=pick.ksb $DEFAULT", "v");
    // No engine has been set at this point, so the script chooser must fail with a text that says
    // so instead of calling a null pointer.
    EXPECT_EQ(g_dlink_chsr_open(s), 12);
    EXPECT_NE(error_text().find("batch script function pointers have not been initialized"),
              std::string::npos);
    g_chsr_dlink_be_init(
        [](int argc, char **argv, g_dlink_script_done done) {
            // Copies the words into strings, so that the later comparison does not depend on how
            // long the caller keeps argv.
            g_script_words.assign(argv, argv + argc);
            g_done = done;
            // The run number handed back counts from 1. The library keeps it in run_id and matches
            // an answer against it.
            return ++g_runs;
        },
        [](int id) { g_stopped.push_back(id); });
    EXPECT_EQ(g_dlink_chsr_open(make("$$SCRIPT=../x.ksb")), 12);
    EXPECT_EQ(g_runs, 0) << "a script named by a path is never run";
    ASSERT_EQ(g_dlink_chsr_open(s), 0);
    EXPECT_EQ(g_script_words, (std::vector<std::string>{"pick.ksb", "v"}));
    EXPECT_EQ(g_dlink_chsr_get_chsr(), s);
    // An answer of another run is not taken.
    EXPECT_EQ(g_done(99, 0, strsave("no")), 1);
    EXPECT_TRUE(heard.values.empty());
    // Opening the info again starts another run with a new number, and the answer below carries
    // that number from s->run_id.
    ASSERT_EQ(g_dlink_chsr_open(s), 0);
    EXPECT_EQ(g_done(s->run_id, 0, strsave("answer")), 1);
    EXPECT_EQ(heard.values, std::vector<std::string>{"answer"});
    EXPECT_EQ(g_dlink_chsr_get_chsr(), nullptr);
    // The callbacks are global to the library, so they are withdrawn before another test can run
    // through them.
    g_chsr_dlink_be_init(nullptr, nullptr);
}

} // namespace
