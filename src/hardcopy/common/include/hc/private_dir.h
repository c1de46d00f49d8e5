#pragma once
// Strings of the core library for the filters: the user's private temporary directory (mode
// 0700), empty when there is none, and the one for a print's spool file, on the candidate
// directory with the most free space.

#include "kestrum/platform/free_space.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace kestrum::hc {

// A string the core library made, freed; empty for null.
inline std::string take_string(char *text) {
    std::string s = text ? text : "";
    safe_free(text);
    return s;
}

inline std::string private_temp_dir() {
    return take_string(KSM_get_private_temp_dir());
}

// A directory a spool file may go to, and its free bytes (known false when they cannot be had).
struct SpoolCandidate {
    std::string dir;
    uint64_t free_bytes = 0;
    bool known = false;
};

// The index of the candidate with the most free bytes, the earlier on a tie; -1 when no
// candidate's space is known.
inline int roomiest_candidate(const std::vector<SpoolCandidate> &candidates) {
    int best = -1;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i].known &&
            (best < 0 || candidates[i].free_bytes > candidates[size_t(best)].free_bytes))
            best = static_cast<int>(i);
    return best;
}

// The user's private directory in the roomiest of the directories (a print's spool file of up
// to 3 bytes a cell wants the space); the private temporary directory when none of them can
// hold one. Directories of one file system share the first one's measure, so that they tie
// however the free space changes between two looks.
inline std::string roomiest_private_dir(const std::vector<std::string> &dirs) {
    std::vector<SpoolCandidate> candidates;
    std::vector<std::pair<dev_t, uint64_t>> measured; // free bytes, by file system
    for (const std::string &d : dirs) {
        SpoolCandidate c{d};
        struct stat st {};
        if (!d.empty() && stat(d.c_str(), &st) == 0) {
            auto m = std::find_if(measured.begin(), measured.end(),
                                  [&st](const auto &fs) { return fs.first == st.st_dev; });
            uint64_t blocks = 0, bytes = 0;
            if (m == measured.end() && ksm_statfs(d.c_str(), &blocks, &bytes) == 0)
                m = measured.insert(measured.end(), {st.st_dev, blocks * bytes});
            if (m != measured.end()) {
                c.known = true;
                c.free_bytes = m->second;
            }
        }
        candidates.push_back(c);
    }
    for (int best; (best = roomiest_candidate(candidates)) >= 0;) {
        std::string dir =
            take_string(KSM_get_private_temp_dir_under(candidates[size_t(best)].dir.c_str()));
        if (!dir.empty())
            return dir;
        candidates[size_t(best)].known = false;
    }
    return private_temp_dir();
}

// The spool directory of hc_bsqtemp and hc_dyesub: "/tmp", "/usr/tmp" and the directory KSMTMP
// names, in the order that breaks a tie.
inline std::string spool_private_dir() {
    const char *named = std::getenv("KSMTMP");
    return roomiest_private_dir({"/tmp", "/usr/tmp", named ? named : ""});
}

} // namespace kestrum::hc
