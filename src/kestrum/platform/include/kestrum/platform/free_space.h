#pragma once
// Free space and sizes in blocks on the file system that holds a path.

#include <cstdint>

extern "C" {

int ksm_statfs(const char *path, uint64_t *free_blocks, uint64_t *bytes_per_block);
uint64_t KSS_filesize_in_blocks(const char *path);
char *get_drive_string(const char *path);

} // extern "C"
