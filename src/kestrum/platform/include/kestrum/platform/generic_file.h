#pragma once
// One handle over regular files, tape drives and drives of the tape-device library.

#include "kestrum/platform/tape_binding.h"

#include <cstdint>

extern "C" {

enum {
    KSM_FILEMODE_UNKNOWN = 0,
    KSM_FILEMODE_REGULAR = 1,
    KSM_FILEMODE_DIRECTORY = 2,
    KSM_FILEMODE_DEVICE = 3,
    KSM_FILEMODE_PIPE = 4
};

struct ksm_generic_file {
    int32_t kind;   // KSM_FILEMODE_REGULAR or KSM_FILEMODE_DEVICE
    int32_t fd;     // descriptor of a regular file, or the tape library's device number
    char *path;     // owned
    int32_t tape;   // descriptor of a tape drive driven directly, -1 otherwise
    uint8_t laguna; // driven by the tape-device library
    ksm_laguna_subsystem *subsystem; // owned
};

struct ksm_iovec {
    void *buffer;
    int32_t size;
};

int ksm_generic_filemode(const char *path, int *mode);
int ksm_generic_open(ksm_generic_file **handle, const char *path);
int ksm_generic_close(ksm_generic_file *handle);
int ksm_generic_read(ksm_generic_file *handle, void *buffer, int size, int *count);
int ksm_generic_readv(ksm_generic_file *handle, const ksm_iovec *buffers, int n, int *total);
int ksm_generic_lseek(ksm_generic_file *handle, int64_t offset, int origin, int64_t *position);
int ksm_generic_alloc_buffer(ksm_generic_file *handle, int size, void **buffer);
void ksm_generic_free_buffer(void *buffer);
void ksm_generic_dump_buffers(void);
int ksm_generic_rewind(ksm_generic_file *handle);
int ksm_generic_fsf(ksm_generic_file *handle, int count);
int ksm_generic_seek_to_BOF(ksm_generic_file *handle);
int ksm_generic_open_rewind_and_close(const char *path);
int ksm_generic_open_fsf_and_close(const char *path, int count);

int nt_dump_scsi_info(const char *device);

} // extern "C"
