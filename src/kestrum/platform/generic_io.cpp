/*
 * Gives callers one read-only handle over regular files, tape drives driven through ioctl, and
 * drives of a tape library loaded at run time. ksm_generic_open picks the route, the other handle
 * calls branch on what it stored, and ksm_generic_close undoes it, unloading the library too.
 * Library errors pass through laguna_failed, which turns them into recorded messages. Beside the
 * handles stand descriptor-level reads and writes with their own retry rules, plus file system
 * queries and a SCSI dump. The buffer list and the shared error text are guarded by csect.
 */
#include "kestrum/generic_io.h"

#include "kestrum/console.h"
#include "kestrum/error.h"
#include "kestrum/memory.h"
#include "kestrum/paths.h"
#include "kestrum/sysservices.h"
#include "kestrum/threads.h"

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

// Indexed by the error number of the tape library. This table and error_texts must keep the same
// order and exactly error_count entries, since the lookups check nothing but that bound.
const char *const error_names[] = {
    "TAPEDEV_ERR_NONE",           "TAPEDEV_ERR_HARDWARE",        "TAPEDEV_ERR_ILLEGAL",
    "TAPEDEV_ERR_MEDIA",          "TAPEDEV_ERR_BLANK_TAPE",      "TAPEDEV_ERR_FAILED",
    "TAPEDEV_ERR_NOT_READY",      "TAPEDEV_ERR_WRITE_PROTECTED", "TAPEDEV_ERR_UNEXPECTED_FMK",
    "TAPEDEV_ERR_UNEXPECTED_EOM", "TAPEDEV_ERR_BLOCK_OVERRUN",   "TAPEDEV_ERR_NO_DEVICE",
    "TAPEDEV_ERR_RESOURCE",       "TAPEDEV_ERR_NOT_SUPPORTED",   "TAPEDEV_ERR_ALREADY_OPEN",
    "TAPEDEV_ERR_CONFIG",         "TAPEDEV_ERR_INTERFACE",
};
// Entries 2 and 16 are each written as two adjacent literals that join into one string, so lines
// do not match entries one to one.
const char *const error_texts[] = {
    "No error - operation was successful",
    "Hardware error (controller card, tape drive, etc.)",
    "Invalid parameter or the device was not in a state where the requested operation was "
    "valid",
    "Media error, tape is damaged or worn out",
    "End of valid data",
    "Timeout, user interrupt, or invalid or missing configuration information",
    "Device not ready",
    "Tape is write protected",
    "Encountered filemark during read or block space operation",
    "Unexpected end of media (or beginning of media if spacing backward)",
    "Block overrun",
    "Device does not exist or is in use",
    "Critical resource (probably memory) not available",
    "Requested operation not supported by device",
    "Unable to open device (already in use)",
    "Problem with configuration file",
    "DLL problem - check configuration file and make sure all necessary DLLs are available on "
    "your system",
};
constexpr int error_count = 17;
// Positions of TAPEDEV_ERR_UNEXPECTED_FMK and TAPEDEV_ERR_UNEXPECTED_EOM in the tables above.
// These two get result codes of their own in ksm_laguna_ReadBlock and ksm_laguna_Space.
constexpr int fmk_error = 8, eom_error = 9;

// Must stand in the same order as the slots array in ksm_open_laguna_subsystem: entry i is stored
// through slot i, and a swap would give a function pointer the wrong type without any warning.
const char *const entry_names[] = {
    "tape_Initialize",     "tape_Terminate",       "tape_OpenDevice", "tape_CloseDevice",
    "tape_QueryLastError", "tape_Rewind",          "tape_ReadBlock",  "tape_Space",
    "tape_Load",           "tape_QueryDeviceName",
};

// The error text that descriptor-level calls set, leaving the recorded code unchanged.
char descriptor_text[256];
// KSS_error.text is left pointing at the shared buffer, so the next call replaces the text for
// everyone who reads it. Text beyond 255 characters is cut.
void set_error_text(const char *text) {
    kestrum::MutexGuard g(csect);
    snprintf(descriptor_text, sizeof descriptor_text, "%s", text);
    KSS_error.text = descriptor_text;
}

// Ties the address given to the caller to the address the allocator returned, which is the one
// that must be freed.
struct BufferNode {
    BufferNode *next;
    void *aligned;
    void *block;
};
// The list of buffers not yet released, with the latest in front; it is used under csect.
BufferNode *buffers = nullptr;

// Looks for the tape library beside the binary that holds this code, which dladdr finds from the
// address of one of its functions. A binary /a/b/x.so gives /a/b/tapedev.so. Without a directory
// the bare name is returned.
std::string tape_library_path() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ksm_open_laguna_subsystem), &info) && info.dli_fname) {
        std::string self = info.dli_fname;
        size_t slash = self.rfind('/');
        if (slash != std::string::npos)
            return self.substr(0, slash + 1) + "tapedev.so";
    }
    return "tapedev.so";
}

