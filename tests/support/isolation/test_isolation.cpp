// Built into every test program: each test finds the process as the program started it. The
// environment, the working directory and the file-creation mask that a test changes are put back
// after it, so that a program passes run whole as well as one test at a time. A program started
// by hand, outside ctest, first puts in the test environment that ctest gives it (in place of the
// user's own settings) and starts itself again in it, so that it passes run directly as under
// ctest.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

// Runs before main. Where the environment is in place (under ctest, or in a child of a test
// program) nothing changes, also when a test took a variable away for its child. Otherwise the
// user's settings give way to the tests' own, the other missing variables are put in (those
// given stay) and the program starts again: the sanitizers read their options only as a process
// starts.
[[gnu::constructor]] void put_in_test_environment(int, char **argv, char **) {
    if (getenv(kInPlace) != nullptr)
        return;
    for (const char *name : kUserSettings)
        unsetenv(name);
    for (const char *entry : kTestEnvironment) {
        const char *eq = std::strchr(entry, '=');
        if (eq == nullptr)
            continue;
        const std::string name(entry, static_cast<size_t>(eq - entry));
        if (getenv(name.c_str()) == nullptr)
            setenv(name.c_str(), eq + 1, 0);
    }
    if (getenv(kInPlace) == nullptr)
        return; // a build without the variable: nothing to start again for
    execv("/proc/self/exe", argv);
    // Without a new start the program runs on in this environment; only the sanitizers' options
    // are missed.
}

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
