// The output-link check of the writers of files named by a user.

#include "kestrum/platform/output_link.h"

#include "kestrum/platform/system_calls.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {

// Refuses only a symbolic link owned by someone other than the effective user. A null path or a
// failed lstat, as for a new name, passes.
bool output_link_allowed(const char *path) {
    struct stat st {};
    if (!path || sys::calls.lstat(path, &st) != 0 || !S_ISLNK(st.st_mode) || st.st_uid == geteuid())
        return true;
    errno = ELOOP;
    return false;
}

// stat follows links, so the target's kind is named; null covers regular files and failed lookups.
const char *output_special_kind(const char *path) {
    struct stat st {};
    if (!path || stat(path, &st) != 0 || S_ISREG(st.st_mode))
        return nullptr;
    if (S_ISDIR(st.st_mode))
        return "a directory";
    if (S_ISFIFO(st.st_mode))
        return "a named pipe (FIFO)";
    if (S_ISSOCK(st.st_mode))
        return "a socket";
    return "a device";
}

} // namespace kestrum