// A failed call of the tape library: the message goes into the record and is recorded as 157.
int laguna_failed(ksm_laguna_subsystem *rec, const char *entry, int error, int device) {
    char text[512], detail[512];
    int reported = -1;
    // The library's own detail is used only if its last error is the one being reported; otherwise
    // the text comes from error_texts. Callers pass -1 when no device is open, which skips the
    // question.
    if (device >= 0 && rec->tape_QueryLastError &&
        rec->tape_QueryLastError(device, &reported, text, sizeof text, detail, sizeof detail) ==
            0 &&
        reported == error) {
        // The message is written into the record, cut to its size, and stays there for open_device
        // to copy.
        snprintf(rec->message, sizeof rec->message, "  %s failed, error %d (%s):\n  %s\n  %s",
                 entry, error, ksm_laguna_error_name(error), text, detail);
    } else {
        snprintf(rec->message, sizeof rec->message, "  %s failed, error %d (%s):\n  %s", entry,
                 error, ksm_laguna_error_name(error), ksm_laguna_error_text(error));
    }
    return KSS_setup_error(157, rec->message);
}

// Opens a tape drive directly and prepares it for variable-length blocks.
int open_tape_drive(const char *path, int *fd_out) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return KSS_setup_system_error(errno == ENOENT ? 158 : 1, path);
    mtget status{};
    int tries = 0;
    int rc = -1;
    // Repeats the status call on EIO, four calls at the most; other errors and success leave the
    // loop at once.
    while (tries++ < 4 && (rc = ioctl(fd, MTIOCGET, &status)) != 0 && errno == EIO) {
    }
    const char *failed = nullptr;
    // The first status shows whether the drive answers, the second whether a tape is in place, and
    // the block size is set only when both are good.
    if (rc != 0)
        failed = "GetTapeParameters (DRIVE)";
    else if (ioctl(fd, MTIOCGET, &status) != 0 || GMT_DR_OPEN(status.mt_gstat))
        failed = "GetTapeParameters (MEDIA)";
    else {
        mtop op{};
        op.mt_op = MTSETBLK;
        // Size 0 means blocks of any length, so each read yields one block as it was written.
        op.mt_count = 0;
        if (ioctl(fd, MTIOCTOP, &op) != 0)
            failed = "SetTapeParameters";
    }
    if (failed) {
        // The report comes first so that close cannot change the errno it is based on.
        KSS_setup_system_error(149, failed, path);
        close(fd);
        return 149;
    }
    *fd_out = fd;
    return 0;
}

