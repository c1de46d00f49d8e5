// One handle over regular files, tape drives driven directly and drives of the tape-device
// library: open, read, seek, rewind, skip files, aligned I/O buffers, and the SCSI dump.
#include "kestrum/platform/generic_file.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/file_io.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/system_info.h"
#include "kestrum/platform/tape_binding.h"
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

// Remembers one buffer handed out by ksm_generic_alloc_buffer. The caller knows the aligned
// address, while only block, the address the allocator returned, may be freed.
struct BufferNode {
    BufferNode *next;
    void *aligned;
    void *block;
};
// Head of the list of live buffers, newest first. Code that walks or changes the list holds csect.
BufferNode *buffers = nullptr;

// Opens a tape drive directly and prepares it for variable-length blocks.
int open_tape_drive(const char *path, int *fd_out) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? kss_syserror::file_or_device_not_found(path)
                               : kss_syserror::cannot_open_file(path);
    mtget status{};
    int tries = 0;
    int rc = -1;
    // Asks for the status up to four times, going on only while the error is EIO. The count is
    // tested before the ioctl, so after four failures the loop ends with rc still nonzero.
    while (tries++ < 4 && (rc = ioctl(fd, MTIOCGET, &status)) != 0 && errno == EIO) {
    }
    const char *failed = nullptr;
    // The name tells which step failed: no status at all points to the drive, a second status that
    // fails or shows the door open points to the tape.
    if (rc != 0)
        failed = "GetTapeParameters (DRIVE)";
    else if (ioctl(fd, MTIOCGET, &status) != 0 || GMT_DR_OPEN(status.mt_gstat))
        failed = "GetTapeParameters (MEDIA)";
    else {
        mtop op{};
        op.mt_op = MTSETBLK;
        // A block size of 0 selects variable-length mode, in which one read returns one tape
        // block.
        op.mt_count = 0;
        if (ioctl(fd, MTIOCTOP, &op) != 0)
            failed = "SetTapeParameters";
    }
    if (failed) {
        // Reported before close, which could overwrite the errno of the failed ioctl.
        kss_syserror::device_function_failed(failed, path);
        close(fd);
        return 149;
    }
    *fd_out = fd;
    return 0;
}

// Looks for path among the device names of the tape library first and drives the tape directly
// only if the library cannot be opened or does not list it. A listed device that fails to open is
// an error, with no fall back to the direct way. In the handle, fd holds the library's device
// number or tape holds the descriptor, and the other one is -1.
int open_device(ksm_generic_file **handle, const char *path) {
    ksm_laguna_subsystem *rec = nullptr;
    if (ksm_open_laguna_subsystem(&rec) == 0) {
        char name[512];
        for (int i = 0; i < 100; ++i) {
            // An index without a name is skipped instead of ending the search, so gaps in the
            // numbering do no harm.
            if (rec->tape_QueryDeviceName(i, name, sizeof name) != 0)
                continue;
            if (strcasecmp(name, path) != 0)
                continue;
            int device = -1;
            if (ksm_laguna_OpenDevice(rec, path, &device) != 0) {
                char message[sizeof rec->message];
                // The message lives inside the record, which the close on the next line frees, so
                // it is copied first.
                memcpy(message, rec->message, sizeof message);
                ksm_close_laguna_subsystem(rec);
                return kss_error::tape_library_error(message);
            }
            // The handle takes over rec: the library stays loaded until ksm_generic_close.
            auto *h = static_cast<ksm_generic_file *>(malloc_or_die(sizeof(ksm_generic_file)));
            *h = ksm_generic_file{KSM_FILEMODE_DEVICE, device, strsave(path), -1, 1, rec};
            *handle = h;
            return 0;
        }
        ksm_close_laguna_subsystem(rec);
    }
    int fd = -1;
    int rc = open_tape_drive(path, &fd);
    if (rc != 0)
        return rc;
    auto *h = static_cast<ksm_generic_file *>(malloc_or_die(sizeof(ksm_generic_file)));
    *h = ksm_generic_file{KSM_FILEMODE_DEVICE, -1, strsave(path), fd, 0, nullptr};
    *handle = h;
    return 0;
}

