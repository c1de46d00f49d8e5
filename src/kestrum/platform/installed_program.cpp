// Programs named by data files are found only in the installation's KSMBIN directory.

#include "kestrum/platform/installed_program.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

void message(char *msg, int msglen, const std::string &text) {
    if (msg != nullptr && msglen > 0)
        std::snprintf(msg, static_cast<size_t>(msglen), "%s", text.c_str());
}

} // namespace

extern "C" {

int KSM_find_installed_program(const char *name, char **path, char *msg, int msglen) {
    *path = nullptr;
    if (name == nullptr || *name == '\0') {
        message(msg, msglen, "No program name given");
        return 1;
    }
    if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr ||
        std::strstr(name, "..") != nullptr) {
        message(msg, msglen,
                std::string("Program \"") + name +
                    "\" refused: only a program name of the installation may be given, not a path");
        return 1;
    }
    char *bin = KSM_get_ksmbin_dir();
    std::string dir = bin ? bin : "";
    safe_free(bin);
    if (dir.empty()) {
        message(msg, msglen, "KSMBIN is not set: no program can be started");
        return 1;
    }
    char *full = nullptr;
    if (KSM_concat_filepath(&full, dir.c_str(), name) != 0 || full == nullptr) {
        safe_free(full);
        message(msg, msglen, std::string("Program \"") + name + "\" not found in " + dir);
        return 1;
    }
    struct stat st {};
    if (stat(full, &st) != 0 || !S_ISREG(st.st_mode) || access(full, X_OK) != 0) {
        message(msg, msglen, std::string("Program \"") + name + "\" not found in " + dir);
        safe_free(full);
        return 1;
    }
    *path = full;
    return 0;
}

} // extern "C"