// Tries the tape library by name, then the drive itself. When the library cannot be opened its
// error does not end the search, and the result is that of open_tape_drive. A device that the
// library lists but cannot open ends the call with 157.
int open_device(ksm_generic_file **handle, const char *path) {
    ksm_laguna_subsystem *rec = nullptr;
    if (ksm_open_laguna_subsystem(&rec) == 0) {
        char name[512];
        for (int i = 0; i < 100; ++i) {
            // Calls the entry directly instead of ksm_laguna_QueryDeviceName, which would record
            // an error for each index that has no device.
            if (rec->tape_QueryDeviceName(i, name, sizeof name) != 0)
                continue;
            if (strcasecmp(name, path) != 0)
                continue;
            int device = -1;
            if (ksm_laguna_OpenDevice(rec, path, &device) != 0) {
                char message[sizeof rec->message];
                // Closing the subsystem frees rec together with its message, so the text is saved
                // before that.
                memcpy(message, rec->message, sizeof message);
                ksm_close_laguna_subsystem(rec);
                return KSS_setup_error(157, message);
            }
            // From here on the handle owns the library record. fd carries the library's device
            // number, not a descriptor, and tape stays -1.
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
    // For a drive driven directly the descriptor sits in tape, and laguna 0 tells the other calls
    // to use it.
    auto *h = static_cast<ksm_generic_file *>(malloc_or_die(sizeof(ksm_generic_file)));
    *h = ksm_generic_file{KSM_FILEMODE_DEVICE, -1, strsave(path), fd, 0, nullptr};
    *handle = h;
    return 0;
}

bool at_beginning_of_tape(int fd) {
    mtget status{};
    return ioctl(fd, MTIOCGET, &status) == 0 && GMT_BOT(status.mt_gstat);
}

// Issues one MTIOCTOP movement and returns 0, 162 or 149. Only "no medium" and "busy" are worth
// another try, three in all.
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
    // A backward skip that fails with the tape at its beginning has run out of files, not broken
    // down, so it returns 162 where other failures return 149.
    if (op == MTBSF && at_beginning_of_tape(h->tape))
        return KSS_setup_system_error(162, "");
    return KSS_setup_system_error(149, what, h->path);
}

// The text of a read or write that failed with errno e; null for an errno without one.
const char *transfer_errno_text(int e, bool writing) {
    switch (e) {
    case EIO:
        return "ERROR: I/O error occurred";
    case EBADF:
        return "ERROR: Not a valid file descriptor";
    case EAGAIN:
        return writing ? "ERROR: Cannot write to file - tried 5 times"
                       : "ERROR: NO data for reading - tried 5 times";
    case EFAULT:
        return "ERROR: Buffer outside address";
    case EISDIR:
        return "ERROR: File descriptor is a directory";
    case EINVAL:
        return "ERROR: File descriptor is -ve";
    case EDEADLK:
        return "ERROR: A resource deadlock would occur - tried 5 times";
    case ENOLCK:
        return "ERROR: System record lock table is full - tried 5 times";
    default:
        return nullptr;
    }
}

// Picks the text and the result code for a failed ksm_read: 14 for an end of file, 4 for
// everything else. For an empty read the caller passes errno 0, which has no text of its own, so
// the last_was_zero branch is reached.
const char *read_errno_text(int e, bool last_was_zero, int &code) {
    code = 4;
    if (const char *text = transfer_errno_text(e, false))
        return text;
    if (last_was_zero) {
        code = 14;
        return "ERROR: Unexpected EOF";
    }
    return "ERROR: No description - not a valid errno";
}

// The read errors that may pass by themselves; ksm_read repeats them a limited number of times.
bool retried_errno(int e) {
    return e == EIO || e == EAGAIN || e == EDEADLK || e == ENOLCK;
}

// Writes the buffer as one record, returning 0 or 5. The rest of a partly written record is not
// sent, because on tape a second write would start a new block. retry_errors widens the retries
// from empty writes to most errors.
int write_loop(int fd, const void *buffer, uint32_t size, bool retry_errors) {
    if (size == 0)
        return 0;
    int retries = 0;
    for (;;) {
        // Cleared so that an empty write does not carry the error of some earlier call.
        errno = 0;
        ssize_t n = write(fd, buffer, size);
        if (n == static_cast<ssize_t>(size))
            return 0;
        if (n > 0) {
            set_error_text("ERROR: Incomplete record written");
            return 5;
        }
        int e = errno;
        if (n == 0) {
            // The first write plus five repeats, six in all. Empty writes and retried errors share
            // this one counter.
            if (retries++ < 5)
                continue;
            set_error_text("ERROR: Could not write to file...tried 5 times");
            return 5;
        }
        // An interruption by a signal does not use up a retry.
        if (e == EINTR)
            continue;
        const char *text = transfer_errno_text(e, true);
        if (!text)
            text = "ERROR: No description - not a valid errno";
        // These four errors come from the arguments, so repeating the same call cannot help.
        bool retryable = e != EBADF && e != EFAULT && e != EISDIR && e != EINVAL;
        if (retry_errors && retryable && retries++ < 5)
            continue;
        set_error_text(text);
        return 5;
    }
}

// The directory part of a path by the library's path rules; "." for a bare file name.
std::string directory_of(const char *path) {
    char *dir = KSM_get_dirname(path);
    // Copied into a std::string so that the buffer from KSM_get_dirname can be freed here.
    std::string result = dir ? dir : ".";
    safe_free(dir);
    return result;
}

// The kind of an existing file; KSM_FILEMODE_UNKNOWN when there is none by that name (a tape
// device may still be known to the tape-device library).
int existing_file_mode(const char *path) {
    // Any stat failure, not just a missing file, ends as KSM_FILEMODE_UNKNOWN, which
    // ksm_generic_open then treats as a possible device name.
    struct stat st {};
    if (stat(path, &st) != 0)
        return KSM_FILEMODE_UNKNOWN;
    if (S_ISFIFO(st.st_mode))
        return KSM_FILEMODE_PIPE;
    if (S_ISCHR(st.st_mode))
        return KSM_FILEMODE_DEVICE;
    if (S_ISDIR(st.st_mode))
        return KSM_FILEMODE_DIRECTORY;
    // What remains, block devices included, is handled as a regular file.
    return KSM_FILEMODE_REGULAR;
}

// One read of a regular file or tape drive that `h` reads through `fd`.
int read_descriptor(const ksm_generic_file *h, int fd, void *buffer, int size, int *count) {
    ssize_t n;
    // Repeats after a signal and for no other reason; fewer bytes than asked for are a normal
    // result that the caller must expect.
    do {
        n = read(fd, buffer, static_cast<size_t>(size));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        *count = -1;
        return KSS_setup_system_error(4, h->path);
    }
    *count = static_cast<int>(n);
    return 0;
}

} // namespace

