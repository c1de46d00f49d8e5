// The point-extractor loader. The extractor list is built once per process from the installation
// that KSMBIN names, so each scenario with an installation of its own runs in a fresh copy of
// the test program (a death test that must exit with 0; its messages say what went wrong).

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/rectify/gridproject.h"
#include "kestrum/rectify/point_extractor.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An installation tree of the scenario's own under the test temporary area, whose point
// extractor directory holds the given libraries: (name, source) pairs, the source being a
// library of the build's installation tree or, when it does not end in ".so", the text of a
// file that is no library.
// The installation trees this process made. A scenario ends with _exit, which runs no destructor,
// so it takes them away itself (without_installations).
std::vector<std::string> &installations() {
    static std::vector<std::string> roots;
    return roots;
}

int without_installations(int status) {
    for (const std::string &root : installations()) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    installations().clear();
    return status;
}

std::string installation(const std::vector<std::pair<std::string, std::string>> &libraries) {
    const char *base = std::getenv("KSMTMP");
    char templ[4096];
    std::snprintf(templ, sizeof templ, "%s/extractors-XXXXXX", base && *base ? base : "/tmp");
    const std::string root = mkdtemp(templ);
    installations().push_back(root);
    const std::string dir = root + "/bin/linux/point_extractors";
    fs::create_directories(dir);
    for (const auto &[name, source] : libraries) {
        if (source == "ksm_testplugin.so")
            fs::copy_file(kestrum_test::test_binary(source), dir + "/" + name);
        else if (source.size() > 3 && source.compare(source.size() - 3, 3, ".so") == 0)
            fs::copy_file(kestrum_test::installed_binary(source), dir + "/" + name);
        else
            kestrum_test::write_file(dir + "/" + name, source);
    }
    setenv("KSMBIN", (root + "/bin/linux").c_str(), 1);
    return dir;
}

std::string error_text() {
    const char *t = KSS_error_text();
    return t ? t : "";
}

#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition);           \
            return __LINE__;                                                                       \
        }                                                                                          \
    } while (0)

// A data source of the given entries.
KSMProjectgridlayerinputinfo *source(std::initializer_list<std::string> entries) {
    KSMProjectgridlayerinputinfo *s = nullptr;
    df_KSMProjectgridlayerinputinfo(&s);
    s->DataSourceSpecification =
        static_cast<char **>(std::calloc(entries.size() + 1, sizeof(char *)));
    size_t i = 0;
    for (const std::string &e : entries)
        s->DataSourceSpecification[i++] = strsave(e.c_str());
    return s;
}

int empty_directory_scenario() {
    CHECK(ksm_point_extractor_unload_symbols() == 0); // before any scan: nothing to do
    const std::string dir = installation({});
    CHECK(ksm_point_extractor_get_extractor_list() == nullptr);
    KSMProjectgridlayerinputinfo *s = source({"file=/nowhere"});
    CHECK(eg_point_extractor(s) == 24);
    CHECK(error_text() == "Could not find any point extractor dll's in\n" + dir);
    CHECK(s->extractor == nullptr);
    ef_KSMProjectgridlayerinputinfo(s);
    // The directory is scanned again on the next request.
    fs::copy_file(kestrum_test::installed_binary("point_extractors/xyz_text.so"), dir + "/late.so");
    point_extractor *list = ksm_point_extractor_get_extractor_list();
    CHECK(list != nullptr && std::string(list->library_file_name) == "late.so");
    return 0;
}

