/*
 * Exercises a registry kept in hive files: values are written and read back through the key calls,
 * and the files themselves are inspected on disk. The fixture points the library at a temporary
 * directory, and the helpers below it turn a write or a read into one call. Failure tests swap the
 * write and rename entries of a table of system calls, then compare the hive's bytes, inode or
 * mode with what was there before. Forked children stand in for competing and for dying writers
 * and report through their exit status. The last test checks how the hive's directory follows from
 * the environment.
 */
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/registry.h"
#include "system_call_override.h"
#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
// GoogleTest builds a new fixture object for each test, so every test starts with a directory, and
// therefore hives, of its own.
class Registry : public testing::Test {
  protected:
    // Must run before the first registry call of a test, which would otherwise work on the hives
    // that the surrounding environment selects. setenv copies the string, so the pointer need not
    // outlive the call.
    void SetUp() override { setenv("KSM_REGISTRY_DIR", dir.path().c_str(), 1); }
    kestrum_test::TempDir dir;
};

// Failures come back as marker texts, so one EXPECT_EQ can tell a missing key from a missing
// value. The type is not looked at, and a value longer than the 512-byte buffer would also read as
// "<no value>".
std::string get_string(int hive, const char *path, const char *name) {
    ksm_regkey *key = nullptr;
    if (ksm_reg_open_key(hive, path, &key))
        return "<no key>";
    char buf[512];
    uint32_t size = sizeof buf, type = 0;
    int rc = ksm_reg_query_value(key, name, &type, buf, &size);
    ksm_reg_close_key(key);
    if (rc)
        return "<no value>";
    // The stored terminator counts in size, so the text is cut at the first zero byte; the bound
    // covers a value stored without one.
    return std::string(buf, strnlen(buf, size));
}

// Returns void because the ASSERT macros need that. A failed assertion leaves this helper but not
// the test that called it.
void set_string(int hive, const char *path, const char *name, const std::string &value) {
    ksm_regkey *key = nullptr;
    ASSERT_EQ(ksm_reg_create_key(hive, path, &key), 0);
    ASSERT_EQ(ksm_reg_set_value(key, name, KSM_REG_SZ, value.c_str(),
                                static_cast<uint32_t>(value.size() + 1)),
              0);
    ksm_reg_close_key(key);
}
} // namespace

TEST_F(Registry, ValuesRoundTripThroughTheHiveFiles) {
    // Holds the characters a line-based file with quoted names has to escape: quote, backslash,
    // newline, tab and a control byte. The blank after \x01 ends the escape; without it the "c" of
    // "control" would be read as another hex digit.
    const std::string awkward = "a \"quoted\" value\\with\nnewline\tand\x01 control";
    set_string(KSM_HKEY_CURRENT_USER, "Software\\Nordvane Imaging\\Common", "DatasetSearchPath",
               "/data;/more");
    set_string(KSM_HKEY_CURRENT_USER, "Software\\Nordvane Imaging\\Common", "Odd \"name\"",
               awkward);
    set_string(KSM_HKEY_LOCAL_MACHINE, "SOFTWARE\\NORDVANE IMAGING\\KESTRUM(libversion7.1)",
               "BASE_PATH", "/opt/kestrum");

    // Key paths and value names compare without regard to case; "/" is accepted for "\".
    EXPECT_EQ(
        get_string(KSM_HKEY_CURRENT_USER, "software/nordvane imaging/COMMON", "datasetsearchpath"),
        "/data;/more");
    EXPECT_EQ(
        get_string(KSM_HKEY_CURRENT_USER, "Software\\Nordvane Imaging\\Common", "Odd \"name\""),
        awkward);
    EXPECT_EQ(get_string(KSM_HKEY_LOCAL_MACHINE,
                         "SOFTWARE\\NORDVANE IMAGING\\KESTRUM(libversion7.1)", "BASE_PATH"),
              "/opt/kestrum");
    // The hives are separate files.
    EXPECT_EQ(get_string(KSM_HKEY_LOCAL_MACHINE, "Software\\Nordvane Imaging\\Common",
                         "DatasetSearchPath"),
              "<no key>");
    // Just the deeper key "...\Common" was written in this hive, yet its parent counts as existing
    // too.
    EXPECT_TRUE(ksm_reg_key_exists(KSM_HKEY_CURRENT_USER, "Software\\Nordvane Imaging"));
    EXPECT_FALSE(ksm_reg_key_exists(KSM_HKEY_CURRENT_USER, "Software\\Other"));
}

