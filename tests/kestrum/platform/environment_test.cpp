#include "kestrum/platform/environment.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/registry.h"
#include "test_support.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string env(const char *name) {
    const char *v = getenv(name);
    return v ? v : "<unset>";
}

int count_entries(const std::string &path, const std::string &dir) {
    int n = 0;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        n += path.substr(start, end - start) == dir;
        start = end + 1;
    }
    return n;
}

class Environment : public testing::Test {
  protected:
    void SetUp() override {
        setenv("KSM_REGISTRY_DIR", (home.path() + "/registry").c_str(), 1);
        install = home.path() + "/kes";
        mkdir(install.c_str(), 0700);
    }
    kestrum_test::EnvSnapshot environment; // each test sets variables for good
    kestrum_test::TempDir home;
    std::string install;
};

} // namespace

TEST_F(Environment, DerivedFromTheProgramDirectory) {
    std::string given = install + "/bin/linux/";
    setenv("KSMTMP", home.path().c_str(), 1);
    ASSERT_EQ(w32_set_environment(given.data()), 0);
    EXPECT_EQ(env("KSM_MACHINE_TYPE"), "linux");
    EXPECT_EQ(env("KESTRUM"), install);
    EXPECT_EQ(env("KSMBIN"), install + "/bin/linux");
    EXPECT_EQ(env("KSMSCRIPTS"), install + "/bin/pcscripts");
    EXPECT_EQ(env("GSHOME"), install + "/bin/linux/ghostscript");
    EXPECT_EQ(env("GS_LIB"), install + "/gslib/linux:" + install + "/gslib/linux/fonts");
    EXPECT_EQ(env("HHOME"), install + "/bin/linux");
    EXPECT_EQ(env("HHHOME"), install + "/online_manuals");
    EXPECT_EQ(env("ZUDEREHOME"), install + "/bin");
    EXPECT_EQ(env("KSM_RESOURCE_FROM_FILE"), "1");
    EXPECT_EQ(env("KSMTMP"), home.path());
    EXPECT_EQ(env("KSMDSDIR"), "");

    // Back-slashed names from elsewhere, and a directory that merely starts like the program
    // directory, are handled without upper-casing or cutting a longer name.
    std::string odd = install + "\\bin\\linuxish";
    w32_set_environment(odd.data());
    EXPECT_EQ(env("KESTRUM"), install + "/bin/linuxish");
}

// The installation's folders follow the search path the process had: its own, or the system's
// default when it had none (what every exec searches then).
TEST_F(Environment, PathGainsEachDirectoryOnce) {
    char standard[256] = "";
    ASSERT_GT(confstr(_CS_PATH, standard, sizeof standard), 1u);
    const struct {
        const char *given; // null: no PATH
        std::string first;
    } cases[] = {{"/usr/bin:/bin", "/usr/bin:/bin:"},
                 {nullptr, std::string(standard) + ":"},
                 {"", std::string(standard) + ":"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given ? c.given : "(none)");
        if (c.given)
            setenv("PATH", c.given, 1);
        else
            unsetenv("PATH");
        std::string d = install;
        w32_set_environment(d.data());
        w32_set_environment(d.data());
        ASSERT_EQ(KSM_setup_environment(install.c_str()), 0);
        std::string path = env("PATH");
        for (const std::string &dir :
             {install + "/bin/linux", install + "/bin/linux/ghostscript/bin",
              install + "/bin/linux/ksm_pbmplus", install + "/bin/pcscripts"})
            EXPECT_EQ(count_entries(path, dir), 1) << dir << " in " << path;
        EXPECT_EQ(path.rfind(c.first, 0), 0u) << path;
    }
}

TEST_F(Environment, TemporaryDirectoryFallsBackToTheWorkingDirectory) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    setenv("KSMTMP", (home.path() + "/missing").c_str(), 1);
    std::string d = install;
    w32_set_environment(d.data());
    EXPECT_EQ(env("KSMTMP"), cwd);

    unsetenv("KSMTMP");
    setenv("TMPDIR", (home.path() + "/").c_str(), 1);
    w32_set_environment(d.data());
    EXPECT_EQ(env("KSMTMP"), home.path());

    setenv("KSMTMP", (home.path() + "/missing").c_str(), 1);
    ASSERT_EQ(KSM_setup_environment(install.c_str()), 0);
    EXPECT_EQ(env("KSMTMP"), cwd);
}

