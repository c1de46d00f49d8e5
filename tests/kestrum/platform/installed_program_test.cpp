// Programs named by data files are found only as plain names in the installation's KSMBIN that
// its dynamic-link menu declares; the suite's own helpers only in KSMBIN's private folder.

#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "test_support.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

using kestrum_test::EnvGuard;
using kestrum_test::take;

TEST(InstalledPrograms, OnlyPlainNamesTheInstallationDeclaresAreFound) {
    const std::string installation =
        kestrum_test::installation_declaring({"ksm_testchild", "sh", "point_extractors"});
    const std::string bin = installation + "/bin/linux";
    EnvGuard ksmbin("KSMBIN", bin.c_str());
    EnvGuard declared("KESTRUM", installation.c_str());
    char message[256];
    char *path = nullptr;
    ASSERT_EQ(KSM_find_installed_program("ksm_testchild", &path, message, sizeof message), 0)
        << message;
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), bin + "/ksm_testchild");
    safe_free(path);
    const std::string not_a_path =
        "\" refused: only a program name of the installation may be given, not a path";
    const std::string undeclared = "\" refused: the installation does not declare it as a link "
                                   "or chooser program in config/dynamiclinks.ksm";
    struct Case {
        const char *name;
        std::string message;
    } cases[] = {
        {"", "No program name given"},
        {"a/b", "Program \"a/b" + not_a_path},
        {"..", "Program \".." + not_a_path},
        {"x..y", "Program \"x..y" + not_a_path},
        {"/bin/ls", "Program \"/bin/ls" + not_a_path},
        {"sub\\prog", "Program \"sub\\prog" + not_a_path},
        // Programs of KSMBIN the installation does not declare for data: the suite's own tools.
        {"ksm_envinfo", "Program \"ksm_envinfo" + undeclared},
        {"ksm_runalg", "Program \"ksm_runalg" + undeclared},
        {"ksm_compile_so", "Program \"ksm_compile_so" + undeclared},
        // Declared, on the PATH, but not in the installation.
        {"sh", "Program \"sh\" not found in " + bin},
        // Declared and in the installation, but a directory.
        {"point_extractors", "Program \"point_extractors\" not found in " + bin},
    };
    for (const Case &c : cases) {
        EXPECT_NE(KSM_find_installed_program(c.name, &path, message, sizeof message), 0) << c.name;
        EXPECT_EQ(path, nullptr) << c.name;
        EXPECT_EQ(std::string(message), c.message) << c.name;
    }
}

// The shipped dynamic-link menu declares the suite's link programs, their choosers and editor, and
// nothing the suite keeps for itself.
TEST(InstalledPrograms, TheInstallationDeclaresItsLinkProgramsOnly) {
    for (const char *name : {"ksmps_ksvec", "ksminit_kss", "ksm_arc_info_chooser",
                             "ksmps_arc_info_full", "ksm_vec", "ksmps_region_outline"})
        EXPECT_EQ(KSM_program_declared(name), 1) << name;
    for (const char *name : {"ksm_compile_so", "ksm_linkmgr", "dl_runner", "gsnt", "ksm_runalg",
                             "ksm_testchild", "DEFAULT", "MENU", ""})
        EXPECT_EQ(KSM_program_declared(name), 0) << name;
}

// The suite's own helper programs: in the private folder, started by their full path, never
// where a data file's plain name could reach them.
TEST(InstalledPrograms, HelperProgramsAreFoundOnlyInThePrivateFolder) {
    const std::string bin = kestrum_test::installation_declaring({}) + "/bin/linux";
    EnvGuard ksmbin("KSMBIN", bin.c_str());
    struct stat st {};
    EXPECT_NE(stat((bin + "/ksm_compile_so").c_str(), &st), 0);
    char message[256];
    char *path = nullptr;
    ASSERT_EQ(KSM_find_private_program("ksm_compile_so", &path, message, sizeof message), 0)
        << message;
    EXPECT_EQ(std::string(path), bin + "/private/ksm_compile_so");
    safe_free(path);
    for (const char *name : {"ksm_testchild", "../ksm_testchild", "", "private"}) {
        EXPECT_NE(KSM_find_private_program(name, &path, message, sizeof message), 0) << name;
        EXPECT_EQ(path, nullptr);
        EXPECT_EQ(std::string(message),
                  "Program \"" + std::string(name) + "\" not found in " + bin + "/private")
            << name;
    }
}

// A hardcopy control file's stages start only the filter and output programs the installation
// lists, each of them there; no other program of the suite, though it is in KSMBIN too.
TEST(InstalledPrograms, HardcopyStagesAreTheListedFilterAndOutputProgramsOnly) {
    const std::string bin = kestrum_test::installed_binary("");
    EnvGuard ksmbin("KSMBIN", bin.c_str());
    char message[256];
    char *path = nullptr;
    std::ifstream list(std::string(std::getenv("KESTRUM")) + "/config/hardcopyprograms.ksm");
    int listed = 0;
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::string name = line.substr(0, line.find(' '));
        ++listed;
        EXPECT_EQ(KSM_find_hardcopy_program(name.c_str(), &path, message, sizeof message), 0)
            << name << ": " << message;
        EXPECT_EQ(take(path).value_or(""), bin + name);
    }
    EXPECT_GE(listed, 40);
    const std::string undeclared = "\" refused: the installation does not declare it as a "
                                   "hardcopy filter or output program in "
                                   "config/hardcopyprograms.ksm";
    // Programs of KSMBIN that are no filter or output: imports, exports, the engine itself, the
    // main program (whose -b runs a batch script), an export-style hardcopy program, a link.
    for (const char *name :
         {"imp_bil", "exp_tiff", "ksmhe", "g_kestrum", "hc_netpbm", "ksmps_ksvec", "ghostscript"}) {
        struct stat st {};
        EXPECT_EQ(stat((bin + name).c_str(), &st), 0) << name << " is not in KSMBIN";
        EXPECT_NE(KSM_find_hardcopy_program(name, &path, message, sizeof message), 0) << name;
        EXPECT_EQ(path, nullptr) << name;
        EXPECT_EQ(std::string(message), "Program \"" + std::string(name) + undeclared);
    }
    EXPECT_NE(KSM_find_hardcopy_program((bin + "hc_tiff").c_str(), &path, message, sizeof message),
              0);
    EXPECT_NE(std::string(message).find("not a path"), std::string::npos) << message;
}

} // namespace
