// Files mapped into memory with mmap.
#include "kestrum/platform/fmap.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/mapped_writes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both ksm_fmap and ksm_remap pass the path as the one argument, so the text must keep exactly one
// %s.
const char low_memory_format[] =
    "Could Not Map file %s: Your system is running low on Virtual Memory.  Please close down any "
    "other applications you have running, or close any other Kestrum image windows. To avoid this "
    "problem please increase your system swap space size.";

// The mode letters decoded by parse_mode. A default Mode maps an existing file read-only with
// random-access advice.
struct Mode {
    bool write = false;
    bool check_write = false;
    bool create = false;
    bool create_if_missing = false;
    bool sequential = false;
};

// Reads the mode string letter by letter, in any order; unknown letters are skipped and a null
// string gives the defaults. 'w' and 'x' both ask for a writable view, but 'w' also makes ksm_fmap
// test the permission before it opens anything.
Mode parse_mode(const char *mode) {
    Mode m;
    bool no_sequential = false;
    for (const char *p = mode ? mode : ""; *p; ++p) {
        switch (*p) {
        case 'w':
            m.write = m.check_write = true;
            break;
        case 'x':
            m.write = true;
            break;
        case 'c':
            m.create = true;
            break;
        case 'u':
            m.create_if_missing = true;
            break;
        case 's':
            m.sequential = true;
            break;
        case 'n':
            no_sequential = true;
            break;
        default:
            break;
        }
    }
    // Applied after the loop so that 'n' wins over 's' wherever it stands: "sn" and "ns" both end
    // with sequential false.
    if (no_sequential)
        m.sequential = false;
    return m;
}

// Descriptors 0 to 2 are the standard streams and 0 is the "not mapped" value of a pair, so an
// opened file is kept above them.
int open_above_std(const char *path, int flags, mode_t perms) {
    int fd = open(path, flags | O_CLOEXEC, perms);
    if (fd >= 0 && fd < 3) {
        // F_DUPFD_CLOEXEC with 3 takes the lowest free descriptor from 3 up. With standard input
        // closed, open may return 0; the copy becomes 3 or higher and 0 is closed again. If the
        // copy fails, fd becomes -1 and errno still tells why, because it is saved around the
        // close.
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        int saved = errno;
        close(fd);
        errno = saved;
        fd = moved;
    }
    return fd;
}

// Tells a real descriptor from the marker values 0 and -1. The upper bound keeps the later cast
// from intptr_t to int free of loss.
bool owns_descriptor(intptr_t file) {
    return file >= 3 && file <= INT32_MAX;
}

// Closes a descriptor without disturbing errno, which the caller is about to report.
void close_quietly(int fd) {
    int saved = errno;
    close(fd);
    errno = saved;
}

// The advice is a hint to the kernel, so a failure is ignored and errno is put back as it was.
void advise(void *view, size_t length, bool sequential) {
    int saved = errno;
    madvise(view, length, sequential ? MADV_SEQUENTIAL : MADV_RANDOM);
    errno = saved;
}

} // namespace

extern "C" {

// Neither marker passes owns_descriptor, so ksm_fmap and ksm_remap open the path themselves when
// given one. ksm_funmap leaves a pair equal to INVALID_FMAP_FD after success.
const FMAP_FD NULL_FMAP_FD = {0, 0};
const FMAP_FD INVALID_FMAP_FD = {-1, -1};

uint32_t ksm_getpagesize(void) {
    // The lambda runs once, on the first call; C++ makes the initialisation of a local static
    // thread-safe. If sysconf gives no usable answer, 4096 stands in.
    static const uint32_t page_size = [] {
        long p = sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<uint32_t>(p) : 4096u;
    }();
    return page_size;
}

// Suggests a view size: half of the address space not yet mapped, capped below 2 GB and rounded
// down to whole pages. The used part is the sum of the ranges in /proc/self/maps, and stays 0 when
// that file cannot be opened.
uint32_t ksm_calculate_mmmap_size(void) {
    // Top of the user address space of a 64-bit process (47 bits on x86-64 and arm64 with
    // 4-level tables); a 32-bit build has 3 GB.
    uint64_t limit = sizeof(void *) == 8 ? (uint64_t{1} << 47) : (uint64_t{3} << 30);
    struct rlimit rl;
    if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY)
        limit = std::min<uint64_t>(limit, rl.rlim_cur);
    uint64_t used = 0;
    if (FILE *maps = fopen("/proc/self/maps", "re")) {
        unsigned long long start, end;
        char line[512];
        // A long line (a mapped file's path) comes in pieces; only a line's first piece holds a
        // range, whatever the rest of the path looks like.
        bool line_start = true;
        while (fgets(line, sizeof line, maps)) {
            if (line_start && sscanf(line, "%llx-%llx", &start, &end) == 2 && end > start &&
                start < limit)
                used += std::min<uint64_t>(end, limit) - start;
            line_start = strchr(line, '\n') != nullptr;
        }
        fclose(maps);
    }
    // The comparison keeps the unsigned subtraction from wrapping when the mapped ranges add up to
    // the limit or more.
    uint64_t half = used < limit ? (limit - used) / 2 : 0;
    // The cap makes the result fit 32 bits. With 4 KB pages 0x7FFFF000 is already a multiple and
    // stays as it is; with 64 KB pages the remainder 0xF000 is taken off, giving 0x7FFF0000.
    uint64_t size = std::min<uint64_t>(half, 0x7FFFF000u);
    return static_cast<uint32_t>(size - size % ksm_getpagesize());
}

