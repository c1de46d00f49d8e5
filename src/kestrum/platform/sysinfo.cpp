// The trace log, the fast clock, 64-bit file positions, memory and platform queries, and
// the window helpers that only a window toolkit can fulfil.
#include "kestrum/console.h"
#include "kestrum/error.h"
#include "kestrum/memory.h"
#include "kestrum/process.h"
#include "kestrum/sysservices.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

FILE *trace_file = nullptr;
bool trace_tried = false;
char trace_program[256] = "";
ksm_save_dialog_hook save_dialog_hook = nullptr;

// Opens the trace log once, when TRACE is set; the program name comes from the command line.
FILE *trace() {
    if (trace_tried)
        return trace_file;
    trace_tried = true;
    if (!getenv("TRACE"))
        return nullptr;
    const char *dir = getenv("KSMTMP");
    std::string path = std::string(dir ? dir : "/tmp") + "/tracelog";
    trace_file = fopen(path.c_str(), "ae");
    if (FILE *cmd = fopen("/proc/self/cmdline", "re")) {
        char line[4096] = "";
        size_t n = fread(line, 1, sizeof line - 1, cmd);
        fclose(cmd);
        line[n] = '\0';
        const char *slash = strrchr(line, '/');
        snprintf(trace_program, sizeof trace_program, "%s", slash ? slash + 1 : line);
    }
    return trace_file;
}

void stub_called(const char *name) {
    printf("Break at unresolved symbol: %s\n", name);
    printf("In STUB function not doing anything except crashing\n");
    fflush(stdout);
}

} // namespace

extern "C" {

int (*ksm_select_address)(int, KsmFdSet *, KsmFdSet *, KsmFdSet *, const KsmTimeLimit *) = nullptr;

int tracelog(const char *format, ...) {
    FILE *f = trace();
    if (!f || !format)
        return 0;
    va_list ap;
    va_start(ap, format);
    vfprintf(f, format, ap);
    va_end(ap);
    fflush(f);
    return 0;
}

int trace_header(const char *file, int line) {
    FILE *f = trace();
    if (!f)
        return 0;
    fprintf(f, "APPLICATION: %s\nFILE: %s at LINE: %d\n\n", trace_program, file ? file : "", line);
    fflush(f);
    return 0;
}

void win32_lock_trace(int a, int b) {}
void win32_unlock_trace(int a, int b) {}

void fast_time_init(void) {}

uint32_t fast_time(void) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    return static_cast<uint32_t>(ms % 4194304) * 1000u;
}

uint32_t ksm_fast_time_difference(uint32_t earlier, uint32_t now) {
    if (now > earlier)
        return now - earlier;
    if (now == earlier)
        return 0;
    return 4194304000u - earlier + now;
}

uint32_t time_to_now(uint32_t earlier) {
    return ksm_fast_time_difference(earlier, fast_time());
}

int64_t ksm_lseek64(int fd, uint32_t low, int32_t high, int origin) {
    int64_t offset =
        static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
    off_t r = lseek(fd, static_cast<off_t>(offset), origin);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t ksm_tell64(int fd) {
    off_t r = lseek(fd, 0, SEEK_CUR);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t KSS_filesize_in_bytes64(const char *path) {
    struct stat st {};
    if (!path || stat(path, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

// The Windows NT line: the platform whose behaviour this system follows.
int win32_get_platform(void) {
    return 2;
}

int win32_mmx_cpu(void) {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("mmx") ? 1 : 0;
#else
    return 0;
#endif
}

// The system keeps no minimum working set for a process.
uint64_t _ksm_procmem(void) {
    return 1;
}

uint64_t ksm_availmem(void) {
    struct sysinfo si {};
    if (sysinfo(&si) != 0)
        return 0;
    return (static_cast<uint64_t>(si.freeram) + si.freeswap) * si.mem_unit;
}

uint64_t ksm_round_physical_memory(uint64_t bytes) {
    const uint64_t step = 4194304;
    return (bytes + step - 1) / step * step;
}

uint64_t ksm_availpmem(void) {
    struct sysinfo si {};
    if (sysinfo(&si) != 0)
        return 0;
    return ksm_round_physical_memory(static_cast<uint64_t>(si.totalram) * si.mem_unit);
}

int win32_get_temp_path(char *buffer, uint32_t length) {
    if (!buffer)
        return 0;
    const char *t = getenv("TMPDIR");
    std::string dir = t && *t ? t : "/tmp";
    if (dir.back() != '/')
        dir += '/';
    if (dir.size() < length)
        memcpy(buffer, dir.c_str(), dir.size() + 1);
    return 1;
}

void win32_get_min_dialog_x_y(int *width, int *height) {
    if (width)
        *width = 0;
    if (height)
        *height = 0;
}

int win32_get_default_font(char *name, int *height) {
    return 0;
}

void win32_showpid(const char *program) {
    char text[512];
    snprintf(text, sizeof text, "Process: %s  Pid: %ld", program ? program : "No Name",
             static_cast<long>(getpid()));
    ksm_message_box(text, "Process Name/Id", KSM_MB_OK);
}

int win32_copy_image_to_clipboard(void *window, void *ignored, int width, int height) {
    if (!window)
        return 0;
    win32_error(0, "Could Not Copy Bit Map");
    return 0;
}

void *setup_always_on_top_menu(void *window) {
    return nullptr;
}

void set_stay_on_top(void *window, int flag) {}

ksm_save_dialog_hook ksm_set_save_dialog_hook(ksm_save_dialog_hook hook) {
    ksm_save_dialog_hook old = save_dialog_hook;
    save_dialog_hook = hook;
    return old;
}

int win32_get_raster_savefilename(char **name) {
    if (!name)
        return 0;
    *name = nullptr;
    if (!save_dialog_hook)
        return KSS_setup_error(165, 0, "GetSaveFileName");
    return save_dialog_hook(name);
}

int be_pe_init(void) {
    stub_called("be_pe_init");
    return 0;
}

int be_pe_intr(void) {
    stub_called("be_pe_intr");
    return 0;
}

int get_symbol_addresses(void) {
    stub_called("get_symbol_addresses");
    return 0;
}

void ksm_resolve_syms(void) {
    ksm_select_address = ksm_select;
}

} // extern "C"
