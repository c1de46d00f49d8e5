/*
 * Tests the console layer: the library's private copies of the standard streams, message boxes and
 * error reports, the table that maps descriptors to handles, and the reading of a program image's
 * subsystem. Message boxes go to the library's error stream unless a hook is installed, which
 * CapturedBoxes does for the tests that examine them. Streams are set up once per process, at
 * first use. The tests of that first use therefore run a scenario function in a new process, where
 * a nonzero exit status tells which step failed.
 */
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/le_bytes.h"
#include "kestrum/platform/memory.h"
#include "platform/console_layer.h"
#include "test_support.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::mutex boxes_lock;
// The hook receives no pointer of the caller's, so the captured boxes have to live outside
// CapturedBoxes, and its instances share them. The lock lets boxes arrive from other threads.
std::vector<std::string> boxes;
void capture_box(const char *text, const char *title, int) {
    std::lock_guard<std::mutex> g(boxes_lock);
    boxes.push_back(std::string(title) + "|" + text);
}

// Diverts message boxes for the lifetime of the object and then puts the previous hook back. It
// cannot be copied, because a second destructor would restore the hook again.
class CapturedBoxes {
  public:
    CapturedBoxes() {
        boxes.clear();
        old_ = ksm_set_message_box_hook(capture_box);
    }
    ~CapturedBoxes() { ksm_set_message_box_hook(old_); }
    CapturedBoxes(const CapturedBoxes &) = delete;
    CapturedBoxes &operator=(const CapturedBoxes &) = delete;
    // Returns a copy, so the caller can examine it without holding the lock.
    std::vector<std::string> texts() {
        std::lock_guard<std::mutex> g(boxes_lock);
        return boxes;
    }

  private:
    ksm_message_box_hook old_;
};

// Device and inode together identify a file, so a duplicated descriptor is recognised although its
// number differs. A descriptor that is not open gives false.
bool same_file(int a, int b) {
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

TEST(Console, StreamsAreTheLibrarysOwnCopiesOfTheStandardStreams) {
    struct Stream {
        FILE *(*stream)();
        int (*fd)();
        int standard;
    };
    for (Stream s : {Stream{ksm_ReturnStdOut, ksm_ReturnStdOutFd, 1},
                     Stream{ksm_ReturnStdErr, ksm_ReturnStdErrFd, 2},
                     Stream{ksm_ReturnStdIn, ksm_ReturnStdInFd, 0}}) {
        SCOPED_TRACE(s.standard);
        FILE *f = s.stream();
        // The tests may be started with standard input closed. There is then nothing to copy, and
        // the library answers with a null stream and descriptor -1.
        if (s.standard == 0 && fcntl(0, F_GETFL) < 0) {
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(s.fd(), -1);
            continue;
        }
        ASSERT_NE(f, nullptr);
        // A second call has to return the same stream, not open another one.
        EXPECT_EQ(s.stream(), f);
        int fd = s.fd();
        EXPECT_EQ(fileno(f), fd);
        // The copy must not occupy 0 to 2, which belong to the standard streams.
        EXPECT_GE(fd, 3);
        EXPECT_TRUE(same_file(fd, s.standard));
        // Programs started through exec do not inherit the library's copies.
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
        // A handle here is simply the descriptor number, and the process belonging to it is the
        // current one.
        EXPECT_EQ(get_handle_from_fd(fd), fd);
        EXPECT_EQ(get_handle_from_file(f), fd);
        EXPECT_EQ(get_pidhandle_from_fd(fd), getpid());
    }
    // Initialising again after the streams are in use is harmless and still reports success.
    EXPECT_EQ(ksm_init_io(), 0);
    EXPECT_EQ(ksm_printf("%s", ""), 0);
}

TEST(Console, PrintfAndMessageBoxesWriteToTheLibrarysStreams) {
    EXPECT_EQ(kestrum_test::capture_library_output([] { ksm_printf("to stdout %d\n", 42); }),
              "to stdout 42\n");
    struct Case {
        const char *text;
        const char *title;
        std::string expected;
    };
    const std::string prefix = std::string(progname) + ": ";
    // An empty title is left out together with its colon, and null texts are treated as empty,
    // which leaves only the program name.
    for (const Case &c :
         {Case{"text", "Title", prefix + "Title: text\n"}, Case{"text", "", prefix + "text\n"},
          Case{nullptr, nullptr, prefix + "\n"}}) {
        EXPECT_EQ(kestrum_test::capture_library_errors(
                      [&] { ksm_message_box(c.text, c.title, KSM_MB_ICONERROR); }),
                  c.expected);
    }
}

TEST(Console, DescriptorTableLookupsOutsideTheTable) {
    CapturedBoxes captured;
    EXPECT_EQ(get_handle_from_fd(-1), 0);
    EXPECT_EQ(get_handle_from_fd(1 << 20), 0);
    EXPECT_EQ(get_handle_from_file(nullptr), 0);
    EXPECT_EQ(map_fd2handle(-1, 5, 5), -1);
    // Checked before the next call because the handle lookups fail silently, while the process
    // lookup below reports a bad index in a box.
    EXPECT_TRUE(captured.texts().empty());
    EXPECT_EQ(get_pidhandle_from_fd(-1), 0);
    ASSERT_EQ(captured.texts().size(), 1u);
    EXPECT_EQ(captured.texts()[0], "Kestrum (win32) error|get_pidhandle_from_fd: invalid index");
}

TEST(Console, Win32ErrorReportsLongTextsWithTheSystemMessage) {
    struct Case {
        const char *text;
        int show;
        bool shown;
    };
    std::string enoent = strerror(ENOENT);
    // A box appears only if the show flag is set and the text has at least five characters: "abcd"
    // is dropped and "abcde" is shown.
    for (Case c : {Case{nullptr, 1, false}, Case{"", 1, false}, Case{"abcd", 1, false},
                   Case{"abcde", 0, false}, Case{"abcde", 1, true}}) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        CapturedBoxes captured;
        // win32_error takes the system message from errno, so errno is set just before the call.
        // It must also leave errno unchanged for its caller.
        errno = ENOENT;
        win32_error(c.show, c.text);
        EXPECT_EQ(errno, ENOENT);
        std::vector<std::string> texts = captured.texts();
        if (!c.shown) {
            EXPECT_TRUE(texts.empty());
            continue;
        }
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], "Kestrum (win32) error|abcde\n" + enoent);
    }
    // The text is allocated for the caller, who releases it with safe_free.
    char *text = win32_error_txt(ENOENT);
    EXPECT_EQ(std::string(text ? text : "(null)"), enoent);
    safe_free(text);
    // An unknown number gives null, where strerror would still return some text.
    EXPECT_EQ(win32_error_txt(99999), nullptr);
}