TEST_F(Environment, InstallationDirectoryChoice) {
    // The developer override wins over the registry and KESTRUM.
    setenv("KESTRUMDEV", (install + "/bin/linux").c_str(), 1);
    setenv("KESTRUM", "/elsewhere", 1);
    ASSERT_EQ(win32_reg_set_ksm_env(), 0);
    EXPECT_EQ(env("KESTRUM"), install);

    // Then BASE_PATH of the library key (the common fallback key here).
    unsetenv("KESTRUMDEV");
    ksm_regkey *key = nullptr;
    ASSERT_EQ(ksm_reg_create_key(KSM_HKEY_LOCAL_MACHINE,
                                 "SOFTWARE\\NORDVANE IMAGING\\KESTRUM(libversion7.1)", &key),
              0);
    std::string base = install + "2";
    ASSERT_EQ(ksm_reg_set_value(key, "BASE_PATH", KSM_REG_SZ, base.c_str(),
                                static_cast<uint32_t>(base.size() + 1)),
              0);
    ksm_reg_close_key(key);
    ASSERT_EQ(win32_reg_set_ksm_env(), 0);
    EXPECT_EQ(env("KESTRUM"), base);

    // A value longer than the registry buffer counts as absent: KESTRUM is used.
    ASSERT_EQ(ksm_reg_create_key(KSM_HKEY_LOCAL_MACHINE,
                                 "SOFTWARE\\NORDVANE IMAGING\\KESTRUM(libversion7.1)", &key),
              0);
    std::string longer(300, 'x');
    ksm_reg_set_value(key, "BASE_PATH", KSM_REG_SZ, longer.c_str(),
                      static_cast<uint32_t>(longer.size() + 1));
    ksm_reg_close_key(key);
    setenv("KESTRUM", install.c_str(), 1);
    ASSERT_EQ(win32_reg_set_ksm_env(), 0);
    EXPECT_EQ(env("KESTRUM"), install);

    unsetenv("KESTRUM");
    EXPECT_EQ(win32_reg_set_ksm_env(), 1);
}

TEST_F(Environment, DatasetSearchPathDefaultAndUserValue) {
    // No user key yet: the set-up stores the installation's examples directory.
    ASSERT_EQ(KSM_setup_environment(install.c_str()), 0);
    char *dsp = KSM_get_data_search_path();
    ASSERT_NE(dsp, nullptr);
    char *kes = KSM_get_kestrum_dir();
    EXPECT_EQ(std::string(dsp), std::string(kes) + "/examples");
    safe_free(dsp);
    safe_free(kes);

    // The user value wins over the library key's for KSMDSDIR.
    ksm_regkey *key = nullptr;
    ASSERT_EQ(ksm_reg_open_key(KSM_HKEY_CURRENT_USER, "Software\\Nordvane Imaging\\Common", &key),
              0);
    ksm_reg_set_value(key, "DatasetSearchPath", KSM_REG_SZ, "C:\\data;/srv", 13);
    ksm_reg_close_key(key);
    ASSERT_EQ(KSM_setup_environment(install.c_str()), 0);
    EXPECT_EQ(env("KSMDSDIR"), "C:\\data;/srv");
    char *native = KSM_getenv(1, nullptr);
    EXPECT_STREQ(native, "C:/data;/srv");
    safe_free(native);
}

TEST_F(Environment, ExistingUserKeyWithoutSearchPathGetsNoDefault) {
    ksm_regkey *key = nullptr;
    ASSERT_EQ(ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "Software\\Nordvane Imaging\\Common", &key),
              0);
    ksm_reg_close_key(key);
    ASSERT_EQ(KSM_setup_environment(install.c_str()), 0);
    EXPECT_EQ(KSM_get_data_search_path(), nullptr);
}

