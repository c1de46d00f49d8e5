#pragma once
// The printer device file PRNDEV, through which a GUI program hands its current printer set-up
// to the hardcopy engine in another process. Layout: N, the size of the device-mode data, as a
// 32-bit little-endian integer; N bytes of device mode; then the printer's name, without a NUL,
// to the end of the file (a reader keeps at most 255 bytes). The file lives in the user's
// private temporary directory (mode 0700), is written 0600 through a temporary file and a
// rename and is never reached through a symbolic link.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrum {

constexpr uint32_t kPrinterDeviceModeMax = 64 * 1024; // a larger N is refused
constexpr std::size_t kPrinterNameMax = 255;

struct PrinterDeviceFile {
    std::string device_mode;
    std::string name;
};

// "<private temporary directory>/PRNDEV"; false (error recorded) when there is no such directory.
bool printer_device_file_path(std::string &path);
// The file's bytes for a device mode and a name (cut to 255 bytes); empty when the device mode
// is larger than kPrinterDeviceModeMax.
std::string format_printer_device_file(const void *device_mode, uint32_t size, const char *name);
// Reads the file's bytes; false when N goes beyond the data or above kPrinterDeviceModeMax.
bool parse_printer_device_file(const std::string &bytes, PrinterDeviceFile &out);
// Writes or reads the file at `path` (null: the private one). A symbolic link or anything but a
// regular file at the path is not followed: writing replaces it, reading refuses it. False, with
// the error recorded, on failure.
bool write_printer_device_file(const void *device_mode, uint32_t size, const char *name,
                               const char *path = nullptr);
bool read_printer_device_file(PrinterDeviceFile &out, const char *path = nullptr);

} // namespace kestrum
