#include "kestrum/util/options.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Result {
    int c;
    std::string arg; // "<null>" when ksm_optarg is null
};

struct Parse {
    std::vector<Result> results;
    int optind;
    std::string err;
};

// Runs ksm_getopt over the words until it reports the end, as a program's switch loop does.
Parse parse(std::vector<std::string> words, const char *options, int opterr = 1) {
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    ksm_optind = 1;
    ksm_opterr = opterr;
    Parse p;
    testing::internal::CaptureStderr();
    for (;;) {
        ksm_optarg = nullptr; // a stale value would point into an earlier case's words
        int c = ksm_getopt(static_cast<int>(words.size()), argv.data(), options);
        if (c == -1)
            break;
        p.results.push_back({c, ksm_optarg ? ksm_optarg : "<null>"});
    }
    p.err = testing::internal::GetCapturedStderr();
    p.optind = ksm_optind;
    ksm_opterr = 1;
    return p;
}

bool operator==(const Result &a, const Result &b) {
    return a.c == b.c && a.arg == b.arg;
}

TEST(Getopt, SwitchesClustersAndArguments) {
    struct Case {
        std::vector<std::string> words;
        std::vector<Result> results;
        int optind;
    } cases[] = {
        {{"prog", "-a", "-bX", "-b", "Y"}, {{'a', "<null>"}, {'b', "X"}, {'b', "Y"}}, 5},
        {{"prog", "-ab", "file"}, {{'a', "<null>"}, {'b', "file"}}, 3},
        {{"prog", "-aabX", "in"}, {{'a', "<null>"}, {'a', "<null>"}, {'b', "X"}}, 2},
        {{"prog", "-a", "--", "-b", "x"}, {{'a', "<null>"}}, 3},
        {{"prog", "-a", "-", "-b", "x"}, {{'a', "<null>"}}, 2},
        {{"prog", "in", "-a"}, {}, 1},
        {{"prog"}, {}, 1},
        {{"prog", "-b", "-a"}, {{'b', "-a"}}, 3},
    };
    for (const Case &c : cases) {
        Parse p = parse(c.words, "ab:");
        EXPECT_EQ(p.results, c.results) << c.words.size();
        EXPECT_EQ(p.optind, c.optind) << c.words.size();
        EXPECT_EQ(p.err, "");
    }
}

TEST(Getopt, ErrorsAreReportedAndParsingGoesOn) {
    Parse p = parse({"/usr/bin/imp_x", "-z", "-azb"}, "ab:");
    EXPECT_EQ(p.results, (std::vector<Result>{
                             {'?', "<null>"}, {'a', "<null>"}, {'?', "<null>"}, {'?', "<null>"}}));
    EXPECT_EQ(p.err, "imp_x: illegal option -- z\n"
                     "imp_x: illegal option -- z\n"
                     "imp_x: option requires an argument -- b\n");
    EXPECT_EQ(p.optind, 3);
    EXPECT_EQ(ksm_optopt, 'b');

    // ':' is never a switch, even though it appears in the option string.
    p = parse({"prog", "-:", "-a"}, "ab:");
    EXPECT_EQ(p.results, (std::vector<Result>{{'?', "<null>"}, {'a', "<null>"}}));
    EXPECT_EQ(p.err, "prog: illegal option -- :\n");

    p = parse({"prog", "-q", "-b"}, "ab:", 0);
    EXPECT_EQ(p.results, (std::vector<Result>{{'?', "<null>"}, {'?', "<null>"}}));
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.optind, 3);
}

// A program that stops inside a cluster ("-ab", after a usage error) and a later switch reading
// over another vector in the same process: the later one starts at its own first switch. The
// first vector is gone by then, so reading on inside it would read freed memory.
TEST(Getopt, AStartOverLeavesAClusterHalfRead) {
    {
        std::vector<std::string> words = {"prog", "-ab", "-a"};
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        ksm_optind = 1;
        ASSERT_EQ(ksm_getopt(3, argv.data(), "ab"), 'a');
    }
    Parse p = parse({"prog", "-cd", "in"}, "cd");
    EXPECT_EQ(p.results, (std::vector<Result>{{'c', "<null>"}, {'d', "<null>"}}));
    EXPECT_EQ(p.optind, 2);
    EXPECT_EQ(p.err, "");
}

TEST(Dbprintf, PrefixesTheRememberedName) {
    testing::internal::CaptureStderr();
    init_dbprintf_progname("ksswarp");
    init_dbprintf_progname(nullptr);
    dbprintf("%d lines\n", 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ksswarp: 3 lines\n");
}

} // namespace