extern "C" {

// Numbers outside 0 to 16 get a fixed string, so the result is never null and can go straight into
// a format.
const char *ksm_laguna_error_name(int error) {
    return error >= 0 && error < error_count ? error_names[error] : "Unknown TAPEDEV error";
}

const char *ksm_laguna_error_text(int error) {
    return error >= 0 && error < error_count ? error_texts[error] : "Unknown TAPEDEV error";
}

// Loads the tape library, resolves its ten entries, initialises it and hands out a record on the
// heap. Each failure after loading unloads the library again, and *record stays null unless
// everything worked. A successful call must be paired with ksm_close_laguna_subsystem.
int ksm_open_laguna_subsystem(ksm_laguna_subsystem **record) {
    if (!record)
        return KSS_setup_error(12, "ksm_open_laguna_subsystem() called with NULL record");
    *record = nullptr;
    std::string library = tape_library_path();
    void *lib = ksm_dlopen(nullptr, library.c_str(), 0);
    if (!lib)
        return KSS_setup_system_error(154, library.c_str());
    // Filled on the stack first, so a failure before the end has no heap record to free.
    ksm_laguna_subsystem rec{};
    void **slots[] = {
        reinterpret_cast<void **>(&rec.tape_Initialize),
        reinterpret_cast<void **>(&rec.tape_Terminate),
        reinterpret_cast<void **>(&rec.tape_OpenDevice),
        reinterpret_cast<void **>(&rec.tape_CloseDevice),
        reinterpret_cast<void **>(&rec.tape_QueryLastError),
        reinterpret_cast<void **>(&rec.tape_Rewind),
        reinterpret_cast<void **>(&rec.tape_ReadBlock),
        reinterpret_cast<void **>(&rec.tape_Space),
        reinterpret_cast<void **>(&rec.tape_Load),
        reinterpret_cast<void **>(&rec.tape_QueryDeviceName),
    };
    // The bound must equal the number of slots and of entry_names. One missing entry fails the
    // whole open, so later calls can use the pointers without a test.
    for (int i = 0; i < 10; ++i) {
        *slots[i] = ksm_dlsym(lib, entry_names[i]);
        if (!*slots[i]) {
            ksm_dlclose(lib);
            return KSS_setup_system_error(156, entry_names[i], library.c_str());
        }
    }
    const char *home = getenv("KESTRUM");
    std::string config = home ? std::string(home) + "/config/LDS_DEVS.CNF" : "";
    // With KESTRUM set, its configuration file is tried first, and a failure leads to a second try
    // without a file name.
    int error = rec.tape_Initialize(home ? config.c_str() : nullptr);
    if (error != 0)
        error = rec.tape_Initialize(nullptr);
    if (error != 0) {
        laguna_failed(&rec, "tape_Initialize", error, -1);
        ksm_dlclose(lib);
        return 157;
    }
    auto *r = static_cast<ksm_laguna_subsystem *>(malloc_or_die(sizeof(ksm_laguna_subsystem)));
    *r = rec;
    // Both are kept for the close: the handle to unload the library, the name to go with it.
    r->library = strsave(library.c_str());
    r->handle = lib;
    *record = r;
    return 0;
}

// Ends the library's work before unloading it, as tape_Terminate is code inside it. A failed
// terminate is recorded but does not stop the unloading, and the result returned is that of the
// unloading. The record is freed in either case.
int ksm_close_laguna_subsystem(ksm_laguna_subsystem *rec) {
    if (!rec)
        return KSS_setup_error(12, "ksm_close_laguna_subsystem() called with NULL handle");
    int error = rec->tape_Terminate();
    if (error != 0)
        laguna_failed(rec, "tape_Terminate", error, -1);
    int result = win32_free_library(rec->handle, rec->library);
    safe_free(rec->library);
    safe_free(rec);
    return result;
}

int ksm_laguna_OpenDevice(ksm_laguna_subsystem *rec, const char *name, int *device) {
    if (!name)
        return KSS_setup_error(9);
    int error = rec->tape_OpenDevice(name, device);
    // No device number exists after a failed open, so -1 is passed and the message uses the fixed
    // texts.
    return error ? laguna_failed(rec, "tape_OpenDevice", error, -1) : 0;
}

int ksm_laguna_CloseDevice(ksm_laguna_subsystem *rec, int device) {
    int error = rec->tape_CloseDevice(device);
    return error ? laguna_failed(rec, "tape_CloseDevice", error, device) : 0;
}

int ksm_laguna_Rewind(ksm_laguna_subsystem *rec, int device, int flag) {
    int error = rec->tape_Rewind(device, flag);
    return error ? laguna_failed(rec, "tape_Rewind", error, device) : 0;
}

// Returns 0, 14 when the read met a file mark, or 157 for any other error. The 14 lets
// ksm_generic_read turn a file mark into an empty read.
int ksm_laguna_ReadBlock(ksm_laguna_subsystem *rec, int device, void *buffer, int size, int *count,
                         int *value) {
    int error = rec->tape_ReadBlock(device, buffer, size, count, value);
    if (error == 0)
        return 0;
    laguna_failed(rec, "tape_ReadBlock", error, device);
    return error == fmk_error ? 14 : 157;
}

int ksm_laguna_Space(ksm_laguna_subsystem *rec, int device, int kind, int count, int *value) {
    int error = rec->tape_Space(device, kind, count, value);
    if (error == 0)
        return 0;
    if (error == eom_error) {
        // Fills rec->message; the next line then records the same text again under 162, the code
        // for running past either end of the tape.
        laguna_failed(rec, "tape_Space", error, device);
        return KSS_setup_error(162, rec->message);
    }
    return laguna_failed(rec, "tape_Space", error, device);
}

int ksm_laguna_Load(ksm_laguna_subsystem *rec, int device, int value1, int value2) {
    int error = rec->tape_Load(device, value1, value2);
    return error ? laguna_failed(rec, "tape_Load", error, device) : 0;
}

int ksm_laguna_QueryDeviceName(ksm_laguna_subsystem *rec, int index, char *buffer, int size) {
    int error = rec->tape_QueryDeviceName(index, buffer, size);
    // Names are asked for by index, not by an open device, hence the -1.
    return error ? laguna_failed(rec, "tape_QueryDeviceName", error, -1) : 0;
}

// For a name the file system does not know, the proof of being a device is that it can be opened;
// it is closed again at once. *mode is set before that close, whose result the call returns.
int ksm_generic_filemode(const char *path, int *mode) {
    if (!path)
        return KSS_setup_error(9);
    int kind = existing_file_mode(path);
    if (kind != KSM_FILEMODE_UNKNOWN) {
        *mode = kind;
        return 0;
    }
    // The code returned here is not used; whether the call succeeds depends on open_device.
    KSS_setup_system_error(52, path);
    ksm_generic_file *h = nullptr;
    int rc = open_device(&h, path);
    if (rc != 0)
        return rc;
    *mode = KSM_FILEMODE_DEVICE;
    return ksm_generic_close(h);
}

// Returns 147 for a directory and 148 for a pipe, without opening either. Everything but a regular
// file is then left to open_device, including names that do not exist, since a library device need
// not have a file.
int ksm_generic_open(ksm_generic_file **handle, const char *path) {
    if (!handle)
        return KSS_setup_error(12, "ksm_generic_open() called with NULL handle");
    *handle = nullptr;
    if (!path)
        return KSS_setup_error(9);
    switch (existing_file_mode(path)) {
    case KSM_FILEMODE_DIRECTORY:
        return KSS_setup_error(147, path);
    case KSM_FILEMODE_PIPE:
        return KSS_setup_error(148, path);
    case KSM_FILEMODE_REGULAR: {
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return KSS_setup_system_error(1, path);
        // laguna is 0 and subsystem null for a file, and fd holds a true descriptor.
        auto *h = static_cast<ksm_generic_file *>(malloc_or_die(sizeof(ksm_generic_file)));
        *h = ksm_generic_file{KSM_FILEMODE_REGULAR, fd, strsave(path), -1, 0, nullptr};
        *handle = h;
        return 0;
    }
    default:
        return open_device(handle, path);
    }
}

// The handle and its path are gone after this call, failed or not, so it cannot be repeated.
int ksm_generic_close(ksm_generic_file *h) {
    if (!h)
        return KSS_setup_error(12, "ksm_generic_close() called with NULL handle");
    int result = 0;
    if (h->kind == KSM_FILEMODE_REGULAR) {
        if (close(h->fd) != 0)
            result = KSS_setup_system_error(2, h->path);
    } else if (h->laguna) {
        // This order matters: ksm_close_laguna_subsystem frees the record that the device call
        // needs.
        result = ksm_laguna_CloseDevice(h->subsystem, h->fd);
        ksm_close_laguna_subsystem(h->subsystem);
    } else if (close(h->tape) != 0) {
        result = KSS_setup_system_error(2, h->path);
    }
    safe_free(h->path);
    safe_free(h);
    return result;
}

// The three routes agree on the outcome: bytes read, 0 at the end of a file or at a file mark, -1
// together with an error code.
int ksm_generic_read(ksm_generic_file *h, void *buffer, int size, int *count) {
    if (!h)
        return KSS_setup_system_error(4, "Null file handle passed.");
    if (size < 0 || !buffer) {
        *count = -1;
        return KSS_setup_error(4, h->path);
    }
    if (h->kind == KSM_FILEMODE_REGULAR)
        return read_descriptor(h, h->fd, buffer, size, count);
    if (h->laguna) {
        int got = 0, value = 0;
        int rc = ksm_laguna_ReadBlock(h->subsystem, h->fd, buffer, size, &got, &value);
        // ksm_laguna_ReadBlock has recorded the file mark as an error by now, yet the caller gets
        // success with a count of 0.
        if (rc == 14) {
            *count = 0;
            return 0;
        }
        *count = rc == 0 ? got : -1;
        return rc;
    }
    return read_descriptor(h, h->tape, buffer, size, count); // a count of 0: a file mark
}

// Does one ksm_generic_read per buffer, so on tape each buffer receives one block. Blocks of 80
// and 4000 bytes read into two larger buffers give a total of 4080. The loop stops without error
// at the first empty read.
int ksm_generic_readv(ksm_generic_file *h, const ksm_iovec *iov, int n, int *total) {
    if (!h)
        return KSS_setup_system_error(4, "Null file handle passed.");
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

int ksm_generic_lseek(ksm_generic_file *h, int64_t offset, int origin, int64_t *position) {
    if (!h)
        return KSS_setup_error(12, "ksm_generic_lseek() called with NULL handle");
    // Tape handles are refused with 151; for them ksm_generic_rewind and ksm_generic_fsf do the
    // moving.
    if (h->kind == KSM_FILEMODE_DEVICE)
        return KSS_setup_error(151, "lseek()", h->path);
    off_t r = lseek(h->fd, static_cast<off_t>(offset), origin);
    if (r < 0)
        return KSS_setup_system_error(6, h->path);
    if (position)
        *position = static_cast<int64_t>(r);
    return 0;
}

// Buffers for a directly driven tape start on a 512-byte boundary; those for other handles, or for
// a null one, keep the allocator's address. Either kind enters the list and is released through
// ksm_generic_free_buffer.
int ksm_generic_alloc_buffer(ksm_generic_file *h, int size, void **buffer) {
    if (!buffer)
        return KSS_setup_error(12, "ksm_generic_alloc_buffer() called with NULL buffer");
    *buffer = nullptr;
    if (size < 0)
        return KSS_setup_error(12, "ksm_generic_alloc_buffer() called with a negative size");
    // Tape drives read straight into the buffer: align it to the device's block boundary.
    uintptr_t mask = h && h->kind == KSM_FILEMODE_DEVICE && !h->laguna ? 511 : 0;
    auto *block =
        static_cast<char *>(malloc_or_die(static_cast<uint32_t>(static_cast<size_t>(size) + mask)));
    auto start = reinterpret_cast<uintptr_t>(block);
    // Adds the mask and drops the remainder: from 2064, 2064 + 511 = 2575, less 15, gives 2560. An
    // address already on a boundary comes out unchanged.
    uintptr_t aligned = start + mask - (start + mask) % (mask + 1);
    auto *node = static_cast<BufferNode *>(malloc_or_die(sizeof(BufferNode)));
    node->aligned = reinterpret_cast<void *>(aligned);
    node->block = block;
    // Taken only for the two list updates, with both allocations done before.
    kestrum::MutexGuard g(csect);
    node->next = buffers;
    buffers = node;
    *buffer = node->aligned;
    return 0;
}

// Finds the node by its aligned address and frees the block behind it. Once it is unlinked no
// other thread can reach the node, so the freeing needs no lock. An unknown address does nothing.
void ksm_generic_free_buffer(void *buffer) {
    BufferNode *found = nullptr;
    {
        kestrum::MutexGuard g(csect);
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

void ksm_generic_dump_buffers(void) {
    kestrum::MutexGuard g(csect);
    int i = 1;
    for (BufferNode *p = buffers; p; p = p->next)
        ksm_printf("%d 0x%lx\n", i++,
                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p->aligned)));
}

int ksm_generic_rewind(ksm_generic_file *h) {
    if (!h)
        return KSS_setup_error(12, "ksm_generic_rewind() called with NULL handle");
    if (h->kind != KSM_FILEMODE_DEVICE)
        return KSS_setup_error(152, h->path);
    if (h->laguna)
        return ksm_laguna_Rewind(h->subsystem, h->fd, 1);
    return tape_position(h, MTREW, 1, "SetTapePosition (REWIND)");
}

// Moves by whole files. On a direct drive a count of 0 returns without touching the tape, and a
// negative count becomes a backward skip of the same size, as -2 becomes MTBSF with 2.
int ksm_generic_fsf(ksm_generic_file *h, int count) {
    if (!h)
        return KSS_setup_error(12, "ksm_generic_fsf() called with NULL handle");
    if (h->kind != KSM_FILEMODE_DEVICE)
        return KSS_setup_error(159, h->path);
    if (h->laguna) {
        int value = 0;
        return ksm_laguna_Space(h->subsystem, h->fd, 1, count, &value);
    }
    if (count == 0)
        return 0;
    return tape_position(h, count > 0 ? MTFSF : MTBSF, count > 0 ? count : -count,
                         "SetTapePosition (SPACE_FILEMARKS)");
}

// On tape, one mark back and one forward lead to the start of the current file wherever the tape
// stands in it. In the first file the backward skip ends with 162 at the beginning of the tape,
// which is the place wanted.
int ksm_generic_seek_to_BOF(ksm_generic_file *h) {
    if (!h)
        return KSS_setup_error(12, "ksm_generic_seek_to_BOF() called with NULL handle");
    if (h->kind == KSM_FILEMODE_REGULAR)
        return ksm_generic_lseek(h, 0, SEEK_SET, nullptr);
    int rc = ksm_generic_fsf(h, -1);
    if (rc == 162)
        return 0; // already in the first file, at the beginning of the tape
    if (rc != 0)
        return rc;
    return ksm_generic_fsf(h, 1);
}

// The code of the rewind survives, while a failing close changes nothing in the result.
int ksm_generic_open_rewind_and_close(const char *path) {
    ksm_generic_file *h = nullptr;
    int rc = ksm_generic_open(&h, path);
    if (rc != 0)
        return rc;
    rc = ksm_generic_rewind(h);
    ksm_generic_close(h);
    return rc;
}

// A directly driven device of the rewinding sort goes back to the beginning on close, so the skip
// lasts only with a non-rewinding one.
int ksm_generic_open_fsf_and_close(const char *path, int count) {
    ksm_generic_file *h = nullptr;
    int rc = ksm_generic_open(&h, path);
    if (rc != 0)
        return rc;
    rc = ksm_generic_fsf(h, count);
    ksm_generic_close(h);
    return rc;
}

// Opens a path and returns the descriptor, or -1 with no error recorded. Character devices and
// pipes get one more try after any error; interrupted opens are repeated without limit.
int ksm_open(const char *path, int flags, int mode) {
    if (!path)
        return -1;
    // Zeroed because the mode is looked at again after the open: if stat fails it stays 0 and the
    // path does not pass for a character device.
    struct stat st {};
    bool special = stat(path, &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode));
    int fd;
    int tries = 0;
    do {
        fd = open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && (errno == EINTR || (special && tries++ < 1)));
    if (fd >= 0 && S_ISCHR(st.st_mode)) {
        mtget status{};
        // Only a tape drive answers this request, so other character devices are left alone. The
        // load command that follows is an attempt whose result is not looked at.
        if (ioctl(fd, MTIOCGET, &status) == 0) {
            mtop op{};
            op.mt_op = MTLOAD;
            op.mt_count = 1;
            ioctl(fd, MTIOCTOP, &op);
        }
    }
    return fd;
}

// Reads until size bytes have arrived, joining short reads. An empty read or a passing error is
// repeated five times, then the call returns 14 or 4 with the bytes so far in count. If 60 of 100
// bytes come before the end of the file, six empty reads follow and the result is 14 with a count
// of 60.
int ksm_read(int fd, void *buffer, uint32_t size, uint32_t *count) {
    uint32_t got = 0;
    if (count)
        *count = 0;
    if (size == 0)
        return 0;
    auto *p = static_cast<char *>(buffer);
    int retries = 0;
    bool last_zero = false;
    while (got < size) {
        errno = 0; // a read that returns nothing must not look interrupted by an old errno
        ssize_t n = read(fd, p + got, size - got);
        if (n > 0) {
            got += static_cast<uint32_t>(n);
            if (count)
                *count = got;
            // Any progress restores the full number of retries.
            retries = 0;
            continue;
        }
        int e = errno;
        last_zero = n == 0;
        if (n < 0 && e == EINTR)
            continue;
        if (n == 0 && retries < 5) {
            ++retries;
            continue;
        }
        if (n < 0 && retried_errno(e) && retries < 5) {
            ++retries;
            continue;
        }
        int code = 4;
        // An empty read passes errno 0, so it is read_errno_text that sets code to 14.
        set_error_text(read_errno_text(n == 0 ? 0 : e, last_zero, code));
        return code;
    }
    return 0;
}

// One plain read with no retry and no recorded error: -1 leaves the cause in errno, 0 means
// nothing more to read.
int ksm_nonblock_read(int fd, void *buffer, uint32_t size) {
    return static_cast<int>(read(fd, buffer, size));
}

int ksm_tape_read(int fd, void *buffer, uint32_t size, uint32_t *count) {
    if (count)
        *count = 0;
    if (size == 0)
        return 0;
    auto *p = static_cast<char *>(buffer);
    uint32_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, p + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            fprintf(ksm_ReturnStdOut(), "READ: Other %d \n", errno);
            return 0; // counted as read in full
        }
        if (n == 0)
            return 0;
        got += static_cast<uint32_t>(n);
        if (count)
            *count = static_cast<uint32_t>(n);
    }
    return 0;
}

