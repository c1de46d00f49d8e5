// The batch language run whole: lexer, values and variables, the parser and program structure,
// expressions and assignment.
#include "batch_script.h"
#include "be_host_entries.h"
#include "be_lexer.h"
#include "be_system_command.h"

#include "kestrum/platform/environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using batch_test::run_text;
using batch_test::var;

namespace {

// The variables of a run stay readable until be_run_release, so a test can look at them after
// run_text returns. Releasing in TearDown also covers tests that leave early through an ASSERT.
class BatchLanguage : public ::testing::Test {
  protected:
    kestrum_test::TempDir dir;
    void TearDown() override { be_run_release(); }
};

// Each case: an assignment's right-hand side and what $r holds afterwards.
struct ValueCase {
    const char *rhs;
    // Written as var() gives it: a letter for the kind, a colon and the value, with n for numbers,
    // s for strings and c for colours. An unset variable reads as none, which is how a case says
    // that its assignment never took place.
    const char *expected;
};

TEST_F(BatchLanguage, ValuesFollowTheOperatorRules) {
    // Some rules are easy to miss. The operands of % are cut to whole numbers first, so 7.9 % 2.5
    // is 7 % 2 = 1, and the sign follows the left side. SQRT and ! bind tighter than the
    // arithmetic after them: SQRT 16 * 2 is 4 * 2, and ! 0 + 1 is 1 + 1. Strings compare by
    // character code, so "B" (66) comes before "a" (97). COLOURVAL clamps, 300 to 255 and -5 to 0,
    // unlike the bare numbers of SET BACKGROUND, which wrap. An unknown escape such as \q keeps
    // its backslash.
    const ValueCase cases[] = {
        {"\"abc\" + 1.5", "s:abc1.5"},
        {"\"x\" + 1 / 3", "s:x0.3333333333"},
        {"\"x\" + 0.25", "s:x0.25"},
        {"\"n\" + 3", "s:n3"},
        {"\"a\" + \"b\"", "s:ab"},
        {"FORMAT 2.5 0", "s:3"},
        {"FORMAT 1.23456 2", "s:1.23"},
        {"FORMAT 2 2", "s:2"},
        {"FORMAT 1.5 3", "s:1.5"},
        {"7.9 % 2.5", "n:1"},
        {"-7 % 3", "n:-1"},
        {"POW 2 10", "n:1024"},
        {"POW 2", "n:0"},
        {"SQRT 16 * 2", "n:8"},
        {"! 0 + 1", "n:2"},
        {"\"B\" < \"a\"", "n:1"},
        {"\"ab\" < \"abc\"", "n:1"},
        {"\"b\" >= \"b\"", "n:1"},
        {"0 AND 1", "n:0"},
        {"0 OR 2", "n:1"},
        {"! 0", "n:1"},
        {"5-3", "n:5"}, // two literals: the assignment runs, then the stray -3 is a syntax error
        {"5 - 3", "n:2"},
        {"1 + 2 * 3", "n:7"},
        {"(1 + 2) * 3", "n:9"},
        {"1.5e3", "n:1500"},
        {"0 / 5", "n:0"},
        {"RED == RED", "n:1"},
        {"PSEUDOCOLOR == RGB", "n:0"},
        {"1 == 1 AND 2 != 3", "n:1"},
        {"ON + TRUE + OFF + FALSE", "n:2"},
        {"COLOURVAL 300, -5, 12.9", "c:255,0,12"},
        {"1, 2, 3", "c:1,2,3"},
        {"COLOURVAL \"10,20,30\"", "c:10,20,30"},
        {"MIN 3 2", "n:2"},
        {"MAX 3 3", "n:3"},
        {"MIN 3 \"x\"", "none"},
        {"1.5 + \"a\"", "none"},
        {"SQRT \"x\"", "none"},
        {"FILENAME \"/a/b.txt\"", "s:b.txt"},
        {"FILEEXT \"/a/b.txt\"", "s:.txt"},
        {"GET NATIVE FILE SEP", "s:/"},
        {"GET NATIVE PATH SEP", "s:;"},
        {"GET ENGLISH FILE SEP", "s:/"},
        {"GET VERSION_STRING", "s:7.1"},
        {"GET VERSION_NUMBER", "n:7.1"},
        {"GET SCREEN WIDTH + GET SCREEN HEIGHT", "n:2304"},
        {"BUILD FILE PATH \"/a\" \"b\" \"c\"", "s:/a/b/c"},
        {"'\\n'", "s:\\n"},
        {"\"a\\\"b\"", "s:a\"b"},
        {"\"a\\qb\"", "s:a\\qb"},
        {"\"t\\tn\\n\"", "s:t\tn\n"},
    };
    for (const ValueCase &c : cases) {
        // The result of the run is not checked, because several cases stop with an error on
        // purpose and only the variable counts.
        run_text(dir, std::string("$r = ") + c.rhs + "\n");
        EXPECT_EQ(var("$r"), c.expected) << c.rhs;
    }
}

// FORMAT and string plus number against printf: the number rounded half up to the decimals,
// written with "%.*f" and its trailing zeros dropped; number constants read as strtod reads them.
TEST_F(BatchLanguage, NumberTextsMatchPrintf) {
    // Computes the expected text separately from the interpreter, with the C library's own printf.
    auto reference = [](double x, int decimals) {
        // With 400 decimals the scale itself overflows to infinity, and 1e300 with 10 decimals
        // overflows when multiplied. In both cases the number goes to printf unrounded, as
        // rounding would turn it into infinity or NaN.
        const double scale = std::pow(10.0, decimals);
        double r = x;
        if (std::isfinite(scale) && scale != 0 && std::isfinite(x * scale))
            r = std::floor(x * scale + 0.5) / scale;
        if (!std::isfinite(r))
            r = x;
        // Large enough for the longest text possible here: a sign, 309 digits, the point, 1100
        // decimals and the terminator.
        std::vector<char> buf(2000);
        snprintf(buf.data(), buf.size(), "%.*f", decimals > 1100 ? 1100 : decimals, r);
        std::string t = buf.data();
        // Only decimals are stripped: "2.00" shrinks to "2." and then to "2", and the loop cannot
        // go past the point into the whole digits. For a negative count printf writes six
        // decimals, and those zeros must stay.
        if (decimals > 0 && t.find('.') != std::string::npos) {
            while (t.back() == '0')
                t.pop_back();
            if (t.back() == '.')
                t.pop_back();
        }
        return t;
    };
    const struct {
        const char *literal;
        double value;
    } numbers[] = {{"4285714.2857142857", 4285714.2857142857},
                   {"-0.000123456789", -0.000123456789},
                   {"1.0e300", 1e300},
                   {"+2.675", 2.675},
                   {"0.1", 0.1},
                   {"-1.0e-320", -1e-320},
                   {"123456789012.5", 123456789012.5},
                   {".5e1", 5.0}};
    // 17 and 30 go beyond the digits a double holds exactly, 400 overflows the scale, and -3
    // rounds to whole thousands.
    const int decimals[] = {0, 1, 2, 3, 10, 17, 30, 400, -3};
    for (const auto &n : numbers)
        for (int d : decimals) {
            const auto run =
                run_text(dir, std::string("$r = FORMAT ") + n.literal + " " + std::to_string(d) +
                                  "\n$s = \"v\" + " + n.literal + "\n");
            EXPECT_EQ(var("$r"), "s:" + reference(n.value, d))
                << n.literal << " " << d << run.failure;
            // Joining a number to a string always uses ten decimals, whatever FORMAT was asked for
            // on the line before.
            EXPECT_EQ(var("$s"), "s:v" + reference(n.value, 10)) << n.literal;
        }
    // A constant too large for a double is no syntax error: it reads as infinity and is written as
    // inf or -inf.
    const auto run = run_text(dir, "$r = 1.0e999\n$s = \"\" + -1.e999\n");
    EXPECT_EQ(var("$r"), "n:inf") << run.failure;
    EXPECT_EQ(var("$s"), "s:-inf") << run.failure;
}

// Each case: a script and the start of the report that stops it.
struct StopCase {
    const char *script;
    const char *report;
};

TEST_F(BatchLanguage, StopsReportTheirTextAndPlace) {
    const std::string file = dir.file("script.ksb");
    // The quoted token after "near" is the one the parser had reached, which is often the line
    // end. An empty script has no token, so its report is the bare "parse error". A modulus of 0.5
    // is cut to 0 and counts as division by zero. A variable holding a layer type cannot turn into
    // a string, although a string may turn into a number. A negative size and the NaN of SQRT -1
    // are both refused with the "too large" text.
    const StopCase cases[] = {
        {"$a = 1\n$a = = 1\n", "parse error - near: \"=\" on line 2 of file \""},
        {"", "parse error\n"},
        {"$x += 1\n", "parse error - near: \"+=\""},
        {"$x = 1 / 0\n", "divide by zero"},
        {"$x = 1 % 0\n", "divide by zero"},
        {"$x = 1 % 0.5\n", "divide by zero"},
        {"$t = RED\n$t = \"s\"\n", "Attempt to change variable type"},
        {"INCLUDE 5\n", "Include must be a file name"},
        {"INCLUDE \"no_such_include\"\n", "Include file could not be opened"},
        {"{\n", "Invalid character - near: \"{\""},
        {"$x = .\n", "Invalid character"},
        {"loop :\n", "parse error - near: \"loop\""},
        {"'ab'\n", "Invalid character"},
        {"$x = $nothing\n", "undefined variable \"$nothing\" accessed"},
        {"$a[1] = 1\n$x = $a[x][2]\n", "undefined array or array element \"$a[x][2]\" accessed"},
        {"$x = 1 == \"1\"\n", "Logical operations must be performed on objects of the same type"},
        {"$x = RED > RED\n", "\">\" Operation is not valid on this type"},
        {"$x = 2 ACTIVE\n", "Cannot test if layer active on non-Layer or non-Surface object"},
        {"$x = GETENV 5\n", "Environment variable name must be a string"},
        {"$x = FORMAT \"a\" 2\n", "Format values must be numbers"},
        {"$x = LAYER\n", "No Current Layer"},
        {"$x = WINDOW\n", "No Current Window"},
        {"EXIT \"a\" 3\n", "Not a valid exit syntax"},
        {"IF 5 EXISTS THEN GOTO x\n", "File name must be a string"},
        {"SETENV 5 \"x\"\n", "Environment variable name must be a string"},
        {"SETENV \"A\" RED\n", "Environment variable value must be a string or number"},
        {"SETENV \"KSMBIN\" \"/tmp\"\n", "Environment variable KSMBIN cannot be changed"},
        {"$x = GET 5 COLOR_RED\n", "Cannot get color component of non-color object."},
        {"$x = GET 5 SIZE\n", "File name must be a string"},
        {"$x = GET \"/no/such/file\" SIZE\n", "File does not exist"},
        {"$a = NEW ALGORITHM\nGO $a 10 -5\n", "Algorithm size is too large"},
        {"$a = NEW ALGORITHM\nGO $a 10 SQRT -1\n", "Algorithm size is too large"},
        {"$a = NEW ALGORITHM\nGO $a (SQRT -1) 10\n", "Algorithm size is too large"},
        // A stop found at the line end that closes a statement names the statement's line.
        {"$a = 1\n$z = 1 / 0\n\n", "divide by zero - near: \"\n\" on line 2 of file \""},
        {"\nPRINTLN 1 % 0 # why\n", "divide by zero - near: \"\n\" on line 2 of file \""},
        {"\nIF 5 EXISTS THEN GOTO x\n",
         "File name must be a string - near: \"\n\" on line 2 of file \""},
        {"\nSYSTEM 5\n", "System command must be a string - near: \"\n\" on line 2 of file \""},
        {"$f = NEW CONVOLUTION FILTER\nSAVE $f 5\n",
         "Filter file name must be a string - near: \"\n\" on line 2 of file \""},
        {"$a = NEW ALGORITHM\nGO $a 10 -5\n",
         "Algorithm size is too large - near: \"\n\" on line 2 of file \""},
        {"$l = NEW RED LAYER\nTURN $l \"x\"\n",
         "Layer-shading must be ON/OFF - near: \"\n\" on line 2 of file \""},
        {"\nEXIT \"a\" 3\n", "Not a valid exit syntax - near: \"\n\" on line 2 of file \""},
        {"\n$m = LOAD ALGORITHM \"/no/such/dir/m.alg\"\n",
         "Could not create FileSpec for Load Algorithm: \"/no/such/dir/m.alg\" does not exist - "
         "near: \"\n\" on line 2 of file \""},
    };
    for (const StopCase &c : cases) {
        const batch_test::Run r = run_text(dir, c.script);
        EXPECT_EQ(r.result, 1) << c.script;
        EXPECT_EQ(r.output.rfind(c.report, 0), 0u) << c.script << " gave " << r.output;
        // The report goes to two places, the print hook and the stored failure text, and both must
        // carry the same words.
        EXPECT_EQ(r.failure, r.output) << c.script;
        // A stop in the middle of a script must still close its source; a depth left above 0 would
        // carry over into the next run.
        EXPECT_EQ(be_source_depth(), 0) << c.script;
    }
    // The whole report of a located stop.
    const batch_test::Run r = run_text(dir, "$a = 1\n$a = = 1\n");
    // Compared in full once, to fix the end of the report too: the quoted path, the full stop and
    // the line end.
    EXPECT_EQ(r.output, "parse error - near: \"=\" on line 2 of file \"" + file + "\".\n");
}

TEST_F(BatchLanguage, ColourFormsOfOtherKindsAbandonSilently) {
    // Both scripts parse, but the colour cannot be built: one has a string as a component, the
    // other a single number. The run fails with result 1 and gives no text at all, so a caller
    // cannot count on a report for each failure.
    for (const char *script : {"$c = COLOURVAL 1, \"2\", 3\n", "$c = COLOURVAL 5\n"}) {
        const batch_test::Run r = run_text(dir, script);
        EXPECT_EQ(r.result, 1) << script;
        EXPECT_EQ(r.output, "") << script;
        EXPECT_EQ(r.failure, "") << script;
    }
}

TEST_F(BatchLanguage, VariablesKeepTheirRules) {
    // A string then a number; RED then PSEUDO; plain and array entries of one name.
    run_text(dir, "$s = \"text\"\n$s = 5\n$t = RED\n$t = PSEUDO\n$a = 7\n$a[1] = \"one\"\n"
                  "$p = $a\n$q = $a[\"1\"]\n$keys[RED] = 2\n$k = $keys[\"RED\"]\n"
                  "$n[2][3] = 4\n$m = $n[2][3]\n$Count = 1\n$count = 2\n");
    // A string variable may take a number, and one layer type may replace another. Compare the
    // stop case in which a layer type is followed by a string.
    EXPECT_EQ(var("$s"), "n:5");
    EXPECT_EQ(var("$t"), "k17:1");
    // $a and $a[1] are separate entries: storing the element leaves the plain value 7 alone.
    EXPECT_EQ(var("$p"), "n:7");
    // Subscripts are matched by their text, so 1 and "1" name the same element, and so do RED and
    // "RED" below.
    EXPECT_EQ(var("$q"), "s:one");
    EXPECT_EQ(var("$k"), "n:2");
    EXPECT_EQ(var("$m"), "n:4");
    // Names are case sensitive; otherwise the second assignment would have overwritten the first
    // and both would read 2.
    EXPECT_EQ(var("$Count"), "n:1");
    EXPECT_EQ(var("$count"), "n:2");
    // An element stored from a layer type reads back as one, by number and string subscripts.
    run_text(dir, "$a[1] = RED\n$x = $a[\"1\"] == RED\n$y = $a[1.9] == RED\n");
    EXPECT_EQ(var("$x"), "n:1");
    // The subscript 1.9 is cut to 1 and so finds the element stored under 1.
    EXPECT_EQ(var("$y"), "n:1");
    // The standard variables of a run.
    run_text(dir, "$n = $ARGC\n$one = $ARGV[1]\n$two = $ARGV[\"2\"]\n", {"first", "second"});
    // Two arguments give a count of 3, because element 0 is counted as in C. The caller's first
    // argument is therefore $ARGV[1].
    EXPECT_EQ(var("$n"), "n:3");
    EXPECT_EQ(var("$one"), "s:first");
    EXPECT_EQ(var("$two"), "s:second");
    // Both exist with value 0 from the start, so a script may test them before anything has failed
    // or run.
    EXPECT_EQ(var("$ERROR"), "n:0");
    EXPECT_EQ(var("$SYS_RCODE"), "n:0");
}

TEST_F(BatchLanguage, ErrorVariablesOfSoftFailures) {
    run_text(dir, "$e = GETENV \"BATCH_TEST_UNSET_NAME\"\n$c = $ERROR\n$t = $ERROR_TEXT\n"
                  "$f = FILEEXT \"/a/b\"\n$c2 = $ERROR\n$t2 = $ERROR_TEXT\n"
                  "$h = GETENV \"HOME\"\n$c3 = $ERROR\n$t3 = $ERROR_TEXT\n");
    // A soft failure does not stop the script. The expression yields an empty string, $ERROR
    // becomes 1 and $ERROR_TEXT says why, so a script has to look at $ERROR to tell an unset
    // variable from an empty one.
    EXPECT_EQ(var("$e"), "s:");
    EXPECT_EQ(var("$c"), "n:1");
    EXPECT_EQ(var("$t"), "s:Invalid Environment Variable");
    EXPECT_EQ(var("$f"), "s:");
    EXPECT_EQ(var("$c2"), "n:1");
    EXPECT_EQ(var("$t2"), "s:Invalid file specification.");
    // Success sets $ERROR to 0 and leaves the text.
    EXPECT_EQ(var("$c3"), "n:0");
    EXPECT_EQ(var("$t3"), "s:Invalid file specification.");
    // A null text changes the code only, and the last message stays readable.
    be_set_error(7, nullptr);
    EXPECT_EQ(var("$ERROR"), "n:7");
    EXPECT_EQ(var("$ERROR_TEXT"), "s:Invalid file specification.");
}

TEST_F(BatchLanguage, JumpsLoopAndSkip) {
    // A backward loop, a forward jump over statements and labels, and a later backward jump to
    // a label that was skipped.
    const batch_test::Run r =
        run_text(dir, "$i = 1\n$s = 0\n  loop: $s = $s + $i\n$i = $i + 1\n"
                      "IF $i <= 100 THEN GOTO loop\nGOTO ahead\n$s = -1\nskipped:\n$t = 1\n"
                      "ahead:\nIF $done == 1 THEN GOTO done\n$done = 1\nGOTO skipped\ndone:\n");
    EXPECT_EQ(r.result, 1); // $done is undefined on the first pass
    // The sum of 1 to 100: the body runs once before the first test and is repeated while $i is at
    // most 100.
    EXPECT_EQ(var("$s"), "n:5050");
    const batch_test::Run ok =
        run_text(dir, "$done = 0\nGOTO ahead\n$s = -1\nskipped:\n$t = 1\nahead:\n"
                      "IF $done == 1 THEN GOTO done\n$done = 1\nGOTO skipped\ndone:\n"
                      "IF 0 THEN GOTO nowhere\nIF 0.5 THEN GOTO end1 ELSE GOTO nowhere\n"
                      "end1:\n$line = 1\n");
    // The path: GOTO ahead skips two statements, $done is still 0, so it is set to 1 and control
    // goes back to skipped, a label so far only passed over. $t is set, and the second test leaves
    // for done. The two jumps to nowhere are not taken, so the missing label does no harm, and 0.5
    // counts as true.
    EXPECT_EQ(ok.result, 0) << ok.output;
    // Unset rather than -1: statements passed over in search of a label are read but not carried
    // out.
    EXPECT_EQ(var("$s"), "none");
    EXPECT_EQ(var("$t"), "n:1");
    // Errors after a backward jump name the right line.
    const batch_test::Run late = run_text(dir, "$i = 0\nback:\n$i = $i + 1\n"
                                               "IF $i < 3 THEN GOTO back\n$x = {\n");
    EXPECT_NE(late.output.find("on line 5 of file"), std::string::npos) << late.output;
    // A label that never comes: the report names it and the line of the jump.
    const batch_test::Run missing = run_text(dir, "\n\nGOTO nowhere\n$x = 1\n");
    // The label is known to be missing only once the end of the file is reached, so the report has
    // to remember the line of the jump, 3, and not the line where the search ended.
    EXPECT_EQ(missing.result, 1);
    EXPECT_EQ(missing.output, "Missing label \"nowhere\" for goto on line 3\n");
    // A script of line ends only succeeds.
    EXPECT_EQ(run_text(dir, "\n\n\n").result, 0);
}

TEST_F(BatchLanguage, IncludeRunsInPlaceAndExitEndsTheRun) {
    // The directory in which INCLUDE looks for its names. It is a global setting, so it is cleared
    // again below once the include cases are done.
    be_set_script_root(dir.path().c_str());
    // The file ends in a label without a line end, so its last token meets the end of the file
    // directly and must still be accepted before the includer goes on.
    kestrum_test::write_file(dir.file("util.ksb"), "$u = \"util\" + $x\nlab:");
    kestrum_test::write_file(dir.file("quit.ksb"), "EXIT 4 \"from include\"\n");
    // A name with another extension opens the .ksb; the included file ends without a line end.
    batch_test::Run r = run_text(dir, "$x = 1\nINCLUDE \"util.txt\"\n$after = $u\nGOTO lab\n");
    EXPECT_EQ(r.result, 1); // the included file's label is not found from the includer
    EXPECT_EQ(r.output, "Missing label \"lab\" for goto on line 4\n");
    EXPECT_EQ(var("$after"), "s:util1");
    // EXIT inside an included file ends the whole run and not just that file. It counts as
    // success: result is 0, and the 4 arrives separately in exit_code.
    r = run_text(dir, "INCLUDE \"quit\"\n$never = 1\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.message, "from include");
    EXPECT_EQ(var("$never"), "none");
    // Confined: absolute and parent names are refused.
    r = run_text(dir, "INCLUDE \"/etc/passwd\"\n");
    // Refused names get the same report as a file that does not exist, so a script cannot tell the
    // two apart.
    EXPECT_EQ(r.output.rfind("Include file could not be opened", 0), 0u);
    r = run_text(dir, "INCLUDE \"../x\"\n");
    EXPECT_EQ(r.output.rfind("Include file could not be opened", 0), 0u);
    be_set_script_root(nullptr);
    // EXIT forms.
    struct ExitCase {
        const char *script;
        int code;
        const char *message; // null: none
    } cases[] = {{"EXIT\n", 0, nullptr},     {"EXIT 3\n", 3, nullptr},
                 {"EXIT 2.9\n", 2, nullptr}, {"EXIT -1.0e30\n", INT32_MIN, nullptr},
                 {"EXIT \"m\"\n", 0, "m"},   {"EXIT 3 \"a\" + \"b\"\n", 3, "ab"},
                 {"EXIT RED\n", 0, nullptr}, {"$x = 1\n", 0, nullptr}};
    // Codes are cut towards zero, 2.9 to 2, and one beyond the range of an int is clamped, so
    // -1.0e30 gives INT32_MIN. A lone string is a message with code 0. A value that is neither
    // number nor string is ignored, and running off the end acts like a plain EXIT. has_message is
    // checked on its own because an empty message is not the same as none.
    for (const ExitCase &c : cases) {
        r = run_text(dir, c.script);
        EXPECT_EQ(r.result, 0) << c.script;
        EXPECT_EQ(r.exit_code, c.code) << c.script;
        EXPECT_EQ(r.has_message, c.message != nullptr) << c.script;
        if (c.message)
            EXPECT_EQ(r.message, c.message) << c.script;
    }
}

TEST_F(BatchLanguage, DeepNestingOverflowsTheStack) {
    // Each open parenthesis stays on the parser's stack until it is closed. At 20,000 levels the
    // growth limit is reached, and this must end in a report instead of a crash.
    const std::string deep = "$x = " + std::string(20000, '(') + "1" + std::string(20000, ')');
    batch_test::Run r = run_text(dir, deep + "\n");
    EXPECT_EQ(r.output.rfind("parser stack overflow", 0), 0u);
    // 2,000 levels fit once the stacks have grown.
    const std::string fits = "$x = " + std::string(2000, '(') + "1" + std::string(2000, ')');
    r = run_text(dir, fits + "\n");
    EXPECT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(var("$x"), "n:1");
}

TEST_F(BatchLanguage, SetenvChangesTheEnvironment) {
    kestrum_test::EnvGuard guard("BATCH_TEST_SETENV", nullptr);
    run_text(dir, "SETENV \"BATCH_TEST_SETENV\" TO 2\n$v = GETENV \"BATCH_TEST_SETENV\"\n");
    // A number is stored with printf's six decimals, not in the short form "2" that joining it to
    // a string would give.
    EXPECT_EQ(var("$v"), "s:2.000000");
    // Released before the check below, so that a text still belonging to the job would be gone by
    // then.
    be_run_release();
    // The text lives on after the job's pool is gone.
    EXPECT_STREQ(getenv("BATCH_TEST_SETENV"), "2.000000");
}

TEST_F(BatchLanguage, CrLfLinesAreLineFeedsAndALoneCarriageReturnIsInvalid) {
    batch_test::Run r = run_text(dir, "$a = 1\r\n$b = 2\r\n");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(var("$b"), "n:2");
    r = run_text(dir, "$a = 1\r$b = 2\n");
    EXPECT_EQ(r.output.rfind("Invalid character", 0), 0u);
}

TEST_F(BatchLanguage, AScriptThatCannotBeOpenedFailsWithTheCoreText) {
    const batch_test::Run r = batch_test::run_file(dir.file("missing.ksb"));
    EXPECT_EQ(r.result, 1);
    // The text names the file but no line, as no source was ever opened. It has no line end
    // either; the printed copy adds one.
    EXPECT_EQ(r.failure, "Cannot open file \"" + dir.file("missing.ksb") + "\"");
    EXPECT_EQ(r.output, r.failure + "\n"); // also printed through the print hook
}

TEST_F(BatchLanguage, OutputToAFileHasCarriageReturnLineEndsUntilTheNextRun) {
    const std::string out = dir.file("out.txt");
    kestrum_test::write_file(out, "before\n");
    // As the output statement opens it during a run: the run's print hook gives way to the file.
    be_set_output_hook(&batch_test::capture);
    // Opening appends, so the line already in the file stays, and its plain line feed is left as
    // it was.
    ASSERT_EQ(be_output_file_open(out.c_str()), 0);
    be_output("one\ntwo\n");
    // Text without a line feed is written as it stands; nothing is added at the end of a call.
    be_output("three");
    EXPECT_EQ(kestrum_test::read_file(out), "before\none\r\ntwo\r\nthree");
    // The next run closes it: its reports go to the print hook again.
    const batch_test::Run r = run_text(dir, "$x = {\n");
    EXPECT_EQ(r.output.rfind("Invalid character", 0), 0u) << r.output;
    EXPECT_EQ(kestrum_test::read_file(out), "before\none\r\ntwo\r\nthree");
    // A path whose directory does not exist gives 1 instead of stopping anything; the caller has
    // to check.
    EXPECT_EQ(be_output_file_open(dir.file("no/dir/x").c_str()), 1);
}

TEST_F(BatchLanguage, ThePoolIsEmptyAfterEveryRun) {
    run_text(dir, "$a[1][2] = \"x\"\n$b = \"y\" + 1\n");
    be_run_release();
    EXPECT_EQ(be_pool_count(), 0);
    // The division fails inside 500 open parentheses, so the parser is abandoned with its stack
    // full. What those levels held must go back with the rest.
    run_text(dir, "$x = " + std::string(500, '(') + "1 / 0" + std::string(500, ')') + "\n");
    be_run_release();
    EXPECT_EQ(be_pool_count(), 0);
    // A loop reads its names without allocating: after the first pass the pool stays as large.
    run_text(dir, "$i = 0\nloop:\n$i = $i + 1\n$c[$i % 3] = $i\nIF $i < 10 THEN GOTO loop\n");
    // The % 3 limits the array to three elements, so ten passes already create each entry the
    // longer loop needs. Any difference after 5,000 passes would be memory gained per pass.
    const long after_ten = be_pool_count();
    run_text(dir, "$i = 0\nloop:\n$i = $i + 1\n$c[$i % 3] = $i\nIF $i < 5000 THEN GOTO loop\n");
    EXPECT_EQ(be_pool_count(), after_ten);
    EXPECT_EQ(var("$i"), "n:5000");
    // The job's one copy of a name: be_free leaves it, the job's end releases it (LeakSanitizer).
    char *name = be_name_text("$name", 5);
    // Only the first five characters count, so "$name!" finds the stored "$name". The same pointer
    // comes back, which is why be_free must not release it while others may still use it.
    EXPECT_EQ(be_name_text("$name!", 5), name);
    be_free(name);
    EXPECT_STREQ(name, "$name");
    std::string long_name(300, 'n');
    char *pooled = be_name_text(long_name.c_str(), 300);
    // This compares text, not addresses: nothing is claimed about whether a name of 300 characters
    // is shared as the short one is. It may be passed to be_free in the same way.
    EXPECT_EQ(long_name, pooled);
    be_free(pooled);
    be_run_release();
    EXPECT_EQ(be_pool_count(), 0);
}

} // namespace

namespace {

// Stands in for the preference store. Keys join kind and name, as in "3:Size", so one name can
// hold a separate value for each kind.
std::map<std::string, std::string> &stored_preferences() {
    static std::map<std::string, std::string> m;
    return m;
}

void save_preference(int kind, const char *name, const char *text) {
    stored_preferences()[std::to_string(kind) + ":" + name] = text;
}

// Null means not stored, and the script then gets the default it named. A found text is handed out
// as a copy from strdup, so the caller never holds a pointer into the map.
char *load_preference(int kind, const char *name) {
    const auto it = stored_preferences().find(std::to_string(kind) + ":" + name);
    return it == stored_preferences().end() ? nullptr : strdup(it->second.c_str());
}

TEST_F(BatchLanguage, PreferencesAreStoredByKindAndReadIntoTheirVariable) {
    be_system_entries().save_preference = &save_preference;
    be_system_entries().load_preference = &load_preference;
    batch_test::Run r =
        run_text(dir, "SET PREFERENCE \"Size\" TO 2.5\nSET PREFERENCE \"Count\" 7.9 INTEGER\n"
                      "SET PREFERENCE \"Tint\" COLOURVAL 1, 2, 3\nSET PREFERENCE \"Name\" \"x\"\n"
                      "$s = GET PREFERENCE \"Size\" 0\n$c = GET PREFERENCE \"Count\" 0 INTEGER\n"
                      "$t = GET PREFERENCE \"Tint\" 9 9 9\n$n = GET PREFERENCE \"Name\" \"\"\n"
                      "$d = GET PREFERENCE \"Missing\" 4\n");
    // The hooks are global, so the standard ones are put back as soon as the run that needs them
    // is over.
    be_system_entries_reset();
    EXPECT_EQ(r.result, 0) << r.output;
    // Values are stored as text under their kind: 3 for a plain number, 2 with INTEGER, which cuts
    // 7.9 to 7, and 4 for a colour. Reading must name the same kind, so GET repeats INTEGER to
    // find "2:Count".
    EXPECT_EQ(stored_preferences()["3:Size"], "2.5");
    EXPECT_EQ(stored_preferences()["2:Count"], "7");
    EXPECT_EQ(stored_preferences()["4:Tint"], "1 2 3");
    EXPECT_EQ(var("$s"), "n:2.5");
    EXPECT_EQ(var("$c"), "n:7");
    EXPECT_EQ(var("$t"), "c:1,2,3");
    EXPECT_EQ(var("$n"), "s:x");
    // Nothing was stored under this name, so the default 4 is the answer, and it is no error.
    EXPECT_EQ(var("$d"), "n:4");
    EXPECT_EQ(var("Missing"), "n:4"); // the answer's variable is named like the preference
    r = run_text(dir, "SET PREFERENCE 5 1\n");
    EXPECT_EQ(r.output.rfind("Preference name must be a string.", 0), 0u) << r.output;
}

} // namespace

namespace {

// The answer is made with be_strdup because the receiver gives it back through be_free.
char *answer_input(const char *prompt) {
    return be_strdup((std::string("answer to ") + prompt).c_str());
}

// Printed numbers against printf: every digit of the double's exact expansion (4.9e-324 has 1074
// decimals), and no line of millions of zeros that could follow them.
TEST_F(BatchLanguage, PrintedNumbersKeepEveryDigitButNoEndlessZeros) {
    // The decimals are passed as the precision argument, so the format must contain "%.*". The
    // buffer has room for the 1100 decimals used below.
    auto printf_text = [](const char *format, int decimals, double x) {
        std::vector<char> buf(4096);
        snprintf(buf.data(), buf.size(), format, decimals, x);
        return std::string(buf.data());
    };
    const std::string tiny = printf_text("%.*lf\n", 1100, 4.9e-324);
    // Index 1075 is the 1074th decimal, since "0." takes the first two places: 2 + 1074 - 1. This
    // checks the reference itself before anything is compared with it.
    ASSERT_EQ(tiny.find_last_not_of("0\n"), 1075u) << tiny; // its 1074th decimal
    // PRINT leaves rounding to printf, so 0.125, an exact tie, gives 0.12, while FORMAT rounds it
    // up to 0.13. A request for 20,000,000 decimals is cut to 1100, enough for the exact digits of
    // any double. Printing a whole array puts each element on its own line, and the decimals do
    // not touch a string element.
    const struct {
        const char *script;
        std::string printed;
    } cases[] = {
        {"PRINT ~ 2 0.125\n", "0.12"},
        {"PRINT ~ 1100 0.1\n", printf_text("%.*lf", 1100, 0.1)},
        {"PRINT ~ 20000000 0.1\n", printf_text("%.*lf", 1100, 0.1)},
        {"PRINTLN ~ 20000000 4.9e-324\n", tiny},
        {"$a[1] = 4.9e-324\n$a[2] = \"ab\"\nPRINT ~ 20000000 $a\n", tiny + "ab\n"},
    };
    for (const auto &c : cases) {
        const batch_test::Run r = run_text(dir, c.script);
        EXPECT_EQ(r.result, 0) << c.script;
        EXPECT_EQ(r.output, c.printed) << c.script;
    }
}

TEST_F(BatchLanguage, TextFilesAndInputOfScripts) {
    const std::string file = dir.file("out.txt");
    ASSERT_EQ(be_write_text_file(file.c_str(), "one\ntwo\n\nend"), 0);
    EXPECT_EQ(kestrum_test::read_file(file), "one\r\ntwo\r\n\r\nend");
    // Starts as a pointer that is neither null nor usable, with a length that cannot occur, so a
    // call that fails to set them shows up.
    char *text = reinterpret_cast<char *>(1);
    long length = -1;
    ASSERT_EQ(be_read_text_file(file.c_str(), &text, &length), 0);
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "one\r\ntwo\r\n\r\nend");
    // The terminator lies outside the reported length, which here is 15 with the carriage returns
    // counted: reading does not turn them back into plain line feeds.
    EXPECT_EQ(text[length], '\0');
    be_free(text);
    // A second write truncates.
    ASSERT_EQ(be_write_text_file(file.c_str(), "x"), 0);
    EXPECT_EQ(kestrum_test::read_file(file), "x");
    // text still points to the buffer freed above. A failed read must overwrite it with null and
    // the length with 0, so that the caller cannot use the old pointer by mistake.
    EXPECT_EQ(be_read_text_file(dir.file("missing").c_str(), &text, &length), 3);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(be_write_text_file(dir.file("no/such/dir").c_str(), "x"), 3);
    be_set_input_hook(&answer_input);
    char *word = be_input("name?");
    be_set_input_hook(nullptr);
    ASSERT_NE(word, nullptr);
    EXPECT_STREQ(word, "answer to name?");
    be_free(word);
}

} // namespace

