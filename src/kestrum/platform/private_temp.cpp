#include "private_temp.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {
namespace {

// A directory of the user's own, closed to everybody else.
bool is_private(const struct stat &st) {
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Makes `path` (mode 0700) when it is missing and checks that it is a private directory.
bool checked_directory(const std::string &path, std::string &dir) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        kss_syserror::cannot_set_up_ksmtmp();
        return false;
    }
    // Someone else's directory, a link or one open to others would let them see or swap our
    // files: refuse it.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !is_private(st)) {
        kss_error::cannot_set_up_ksmtmp();
        return false;
    }
    dir = path;
    return true;
}

// The session's runtime directory, when there is one that is the user's alone.
bool runtime_directory(std::string &path) {
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return false;
    path = runtime;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st;
    return stat(path.c_str(), &st) == 0 && is_private(st);
}

} // namespace

int open_own_log(const std::string &path) {
    const int fd = open(path.c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        fcntl(fd, F_SETFL, O_APPEND) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool private_temp_dir(std::string &dir) {
    // Nobody else can make a name in the runtime directory first, as anyone can in a shared
    // temporary directory.
    std::string runtime;
    if (runtime_directory(runtime))
        return checked_directory(runtime + "/kestrum", dir);
    char *base = KSM_get_temp_dir();
    KSM_strip_trailing_separators(base);
    const std::string temp = base;
    safe_free(base);
    return private_temp_dir_under(temp, dir);
}

bool private_temp_dir_under(const std::string &base, std::string &dir) {
    return checked_directory(base + "/kestrum-" + std::to_string(geteuid()), dir);
}

} // namespace kestrum
