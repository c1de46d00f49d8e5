#include "kestrum/platform/environment.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/registry.h"
#include "kestrum/util/install_dirs.h"
#include "kestrum/util/lists.h"
#include "test_support.h"
#include "util/site_file.h"
#include <cstring>

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string kestrum_dir() {
    return getenv("KESTRUM");
}

class InstallDirs : public testing::Test {
  protected:
    void SetUp() override { setenv("KSM_REGISTRY_DIR", (tmp.path() + "/reg").c_str(), 1); }
    kestrum_test::TempDir tmp;
};

std::vector<std::string> names(char **list, int count) {
    std::vector<std::string> v;
    for (int i = 0; i < count; ++i)
        v.emplace_back(list[i]);
    EXPECT_EQ(list[count], nullptr);
    ksm_free_directory_list(list);
    return v;
}

} // namespace

TEST_F(InstallDirs, GettersFollowTheTreeLayout) {
    const std::string d = kestrum_dir();
    char buf[KSM_INSTALL_PATH_SIZE];
    struct Case {
        int (*fn)(char *);
        std::string expected;
    };
    const Case cases[] = {
        {KSM_get_kernel_dir, d + "/kernel"},
        {KSM_get_lut_dir, d + "/lut"},
        {KSM_get_sensortype_dir, d + "/cameras_and_sensors"},
        {KSM_get_manuals_path_name, d + "/online_manuals/linux"},
        {KSM_get_raster_translator_dir, d + "/raster_translators/linux"},
        {KSM_get_point_extractor_dir, d + "/bin/linux/point_extractors"},
        {KSM_get_config_file_name, d + "/config/config.ksm"},
        {KSM_get_overlay_config_file_name, d + "/config/dynamiclinks.ksm"},
        {KSM_get_canvas_3d_menu_file_name, d + "/config/image_scatter.ksm"},
        {KSM_get_onlinehelp_ps_exec_name, d + "/bin/linux/ghostscript/bin/gsnt"},
        {KSM_get_onlinehelp_ps_lib_name, d + "/gslib;" + d + "/gslib/fonts"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(c.fn(buf), 0) << c.expected;
        EXPECT_EQ(std::string(buf), c.expected);
    }
    ASSERT_EQ(KSM_get_onlinehelp_toc_file_name("userguide", buf), 0);
    EXPECT_EQ(std::string(buf), d + "/online_manuals/linux/userguide/toc.dat");
}

TEST_F(InstallDirs, NamedFilesGetTheirExtensions) {
    const std::string d = kestrum_dir();
    char buf[KSM_INSTALL_PATH_SIZE];
    ASSERT_EQ(KSM_get_lut_name("rainbow", buf), 0);
    EXPECT_EQ(std::string(buf), d + "/lut/rainbow.lut");
    ASSERT_EQ(KSM_get_lut_name("rainbow.lut", buf), 0);
    EXPECT_EQ(std::string(buf), d + "/lut/rainbow.lut");
    ASSERT_EQ(KSM_get_hardcopy_name("/opt/devices/plotter.hc", buf), 0);
    EXPECT_STREQ(buf, "/opt/devices/plotter.hc");
    ASSERT_EQ(KSM_get_hardcopy_name("laser", buf), 0);
    EXPECT_EQ(std::string(buf), d + "/hardcopy/laser.hc");
    ASSERT_EQ(KSM_get_sensortype_name("spot.txt", buf), 0);
    EXPECT_EQ(std::string(buf), d + "/cameras_and_sensors/spot.kss");
    std::string too_long(300, 'n');
    EXPECT_EQ(KSM_get_lut_name(too_long.c_str(), buf), 12);
}

TEST_F(InstallDirs, ListGettersNeedTheSearchPath) {
    char buf[KSM_INSTALL_PATH_SIZE];
    EXPECT_EQ(KSM_get_alg_dir(buf), 81);
    EXPECT_STREQ(KSS_error_text(), "Please set $KSMDSDIR");
    ksm_regkey *key = nullptr;
    ASSERT_EQ(ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "Software\\Nordvane Imaging\\Common", &key),
              0);
    ksm_reg_set_value(key, "DatasetSearchPath", KSM_REG_SZ, "/data", 6);
    ksm_reg_close_key(key);
    ASSERT_EQ(KSM_get_formula_dir(buf), 0);
    EXPECT_EQ(std::string(buf), kestrum_dir() + "/formula;/data");
}