int listing_and_choice_scenario() {
    const std::string xyz = "point_extractors/xyz_text.so";
    installation({{"Charlie.so", xyz},
                  {"beta.so", xyz},
                  {"nosymbol.so", "ksm_testplugin.so"},
                  {"Alpha.so", xyz},
                  {"junk.so", "not a library"},
                  {"readme.txt", "not listed"}});
    point_extractor *list = ksm_point_extractor_get_extractor_list();
    std::vector<std::string> names;
    for (point_extractor *e = list; e; e = e->next) {
        names.emplace_back(e->library_file_name);
        CHECK(e->library_handle == nullptr);
        CHECK(e->InitDataSource == nullptr);
        CHECK(std::string(e->description) == "XYZ Text");
        CHECK(std::string(e->extension) == ".xyz");
        CHECK(std::string(e->version) == "1.0");
    }
    // Name order regardless of case; libraries that do not load or lack GetExtractorInfo are
    // left out.
    CHECK((names == std::vector<std::string>{"Alpha.so", "beta.so", "Charlie.so"}));
    CHECK(ksm_point_extractor_get_extractor_list() == list);

    // Every extractor accepts the file: the first in the list is bound.
    kestrum_test::TempDir data;
    kestrum_test::write_file(data.file("a.xyz"), "1 2 3\n4 5 6\n");
    KSMProjectgridlayerinputinfo *good = source({"file=" + data.file("a.xyz")});
    CHECK(eg_point_extractor(good) == 0);
    CHECK(good->extractor == list);
    CHECK(good->description && std::string(good->description) == "XYZ Text");
    CHECK(good->extents && good->extents->BottomRightCorner.x == 4);
    ef_KSMProjectgridlayerinputinfo(good);

    // None accepts it: error 24 naming every library in list order with its own text.
    kestrum_test::write_file(data.file("b.xyz"), "1 2 3\nnot a point\n");
    KSMProjectgridlayerinputinfo *bad = source({"file=" + data.file("b.xyz")});
    CHECK(eg_point_extractor(bad) == 24);
    const std::string why = data.file("b.xyz") + ": line 2 is not an x y z point";
    CHECK(error_text() == "\nCould not initialise file\nError message from Alpha.so: \n" + why +
                              "\nError message from beta.so: \n" + why +
                              "\nError message from Charlie.so: \n" + why + "\n");
    CHECK(bad->extractor == nullptr);
    CHECK(bad->extents == nullptr);
    ef_KSMProjectgridlayerinputinfo(bad);
    return 0;
}

int binding_scenario() {
    const std::string dir = installation(
        {{"a.so", "point_extractors/xyz_text.so"}, {"b.so", "point_extractors/xyz_text.so"}});
    CHECK(ksm_point_extractor_load_symbols(nullptr) == 174);
    CHECK(error_text() == "KSS Point Extractor error: Could not load extractor ()");
    point_extractor *a = ksm_point_extractor_get_extractor_list();
    CHECK(a != nullptr && a->next != nullptr);
    point_extractor *b = a->next;
    CHECK(ksm_point_extractor_load_symbols(a) == 0);
    void *handle = a->library_handle;
    CHECK(handle != nullptr);
    CHECK(a->GetExtractorInfo && a->InitDataSource && a->CheckIsValidDataSource &&
          a->OpenDataSource && a->ReadDataSource && a->CloseDataSource);
    // Not exported by the test extractor: absent, which is no error.
    CHECK(a->GetDataSourceSpecifications == nullptr);
    CHECK(a->EditDataSourceSpecifications == nullptr);
    CHECK(a->EditDataSourceSpecificationsWithNotify == nullptr);
    CHECK(ksm_point_extractor_load_symbols(a) == 0); // bound already: not loaded again
    CHECK(a->library_handle == handle);

    CHECK(ksm_point_extractor_unload_symbols() == 0);
    CHECK(a->library_handle == nullptr && a->InitDataSource == nullptr);
    CHECK(a->library_file_name != nullptr); // the list stays
    CHECK(ksm_point_extractor_load_symbols(a) == 0);
    CHECK(a->library_handle != nullptr && a->ReadDataSource != nullptr);

    // A library gone since the list was built fails to bind, by its description.
    fs::remove(dir + "/b.so");
    CHECK(ksm_point_extractor_load_symbols(b) == 154);
    CHECK(error_text() == "Cannot load library: \"XYZ Text\"");
    CHECK(ksm_point_extractor_load_symbols_for_all_extractors() == 175);
    CHECK(error_text() ==
          "KSS Point Extractor error: \"Error loading point extractor functions from \nb.so\n\"");
    // The process ends with a library bound: the unload at library detach runs.
    without_installations(0);
    std::fflush(nullptr);
    std::exit(0);
}

TEST(PointExtractorDeathTest, EmptyDirectory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(without_installations(empty_directory_scenario())),
                testing::ExitedWithCode(0), "");
}

TEST(PointExtractorDeathTest, ListingAndChoice) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(without_installations(listing_and_choice_scenario())),
                testing::ExitedWithCode(0), "");
}

TEST(PointExtractorDeathTest, BindingAndUnloading) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(without_installations(binding_scenario())), testing::ExitedWithCode(0), "");
}

TEST(PointExtractor, RecordFamily) {
    point_extractor *e = nullptr;
    df_point_extractor(&e);
    EXPECT_EQ(e->next, nullptr);
    EXPECT_EQ(e->library_handle, nullptr);
    EXPECT_EQ(e->ReadDataSource, nullptr);
    e->description = strsave("d");
    e->library_file_name = strsave("x.so");
    EXPECT_EQ(ef_point_extractor(e), 0);
    EXPECT_EQ(ksm_point_extractor_free_contents(nullptr), 0);
}

} // namespace
