#pragma once
// The print window's output size without the window: one width in inches turned into every size
// text the window shows, each size entry turned back into that width, fitting the picture to the
// device page, which size items a picture allows, and the one-page limit of stereo output.

#include <cstdint>
#include <functional>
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

// What the size items show: their texts and which of them are usable.
struct SizeView {
    SizeTexts texts;
    bool size_items = false;  // width, height, both page counts and page_from enabled
    bool zoom_items = false;  // zoom, zoom_label, width_scaled_label, width_scaled shown
    bool scale_items = false; // width_scaled and its label enabled and shown
    bool page_from = false;   // the fit-to-page toggle's state
};

// The window's size state: the one width it keeps, the fit-to-page flag and the guard that keeps
// the edit handlers quiet while the window writes its own items. The window passes each entry's
// value and copies view() into its items after every call.
class OutputSizeState {
  public:
    // Run for fit to page after a new width, to compute the strip grid again.
    std::function<void(double)> recompute_grid;

    SizeContext &context() { return c_; }
    const SizeContext &context() const { return c_; }
    double width() const { return w_; }
    bool fit() const { return fit_; }
    bool busy() const { return busy_ != 0; }
    const SizeView &view() const { return view_; }

    // While one lives, the edit handlers do nothing.
    class Hold {
      public:
        explicit Hold(OutputSizeState &s) : s_(s) { ++s_.busy_; }
        ~Hold() { --s_.busy_; }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

      private:
        OutputSizeState &s_;
    };

    // The state when the window's items are wired: w from the command line (0 or less: none),
    // fit the fit-to-page switch.
    void start(double w, bool fit);
    // Redraws the view from the width; nothing without an algorithm.
    void refresh();
    // A committed width, height (both in inches) or page count.
    void edit(SizeItem item, double value);
    // A changed zoom or scale text; both switch fit to page off.
    void edit_zoom(const std::string &text);
    void edit_scale(const std::string &text);
    // The page_from toggle, and the device set-up's form that keeps the width when off.
    void set_fit(bool s);
    void fit_keeping_width(bool s);
    // The width itself (the device set-up's ok, a new algorithm's cell size).
    void set_width(double w) { w_ = w; }
    // A newly opened algorithm: its page width, then a refresh or a fit.
    void open_algorithm(const SizeContext &c);
    // The check before a stereo print: true when the notice is due (the width is then one page).
    bool stereo_limit();

  private:
    void availability();
    SizeContext c_;
    double w_ = 0.0;
    bool fit_ = false;
    int busy_ = 0;
    SizeView view_;
};

} // namespace ksmhe
