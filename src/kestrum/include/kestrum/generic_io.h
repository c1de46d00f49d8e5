#pragma once
// One interface over regular files, tape drives and the tape-device library; descriptor-level
// read and write loops with bounded retries; free disk space.
//
// The tape-device library "tapedev.so" is looked for beside the core library; it is
// configured by "config/LDS_DEVS.CNF" below the installation directory ($KESTRUM). When it is
// missing, tape drives are driven directly.

#include <cstddef>
#include <cstdint>

extern "C" {

enum {
    KSM_FILEMODE_UNKNOWN = 0,
    KSM_FILEMODE_REGULAR = 1,
    KSM_FILEMODE_DIRECTORY = 2,
    KSM_FILEMODE_DEVICE = 3,
    KSM_FILEMODE_PIPE = 4
};

// The tape-device library: its file name, handle, the ten entry points and the text of the
// last failure.
struct ksm_laguna_subsystem {
    char *library;
    void *handle;
    int (*tape_Initialize)(const char *config_file);
    int (*tape_Terminate)(void);
    int (*tape_OpenDevice)(const char *name, int *device);
    int (*tape_CloseDevice)(int device);
    int (*tape_QueryLastError)(int device, int *error, char *text, int text_size, char *detail,
                               int detail_size);
    int (*tape_Rewind)(int device, int wait);
    int (*tape_ReadBlock)(int device, void *buffer, int size, int *count, int *residue);
    int (*tape_Space)(int device, int kind, int count, int *done);
    int (*tape_Load)(int device, int load, int wait);
    int (*tape_QueryDeviceName)(int index, char *buffer, int size);
    char message[512];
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

int ksm_open_laguna_subsystem(ksm_laguna_subsystem **record);
int ksm_close_laguna_subsystem(ksm_laguna_subsystem *record);
int ksm_laguna_OpenDevice(ksm_laguna_subsystem *record, const char *name, int *device);
int ksm_laguna_CloseDevice(ksm_laguna_subsystem *record, int device);
int ksm_laguna_Rewind(ksm_laguna_subsystem *record, int device, int flag);
int ksm_laguna_ReadBlock(ksm_laguna_subsystem *record, int device, void *buffer, int size,
                         int *count, int *value);
int ksm_laguna_Space(ksm_laguna_subsystem *record, int device, int kind, int count, int *value);
int ksm_laguna_Load(ksm_laguna_subsystem *record, int device, int value1, int value2);
int ksm_laguna_QueryDeviceName(ksm_laguna_subsystem *record, int index, char *buffer, int size);
// Name and text of a tape-device library error number.
const char *ksm_laguna_error_name(int error);
const char *ksm_laguna_error_text(int error);

// Descriptor level: these set the library's error text (KSS_error_text) and return a message
// code, leaving the recorded code as it is.
int ksm_open(const char *path, int flags, int mode);
int ksm_read(int fd, void *buffer, uint32_t size, uint32_t *count);
int ksm_nonblock_read(int fd, void *buffer, uint32_t size);
int ksm_tape_read(int fd, void *buffer, uint32_t size, uint32_t *count);
int ksm_dig_read(int fd, void *buffer, uint32_t size, uint32_t *count);
int ksm_write(int fd, const void *buffer, uint32_t size);
int ksm_tape_write(int fd, const void *buffer, uint32_t size);

int ksm_statfs(const char *path, uint64_t *free_blocks, uint64_t *bytes_per_block);
uint64_t KSS_filesize_in_blocks(const char *path);
char *get_drive_string(const char *path);
int nt_dump_scsi_info(const char *device);

} // extern "C"