TEST_F(Registry, QueryReportsSizeAndRefusesSmallBuffers) {
    set_string(KSM_HKEY_CURRENT_USER, "K", "v", "0123456789");
    ksm_regkey *key = nullptr;
    ASSERT_EQ(ksm_reg_open_key(KSM_HKEY_CURRENT_USER, "K", &key), 0);
    char small[4];
    uint32_t size = sizeof small, type = 0;
    // The ten digits and their terminator make 11 bytes. With room for 4 the query returns 1 and
    // sets size to the 11 that are needed.
    EXPECT_EQ(ksm_reg_query_value(key, "v", &type, small, &size), 1);
    EXPECT_EQ(size, 11u);
    uint32_t dword = 42;
    // A null name and an empty one mean the same unnamed value: it is set through nullptr here and
    // queried through "" below.
    EXPECT_EQ(ksm_reg_set_value(key, nullptr, KSM_REG_DWORD, &dword, sizeof dword), 0);
    uint32_t back = 0;
    // size is both input and output. The refused query left 11 in it, which would overstate the
    // four bytes of back.
    size = sizeof back;
    EXPECT_EQ(ksm_reg_query_value(key, "", &type, &back, &size), 0);
    EXPECT_EQ(type, static_cast<uint32_t>(KSM_REG_DWORD));
    EXPECT_EQ(back, 42u);
    EXPECT_EQ(ksm_reg_delete_value(key, nullptr), 0);
    // The first delete removed the value, so a second one finds nothing and returns 1.
    EXPECT_EQ(ksm_reg_delete_value(key, nullptr), 1);
    ksm_reg_close_key(key);
}

// Four processes add ten values apiece to one key. A writer that rewrote the hive from a stale
// reading would drop values added by another, and the final loop would find "<no value>" for them.
TEST_F(Registry, ConcurrentWritersFromSeveralProcessesLoseNothing) {
    constexpr int procs = 4, each = 10;
    std::vector<pid_t> kids;
    for (int p = 0; p < procs; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < each; ++i) {
                ksm_regkey *key = nullptr;
                if (ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "Shared", &key))
                    _exit(2);
                std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
                if (ksm_reg_set_value(key, name.c_str(), KSM_REG_SZ, "x", 2))
                    _exit(3);
                ksm_reg_close_key(key);
            }
            // The child must leave here, or it would go on as a second copy of the test program.
            // _exit also skips the exit handlers and buffered output inherited from the parent.
            // Status 2 means the key could not be created, 3 that a value could not be set.
            _exit(0);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // The children have been waited for, so the 40 names from p0_0 to p3_9 must be complete by
    // now.
    for (int p = 0; p < procs; ++p)
        for (int i = 0; i < each; ++i) {
            std::string name = "p" + std::to_string(p) + "_" + std::to_string(i);
            EXPECT_EQ(get_string(KSM_HKEY_CURRENT_USER, "Shared", name.c_str()), "x") << name;
        }
}

TEST_F(Registry, DamagedHiveLinesAreSkipped) {
    std::string user = dir.path() + "/user";
    ASSERT_TRUE(std::filesystem::create_directories(user));
    // The doubled backslash puts the text \x00 into the file, and reading "fine" back shows that
    // it is decoded to a terminator. The broken lines stand both before and after the good one, so
    // one of them must not end the reading of the rest.
    kestrum_test::write_file(user + "/registry",
                             "garbage before any key\n[K]\n\"ok\"=1:fine\\x00\nnot a value\n"
                             "\"bad type\"=x:1\n\"unterminated=1:a\n[]\n[K2\n");
    EXPECT_EQ(get_string(KSM_HKEY_CURRENT_USER, "K", "ok"), "fine");
    // The key itself still opens; the entry with the unusable type is what is missing.
    EXPECT_EQ(get_string(KSM_HKEY_CURRENT_USER, "K", "bad type"), "<no value>");
}

