// The LAN header fields and the projection file.

#include "lan_header.h"

#include <cstring>

namespace kestrum::imp {

namespace {

// Low byte first on any machine: the bytes 34 12 (hex) give 0x1234.
uint16_t u16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Builds the word low byte first, then copies its bits, since reading through a cast pointer could
// be misaligned. The bytes 00 00 80 3F give 1.0.
double f32(const unsigned char *p) {
    const uint32_t bits =
        uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace

int64_t LanHeader::line_bytes() const {
    switch (packing) {
    case 0:
    case 1:
        return int64_t{cells} * bands;
    case 2:
        // The cast comes first, so the whole product is taken in 64 bits: 1000 cells in 3 bands
        // need 6000 bytes.
        return int64_t{cells} * bands * 2;
    default:
        return 0;
    }
}

LanHeader parse_lan_header(const unsigned char (&b)[kLanHeaderBytes]) {
    LanHeader h;
    // Six bytes go into an array of seven that starts zeroed, so the text stays terminated.
    std::memcpy(h.file_type, b, 6);
    h.packing = u16(b + 6);
    h.bands = b[8] + b[9];
    h.cells = u16(b + 16);
    h.lines = u16(b + 20);
    h.map_type = u16(b + 88);
    h.x = f32(b + 112);
    h.y = f32(b + 116);
    h.cell_x = f32(b + 120);
    h.cell_y = f32(b + 124);
    return h;
}

LanProjection read_lan_projection(FILE *in) {
    LanProjection p;
    char line[256];
    if (std::fgets(line, sizeof line, in))
        std::sscanf(line, "%d %d", &p.code, &p.zone);
    // Read only to step over it: "E 4" leaves 4 in the spheroid.
    char letter = 0;
    if (std::fgets(line, sizeof line, in))
        std::sscanf(line, "%c %d", &letter, &p.spheroid);
    return p;
}

// The results are string literals, so the caller frees nothing; gaps in the codes, such as 3, give
// null.
const char *lan_spheroid_datum(int spheroid) {
    switch (spheroid) {
    case 1:
        return "NAD27";
    case 2:
        return "NTF";
    case 4:
        return "USINT67";
    case 5:
        return "USHAYF10";
    case 6:
        return "WGS72";
    case 9:
        return "NAD83";
    case 10:
        return "OSGB36";
    case 11:
        return "OSGB70";
    case 15:
        return "AGD66";
    case 16:
        return "PULKOVO";
    case 21:
        return "WGS84";
    default:
        return nullptr;
    }
}

std::string lan_projection_file(const std::string &input) {
    // The first "." of the file's own name: a "." in a directory name is not its extension.
    const size_t slash = input.rfind('/');
    // "dir.v1/scene.a.lan" is searched from "scene" on and becomes "dir.v1/scene.pro".
    const size_t dot = input.find('.', slash == std::string::npos ? 0 : slash + 1);
    if (dot == std::string::npos)
        return input + ".pro";
    return input.substr(0, dot + 1) + "pro";
}

} // namespace kestrum::imp