// Collects bytes until size is reached or a read returns nothing. Unlike in ksm_read, an empty
// read ends the call at once with success, so the caller must look at count to see how much
// arrived.
int ksm_dig_read(int fd, void *buffer, uint32_t size, uint32_t *count) {
    if (count)
        *count = 0;
    auto *p = static_cast<char *>(buffer);
    uint32_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, p + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            char text[64];
            snprintf(text, sizeof text, "ERROR: %d", errno);
            set_error_text(text);
            return 4;
        }
        if (n == 0)
            return 0; // the line is quiet
        got += static_cast<uint32_t>(n);
        if (count)
            *count = got;
    }
    return 0;
}

// Gives up on the first real error; interrupted and empty writes are still repeated.
int ksm_write(int fd, const void *buffer, uint32_t size) {
    return write_loop(fd, buffer, size, false);
}

// Repeats most errors up to five times as well.
int ksm_tape_write(int fd, const void *buffer, uint32_t size) {
    return write_loop(fd, buffer, size, true);
}

// Asks about the directory of the path, so the file itself need not exist. Either output pointer
// may be null.
int ksm_statfs(const char *path, uint64_t *free_blocks, uint64_t *bytes_per_block) {
    if (!path)
        return KSS_setup_system_error(51, "(null)");
    std::string dir = directory_of(path) + "/";
    struct statvfs vfs {};
    if (statvfs(dir.c_str(), &vfs) != 0)
        return KSS_setup_system_error(51, path);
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
    // Rounds up: with blocks of 4096, 4096 bytes give 1 and 4097 give 2. An empty file gives 0,
    // the same value as a failure.
    return (static_cast<uint64_t>(size) + block - 1) / block;
}

