// Feeds printer device files, and the device modes and device names a printer set-up stores, to
// their readers. A file that reads is written again from what was read and reads back the same;
// the device mode never exceeds the limit nor the name 255 bytes. A device mode or device names
// that read are formatted again and read back the same.
#include "kestrum/hardcopy/printer_device_file.h"
#include "kestrum/hardcopy/printer_device_mode.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void device_mode_round_trip(const std::string &bytes) {
    kestrum::PrinterDeviceMode mode;
    if (!kestrum::parse_device_mode(bytes, mode))
        return;
    const std::string again = kestrum::format_device_mode(mode);
    kestrum::PrinterDeviceMode back;
    // A public part read alone formats with an empty private part, never larger than the limit.
    if (again.empty() || again.size() > kestrum::kPrinterDeviceModeMax ||
        !kestrum::parse_device_mode(again, back) || back.orientation != mode.orientation ||
        back.fields != mode.fields || back.media != mode.media || back.options != mode.options)
        std::abort();
}

void device_names_round_trip(const std::string &bytes) {
    kestrum::PrinterDeviceNames names;
    if (!kestrum::parse_device_names(bytes, names))
        return;
    kestrum::PrinterDeviceNames back;
    if (!kestrum::parse_device_names(kestrum::format_device_names(names), back) ||
        back.driver != names.driver || back.device != names.device || back.port != names.port)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    device_mode_round_trip(bytes);
    device_names_round_trip(bytes);
    kestrum::PrinterDeviceFile f;
    if (!kestrum::parse_printer_device_file(bytes, f))
        return 0;
    if (f.device_mode.size() > kestrum::kPrinterDeviceModeMax ||
        f.name.size() > kestrum::kPrinterNameMax)
        std::abort();
    device_mode_round_trip(f.device_mode);
    // A name holding a NUL is written up to it, as a C string.
    const std::string again = kestrum::format_printer_device_file(
        f.device_mode.data(), static_cast<uint32_t>(f.device_mode.size()), f.name.c_str());
    kestrum::PrinterDeviceFile back;
    if (!kestrum::parse_printer_device_file(again, back) || back.device_mode != f.device_mode ||
        back.name != f.name.substr(0, f.name.find('\0')))
        std::abort();
    return 0;
}