TEST(Console, PlatformAnswers) {
    EXPECT_EQ(IsWin95(), 0);
    EXPECT_EQ(win32_win95_image_hack, 0);
    EXPECT_EQ(IsNTOS(), 1);
    EXPECT_EQ(IsTerminalServicesEnabled(), 0);
}

uint8_t *at(std::string &s, size_t offset) {
    return reinterpret_cast<uint8_t *>(&s[offset]);
}

// A program image: DOS header, "PE\0\0" at e_lfanew, file header, optional header.
std::string image(unsigned subsystem, uint32_t e_lfanew = 128) {
    // Signature, file header and optional header take 4, 20 and 224 bytes, so the default image is
    // 128 + 248 = 376 bytes long, zero wherever nothing is written below.
    std::string s(e_lfanew + 4 + 20 + 224, '\0');
    s[0] = 'M';
    s[1] = 'Z';
    kestrum::le::put32(at(s, 60), e_lfanew);
    memcpy(&s[e_lfanew], "PE\0\0", 4);
    kestrum::le::put16(at(s, e_lfanew + 4), 0x14c);
    kestrum::le::put16(at(s, e_lfanew + 4 + 20), 0x10b);
    // The subsystem lies 68 bytes into the optional header, at 128 + 24 + 68 = 220 in the default
    // image.
    kestrum::le::put16(at(s, e_lfanew + 4 + 20 + 68), static_cast<uint16_t>(subsystem));
    return s;
}

