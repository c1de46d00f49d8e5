// Built into every test program: each test finds the process as the program started it. The
// environment, the working directory and the file-creation mask that a test changes are put back
// after it, so that a program passes run whole as well as one test at a time. A program started
// by hand, outside ctest, first puts in the test environment that ctest gives it (in place of the
// user's own settings) and starts itself again in it, so that it passes run directly as under
// ctest.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// The build's test environment ("NAME=value"), ending with the variable that says it is in place.
const char *const kTestEnvironment[] = {
#include "test_environment.inc"
};
constexpr char kInPlace[] = "KESTRUM_TEST_ENVIRONMENT";
// The variables of the user's own settings (home, configuration, runtime directory, display,
// default printer): the test environment's value replaces the user's, or the variable is taken
// away when the test environment has none.
const char *const kUserSettings[] = {
#include "test_user_settings.inc"
};

// The name of an environment entry "NAME=value".
std::string name_of(const char *entry) {
    const char *eq = std::strchr(entry, '=');
    return eq != nullptr ? std::string(entry, static_cast<size_t>(eq - entry)) : std::string();
}

// Runs before the load-time code of every library, which reads and writes the user's settings
// (the core library stores its default dataset search path in the user's registry as it loads),
// and so before the C library has set up its own view of the environment: it reads the
// environment the program was given. Where the test environment is in place (under ctest, or in
// a child of a test program) nothing changes, also when a test took a variable away for its
// child. Otherwise the program starts again in the environment given with the user's settings
// taken away and the test environment's variables put in (those given stay): the sanitizers read
// their options only as a process starts.
void put_in_test_environment(int, char **argv, char **envp) {
    std::vector<std::string> entries;
    for (char **e = envp; e != nullptr && *e != nullptr; ++e) {
        const std::string name = name_of(*e);
        if (name == kInPlace)
            return;
        if (std::find(std::begin(kUserSettings), std::end(kUserSettings), name) ==
            std::end(kUserSettings))
            entries.emplace_back(*e);
    }
    bool in_place = false;
    for (const char *entry : kTestEnvironment) {
        const std::string name = name_of(entry);
        in_place = in_place || name == kInPlace;
        if (std::none_of(entries.begin(), entries.end(),
                         [&](const std::string &e) { return name_of(e.c_str()) == name; }))
            entries.emplace_back(entry);
    }
    if (!in_place)
        return; // a build without the variable: nothing to start again for
    std::vector<char *> env;
    for (std::string &e : entries)
        env.push_back(e.data());
    env.push_back(nullptr);
    execve("/proc/self/exe", argv, env.data());
    // Never on in the user's own settings.
    std::perror("cannot start the test program again in the test environment");
    _exit(127);
}
// An executable's pre-initialisers run before any shared library's constructors.
[[gnu::used, gnu::section(".preinit_array")]] void (*const put_in_test_environment_first)(
    int, char **, char **) = &put_in_test_environment;

std::map<std::string, std::string> environment() {
    std::map<std::string, std::string> vars;
    for (char **e = environ; e != nullptr && *e != nullptr; ++e) {
        const char *eq = std::strchr(*e, '=');
        if (eq != nullptr)
            vars.emplace(std::string(*e, static_cast<size_t>(eq - *e)), eq + 1);
    }
    return vars;
}

std::string working_directory() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

class Isolation : public testing::EmptyTestEventListener {
    std::map<std::string, std::string> vars_;
    std::string cwd_;
    mode_t mask_ = 022;

    void OnTestStart(const testing::TestInfo &) override {
        vars_ = environment();
        cwd_ = working_directory();
        mask_ = umask(022);
        umask(mask_);
    }

    void OnTestEnd(const testing::TestInfo &) override {
        for (const auto &[name, value] : environment())
            if (vars_.find(name) == vars_.end())
                unsetenv(name.c_str());
        for (const auto &[name, value] : vars_) {
            const char *now = getenv(name.c_str());
            if (now == nullptr || value != now)
                setenv(name.c_str(), value.c_str(), 1);
        }
        if (!cwd_.empty() && working_directory() != cwd_ && chdir(cwd_.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << cwd_;
        umask(mask_);
    }
};

[[maybe_unused]] const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new Isolation);
    return true;
}();

} // namespace
