#pragma once
// The hardcopy engine's picture arithmetic without the engine: device sizes, the strip grid and
// its cursor, gamma tables, the white snap and the stereo shift of one line.

#include <array>
#include <cstdint>

namespace ksmhe {

struct Geometry {
    int32_t dots_across = 0, dots_down = 0;
    double width_inches = 0.0, height_inches = 0.0;
};

// What the sizes are computed from: the picture's extent (any unit, only its shape counts), the
// device and the switches.
struct SizeRequest {
    double extent_w = 0.0, extent_h = 0.0;
    double dpi_across = 0.0, dpi_down = 0.0;
    int32_t max_across = 0, max_down = 0; // 0 across: taken from the output width
    double output_inches = 0.0;
    bool fit_page = false;
    int32_t forced_across = 0, forced_down = 0;
};

// Device dots of the picture; max_across may be filled in. False when no size can be had
// (a zero extent or resolution, or dots outside 1 to 2^31 - 1).
bool compute_geometry(SizeRequest &request, Geometry &out);

struct StripGrid {
    int32_t across = 1, down = 1;            // strips
    int32_t full_width = 0, full_height = 0; // dots of a full strip
    int32_t total_across = 0, total_down = 0;
    int32_t count() const { return across * down; }
};
StripGrid strip_grid(int32_t dots_across, int32_t dots_down, int32_t max_across, int32_t max_down,
                     bool single_strip);

// The strip being printed: indexes from 1, its dots.
struct StripCursor {
    int32_t across_index = 0, down_index = 1;
    int32_t dots_across = 0, dots_down = 0;
    int32_t x_offset = 0, y_offset = 0;
    bool last_column = false, last_row = false;
};
// Moves to the next strip in grid order (row by row from the top): false past the last one.
bool advance_strip(const StripGrid &grid, StripCursor &cursor);

struct GammaTables {
    bool built = false;
    std::array<std::array<uint8_t, 256>, 3> table{};
};
// Entry i = min(255, trunc(255 * (i / 256)^(1 / gamma) + 0.5)); a gamma of 0 counts as 0.0001.
// Built only when a gamma differs from 1.
GammaTables build_gamma(const std::array<double, 3> &gamma);
void apply_gamma(const GammaTables &tables, uint32_t *pixels, int32_t count);
// Near-white pixels (each colour byte FE or FF, or each FD or FF) become 0x00FFFFFF.
void white_snap(uint32_t *pixels, int32_t count);

// The passes of one strip by the stereo flag.
enum class Pass { plain, left_half, right_half, left_full, right_full };
int passes_of(int32_t stereo, Pass out[2]);
bool is_eye(Pass p);
// Shifts a line of n pixels into result by each pixel's height (bits 24 to 31): the scale is
// n * zscale / max_across; positions nothing writes keep result's previous values.
void stereo_shift(Pass pass, const uint32_t *source, uint32_t *result, int32_t n, float zscale,
                  int32_t max_across);

} // namespace ksmhe
