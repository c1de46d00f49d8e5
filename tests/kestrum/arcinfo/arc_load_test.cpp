// Loading coverages written independently of the library (make_coverage.py) in both namings, both
// byte orders and both precisions, and damaged coverages whose bad elements load marked.
#include "coverage_fixture.h"
#include "kestrum/arcinfo/aio.h"
#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/platform/error.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

using arcinfo_test::expect_fixture;
using arcinfo_test::make_coverage;

namespace {

struct Variant {
    const char *naming, *order, *precision;
};

const Variant kVariants[] = {{"ext", "big", "single"},   {"ext", "little", "single"},
                             {"plain", "big", "single"}, {"plain", "little", "single"},
                             {"ext", "big", "double"},   {"plain", "little", "double"}};

class Load : public ::testing::TestWithParam<Variant> {};

TEST_P(Load, IndependentlyWrittenCoverageLoadsWithEveryValue) {
    kestrum_test::TempDir dir;
    const Variant v = GetParam();
    make_coverage(dir.path(), v.naming, v.order, v.precision);
    ArcCoverage *c = nullptr;
    ASSERT_EQ(ksmarc_load_cover(dir.path().c_str(), "roads", &c), 0) << KSS_error_text();
    expect_fixture(c);
    EXPECT_EQ(c->swap, strcmp(v.order, "big") == 0);
    EXPECT_EQ(c->ext_naming, strcmp(v.naming, "ext") == 0);
    EXPECT_EQ(c->double_precision, strcmp(v.precision, "double") == 0);
    ksmarc_unload_cover(&c);
    EXPECT_EQ(c, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Variants, Load, ::testing::ValuesIn(kVariants), [](const auto &info) {
    return std::string(info.param.naming) + "_" + info.param.order + "_" + info.param.precision;
});

// Upper-case copies of the INFO directory, its table list and its table files (as copied from
// media that keep only upper case) serve as the lower-case names do.
TEST(Load, UpperCaseInfoFilesServe) {
    for (const char *naming : {"ext", "plain"}) {
        SCOPED_TRACE(naming);
        kestrum_test::TempDir dir;
        make_coverage(dir.path(), naming, "big", "single");
        const std::filesystem::path info = dir.file("info"), upper = dir.file("INFO");
        std::filesystem::rename(info, upper);
        for (const auto &e : std::filesystem::directory_iterator(upper)) {
            std::string name = e.path().filename().string();
            for (char &ch : name)
                ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
            std::filesystem::rename(e.path(), upper / name);
        }
        ArcCoverage *c = nullptr;
        ASSERT_EQ(ksmarc_load_cover(dir.path().c_str(), "roads", &c), 0) << KSS_error_text();
        expect_fixture(c);
        EXPECT_EQ(c->ext_naming, strcmp(naming, "ext") == 0);
        ksmarc_unload_cover(&c);
    }
}

} // namespace