// A status call that fails counts as not being at the beginning.
bool at_beginning_of_tape(int fd) {
    mtget status{};
    return ioctl(fd, MTIOCGET, &status) == 0 && GMT_BOT(status.mt_gstat);
}

// Runs one tape movement, with up to three tries while the drive reports no medium or busy. Any
// other error ends the tries at once.
int tape_position(ksm_generic_file *h, short op, int count, const char *what) {
    mtop m{};
    m.mt_op = op;
    m.mt_count = count;
    for (int tries = 0; tries < 3; ++tries) {
        if (ioctl(h->tape, MTIOCTOP, &m) == 0)
            return 0;
        if (errno != ENOMEDIUM && errno != EBUSY)
            break;
    }
    // Spacing back stops with an error when the tape reaches its beginning. That case gets its own
    // result, because ksm_generic_seek_to_BOF does not treat it as a failure.
    if (op == MTBSF && at_beginning_of_tape(h->tape))
        return kss_syserror::past_end_of_media("");
    return kss_syserror::device_function_failed(what, h->path);
}

// Sorts a path by stat, which follows symbolic links. Whatever is not a pipe, character device or
// directory counts as regular, and a failed stat gives KSM_FILEMODE_UNKNOWN whatever its cause.
int existing_file_mode(const char *path) {
    struct stat st {};
    if (stat(path, &st) != 0)
        return KSM_FILEMODE_UNKNOWN;
    if (S_ISFIFO(st.st_mode))
        return KSM_FILEMODE_PIPE;
    if (S_ISCHR(st.st_mode))
        return KSM_FILEMODE_DEVICE;
    if (S_ISDIR(st.st_mode))
        return KSM_FILEMODE_DIRECTORY;
    return KSM_FILEMODE_REGULAR;
}

// One read of a regular file or tape drive that `h` reads through `fd`.
int read_descriptor(const ksm_generic_file *h, int fd, void *buffer, int size, int *count) {
    ssize_t n;
    // Only a read interrupted by a signal is repeated. A short read is passed on as it is, since
    // on tape it is a complete, shorter block.
    do {
        n = read(fd, buffer, static_cast<size_t>(size));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        *count = -1;
        return kss_syserror::cannot_read_file(h->path);
    }
    *count = static_cast<int>(n);
    return 0;
}

} // namespace

