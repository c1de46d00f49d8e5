#pragma once
// Descriptor-level open, read and write loops with bounded retries.

#include <cstdint>

extern "C" {

// Descriptor level: these set the library's error text (KSS_error_text) and return a message
// code, leaving the recorded code as it is.
int ksm_open(const char *path, int flags, int mode);
int ksm_read(int fd, void *buffer, uint32_t size, uint32_t *count);
int ksm_nonblock_read(int fd, void *buffer, uint32_t size);
int ksm_tape_read(int fd, void *buffer, uint32_t size, uint32_t *count);
int ksm_dig_read(int fd, void *buffer, uint32_t size, uint32_t *count);
int ksm_write(int fd, const void *buffer, uint32_t size);
int ksm_tape_write(int fd, const void *buffer, uint32_t size);

} // extern "C"
