#pragma once
// The tape-device library's entry points. Every call returns a TAPEDEV error number (0 on
// success). Devices are named in the configuration file, one a line: "<name> <path>", where
// path is a tape drive (/dev/nst0) or a tape image file; a name or path that holds spaces is
// written in double quotes; a line of a name alone names a device by its path; lines starting
// with "#" are comments.
// The drives /dev/nst0 to /dev/nst15 that exist are added under their own paths.
//
// A tape image file starts with the 8 bytes "KTAPE01\n"; then records follow, each a 32-bit
// little-endian length and that many bytes; a length of 0 is a file mark.

#include <cstdint>

enum {
    TAPEDEV_ERR_NONE = 0,
    TAPEDEV_ERR_HARDWARE = 1,
    TAPEDEV_ERR_ILLEGAL = 2,
    TAPEDEV_ERR_MEDIA = 3,
    TAPEDEV_ERR_BLANK_TAPE = 4,
    TAPEDEV_ERR_FAILED = 5,
    TAPEDEV_ERR_NOT_READY = 6,
    TAPEDEV_ERR_WRITE_PROTECTED = 7,
    TAPEDEV_ERR_UNEXPECTED_FMK = 8,
    TAPEDEV_ERR_UNEXPECTED_EOM = 9,
    TAPEDEV_ERR_BLOCK_OVERRUN = 10,
    TAPEDEV_ERR_NO_DEVICE = 11,
    TAPEDEV_ERR_RESOURCE = 12,
    TAPEDEV_ERR_NOT_SUPPORTED = 13,
    TAPEDEV_ERR_ALREADY_OPEN = 14,
    TAPEDEV_ERR_CONFIG = 15,
    TAPEDEV_ERR_INTERFACE = 16,
};

// Spacing kinds of tape_Space.
enum { TAPEDEV_SPACE_BLOCKS = 0, TAPEDEV_SPACE_FILEMARKS = 1 };

#define TAPEDEV_IMAGE_MAGIC "KTAPE01\n"

extern "C" {
int tape_Initialize(const char *config_file);
int tape_Terminate(void);
int tape_OpenDevice(const char *name, int *device);
int tape_CloseDevice(int device);
int tape_QueryLastError(int device, int *error, char *text, int text_size, char *detail,
                        int detail_size);
int tape_Rewind(int device, int wait);
int tape_ReadBlock(int device, void *buffer, int size, int *count, int *residue);
int tape_Space(int device, int kind, int count, int *done);
int tape_Load(int device, int load, int wait);
int tape_QueryDeviceName(int index, char *buffer, int size);
}