// Names the place that holds the path, ending in a slash: the server and share for a path that
// starts with two slashes, otherwise the mount point. A null path gives null, and a path that
// cannot be resolved gives "/".
char *get_drive_string(const char *path) {
    if (!path)
        return nullptr;
    std::string p = path;
    if (p.size() >= 2 && p[0] == '/' && p[1] == '/') {
        // A network path: "//server/share/" is its drive.
        size_t at = 1;
        // Finds the third and fourth slash. In "//srv/share/a" they are at 5 and 11, so the first
        // 12 characters, "//srv/share/", are returned. Without a fourth slash the whole path plus
        // a slash is used.
        for (int n = 2; n < 4 && at != std::string::npos; ++n)
            at = p.find('/', at + 1);
        return strsave(at == std::string::npos ? (p + "/").c_str() : p.substr(0, at + 1).c_str());
    }
    // Otherwise the mount point that holds the path.
    char resolved[PATH_MAX];
    std::string dir = directory_of(path);
    // For a file that does not exist yet its directory is resolved instead.
    if (!realpath(p.c_str(), resolved) && !realpath(dir.c_str(), resolved))
        return strsave("/");
    std::string cur = resolved;
    struct stat st {};
    if (stat(cur.c_str(), &st) != 0)
        return strsave("/");
    dev_t dev = st.st_dev;
    // Climbs while the parent is on the same device. For /data/x with /data mounted separately,
    // "/" has another device number, so the climb stops at /data and the result is "/data/".
    while (cur != "/") {
        std::string parent = directory_of(cur.c_str());
        struct stat ps {};
        if (stat(parent.c_str(), &ps) != 0 || ps.st_dev != dev)
            break;
        cur = parent;
    }
    // The root already ends in a slash and must not get a second one.
    if (cur.back() != '/')
        cur += '/';
    return strsave(cur.c_str());
}