// Maps size bytes of a file from offset and returns the view, or null with a message in error. A
// real descriptor in fd->file is used as it is, in which case the create letters have no effect;
// otherwise path is opened. On success the pair holds the descriptor and the mapped length, which
// ksm_funmap needs. The offset must be a multiple of the page size, since mmap refuses others.
void *ksm_fmap(const char *path, const char *mode, uint32_t size, uint32_t offset, FMAP_FD *fd,
               char **error) {
    if (!path)
        path = "";
    Mode m = parse_mode(mode);
    struct stat st;
    bool exists = stat(path, &st) == 0;
    if (m.check_write) {
        bool writable;
        // A file that does not exist yet has no permissions to test, so the directory that would
        // hold it is tested instead.
        if (exists) {
            writable = access(path, W_OK) == 0;
        } else {
            char *dir = KSM_get_dirname(path);
            writable = access(dir ? dir : ".", W_OK) == 0;
            safe_free(dir);
        }
        if (!writable) {
            construct_system_errmsg(error, "ksm_fmap() failed - no write permission on file %s",
                                    path);
            return nullptr;
        }
    }
    if (exists && S_ISDIR(st.st_mode)) {
        // No system call has failed at this point, so errno is set by hand to give the message its
        // cause.
        errno = EISDIR;
        construct_system_errmsg(error, "ksm_fmap() failed - directory name given - %s", path);
        return nullptr;
    }

    bool opened_here = false;
    int file = -1;
    // A failure closes only what this call opened; the caller's file stays with the caller.
    auto fail = [&] {
        if (opened_here) {
            close_quietly(file);
            fd->file = -1;
        }
        return nullptr;
    };
    if (owns_descriptor(fd->file)) {
        file = static_cast<int>(fd->file);
    } else {
        // 'c' creates the file or empties an existing one; 'u' creates it only when the stat above
        // found nothing and otherwise leaves the contents alone. Creating needs O_RDWR even for a
        // read-only view, because ftruncate works only on a writable descriptor.
        bool create = m.create || (m.create_if_missing && !exists);
        int flags = m.write || create ? O_RDWR : O_RDONLY;
        if (m.create)
            flags |= O_CREAT | O_TRUNC;
        else if (create)
            flags |= O_CREAT;
        file = open_above_std(path, flags, 0666);
        if (file < 0) {
            construct_system_errmsg(error, "ksm_fmap() failed - Cannot open %s", path);
            return nullptr;
        }
        opened_here = true;
        if (create) {
            if (lseek(file, static_cast<off_t>(size), SEEK_SET) < 0) {
                construct_system_errmsg(error, "ksm_fmap() failed - Cannot seek on %s", path);
                return fail();
            }
            // Gives the new file its length; mmap does not extend a file, and the size check below
            // would reject an empty one. The added bytes read as zeros.
            if (ftruncate(file, static_cast<off_t>(size)) != 0) {
                construct_system_errmsg(error, "ksm_fmap() failed - Cannot set EOF on %s", path);
                return fail();
            }
        }
    }

    // A view that reaches past the end of the file would fault on first touch, so the whole view
    // (offset included) must lie inside the file.
    struct stat fst;
    if (fstat(file, &fst) != 0) {
        construct_system_errmsg(error, "ksm_fmap() failed - Cannot get file size on %s", path);
        return fail();
    }
    // The sum is made in 64 bits: offset 0xFFFFF000 plus size 0x2000 would wrap to 0x1000 in 32
    // bits and pass for a tiny file.
    if (static_cast<uint64_t>(fst.st_size) < uint64_t{offset} + size) {
        // Again no system call failed, so an old errno is cleared lest it look like the cause.
        errno = 0;
        construct_system_errmsg(
            error, "ksm_fmap() failed - File is too short to map %u bytes on %s", size, path);
        return fail();
    }

    // A shared writable view needs a descriptor open for reading and writing, which also holds for
    // one supplied by the caller.
    int prot = m.write ? PROT_READ | PROT_WRITE : PROT_READ;
    void *view = mmap(nullptr, size, prot, MAP_SHARED, file, static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        construct_system_errmsg(error, low_memory_format, path);
        return fail();
    }
    // Called only once the view exists. ksm_funmap makes the matching mapped_write_end call, and
    // as it does not know the mode it makes that call for read-only views too.
    if (m.write)
        kestrum::platform::mapped_write_begin(view);
    advise(view, size, m.sequential);
    // Stored last, so a failed call does not put a length in the pair for a view that was not
    // made.
    fd->file = file;
    fd->mapping = static_cast<intptr_t>(size);
    return view;
}