extern "C" {

// A path that exists is classified without being opened. Any other name is tried as a tape device
// by opening and closing it, so the call can fail with the errors of either step.
int ksm_generic_filemode(const char *path, int *mode) {
    if (!path)
        return kss_error::null_file_spec();
    int kind = existing_file_mode(path);
    if (kind != KSM_FILEMODE_UNKNOWN) {
        *mode = kind;
        return 0;
    }
    kss_syserror::cannot_stat_file(path);
    ksm_generic_file *h = nullptr;
    int rc = open_device(&h, path);
    if (rc != 0)
        return rc;
    *mode = KSM_FILEMODE_DEVICE;
    return ksm_generic_close(h);
}

// Refuses directories and pipes, opens regular files read-only, and sends character devices and
// names unknown to the file system to open_device. After the first check *handle is null unless
// the open succeeds.
int ksm_generic_open(ksm_generic_file **handle, const char *path) {
    if (!handle)
        return kss_error::internal_error("ksm_generic_open() called with NULL handle");
    *handle = nullptr;
    if (!path)
        return kss_error::null_file_spec();
    switch (existing_file_mode(path)) {
    case KSM_FILEMODE_DIRECTORY:
        return kss_error::is_a_directory(path);
    case KSM_FILEMODE_PIPE:
        return kss_error::pipes_not_supported(path);
    case KSM_FILEMODE_REGULAR: {
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return kss_syserror::cannot_open_file(path);
        auto *h = static_cast<ksm_generic_file *>(malloc_or_die(sizeof(ksm_generic_file)));
        *h = ksm_generic_file{KSM_FILEMODE_REGULAR, fd, strsave(path), -1, 0, nullptr};
        *handle = h;
        return 0;
    }
    default:
        return open_device(handle, path);
    }
}

// Releases the handle even when closing fails, so it must not be used again whatever the result.
int ksm_generic_close(ksm_generic_file *h) {
    if (!h)
        return kss_error::internal_error("ksm_generic_close() called with NULL handle");
    int result = 0;
    if (h->kind == KSM_FILEMODE_REGULAR) {
        if (close(h->fd) != 0)
            result = kss_syserror::cannot_close_file(h->path);
    } else if (h->laguna) {
        // The device is closed before its library is unloaded. The result is that of the device;
        // the one of the library is dropped.
        result = ksm_laguna_CloseDevice(h->subsystem, h->fd);
        ksm_close_laguna_subsystem(h->subsystem);
    } else if (close(h->tape) != 0) {
        result = kss_syserror::cannot_close_file(h->path);
    }
    // Freed after the closing steps, whose error reports still use the path.
    safe_free(h->path);
    safe_free(h);
    return result;
}

// Does one read by the way the handle was opened. Success with a count of 0 means end of file or a
// file mark, and errors after the null check set the count to -1.
int ksm_generic_read(ksm_generic_file *h, void *buffer, int size, int *count) {
    if (!h)
        return kss_syserror::cannot_read_file("Null file handle passed.");
    if (size < 0 || !buffer) {
        *count = -1;
        return kss_error::cannot_read_file(h->path);
    }
    if (h->kind == KSM_FILEMODE_REGULAR)
        return read_descriptor(h, h->fd, buffer, size, count);
    if (h->laguna) {
        int got = 0, value = 0;
        int rc = ksm_laguna_ReadBlock(h->subsystem, h->fd, buffer, size, &got, &value);
        // The library reports a file mark as an error; it becomes an empty read here so that both
        // kinds of tape handle look alike.
        if (rc == 14) {
            *count = 0;
            return 0;
        }
        *count = rc == 0 ? got : -1;
        return rc;
    }
    return read_descriptor(h, h->tape, buffer, size, count); // a count of 0: a file mark
}

// Fills the buffers in order with one read each. A short read does not stop the loop: with 4000
// bytes put in an 8192-byte buffer, the next read still goes to the next buffer. A count of 0 ends
// it with success, and after an error total holds the bytes of the earlier buffers.
int ksm_generic_readv(ksm_generic_file *h, const ksm_iovec *iov, int n, int *total) {
    if (!h)
        return kss_syserror::cannot_read_file("Null file handle passed.");
    *total = 0;
    for (int i = 0; i < n; ++i) {
        int count = 0;
        int rc = ksm_generic_read(h, iov[i].buffer, iov[i].size, &count);
        if (rc != 0)
            return rc;
        if (count == 0)
            return 0;
        *total += count;
    }
    return 0;
}

// Works for regular files alone; position may be null and is written only on success.
int ksm_generic_lseek(ksm_generic_file *h, int64_t offset, int origin, int64_t *position) {
    if (!h)
        return kss_error::internal_error("ksm_generic_lseek() called with NULL handle");
    if (h->kind == KSM_FILEMODE_DEVICE)
        return kss_error::device_function_unsupported("lseek()", h->path);
    off_t r = lseek(h->fd, static_cast<off_t>(offset), origin);
    if (r < 0)
        return kss_syserror::cannot_seek_file(h->path);
    if (position)
        *position = static_cast<int64_t>(r);
    return 0;
}

// Returns a buffer that must go back through ksm_generic_free_buffer, because its address can
// differ from the allocated one. A null handle is accepted and gets no extra alignment.
int ksm_generic_alloc_buffer(ksm_generic_file *h, int size, void **buffer) {
    if (!buffer)
        return kss_error::internal_error("ksm_generic_alloc_buffer() called with NULL buffer");
    *buffer = nullptr;
    if (size < 0)
        return kss_error::internal_error("ksm_generic_alloc_buffer() called with a negative size");
    // Tape drives read straight into the buffer: align it to the device's block boundary.
    uintptr_t mask = h && h->kind == KSM_FILEMODE_DEVICE && !h->laguna ? 511 : 0;
    auto *block = static_cast<char *>(malloc_or_die(static_cast<size_t>(size) + mask));
    auto start = reinterpret_cast<uintptr_t>(block);
    // Rounds up to the next multiple of mask + 1. Start 1040 with mask 511 gives 1551 - 15 = 1536,
    // and 1024 stays 1024. With mask 0 the address does not change. The start moves by 511 bytes
    // at most, which the larger allocation covers.
    uintptr_t aligned = start + mask - (start + mask) % (mask + 1);
    auto *node = static_cast<BufferNode *>(malloc_or_die(sizeof(BufferNode)));
    node->aligned = reinterpret_cast<void *>(aligned);
    node->block = block;
    kestrum::MutexGuard g(csect);
    node->next = buffers;
    buffers = node;
    *buffer = node->aligned;
    return 0;
}

// Unlinks the buffer under the lock and frees it after the lock is released. An address that is
// not in the list is ignored.
void ksm_generic_free_buffer(void *buffer) {
    BufferNode *found = nullptr;
    {
        kestrum::MutexGuard g(csect);
        // p points to the link that leads to the node, so removing the head needs no special case.
        for (BufferNode **p = &buffers; *p; p = &(*p)->next) {
            if ((*p)->aligned == buffer) {
                found = *p;
                *p = found->next;
                break;
            }
        }
    }
    if (found) {
        safe_free(found->block);
        safe_free(found);
    }
}

// Prints the live buffers, newest first, holding the lock so that the list cannot change
// meanwhile.
void ksm_generic_dump_buffers(void) {
    kestrum::MutexGuard g(csect);
    int i = 1;
    for (BufferNode *p = buffers; p; p = p->next)
        ksm_printf("%d 0x%lx\n", i++,
                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p->aligned)));
}

