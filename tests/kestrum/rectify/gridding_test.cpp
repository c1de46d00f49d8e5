// Gridding set-up: data-source specifications.

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/rectify/gridding.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> entries(char **spec) {
    std::vector<std::string> out;
    for (char **p = spec; p && *p; ++p)
        out.emplace_back(*p);
    return out;
}

void free_spec(char **spec) {
    for (char **p = spec; p && *p; ++p)
        safe_free(*p);
    std::free(spec);
}

std::string error_text() {
    const char *t = KSS_error_text();
    return t ? t : "";
}

TEST(Specification, GetPutReplaceDelete) {
    char **spec = nullptr;
    ASSERT_EQ(KSMgrid_put_label_value_in_specification(&spec, "file=", "a.txt"), 0);
    ASSERT_EQ(KSMgrid_put_label_value_in_specification(&spec, "band=", "2"), 0);
    char *value = nullptr;
    ASSERT_EQ(KSMgrid_get_value_from_label(spec, "file=", &value), 0);
    EXPECT_EQ(kestrum_test::take(value), "a.txt");
    ASSERT_EQ(KSMgrid_get_value_from_label(spec, "band=", &value), 0);
    EXPECT_EQ(kestrum_test::take(value), "2");

    ASSERT_EQ(KSMgrid_replace_label_value_in_specification(&spec, "band=", "3"), 0);
    EXPECT_EQ(entries(spec), (std::vector<std::string>{"file=a.txt", "band=3"}));
    ASSERT_EQ(KSMgrid_put_label_value_in_specification(&spec, "band=", "4"), 0);
    EXPECT_EQ(entries(spec), (std::vector<std::string>{"file=a.txt", "band=3", "band=4"}));
    ASSERT_EQ(KSMgrid_delete_label_value_from_specification(&spec, "band="), 0);
    EXPECT_EQ(entries(spec), (std::vector<std::string>{"file=a.txt", "band=4"}));
    // Replace without a match appends; delete without a match changes nothing.
    ASSERT_EQ(KSMgrid_replace_label_value_in_specification(&spec, "layer=", "L1"), 0);
    ASSERT_EQ(KSMgrid_delete_label_value_from_specification(&spec, "datum="), 0);
    EXPECT_EQ(entries(spec), (std::vector<std::string>{"file=a.txt", "band=4", "layer=L1"}));
    // Labels compare bytes: case counts.
    EXPECT_EQ(KSMgrid_get_value_from_label(spec, "FILE=", &value), 12);
    for (const char *l : {"file=", "band=", "layer="})
        ASSERT_EQ(KSMgrid_delete_label_value_from_specification(&spec, l), 0);
    EXPECT_EQ(entries(spec), std::vector<std::string>{});
    free_spec(spec);
}

TEST(Specification, Refusals) {
    // An entry holding only its label never matches.
    char **bare = nullptr;
    bare = static_cast<char **>(std::calloc(2, sizeof(char *)));
    bare[0] = strsave("file=");
    char *value = nullptr;
    EXPECT_EQ(KSMgrid_get_value_from_label(bare, "file=", &value), 12);
    EXPECT_EQ(error_text(), "Internal error: \"Could not find label file=\"");
    EXPECT_EQ(value, nullptr);

    struct Case {
        std::function<int()> call;
        const char *text;
    };
    const Case cases[] = {
        {[&] { return KSMgrid_get_value_from_label(nullptr, "file=", &value); }, "No Datasource."},
        {[&] { return KSMgrid_get_value_from_label(bare, "", &value); }, "No label name given."},
        {[&] { return KSMgrid_put_label_value_in_specification(&bare, nullptr, "x"); },
         "No label name given."},
        {[&] { return KSMgrid_put_label_value_in_specification(&bare, "band=", ""); },
         "No label value given."},
        {[&] { return KSMgrid_replace_label_value_in_specification(&bare, "", "x"); },
         "No label name given."},
        {[&] { return KSMgrid_replace_label_value_in_specification(&bare, "b=", nullptr); },
         "No label value given."},
        {[&] { return KSMgrid_delete_label_value_from_specification(&bare, ""); },
         "No label name given."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(), 12) << c.text;
        EXPECT_EQ(error_text(), std::string("Internal error: \"") + c.text + "\"");
    }
    char **none = nullptr;
    EXPECT_EQ(KSMgrid_delete_label_value_from_specification(&none, "file="), 12);
    EXPECT_EQ(error_text(), "Internal error: \"No specification given.\"");
    EXPECT_EQ(entries(bare), std::vector<std::string>{"file="});
    free_spec(bare);
}

} // namespace
