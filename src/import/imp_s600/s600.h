#pragma once
// S600 (IIS) images: an optional prefix, a 512-byte header of 32-bit integers, then each band's
// cells in bricks of 512 bytes (128 cells across, bricks running down each column first).

#include <cstdint>
#include <string>

namespace kestrum::imp {

constexpr int kS600Block = 512;

struct S600Header {
    int prefix = 0; // bytes before the header
    bool swapped = false;
    int32_t type = 0, cells = 0, lines = 0, bands = 0, fourth = 0;
    int cell_bytes = 0;
    int32_t cell_type = 0;
    int brick_lines = 0; // L
    int64_t across = 0;  // A
    int64_t down = 0;    // D
    int64_t data_offset() const { return prefix + kS600Block; }
    // The byte where brick (row, column) of a band starts.
    int64_t brick(int band, int64_t row, int64_t column) const {
        return data_offset() + (int64_t{band} * across * down + column * down + row) * kS600Block;
    }
    int64_t end() const { return data_offset() + int64_t{bands} * across * down * kS600Block; }
};

// Where the header starts, from the first bytes of the file (at least 10).
int s600_prefix(const unsigned char *first);

// The header's fields; empty when the image can be imported, else the message (a printf format
// taking the program name, and for a fourth dimension its size).
std::string s600_header(const unsigned char *header, int prefix, S600Header *h);

// Spreads one brick's lines into a brick row of lines A x 128 cells wide.
void s600_spread_brick(const unsigned char *brick, const S600Header &h, int64_t column,
                       unsigned char *row);

int imp_s600_main(int argc, char **argv);

} // namespace kestrum::imp