int ksm_generic_rewind(ksm_generic_file *h) {
    if (!h)
        return kss_error::internal_error("ksm_generic_rewind() called with NULL handle");
    if (h->kind != KSM_FILEMODE_DEVICE)
        return kss_error::cannot_rewind_non_tape(h->path);
    if (h->laguna)
        return ksm_laguna_Rewind(h->subsystem, h->fd, 1);
    return tape_position(h, MTREW, 1, "SetTapePosition (REWIND)");
}

// Skips file marks: forward for a positive count, backward for a negative one. The library takes
// the signed count, while the drive needs a direction and a positive number, so -3 becomes MTBSF
// with 3.
int ksm_generic_fsf(ksm_generic_file *h, int count) {
    if (!h)
        return kss_error::internal_error("ksm_generic_fsf() called with NULL handle");
    if (h->kind != KSM_FILEMODE_DEVICE)
        return kss_error::cannot_skip_files_non_tape(h->path);
    if (h->laguna) {
        int value = 0;
        return ksm_laguna_Space(h->subsystem, h->fd, 1, count, &value);
    }
    if (count == 0)
        return 0;
    return tape_position(h, count > 0 ? MTFSF : MTBSF, count > 0 ? count : -count,
                         "SetTapePosition (SPACE_FILEMARKS)");
}

// Goes back over the file mark before the current file and forward over it again, which ends at
// the first block of that file. The first file has no mark before it, hence the test for 162.
int ksm_generic_seek_to_BOF(ksm_generic_file *h) {
    if (!h)
        return kss_error::internal_error("ksm_generic_seek_to_BOF() called with NULL handle");
    if (h->kind == KSM_FILEMODE_REGULAR)
        return ksm_generic_lseek(h, 0, SEEK_SET, nullptr);
    int rc = ksm_generic_fsf(h, -1);
    if (rc == 162)
        return 0; // already in the first file, at the beginning of the tape
    if (rc != 0)
        return rc;
    return ksm_generic_fsf(h, 1);
}