// A write whose replacement of the hive file fails is reported and changes nothing; the hive
// file is replaced, not rewritten in place, and keeps its permissions.
TEST_F(Registry, FailedWriteLeavesTheHiveAsItWas) {
    set_string(KSM_HKEY_CURRENT_USER, "K", "v", "first");
    const std::string hive = dir.path() + "/user/registry";
    const std::string before = kestrum_test::read_file(hive);
    ksm_regkey *key = nullptr;
    ASSERT_EQ(ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "K", &key), 0);
    // The unary plus turns both lambdas into plain function pointers. Without it they would have
    // two different types and could not share one braced list.
    for (auto fail : {+[](kestrum::sys::Calls &c) { c.write = kestrum_test::fail_write; },
                      +[](kestrum::sys::Calls &c) { c.rename = kestrum_test::fail_rename; }}) {
        // Declared inside the loop so that one round's failing call is undone before the next
        // round, and before the real writes further down.
        kestrum_test::SystemCallOverride o;
        fail(o.calls());
        EXPECT_NE(ksm_reg_set_value(key, "v", KSM_REG_SZ, "second", 7), 0);
    }
    ksm_reg_close_key(key);
    EXPECT_EQ(kestrum_test::read_file(hive), before);
    EXPECT_EQ(get_string(KSM_HKEY_CURRENT_USER, "K", "v"), "first");
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir.path() + "/user"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // A temporary file left behind by a failed replacement would show up as a third name. Sorting
    // is needed because directory order is unspecified.
    EXPECT_EQ(names, (std::vector<std::string>{"registry", "registry.lock"}));

    // The next write replaces the file, so the mode survives only if it is carried over to the
    // replacement.
    ASSERT_EQ(chmod(hive.c_str(), 0640), 0);
    set_string(KSM_HKEY_CURRENT_USER, "K", "v", "third");
    EXPECT_EQ(get_string(KSM_HKEY_CURRENT_USER, "K", "v"), "third");
    struct stat st {};
    ASSERT_EQ(stat(hive.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A write that leaves the hive's text as it is (the same value again, a key that exists) writes
// nothing: it succeeds even when every write would fail, and the file stays the one it was.
TEST_F(Registry, UnchangedWriteLeavesTheFileAlone) {
    set_string(KSM_HKEY_CURRENT_USER, "K", "v", "first");
    const std::string hive = dir.path() + "/user/registry";
    struct stat before {};
    ASSERT_EQ(stat(hive.c_str(), &before), 0);
    {
        kestrum_test::SystemCallOverride o;
        o.calls().write = kestrum_test::fail_write;
        o.calls().rename = kestrum_test::fail_rename;
        // The helper's own assertions do the checking: with write and rename both failing, it
        // passes only if neither is needed.
        set_string(KSM_HKEY_CURRENT_USER, "K", "v", "first");
        ksm_regkey *key = nullptr;
        EXPECT_EQ(ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "K", &key), 0);
        ksm_reg_close_key(key);
        // A change is still written, and here fails.
        ASSERT_EQ(ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "K", &key), 0);
        EXPECT_NE(ksm_reg_set_value(key, "v", KSM_REG_SZ, "second", 7), 0);
        ksm_reg_close_key(key);
    }
    struct stat after {};
    ASSERT_EQ(stat(hive.c_str(), &after), 0);
    // Replacing the file by rename would give the path another inode, so an equal number shows
    // that the file was not replaced.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(get_string(KSM_HKEY_CURRENT_USER, "K", "v"), "first");
}

// A hive that exists but cannot be read is an error: nothing is written over it, and the
// failure names it.
TEST_F(Registry, UnreadableHiveIsReportedAndLeftAlone) {
    const std::string hive = dir.path() + "/user/registry";
    // A directory under the hive's name makes reading fail even for root, whom permission bits
    // would not stop.
    ASSERT_TRUE(std::filesystem::create_directories(hive)); // there, but no file to read
    kestrum_test::write_file(hive + "/inside", "kept");
    ksm_regkey *key = nullptr;
    EXPECT_NE(ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "K", &key), 0);
    EXPECT_EQ(key, nullptr);
    // rfind with position 0 is a prefix test, so more text may follow the file name.
    EXPECT_EQ(std::string(KSS_error_text()).rfind("Cannot read from file \"" + hive + "\"", 0), 0u)
        << KSS_error_text();
    EXPECT_TRUE(std::filesystem::is_directory(hive));
    EXPECT_EQ(kestrum_test::read_file(hive + "/inside"), "kept");
}

