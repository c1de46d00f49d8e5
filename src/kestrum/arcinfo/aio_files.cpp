// File-system tests of the coverage layer, recursive removal without following links, and free
// space. "\" in a name is read as a separator, as in files written on other systems.
#include "kestrum/arcinfo/aio.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
std::string unix_name(const char *name) {
    std::string s(name);
    for (char &c : s)
        if (c == '\\')
            c = '/';
    return s;
}

// Removes everything inside the open directory dfd, then closes it. Entries are examined with
// fstatat(AT_SYMLINK_NOFOLLOW) and directories opened with O_NOFOLLOW, so a link anywhere in the
// tree is unlinked and its target never visited.
int remove_contents(int dfd) {
    DIR *d = fdopendir(dfd);
    if (!d) {
        close(dfd);
        return ai_error::internal("Cannot remove directory");
    }
    int result = 0;
    while (struct dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            int sub = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                remove_contents(sub); // the entry's own removal below reports what is left
            if (unlinkat(dirfd(d), e->d_name, AT_REMOVEDIR) != 0) {
                result = ai_error::internal("Cannot remove directory");
                break;
            }
        } else if (unlinkat(dirfd(d), e->d_name, 0) != 0) {
            result = ai_error::internal("Cannot delete file");
            break;
        }
    }
    closedir(d);
    return result;
}
} // namespace

extern "C" {

int aio_fileexists(const char *name) {
    if (!name || !*name)
        return 0;
    struct stat st;
    return stat(unix_name(name).c_str(), &st) == 0 ? 1 : 0;
}

int aio_isdirectory(const char *name) {
    if (!name || !*name)
        return 0;
    std::string s = unix_name(name);
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    struct stat st;
    return stat(s.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int aio_canwrite(const char *name) {
    if (!name || !*name)
        return 0;
    std::string s = unix_name(name);
    struct stat st;
    if (stat(s.c_str(), &st) != 0)
        return 0;
    return access(s.c_str(), W_OK) == 0 ? 1 : 0;
}

int64_t aio_filesize_in_bytes(const char *path) {
    if (!path || !*path)
        return -1;
    struct stat st;
    if (stat(unix_name(path).c_str(), &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int aio_is_empty_directory(const char *path) {
    if (!path)
        return 0;
    DIR *d = opendir(unix_name(path).c_str());
    if (!d)
        return 1; // a listing of nothing is empty
    int empty = 1;
    while (struct dirent *e = readdir(d)) {
        if (e->d_name[0] != '.') {
            empty = 0;
            break;
        }
    }
    closedir(d);
    return empty;
}

int aio_rmrfdir(const char *path) {
    if (!path)
        return ai_error::null_spec();
    std::string s = unix_name(path);
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    struct stat st;
    if (lstat(s.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (unlink(s.c_str()) != 0)
            return ai_error::internal("Cannot delete file");
        return 0;
    }
    int dfd = open(s.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd < 0)
        return ai_error::internal("Cannot remove directory");
    int r = remove_contents(dfd);
    if (r != 0)
        return r;
    if (rmdir(s.c_str()) != 0)
        return ai_error::internal("Cannot remove directory");
    return 0;
}

int aio_statfs(const char *path, uint64_t *free_clusters, uint64_t *bytes_per_cluster) {
    if (!path)
        return ai_error::null_statfs_spec();
    struct statvfs sv;
    if (statvfs(unix_name(path).c_str(), &sv) != 0)
        return ai_error::statfs_failed(path);
    if (free_clusters)
        *free_clusters = static_cast<uint64_t>(sv.f_bavail);
    if (bytes_per_cluster)
        *bytes_per_cluster = static_cast<uint64_t>(sv.f_frsize ? sv.f_frsize : sv.f_bsize);
    return 0;
}

} // extern "C"
