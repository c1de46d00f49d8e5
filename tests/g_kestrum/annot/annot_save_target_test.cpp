// The checks of a name the annotation is to be saved under: what each kind writes, coverage
// names that are no coverage of their workspace, and targets that exist.
#include "annot_save.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

TEST(AnnotSaveTarget, EachNameGivesWhatTheSaveWrites) {
    char t[] = "/tmp/annot_save_target.XXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    const std::string w = t;
    ASSERT_EQ(mkdir((w + "/old").c_str(), 0700), 0);
    std::ofstream(w + "/plain") << "x";
    const struct {
        int kind;
        std::string name;
        int result;
        std::string target;
    } cases[] = {
        {0, w + "/new.ksv", 1, w + "/new.ksv"},
        {1, w + "/plain", 2, w + "/plain"},
        {0, "", 0, ""},
        {2, "dir=" + w + "|cov|2.5 point", 1, w + "/cov"},
        {2, "dir=" + w + "|old|1 point", 2, w + "/old"},
        {2, "dir=" + w + "|plain|1 point", -2, w + "/plain"},
        {2, "dir=" + w + "|..|1 point", -1, ""},
        {2, "dir=" + w + "|.|1 point", -1, ""},
        {2, "dir=" + w + "||1 point", -1, ""},
        {2, "dir=" + w + "|a/b|1 point", -1, ""},
        {2, "dir=" + w + "|cov|2.5", -1, ""},
        {2, w + "/cov", -1, ""},
    };
    for (const auto &c : cases) {
        std::string target = "stale";
        EXPECT_EQ(annot_save_check_target(c.kind, c.name.c_str(), &target), c.result) << c.name;
        EXPECT_EQ(target, c.target) << c.name;
    }
    std::string rm = "rm -rf '" + w + "'";
    EXPECT_EQ(system(rm.c_str()), 0);
}