TEST_F(InstallDirs, DirectoryListings) {
    const std::string a = tmp.path() + "/a", b = tmp.path() + "/b";
    mkdir(a.c_str(), 0700);
    mkdir(b.c_str(), 0700);
    mkdir((a + "/sub").c_str(), 0700);
    for (const std::string &f : {a + "/Zeta.kss", a + "/alpha.KSS", a + "/.hidden.kss",
                                 b + "/beta.kss", b + "/notes.txt", b + "/Alpha.kss"})
        kestrum_test::write_file(f, "x");
    const std::string list = a + ";" + b;
    int count = 0;
    char **l = KSM_get_sorted_directory_list(list.c_str(), ".kss", &count, 0, 1);
    EXPECT_EQ(names(l, count), (std::vector<std::string>{"alpha", "Alpha", "beta", "Zeta"}));
    l = KSM_get_sorted_directory_list(list.c_str(), ".kss", &count, 1, 0);
    EXPECT_EQ(names(l, count), std::vector<std::string>{"sub"});
    l = KSM_get_directory_list(b.c_str(), nullptr, &count, 0, 0);
    EXPECT_EQ(count, 3);
    ksm_free_directory_list(l);
    EXPECT_EQ(KSM_get_directory_list("", ".kss", &count, 0, 0), nullptr);
}

TEST(SiteFile, ScannerMatchesWholeNamesOutsideCommentsAndValues) {
    struct Case {
        const char *text, *name;
        bool found;
        const char *value;
    };
    const Case cases[] = {
        {"KSM \"one\"\n", "KSM", true, "one\n"},
        {"KSMFOO \"foo\"\nKSM \"bar\"\n", "KSM", true, "bar\n"},
        {"KSMFOO \"foo\"\n", "KSM", false, nullptr},
        {"# KSM \"in a comment\"\nOTHER \"x\"\n", "KSM", false, nullptr},
        {"OTHER \"has KSM \\\"inside\"\n", "KSM", false, nullptr},
        {"OTHER \"KSM\" KSM \"real\"", "KSM", true, "real\n"},
        {"   KSM\n\n  \"later line\"\n", "KSM", true, "later line\n"},
        {"KSM \"no closing quote\nrest", "KSM", true, "no closing quote\nrest\n"},
        {"ksm \"case\"\n", "KSM", false, nullptr},
        {"KSM\n", "KSM", false, nullptr},
        {"", "KSM", false, nullptr},
        {"A \"1\"\r\nB \"2\"\r\n", "B", true, "2\n"},
    };
    for (const Case &c : cases) {
        std::string value;
        bool found = kestrum::site_file_lookup(c.text, strlen(c.text), c.name, value);
        EXPECT_EQ(found, c.found) << c.text;
        EXPECT_EQ(found ? value : "<none>", c.found ? c.value : "<none>") << c.text;
    }
}

TEST(SiteFile, ReadsTheInstallationsSiteFile) {
    char *value = nullptr, *error = nullptr;
    ASSERT_EQ(ksm_get_site("SITE_NAME", &value, &error), 1) << (error ? error : "");
    EXPECT_STREQ(value, "Kestrum example installation\n");
    EXPECT_EQ(error, nullptr);
    safe_free(value);
    EXPECT_EQ(ksm_get_site("SITE", &value, &error), 0);
    EXPECT_EQ(value, nullptr);
    EXPECT_STREQ(error, "ksm_site: could not find the variable SITE\n");
    safe_free(error);
}
