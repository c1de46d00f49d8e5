#pragma once
// The page set-up model: the working values of an algorithm's page (size, borders, scale,
// contents), the units and formats in which they are shown and typed, the table of standard page
// sizes, and the rules by which each constraint mode recomputes the other values. It sees the
// page set-up dialog only through named text fields, option menus and notices (PageFields), so
// that the dialog binds real items while the batch engine and the tests bind their own.

#include "kestrum/records/algorithm.h"
#include "kestrum/records/hardcopy.h"

#include <cstdint>
#include <functional>
#include <string>

// One row of the standard page sizes; the table ends with a row whose name is null.
struct PageStandardSize {
    const char *name;
    double width_mm, height_mm, width_in, height_in;
};
extern const PageStandardSize page_standard_sizes[];
constexpr int PAGE_STANDARD_FIT_TO_HARDCOPY = 0;
constexpr int PAGE_STANDARD_CUSTOM = 1;

// The dialog's side. Text fields: "page_width", "page_height", "border_top", "border_bottom",
// "border_left", "border_right", "scale", the content extents "extents_tl_x", "extents_tl_y",
// "extents_br_x", "extents_br_y"; option menus: "constraint" (the mode) and "standard"; the
// toggle "default_color" and the colour chooser "color" of the page background.
class PageFields {
  public:
    virtual ~PageFields() = default;
    virtual std::string text(const char *field) = 0;
    virtual void set_text(const char *field, const std::string &text) = 0;
    virtual int menu(const char *name) = 0;
    virtual void set_menu(const char *name, int index) = 0;
    // A warning; over_dialog: placed over the dialog, else without a parent window.
    virtual void warning(const std::string &text, bool over_dialog) = 0;
    // A notice with two labelled choices: 1 or 2, 0 when it was dismissed.
    virtual int choose(const std::string &text, const std::string &first,
                       const std::string &second) = 0;
    // The same for a notice that answers later: `answer` receives the choice when the notice
    // closes. By default the choice is taken at once.
    virtual void ask(const std::string &text, const std::string &first, const std::string &second,
                     std::function<void(int)> answer) {
        answer(choose(text, first, second));
    }
    // The preview and the sheet counts.
    virtual void redraw() {}
    virtual bool toggle(const char *) { return false; }
    virtual void set_toggle(const char *, bool) {}
    // The chooser's colour, 16-bit components.
    virtual void set_colour(const char *, uint16_t, uint16_t, uint16_t) {}
    // The preference "Default PC Printing Flag".
    virtual int pc_printing_preference() { return 0; }
    // The current hardcopy description, or null.
    virtual const Hardcopyinfo *hardcopy() { return nullptr; }
    // The current window: a copy of its algorithm (the caller frees it) and the extents its view
    // shows; false without a current window.
    virtual bool current_window(Algorithm **copy, Dscoord *view_tl, Dscoord *view_br) {
        (void)copy, (void)view_tl, (void)view_br;
        return false;
    }
};

constexpr double PAGE_MM_PER_INCH = 25.4;
constexpr double PAGE_INCHES_PER_METRE = 39.37007874015748;

// Length texts (inches held, millimetres or inches shown) and scale texts.
std::string page_format_length(double inches, bool metric);
double page_parse_length(const std::string &text, bool metric);
std::string page_format_scale(double scale);

struct PageSetupState {
    int pc_printing = 0;
    double previous_scale = 0;
    double scale = 20000;
    double max_scale = 20000;
    double top = 0, bottom = 0, left = 0, right = 0;
    double width = 1.0, height = 1.0;
};

class PageModel {
  public:
    explicit PageModel(PageFields &fields) : f_(fields) {}
    ~PageModel();
    PageModel(const PageModel &) = delete;
    PageModel &operator=(const PageModel &) = delete;

    // The display unit: metric unless the configuration says imperial.
    bool metric = true;
    PageSetupState state;

    // The working algorithm: a private copy (null: none).
    Algorithm *working() const { return alg_; }

    void page_get_size(double *width, double *height);
    void page_get_borders(double *top, double *bottom, double *left, double *right);
    void page_set_width(double v);
    void page_set_height(double v);
    void page_set_top_border(double v);
    void page_set_bottom_border(double v);
    void page_set_left_border(double v);
    void page_set_right_border(double v);
    double pagesize_get_scale();
    void page_set_scale(double v);
    void page_ground_size(double *gw, double *gh);
    void page_content_size(double *cw, double *ch);

    void page_recompute();
    double page_max_scale();
    void page_fix_borders();
    void page_border_adjust(int which, double W, double H, double cw, double ch, double *top,
                            double *bottom, double *left, double *right);
    void page_match_standard();

    void page_size_changed();
    void page_standard_chosen(int row);
    // The page of the current hardcopy description.
    void page_fit_to_hardcopy();
    void page_scale_changed();
    void border_change_notify(int which);
    void page_contents_changed(const Dscoord &tl, const Dscoord &br);
    void page_mode_changed(int mode);
    void page_max_scale_command();
    void page_centre_horizontally();
    void page_centre_vertically();
    void page_snapshot();
    void page_contents_from_zoom();
    // The page background: the default (none), a chosen colour (16-bit components), and the
    // current window's after a view change.
    void default_colour_notify();
    void background_colour_chosen(uint16_t red, uint16_t green, uint16_t blue);
    void page_window_background(const Algorithm *window_algorithm);
    // The state's initial values, the print mode from its preference.
    void reset_state();
    // The content extents in their fields ("(" and ")" for none), and read back from them.
    void pagesize_show_extents(const Dscoord *tl, const Dscoord *br);
    void pagesize_read_extents(Dscoord *tl, Dscoord *br);

    // Loads a copy of the algorithm (null: the defaults); applies the model to the algorithm's
    // page set-up, deriving its page extents.
    void pagesize_load_alg(const Algorithm *algorithm);
    void pagesize_load_defaults();
    void pagesize_apply(Algorithm *target);

  private:
    int mode() { return f_.menu("constraint"); }
    double read_length(const char *field, double &stored);
    void show_length(const char *field, double &stored, double v);
    double fit_scale(double W, double H, double gw, double gh);
    double max_scale_unchecked();
    void invalid_scale_resolution(double W, double H);
    void invalid_scale_chosen(int choice, double W, double H, double previous);
    void border_notice(int which);
    void border_chosen(int which, int choice);
    void all_borders_zero();
    void set_standard_size(int row);
    bool window_contents(Dscoord *tl, Dscoord *br);
    void show_background();

    PageFields &f_;
    Algorithm *alg_ = nullptr;
    bool resolving_ = false;
};