TEST_F(Registry, FirstKeyHoldingAValueInOneReading) {
    set_string(KSM_HKEY_CURRENT_USER, "Software\\V 6.0", "Shared", "old");
    set_string(KSM_HKEY_CURRENT_USER, "Software\\V 7.0", "Shared", "new");
    set_string(KSM_HKEY_CURRENT_USER, "Software\\V 6.0", "OldOnly", "six");
    // The list mixes a key that does not exist, one in other case and with "/", a null entry and
    // an older key. "shared" is in both 7.0 and 6.0 and the earlier index 1 wins; "OldOnly" passes
    // over 7.0, which exists without it, and the null entry, to reach index 3.
    const char *const order[] = {"Software\\V 7.1", "software/v 7.0", nullptr, "Software\\V 6.0"};
    struct Case {
        const char *name;
        int index;
        const char *text;
    } cases[] = {{"shared", 1, "new"}, {"OldOnly", 3, "six"}, {"Missing", -1, ""}};
    for (const Case &c : cases) {
        uint32_t type = 0;
        std::string bytes;
        EXPECT_EQ(ksm_reg_query_first_value(KSM_HKEY_CURRENT_USER, order, 4, c.name, &type, &bytes),
                  c.index)
            << c.name;
        EXPECT_EQ(std::string(bytes.c_str()), c.text) << c.name;
        if (c.index >= 0)
            EXPECT_EQ(type, uint32_t(KSM_REG_SZ));
    }
    EXPECT_EQ(ksm_reg_query_first_value(0, order, 4, "Shared", nullptr, nullptr), -1);
    // A count of 1 limits the search to "Software\V 7.1", which does not exist, so the later keys
    // that hold the value are not reached.
    EXPECT_EQ(
        ksm_reg_query_first_value(KSM_HKEY_CURRENT_USER, order, 1, "Shared", nullptr, nullptr), -1);
}

namespace {
int renames = 0;
// Passes the call on, so the hive is really replaced while the replacements are counted.
int counting_rename(const char *from, const char *to) {
    ++renames;
    return ::rename(from, to);
}
// Writes half of what it is given and ends the process, as a kill in the middle of a write would.
ssize_t dying_write(int fd, const void *buffer, size_t size) {
    (void)!::write(fd, buffer, size / 2);
    // The status 9 lets the parent tell a death inside the write from a child that got past it and
    // exited with 0.
    _exit(9);
}
} // namespace

// Several values in one rewrite of the hive: each is stored (a later one of the same name wins),
// the file is replaced once, other keys keep theirs, and values that change nothing write
// nothing.
TEST_F(Registry, SeveralValuesAreWrittenInOneRewrite) {
    set_string(KSM_HKEY_CURRENT_USER, "Other", "kept", "as it was");
    ksm_regkey *key = nullptr;
    ASSERT_EQ(ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "K", &key), 0);
    const uint32_t dword = 7;
    // "B" and "b" are one name, so "three" replaces "two". The null name is the unnamed value, and
    // "empty" has no data at all.
    const ksm_reg_value values[] = {{"a", KSM_REG_SZ, "one", 4},
                                    {"B", KSM_REG_SZ, "two", 4},
                                    {nullptr, KSM_REG_DWORD, &dword, sizeof dword},
                                    {"b", KSM_REG_SZ, "three", 6},
                                    {"empty", KSM_REG_BINARY, nullptr, 0}};
    // The second round passes the same list to a hive that already holds its result. "B" is still
    // "two" on the way to "three", so zero renames requires comparing the final outcome and not
    // each value in turn.
    for (int round = 0; round < 2; ++round) {
        renames = 0;
        // A starting value the call would not produce by itself, so the 0 checked below must have
        // been stored by it.
        int failed = -5;
        {
            kestrum_test::SystemCallOverride o;
            o.calls().rename = counting_rename;
            EXPECT_EQ(ksm_reg_set_values(key, values, 5, &failed), 0);
        }
        EXPECT_EQ(renames, round == 0 ? 1 : 0) << "round " << round;
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(get_string(KSM_HKEY_CURRENT_USER, "K", "a"), "one");
        EXPECT_EQ(get_string(KSM_HKEY_CURRENT_USER, "K", "b"), "three");
        uint32_t back = 0, size = sizeof back, type = 0;
        EXPECT_EQ(ksm_reg_query_value(key, nullptr, &type, &back, &size), 0);
        EXPECT_EQ(back, 7u);
        char none[4];
        size = sizeof none;
        EXPECT_EQ(ksm_reg_query_value(key, "empty", &type, none, &size), 0);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(type, uint32_t(KSM_REG_BINARY));
    }
    ksm_reg_close_key(key);
    EXPECT_EQ(get_string(KSM_HKEY_CURRENT_USER, "Other", "kept"), "as it was");
    EXPECT_EQ(ksm_reg_set_values(nullptr, values, 1, nullptr), 1);
}

