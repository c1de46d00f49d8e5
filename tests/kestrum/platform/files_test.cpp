/*
 * Checks the path-based file helpers: queries about a file, removal and renaming, splitting a path
 * into name and directory, and searches along lists of directories. Each test builds its own
 * temporary tree and compares status codes, recorded error text and what is left on disk. The
 * later tests also change environment variables and the working directory, which belong to the
 * whole process, so guard objects put them back at the end of their scope. Strings handed out
 * through a char pointer are passed to take, which gives a std::optional so that a null result can
 * be told from an empty one.
 */
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/util/numbers.h"
#include "kestrum/util/strings.h"
#include "test_support.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Opt = std::optional<std::string>;

using kestrum_test::EnvGuard;
using kestrum_test::take;

TEST(FileUtils, Tests) {
    kestrum_test::TempDir t;
    std::string f = t.file("f.txt");
    kestrum_test::write_file(f, "12345");
    std::string ro = t.file("ro.txt");
    kestrum_test::write_file(ro, "x");
    chmod(ro.c_str(), 0444);
    std::string exe = t.file("tool");
    kestrum_test::write_file(exe, "#!/bin/sh\n");
    chmod(exe.c_str(), 0755);
    std::string missing = t.file("missing");

    // One row per kind of path; a missing file and an empty name must give the same answers, with
    // -1 as the size.
    struct Case {
        std::string path;
        int exists, dir, regular, writable;
        int64_t size;
    } cases[] = {
        {f, 1, 0, 1, 1, 5},        {ro, 1, 0, 1, 0, 1},  {t.path(), 1, 1, 0, 1, 4096},
        {missing, 0, 0, 0, 0, -1}, {"", 0, 0, 0, 0, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fileexists(c.path.c_str()), c.exists) << c.path;
        EXPECT_EQ(isdirectory(c.path.c_str()), c.dir) << c.path;
        EXPECT_EQ(KSS_is_regular_file(c.path.c_str()), c.regular) << c.path;
        EXPECT_EQ(canwrite(c.path.c_str()), c.writable) << c.path;
        // A directory's size depends on the file system, so the 4096 in its row is not compared.
        if (!c.dir)
            EXPECT_EQ(KSS_filesize_in_bytes(c.path.c_str()), c.size) << c.path;
    }
    EXPECT_EQ(fileexists(nullptr), 0);
    EXPECT_EQ(canwrite(nullptr), 0);
    EXPECT_EQ(is_executable(f.c_str()), 0);
    // A directory carries execute bits too, as search permission, but must not count as a program.
    EXPECT_EQ(is_executable(t.path().c_str()), 0);
    EXPECT_EQ(is_executable("/bin/sh"), 1);
}

