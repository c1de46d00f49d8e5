#pragma once
// A printer's set-up as bytes that a program stores (preferences, the printer device file) and
// another reads back: the device mode and the device names.
//
// Device mode: a public part of kDeviceModePublicSize bytes, then a private part.
//   public   0  "KSDM"
//            4  u16 size of the public part (dmSize)
//            6  u16 size of the private part (dmDriverExtra)
//            8  u32 fields in use: 1 orientation, 2 paper
//           12  u16 orientation: 1 portrait, 2 landscape
//           14  u16 0
//           16  64 bytes: the CUPS media name, NUL-padded (at most 63 bytes)
//   private  0  "KSDP"
//            4  u32 number of options, then each option as u16 length and bytes of its name,
//               then u16 length and bytes of its value: the destination's remaining CUPS options.
// Device names: u16 offsets of the driver, device and port names from the start, u16 0, then
// the three names, each ended by a NUL. Every number is little-endian.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrum {

constexpr uint16_t kDeviceModePublicSize = 80;
constexpr uint32_t kDeviceModeFieldOrientation = 1;
constexpr uint32_t kDeviceModeFieldPaper = 2;
constexpr int kOrientationPortrait = 1;
constexpr int kOrientationLandscape = 2;

struct PrinterDeviceMode {
    uint32_t fields = kDeviceModeFieldOrientation | kDeviceModeFieldPaper;
    int orientation = kOrientationPortrait;
    std::string media; // "" when the destination names none
    std::vector<std::pair<std::string, std::string>> options;
};

// The bytes of a device mode (public part, then private part); empty when a name, value or the
// whole does not fit its field or the device file's limit.
std::string format_device_mode(const PrinterDeviceMode &mode);
// Reads a device mode: the public part alone (no options) or followed by exactly its private
// part. False for anything else.
bool parse_device_mode(const std::string &bytes, PrinterDeviceMode &out);
// The public and private sizes that a device mode's public part gives; false when the bytes do
// not begin with a public part.
bool device_mode_sizes(const std::string &bytes, uint16_t &public_size, uint16_t &private_size);

struct PrinterDeviceNames {
    std::string driver;
    std::string device;
    std::string port;
};
std::string format_device_names(const PrinterDeviceNames &names);
bool parse_device_names(const std::string &bytes, PrinterDeviceNames &out);

} // namespace kestrum