// A rewrite that fails changes none of the values and names the first value that changed the
// hive; one killed in the middle of its write leaves the old file, whole.
TEST_F(Registry, FailedOrInterruptedRewriteLeavesTheOldFile) {
    set_string(KSM_HKEY_CURRENT_USER, "K", "same", "s");
    set_string(KSM_HKEY_CURRENT_USER, "K", "v", "first");
    const std::string hive = dir.path() + "/user/registry";
    const std::string before = kestrum_test::read_file(hive);
    ksm_regkey *key = nullptr;
    ASSERT_EQ(ksm_reg_create_key(KSM_HKEY_CURRENT_USER, "K", &key), 0);
    const ksm_reg_value values[] = {{"same", KSM_REG_SZ, "s", 2},
                                    {"SAME", KSM_REG_SZ, "s", 2},
                                    {"v", KSM_REG_SZ, "second", 7},
                                    {"w", KSM_REG_SZ, "new", 4}};
    for (auto fail : {+[](kestrum::sys::Calls &c) { c.write = kestrum_test::fail_write; },
                      +[](kestrum::sys::Calls &c) { c.rename = kestrum_test::fail_rename; }}) {
        kestrum_test::SystemCallOverride o;
        fail(o.calls());
        int failed = -1;
        EXPECT_EQ(ksm_reg_set_values(key, values, 4, &failed), 1);
        // Entries 0 and 1 repeat the stored "s", the second under a name differing in case, so
        // neither is a change. Index 2 is the first that is; "w" at index 3 would be one too but
        // comes later.
        EXPECT_EQ(failed, 2);
    }
    EXPECT_EQ(kestrum_test::read_file(hive), before);

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Set directly, with no override object to undo it: the change is made in the child's copy
        // of memory and ends with the child.
        kestrum::sys::calls.write = dying_write;
        ksm_reg_set_values(key, values, 4, nullptr);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 9); // the write was reached
    EXPECT_EQ(kestrum_test::read_file(hive), before);
    EXPECT_EQ(get_string(KSM_HKEY_CURRENT_USER, "K", "v"), "first");
    EXPECT_EQ(get_string(KSM_HKEY_CURRENT_USER, "K", "w"), "<no value>");
    // The lock died with the writer: the next rewrite goes through.
    EXPECT_EQ(ksm_reg_set_values(key, values, 4, nullptr), 0);
    EXPECT_EQ(get_string(KSM_HKEY_CURRENT_USER, "K", "v"), "second");
    EXPECT_EQ(get_string(KSM_HKEY_CURRENT_USER, "K", "w"), "new");
    ksm_reg_close_key(key);
}

namespace {

// The user's hive: the test directory, then the configuration home of the session, then the
// home directory, which comes from the user database when HOME is unset (never a directory
// such as /tmp, where another user could have made the hive first).
TEST(RegistryHive, LiesInTheUsersOwnDirectory) {
    using kestrum_test::EnvGuard;
    const passwd *pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    // Copied at once, because getpwuid returns static storage that a later lookup, such as one
    // made while finding the hive, may overwrite.
    const std::string own_home = pw->pw_dir;
    // A null entry stands for an unset variable and "" for one set to nothing; both fall through
    // to the next choice. So in the third row an empty XDG_CONFIG_HOME gives way to HOME, and "/h"
    // becomes "/h/.config/kestrum".
    struct Case {
        const char *registry, *xdg, *home;
        std::string expected;
    } cases[] = {
        {"/r", "/x", "/h", "/r/user"},
        {nullptr, "/x", "/h", "/x/kestrum"},
        {nullptr, "", "/h", "/h/.config/kestrum"},
        {nullptr, nullptr, nullptr, own_home + "/.config/kestrum"},
        {"", "", "", own_home + "/.config/kestrum"},
    };
    for (const Case &c : cases) {
        EnvGuard r("KSM_REGISTRY_DIR", c.registry), x("XDG_CONFIG_HOME", c.xdg), h("HOME", c.home);
        EXPECT_EQ(kestrum_test::take(ksm_reg_hive_dir(KSM_HKEY_CURRENT_USER)).value_or(""),
                  c.expected)
            << (c.home ? c.home : "(no HOME)");
    }
    // The guards of the loop have ended, and the fixture above sets this variable for the whole
    // process, so it has to be cleared again before the default for the machine's hive can be
    // seen.
    EnvGuard r("KSM_REGISTRY_DIR", nullptr);
    EXPECT_EQ(kestrum_test::take(ksm_reg_hive_dir(KSM_HKEY_LOCAL_MACHINE)).value_or(""),
              "/etc/kestrum");
}

} // namespace