TEST(FileUtils, DeleteAndRename) {
    kestrum_test::TempDir t;
    std::string f = t.file("f");
    kestrum_test::write_file(f, "x");
    EXPECT_EQ(ksm_rmfile(f.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(f));
    EXPECT_EQ(ksm_rmfile(f.c_str()), 8); // missing
    EXPECT_NE(strstr(KSS_error_text(), "Invalid file type"), nullptr);
    EXPECT_EQ(ksm_rmfile(t.path().c_str()), 8); // a directory
    std::string ro = t.file("ro");
    kestrum_test::write_file(ro, "x");
    chmod(ro.c_str(), 0444);
    // The system would let a read-only file be unlinked from a writable directory, so this refusal
    // has to come from ksm_rmfile itself.
    EXPECT_EQ(ksm_rmfile(ro.c_str()), 8);
    EXPECT_TRUE(std::filesystem::exists(ro));
    EXPECT_EQ(ksm_rmfile(""), 9);
    EXPECT_EQ(ksm_rmfile(nullptr), 9);

    std::string a = t.file("a"), b = t.file("b");
    kestrum_test::write_file(a, "new");
    kestrum_test::write_file(b, "old");
    EXPECT_EQ(ksm_rename(a.c_str(), b.c_str()), 0); // replaces the target
    EXPECT_EQ(kestrum_test::read_file(b), "new");
    EXPECT_FALSE(std::filesystem::exists(a));
    // The first rename has already moved a away, so the second one has no source; the saved code
    // shows that its failure, 26, reaches the caller only as the return value.
    int before = KSS_error.code;
    EXPECT_EQ(ksm_rename(a.c_str(), b.c_str()), 26);
    EXPECT_EQ(KSS_error.code, before); // not recorded

    // A tree with nested directories and a link to a directory outside it.
    kestrum_test::TempDir outside;
    // This file is reachable from the tree only through the link, so it survives only if the
    // removal deletes the link without descending into it.
    kestrum_test::write_file(outside.file("keep"), "k");
    std::string root = t.file("tree");
    std::filesystem::create_directories(root + "/d1/d2");
    kestrum_test::write_file(root + "/f1", "1");
    kestrum_test::write_file(root + "/d1/d2/f2", "2");
    std::filesystem::create_directory_symlink(outside.path(), root + "/d1/link");
    EXPECT_EQ(ksm_rmrfdir(root.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(root));
    EXPECT_TRUE(std::filesystem::exists(outside.file("keep")));

    std::string lone = t.file("lone");
    kestrum_test::write_file(lone, "x");
    // A plain file is accepted as well as a tree; once it is gone, the same call returns 12.
    EXPECT_EQ(ksm_rmrfdir(lone.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(lone));
    EXPECT_EQ(ksm_rmrfdir(lone.c_str()), 12);
    EXPECT_EQ(ksm_rmrfdir(nullptr), 9);
}

TEST(FileUtils, NameFieldsAndLinkDirectory) {
    char *name = nullptr, *dir = nullptr;
    KSS_setup_name(&name, "/a/b/c.kss");
    KSS_setup_dir(&dir, "/a/b/c.kss");
    EXPECT_EQ(take(name), "c.kss");
    EXPECT_EQ(take(dir), "/a/b");
    char *kept = strsave("kept");
    // A name that is already set is left alone: only a null pointer is filled in.
    KSS_setup_name(&kept, "/x/y");
    EXPECT_EQ(take(kept), "kept");
    char *none = nullptr;
    // A path without a slash yields an empty string, not a null pointer.
    KSS_setup_dir(&none, "plain");
    EXPECT_EQ(take(none), "");

    // The link manager's directory lies in the user's private directory under KSMTMP, else
    // under TMPDIR; a temporary area that cannot hold one gives no name.
    kestrum_test::TempDir k, t;
    // The leading slash is part of the string, so for user id 1000 the first result is KSMTMP's
    // directory followed by /kestrum-1000/ksm_linkmgr3tmpdir.
    const std::string user = "/kestrum-" + std::to_string(geteuid());
    // Cleared for the whole test, so that a value from the surrounding session cannot influence
    // the directory chosen.
    EnvGuard no_runtime("XDG_RUNTIME_DIR", nullptr);
    {
        EnvGuard g("KSMTMP", k.path().c_str());
        EXPECT_EQ(take(KSS_linkmgr_tmpdir(3)), k.path() + user + "/ksm_linkmgr3tmpdir");
    }
    {
        EnvGuard g("KSMTMP", nullptr), d("TMPDIR", t.path().c_str());
        EXPECT_EQ(take(KSS_linkmgr_tmpdir(12)), t.path() + user + "/ksm_linkmgr12tmpdir");
    }
    EnvGuard g("KSMTMP", (k.path() + "/missing/deeper").c_str());
    EXPECT_EQ(take(KSS_linkmgr_tmpdir(1)), std::nullopt);
}

TEST(FileUtils, SearchPathLists) {
    kestrum_test::TempDir a, b;
    kestrum_test::write_file(b.file("prog"), "#!/bin/sh\n");
    chmod(b.file("prog").c_str(), 0755);
    kestrum_test::write_file(a.file("prog"), "data"); // found first, but not a program
    kestrum_test::write_file(a.file("only_a"), "x");
    // The doubled semicolon leaves an empty element in the middle; the search has to get past it
    // to reach the second directory.
    std::string list = a.path() + ";;" + b.path();

    char *out = nullptr;
    ASSERT_EQ(find_file_in_pathstring(&out, "prog", list.c_str(), 0), 0);
    EXPECT_EQ(take(out), a.file("prog"));
    out = nullptr;
    // With 1 as the last argument a match must also be executable, so the data file in the first
    // directory is passed over; with 0 above, it was taken.
    ASSERT_EQ(find_file_in_pathstring(&out, "prog", list.c_str(), 1), 0);
    EXPECT_EQ(take(out), b.file("prog"));
    out = nullptr;
    // An absolute name comes back unchanged without a look at the disk, even when an executable is
    // asked for.
    ASSERT_EQ(find_file_in_pathstring(&out, "/abs/not/checked", list.c_str(), 1), 0);
    EXPECT_EQ(take(out), "/abs/not/checked");
    out = nullptr;
    EXPECT_EQ(find_file_in_pathstring(&out, "nope", list.c_str(), 0), 29);
    EXPECT_EQ(std::string(KSS_error_text()), "File \"nope\" not found in " + list);
    EXPECT_EQ(find_file_in_pathstring(&out, nullptr, list.c_str(), 0), 9);

    {
        EnvGuard v("KSM_TEST_LIST", list.c_str());
        ASSERT_EQ(find_file_in_pathvar(&out, "only_a", "KSM_TEST_LIST", 0), 0);
        EXPECT_EQ(take(out), a.file("only_a"));
        out = nullptr;
        // Same status as for a literal list, but the message names the variable instead of
        // spelling out its contents.
        EXPECT_EQ(find_file_in_pathvar(&out, "nope", "KSM_TEST_LIST", 0), 29);
        EXPECT_EQ(std::string(KSS_error_text()), "File \"nope\" not found in $KSM_TEST_LIST");
    }
    EnvGuard u("KSM_TEST_LIST", nullptr);
    // An unset variable has its own status, 28, distinct from the 29 for a file not found.
    EXPECT_EQ(find_file_in_pathvar(&out, "x", "KSM_TEST_LIST", 0), 28);
    EXPECT_NE(strstr(KSS_error_text(), "KSM_TEST_LIST"), nullptr);

    // The system search path is ":"-separated; a file in the working directory is not taken.
    struct CwdGuard {
        std::filesystem::path saved = std::filesystem::current_path();
        // Runs even when an ASSERT leaves the test early. Being declared after the temporary
        // directories, the guard is destroyed before them, so the working directory has moved out
        // of the first one by the time it is cleaned up.
        ~CwdGuard() { std::filesystem::current_path(saved); }
    } cwd_guard;
    std::filesystem::current_path(a.path());
    EnvGuard p("PATH", (std::string("/nonexistent:") + b.path()).c_str());
    ASSERT_EQ(find_file_in_path(&out, "prog"), 0);
    EXPECT_EQ(take(out), b.file("prog"));
    out = nullptr;
    // The file exists in the working directory, but PATH lists only a nonexistent directory and
    // the second temporary one.
    EXPECT_EQ(find_file_in_path(&out, "only_a"), 29);
}

} // namespace
