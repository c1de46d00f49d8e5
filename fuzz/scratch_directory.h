#pragma once
// A private directory for the files a fuzz target reads its inputs from, made once per run and
// removed with everything in it when the run ends normally. A crash leaves it, and the files of
// the input that crashed with it.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fuzz_files {

namespace detail {

// Never destroyed: destructors and exit handlers that run before the removal may still use it.
inline const std::string *made_directory = nullptr;
inline pid_t maker = 0;

// Only the process that made the directory removes it, not a child that exits.
inline void remove_made_directory() {
    if (made_directory && getpid() == maker) {
        std::error_code ignored;
        std::filesystem::remove_all(*made_directory, ignored);
    }
}

} // namespace detail

// "<base>/<prefix>XXXXXX" made with mkdtemp on the first call (base "/tmp" when null or empty);
// the same directory afterwards. A directory that cannot be made aborts the run.
inline const std::string &scratch_directory(const char *prefix, const char *base = nullptr) {
    static const std::string *const dir = [prefix, base] {
        auto *made =
            new std::string(std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX");
        if (!mkdtemp(made->data()))
            abort();
        detail::made_directory = made;
        detail::maker = getpid();
        std::atexit(detail::remove_made_directory);
        return made;
    }();
    return *dir;
}

} // namespace fuzz_files
