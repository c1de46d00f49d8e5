// Programs named by data files are found only as plain names in the installation's KSMBIN.

#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(InstalledPrograms, OnlyPlainNamesOfTheInstallationAreFound) {
    const std::string child = kestrum_test::child_program();
    const std::string bin = child.substr(0, child.rfind('/'));
    char message[256];
    char *path = nullptr;
    ASSERT_EQ(KSM_find_installed_program("ksm_testchild", &path, message, sizeof message), 0)
        << message;
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), bin + "/ksm_testchild");
    safe_free(path);
    struct Case {
        const char *name;
        const char *message;
    } cases[] = {
        {"", "No program name given"},
        {"a/b", "Program \"a/b\" refused: only a program name of the installation may be given, "
                "not a path"},
        {"..", "Program \"..\" refused: only a program name of the installation may be given, "
               "not a path"},
        {"x..y", "Program \"x..y\" refused: only a program name of the installation may be "
                 "given, not a path"},
        {"/bin/ls", "Program \"/bin/ls\" refused: only a program name of the installation may be "
                    "given, not a path"},
        {"sub\\prog", "Program \"sub\\prog\" refused: only a program name of the installation may "
                      "be given, not a path"},
        // On the PATH, but not in the installation.
        {"sh", nullptr},
        // In the installation, but a directory.
        {"point_extractors", nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_NE(KSM_find_installed_program(c.name, &path, message, sizeof message), 0) << c.name;
        EXPECT_EQ(path, nullptr) << c.name;
        const std::string expected =
            c.message ? c.message : "Program \"" + std::string(c.name) + "\" not found in " + bin;
        EXPECT_EQ(std::string(message), expected) << c.name;
    }
}

} // namespace
