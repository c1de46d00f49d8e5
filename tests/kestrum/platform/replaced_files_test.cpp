// Files replaced as a set (a dataset's header and data file): a kept set takes its place as one,
// through a commit record; a set given up leaves the old files; a writer killed at any system
// call of the commit, or whose call fails, leaves the old set or the new one as the next reader
// sees it, never a mix, and what it left beside the files goes at the next write.

#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/replaced_files.h"
#include "system_call_override.h"
#include "test_support.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using kestrum::ReplacedFiles;
using kestrum::ReplaceStep;
using kestrum_test::read_file;
using kestrum_test::SystemCallOverride;
using kestrum_test::TempDir;
using kestrum_test::write_file;

namespace {

std::vector<std::string> entries(const std::string &dir) {
    return kestrum_test::directory_entries(dir);
}

bool exists(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Where a set's files are: the header and the data file beside it, or the data file in a folder
// of its own; names with a space and a per cent sign, which the record must carry.
struct Layout {
    const char *name;
    const char *header;
    const char *data;
};

const Layout kLayouts[] = {
    {"beside", "d.kss", "d"},
    {"apart, odd names", "a b%.kss", "data/a b%"},
};

struct Pair {
    std::string header, data;
    std::string folder;      // of the header
    std::string data_folder; // of the data file
};

Pair make_pair_in(const TempDir &dir, const Layout &l) {
    Pair p{dir.file(l.header), dir.file(l.data), dir.path(), ""};
    p.data_folder = p.data.substr(0, p.data.rfind('/'));
    mkdir(p.data_folder.c_str(), 0755);
    write_file(p.header, "old header\n");
    write_file(p.data, "old data\n");
    return p;
}

// The state a reader sees: "old", "new" or what the mix is.
std::string state(const Pair &p) {
    const std::string h = exists(p.header) ? read_file(p.header) : "none";
    const std::string d = exists(p.data) ? read_file(p.data) : "none";
    if (h == "old header\n" && d == "old data\n")
        return "old";
    if (h == "new header\n" && d == "new data\n")
        return "new";
    return "header " + h + ", data " + d;
}

// A whole write of the pair as a writer does it: both files, the set kept, or given up when a
// file could not be written.
bool write_pair(const Pair &p) {
    ReplacedFiles set;
    set.hold({p.header, p.data});
    if (kestrum::replace_file(p.data.c_str(), "new data\n") == ReplaceStep::none &&
        kestrum::replace_file(p.header.c_str(), "new header\n") == ReplaceStep::none)
        return set.keep();
    set.give_up(true);
    return false;
}

std::vector<std::string> only(const Pair &p, const char *header_name, const char *data_name) {
    std::vector<std::string> want{header_name};
    if (p.data_folder == p.folder)
        want.push_back(data_name);
    else
        want.push_back("data");
    std::sort(want.begin(), want.end());
    return want;
}

TEST(ReplacedFiles, AKeptSetIsPutInPlaceOnlyAtTheCommitAndLeavesNothingBeside) {
    for (const Layout &l : kLayouts) {
        SCOPED_TRACE(l.name);
        TempDir dir;
        const Pair p = make_pair_in(dir, l);
        ReplacedFiles set;
        set.hold({p.header, p.data});
        EXPECT_EQ(kestrum::replace_file(p.data.c_str(), "new data\n"), ReplaceStep::none);
        EXPECT_EQ(kestrum::replace_file(p.header.c_str(), "new header\n"), ReplaceStep::none);
        // Written but not yet committed: a reader still sees the old set.
        EXPECT_EQ(state(p), "old");
        EXPECT_TRUE(set.keep());
        EXPECT_EQ(state(p), "new");
        EXPECT_EQ(entries(p.folder), only(p, l.header, l.data));
        if (p.data_folder != p.folder)
            EXPECT_EQ(entries(p.data_folder), (std::vector<std::string>{"a b%"}));
    }
}

// The descriptors this process has open.
size_t open_descriptors() {
    return entries("/proc/self/fd").size();
}

TEST(ReplacedFiles, TheOldFilesOfAKeptSetAreLetGoSoonAfterTheCommit) {
    TempDir dir;
    const Pair p = make_pair_in(dir, kLayouts[0]);
    const size_t before = open_descriptors();
    // Small old files, and large ones (which a thread of their own closes).
    for (const size_t old_bytes : {size_t{10}, size_t{9} << 20, size_t{10}, size_t{12} << 20}) {
        write_file(p.data, std::string(old_bytes, 'o'));
        ASSERT_TRUE(write_pair(p));
        EXPECT_EQ(state(p), "new");
    }
    size_t now = open_descriptors();
    for (int wait = 0; wait < 500 && now > before; ++wait) {
        usleep(10000);
        now = open_descriptors();
    }
    EXPECT_EQ(now, before);
}

TEST(ReplacedFiles, ASetGivenUpKeepsTheOldFilesAndDropsTheNewOnesEvenThoseFinishedLater) {
    TempDir dir;
    const Pair p = make_pair_in(dir, kLayouts[0]);
    const std::string fresh = dir.file("n.kss");
    kestrum::FileReplacement late;
    ASSERT_TRUE(late.begin(p.data.c_str()));
    ReplacedFiles set;
    set.hold({p.header, p.data, fresh});
    EXPECT_EQ(kestrum::replace_file(p.header.c_str(), "new header\n"), ReplaceStep::none);
    // A file that replaced none, written by a library under its own name.
    write_file(fresh, "new\n");
    ASSERT_TRUE(late.write(std::string("new data\n")));
    set.give_up();
    // The data writer's handle is closed only after the failure was handled.
    ASSERT_TRUE(late.commit());
    kestrum::settle_replaced_files(true);
    EXPECT_EQ(state(p), "old");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"d", "d.kss"}));
}

