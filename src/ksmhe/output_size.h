#pragma once
// The print window's output size without the window: one width in inches turned into every size
// text the window shows, each size entry turned back into that width, fitting the picture to the
// device page, which size items a picture allows, and the one-page limit of stereo output.

#include <cstdint>
#include <string>

namespace ksmhe {

// What the size texts are computed from.
struct SizeContext {
    bool have_algorithm = false;
    double extent_w = 0.0, extent_h = 0.0; // the algorithm's W and H (metres or degrees)
    double page_width = 0.0;               // the algorithm's PageWidth (inches)
    int32_t page_constraint = 0;           // None 0, Page 1, Border 2, Scale 3
    bool planimetric = true;               // ViewMode Planimetric2D
    bool have_device = false;
    int32_t max_across = 0, max_down = 0; // mA, mD (dots; 0 down: no length limit)
    double dpi_across = 0.0, dpi_down = 0.0;
    bool landscape = false;
    bool millimetres = false; // the "Units Type" preference
    bool single_page = false;
};

// Every text of the size items for a width of w inches.
struct SizeTexts {
    std::string width, height, zoom, scale, pages_across, pages_down;
};
SizeTexts size_texts(const SizeContext &c, double w);
// The map scale shown for w (the scale item's number before formatting).
long map_scale(const SizeContext &c, double w);

// The width after an entry; every result not greater than 0 becomes the page width (8.5 without
// an algorithm).
enum class SizeItem { width, height, pages_across, pages_down };
double width_from_entry(const SizeContext &c, SizeItem item, double value);
double width_from_scale_text(const SizeContext &c, const std::string &text);
double width_from_zoom_text(const SizeContext &c, const std::string &text);
double width_or_default(const SizeContext &c, double w);

// Fit to page with the toggle's value s from the width w; keep_width: the device set-up's form,
// which leaves the width alone when s is 0.
double fit_to_page(const SizeContext &c, bool s, double w, bool keep_width = false);

// Which size items the picture allows.
bool zoom_available(const SizeContext &c);  // zoom and scale shown at all (2-D view)
bool scale_available(const SizeContext &c); // the scale entry (no page constraint)

// The stereo page limit: true (and w made one page wide) when the picture would cover more than
// one device page across.
bool stereo_page_limit(const SizeContext &c, double &w);
extern const char *const kStereoLimitNotice;

// Pages of the print for a picture of these dots.
int32_t page_count(const SizeContext &c, int32_t dots_across, int32_t dots_down);

} // namespace ksmhe
