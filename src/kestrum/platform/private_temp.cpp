#include "private_temp.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrum {

bool private_temp_dir(std::string &dir) {
    char *base = KSM_get_temp_dir();
    KSM_strip_trailing_separators(base);
    std::string path = std::string(base) + "/kestrum-" + std::to_string(geteuid());
    safe_free(base);
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        kss_syserror::cannot_set_up_ksmtmp();
        return false;
    }
    // Someone else's directory, a link or one open to others would let them see or swap our
    // files: refuse it.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0) {
        kss_error::cannot_set_up_ksmtmp();
        return false;
    }
    dir = path;
    return true;
}

} // namespace kestrum
