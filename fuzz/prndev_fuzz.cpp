// Feeds printer device files to their reader. A file that reads is written again from what was
// read and reads back the same; the device mode never exceeds the limit nor the name 255 bytes.
#include "kestrum/hardcopy/printer_device_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    kestrum::PrinterDeviceFile f;
    if (!kestrum::parse_printer_device_file(bytes, f))
        return 0;
    if (f.device_mode.size() > kestrum::kPrinterDeviceModeMax ||
        f.name.size() > kestrum::kPrinterNameMax)
        std::abort();
    // A name holding a NUL is written up to it, as a C string.
    const std::string again = kestrum::format_printer_device_file(
        f.device_mode.data(), static_cast<uint32_t>(f.device_mode.size()), f.name.c_str());
    kestrum::PrinterDeviceFile back;
    if (!kestrum::parse_printer_device_file(again, back) || back.device_mode != f.device_mode ||
        back.name != f.name.substr(0, f.name.find('\0')))
        std::abort();
    return 0;
}