// Unmaps the view and closes the descriptor, returning 1 on success and 0 with a message on
// failure. The length recorded in the pair takes precedence over size, which counts only when none
// is recorded. A null view skips the unmapping but the descriptor is still closed.
int ksm_funmap(void *view, uint32_t size, FMAP_FD *fd, int unused, char **error) {
    size_t length = fd->mapping > 0 ? static_cast<size_t>(fd->mapping) : size;
    // Reported before the address can be mapped again.
    if (view)
        kestrum::platform::mapped_write_end(view);
    if (view && munmap(view, length) != 0) {
        // The pair is left untouched here, so it still holds the descriptor and length of the view
        // that stays mapped.
        construct_system_errmsg(error, "ksm_funmap() failed - could not unmap file");
        return 0;
    }
    fd->mapping = -1;
    if (owns_descriptor(fd->file) && close(static_cast<int>(fd->file)) != 0) {
        // Cleared even though close failed: Linux has released the number by then, and closing it
        // again could hit a file opened since.
        fd->file = -1;
        construct_system_errmsg(error, "ksm_funmap() failed - could not close file");
        return 0;
    }
    fd->file = -1;
    return 1;
}

// Moves a read-only window over a file: drops the old view, keeps or opens the descriptor, and
// maps the page-aligned range nearest below the wanted offset. The actual offset and length are
// reported through the optional pointers. Of mode only the sequential advice matters, and path
// serves for opening and for messages. If a later step fails the old view is already gone, but the
// descriptor stays in the pair.
void *ksm_remap(void *old_view, FMAP_FD *fd, const char *path, const char *mode,
                uint32_t offset_low, uint32_t offset_high, uint32_t size, uint32_t unused,
                uint32_t *actual_offset_low, uint32_t *actual_offset_high, uint32_t *actual_size,
                char **error) {
    if (!path)
        path = "";
    if (old_view && fd->mapping > 0) {
        if (munmap(old_view, static_cast<size_t>(fd->mapping)) != 0) {
            construct_system_errmsg(error, "ksm_funmap() failed - could not unmap file");
            return nullptr;
        }
        // Marks the old view as released, so that a failure further down does not leave a length
        // for memory no longer mapped.
        fd->mapping = -1;
    }
    if (!owns_descriptor(fd->file)) {
        int file = open_above_std(path, O_RDONLY, 0);
        if (file < 0) {
            construct_system_errmsg(error, "ksm_fmap() failed - Cannot open %s", path);
            return nullptr;
        }
        fd->file = file;
    }
    int file = static_cast<int>(fd->file);
    struct stat st;
    if (fstat(file, &st) != 0) {
        construct_system_errmsg(error, "ksm_fmap() failed - Cannot get file size on %s", path);
        return nullptr;
    }
    uint64_t page = ksm_getpagesize();
    // With 4 KB pages, high 1 and low 0x1234 give 0x100001234, rounded down to 0x100001000. The
    // wanted byte then lies 0x234 bytes into the view, and size is counted from the rounded
    // offset.
    uint64_t wanted = (uint64_t{offset_high} << 32) | offset_low;
    uint64_t offset = wanted - wanted % page;
    uint64_t file_size = static_cast<uint64_t>(st.st_size);
    uint64_t length = size;
    // Clips the window to the file: with 10000 bytes, offset 8192 and size 4096 the length becomes
    // 1808. An offset at or past the end gives 0.
    if (offset + length > file_size)
        length = file_size > offset ? file_size - offset : 0;
    if (actual_offset_low)
        *actual_offset_low = static_cast<uint32_t>(offset);
    if (actual_offset_high)
        *actual_offset_high = static_cast<uint32_t>(offset >> 32);
    if (actual_size)
        *actual_size = static_cast<uint32_t>(length);
    // mmap is not called for an empty range, so errno is set here for the shared failure path. The
    // actual offset and a size of 0 have been reported by then.
    if (length == 0)
        errno = EINVAL;
    void *view = length == 0 ? MAP_FAILED
                             : mmap(nullptr, length, PROT_READ, MAP_SHARED, file,
                                    static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        construct_system_errmsg(error, low_memory_format, path);
        return nullptr;
    }
    advise(view, length, parse_mode(mode).sequential);
    // The clipped length, not the requested size, is what the next ksm_remap or ksm_funmap must
    // unmap.
    fd->mapping = static_cast<intptr_t>(length);
    return view;
}

} // extern "C"
