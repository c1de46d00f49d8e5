#pragma once
// The microBRIAN image header of imp_mbrian: 256 16-bit words in the file's byte order, the
// version word telling which.

#include <cstdint>

namespace kestrum::imp {

constexpr int kMbrianHeaderBytes = 512;
constexpr uint16_t kMbrianVersion = 0x3148;

struct MbrianHeader {
    bool swapped = false;    // the words are of the other byte order than the machine's
    bool version_ok = false; // the version word read 0x3148 in one of the two orders
    int bands = 0, bits = 0, cells = 0, lines = 0, origin = 0;
    bool has_null = false;
    int null_value = 0;
    bool rectified = false, whole_image = false;
    int sensor = 0;
    char version[3] = {};
};

MbrianHeader parse_mbrian_header(const unsigned char (&bytes)[kMbrianHeaderBytes]);

// The sensor name of a sensor type; null for none (*known false for a type not in the table).
const char *mbrian_sensor_name(int type, bool *known);

int imp_mbrian_main(int argc, char **argv);

} // namespace kestrum::imp
