#pragma once
// The tape-device library "tapedev.so", looked for beside the core library and configured by
// "config/LDS_DEVS.CNF" below the installation directory ($KESTRUM). When it is missing, tape
// drives are driven directly (see generic_file.h).

extern "C" {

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

} // extern "C"
