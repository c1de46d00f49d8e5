#include "console_layer.h"
#include "error_stream.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/fd_io.h"
#include "kestrum/platform/le_bytes.h"
#include "kestrum/platform/memory.h"
#include "private_temp.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <unistd.h>

// The library's standard streams are its own FILE streams on duplicates of descriptors 0, 1 and
// 2 (close-on-exec, numbered from 3 so that they never take the place of a closed standard
// descriptor). A program whose descriptor 1 or 2 is closed writes into ksm_stdout.txt or
// ksm_stderr.txt in the temporary directory instead.
//
// There is no console to create on Linux: the console steps of the set-up belong to the
// Windows 95 family, which IsWin95 never reports here.

namespace {

struct Streams {
    FILE *in = nullptr;
    FILE *out = nullptr;
    FILE *err = nullptr;
    int in_fd = -1;
    int out_fd = -1;
    int err_fd = -1;
};
Streams streams;
std::atomic<bool> io_ready{false};
pthread_mutex_t io_setup_lock = PTHREAD_MUTEX_INITIALIZER;
// Set while this thread runs the set-up, so that a report made during it does not wait for it.
thread_local bool io_setup_running = false;
std::atomic<bool> console_forbidden{false};
std::atomic<intptr_t> own_process{0};

// The descriptor table. The select emulation reads it while another thread may start a child
// and grow it, so it is guarded by a lock of its own (a leaf: nothing else is taken under it).
pthread_mutex_t fd_table_lock = PTHREAD_MUTEX_INITIALIZER;
intptr_t *fd_handles = nullptr;
intptr_t *fd_processes = nullptr;
size_t fd_table_len = 0;
constexpr size_t kFdTableStep = 50;

std::atomic<ksm_message_box_hook> message_box_hook{nullptr};

// Grows the table so that it holds fd; false when it cannot. Called under fd_table_lock.
bool fd_table_reserve(size_t fd) {
    size_t want = fd_table_len == 0 ? kFdTableStep : fd_table_len;
    if (fd >= want)
        want = fd + kFdTableStep;
    if (want == fd_table_len)
        return true;
    auto *handles = static_cast<intptr_t *>(realloc(fd_handles, want * sizeof(intptr_t)));
    if (!handles)
        return false;
    fd_handles = handles;
    auto *processes = static_cast<intptr_t *>(realloc(fd_processes, want * sizeof(intptr_t)));
    if (!processes)
        return false;
    fd_processes = processes;
    for (size_t i = fd_table_len; i < want; ++i) {
        fd_handles[i] = 0;
        fd_processes[i] = 0;
    }
    fd_table_len = want;
    return true;
}

// A duplicate (numbered 3 or more, close-on-exec) of a standard descriptor that is open in
// the direction the stream needs; -1 when there is none.
int duplicate_standard(int fd, bool for_writing) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return -1;
    int mode = flags & O_ACCMODE;
    if (for_writing ? mode == O_RDONLY : mode == O_WRONLY)
        return -1;
    return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

std::string temporary_directory() {
    for (const char *name : {"KSMTMP", "TEMP", "TMPDIR"}) {
        const char *v = getenv(name);
        if (v && *v)
            return v;
    }
    return "/tmp";
}

// The fallback file is appended to: several programs without output may share it, and output
// written over the start of an older run would leave that run's tail behind. The name is fixed,
// so only a file of the user's own is written to, never a link, a pipe or another's file planted
// in a shared directory.
FILE *open_fallback(const char *name, int *fd_out) {
    std::string path = temporary_directory() + "/" + name;
    int fd = kestrum::open_own_log(path);
    if (fd < 0)
        fd = open("/dev/null", O_WRONLY | O_CLOEXEC); // output is lost rather than a null stream
    if (fd >= 0 && fd < 3) {
        int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        close(fd);
        fd = moved;
    }
    FILE *f = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!f && fd >= 0)
        close(fd);
    *fd_out = f ? fd : -1;
    return f;
}

