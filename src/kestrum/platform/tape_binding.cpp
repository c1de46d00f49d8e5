// The binding of the tape-device library "tapedev.so": loaded from beside the core library,
// configured by "config/LDS_DEVS.CNF" below the installation directory, its ten entry points
// called with their failures recorded as error 157.
#include "kestrum/platform/tape_binding.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/dynlib.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/threads.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <scsi/sg.h>
#include <string>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/mtio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const char *const error_names[] = {
    "TAPEDEV_ERR_NONE",           "TAPEDEV_ERR_HARDWARE",        "TAPEDEV_ERR_ILLEGAL",
    "TAPEDEV_ERR_MEDIA",          "TAPEDEV_ERR_BLANK_TAPE",      "TAPEDEV_ERR_FAILED",
    "TAPEDEV_ERR_NOT_READY",      "TAPEDEV_ERR_WRITE_PROTECTED", "TAPEDEV_ERR_UNEXPECTED_FMK",
    "TAPEDEV_ERR_UNEXPECTED_EOM", "TAPEDEV_ERR_BLOCK_OVERRUN",   "TAPEDEV_ERR_NO_DEVICE",
    "TAPEDEV_ERR_RESOURCE",       "TAPEDEV_ERR_NOT_SUPPORTED",   "TAPEDEV_ERR_ALREADY_OPEN",
    "TAPEDEV_ERR_CONFIG",         "TAPEDEV_ERR_INTERFACE",
};
const char *const error_texts[] = {
    "No error - operation was successful",
    "Hardware error (controller card, tape drive, etc.)",
    "Invalid parameter or the device was not in a state where the requested operation was "
    "valid",
    "Media error, tape is damaged or worn out",
    "End of valid data",
    "Timeout, user interrupt, or invalid or missing configuration information",
    "Device not ready",
    "Tape is write protected",
    "Encountered filemark during read or block space operation",
    "Unexpected end of media (or beginning of media if spacing backward)",
    "Block overrun",
    "Device does not exist or is in use",
    "Critical resource (probably memory) not available",
    "Requested operation not supported by device",
    "Unable to open device (already in use)",
    "Problem with configuration file",
    "DLL problem - check configuration file and make sure all necessary DLLs are available on "
    "your system",
};
constexpr int error_count = 17;
constexpr int fmk_error = 8, eom_error = 9;

const char *const entry_names[] = {
    "tape_Initialize",     "tape_Terminate",       "tape_OpenDevice", "tape_CloseDevice",
    "tape_QueryLastError", "tape_Rewind",          "tape_ReadBlock",  "tape_Space",
    "tape_Load",           "tape_QueryDeviceName",
};

std::string tape_library_path() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ksm_open_laguna_subsystem), &info) && info.dli_fname) {
        std::string self = info.dli_fname;
        size_t slash = self.rfind('/');
        if (slash != std::string::npos)
            return self.substr(0, slash + 1) + "tapedev.so";
    }
    return "tapedev.so";
}

// A failed call of the tape library: the message goes into the record and is recorded as 157.
int laguna_failed(ksm_laguna_subsystem *rec, const char *entry, int error, int device) {
    char text[512], detail[512];
    int reported = -1;
    if (device >= 0 && rec->tape_QueryLastError &&
        rec->tape_QueryLastError(device, &reported, text, sizeof text, detail, sizeof detail) ==
            0 &&
        reported == error) {
        snprintf(rec->message, sizeof rec->message, "  %s failed, error %d (%s):\n  %s\n  %s",
                 entry, error, ksm_laguna_error_name(error), text, detail);
    } else {
        snprintf(rec->message, sizeof rec->message, "  %s failed, error %d (%s):\n  %s", entry,
                 error, ksm_laguna_error_name(error), ksm_laguna_error_text(error));
    }
    return kss_error::tape_library_error(rec->message);
}

} // namespace

