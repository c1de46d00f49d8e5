#pragma once
// A fast microsecond clock, 64-bit file positions, and queries of memory, processor and platform.

#include <cstdint>

extern "C" {

// Fast clock: microseconds from the millisecond clock modulo 2^22, wrapping at 4,194,304,000.
void fast_time_init(void);
uint32_t fast_time(void);
uint32_t time_to_now(uint32_t earlier);
// The same arithmetic for a given clock value.
uint32_t ksm_fast_time_difference(uint32_t earlier, uint32_t now);

int64_t ksm_lseek64(int fd, uint32_t low, int32_t high, int origin);
int64_t ksm_tell64(int fd);
int64_t KSS_filesize_in_bytes64(const char *path);

int win32_get_platform(void);
int win32_mmx_cpu(void);
uint64_t _ksm_procmem(void);
uint64_t ksm_availmem(void);
uint64_t ksm_availpmem(void);
// Physical memory rounded up to a multiple of 4 MB.
uint64_t ksm_round_physical_memory(uint64_t bytes);

int win32_get_temp_path(char *buffer, uint32_t length);

} // extern "C"
