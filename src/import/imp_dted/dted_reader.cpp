// DTED cells: text fields at fixed offsets, then one binary record per longitude profile.

#include "dted_reader.h"

#include "import_common.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kestrum::imp {

namespace {

// The result is exactly width characters long, so taking [0] of a one-character field is valid.
// Zero bytes and positions outside the buffer become blanks, which lets a truncated header be
// parsed without reading past its end.
std::string field(const unsigned char *bytes, size_t size, int64_t at, int width) {
    std::string text;
    for (int64_t i = at; i < at + width; ++i)
        text.push_back(i >= 0 && static_cast<uint64_t>(i) < size && bytes[i]
                           ? static_cast<char>(bytes[i])
                           : ' ');
    return text;
}

// atoi skips leading blanks and gives 0 for a blank field; run_dted refuses a cell whose rows or
// columns come out as 0.
int32_t integer(const unsigned char *bytes, size_t size, int64_t at, int width) {
    return std::atoi(field(bytes, size, at, width).c_str());
}

// Only the file's bytes are lowered, so name must be given in lower case.
bool label_at(const unsigned char *bytes, size_t size, size_t i, const char *name) {
    if (i + 3 > size)
        return false;
    for (int k = 0; k < 3; ++k)
        if (std::tolower(bytes[i + k]) != name[k])
            return false;
    return true;
}

void parse_fields(const unsigned char *b, size_t size, int64_t base, int64_t corner,
                  DtedCell *cell) {
    cell->lon_interval = integer(b, size, base + 20, 4);
    cell->lat_interval = integer(b, size, base + 24, 4);
    cell->nw_latitude = integer(b, size, corner + 219, 2);
    const char lat_hemisphere = field(b, size, corner + 225, 1)[0];
    if (lat_hemisphere == 's' || lat_hemisphere == 'S')
        cell->nw_latitude = -cell->nw_latitude;
    cell->nw_longitude = integer(b, size, corner + 226, 3);
    const char lon_hemisphere = field(b, size, corner + 233, 1)[0];
    if (lon_hemisphere == 'w' || lon_hemisphere == 'W')
        cell->nw_longitude = -cell->nw_longitude;
    cell->orientation = std::atof(field(b, size, corner + 264, 9).c_str());
    cell->rows = integer(b, size, base + 361, 4);
    cell->columns = integer(b, size, base + 365, 4);
    // 3428 is 80 + 648 + 2700, the sizes of the last three records that read_tape_header copies.
    cell->data_start = base + 3428;
}

} // namespace

void parse_dted_header(const unsigned char *bytes, size_t size, DtedCell *cell) {
    int64_t base = 0, corner = 0;
    // A file with one "uhl" label and no other has base 0 and corner 80, so its profiles start at
    // byte 3428. One "vol" label before it moves these to 80, 160 and 3508.
    for (size_t i = 0; i < 800 && i < size; ++i) {
        if (label_at(bytes, size, i, "vol") || label_at(bytes, size, i, "hdr"))
            base += 80;
        else if (label_at(bytes, size, i, "uhl"))
            corner += 80;
    }
    parse_fields(bytes, size, base, base + corner, cell);
}

void parse_dted_tape_header(const unsigned char *bytes, size_t size, DtedCell *cell) {
    // The fixed offsets match the copied layout: one 80-byte label, the user header label at 80
    // and the identification record at 160.
    parse_fields(bytes, size, 80, 160, cell);
}

void place_dted_profile(const DtedCell &cell, int32_t column, const unsigned char *record,
                        GridImage *grid) {
    // Elevations start after 8 bytes and run northwards, so row 0 lands on the grid's last line.
    // The top bit is the sign: bytes 80 05 (hex) give -5, and FF FF gives -32767, the void value.
    for (int32_t r = 0; r < cell.rows; ++r) {
        const unsigned char *p = record + 8 + int64_t{r} * 2;
        const int magnitude = ((p[0] & 0x7f) << 8) | p[1];
        const int16_t value = static_cast<int16_t>(p[0] & 0x80 ? -magnitude : magnitude);
        std::memcpy(grid->at(cell.rows - 1 - r, column), &value, 2);
    }
}

} // namespace kestrum::imp
