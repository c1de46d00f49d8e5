// The fast clock, 64-bit file positions, and queries of memory, processor and platform.
#include "kestrum/platform/system_info.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

extern "C" {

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

} // extern "C"
