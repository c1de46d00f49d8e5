// The cache of libraries built from generated formula code (see compiled_cache.h).

#include "compiled_cache.h"

#include "kestrum/platform/dynlib.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kMagic = "kestrum compiled formula 1\n";
constexpr size_t kKeyLimit = 64u << 20;
constexpr size_t kLibraryLimit = 256u << 20;

// FNV-1a, 64 bits: names entries and checks a library's bytes against accidental damage. The
// key file's full text, compared byte for byte, guards against collisions.
struct Fnv {
    uint64_t h = 14695981039346656037ull;
    void add(const void *data, size_t n) {
        const auto *p = static_cast<const unsigned char *>(data);
        for (size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 1099511628211ull;
        }
    }
};

std::string hex(uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, v);
    return text;
}

// A directory or regular file of the user's own that nobody else may read or change.
bool is_private(const struct stat &st, bool directory) {
    return (directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

// "<private temporary directory>/compiled", made when missing; empty when it is not private.
std::string cache_directory() {
    char *base = KSM_get_private_temp_dir();
    if (base == nullptr)
        return {};
    std::string dir = std::string(base) + "/compiled";
    safe_free(base);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !is_private(st, true))
        return {};
    return dir;
}

// Opens an entry's file for reading when it passes the checks; -1 otherwise.
int open_checked(const std::string &path, struct stat *st) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (fstat(fd, st) != 0 || !is_private(*st, false)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads the whole of an open file, at most `limit` bytes, from its start.
bool read_all(int fd, size_t size, size_t limit, std::string &out) {
    if (size > limit)
        return false;
    out.resize(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, out.data() + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

uint64_t digest(const std::string &bytes) {
    Fnv f;
    f.add(bytes.data(), bytes.size());
    return f.h;
}

std::string entry(const std::string &dir, const std::string &key, const char *suffix) {
    Fnv f;
    f.add(key.data(), key.size());
    return dir + "/" + hex(f.h) + suffix;
}

// Writes `text` to `path` through a temporary file of the directory and a rename.
bool write_atomically(const std::string &dir, const std::string &path, const std::string &text) {
    char *temp = KSM_tempname(dir.c_str(), "ksmkey");
    if (temp == nullptr)
        return false;
    const std::string name = temp;
    safe_free(temp);
    const int fd = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    if (fd >= 0)
        ok = ::fsync(fd) == 0 && ok;
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    if (!ok || rename(name.c_str(), path.c_str()) != 0) {
        unlink(name.c_str());
        return false;
    }
    return true;
}

} // namespace

namespace kestrum::engine {

std::string compiled_key(const std::string &source, const std::string &command) {
    std::string key = std::to_string(command.size()) + "\n" + command + "\n";
    key += source;
    return key;
}

void *load_compiled(const std::string &key) {
    const std::string dir = cache_directory();
    if (dir.empty())
        return nullptr;
    struct stat st;
    const int key_fd = open_checked(entry(dir, key, ".key"), &st);
    if (key_fd < 0)
        return nullptr;
    std::string stored;
    const bool read_key = read_all(key_fd, static_cast<size_t>(st.st_size), kKeyLimit, stored);
    ::close(key_fd);
    // The magic line, the library's digest on a line, then the key itself.
    const size_t magic = std::strlen(kMagic);
    if (!read_key || stored.compare(0, magic, kMagic) != 0 || stored.size() < magic + 17 ||
        stored[magic + 16] != '\n' || stored.compare(magic + 17, std::string::npos, key) != 0)
        return nullptr;
    const std::string want = stored.substr(magic, 16);
    const int fd = open_checked(entry(dir, key, ".so"), &st);
    if (fd < 0)
        return nullptr;
    std::string bytes;
    void *handle = nullptr;
    if (read_all(fd, static_cast<size_t>(st.st_size), kLibraryLimit, bytes) &&
        hex(digest(bytes)) == want) {
        // The file checked is the file loaded: through its descriptor, not its name again.
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        handle = ksm_dlopen(nullptr, self.c_str(), 0);
    }
    ::close(fd);
    return handle;
}

bool store_compiled(const std::string &key, const char *built) {
    const std::string dir = cache_directory();
    if (dir.empty() || built == nullptr)
        return false;
    // The compiler leaves the library with the mode the user's umask gives, readable by others
    // or executable: the cache keeps every library readable and writable by the user alone.
    struct stat st;
    if (chmod(built, 0600) != 0)
        return false;
    const int again = open_checked(built, &st);
    if (again < 0)
        return false;
    std::string bytes;
    const bool read = read_all(again, static_cast<size_t>(st.st_size), kLibraryLimit, bytes);
    ::close(again);
    if (!read)
        return false;
    const std::string library = entry(dir, key, ".so");
    const std::string key_file = entry(dir, key, ".key");
    // A reader takes the library only with a key file that names its digest: the old key goes
    // first, the library is renamed into place whole, and then its key is written.
    unlink(key_file.c_str());
    if (rename(built, library.c_str()) != 0)
        return false;
    return write_atomically(dir, key_file, kMagic + hex(digest(bytes)) + "\n" + key);
}

} // namespace kestrum::engine
