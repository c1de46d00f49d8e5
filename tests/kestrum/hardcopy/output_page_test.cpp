// The page an output program of the hardcopy engine carries: read from its environment, and the
// numbered file it writes that page into.
#include "kestrum/hardcopy/output_page.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using kestrum::OutputPage;

TEST(OutputPage, TheEnvironmentGivesAPageOfAPrintOfSeveral) {
    struct Case {
        const char *value; // null: not set
        int page, pages;
    } cases[] = {
        {"2/3", 2, 3}, {"1/2", 1, 2},  {"3/3", 3, 3},   {nullptr, 0, 0},
        {"1/1", 0, 0}, {"0/2", 0, 0},  {"4/3", 0, 0},   {"-1/2", 0, 0},
        {"2", 0, 0},   {"2/3x", 0, 0}, {"two/3", 0, 0}, {"", 0, 0},
    };
    for (const Case &c : cases) {
        kestrum_test::EnvGuard page(kestrum::kOutputPageVariable, c.value);
        const OutputPage p = kestrum::output_page();
        EXPECT_EQ(p.page, c.page) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(p.pages, c.page ? c.pages : 0) << (c.value ? c.value : "(unset)");
    }
    // What the engine sets is what a program reads.
    const std::string entry = kestrum::output_page_entry(2, 5);
    ASSERT_EQ(entry.rfind(std::string(kestrum::kOutputPageVariable) + "=", 0), 0u) << entry;
    kestrum_test::EnvGuard page(kestrum::kOutputPageVariable,
                                entry.substr(entry.find('=') + 1).c_str());
    EXPECT_EQ(kestrum::output_page().page, 2);
    EXPECT_EQ(kestrum::output_page().pages, 5);
}

TEST(OutputPage, EachPageHasAFileOfItsOwnButADeviceTakesThemAll) {
    kestrum_test::TempDir dir;
    const std::string sub = dir.file("run.d");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    const struct {
        std::string name;
        OutputPage page;
        std::string file;
    } cases[] = {
        {"kestrum.eps", {2, 3}, "kestrum_2.eps"},
        {"kestrum.eps", {0, 0}, "kestrum.eps"},
        {"a.b.ppm", {1, 2}, "a.b_1.ppm"},
        {"page", {3, 3}, "page_3"},
        {sub + "/out", {2, 2}, sub + "/out_2"},
        {"dir.d/.eps", {2, 2}, "dir.d/.eps_2"},
        // A name that is there but no plain file: a device or a pipe, written in turn.
        {"/dev/null", {2, 3}, "/dev/null"},
        {sub, {2, 3}, sub},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kestrum::output_page_file(c.name, c.page), c.file) << c.name;
}

} // namespace
