/*
 * Gives tests an isolated place to work: temporary folders, guarded environment variables,
 * captured streams and child processes. Folders are recorded with the process that made them,
 * because a forked child inherits the record but must remove only its own. Streams are captured by
 * putting a temporary file under the library's descriptor and restoring the old one afterwards.
 * Children started under a resource limit report back through their exit code alone, and leave by
 * a shared routine that cleans up first.
 */
#include "test_support.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <stdio_ext.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang tells of AddressSanitizer through __has_feature, GCC through the macro tested below. The
// two conditions are nested because a preprocessor without __has_feature could not parse the call.
#define KESTRUM_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KESTRUM_TEST_ASAN 1
#endif
#ifdef KESTRUM_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace kestrum_test {

namespace {
// The folders of the TempDirs alive, each with the process that made it. A child that ends by
// _exit (a death test's, which runs the test again from its start and so makes the fixture's
// folders of its own, or a forked run's) runs no destructor: it takes away the folders it made
// before it ends, and leaves its parent's.
struct LiveTempDirs {
    std::mutex lock;
    std::map<std::string, pid_t> made_by;
};

// Allocated once and not destroyed, so it is still there for a static TempDir, such as the one in
// installation_declaring, whose destructor runs at program exit.
LiveTempDirs &live_temp_dirs() {
    static auto *const live = new LiveTempDirs; // (read by children as they end)
    return *live;
}

void remove_own_temp_dirs() {
    LiveTempDirs &live = live_temp_dirs();
    // (A forked child has one thread: a lock another thread of the parent held stays held.)
    std::unique_lock<std::mutex> hold(live.lock, std::try_to_lock);
    // Entries copied from the parent by fork carry the parent's process id and so fail the
    // comparison below.
    const pid_t self = getpid();
    for (const auto &[path, pid] : live.made_by) {
        std::error_code ec;
        if (pid == self)
            std::filesystem::remove_all(path, ec);
    }
}

// Ends a child of the helpers below as _exit does, its own folders taken away first.
[[noreturn]] void end_child(int status) {
    // _exit does not flush stdio buffers, so callers call fflush(nullptr) before they come here.
    remove_own_temp_dirs();
    _exit(status);
}
} // namespace

TempDir::TempDir()
    : TempDir([] {
          const char *base = getenv("KSMTMP");
          return std::string(base && *base ? base : "/tmp");
      }()) {}

TempDir::TempDir(const std::string &base) {
    // mkdtemp overwrites the six X in place, so templ holds the real name afterwards.
    std::string templ = base + "/ktest-XXXXXX";
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed for " + templ);
    path_ = templ;
    LiveTempDirs &live = live_temp_dirs();
    std::lock_guard<std::mutex> hold(live.lock);
    live.made_by[path_] = getpid();
}