TEST(Console, ExeTypeReadsTheSubsystemOfAProgramImage) {
    struct Case {
        const char *name;
        std::string content;
        int result;
        int error;
    };
    std::string no_mz = image(3);
    no_mz[0] = 'Z';
    std::string no_pe = image(3);
    // Byte 129 is the "E" of the signature at 128.
    no_pe[129] = 'X';
    std::string negative_offset = image(3);
    // Read as a signed number this offset is -16, which is reported with its own code instead of
    // being used to seek.
    kestrum::le::put32(at(negative_offset, 60), 0xfffffff0u);
    std::string offset_past_end = image(3);
    kestrum::le::put32(at(offset_past_end, 60), 4096);
    const std::vector<Case> cases = {
        {"native", image(1), 1, 0},
        {"window", image(2), 2, 0},
        {"console", image(3), 3, 0},
        {"os2_console", image(5), 5, 0},
        {"posix_console", image(7), 7, 0},
        {"late_header", image(2, 0x400), 2, 0},
        {"other_subsystem", image(10), 0, 8},
        {"no_subsystem", image(0), 0, 8},
        {"not_mz", no_mz, 0, 8},
        {"no_signature", no_pe, 0, 8},
        {"tiny", "MZ", 0, 13},
        {"cut_optional_header", image(3).substr(0, 128 + 4 + 20 + 100), 0, 13},
        {"negative_offset", negative_offset, 0, 6},
        {"offset_past_end", offset_past_end, 0, 13},
    };
    kestrum_test::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(std::string(c.name) + ".exe");
        kestrum_test::write_file(path, c.content);
        // Cleared so that a code left by the previous case cannot be taken for the result of this
        // one.
        KSS_error.code = 0;
        EXPECT_EQ(win32_exetype(path.c_str()), c.result);
        EXPECT_EQ(KSS_error.code, c.error);
        if (c.error)
            EXPECT_NE(std::string(KSS_error_text()).find(path), std::string::npos);
    }
    KSS_error.code = 0;
    EXPECT_EQ(win32_exetype(dir.file("missing.exe").c_str()), 0);
    EXPECT_EQ(KSS_error.code, 1);
    KSS_error.code = 0;
    EXPECT_EQ(win32_exetype(nullptr), 0);
    EXPECT_EQ(KSS_error.code, 9);
}

// The scenarios below need a process whose streams are not set up yet: they run in a fresh
// copy of the test program and report the failed step through the exit status.

std::string fallback_dir(pid_t parent) {
    // An empty KSMTMP counts as unset. The process number in the name lets both sides find the
    // same directory: the test passes its own number, the scenario that of its parent.
    const char *base = getenv("KSMTMP");
    return std::string(base && *base ? base : "/tmp") + "/console-fallback-" +
           std::to_string(parent);
}

int closed_output_scenario() {
    std::string dir = fallback_dir(getppid());
    if (mkdir(dir.c_str(), 0700) != 0)
        return 1;
    // Existing content shows that the library appends to the file instead of replacing it.
    kestrum_test::write_file(dir + "/ksm_stdout.txt", "earlier run\n");
    setenv("KSMTMP", dir.c_str(), 1);
    // The variable is set and the descriptors are closed before the first library call, because
    // that call sets up the streams.
    close(1);
    close(2);
    // The return value is the number of characters: "to stdout 1\n" has 12.
    if (ksm_printf("to stdout %d\n", 1) != 12)
        return 2;
    FILE *err = ksm_ReturnStdErr();
    if (!err || fprintf(err, "to stderr\n") != 10)
        return 3;
    // The scenario is left through _exit, which does not flush stdio buffers, so the output has to
    // be flushed here. The descriptors must be 3 or higher even though 1 and 2 are free.
    if (fflush(ksm_ReturnStdOut()) != 0 || ksm_ReturnStdOutFd() < 3 || ksm_ReturnStdErrFd() < 3)
        return 4;
    return 0;
}

TEST(ConsoleDeathTest, ClosedOutputGoesToFilesInTheTemporaryDirectory) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string dir = fallback_dir(getpid());
    // Removes what an earlier run with the same process number may have left, since the scenario's
    // mkdir fails on an existing directory.
    std::filesystem::remove_all(dir);
    EXPECT_EXIT(_exit(closed_output_scenario()), testing::ExitedWithCode(0), "");
    EXPECT_EQ(kestrum_test::read_file(dir + "/ksm_stdout.txt"), "earlier run\nto stdout 1\n");
    EXPECT_EQ(kestrum_test::read_file(dir + "/ksm_stderr.txt"), "to stderr\n");
    struct stat st;
    ASSERT_EQ(stat((dir + "/ksm_stderr.txt").c_str(), &st), 0);
    // The library created this file itself, unlike the one for standard output, so its mode shows
    // that only the owner has access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::filesystem::remove_all(dir);
}