extern "C" {

const char *ksm_laguna_error_name(int error) {
    return error >= 0 && error < error_count ? error_names[error] : "Unknown TAPEDEV error";
}

const char *ksm_laguna_error_text(int error) {
    return error >= 0 && error < error_count ? error_texts[error] : "Unknown TAPEDEV error";
}

int ksm_open_laguna_subsystem(ksm_laguna_subsystem **record) {
    if (!record)
        return kss_error::internal_error("ksm_open_laguna_subsystem() called with NULL record");
    *record = nullptr;
    std::string library = tape_library_path();
    void *lib = ksm_dlopen(nullptr, library.c_str(), 0);
    if (!lib)
        return kss_syserror::cannot_load_library(library.c_str());
    ksm_laguna_subsystem rec{};
    void **slots[] = {
        reinterpret_cast<void **>(&rec.tape_Initialize),
        reinterpret_cast<void **>(&rec.tape_Terminate),
        reinterpret_cast<void **>(&rec.tape_OpenDevice),
        reinterpret_cast<void **>(&rec.tape_CloseDevice),
        reinterpret_cast<void **>(&rec.tape_QueryLastError),
        reinterpret_cast<void **>(&rec.tape_Rewind),
        reinterpret_cast<void **>(&rec.tape_ReadBlock),
        reinterpret_cast<void **>(&rec.tape_Space),
        reinterpret_cast<void **>(&rec.tape_Load),
        reinterpret_cast<void **>(&rec.tape_QueryDeviceName),
    };
    for (int i = 0; i < 10; ++i) {
        *slots[i] = ksm_dlsym(lib, entry_names[i]);
        if (!*slots[i]) {
            ksm_dlclose(lib);
            return kss_syserror::function_not_in_library(entry_names[i], library.c_str());
        }
    }
    const char *home = getenv("KESTRUM");
    std::string config = home ? std::string(home) + "/config/LDS_DEVS.CNF" : "";
    int error = rec.tape_Initialize(home ? config.c_str() : nullptr);
    if (error != 0)
        error = rec.tape_Initialize(nullptr);
    if (error != 0) {
        laguna_failed(&rec, "tape_Initialize", error, -1);
        ksm_dlclose(lib);
        return 157;
    }
    auto *r = static_cast<ksm_laguna_subsystem *>(malloc_or_die(sizeof(ksm_laguna_subsystem)));
    *r = rec;
    r->library = strsave(library.c_str());
    r->handle = lib;
    *record = r;
    return 0;
}

int ksm_close_laguna_subsystem(ksm_laguna_subsystem *rec) {
    if (!rec)
        return kss_error::internal_error("ksm_close_laguna_subsystem() called with NULL handle");
    int error = rec->tape_Terminate();
    if (error != 0)
        laguna_failed(rec, "tape_Terminate", error, -1);
    int result = win32_free_library(rec->handle, rec->library);
    safe_free(rec->library);
    safe_free(rec);
    return result;
}

int ksm_laguna_OpenDevice(ksm_laguna_subsystem *rec, const char *name, int *device) {
    if (!name)
        return kss_error::null_file_spec();
    int error = rec->tape_OpenDevice(name, device);
    return error ? laguna_failed(rec, "tape_OpenDevice", error, -1) : 0;
}

int ksm_laguna_CloseDevice(ksm_laguna_subsystem *rec, int device) {
    int error = rec->tape_CloseDevice(device);
    return error ? laguna_failed(rec, "tape_CloseDevice", error, device) : 0;
}

int ksm_laguna_Rewind(ksm_laguna_subsystem *rec, int device, int flag) {
    int error = rec->tape_Rewind(device, flag);
    return error ? laguna_failed(rec, "tape_Rewind", error, device) : 0;
}

int ksm_laguna_ReadBlock(ksm_laguna_subsystem *rec, int device, void *buffer, int size, int *count,
                         int *value) {
    int error = rec->tape_ReadBlock(device, buffer, size, count, value);
    if (error == 0)
        return 0;
    laguna_failed(rec, "tape_ReadBlock", error, device);
    return error == fmk_error ? 14 : 157;
}

int ksm_laguna_Space(ksm_laguna_subsystem *rec, int device, int kind, int count, int *value) {
    int error = rec->tape_Space(device, kind, count, value);
    if (error == 0)
        return 0;
    if (error == eom_error) {
        laguna_failed(rec, "tape_Space", error, device);
        return kss_error::past_end_of_media(rec->message);
    }
    return laguna_failed(rec, "tape_Space", error, device);
}

int ksm_laguna_Load(ksm_laguna_subsystem *rec, int device, int value1, int value2) {
    int error = rec->tape_Load(device, value1, value2);
    return error ? laguna_failed(rec, "tape_Load", error, device) : 0;
}

int ksm_laguna_QueryDeviceName(ksm_laguna_subsystem *rec, int index, char *buffer, int size) {
    int error = rec->tape_QueryDeviceName(index, buffer, size);
    return error ? laguna_failed(rec, "tape_QueryDeviceName", error, -1) : 0;
}

} // extern "C"