TempDir::~TempDir() {
    {
        // The inner scope releases the lock before the tree is removed, which may take a while.
        LiveTempDirs &live = live_temp_dirs();
        std::lock_guard<std::mutex> hold(live.lock);
        live.made_by.erase(path_);
    }
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string blank_free_temp_base() {
    // An unset and an empty KSMTMP both mean /tmp. A base with a space in it, such as "/home/a b",
    // is replaced by /tmp as well.
    const char *base = getenv("KSMTMP");
    const std::string tmp = base && *base ? base : "/tmp";
    return tmp.find(' ') == std::string::npos ? tmp : "/tmp";
}

std::string data_path(const std::string &name) {
    const char *d = getenv("KESTRUM_TEST_DATA");
    return std::string(d ? d : "tests/data") + "/" + name;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing first pushes out buffered data, so that a write failing only then, on a full disk
    // for example, is seen by the test below.
    out.close();
    // A fixture that was not made would have the test judge whatever stands in its place.
    if (!out)
        ADD_FAILURE() << "could not write " << path;
}

namespace {
std::string capture(FILE *stream, int fd, const std::function<void()> &fn) {
    // Text buffered before the capture goes to the real destination; left in the buffer, it would
    // turn up in the result.
    fflush(stream);
    FILE *sink = tmpfile();
    // The library's streams are close-on-exec; the flag must survive the round trip.
    int fd_flags = fcntl(fd, F_GETFD);
    int saved = sink ? dup(fd) : -1;
    if (saved < 0 || dup2(fileno(sink), fd) < 0) {
        // Running fn uncaptured would let its output pass for an empty capture.
        if (saved >= 0)
            close(saved);
        if (sink)
            fclose(sink);
        throw std::runtime_error("cannot capture descriptor " + std::to_string(fd));
    }
    fn();
    // What fn left in the stream's buffer must reach the sink before the descriptor is switched
    // back.
    fflush(stream);
    // dup2 would clear the close-on-exec flag, so dup3 sets it again. A failed fcntl gives -1,
    // which has every bit set, hence the test for a positive value first.
    dup3(saved, fd, fd_flags > 0 && (fd_flags & FD_CLOEXEC) ? O_CLOEXEC : 0);
    close(saved);
    std::string text;
    rewind(sink);
    for (int c; (c = fgetc(sink)) != EOF;)
        text += static_cast<char>(c);
    fclose(sink);
    return text;
}
} // namespace

std::string capture_library_output(const std::function<void()> &fn) {
    return capture(ksm_ReturnStdOut(), ksm_ReturnStdOutFd(), fn);
}

std::string capture_library_errors(const std::function<void()> &fn) {
    return capture(ksm_ReturnStdErr(), ksm_ReturnStdErrFd(), fn);
}

std::string converse_with_library(const std::string &input, const std::function<void()> &fn) {
    FILE *in = ksm_ReturnStdIn();
    int fd = ksm_ReturnStdInFd();
    FILE *source = tmpfile();
    int fd_flags = fcntl(fd, F_GETFD);
    int saved = source ? dup(fd) : -1;
    // The order matters: the input has to be flushed to the file before lseek rewinds it, and the
    // duplicate made by dup2 shares that offset, so the library starts reading at the first byte.
    if (!source || fwrite(input.data(), 1, input.size(), source) != input.size() ||
        fflush(source) != 0 || saved < 0 || lseek(fileno(source), 0, SEEK_SET) != 0 ||
        dup2(fileno(source), fd) < 0) {
        if (saved >= 0)
            close(saved);
        if (source)
            fclose(source);
        throw std::runtime_error("cannot feed descriptor " + std::to_string(fd));
    }
    // Input the stream had read ahead would be served before the new text, and an end-of-file mark
    // left from earlier could stop reading.
    __fpurge(in);
    clearerr(in);
    std::string out;
    try {
        out = capture_library_output(fn);
    } catch (...) {
        dup3(saved, fd, fd_flags > 0 && (fd_flags & FD_CLOEXEC) ? O_CLOEXEC : 0);
        close(saved);
        fclose(source);
        throw;
    }
    // Drops input that fn left unread, and the end-of-file mark, so that neither reaches the next
    // reader of the restored descriptor.
    __fpurge(in);
    clearerr(in);
    dup3(saved, fd, fd_flags > 0 && (fd_flags & FD_CLOEXEC) ? O_CLOEXEC : 0);
    close(saved);
    fclose(source);
    return out;
}

std::vector<std::string> directory_entries(const std::string &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // directory_iterator promises no order, so sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string installed_binary(const std::string &name) {
    const char *tree = getenv("KESTRUM");
    return std::string(tree ? tree : "") + "/bin/linux/" + name;
}

std::string test_binary(const std::string &name) {
    const char *dir = getenv("KESTRUM_TEST_BIN");
    return std::string(dir ? dir : "") + "/" + name;
}

std::string child_program() {
    return test_binary("ksm_testchild");
}

std::string linkmgr_bin_dir() {
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink adds no terminating null, so the length it returns bounds the string. A program at
    // /b/tests/unit gives /b/tests/linkmgr_bin.
    const std::string path(exe, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.rfind('/')) + "/linkmgr_bin";
}

std::string installation_declaring(const std::vector<std::string> &programs) {
    // Read on the first call only, so a test may later point KESTRUM at the returned copy without
    // changing what was copied.
    static const std::string original = getenv("KESTRUM") ? getenv("KESTRUM") : "";
    static TempDir dir;
    static const std::string root = [] {
        const std::string inst = dir.file("inst");
        // The copy has real directories, but its files are symbolic links to the original
        // installation.
        checked_command_output("cp -as " + shell_quote(original) + " " + shell_quote(inst));
        // The programs built for the tests join this installation's KSMBIN (never the real one).
        for (const char *name :
             {"ksm_testchild", "ksmlink_test", "dl_argtest", "ksm_testplugin.so"}) {
            const std::string link = inst + "/bin/linux/" + name;
            // symlink fails when the name exists, and the copied tree may already hold one.
            unlink(link.c_str());
            EXPECT_EQ(symlink(test_binary(name).c_str(), link.c_str()), 0) << link;
        }
        return inst;
    }();
    const std::string menu = root + "/config/dynamiclinks.ksm";
    // The menu may be a link to the original file, and writing through it would change the real
    // installation. Each call replaces the menu, so programs declared by an earlier call are gone.
    unlink(menu.c_str());
    std::string text = "# Link programs of the tests\n";
    for (const std::string &p : programs)
        text += "\"" + p + "\" \"Test link\" " + p + " MONOCOLOR \".*\"\n";
    write_file(menu, text);
    return root;
}

std::string command_output(const std::string &command, int &status) {
    FILE *p = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // This is the wait status, not the exit code: a command that exits with 1 gives 256. It is -1
    // when popen failed.
    status = p ? pclose(p) : -1;
    return out;
}

std::string checked_command_output(const std::string &command) {
    int status = 0;
    std::string out = command_output(command + " 2>&1", status);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

std::string shell_quote(const std::string &s) {
    std::string out = "'";
    // A quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
    // added and the string reopened: it's becomes 'it'\''s'.
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Takes ownership of s and frees it after copying. Null gives no value, which keeps it distinct
// from an empty text.
std::optional<std::string> take(char *s) {
    if (!s)
        return std::nullopt;
    std::string r(s);
    safe_free(s);
    return r;
}

EnvSnapshot::EnvSnapshot() {
    for (char **e = environ; *e; ++e)
        saved_.emplace_back(*e);
}

EnvSnapshot::~EnvSnapshot() {
    // Variables added since the snapshot go too, which setting the saved ones again would not
    // achieve.
    clearenv();
    for (const std::string &entry : saved_) {
        // Splits at the first equals sign, so A=b=c restores A with the value b=c.
        const size_t eq = entry.find('=');
        if (eq != std::string::npos)
            setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
    }
}

EnvGuard::EnvGuard(const char *name, const char *value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer from getenv. An old_
    // left without a value means the variable was unset, and the destructor unsets it again.
    if (const char *old = getenv(name))
        old_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

EnvGuard::~EnvGuard() {
    if (old_)
        setenv(name_, old_->c_str(), 1);
    else
        unsetenv(name_);
}

std::string tape_record(const std::string &data) {
    uint32_t n = static_cast<uint32_t>(data.size());
    std::string r;
    // The length goes in front as four bytes, lowest first: 300 bytes of data start with 2c 01 00
    // 00.
    for (int i = 0; i < 4; ++i)
        r += static_cast<char>((n >> (8 * i)) & 0xff);
    return r + data;
}

namespace {
constexpr int over_limit = 99;
size_t allocation_limit = 0;
#ifdef KESTRUM_TEST_ASAN
// Judges each request by its own size, not the sum: with a limit of 1000, two requests of 800 both
// pass.
void end_when_over_limit(const volatile void *, size_t size) {
    if (size > allocation_limit)
        _exit(over_limit); // (nothing that allocates, within the allocator's hook)
}
#endif

// The exit code of a child once it has ended, or -1 when it ended otherwise.
int exit_code_of(pid_t pid) {
    int status = 0;
    // A signal arriving in the parent interrupts waitpid, which is then simply called again.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

int run_with_memory_limit(size_t bytes, const std::function<int()> &fn) {
    // Output still buffered at the fork would be written by both processes.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        allocation_limit = bytes;
#ifdef KESTRUM_TEST_ASAN
        __sanitizer_install_malloc_and_free_hooks(end_when_over_limit, nullptr);
#else
        // The first figure in statm is the address space in pages. The limit is that much plus
        // bytes: 5000 pages of 4096 and 1000000 bytes give 21480000. Past it, allocations fail
        // inside fn, whereas the sanitizer's hook ends the child.
        long pages = 0;
        if (FILE *f = fopen("/proc/self/statm", "r")) {
            if (fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            fclose(f);
        }
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + bytes;
        setrlimit(RLIMIT_AS, &limit);
#endif
        int result = fn();
        fflush(nullptr);
        // Code 99 is kept for the hook, so an fn that returns 99 is reported as 100 and not as
        // over the limit.
        end_child(result == over_limit ? over_limit + 1 : result);
    }
    const int code = exit_code_of(pid);
    return code == over_limit ? -1 : code;
}

int run_with_file_size_limit(size_t bytes, const std::function<int()> &fn) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(bytes);
        setrlimit(RLIMIT_FSIZE, &limit);
        const int result = fn();
        fflush(nullptr);
        // Seven bits of the result survive: 130 arrives as 2, and -1 as 127, apart from the -1
        // that stands for a failed fork or an abnormal end.
        end_child(result & 0x7f);
    }
    return exit_code_of(pid);
}

void in_fresh_process(const std::function<void()> &fn) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the child starts the test program anew and runs the test up to this point
    // again, so it carries no state from earlier tests, but whatever precedes this call happens in
    // it too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // GoogleTest reports nothing of a death test's child: its failures are kept here and
            // written on its error stream, which the death test shows.
            testing::TestPartResultArray results;
            {
                testing::ScopedFakeTestPartResultReporter keep(
                    testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
                fn();
            }
            int failed = 0;
            for (int i = 0; i < results.size(); ++i) {
                const testing::TestPartResult &r = results.GetTestPartResult(i);
                if (!r.failed())
                    continue;
                ++failed;
                std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?",
                             r.line_number(), r.message());
            }
            fflush(nullptr);
            end_child(failed > 0 ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
    // The flag is global to the program, so later death tests would otherwise inherit the style.
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace kestrum_test
