// File views of the coverage layer. The coverage files are mapped whole and read-only; the write
// and create options give shared read-write views for callers that build a file in place. The
// kernel shares the pages of one file between the processes that map it, which is what the
// named mapping objects of other systems are for.
#include "kestrum/arcinfo/aio.h"

#include "kestrum/platform/error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The common failure exit of aio_fmap. It closes the descriptor only when this call opened it; one
// the caller brought along stays open, yet both handle fields become -1. errno is saved first
// because close() may change it, and is put back for the system message and for the caller.
void *aio_fmap_fail(FMAP_FD *handles, bool opened_here, char **message, const std::string &text) {
    int saved = errno;
    if (opened_here && handles->file >= 0)
        close(static_cast<int>(handles->file));
    handles->file = -1;
    handles->mapping = -1;
    errno = saved;
    if (message)
        construct_system_errmsg(message, "%s", text.c_str());
    return nullptr;
}

// An existing file must itself be writable; for one still to be created the directory decides.
// "a/b" asks about "a", a bare "b" about ".", and "/b" about "/".
bool writable_target(const std::string &path) {
    if (access(path.c_str(), F_OK) == 0)
        return access(path.c_str(), W_OK) == 0;
    std::string dir = path;
    size_t slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
    return access(dir.c_str(), W_OK) == 0;
}
} // namespace

extern "C" {

// Returns a pointer to the byte at offset, or null with a message. handles->file must be set
// before the call: below 0 makes the function open path, while 0 or more is used as an open
// descriptor, so zero-filled handles would mean descriptor 0.
void *aio_fmap(const char *path, uint32_t options, size_t size, size_t offset, FMAP_FD *handles,
               char **message) {
    if (message)
        *message = nullptr;
    if (!path || !handles) {
        if (message)
            construct_errmsg(message, "aio_fmap() failed - Cannot open %s", path ? path : "");
        return nullptr;
    }
    std::string p(path);
    for (char &c : p)
        if (c == '\\')
            c = '/';
    // The shared option also counts as writing here, though the permission test below looks at the
    // write option alone.
    const bool write = (options & (AIO_FMAP_WRITE | AIO_FMAP_SHARED)) != 0;
    const bool create = (options & AIO_FMAP_CREATE) != 0;
    const bool create_new = (options & AIO_FMAP_CREATE_NEW) != 0;
    if ((options & AIO_FMAP_WRITE) && !writable_target(p))
        return aio_fmap_fail(handles, false, message,
                             "aio_fmap() failed - no write permission on file " + p);
    struct stat st;
    // A failing stat() is let through, since the file may not exist until open() creates it.
    if (stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return aio_fmap_fail(handles, false, message,
                             "aio_fmap() failed - directory name given - " + p);

    bool opened_here = false;
    if (handles->file < 0) {
        int flags = (write || create || create_new) ? O_RDWR : O_RDONLY;
        if (create)
            flags |= O_CREAT | O_TRUNC;
        // O_EXCL makes open() fail when the file already exists, where plain create empties it
        // instead.
        if (create_new)
            flags |= O_CREAT | O_EXCL;
        int fd = open(p.c_str(), flags | O_CLOEXEC, 0664);
        if (fd < 0)
            return aio_fmap_fail(handles, false, message, "aio_fmap() failed - Cannot open " + p);
        handles->file = fd;
        opened_here = true;
    }
    const int fd = static_cast<int>(handles->file);
    if (create || create_new) {
        // The file has to reach offset + size before it is mapped, because touching a mapped page
        // beyond the end of the file raises SIGBUS. The read branch below compares lengths for the
        // same reason.
        if (ftruncate(fd, static_cast<off_t>(offset + size)) != 0)
            return aio_fmap_fail(handles, opened_here, message,
                                 "aio_fmap() failed - Cannot set EOF on " + p);
    } else {
        if (fstat(fd, &st) != 0)
            return aio_fmap_fail(handles, opened_here, message,
                                 "aio_fmap() failed - Cannot get file size on " + p);
        if (static_cast<uint64_t>(st.st_size) < static_cast<uint64_t>(offset) + size)
            return aio_fmap_fail(handles, opened_here, message,
                                 "aio_fmap() failed - File is too short to map " +
                                     std::to_string(static_cast<int>(size)) + " bytes on " + p);
    }
    if (size == 0)
        return aio_fmap_fail(handles, opened_here, message,
                             "aio_fmap() failed on " + p + " - could not map file");
    const long page = sysconf(_SC_PAGESIZE);
    // mmap() takes only page-aligned offsets, so the view starts earlier and the returned pointer
    // skips the lead. With 4096-byte pages, offset 5000 and size 100, aligned is 4096, 1004 bytes
    // are mapped and the result is view + 904.
    const size_t aligned = offset - offset % static_cast<size_t>(page);
    const int prot = (write || create || create_new) ? PROT_READ | PROT_WRITE : PROT_READ;
    void *view =
        mmap(nullptr, size + (offset - aligned), prot, MAP_SHARED, fd, static_cast<off_t>(aligned));
    if (view == MAP_FAILED)
        return aio_fmap_fail(handles, opened_here, message,
                             "aio_fmap() failed on " + p + " - could not map file");
    // Random access is the default; sequential needs its own option without the random one. The
    // result of madvise() is ignored because it is merely a hint.
    const int advice = (options & AIO_FMAP_SEQUENTIAL) && !(options & AIO_FMAP_RANDOM)
                           ? MADV_SEQUENTIAL
                           : MADV_RANDOM;
    madvise(view, size + (offset - aligned), advice);
    // This field holds the mapped length including the lead, not a system handle. aio_funmap works
    // out the lead again from the address and does not read it.
    handles->mapping = static_cast<intptr_t>(size + (offset - aligned));
    return static_cast<char *>(view) + (offset - aligned);
}

// Returns 1 on success and 0 on failure. size must be the size given to aio_fmap, and a null view
// just closes the descriptor.
int aio_funmap(void *view, size_t size, FMAP_FD *handles, int flag, char **message) {
    if (message)
        *message = nullptr;
    int ok = 1;
    if (view) {
        const long page = sysconf(_SC_PAGESIZE);
        auto addr = reinterpret_cast<uintptr_t>(view);
        // mmap() returned a page boundary, so the remainder of the address is the lead that
        // aio_fmap skipped: 904 in its example.
        const size_t lead = addr % static_cast<uintptr_t>(page);
        if (munmap(reinterpret_cast<void *>(addr - lead), size + lead) != 0) {
            ok = 0;
            if (message)
                construct_system_errmsg(message, "funmap() failed - could not unmap file");
        }
    }
    if (handles) {
        // close() runs even after a failed unmap; the test of ok comes last so that the first
        // error message is kept.
        if (handles->file >= 0 && close(static_cast<int>(handles->file)) != 0 && ok) {
            ok = 0;
            if (message)
                construct_system_errmsg(message, "funmap() failed - could not close file");
        }
        handles->file = -1;
        handles->mapping = -1;
    }
    return ok;
}

} // extern "C"
