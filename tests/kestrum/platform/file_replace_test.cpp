// Replacing a file: a failure at any step leaves the old file and no temporary file; the new
// file keeps the old one's permissions, is private while it is written, and is on the disk
// (file and directory synchronised) once the replacement returns.

#include "kestrum/platform/file_replace.h"
#include "system_call_override.h"
#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using kestrum::ReplaceStep;
using kestrum_test::read_file;
using kestrum_test::SystemCallOverride;
using kestrum_test::TempDir;
using kestrum_test::write_file;

namespace {

mode_t mode_of(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// A replacement large enough to be written in several pieces.
const std::string new_text = std::string(200000, 'n') + "\n";

TEST(FileReplace, FailureAtAnyStepLeavesTheOldFileAndNoTemporaryFile) {
    struct Case {
        const char *what;
        ReplaceStep step;
        void (*arrange)(kestrum::sys::Calls &);
    } cases[] = {
        {"create", ReplaceStep::create,
         [](kestrum::sys::Calls &c) { c.open = kestrum_test::fail_open; }},
        {"write", ReplaceStep::write,
         [](kestrum::sys::Calls &c) { c.write = kestrum_test::fail_write; }},
        {"write that makes no progress", ReplaceStep::write,
         [](kestrum::sys::Calls &c) {
             c.write = [](int, const void *, size_t) -> ssize_t { return 0; };
         }},
        {"permissions", ReplaceStep::mode,
         [](kestrum::sys::Calls &c) { c.fchmod = kestrum_test::fail_fchmod; }},
        {"sync", ReplaceStep::sync,
         [](kestrum::sys::Calls &c) { c.fdatasync = kestrum_test::fail_fd; }},
        {"close", ReplaceStep::sync,
         [](kestrum::sys::Calls &c) { c.close = kestrum_test::fail_fd; }},
        {"rename", ReplaceStep::rename,
         [](kestrum::sys::Calls &c) { c.rename = kestrum_test::fail_rename; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string target = dir.file("h.kss");
        write_file(target, "old\n");
        int error = 0;
        ReplaceStep step;
        {
            SystemCallOverride o;
            c.arrange(o.calls());
            step = kestrum::replace_file(target.c_str(), new_text, &error);
        }
        EXPECT_EQ(step, c.step);
        EXPECT_NE(error, 0);
        EXPECT_EQ(read_file(target), "old\n");
        EXPECT_EQ(kestrum_test::directory_entries(dir.path()), std::vector<std::string>{"h.kss"});
    }
}

// Every piece of a short write is followed by the rest.
TEST(FileReplace, ShortWritesAreCompleted) {
    TempDir dir;
    const std::string target = dir.file("h.kss");
    SystemCallOverride o;
    o.calls().write = [](int fd, const void *data, size_t size) {
        return kestrum::sys::default_calls().write(fd, data, std::min<size_t>(size, 7));
    };
    EXPECT_EQ(kestrum::replace_file(target.c_str(), new_text), ReplaceStep::none);
    EXPECT_EQ(read_file(target), new_text);
}

// Appended pieces of every size about the gathering's (small ones are gathered, large ones go
// straight to the file), through short writes as well: every byte in the order it was appended.
TEST(FileReplace, AppendedPiecesOfAnySizeKeepTheirOrder) {
    for (const bool short_writes : {false, true}) {
        SCOPED_TRACE(short_writes ? "short writes" : "whole writes");
        TempDir dir;
        const std::string target = dir.file("pieces");
        SystemCallOverride o;
        if (short_writes)
            o.calls().write = [](int fd, const void *data, size_t size) {
                return kestrum::sys::default_calls().write(fd, data, std::min<size_t>(size, 4093));
            };
        kestrum::FileReplacement r;
        ASSERT_TRUE(r.begin(target.c_str()));
        std::string expected;
        const size_t sizes[] = {5, 70000, 3, 65535, 65536, 1, 65535, 2, 200000, 0, 65537, 9};
        for (size_t k = 0; k < std::size(sizes); ++k) {
            std::string piece(sizes[k], '\0');
            for (size_t i = 0; i < piece.size(); ++i)
                piece[i] = static_cast<char>('a' + (i * 7 + k) % 26);
            ASSERT_TRUE(r.write(piece));
            expected += piece;
        }
        ASSERT_TRUE(r.commit());
        EXPECT_TRUE(read_file(target) == expected);
    }
}

// A file of many megabytes, appended and placed by offset (the disk begins taking it while it is
// written), back to front over a gap and then over the old file: every byte where it was put.
TEST(FileReplace, LargeContentsByAppendAndByOffset) {
    TempDir dir;
    const std::string target = dir.file("big");
    write_file(target, "old");
    const size_t piece = size_t{3} << 20;
    std::string expected(size_t{20} << 20, '\0');
    kestrum::FileReplacement r;
    ASSERT_TRUE(r.begin(target.c_str()));
    std::string text(piece, 'a');
    for (size_t i = 0; i < piece; ++i)
        text[i] = static_cast<char>('a' + i % 23);
    ASSERT_TRUE(r.write(text));
    expected.replace(0, piece, text);
    for (size_t at = expected.size() - piece; at >= piece; at -= piece) {
        std::string block(piece, static_cast<char>('A' + at / piece));
        ASSERT_TRUE(r.write_at(block.data(), block.size(), at));
        expected.replace(at, piece, block);
    }
    ASSERT_TRUE(r.commit());
    EXPECT_TRUE(read_file(target) == expected);
}

// The calls a replacement makes, in order, with the mode each file had when it was looked at.
std::vector<std::string> trace;

// Traces the synchronisation of files, their data and directories.
void trace_syncs(kestrum::sys::Calls &c) {
    c.fsync = [](int fd) {
        struct stat st {};
        fstat(fd, &st);
        trace.push_back(S_ISDIR(st.st_mode) ? "sync directory" : "sync file");
        return kestrum::sys::default_calls().fsync(fd);
    };
    c.fdatasync = [](int fd) {
        trace.push_back("sync file data");
        return kestrum::sys::default_calls().fdatasync(fd);
    };
}

// A large file is written at full speed, with nothing synchronised while it is written: its data
// are synchronised once, after the last write, and then the directory.
TEST(FileReplace, LargeFileIsSynchronisedOnceAtCommit) {
    TempDir dir;
    const std::string target = dir.file("big");
    trace.clear();
    {
        SystemCallOverride o;
        auto &c = o.calls();
        c.write = [](int fd, const void *data, size_t size) {
            if (trace.empty() || trace.back() != "write")
                trace.push_back("write");
            return kestrum::sys::default_calls().write(fd, data, size);
        };
        c.pwrite = [](int fd, const void *data, size_t size, off_t offset) {
            if (trace.empty() || trace.back() != "write")
                trace.push_back("write");
            return kestrum::sys::default_calls().pwrite(fd, data, size, offset);
        };
        trace_syncs(c);
        kestrum::FileReplacement r;
        ASSERT_TRUE(r.begin(target.c_str()));
        const std::string line(size_t{1} << 16, 'x');
        for (int i = 0; i < 320; ++i) // 20 MiB: the first half appended, the second placed
            ASSERT_TRUE(i < 160 ? r.write(line)
                                : r.write_at(line.data(), line.size(), uint64_t(i) * line.size()));
        ASSERT_TRUE(r.commit());
    }
    const std::vector<std::string> expected = {"write", "sync file data", "sync directory"};
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(std::filesystem::file_size(target), size_t{20} << 20);
}

// While a large file is written, the part of it complete from its start is sent towards the disk
// in whole pages, a piece at a time and each page once; a piece beyond a gap waits for the gap.
std::mutex writeback_lock;
std::vector<std::pair<off_t, off_t>> writeback_asked;

bool writeback_reaches(off_t end) {
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard<std::mutex> guard(writeback_lock);
            if (!writeback_asked.empty() && writeback_asked.back().second >= end)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(FileReplace, CompletePartIsSentToTheDiskAheadOfTheCommit) {
    TempDir dir;
    const std::string target = dir.file("big");
    writeback_asked.clear();
    {
        SystemCallOverride o;
        o.calls().start_writeback = [](int, off_t offset, off_t size, unsigned flags) {
            EXPECT_EQ(flags, unsigned{SYNC_FILE_RANGE_WRITE}); // never waits
            std::lock_guard<std::mutex> guard(writeback_lock);
            writeback_asked.emplace_back(offset, offset + size);
            return 0;
        };
        const off_t mib = off_t{1} << 20;
        const std::string piece(static_cast<size_t>(mib) + 100, 'x'); // not page-sized
        kestrum::FileReplacement r;
        ASSERT_TRUE(r.begin(target.c_str()));
        // [0, 3 MiB) appended, then pieces placed from 8 MiB on: nothing is complete past 3 MiB,
        // and the start of the file goes without waiting for a whole piece of 4 MiB.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(r.write(piece.data(), static_cast<size_t>(mib)));
        for (int i = 8; i < 14; ++i)
            ASSERT_TRUE(r.write_at(piece.data(), piece.size(), uint64_t(i) * uint64_t(mib)));
        ASSERT_TRUE(writeback_reaches(mib));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        {
            std::lock_guard<std::mutex> guard(writeback_lock);
            for (const auto &asked : writeback_asked)
                EXPECT_LE(asked.second, 3 * mib);
        }
        // The gap filled: all of it up to the last whole page goes.
        for (int i = 3; i < 8; ++i)
            ASSERT_TRUE(
                r.write_at(piece.data(), static_cast<size_t>(mib), uint64_t(i) * uint64_t(mib)));
        const off_t written = 14 * mib + 100, pages = written / 4096 * 4096;
        ASSERT_TRUE(writeback_reaches(pages));
        ASSERT_TRUE(r.commit());
        std::lock_guard<std::mutex> guard(writeback_lock);
        off_t next = 0;
        for (const auto &[begin, end] : writeback_asked) {
            EXPECT_EQ(begin, next);
            EXPECT_EQ(end % 4096, 0);
            next = end;
        }
        EXPECT_EQ(next, pages);
    }
    EXPECT_EQ(std::filesystem::file_size(target), size_t{14} * size_t{1 << 20} + 100);
}

TEST(FileReplace, TemporaryFileIsPrivateUntilSynchronisedAndRenamed) {
    TempDir dir;
    const std::string target = dir.file("h.kss");
    write_file(target, "old\n");
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    trace.clear();
    {
        SystemCallOverride o;
        auto &c = o.calls();
        c.open = [](const char *path, int flags, mode_t mode) {
            int fd = kestrum::sys::default_calls().open(path, flags, mode);
            if (flags & O_CREAT)
                trace.push_back("create " + std::to_string(mode) +
                                ((flags & O_EXCL) ? " exclusive" : ""));
            else if (flags & O_DIRECTORY)
                trace.push_back("open directory");
            return fd;
        };
        c.write = [](int fd, const void *data, size_t size) {
            struct stat st {};
            fstat(fd, &st);
            trace.push_back("write while " + std::to_string(st.st_mode & 0777));
            return kestrum::sys::default_calls().write(fd, data, size);
        };
        c.fchmod = [](int fd, mode_t mode) {
            trace.push_back("chmod " + std::to_string(mode));
            return kestrum::sys::default_calls().fchmod(fd, mode);
        };
        trace_syncs(c);
        c.rename = [](const char *from, const char *to) {
            trace.push_back("rename");
            return kestrum::sys::default_calls().rename(from, to);
        };
        ASSERT_EQ(kestrum::replace_file(target.c_str(), "new\n"), ReplaceStep::none);
    }
    const std::vector<std::string> expected = {
        "create " + std::to_string(0600) + " exclusive",
        "write while " + std::to_string(0600),
        "chmod " + std::to_string(0644),
        "sync file data",
        "rename",
        "open directory",
        "sync directory",
    };
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(read_file(target), "new\n");
    EXPECT_EQ(mode_of(target), 0644u);
}

TEST(FileReplace, PermissionsOfTheOldFileOrOfAnyNewFile) {
    TempDir dir;
    const mode_t mask = umask(027);
    const std::string fresh = dir.file("fresh");
    EXPECT_EQ(kestrum::replace_file(fresh.c_str(), "x"), ReplaceStep::none);
    EXPECT_EQ(mode_of(fresh), 0640u);
    umask(mask);
    for (mode_t mode : {0600u, 0640u, 0664u, 0755u}) {
        SCOPED_TRACE(mode);
        const std::string target = dir.file("h" + std::to_string(mode));
        write_file(target, "old");
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        EXPECT_EQ(kestrum::replace_file(target.c_str(), "new"), ReplaceStep::none);
        EXPECT_EQ(mode_of(target), mode);
    }
    // A mode given by the caller (a moved file keeps its own).
    kestrum::ReplaceOptions options;
    options.mode = 0700;
    EXPECT_EQ(kestrum::replace_file(fresh.c_str(), "y", nullptr, options), ReplaceStep::none);
    EXPECT_EQ(mode_of(fresh), 0700u);
}

// A link is kept and the file it leads to replaced, in that file's own directory; a chain of
// relative links is followed; a link to a file that does not exist yet creates it.
TEST(FileReplace, SymbolicLinksAreFollowedAndKept) {
    TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(dir.file("real"));
    fs::create_directories(dir.file("links"));
    write_file(dir.file("real/h.kss"), "old\n");
    fs::create_symlink("../real/h.kss", dir.file("links/first"));
    fs::create_symlink("first", dir.file("links/second"));
    fs::create_symlink(dir.file("real/new.kss"), dir.file("links/dangling"));

    EXPECT_EQ(kestrum::replace_file(dir.file("links/second").c_str(), "new\n"), ReplaceStep::none);
    EXPECT_TRUE(fs::is_symlink(dir.file("links/second")));
    EXPECT_TRUE(fs::is_symlink(dir.file("links/first")));
    EXPECT_EQ(read_file(dir.file("real/h.kss")), "new\n");
    EXPECT_EQ(kestrum_test::directory_entries(dir.file("links")),
              (std::vector<std::string>{"dangling", "first", "second"}));

    EXPECT_EQ(kestrum::replace_file(dir.file("links/dangling").c_str(), "made\n"),
              ReplaceStep::none);
    EXPECT_TRUE(fs::is_symlink(dir.file("links/dangling")));
    EXPECT_EQ(read_file(dir.file("real/new.kss")), "made\n");

    // Without following, the link itself is what is replaced (as a rename replaces it).
    kestrum::ReplaceOptions options;
    options.follow_links = false;
    EXPECT_EQ(kestrum::replace_file(dir.file("links/first").c_str(), "own\n", nullptr, options),
              ReplaceStep::none);
    EXPECT_FALSE(fs::is_symlink(dir.file("links/first")));
    EXPECT_EQ(read_file(dir.file("real/h.kss")), "new\n");

    fs::create_symlink("loop", dir.file("links/loop"));
    int error = 0;
    EXPECT_EQ(kestrum::replace_file(dir.file("links/loop").c_str(), "x", &error),
              ReplaceStep::target);
    EXPECT_EQ(error, ELOOP);
}

// What may not be written is refused before anything is created.
TEST(FileReplace, ReadOnlyFilesAndUnwritableDirectoriesAreRefused) {
    TempDir dir;
    const std::string target = dir.file("h.kss");
    write_file(target, "old\n");
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    int error = 0;
    EXPECT_EQ(kestrum::replace_file(target.c_str(), "new\n", &error), ReplaceStep::target);
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(read_file(target), "old\n");
    EXPECT_EQ(mode_of(target), 0444u);

    kestrum::ReplaceOptions options;
    options.refuse_read_only = false; // as rename replaces any file of a writable directory
    EXPECT_EQ(kestrum::replace_file(target.c_str(), "new\n", nullptr, options), ReplaceStep::none);
    EXPECT_EQ(read_file(target), "new\n");

    EXPECT_EQ(kestrum::replace_file(dir.file("missing/h.kss").c_str(), "x", &error),
              ReplaceStep::directory);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(kestrum::replace_file(dir.path().c_str(), "x", &error), ReplaceStep::target);
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(kestrum_test::directory_entries(dir.path()), std::vector<std::string>{"h.kss"});
}

// A process ended at once (a kill request) first removes the files being written beside the
// ones they replace, which stay as they were; a replacement finishing on another thread then
// waits for the end instead of taking its file's place. In a child, which ends holding the lock.
TEST(FileReplace, EndingTheProcessRemovesReplacementsUnderWay) {
    TempDir dir;
    write_file(dir.file("a"), "old a\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        kestrum::FileReplacement a, b;
        bool ok = a.begin(dir.file("a").c_str()) && a.write("new a\n") &&
                  b.begin(dir.file("b").c_str()) && b.write("new b\n");
        kestrum::end_replacements();
        std::thread late([&] { ok = b.commit() && ok; });
        late.detach();
        usleep(200000);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(dir.file("a")), "old a\n");
    EXPECT_EQ(kestrum_test::directory_entries(dir.path()), std::vector<std::string>{"a"});
}

// A library that writes in place writes in a private folder beside the file; each finished file
// takes its place by a rename, and the folder goes with what is left in it, also when the
// process is ended at once (in a child, which ends holding the lock).
TEST(FileReplace, PrivateFolderBesideTheFileForWritersInPlace) {
    TempDir dir;
    write_file(dir.file("out.tif"), "old tif\n");
    write_file(dir.file("out.tfw"), "old world\n");
    {
        kestrum::WriteBeside beside;
        ASSERT_TRUE(beside.begin(dir.file("out.tif")));
        EXPECT_EQ(mode_of(beside.folder()), 0700u);
        EXPECT_EQ(beside.path(), beside.folder() + "/out.tif");
        write_file(beside.path(), "new tif\n");
        write_file(beside.inside(dir.file("out.tfw")), "new world\n");
        write_file(beside.inside("left.aux"), "partial\n");
        std::vector<std::string> files = beside.files();
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{dir.file("left.aux"), dir.file("out.tfw"),
                                                   dir.file("out.tif")}));
        ASSERT_TRUE(beside.place(dir.file("out.tif")));
        EXPECT_FALSE(beside.place(dir.file("missing")));
    }
    EXPECT_EQ(read_file(dir.file("out.tif")), "new tif\n");
    EXPECT_EQ(read_file(dir.file("out.tfw")), "old world\n");
    EXPECT_EQ(kestrum_test::directory_entries(dir.path()),
              (std::vector<std::string>{"out.tfw", "out.tif"}));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        kestrum::WriteBeside beside;
        bool ok = beside.begin(dir.file("out.tif"));
        write_file(beside.path(), "unfinished\n");
        kestrum::end_replacements();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(dir.file("out.tif")), "new tif\n");
    EXPECT_EQ(kestrum_test::directory_entries(dir.path()),
              (std::vector<std::string>{"out.tfw", "out.tif"}));
}

} // namespace
