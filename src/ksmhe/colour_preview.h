#pragma once
// The set-up dialog's gamma values and colour preview without the dialog: the gamma entry rule,
// the preview's tables, its 20 by 20 base picture, the picture through the tables, and its
// enlargement by blocks to the size of the item that shows it.

#include <array>
#include <cstdint>
#include <functional>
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

// The set-up dialog's gamma values: the three working gammas, the common one, what the four
// texts and sliders show, the changed flag that the gamma timer looks at, and the preview's
// tables. The dialog passes each change in and copies texts() and sliders() into its items.
enum class GammaItem { red, green, blue, all };
class GammaState {
  public:
    int debug = 0;
    std::function<void()> restart_timer;     // the one-second gamma timer
    std::function<void(const Rgb24 &)> show; // the preview picture for col_display

    // At entry: the base picture, the record's gammas and the tables built at once.
    void enter(double red, double green, double blue);
    // Refresh from the record: the common gamma is theirs when all three are equal, else 1.
    void set_from_record(double red, double green, double blue);
    void slider(GammaItem item, int32_t value);
    // A committed text.
    void text(GammaItem item, const std::string &text);
    void reset();
    // The gamma timer: the tables rebuilt and the preview redrawn when a change waits.
    void timer();

    double working(GammaItem item) const { return gamma_[static_cast<int>(item)]; }
    bool changed() const { return changed_; }
    const std::array<std::string, 4> &texts() const { return texts_; }
    const std::array<int32_t, 4> &sliders() const { return sliders_; }
    const std::array<std::array<uint8_t, 256>, 3> &tables() const { return tables_; }
    const Rgb24 &base() const { return base_; }

  private:
    void put(int index, double v);
    void rebuild();
    void restart() const;
    std::array<double, 4> gamma_{1.0, 1.0, 1.0, 1.0};
    std::array<std::string, 4> texts_;
    std::array<int32_t, 4> sliders_{};
    std::array<std::array<uint8_t, 256>, 3> tables_{};
    Rgb24 base_;
    bool changed_ = false;
};

} // namespace ksmhe