// Prints what the device answers to a SCSI INQUIRY, along with its bus address. Opening with
// O_NONBLOCK works on a tape drive that has no tape in it.
int nt_dump_scsi_info(const char *device) {
    if (!device)
        return KSS_setup_error(9);
    int fd = open(device, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return KSS_setup_system_error(errno == ENOENT ? 158 : 1, device);
    unsigned char inquiry[96] = {};
    // The answer size goes into a single byte of the command, which limits the buffer to 255
    // bytes.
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
    // Counted in milliseconds, so a device that does not answer holds the call for five seconds.
    io.timeout = 5000;
    struct {
        int four_in_one;
        int host_unique_id;
    } idlun{};
    // The address arrives packed in four_in_one, from the low byte up: target, LUN, channel, host.
    // 0x01000203 prints as bus number 1, path 0, LUN 2, target 3.
    if (ioctl(fd, SG_IO, &io) != 0 || ioctl(fd, 0x5382 /* SCSI_IOCTL_GET_IDLUN */, &idlun) != 0) {
        KSS_setup_system_error(149, "DeviceIOControl() (SCSI_GET_INQUIRY_DATA)", device);
        close(fd);
        return 149;
    }
    // A device may send less than the 96 bytes allowed; resid says how many are missing.
    int returned = static_cast<int>(sizeof inquiry) - io.resid;
    ksm_printf("\nSCSI INQUIRY DATA:\n");
    ksm_printf("%29s: %ld\n", "Bytes Returned", static_cast<long>(returned));
    ksm_printf("\n");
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
    // Prints the 28 bytes of vendor, product and revision, or fewer if the answer ends before byte
    // 36.
    for (int i = 8; i < returned && i < 36; ++i)
        ksm_printf("%c", inquiry[i]);
    ksm_printf("\n\n");
    if (close(fd) != 0)
        return KSS_setup_system_error(2, device);
    return 0;
}

} // extern "C"
