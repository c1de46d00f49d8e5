// Preferences through the program's store, the mathematical functions against python's, and
// directory listings against find.
#include "batch_script.h"
#include "be_host_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using batch_test::run_text;
using batch_test::var;

namespace {

// Runs short batch scripts and compares the variables they leave with answers obtained elsewhere:
// this in-memory map, python's math module, and find over a temporary tree. The fixture points the
// engine's preference entries at two functions that share the map, so one script can save what a
// later one in the same test reads. Each run_text call releases the previous run first, so results
// must be read with var() or listing() before the next script starts.
std::map<std::string, std::pair<int, std::string>> store;

// A second save under the same name replaces both kind and text. The kind is only recorded;
// load_pref hands back the text whatever kind is asked for.
void save_pref(int kind, const char *name, const char *text) {
    store[name] = {kind, text};
}

// Null stands for a name never saved, which is how the scripts below come to their defaults. A
// found text is returned as a strdup copy, so a later save cannot change what the caller holds.
char *load_pref(int, const char *name) {
    const auto it = store.find(name);
    return it == store.end() ? nullptr : strdup(it->second.second.c_str());
}

class BatchPrefsMathList : public ::testing::Test {
  protected:
    kestrum_test::TempDir dir;
    void SetUp() override {
        // The map outlives the fixture object, so without this a preference saved by one test
        // would be found by the next.
        store.clear();
        be_system_entries().save_preference = &save_pref;
        be_system_entries().load_preference = &load_pref;
    }
    void TearDown() override {
        be_run_release();
        // The entries are process-wide; resetting them keeps later tests in the same program from
        // saving into this map.
        be_system_entries_reset();
    }
};

TEST_F(BatchPrefsMathList, PreferencesKeepTheirKindAcrossRuns) {
    batch_test::Run r = run_text(dir, "SET PREFERENCE \"c\" 300 128 -1\n"
                                      "SET PREFERENCE \"i\" 7.9 INTEGER\n"
                                      "SET PREFERENCE \"b\" 2 BOOLEAN\n"
                                      "SET PREFERENCE \"d\" 2.5 DOUBLE\n"
                                      "SET PREFERENCE \"s\" \"text\"\n"
                                      "SET PREFERENCE \"n\" 1.25\n"
                                      "SET PREFERENCE \"k\" COLOURVAL 1, 2, 3\n");
    ASSERT_EQ(r.result, 0) << r.output;
    // Colour parts keep their low eight bits: 300 becomes 300 - 256 = 44, and -1 becomes 255.
    EXPECT_EQ(store["c"].second, "44 128 255");
    // INTEGER cuts the fraction off and does not round: 7.9 is stored as 7.
    EXPECT_EQ(store["i"].second, "7");
    EXPECT_EQ(store["k"].second, "1 2 3");
    // A second run reads them back; never-set ones give their defaults.
    r = run_text(dir, "$x = GET PREFERENCE \"c\" 0 0 0\n$y = GET PREFERENCE \"none\" 9 8 7\n"
                      "$z = GET PREFERENCE \"none2\" COLOURVAL 4, 5, 6\n"
                      "$i = GET PREFERENCE \"i\" 0 INTEGER\n$b = GET PREFERENCE \"b\" 0 BOOLEAN\n"
                      "$b2 = GET PREFERENCE \"nob\" \"yes\" BOOLEAN\n"
                      "$d = GET PREFERENCE \"d\" 0 DOUBLE\n$s = GET PREFERENCE \"s\" \"\"\n"
                      "$n = GET PREFERENCE \"n\" 0\n$k = GET PREFERENCE \"k\" COLOURVAL 0, 0, 0\n");
    ASSERT_EQ(r.result, 0) << r.output;
    EXPECT_EQ(var("$x"), "c:44,128,255");
    EXPECT_EQ(var("c"), "c:44,128,255"); // the variable named as the preference
    EXPECT_EQ(var("$y"), "c:9,8,7");
    EXPECT_EQ(var("$z"), "c:4,5,6");
    EXPECT_EQ(var("$i"), "n:7");
    EXPECT_EQ(var("$b"), "n:1");
    // The text default "yes" does not count as true: a BOOLEAN read turns it into 0.
    EXPECT_EQ(var("$b2"), "n:0");
    EXPECT_EQ(var("$d"), "n:2.5");
    EXPECT_EQ(var("$s"), "s:text");
    EXPECT_EQ(var("$n"), "n:1.25");
    EXPECT_EQ(var("$k"), "c:1,2,3");
    const struct {
        const char *script;
        const char *stop;
    } stops[] = {
        {"SET PREFERENCE 5 1\n", "Preference name must be a string."},
        {"SET PREFERENCE \"a\" \"x\" INTEGER\n", "Preference value must be a number."},
        {"SET PREFERENCE \"a\" 1 \"x\" 3\n", "RGB values must be numbers"},
        {"SET PREFERENCE \"a\" RED\n", "Preference must be a string or a number."},
        {"$a = GET PREFERENCE 5 1\n", "Preference name must be a string."},
        {"$a = GET PREFERENCE \"a\" RED\n", "Preference must be a string or a number."},
    };
    for (const auto &s : stops) {
        const batch_test::Run f = run_text(dir, s.script);
        EXPECT_NE(f.result, 0) << s.script;
        // rfind from position 0 can match only at the start, so this is a prefix test; text the
        // engine adds after the message does not matter.
        EXPECT_EQ(f.output.rfind(s.stop, 0), 0u) << s.script << f.output;
    }
}

TEST_F(BatchPrefsMathList, FunctionsAreTheLibrarysDoubleOnes) {
    // The two tables run in parallel: index f picks the script's name and python's name for one
    // function. The domain checks below use these positions (3 and 4 are ASIN and ACOS, 7 is SQRT,
    // 10 and 11 the logarithms), so reordering a table means changing them too.
    const char *const names[] = {"SIN",  "COS",   "TAN",  "ASIN", "ACOS",  "ATAN", "ABS",
                                 "SQRT", "FLOOR", "CEIL", "LOGE", "LOG10", "EXPE"};
    const char *const python[] = {"sin",  "cos",   "tan",  "asin", "acos",  "atan", "fabs",
                                  "sqrt", "floor", "ceil", "log",  "log10", "exp"};
    const double args[] = {0.3, -0.75, 2.5, 0.999};
    std::string script, program = "import math\n";
    // Numbers both the element of $r and the line python prints, so it may advance only when both
    // have been written. The loops give 52 - 3 - 2 = 47 pairs, and POW adds 4 for 51.
    int n = 0;
    for (int f = 0; f < 13; f++)
        for (double x : args) {
            if (x < 0 && (f == 7 || f == 10 || f == 11))
                continue; // outside the domain: python raises where C gives not-a-number
            if (std::abs(x) > 1 && (f == 3 || f == 4))
                continue;
            char line[200];
            // Seventeen significant digits bring a double back exactly, so the script and python
            // start from the same argument.
            snprintf(line, sizeof line, "$r[%d] = %s %.17g\n", n, names[f], x);
            script += line;
            snprintf(line, sizeof line, "print(repr(float(math.%s(%.17g))))\n", python[f], x);
            program += line;
            ++n;
        }
    for (double x : args) {
        char line[200];
        // The base is made positive because a negative one has no real power 1.7.
        snprintf(line, sizeof line, "$r[%d] = POW %.17g 1.7\n", n++, std::abs(x));
        script += line;
        snprintf(line, sizeof line, "print(repr(math.pow(%.17g, 1.7)))\n", std::abs(x));
        program += line;
    }
    script += "$p = POW 2 \"3\"\n";
    const batch_test::Run r = run_text(dir, script);
    ASSERT_EQ(r.result, 0) << r.output;
    const std::string py = dir.file("m.py");
    kestrum_test::write_file(py, program);
    std::istringstream want(kestrum_test::checked_command_output("python3 '" + py + "'"));
    for (int i = 0; i < n; i++) {
        double expected = 0;
        want >> expected;
        const BeElement *e = nullptr;
        // An array is read through a subscript element built for the lookup and freed right after
        // it; the element found is still used afterwards.
        BeElement *sub = be_element_alloc();
        sub->subscript = be_ltoa(i);
        e = be_array_get("$r", sub);
        be_subscripts_free(sub);
        ASSERT_NE(e, nullptr) << i;
        // The tolerance is absolute up to 1 and relative above it: for exp(2.5), about 12.18, it
        // is about 1.2e-11.
        EXPECT_NEAR(e->v.number, expected, 1e-12 * std::max(1.0, std::abs(expected))) << i;
    }
    EXPECT_EQ(var("$p"), "n:0"); // a string exponent
}

// Reads a script array from index 1 up to the first index that is not set. LISTDIR closes its
// array with an empty text, so a listing ends in "" and an empty one is {""}.
std::vector<std::string> listing(const char *array) {
    std::vector<std::string> out;
    for (long i = 1;; i++) {
        BeElement *sub = be_element_alloc();
        sub->subscript = be_ltoa(i);
        const BeElement *e = be_array_get(array, sub);
        be_subscripts_free(sub);
        if (!e)
            break;
        out.emplace_back(e->v.text ? e->v.text : "");
    }
    return out;
}

TEST_F(BatchPrefsMathList, ListingsWalkATreeOnceEach) {
    const std::string t = dir.file("t");
    // Parents stand before their children, since mkdir creates one level only.
    for (const char *d : {"t", "t/sub", "t/sub/deep", "t/.hidden", "t/empty"})
        ASSERT_EQ(mkdir(dir.file(d).c_str(), 0700), 0);
    for (const char *f :
         {"t/a.kss", "t/b.txt", "t/sub/c.kss", "t/sub/deep/d.KSS", "t/.hidden/h.kss", "t/.dot.kss"})
        kestrum_test::write_file(dir.file(f), "x");
    // A walk that followed this link would come round to sub again and again.
    ASSERT_EQ(symlink("..", dir.file("t/sub/up").c_str()), 0); // back to t
    // Recursive with a pattern: every matching path of find once, a directory's own files first.
    batch_test::Run r = run_text(dir, "$l = LISTDIR \"" + t + "\" \".kss\" RECURSIVE\n");
    ASSERT_EQ(r.result, 0) << r.output;
    std::vector<std::string> got = listing("$l");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "");
    got.pop_back();
    // Hidden names are pruned with all below them, -iname lets d.KSS match .kss, and find does not
    // follow the link.
    const std::string found = kestrum_test::checked_command_output(
        "cd '" + t + "' && find . -path '*/.*' -prune -o -iname '*.kss' -print | sort");
    std::vector<std::string> want;
    std::istringstream lines(found);
    // find prints "./sub/c.kss"; dropping the first two characters and putting t in front gives
    // the full path LISTDIR returns.
    for (std::string line; std::getline(lines, line);)
        want.push_back(t + "/" + line.substr(2));
    // Only the set of paths is compared with find, on a sorted copy; got keeps the walk's own
    // order for the next check.
    std::vector<std::string> sorted = got;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, want);
    EXPECT_EQ(got,
              (std::vector<std::string>{t + "/a.kss", t + "/sub/c.kss", t + "/sub/deep/d.KSS"}));
    // Without a pattern the subdirectories' own paths come between.
    r = run_text(dir, "$l = LISTDIR \"" + t + "/\" RECURSIVE\n");
    got = listing("$l");
    // The slash at the end of the argument is not doubled in the paths. A directory's own entries
    // all come before the contents of its subdirectories, so sub/up precedes sub/deep/d.KSS, and
    // the link is listed but not entered.
    EXPECT_EQ(got, (std::vector<std::string>{t + "/a.kss", t + "/b.txt", t + "/empty", t + "/sub",
                                             t + "/sub/c.kss", t + "/sub/deep", t + "/sub/up",
                                             t + "/sub/deep/d.KSS", ""}));
    // One level: names only; an empty directory gives the end element alone.
    r = run_text(dir, "$l = LISTDIR \"" + t + "\" \".kss\"\n$e = LISTDIR \"" + t +
                          "/empty\"\n$n = LISTDIR \"" + t + "\" \".none\" RECURSIVE\n");
    EXPECT_EQ(listing("$l"), (std::vector<std::string>{"a.kss", ""}));
    EXPECT_EQ(listing("$e"), (std::vector<std::string>{""}));
    EXPECT_EQ(listing("$n"), (std::vector<std::string>{""}));
    r = run_text(dir, "$l = LISTDIR 5\n");
    EXPECT_EQ(r.output.rfind("Non string parameter to directory list", 0), 0u) << r.output;
    r = run_text(dir, "$l = LISTDIR \"" + t + "\" 5\n");
    EXPECT_EQ(r.output.rfind("Non string parameter to directory list", 0), 0u) << r.output;
}

} // namespace
