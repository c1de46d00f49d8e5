// Free space of the file system holding a path, file sizes in blocks, and the name of the mount
// point ("drive") that holds a path.
#include "kestrum/platform/free_space.h"

#include "kestrum/platform/system_info.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/threads.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <string>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/mtio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The directory part of a path by the library's path rules; "." for a bare file name.
std::string free_space_directory_of(const char *path) {
    char *dir = KSM_get_dirname(path);
    std::string result = dir ? dir : ".";
    safe_free(dir);
    return result;
}

// The kind of an existing file; KSM_FILEMODE_UNKNOWN when there is none by that name (a tape
// device may still be known to the tape-device library).

} // namespace

extern "C" {

int ksm_statfs(const char *path, uint64_t *free_blocks, uint64_t *bytes_per_block) {
    if (!path)
        return kss_syserror::statfs_failed("(null)");
    std::string dir = free_space_directory_of(path) + "/";
    struct statvfs vfs {};
    if (statvfs(dir.c_str(), &vfs) != 0)
        return kss_syserror::statfs_failed(path);
    if (free_blocks)
        *free_blocks = static_cast<uint64_t>(vfs.f_bavail);
    if (bytes_per_block)
        *bytes_per_block = static_cast<uint64_t>(vfs.f_frsize);
    return 0;
}

uint64_t KSS_filesize_in_blocks(const char *path) {
    uint64_t free_blocks = 0, block = 0;
    int64_t size = KSS_filesize_in_bytes64(path);
    if (size < 0 || ksm_statfs(path, &free_blocks, &block) != 0 || block == 0)
        return 0;
    return (static_cast<uint64_t>(size) + block - 1) / block;
}

char *get_drive_string(const char *path) {
    if (!path)
        return nullptr;
    std::string p = path;
    if (p.size() >= 2 && p[0] == '/' && p[1] == '/') {
        // A network path: "//server/share/" is its drive.
        size_t at = 1;
        for (int n = 2; n < 4 && at != std::string::npos; ++n)
            at = p.find('/', at + 1);
        return strsave(at == std::string::npos ? (p + "/").c_str() : p.substr(0, at + 1).c_str());
    }
    // Otherwise the mount point that holds the path.
    char resolved[PATH_MAX];
    std::string dir = free_space_directory_of(path);
    if (!realpath(p.c_str(), resolved) && !realpath(dir.c_str(), resolved))
        return strsave("/");
    std::string cur = resolved;
    struct stat st {};
    if (stat(cur.c_str(), &st) != 0)
        return strsave("/");
    dev_t dev = st.st_dev;
    while (cur != "/") {
        std::string parent = free_space_directory_of(cur.c_str());
        struct stat ps {};
        if (stat(parent.c_str(), &ps) != 0 || ps.st_dev != dev)
            break;
        cur = parent;
    }
    if (cur.back() != '/')
        cur += '/';
    return strsave(cur.c_str());
}

} // extern "C"