int refuse_rename(const char *, const char *) {
    errno = EIO;
    return -1;
}

TEST(ReplacedFiles, AProgramThatEndsWithoutSettlingKeepsItsSetsOrEndsWithAFailure) {
    for (const bool renames : {true, false}) {
        SCOPED_TRACE(renames ? "renames" : "no rename");
        TempDir dir;
        const Pair p = make_pair_in(dir, kLayouts[0]);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ReplacedFiles set;
            set.hold({p.header, p.data});
            const bool written =
                kestrum::replace_file(p.data.c_str(), "new data\n") == ReplaceStep::none &&
                kestrum::replace_file(p.header.c_str(), "new header\n") == ReplaceStep::none;
            if (!renames)
                kestrum::sys::calls.rename = refuse_rename;
            std::exit(written ? 0 : 4);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), renames ? 0 : 1);
        EXPECT_EQ(state(p), renames ? "new" : "old");
        EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"d", "d.kss"}));
    }
}

// ---- killed or failed at each system call ----

int g_calls = 0;
int g_at = 0;
int g_error = 0; // 0: the process ends at call g_at; else that call fails with it

bool at_the_call() {
    return ++g_calls == g_at;
}

// The process ends at once, as on SIGKILL, or the call fails.
template <typename R> bool hit(R *result) {
    if (!at_the_call())
        return false;
    if (g_error == 0)
        _exit(99);
    errno = g_error;
    *result = static_cast<R>(-1);
    return true;
}

int counted_open(const char *path, int flags, mode_t mode) {
    int r;
    return hit(&r) ? r : kestrum::sys::default_calls().open(path, flags, mode);
}
ssize_t counted_write(int fd, const void *b, size_t n) {
    ssize_t r;
    return hit(&r) ? r : kestrum::sys::default_calls().write(fd, b, n);
}
int counted_fdatasync(int fd) {
    int r;
    return hit(&r) ? r : kestrum::sys::default_calls().fdatasync(fd);
}
int counted_fsync(int fd) {
    int r;
    return hit(&r) ? r : kestrum::sys::default_calls().fsync(fd);
}
int counted_close(int fd) {
    int r;
    if (hit(&r)) {
        kestrum::sys::default_calls().close(fd);
        return r;
    }
    return kestrum::sys::default_calls().close(fd);
}
int counted_rename(const char *from, const char *to) {
    int r;
    return hit(&r) ? r : kestrum::sys::default_calls().rename(from, to);
}

void count_calls(SystemCallOverride &o, int at, int error) {
    g_calls = 0;
    g_at = at;
    g_error = error;
    o.calls().open = counted_open;
    o.calls().write = counted_write;
    o.calls().fdatasync = counted_fdatasync;
    o.calls().fsync = counted_fsync;
    o.calls().close = counted_close;
    o.calls().rename = counted_rename;
}