TEST_F(Environment, Accessors) {
    int layer = 7;
    unsetenv("KSM_RASTER_LAYER_INFO");
    EXPECT_EQ(KSM_get_kestrum_rli(&layer), nullptr);
    EXPECT_EQ(layer, -1);
    setenv("KSM_RASTER_LAYER_INFO", "no bar here", 1);
    layer = 7;
    EXPECT_EQ(KSM_get_kestrum_rli(&layer), nullptr);
    EXPECT_EQ(layer, -1);
    setenv("KSM_RASTER_LAYER_INFO", "/data/x.alg|3|rest", 1);
    char *text = KSM_get_kestrum_rli(&layer);
    EXPECT_STREQ(text, "/data/x.alg");
    EXPECT_EQ(layer, 3);
    safe_free(text);

    char *value = nullptr;
    unsetenv("KSM_NOT_SET_ANYWHERE");
    EXPECT_EQ(KSM_get_environment_variable(&value, "KSM_NOT_SET_ANYWHERE"), 28);
    EXPECT_STREQ(value, "");
    EXPECT_STREQ(KSS_error_text(), "Environment variable \"KSM_NOT_SET_ANYWHERE\" not set");
    safe_free(value);
    EXPECT_EQ(KSM_get_environment_variable(nullptr, "X"), 12);
    EXPECT_STREQ(KSS_error_text(),
                 "Internal error: \"Null 1st argument passed to KSM_get_environment_variable\"");
    EXPECT_EQ(KSM_get_environment_variable(&value, nullptr), 12);

    EXPECT_EQ(KSM_set_environment_variable("KSM_TEST_VAR", "%s-%d", "a", 5), 0);
    EXPECT_EQ(env("KSM_TEST_VAR"), "a-5");
    std::string huge(3000, 'v');
    EXPECT_EQ(KSM_set_environment_variable("KSM_TEST_VAR", "%s", huge.c_str()), 194);
    EXPECT_EQ(env("KSM_TEST_VAR"), "a-5");

    char *copy = KSM_getenv(0, "KSM_TEST_VAR");
    EXPECT_STREQ(copy, "a-5");
    safe_free(copy);
    EXPECT_EQ(KSM_getenv(0, nullptr), nullptr);
}

TEST_F(Environment, DebugLogAppendsLines) {
    std::string log = home.file("debug.log");
    setenv("KSM_DEBUG_LOGFILE", log.c_str(), 1);
    KSM_debug_log_printf("first %d", 1);
    KSM_debug_log_printf("second");
    EXPECT_EQ(kestrum_test::read_file(log), "first 1\r\nsecond\r\n");
}

TEST_F(Environment, BasePathCheckNamesTheProblem) {
    char msg[512];
    EXPECT_EQ(KSM_check_BASE_PATH_in_registry(msg, sizeof msg), 0);
    char key[300];
    ASSERT_GT(win32_reg_get_app_sub_key(key, sizeof key), 0);
    EXPECT_STREQ(key, "SOFTWARE\\NORDVANE IMAGING\\kestrum_platform_test(libversion7.1)");
    EXPECT_EQ(std::string(msg),
              std::string("Registry key HKEY_LOCAL_MACHINE\\") + key + " not set up");

    ksm_regkey *k = nullptr;
    ASSERT_EQ(ksm_reg_create_key(KSM_HKEY_LOCAL_MACHINE, key, &k), 0);
    ksm_reg_close_key(k);
    KSM_check_BASE_PATH_in_registry(msg, sizeof msg);
    EXPECT_EQ(std::string(msg),
              std::string("BASE_PATH value in registry key HKEY_LOCAL_MACHINE\\") + key +
                  " is not set up");
    EXPECT_EQ(win32_reg_set_value(nullptr, "BASE_PATH", KSM_REG_SZ, "/nonexistent", 13), 0);
    KSM_check_BASE_PATH_in_registry(msg, sizeof msg);
    EXPECT_EQ(std::string(msg),
              std::string("BASE_PATH value in registry key HKEY_LOCAL_MACHINE\\") + key +
                  " is not set to a valid directory");
    win32_reg_set_value(nullptr, "BASE_PATH", KSM_REG_SZ, install.c_str(),
                        static_cast<uint32_t>(install.size() + 1));
    EXPECT_EQ(KSM_check_BASE_PATH_in_registry(msg, sizeof msg), 1);
    EXPECT_STREQ(msg, "");

    char buf[260];
    uint32_t size = sizeof buf, type = 0;
    EXPECT_EQ(win32_reg_get_value(nullptr, "BASE_PATH", &type, buf, &size), 0);
    EXPECT_STREQ(buf, install.c_str());
    EXPECT_EQ(win32_reg_get_value(nullptr, nullptr, &type, buf, &size), 1);
    EXPECT_EQ(win32_reg_delete_value(nullptr, "BASE_PATH"), 1);
}