namespace {

// SYSTEM's results of one statement: "<rcode>|<stdout>|<stderr>", or the stop's report.
std::string system_of(const kestrum_test::TempDir &dir, const std::string &command) {
    // The command is placed inside a double-quoted script string, so a quote meant for the command
    // itself has to arrive here as \".
    const batch_test::Run r = run_text(dir, "SYSTEM \"" + command + "\"\n");
    if (r.result != 0)
        return "stop: " + r.output;
    // Each value starts with its kind letter and a colon, which substr(2) cuts off.
    return var("$SYS_RCODE").substr(2) + "|" + var("$SYS_STDOUT").substr(2) + "|" +
           var("$SYS_STDERR").substr(2);
}

TEST_F(BatchLanguage, SystemRunsAProgramAndHandsBackItsResults) {
    // An exit status other than 0 does not stop the script. It is handed over in $SYS_RCODE, and
    // the two streams are kept apart.
    EXPECT_EQ(system_of(dir, "sh -c \\\"printf out; printf err >&2; exit 3\\\""), "3|out|err");
    EXPECT_EQ(system_of(dir, "printf [%s] \\\"a b\\\""), "0|[a b]|");
    EXPECT_EQ(system_of(dir, "printf [%s]  x"), "0|[][x]|"); // two blanks: an empty word
    EXPECT_EQ(system_of(dir, "   printf x"), "0|x|");
    EXPECT_EQ(system_of(dir, "sh -c \\\"exit 99\\\""), "99||"); // just a status
    std::string many = "printf %s";
    for (int i = 0; i < 45; i++)
        many += " a";
    // The program name and its format take 2 of the 40 words, so 38 of the 45 arguments arrive and
    // the rest are dropped without an error.
    EXPECT_EQ(system_of(dir, many), "0|" + std::string(38, 'a') + "|"); // 40 words at most
    const std::string missing = system_of(dir, "no_such_program_here");
    // A program that cannot be started is no stop either: the code is 1, the output is empty and
    // the reason stands where the error stream would. As "1||" has three characters, a longer text
    // proves that a reason was given.
    EXPECT_EQ(missing.rfind("1||", 0), 0u) << missing;
    EXPECT_GT(missing.size(), 3u); // the start error
    // Death by a signal has no exit status to hand over, so unlike the cases above it stops the
    // script.
    EXPECT_EQ(system_of(dir, "sh -c \\\"kill -TERM $$\\\""),
              "stop: System Command terminated by signal: 15 - near: \"\n\" on line 1 of file \"" +
                  dir.file("script.ksb") + "\".\n");
    // An unmatched quote starts nothing.
    const std::string q = dir.file("Q");
    EXPECT_EQ(system_of(dir, "touch \\\"" + q)
                  .rfind("stop: Command argument does not have a "
                         "matching quote",
                         0),
              0u);
    // The missing file proves that the quotes are checked before the program is started, not
    // after.
    EXPECT_NE(access(q.c_str(), F_OK), 0);
    // In the background: nothing waits, nothing is captured, the file appears.
    const std::string m = dir.file("M");
    EXPECT_EQ(system_of(dir, "touch \\\"" + m + "\\\" &"), "0||");
    // Since nothing waits for the program, the test polls for its file: at most 6,000 times 10 ms,
    // about a minute, and normally far less.
    for (int i = 0; i < 6000 && access(m.c_str(), F_OK) != 0; i++)
        usleep(10000);
    EXPECT_EQ(access(m.c_str(), F_OK), 0);
}

TEST_F(BatchLanguage, SystemTakesLongOutputOfBothStreamsWhole) {
    // 3,000,000 bytes to the error stream first, then 3,000,000 to the output: neither pipe may
    // fill up and stop the program.
    const batch_test::Run r = run_text(
        dir, "SYSTEM \"sh -c \\\"yes y | head -c 3000000 >&2; yes x | head -c 3000000\\\"\"\n"
             "$n = $SYS_RCODE\n");
    ASSERT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(var("$n"), "n:0");
    // Read directly rather than through var(), to get at the plain text and to be sure that both
    // variables exist.
    const BeValue *out = be_var_get("$SYS_STDOUT");
    const BeValue *err = be_var_get("$SYS_STDERR");
    ASSERT_TRUE(out && err);
    const std::string o = out->v.text, e = err->v.text;
    EXPECT_EQ(o.size(), 3000000u);
    EXPECT_EQ(e.size(), 3000000u);
    // Each line of yes is two bytes, a letter and a line feed, so 3,000,000 bytes hold 1,500,000
    // of each. Counting them also catches bytes lost or mixed between the streams, which the sizes
    // alone would not.
    EXPECT_EQ(std::count(o.begin(), o.end(), 'x'), 1500000);
    EXPECT_EQ(std::count(o.begin(), o.end(), '\n'), 1500000);
    EXPECT_EQ(std::count(e.begin(), e.end(), 'y'), 1500000);
}

TEST_F(BatchLanguage, SystemReturnsWhenItsProgramEndsThoughAProgramItLeftHoldsThePipes) {
    // The shell ends at once; the sleep it leaves behind keeps both pipes open for a minute.
    const std::string pid_file = dir.file("P");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(system_of(dir, "sh -c \\\"printf a; printf b >&2; sleep 60 & echo $! > " +
                                 kestrum_test::shell_quote(pid_file) + "\\\""),
              "0|a|b");
    // 30 seconds lies well between an immediate return and the 60 of the sleep. Waiting for the
    // pipes to reach their end instead of for the shell would exceed it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    const std::string pid = kestrum_test::read_file(pid_file);
    ASSERT_FALSE(pid.empty());
    // The sleep is not a child of this process any more than its shell is still running, so it is
    // ended by its number; otherwise it would outlive the test.
    kill(static_cast<pid_t>(std::stol(pid)), SIGTERM);
}

TEST_F(BatchLanguage, SystemTakesAReadyArgumentVector) {
    // A word with blanks and quotes stays one word.
    char printf_word[] = "printf", format[] = "[%s]", word[] = "a \"b\" & c";
    char *argv[] = {printf_word, format, word, nullptr};
    // Gives be_system_argv a finished run whose variables it can set, since here no statement is
    // being carried out.
    run_text(dir, "$x = 1\n");
    // The vector goes to the program as it is, with neither word splitting nor a shell. The
    // quotes, blanks and & would each mean something in a SYSTEM string.
    be_system_argv(argv);
    EXPECT_EQ(var("$SYS_STDOUT"), "s:[a \"b\" & c]");
    EXPECT_EQ(var("$SYS_RCODE"), "n:0");
}

TEST(BatchSystemWords, SplitsAsTheStatementSays) {
    // Leading blanks are skipped, but after an unquoted word each blank ends one word, so two in a
    // row give an empty word and so does one at the end. A closing quote ends its word by itself,
    // with or without a blank behind it, and blanks that follow it at the end add nothing. A tab
    // is an ordinary character. An empty command is one empty word, not none.
    struct Case {
        const char *command;
        std::vector<std::string> words; // empty with -1 expected: a missing quote
        int count;
    } cases[] = {
        {"  a b", {"a", "b"}, 2},
        {"a  b", {"a", "", "b"}, 3},
        {"a ", {"a", ""}, 2},
        {"\"a b\"c d", {"a b", "c", "d"}, 3},
        {"x \"q\"   ", {"x", "q"}, 2},
        {"a\tb", {"a\tb"}, 1},
        {"", {""}, 1},
        {"a \"b", {}, -1},
    };
    for (const Case &c : cases) {
        // The splitter takes writable text, so each case gets a copy of its own, kept alive until
        // its words have been compared.
        std::string copy = c.command;
        // One place more than the largest number of words, for the null that ends the vector.
        char *words[BE_SYSTEM_MAX_WORDS + 1];
        const int n = be_system_words(copy.data(), words);
        ASSERT_EQ(n, c.count) << c.command;
        for (int i = 0; i < n; i++)
            EXPECT_EQ(words[i], c.words[static_cast<size_t>(i)]) << c.command << " " << i;
        // After a missing quote the count is -1 and there is no vector to look at; words[-1] would
        // lie outside the array.
        if (n >= 0)
            EXPECT_EQ(words[n], nullptr);
    }
}

} // namespace