// The calls a whole write of the pair makes.
int calls_of_a_write(const Layout &l) {
    TempDir dir;
    const Pair p = make_pair_in(dir, l);
    SystemCallOverride o;
    count_calls(o, -1, 0);
    EXPECT_TRUE(write_pair(p));
    return g_calls;
}

TEST(ReplacedFiles, AWriterKilledAtAnyCallLeavesTheOldSetOrTheNewOneAndNoStray) {
    for (const Layout &l : kLayouts) {
        SCOPED_TRACE(l.name);
        const int total = calls_of_a_write(l);
        ASSERT_GT(total, 10);
        int mixed_on_disk = 0, new_sets = 0;
        for (int at = 1; at <= total; ++at) {
            SCOPED_TRACE("killed at call " + std::to_string(at));
            TempDir dir;
            const Pair p = make_pair_in(dir, l);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                SystemCallOverride o;
                count_calls(o, at, 0);
                _exit(write_pair(p) ? 0 : 1);
            }
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_EQ(WEXITSTATUS(status), 99);
            // Renames half done: the record is what makes the set whole again.
            if (state(p) != "old" && state(p) != "new")
                ++mixed_on_disk;
            EXPECT_TRUE(kestrum::finish_commit(p.header));
            const std::string seen = state(p);
            EXPECT_TRUE(seen == "old" || seen == "new") << seen;
            new_sets += seen == "new";
            // The next write removes what the killed one left.
            EXPECT_TRUE(write_pair(p));
            EXPECT_EQ(entries(p.folder), only(p, l.header, l.data));
            if (p.data_folder != p.folder)
                EXPECT_EQ(entries(p.data_folder), (std::vector<std::string>{"a b%"}));
        }
        EXPECT_GT(mixed_on_disk, 0);
        EXPECT_GT(new_sets, 0);
    }
}

TEST(ReplacedFiles, AFailedCallLeavesTheOldSetOrTheNewOneAndSaysSo) {
    for (const Layout &l : kLayouts) {
        SCOPED_TRACE(l.name);
        const int total = calls_of_a_write(l);
        for (int error : {EIO, ENOSPC})
            for (int at = 1; at <= total; ++at) {
                SCOPED_TRACE("failed at call " + std::to_string(at) + ", " + strerror(error));
                TempDir dir;
                const Pair p = make_pair_in(dir, l);
                bool written;
                {
                    SystemCallOverride o;
                    count_calls(o, at, error);
                    written = write_pair(p);
                }
                EXPECT_TRUE(kestrum::finish_commit(p.header));
                const std::string seen = state(p);
                // A failure is never reported as success, and the set is whole either way.
                if (written)
                    EXPECT_EQ(seen, "new");
                else
                    EXPECT_TRUE(seen == "old" || seen == "new") << seen;
                EXPECT_EQ(entries(p.folder), only(p, l.header, l.data));
            }
    }
}

TEST(ReplacedFiles, WhatDeadWritersLeftBesideAnOutputGoesAtItsNextWriteAndNothingElse) {
    TempDir dir;
    const std::string target = dir.file("out.kss");
    write_file(target, "old\n");
    // A process id that runs no process: one of a child that has ended.
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string d = std::to_string(dead), live = std::to_string(getppid());
    const std::vector<std::string> left = {".out.kss.tmp" + d + "-Ab12Cd",
                                           ".out.kss.dir" + d + "-Zz9Yy8"};
    const std::vector<std::string> kept = {
        ".out.kss.tmp" + live + "-Ab12Cd", // its writer still runs
        ".other.kss.tmp" + d + "-Ab12Cd",  // another output's
        ".out.kss.tmp" + d + "-Ab12C",     // not a name of ours
        "out.kss.tmp" + d + "-Ab12Cd",
    };
    write_file(dir.file(left[0]), "partial\n");
    mkdir(dir.file(left[1]).c_str(), 0700);
    write_file(dir.file(left[1] + "/out.kss"), "partial\n");
    for (const std::string &n : kept)
        write_file(dir.file(n), "keep\n");
    EXPECT_EQ(kestrum::replace_file(target.c_str(), "new\n"), ReplaceStep::none);
    std::vector<std::string> want = kept;
    want.push_back("out.kss");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(entries(dir.path()), want);
}

} // namespace
