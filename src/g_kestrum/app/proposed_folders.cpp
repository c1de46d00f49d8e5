// The folders names are proposed in.
#include "proposed_folders.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/memory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Resolves links; a path that cannot be resolved comes back as given, and null becomes empty.
std::string real(const char *path) {
    char *r = path ? realpath(path, nullptr) : nullptr;
    std::string out = r ? r : path ? path : "";
    free(r);
    return out;
}

// Accepts only an existing directory with an absolute path outside the installation.
bool takes_proposals(const std::string &dir) {
    struct stat st {};
    return !dir.empty() && dir[0] == '/' && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           !path_in_installation(dir);
}

} // namespace

bool path_in_installation(const std::string &path) {
    char *home = KSM_get_kestrum_dir();
    const std::string inst = home ? real(home) : std::string();
    safe_free(home);
    const std::string p = real(path.c_str());
    // The added slash keeps siblings out: /opt/k covers /opt/k/maps but not /opt/k2.
    return !inst.empty() && (p == inst || p.rfind(inst + "/", 0) == 0);
}

// Tries the preferred folders in order, then the working directory, then HOME; empty if none
// qualifies.
std::string proposal_folder_of(const std::vector<std::string> &preferred) {
    std::vector<std::string> folders = preferred;
    if (char *cwd = getcwd(nullptr, 0)) {
        folders.emplace_back(cwd);
        free(cwd);
    }
    if (const char *home = getenv("HOME"))
        folders.emplace_back(home);
    for (const std::string &f : folders)
        if (takes_proposals(f))
            return f;
    return {};
}
