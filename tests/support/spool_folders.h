#pragma once
// The user's spool folders of the spooling filters (hc_bsqtemp, hc_dyesub): "kestrum-<uid>" on
// /tmp, /usr/tmp and the folder KSMTMP names, made when missing. A program that runs the filters
// takes away, as it exits, each of them that is empty and was made or changed while it ran: a
// program of the suite running beside it may have made one before this one started, or taken it
// away and made it again, so whether it was there at the start does not tell who made it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace kestrum_test {

// When the program began to look after its spool folders, a second early: a file's times come
// from a clock that lags the system's by up to a tick.
inline std::time_t spool_folders_started() {
    static const std::time_t at = std::time(nullptr) - 1;
    return at;
}

inline void remove_spool_folders_at_exit() {
    static const std::vector<std::string> *const folders = [] {
        spool_folders_started();
        auto *list = new std::vector<std::string>;
        const char *named = std::getenv("KSMTMP");
        for (const std::string base : {"/tmp", "/usr/tmp", named ? named : ""})
            if (!base.empty())
                list->push_back(base + "/kestrum-" + std::to_string(geteuid()));
        std::atexit([] {
            for (const std::string &folder : *folders) {
                struct stat st {};
                if (lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                    st.st_ctime >= spool_folders_started())
                    rmdir(folder.c_str());
            }
        });
        return list;
    }();
    (void)folders;
}

} // namespace kestrum_test