// What another user may have put at the fixed names in a shared temporary directory is never
// written to: a pipe nobody reads (whose opening would wait for a reader) and a link to a file.
int planted_names_scenario() {
    std::string dir = fallback_dir(getppid());
    if (mkdir(dir.c_str(), 0700) != 0)
        return 1;
    if (mkfifo((dir + "/ksm_stdout.txt").c_str(), 0666) != 0)
        return 2;
    kestrum_test::write_file(dir + "/target", "kept\n");
    if (symlink((dir + "/target").c_str(), (dir + "/ksm_stderr.txt").c_str()) != 0)
        return 3;
    setenv("KSMTMP", dir.c_str(), 1);
    close(1);
    close(2);
    alarm(20); // a wait for a reader of the pipe ends the scenario
    // The call still has to report its 12 characters although the file of that name cannot be
    // used.
    if (ksm_printf("to stdout %d\n", 1) != 12)
        return 4;
    FILE *err = ksm_ReturnStdErr();
    if (!err || fprintf(err, "to stderr\n") != 10 || fflush(err) != 0)
        return 5;
    return 0;
}

TEST(ConsoleDeathTest, ClosedOutputWritesNoPlantedPipeOrLink) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string dir = fallback_dir(getpid());
    std::filesystem::remove_all(dir);
    // Death by the alarm signal is not an exit with code 0, so a blocked open fails the test as
    // well.
    EXPECT_EXIT(_exit(planted_names_scenario()), testing::ExitedWithCode(0), "");
    EXPECT_EQ(kestrum_test::read_file(dir + "/target"), "kept\n");
    std::filesystem::remove_all(dir);
}

int table_growth_scenario() {
    // Descriptors 5 and 49 fit a table of 50 entries. Descriptor 120 does not, and enlarges it to
    // 120 + 50 = 170.
    if (map_fd2handle(5, 105, 1005) != 5 || map_fd2handle(49, 149, 1049) != 49)
        return 1;
    if (kestrum::fd_table_size() != 50)
        return 2;
    if (map_fd2handle(120, 220, 1120) != 120)
        return 3;
    if (kestrum::fd_table_size() != 170)
        return 4;
    // Growing must carry the earlier entries over with both their handle and their process.
    if (get_handle_from_fd(5) != 105 || get_pidhandle_from_fd(5) != 1005 ||
        get_handle_from_fd(49) != 149 || get_pidhandle_from_fd(49) != 1049)
        return 5;
    // Unused entries such as 50 and 169 give 0, and so does 170, the first index past the end.
    if (get_handle_from_fd(120) != 220 || get_handle_from_fd(50) != 0 ||
        get_handle_from_fd(169) != 0 || get_handle_from_fd(170) != 0)
        return 6;
    return 0;
}

TEST(ConsoleDeathTest, DescriptorTableGrowsToTheDescriptorPlusFifty) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(table_growth_scenario()), testing::ExitedWithCode(0), "");
}

int concurrent_setup_scenario() {
    constexpr int kThreads = 8;
    // Serves as a starting gate: each thread counts itself in and spins until the last has
    // arrived, so that the first calls into the library overlap as far as possible.
    std::atomic<int> waiting{kThreads};
    FILE *out[kThreads], *err[kThreads];
    int fds[kThreads];
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
            }
            // Each thread writes only its own element, and the results are read after the joins,
            // so the arrays need no lock.
            out[i] = ksm_ReturnStdOut();
            err[i] = ksm_ReturnStdErr();
            fds[i] = ksm_ReturnStdOutFd();
        });
    for (std::thread &t : threads)
        t.join();
    for (int i = 0; i < kThreads; ++i)
        if (!out[i] || out[i] != out[0] || err[i] != err[0] || fds[i] != fds[0])
            return 1;
    return 0;
}

TEST(ConsoleDeathTest, FirstOutputFromManyThreadsSetsUpOnce) {
    // The threadsafe style starts the test program anew, so the streams are still untouched when
    // the threads begin, whatever other tests have done in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(concurrent_setup_scenario()), testing::ExitedWithCode(0), "");
}

} // namespace