void open_output(int standard_fd, const char *fallback, FILE **stream, int *fd_out) {
    int fd = duplicate_standard(standard_fd, true);
    FILE *f = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (f) {
        *stream = f;
        *fd_out = fd;
        map_fd2handle(fd, fd, own_process.load());
        return;
    }
    if (fd >= 0)
        close(fd);
    *stream = open_fallback(fallback, fd_out);
}

void set_up_streams() {
    own_process.store(static_cast<intptr_t>(getpid()));

    int in_fd = duplicate_standard(0, false);
    if (in_fd >= 0) {
        if (FILE *in = fdopen(in_fd, "r")) {
            streams.in = in;
            streams.in_fd = in_fd;
            map_fd2handle(in_fd, in_fd, own_process.load());
        } else {
            close(in_fd);
        }
    }
    open_output(1, "ksm_stdout.txt", &streams.out, &streams.out_fd);
    open_output(2, "ksm_stderr.txt", &streams.err, &streams.err_fd);
    // Error output appears at once, in the order in which it was written.
    if (streams.err)
        setvbuf(streams.err, nullptr, _IONBF, 0);
}

} // namespace

namespace kestrum {
size_t fd_table_size() {
    pthread_mutex_lock(&fd_table_lock);
    size_t n = fd_table_len;
    pthread_mutex_unlock(&fd_table_lock);
    return n;
}
} // namespace kestrum

extern "C" {

const char *progname = program_invocation_short_name;
int16_t win32_win95_image_hack = 0;
int ksm_global_debug = 0;

int ksm_init_io(void) {
    if (io_ready.load(std::memory_order_acquire) || io_setup_running)
        return 0;
    pthread_mutex_lock(&io_setup_lock);
    if (!io_ready.load(std::memory_order_relaxed)) {
        io_setup_running = true;
        set_up_streams();
        io_setup_running = false;
        io_ready.store(true, std::memory_order_release);
    }
    pthread_mutex_unlock(&io_setup_lock);
    return 0;
}

void ksm_fini_io(void) {
    own_process.store(0);
}

void ksm_no_alloc_console(void) {
    console_forbidden.store(true);
}

FILE *ksm_ReturnStdIn(void) {
    ksm_init_io();
    return streams.in;
}

FILE *ksm_ReturnStdOut(void) {
    ksm_init_io();
    return streams.out;
}

FILE *ksm_ReturnStdErr(void) {
    ksm_init_io();
    return streams.err;
}

int ksm_ReturnStdInFd(void) {
    ksm_init_io();
    return streams.in_fd;
}

int ksm_ReturnStdOutFd(void) {
    ksm_init_io();
    return streams.out_fd;
}

int ksm_ReturnStdErrFd(void) {
    ksm_init_io();
    return streams.err_fd;
}

int ksm_printf(const char *format, ...) {
    FILE *out = ksm_ReturnStdOut();
    if (!out || !format)
        return -1;
    va_list ap;
    va_start(ap, format);
    int n = vfprintf(out, format, ap);
    va_end(ap);
    return n;
}

int map_fd2handle(int fd, intptr_t handle, intptr_t process) {
    if (fd < 0)
        return -1;
    pthread_mutex_lock(&fd_table_lock);
    bool ok = fd_table_reserve(static_cast<size_t>(fd));
    if (ok) {
        fd_handles[fd] = handle;
        fd_processes[fd] = process;
    }
    pthread_mutex_unlock(&fd_table_lock);
    if (!ok) {
        win32_error(1, "Out of handle mapping table space");
        return -1;
    }
    return fd;
}

intptr_t get_handle_from_fd(int fd) {
    pthread_mutex_lock(&fd_table_lock);
    fd_table_reserve(0);
    intptr_t h = fd >= 0 && static_cast<size_t>(fd) < fd_table_len ? fd_handles[fd] : 0;
    pthread_mutex_unlock(&fd_table_lock);
    return h;
}

intptr_t get_pidhandle_from_fd(int fd) {
    pthread_mutex_lock(&fd_table_lock);
    fd_table_reserve(0);
    bool inside = fd >= 0 && static_cast<size_t>(fd) < fd_table_len;
    intptr_t p = inside ? fd_processes[fd] : 0;
    pthread_mutex_unlock(&fd_table_lock);
    if (!inside)
        ksm_message_box("get_pidhandle_from_fd: invalid index", "Kestrum (win32) error",
                        KSM_MB_ICONERROR);
    return p;
}

intptr_t get_handle_from_file(FILE *stream) {
    if (!stream)
        return 0;
    int fd = fileno(stream);
    return fd < 0 ? 0 : get_handle_from_fd(fd);
}

void win32_error(int show, const char *text) {
    int saved_errno = errno;
    if (!text || strlen(text) < 5 || !show)
        return;
    char *system_text = win32_error_txt(saved_errno);
    const char *sys = system_text ? system_text : "";
    size_t size = strlen(text) + strlen(sys) + 2;
    auto *message = static_cast<char *>(malloc(size));
    if (message)
        snprintf(message, size, "%s\n%s", text, sys);
    ksm_message_box(message ? message : "Could not allocate memory for error message",
                    "Kestrum (win32) error", KSM_MB_OK | KSM_MB_ICONERROR);
    free(message);
    safe_free(system_text);
    errno = saved_errno;
}

char *win32_error_txt(int error_number) {
    const char *text = strerrordesc_np(error_number);
    return text ? strsave(text) : nullptr;
}

int win32_exetype(const char *file) {
    if (!file) {
        kss_error::null_file_spec();
        return 0;
    }
    int fd = open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        kss_syserror::cannot_open_file(file);
        return 0;
    }
    using kestrum::fdio::read_full;
    // DOS stub, then at the offset stored at byte 60 the "PE\0\0" signature, the 20-byte file
    // header and the 224-byte optional header, whose 16-bit field at offset 68 is the subsystem.
    unsigned char dos[64];
    unsigned char signature[4];
    unsigned char file_header[20];
    unsigned char optional_header[224];
    int result = 0;
    if (!read_full(fd, dos, sizeof dos)) {
        kss_syserror::read_error(file);
    } else if (dos[0] != 'M' || dos[1] != 'Z') {
        kss_error::invalid_file_type(file);
    } else {
        auto offset = static_cast<int32_t>(kestrum::le::get32(dos + 60));
        if (lseek(fd, offset, SEEK_SET) < 0) {
            kss_syserror::cannot_seek_file(file);
        } else if (!read_full(fd, signature, sizeof signature)) {
            kss_syserror::read_error(file);
        } else if (memcmp(signature, "PE\0\0", 4) != 0) {
            kss_error::invalid_file_type(file);
        } else if (!read_full(fd, file_header, sizeof file_header) ||
                   !read_full(fd, optional_header, sizeof optional_header)) {
            kss_syserror::read_error(file);
        } else {
            int subsystem = optional_header[68] | optional_header[69] << 8;
            if (subsystem == 1 || subsystem == 2 || subsystem == 3 || subsystem == 5 ||
                subsystem == 7)
                result = subsystem;
            else
                kss_error::invalid_file_type(file);
        }
    }
    close(fd);
    return result;
}