// The result is that of the rewind; one from the close is dropped.
int ksm_generic_open_rewind_and_close(const char *path) {
    ksm_generic_file *h = nullptr;
    int rc = ksm_generic_open(&h, path);
    if (rc != 0)
        return rc;
    rc = ksm_generic_rewind(h);
    ksm_generic_close(h);
    return rc;
}

// For a tape driven directly, the new position outlasts the close only on a non-rewinding device
// such as /dev/nst0.
int ksm_generic_open_fsf_and_close(const char *path, int count) {
    ksm_generic_file *h = nullptr;
    int rc = ksm_generic_open(&h, path);
    if (rc != 0)
        return rc;
    rc = ksm_generic_fsf(h, count);
    ksm_generic_close(h);
    return rc;
}

// Sends a SCSI INQUIRY to the device and prints the answer with its address. O_NONBLOCK lets a
// tape drive be opened with no tape loaded.
int nt_dump_scsi_info(const char *device) {
    if (!device)
        return kss_error::null_file_spec();
    int fd = open(device, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? kss_syserror::file_or_device_not_found(device)
                               : kss_syserror::cannot_open_file(device);
    unsigned char inquiry[96] = {};
    // The fifth byte is the allocation length, so the answer buffer must not exceed 255 bytes.
    unsigned char cdb[6] = {0x12, 0, 0, 0, sizeof inquiry, 0};
    unsigned char sense[32];
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.cmd_len = sizeof cdb;
    io.cmdp = cdb;
    io.dxfer_len = sizeof inquiry;
    io.dxferp = inquiry;
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.timeout = 5000;
    struct {
        int four_in_one;
        int host_unique_id;
    } idlun{};
    // The second call packs the address into one int: target in the low byte, then LUN, channel
    // and host. 0x02000104 means host 2, channel 0, LUN 1, target 4.
    if (ioctl(fd, SG_IO, &io) != 0 || ioctl(fd, 0x5382 /* SCSI_IOCTL_GET_IDLUN */, &idlun) != 0) {
        kss_syserror::device_function_failed("DeviceIOControl() (SCSI_GET_INQUIRY_DATA)", device);
        close(fd);
        return 149;
    }
    // resid is the part of the buffer left unfilled: 96 - 60 gives 36 bytes returned.
    int returned = static_cast<int>(sizeof inquiry) - io.resid;
    ksm_printf("\nSCSI INQUIRY DATA:\n");
    ksm_printf("%29s: %ld\n", "Bytes Returned", static_cast<long>(returned));
    ksm_printf("\n");
    // The bus count, unit count, initiator and claimed lines print fixed values; they are not
    // asked of the device.
    ksm_printf("%29s: %d\n", "Number Of Buses", 1);
    ksm_printf("%29s: %d\n", "BUS NUMBER", (idlun.four_in_one >> 24) & 0xff);
    ksm_printf("%29s: %d\n", "NumberOfLogicalUnits", 1);
    ksm_printf("%29s: %d\n", "InitiatorBusId", 0);
    ksm_printf("\n");
    ksm_printf("%29s: %d\n", "PathId", (idlun.four_in_one >> 16) & 0xff);
    ksm_printf("%29s: %d\n", "TargetId", idlun.four_in_one & 0xff);
    ksm_printf("%29s: %d\n", "Lun", (idlun.four_in_one >> 8) & 0xff);
    ksm_printf("%29s: %s\n", "DeviceClaimed", "TRUE");
    ksm_printf("%29s: ", "InquiryData");
    // Bytes 8 to 35 hold the vendor, product and revision text. A shorter answer ends the loop
    // early.
    for (int i = 8; i < returned && i < 36; ++i)
        ksm_printf("%c", inquiry[i]);
    ksm_printf("\n\n");
    if (close(fd) != 0)
        return kss_syserror::cannot_close_file(device);
    return 0;
}

} // extern "C"
