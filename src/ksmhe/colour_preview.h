#pragma once
// The set-up dialog's gamma values and colour preview without the dialog: the gamma entry rule,
// the preview's tables, its 20 by 20 base picture, the picture through the tables, and its
// enlargement by blocks to the size of the item that shows it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ksmhe {

// A gamma typed into a text: a text that is no number is 1.0; clamped to 0 to 5.
double gamma_from_text(const std::string &text);
// The slider value of a gamma.
int32_t gamma_slider(double gamma);

// Table entries 0 to last: trunc(((i / (last + 1))^(1 / g)) * last + 0.5), at most last; a
// gamma of 0 counts as 0.0001. With debug above 2 the table is printed on the error stream.
void build_gamma_table(uint8_t *table, int32_t last, double gamma, int debug);

// A picture of 24 bits, red, green and blue bytes per pixel, rows from the top.
struct Rgb24 {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bytes;
};
constexpr int32_t kPreviewSize = 20;
// The base picture: hue 12 x row, value 13 x column (12 x column from row 15), full saturation.
Rgb24 preview_base();
// The base picture with each colour through its table.
Rgb24 preview_through(const Rgb24 &base, const std::array<std::array<uint8_t, 256>, 3> &tables);
// The picture enlarged by blocks to width by height: source column c covers width / 20 columns
// and one more for each c below width mod 20, rows likewise. swap_outer exchanges the first and
// third byte of every pixel (a machine whose byte order is not 1).
Rgb24 enlarge_blocks(const Rgb24 &source, int32_t width, int32_t height, bool swap_outer);

} // namespace ksmhe