// Linux is no Windows family. IsWin95 answers 0 because everything its answer selects (a hidden
// console for window programs, the image quirk flag, the Windows 95 library directory) concerns
// consoles and images that do not exist here; IsNTOS answers 1 so that callers take their
// plain, modern path; and there is no terminal-server edition whose sessions need telling apart.
int IsWin95(void) {
    return 0;
}
int IsNTOS(void) {
    return 1;
}
int IsTerminalServicesEnabled(void) {
    return 0;
}

ksm_message_box_hook ksm_set_message_box_hook(ksm_message_box_hook hook) {
    return message_box_hook.exchange(hook);
}

void ksm_message_box(const char *text, const char *title, int flags) {
    if (ksm_message_box_hook hook = message_box_hook.load()) {
        hook(text ? text : "", title ? title : "", flags);
        return;
    }
    FILE *err = ksm_ReturnStdErr();
    if (!err)
        err = stderr; // a report made while the streams are being set up
    fprintf(err, "%s: %s%s%s\n", progname ? progname : "", title && *title ? title : "",
            title && *title ? ": " : "", text ? text : "");
    fflush(err);
}

int ksm_dbugprintf(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = kestrum::error_stream_vprintf(format, ap);
    va_end(ap);
    return n;
}

} // extern "C"
