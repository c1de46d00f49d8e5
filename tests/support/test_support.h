#pragma once
// Helpers shared by the test programs.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrum_test {

// A fresh directory under the test temporary area, removed with its contents on destruction.
class TempDir {
  public:
    TempDir();
    // A folder in `base` instead of the tests' temporary directory.
    explicit TempDir(const std::string &base);
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A folder for the files that a line split at blanks names (the temporary names that the link
// programs' lines carry): the tests' temporary directory when its path holds no blank, else
// /tmp.
std::string blank_free_temp_base();

// Path of a shared fixture under tests/data.
std::string data_path(const std::string &name);
std::string read_file(const std::string &path);
// The names in a directory, sorted.
std::vector<std::string> directory_entries(const std::string &dir);
// Writes the file whole; a file that could not be written fails the test.
void write_file(const std::string &path, const std::string &content);

// What fn writes to the library's own standard output (or error) stream. Those streams are
// the library's copies of the process's descriptors, which GoogleTest's capture does not see.
std::string capture_library_output(const std::function<void()> &fn);
std::string capture_library_errors(const std::function<void()> &fn);
// Runs fn with the library's own standard input reading `input` (then its end), and gives back
// what fn wrote to the library's standard output.
std::string converse_with_library(const std::string &input, const std::function<void()> &fn);

// Path of a program or library of the build's installation tree (its bin/linux directory).
std::string installed_binary(const std::string &name);
// Path of a program or plug-in built only for the tests (KESTRUM_TEST_BIN): the test child, the
// test links, the test plug-in. None is in the installation; installation_declaring's KSMBIN has
// them.
std::string test_binary(const std::string &name);
// The test child program, which does what its first argument names (see src/ksm_testchild).
std::string child_program();
// KSMBIN of the stand-in link manager (tests/tools/fake_linkmgr, in its folder "private"),
// beside the test programs.
std::string linkmgr_bin_dir();

// Standard output of a shell command; `status` is what pclose returned (-1 when the command
// could not be started).
std::string command_output(const std::string &command, int &status);
// Standard output and error of a shell command that must succeed: any other status fails the
// test (without stopping it), naming the command and what it printed.
std::string checked_command_output(const std::string &command);
// s as one shell word (single-quoted, each quote inside spelled '\'').
std::string shell_quote(const std::string &s);

// The text of a string the library allocated, which is freed; nullopt for a null pointer.
std::optional<std::string> take(char *s);

// An installation of links to the test installation (KESTRUM as the process found it) whose
// dynamic-link menu declares `programs` as link programs, replacing those of any earlier call;
// made once per process, whose KSMBIN holds the programs built for the tests as well. Data may
// name a program of KSMBIN only while KESTRUM points at an installation that declares it.
std::string installation_declaring(const std::vector<std::string> &programs);

// Sets (or with a null value clears) an environment variable for one scope.
class EnvGuard {
  public:
    EnvGuard(const char *name, const char *value);
    ~EnvGuard();
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;

  private:
    const char *name_;
    std::optional<std::string> old_;
};

// The whole environment of the process, put back as it was on destruction (for tests of code that
// sets variables for the rest of the program's run).
class EnvSnapshot {
  public:
    EnvSnapshot();
    ~EnvSnapshot();
    EnvSnapshot(const EnvSnapshot &) = delete;
    EnvSnapshot &operator=(const EnvSnapshot &) = delete;

  private:
    std::vector<std::string> saved_;
};

// Runs fn in a child process whose memory is limited to `bytes` more than it holds at the start
// (its address space; under AddressSanitizer, which reserves vast address space for itself, each
// single allocation), and returns fn's result, or -1 when the child exceeded the limit or ended
// otherwise.
int run_with_memory_limit(size_t bytes, const std::function<int()> &fn);
// Runs fn in a child process whose files may not grow past `bytes` (as "ulimit -f" sets it: a
// write beyond fails as a full disk would), and returns fn's result, or -1 when the child ended
// otherwise.
int run_with_file_size_limit(size_t bytes, const std::function<int()> &fn);

// Runs fn in a new run of this test program that runs only the current test (GoogleTest's
// re-executing death-test child), for checks of what the library builds or records once per
// process; a failure inside fn, or a child that does not end normally, fails the test. The test's
// statements before the call run again in the child.
void in_fresh_process(const std::function<void()> &fn);

// Fails the current test for want of a component that scripts/install-deps installs (test.sh runs
// it first, so a missing one is a fault of the machine's set-up, never a reason to skip).
// Returns from the calling function, like FAIL.
#define KESTRUM_REQUIRE_INSTALLED(what) FAIL() << (what) << " (scripts/install-deps installs it)"

// One record of a tape image file: its 32-bit little-endian length, then the data (an empty
// record is a file mark).
std::string tape_record(const std::string &data);

} // namespace kestrum_test
