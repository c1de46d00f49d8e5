// The page set-up model: lengths and scales as shown and typed, the standard page sizes, the
// constraint modes' recomputations and the transfers between the model and an algorithm.
#include "page_model.h"

#include "kestrum/coords/page.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/pagesize.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Keeps page size, borders, scale and contents consistent while the person edits them in a form.
// Lengths are held in inches in the state beside the text of the form's fields, and the getters
// take typed text into the state before anything is computed. The constraint mode decides what
// gives way: 0 fits the scale to the whole page, 1 derives the page size, 2 varies the borders and
// 3 fits the scale inside the borders. Most changes run page_recompute and then page_fix_borders.
// Loading works on a private copy of an algorithm, and pagesize_apply writes the result to a
// target.
const PageStandardSize page_standard_sizes[] = {
    {"Fit to Hardcopy", 0, 0, 0, 0},
    {"Custom", 0, 0, 0, 0},
    {"US Letter", 215.9, 279.8, 8.5, 11},
    {"US Legal", 215.9, 355.6, 8.5, 14},
    {"A0", 841, 1189, 33.11, 46.81},
    {"A1", 594, 841, 23.39, 33.11},
    {"A2", 420, 594, 16.54, 23.39},
    {"A3", 297, 420, 11.69, 16.54},
    {"A4", 210, 297, 8.27, 11.69},
    {"A5", 148, 210, 5.83, 8.27},
    {"A6", 105, 148, 4.13, 5.83},
    {"B3", 358, 500, 14.09, 19.685},
    {"B4", 250, 358, 9.84, 14.09},
    {"B5", 182, 250, 6.93, 9.84},
    {"US Letter - landscape", 279.8, 215.9, 11, 8.5},
    {"US Legal - landscape", 355.6, 215.9, 14, 8.5},
    {"A0 - landscape", 1189, 841, 46.81, 33.11},
    {"A1 - landscape", 841, 594, 33.11, 23.39},
    {"A2 - landscape", 594, 420, 23.39, 16.54},
    {"A3 - landscape", 420, 297, 16.54, 11.69},
    {"A4 - landscape", 297, 210, 11.69, 8.27},
    {"A5 - landscape", 210, 148, 8.27, 5.83},
    {"A6 - landscape", 148, 105, 5.83, 4.13},
    {"B3 - landscape", 500, 358, 19.685, 14.09},
    {"B4 - landscape", 358, 250, 14.09, 9.84},
    {"B5 - landscape", 250, 182, 9.84, 6.93},
    {nullptr, 0, 0, 0, 0},
};

namespace {

std::string printed(const char *format, double v, const char *unit = nullptr) {
    // Large enough for the longest finite double in "%lf", which has over 300 digits; snprintf
    // would cut anything longer.
    char buf[512];
    if (unit)
        snprintf(buf, sizeof buf, format, v, unit);
    else
        snprintf(buf, sizeof buf, format, v);
    return buf;
}

// A value that is stored must be a number: anything else reads as 0.
double finite_or_zero(double v) {
    return std::isfinite(v) ? v : 0;
}

// Along one side of the page, `kept` stays and `other` takes what the contents leave; when
// nothing is left, `other` goes to 0 and `kept` takes the rest.
void fit_border(double span, double content, double *kept, double *other) {
    // With a span of 11 and contents of 8, a kept border of 1 leaves 2 for the other; a kept
    // border of 4 is cut to 3 and the other becomes 0.
    if (span > content + *kept)
        *other = span - (content + *kept);
    else {
        *other = 0;
        *kept = span - content;
    }
}

} // namespace

std::string page_format_length(double inches, bool metric) {
    return metric ? printed("%.2lf %s", inches * PAGE_MM_PER_INCH, "mm")
                  : printed("%.2lf %s", inches, "in");
}

// Gives inches from a number with an optional unit; without a unit the number is in the form's
// own, mm or inches. "21 cm" gives 21 / 2.54, about 8.27. An unknown unit counts as inches, and
// text without a number gives 0.
double page_parse_length(const std::string &text, bool metric) {
    const char *start = text.c_str();
    char *end = nullptr;
    double v = strtod(start, &end);
    std::string unit = kestrum::text::trim_space(end ? end : "");
    // Two characters are enough to tell the units apart, so "inches" is read as "in". The second
    // trim is for a cut that leaves a blank, as "m x" does.
    if (unit.size() > 2)
        unit.resize(2);
    unit = kestrum::text::trim_space(unit);
    double inches;
    if (unit.empty())
        inches = metric ? v / PAGE_MM_PER_INCH : v;
    else if (strcasecmp(unit.c_str(), "in") == 0 || unit == "\"" || unit == "''")
        inches = v;
    else if (strcasecmp(unit.c_str(), "pt") == 0)
        inches = v / 72;
    else if (strcasecmp(unit.c_str(), "cm") == 0)
        inches = v / 2.54;
    else if (strcasecmp(unit.c_str(), "mm") == 0)
        inches = v / PAGE_MM_PER_INCH;
    else if (strcasecmp(unit.c_str(), "m") == 0)
        inches = v / 0.0254;
    else if (strcasecmp(unit.c_str(), "km") == 0)
        inches = v / 0.0000254;
    else
        inches = v;
    // strtod also accepts "inf" and "nan" and overflows to infinity; such input is stored as 0.
    return finite_or_zero(inches);
}

std::string page_format_scale(double v) {
    // A scale of 0 or less has no logarithm: it is shown with the plain format.
    if (!(v > 0) || !std::isfinite(v))
        return printed("%lf", v);
    // The logarithm is natural, so the decimals change at powers of e: two below about 20.1, one
    // below about 403.4, none from there on. 5000 is shown as "5000".
    const double l = std::log(v);
    if (l < 0) {
        static const char *const kSmall[] = {"%.2lf", "%.3lf", "%.4lf", "%.5lf", "%.6lf"};
        // The smaller the scale, the more decimals: 0.5 gives k = 0 and "0.50", 0.05 gives k = 2
        // and "0.0500". From k = 5 on, "%lf" is used with its six decimals.
        const double k = std::floor(-l);
        return printed(k < 5 ? kSmall[static_cast<int>(k)] : "%lf", v);
    }
    const double k = std::floor(l);
    return printed(k < 3 ? "%.2lf" : k < 6 ? "%.1lf" : "%.0lf", v);
}

PageModel::~PageModel() {
    if (alg_)
        ef_algorithm(alg_);
}

// Takes a field's text into the stored value and returns it. Text that still reads as the stored
// value prints keeps the stored value in full: 210 mm is 8.2677 inches but shows as "8.27 in", and
// parsing that again would shift the page a little at each read. Negative lengths become 0, and
// the field is rewritten only when its text is not in the standard form.
double PageModel::read_length(const char *field, double &stored) {
    const std::string text = f_.text(field);
    double v =
        text == page_format_length(stored, metric) ? stored : page_parse_length(text, metric);
    if (v < 0)
        v = 0;
    stored = v;
    const std::string canonical = page_format_length(v, metric);
    if (text != canonical)
        f_.set_text(field, canonical);
    return v;
}

// Stores the value at full precision and shows it rounded. A negative value is stored as given and
// becomes 0 when read_length next reads the field.
void PageModel::show_length(const char *field, double &stored, double v) {
    stored = finite_or_zero(v);
    const std::string canonical = page_format_length(stored, metric);
    if (f_.text(field) != canonical)
        f_.set_text(field, canonical);
}

// Reading is not passive: typed text is parsed, stored and rewritten in the standard form, so the
// state and the fields agree afterwards. The border getter works the same way.
void PageModel::page_get_size(double *width, double *height) {
    *width = read_length("page_width", state.width);
    *height = read_length("page_height", state.height);
}

void PageModel::page_get_borders(double *top, double *bottom, double *left, double *right) {
    *top = read_length("border_top", state.top);
    *bottom = read_length("border_bottom", state.bottom);
    *left = read_length("border_left", state.left);
    *right = read_length("border_right", state.right);
}

void PageModel::page_set_width(double v) {
    show_length("page_width", state.width, v);
}
void PageModel::page_set_height(double v) {
    show_length("page_height", state.height, v);
}
void PageModel::page_set_top_border(double v) {
    show_length("border_top", state.top, v);
}
void PageModel::page_set_bottom_border(double v) {
    show_length("border_bottom", state.bottom, v);
}
void PageModel::page_set_left_border(double v) {
    show_length("border_left", state.left, v);
}
void PageModel::page_set_right_border(double v) {
    show_length("border_right", state.right, v);
}

// Follows the same scheme as read_length, so a scale shown rounded keeps its stored digits. Text
// after the number is ignored, and negative or unusable input becomes 0, which the other methods
// treat as no scale.
double PageModel::pagesize_get_scale() {
    const std::string text = f_.text("scale");
    double v = text == page_format_scale(state.scale)
                   ? state.scale
                   : finite_or_zero(strtod(text.c_str(), nullptr));
    if (v < 0)
        v = 0;
    state.scale = v;
    const std::string canonical = page_format_scale(v);
    if (text != canonical)
        f_.set_text("scale", canonical);
    return v;
}

void PageModel::page_set_scale(double v) {
    v = finite_or_zero(v);
    // The text is compared too, because the field may hold typed text that has not been read yet.
    if (v == state.scale && f_.text("scale") == page_format_scale(v))
        return;
    state.scale = v;
    f_.set_text("scale", page_format_scale(v));
}

// Width and height of the contents in metres, or 0 by 0 without an algorithm; callers test for 0
// before they divide.
void PageModel::page_ground_size(double *gw, double *gh) {
    *gw = *gh = 0;
    if (!alg_)
        return;
    page_check_get_extents(alg_, gw, gh);
    *gw = finite_or_zero(*gw);
    *gh = finite_or_zero(*gh);
}

// Size of the contents on paper, in inches: 1000 m at a scale of 5000 is 0.2 m, about 7.87 inches.
// It uses the stored scale and not the field, so callers run pagesize_get_scale first to take in
// typed text. Without a positive scale the ground size comes back unconverted.
void PageModel::page_content_size(double *cw, double *ch) {
    double gw, gh;
    page_ground_size(&gw, &gh);
    const double s = state.scale;
    if (s > 0) {
        *cw = gw / s * PAGE_INCHES_PER_METRE;
        *ch = gh / s * PAGE_INCHES_PER_METRE;
    } else {
        *cw = gw;
        *ch = gh;
    }
}

// Smallest scale number at which the ground size fits into W by H inches. Ground 1000 by 500 m on
// a 10 by 10 page is relatively wider than the page, so the width decides: 1000 * 1000 / 10 /
// 25.4, about 3937, and the height takes 5 inches. All four arguments must be above 0.
double PageModel::fit_scale(double W, double H, double gw, double gh) {
    double s;
    if (W / H <= gw / gh) {
        s = gw * 1000 / W;
        // The comparison of the ratios already means that the other side fits; this test catches a
        // result that rounding pushes just over.
        if (gh * 1000 / s > H)
            s = gh * 1000 / H;
    } else {
        s = gh * 1000 / H;
        if (gw * 1000 / s > W)
            s = gw * 1000 / W;
    }
    return s / PAGE_MM_PER_INCH;
}

// Derives what the mode leaves free from the values the person fixed. It does nothing without an
// algorithm, and needs the borders and page size in the fields beforehand, since it reads them
// from there.
void PageModel::page_recompute() {
    if (!alg_)
        return;
    double gw, gh;
    page_ground_size(&gw, &gh);
    const int m = mode();
    double top, bottom, left, right, W, H;
    page_get_borders(&top, &bottom, &left, &right);
    page_get_size(&W, &H);
    // Mode 1 builds the page around the contents: 7.87 inches of contents with borders of 1 on
    // both sides give a width of 9.87. A scale of 0 would divide by zero, so the page then stays
    // as it is.
    if (m == 1) {
        const double s = pagesize_get_scale();
        if (s == 0)
            return;
        page_set_width(gw / s * PAGE_INCHES_PER_METRE + left + right);
        page_set_height(gh / s * PAGE_INCHES_PER_METRE + top + bottom);
        page_match_standard();
        return;
    }
    // Mode 0 fits to the whole page and ignores the borders, which page_fix_borders sets
    // afterwards; modes 2 and 3 fit to what the borders leave.
    const double aw = m == 0 ? W : W - left - right;
    const double ah = m == 0 ? H : H - top - bottom;
    // Written as negated comparisons so that a NaN stops here as well; fit_scale divides by these
    // values.
    if (!(aw > 0) || !(ah > 0) || !(gw > 0) || !(gh > 0))
        return;
    pagesize_get_scale();
    page_set_scale(fit_scale(aw, ah, gw, gh));
    if (m == 2)
        page_fix_borders();
}

double PageModel::page_max_scale() {
    // Contents too large for a double give no scale at all.
    const double s = max_scale_unchecked();
    return std::isfinite(s) ? s : 0;
}

// Fits the contents to the whole page, borders not counted, which is why several callers zero the
// borders first. Without contents or a usable width the answer is 1; with a height of 0 only the
// width decides.
double PageModel::max_scale_unchecked() {
    double gw, gh, W, H;
    page_ground_size(&gw, &gh);
    if (gw == 0 || gh == 0)
        return 1.0;
    page_get_size(&W, &H);
    if (H == 0)
        return W > 0 ? gw * 1000 / W / PAGE_MM_PER_INCH : 1.0;
    if (W == 0)
        return 1.0;
    return fit_scale(W, H, gw, gh);
}

// Adjusts the borders so that borders and contents add up to the page exactly, at the present
// scale. Mode 1 is left out because there the page size gives way. In modes 2 and 3, contents
// larger than the page go to invalid_scale_resolution and the borders stay as they are.
void PageModel::page_fix_borders() {
    state.previous_scale = state.scale;
    const int m = mode();
    if (m != 0 && m != 2 && m != 3)
        return;
    // The state still holds the borders as last read, so comparing after page_get_borders shows
    // which one was just typed. These copies must be taken before that call, which overwrites the
    // state.
    const double old_top = state.top, old_bottom = state.bottom, old_right = state.right;
    double top, bottom, left, right, cw, ch, W, H;
    page_get_borders(&top, &bottom, &left, &right);
    page_get_size(&W, &H);
    pagesize_get_scale();
    page_content_size(&cw, &ch);
    if ((m == 2 || m == 3) && (cw > W || ch > H)) {
        invalid_scale_resolution(W, H);
        return;
    }
    if (left + cw + right != W) {
        // The border just typed is kept and the opposite one gives. On a width of 10 with contents
        // of 7 and a left border of 1, typing 1 on the right makes the left 2. When no change is
        // seen, the right border takes the difference, and below likewise the bottom one.
        if (right != old_right)
            left = W - (cw + right);
        else
            right = W - (cw + left);
        page_set_left_border(left);
        page_set_right_border(right);
    }
    if (top + ch + bottom != H) {
        if (top == old_top && bottom != old_bottom)
            top = H - (ch + bottom);
        else
            bottom = H - (ch + top);
        page_set_top_border(top);
        page_set_bottom_border(bottom);
    }
}

void PageModel::invalid_scale_resolution(double W, double H) {
    // Fixing the borders at the chosen scale may find it invalid again (contents that fit at no
    // scale): the notice is not asked a second time within one resolution.
    if (resolving_)
        return;
    state.max_scale = page_max_scale();
    const double previous = state.previous_scale;
    // A difference under a thousandth of the previous scale is settled without asking, which
    // covers contents that exceed the page only by rounding. With 5000 before and 5004 as the
    // maximum, 4 * 1000 is below 5000, and the smaller of the two is set.
    if (std::fabs(state.max_scale - previous) * 1000 < previous) {
        page_set_scale(state.max_scale < previous ? state.max_scale : previous);
        return;
    }
    // Set before asking and cleared only in invalid_scale_chosen, so no second notice appears
    // while one is open. The callback holds a pointer to this model, which must outlive the
    // notice, and the page size as it was when asked.
    resolving_ = true;
    f_.ask("Invalid Scale\nYou Have two choices:\n\t1: Select Maximum Scale\n\t2: Select Previous "
           "Scale",
           printed("1: %.2lf", state.max_scale), printed("2: %.2lf", previous),
           [this, W, H, previous](int choice) { invalid_scale_chosen(choice, W, H, previous); });
}

void PageModel::invalid_scale_chosen(int choice, double W, double H, double previous) {
    // Keeps the flag up during the calls below, since page_fix_borders can come back to
    // invalid_scale_resolution.
    resolving_ = true;
    if (choice == 1) {
        page_set_scale(state.max_scale);
        page_fix_borders();
        page_recompute();
    } else if (choice == 2) {
        page_set_scale(previous);
        page_recompute();
    }
    if (choice == 1 || choice == 2) {
        double cw, ch;
        page_content_size(&cw, &ch);
        page_set_left_border(0);
        page_set_top_border(0);
        // The contents go to the top left corner. If the page is relatively narrower than the
        // contents, they fill the width and the spare height goes to the bottom: on a 10 by 10
        // page, contents of 10 by 5 leave a bottom border of 5. Otherwise the spare width goes to
        // the right.
        if (W / H < cw / ch) {
            page_set_right_border(0);
            page_set_bottom_border(H - ch);
        } else {
            page_set_right_border(W - cw);
            page_set_bottom_border(0);
        }
    }
    resolving_ = false;
    f_.redraw();
}

// Keeps the border that was changed and gives the opposite one the rest, through fit_border. The
// codes are 0 top, 1 bottom, 2 right and 3 left, as in the other border methods; any other code
// warns and leaves the values alone.
void PageModel::page_border_adjust(int which, double W, double H, double cw, double ch, double *top,
                                   double *bottom, double *left, double *right) {
    switch (which) {
    case 0:
        fit_border(H, ch, top, bottom);
        break;
    case 1:
        fit_border(H, ch, bottom, top);
        break;
    case 2:
        fit_border(W, cw, right, left);
        break;
    case 3:
        fit_border(W, cw, left, right);
        break;
    default:
        f_.warning("page_border_adjust: passed invalid border", false);
    }
}

void PageModel::page_match_standard() {
    double W, H;
    page_get_size(&W, &H);
    if (W == 0 || H == 0)
        return;
    int found = PAGE_STANDARD_CUSTOM;
    // Rows 0 and 1 have no size of their own, so the search starts at 2 and ends at the row
    // without a name. Both sides must agree within 0.1 percent: A4 from millimetres is 8.2677 wide
    // and still matches a typed 8.27. Portrait and landscape are separate rows, so a turned page
    // finds its own.
    for (int i = 2; page_standard_sizes[i].name; i++) {
        const PageStandardSize &r = page_standard_sizes[i];
        const double rw = metric ? r.width_mm / PAGE_MM_PER_INCH : r.width_in;
        const double rh = metric ? r.height_mm / PAGE_MM_PER_INCH : r.height_in;
        if (std::fabs(rw - W) / W < 0.001 && std::fabs(rh - H) / H < 0.001) {
            found = i;
            break;
        }
    }
    f_.set_menu("standard", found);
}

void PageModel::all_borders_zero() {
    page_set_top_border(0);
    page_set_bottom_border(0);
    page_set_left_border(0);
    page_set_right_border(0);
}

void PageModel::page_size_changed() {
    double W, H;
    page_get_size(&W, &H);
    if (!(W > 0) || !(H > 0)) {
        f_.warning("An invalid page dimension has been entered, please try again.", false);
        return;
    }
    // In mode 1 the page size is a result and not an input, so a typed size changes nothing else.
    const int m = mode();
    if (m == 1)
        return;
    page_match_standard();
    if (m == 2) {
        double cw, ch;
        pagesize_get_scale();
        page_content_size(&cw, &ch);
        if (cw > W || ch > H) {
            f_.warning("In the \"Auto Vary: Borders\" mode the new page size is smaller than that "
                       "possible for the current scale.\n\nThe scale has been adjusted to "
                       "compensate for this",
                       true);
            // The borders are zeroed first because page_max_scale counts the whole page, while
            // page_recompute in mode 2 subtracts the borders; otherwise the two would give
            // different scales.
            all_borders_zero();
            page_set_scale(page_max_scale());
            page_recompute();
        }
    } else {
        page_set_scale(page_max_scale());
        page_recompute();
    }
    page_fix_borders();
    f_.redraw();
}

// The row is used as an index unchecked, so the caller must keep it in range. Rows with a size of
// 0 leave the page as it is.
void PageModel::set_standard_size(int row) {
    const PageStandardSize &r = page_standard_sizes[row];
    const double w = metric ? r.width_mm / PAGE_MM_PER_INCH : r.width_in;
    const double h = metric ? r.height_mm / PAGE_MM_PER_INCH : r.height_in;
    if (w != 0)
        page_set_width(w);
    if (h != 0)
        page_set_height(h);
}

void PageModel::page_standard_chosen(int row) {
    // Row 25 is the last with a size; the one after it is the null row that ends the table.
    if (row == PAGE_STANDARD_CUSTOM || row < 0 || row > 25)
        return;
    if (row == PAGE_STANDARD_FIT_TO_HARDCOPY) {
        page_fit_to_hardcopy();
        return;
    }
    const int m = mode();
    set_standard_size(row);
    page_match_standard();
    // Mode 0 refits the scale to the new page. Mode 2 keeps the scale while the contents still fit
    // and only then lets the borders vary. The other modes leave the work to page_recompute.
    if (m == 0) {
        page_set_scale(page_max_scale());
        page_recompute();
    } else if (m == 2) {
        double W, H, cw, ch;
        page_get_size(&W, &H);
        pagesize_get_scale();
        page_content_size(&cw, &ch);
        if (cw > W || ch > H) {
            f_.warning("In the \"Auto Vary: Borders\" mode the new page size is smaller than that "
                       "possible for the current scale.\n\nThe scale has been adjusted to "
                       "compensate for this",
                       true);
            all_borders_zero();
            page_set_scale(page_max_scale());
            page_recompute();
        }
    } else
        page_recompute();
    page_fix_borders();
    f_.redraw();
}

void PageModel::page_fit_to_hardcopy() {
    const int m = mode();
    if (m == 1)
        return;
    const Hardcopyinfo *h = f_.hardcopy();
    double gw, gh;
    page_ground_size(&gw, &gh);
    // Besides an absent device, this stops contents of zero size, by which the height of a roll
    // page is divided below.
    if (!h || gw == 0 || gh == 0)
        return;
    const bool across = h->MaximumDotsAcross != 0 && h->DotsPerInchAcross != 0;
    const bool down = h->MaximumDotsDown != 0 && h->DotsPerInchDown != 0;
    double W, H;
    page_get_size(&W, &H);
    // Dots over dots per inch give inches: 2400 dots at 300 per inch make 8. A side the device
    // does not limit keeps its entered size, except on a roll, where 36 inches of width with
    // contents of 1000 by 500 m give a height of 18.
    if (across)
        W = h->MaximumDotsAcross / h->DotsPerInchAcross;
    if (down)
        H = h->MaximumDotsDown / h->DotsPerInchDown;
    else if (across)
        H = W * gh / gw; // a roll device: the contents' aspect
    if (!std::isfinite(W) || !std::isfinite(H) || W <= 0 || H <= 0)
        return;
    page_set_width(W);
    page_set_height(H);
    page_match_standard();
    if (m == 0 || m == 2)
        all_borders_zero();
    if (m == 0)
        page_set_scale(page_max_scale());
    page_recompute();
    page_fix_borders();
    f_.redraw();
}

void PageModel::page_scale_changed() {
    // Must come before the field is read: the state still holds the scale from before the edit,
    // which a later notice can offer again.
    state.previous_scale = state.scale;
    const int m = mode();
    if (m == 1 || m == 2) {
        double top, bottom, left, right, gw, gh;
        page_get_borders(&top, &bottom, &left, &right);
        page_ground_size(&gw, &gh);
        if (!(pagesize_get_scale() > 0)) {
            f_.warning("Invalid Scale <= 0\nPlease Try Again", true);
            page_set_scale(0);
            if (m == 1)
                return; // the page size stays as shown
        }
    }
    // In these modes the scale is a result, so page_recompute replaces the typed value with the
    // fitted one whenever page and contents have a size.
    if (m == 0 || m == 3) {
        page_recompute();
        return;
    }
    double top, bottom, left, right, W, H, cw, ch;
    page_get_borders(&top, &bottom, &left, &right);
    page_get_size(&W, &H);
    pagesize_get_scale();
    page_content_size(&cw, &ch);
    // Mode 1 sizes the page around the contents. In mode 2, contents too large for the page make
    // page_recompute find a fitting scale; otherwise they move to the top left and the right and
    // bottom borders take the rest, so a width of 10 with contents of 7 gives a right border of 3.
    if (m == 1) {
        page_set_width(cw + left + right);
        page_set_height(ch + top + bottom);
    } else if (cw > W || ch > H) {
        page_recompute();
        return;
    } else {
        page_set_left_border(0);
        page_set_top_border(0);
        page_set_right_border(W - cw);
        page_set_bottom_border(H - ch);
    }
    f_.redraw();
}

void PageModel::border_notice(int which) {
    f_.ask("Border Specified is Too Large\nYou May Either Center the Contents\nor Set the "
           "Opposite Border to Zero",
           "Center", "Zero", [this, which](int choice) { border_chosen(which, choice); });
}

// The choice is made on the values as they are when the notice closes.
void PageModel::border_chosen(int which, int choice) {
    double W, H, cw, ch, top, bottom, left, right;
    page_get_borders(&top, &bottom, &left, &right);
    pagesize_get_scale();
    page_content_size(&cw, &ch);
    page_get_size(&W, &H);
    // Centring splits the spare room evenly; the second choice gives all of it to the changed
    // border and 0 to the opposite one.
    if (choice == 1) {
        if (which <= 1)
            top = bottom = (H - ch) / 2;
        else
            left = right = (W - cw) / 2;
    } else if (choice == 2) {
        switch (which) {
        case 0:
            top = H - ch;
            bottom = 0;
            break;
        case 1:
            top = 0;
            bottom = H - ch;
            break;
        case 3:
            left = W - cw;
            right = 0;
            break;
        default:
            left = 0;
            right = W - cw;
        }
    }
    // For both choices this confirms the values just set. With any other answer it cuts the typed
    // border to the room there is: a top border of 5 on a height of 11 with contents of 7 becomes
    // 4, and the bottom 0.
    page_border_adjust(which, W, H, cw, ch, &top, &bottom, &left, &right);
    page_set_top_border(top);
    page_set_bottom_border(bottom);
    page_set_left_border(left);
    page_set_right_border(right);
    f_.redraw();
}

// Reacts to one edited border according to the mode. Mode 2 gives the opposite border the rest or
// asks when the typed one is too large, mode 1 enlarges the page, and modes 0 and 3 check the
// borders against the page and then refit the scale.
void PageModel::border_change_notify(int which) {
    double top, bottom, left, right, cw, ch, W, H;
    page_get_borders(&top, &bottom, &left, &right);
    pagesize_get_scale();
    page_content_size(&cw, &ch);
    page_get_size(&W, &H);
    const int m = mode();
    if (m == 2) {
        const double set = which == 0 ? top : which == 1 ? bottom : which == 2 ? right : left;
        const bool too_large = which <= 1 ? set + ch > H : set + cw > W;
        if (too_large) {
            // Nothing more is done here: the notice's callback reads the values afresh and
            // finishes the change in border_chosen.
            border_notice(which);
            return;
        }
        page_border_adjust(which, W, H, cw, ch, &top, &bottom, &left, &right);
        page_set_top_border(top);
        page_set_bottom_border(bottom);
        page_set_left_border(left);
        page_set_right_border(right);
        page_recompute();
        f_.redraw();
        return;
    }
    if (m == 1) {
        if (W < cw + left + right)
            page_set_width(cw + left + right);
        if (H < ch + top + bottom)
            page_set_height(ch + top + bottom);
        page_recompute();
        f_.redraw();
        return;
    }
    const char *too_large =
        "Borders Larger than Page Size\nPlease Change Either the Border Sizes or the Page Mode";
    if (left + right >= W) {
        f_.warning(too_large, true);
        page_set_left_border(0);
        page_set_right_border(0);
    }
    if (top + bottom >= H) {
        f_.warning(too_large, true);
        page_set_top_border(0);
        page_set_bottom_border(0);
    }
    // The far border of the other direction is released, so that in mode 3 its room is available
    // when page_recompute fits the scale; page_fix_borders then gives it what the contents leave.
    if (which <= 1)
        page_set_right_border(0);
    else
        page_set_bottom_border(0);
    page_recompute();
    page_fix_borders();
    f_.redraw();
}

// Takes new contents into the model's own copy, which page_ground_size measures, so the extents
// must be stored before anything is recomputed. Mode 0 is left alone here; page_contents_from_zoom
// serves that mode.
void PageModel::page_contents_changed(const Dscoord &tl, const Dscoord &br) {
    const int m = mode();
    if (m == 0 || !alg_)
        return;
    alg_->pagesize.ContentExtents.TopLeftCorner = tl;
    alg_->pagesize.ContentExtents.BottomRightCorner = br;
    if (m == 2) {
        all_borders_zero();
        page_set_scale(page_max_scale());
        page_recompute();
        page_fix_borders();
    } else
        page_recompute();
    f_.redraw();
}

void PageModel::page_mode_changed(int m) {
    f_.set_menu("constraint", m);
    if (m == 1)
        all_borders_zero();
    page_recompute();
    f_.redraw();
}

void PageModel::page_max_scale_command() {
    all_borders_zero();
    // In mode 1 the page is first shrunk to the contents at the present scale, so with a positive
    // scale the maximum found for that page is the present scale again, up to rounding.
    if (mode() == 1) {
        double cw, ch;
        pagesize_get_scale();
        page_content_size(&cw, &ch);
        page_set_width(cw);
        page_set_height(ch);
    }
    page_set_scale(page_max_scale());
    page_recompute();
    page_fix_borders();
    f_.redraw();
}

// Only the two borders change, not the scale or the page: a width of 10 with contents of 7 gives
// 1.5 on both sides. The vertical version does the same with the heights.
void PageModel::page_centre_horizontally() {
    double W, H, cw, ch;
    page_get_size(&W, &H);
    pagesize_get_scale();
    page_content_size(&cw, &ch);
    page_set_left_border((W - cw) / 2);
    page_set_right_border((W - cw) / 2);
    f_.redraw();
}

void PageModel::page_centre_vertically() {
    double W, H, cw, ch;
    page_get_size(&W, &H);
    pagesize_get_scale();
    page_content_size(&cw, &ch);
    page_set_top_border((H - ch) / 2);
    page_set_bottom_border((H - ch) / 2);
    f_.redraw();
}

namespace {

// Metres per unit of the space, or 0 when it needs no conversion.
double metre_factor(const Algorithm *a) {
    const double f = a ? a->coordspace.unit_factor : 0;
    return std::isfinite(f) && f != 0 && f != 1 ? f : 0;
}

} // namespace

// Replaces the model's copy with one of the given algorithm and fills the form from it. The
// argument must not be the model's own copy, which is freed before the new one is made. Size,
// borders and scale are set before page_recompute, because that reads them back from the fields.
void PageModel::pagesize_load_alg(const Algorithm *algorithm) {
    if (!algorithm) {
        pagesize_load_defaults();
        return;
    }
    if (alg_)
        ef_algorithm(alg_);
    alg_ = nullptr;
    cp_algorithm(&alg_, algorithm);
    const PageSize &p = algorithm->pagesize;
    const int c = p.PageConstraint;
    // Modes outside 1 to 3 are taken as 0.
    f_.set_menu("constraint", c >= 1 && c <= 3 ? c : 0);
    if (p.PageWidth != 0 && p.PageHeight != 0) {
        page_set_width(p.PageWidth);
        page_set_height(p.PageHeight);
    } else {
        const int row = metric ? 3 : 0;
        f_.set_menu("standard", row);
        if (page_standard_sizes[row].width_in > 0)
            page_set_width(page_standard_sizes[row].width_in);
        if (page_standard_sizes[row].height_in > 0)
            page_set_height(page_standard_sizes[row].height_in);
    }
    page_set_top_border(p.TopBorder);
    page_set_bottom_border(p.BottomBorder);
    page_set_left_border(p.LeftBorder);
    page_set_right_border(p.RightBorder);
    // The stored scale is in coordinate units; the dialog shows it in metres, as apply takes it.
    const double factor = metre_factor(alg_);
    // With a unit of 0.3048 m a stored scale of 10000 is shown as 3048; pagesize_apply divides by
    // the same factor and gets 10000 back.
    page_set_scale(factor ? p.Scale * factor : p.Scale);
    pagesize_show_extents(&p.ContentExtents.TopLeftCorner, &p.ContentExtents.BottomRightCorner);
    show_background();
    page_recompute();
    // Comes after the recomputation, which in mode 1 may have changed the page size.
    page_match_standard();
    f_.redraw();
}

// Finds the contents shown in the current window; false when there is no window or a coordinate is
// not finite. The window hands over a copy of its algorithm, which is freed here.
bool PageModel::window_contents(Dscoord *tl, Dscoord *br) {
    Algorithm *copy = nullptr;
    Dscoord view_tl{}, view_br{};
    if (!f_.current_window(&copy, &view_tl, &view_br) || !copy)
        return false;
    // Unless the window shows a page under a constraint, the visible extents replace the copy's
    // corners, so the contents follow the present view.
    if (copy->pagesize.PageConstraint == 0 || copy->PageViewMode == 0) {
        copy->TopLeftCorner = view_tl;
        copy->BottomRightCorner = view_br;
    }
    double w = 0, h = 0;
    *tl = Dscoord{};
    *br = Dscoord{};
    page_set_rotated_contents_from_alg(copy, &tl->x, &tl->y, &br->x, &br->y, &w, &h);
    ef_algorithm(copy);
    return std::isfinite(tl->x) && std::isfinite(tl->y) && std::isfinite(br->x) &&
           std::isfinite(br->y);
}

void PageModel::page_contents_from_zoom() {
    if (mode() != 0 || !alg_)
        return;
    Dscoord tl, br;
    if (!window_contents(&tl, &br))
        return;
    alg_->pagesize.ContentExtents.TopLeftCorner = tl;
    alg_->pagesize.ContentExtents.BottomRightCorner = br;
    pagesize_show_extents(&tl, &br);
    all_borders_zero();
    page_recompute();
    page_fix_borders();
    f_.redraw();
}

void PageModel::page_snapshot() {
    Dscoord tl, br;
    if (!window_contents(&tl, &br))
        return;
    pagesize_show_extents(&tl, &br);
    page_contents_changed(tl, br);
}

void PageModel::pagesize_show_extents(const Dscoord *tl, const Dscoord *br) {
    const bool ll = alg_ && alg_->coordspace.coordinate_type == 3;
    auto show = [&](const char *field, const Dscoord *c, bool x) {
        char buf[400];
        // Without an algorithm or a corner the fields show brackets, which pagesize_read_extents
        // cannot parse and so reads as 0.
        if (!alg_ || !c)
            f_.set_text(field, x ? "(" : ")");
        else {
            snprintf(buf, sizeof buf, ll ? "%.10lf" : "%.3lf", x ? c->x : c->y);
            f_.set_text(field, buf);
        }
    };
    show("extents_tl_x", tl, true);
    show("extents_tl_y", tl, false);
    show("extents_br_x", br, true);
    show("extents_br_y", br, false);
}

void PageModel::pagesize_read_extents(Dscoord *tl, Dscoord *br) {
    *tl = Dscoord{};
    *br = Dscoord{};
    if (!alg_)
        return;
    auto read = [&](const char *field) {
        double v = 0;
        if (sscanf(f_.text(field).c_str(), "%lf", &v) != 1 || !std::isfinite(v))
            v = 0;
        return v;
    };
    tl->x = read("extents_tl_x");
    tl->y = read("extents_tl_y");
    br->x = read("extents_br_x");
    br->y = read("extents_br_y");
}

void PageModel::show_background() {
    if (alg_ && alg_->BackGroundColourSet) {
        f_.set_toggle("default_color", false);
        // Widens 8 bits to 16: 255 becomes 65535 and 128 becomes 32896. background_colour_chosen
        // turns both back into the same bytes.
        f_.set_colour("color", static_cast<uint16_t>(alg_->BackGroundColour[0] * 65535 / 255),
                      static_cast<uint16_t>(alg_->BackGroundColour[1] * 65535 / 255),
                      static_cast<uint16_t>(alg_->BackGroundColour[2] * 65535 / 255));
    } else {
        f_.set_toggle("default_color", true);
        f_.set_colour("color", 0, 0, 0);
    }
}

void PageModel::default_colour_notify() {
    if (alg_) {
        alg_->BackGroundColourSet = 0;
        memset(alg_->BackGroundColour, 0, 3);
        memset(alg_->StippleColour24, 255, 3);
    }
    f_.set_toggle("default_color", true);
    f_.set_colour("color", 0, 0, 0);
}

void PageModel::background_colour_chosen(uint16_t red, uint16_t green, uint16_t blue) {
    f_.set_toggle("default_color", false);
    if (!alg_)
        return;
    const uint16_t c[3] = {red, green, blue};
    // Narrowing rounds down, so 40000 becomes 155.
    for (int i = 0; i < 3; i++)
        alg_->BackGroundColour[i] = static_cast<uint8_t>(c[i] * 255u / 65535u);
    alg_->BackGroundColourSet = 1;
    // Weighted brightness from 0 to 255, the weights adding up to 256. The stipple colour is
    // chosen for contrast: pure green gives 149 and a black stipple, pure red gives 76 and a white
    // one.
    const unsigned lum = (77u * alg_->BackGroundColour[0] + 150u * alg_->BackGroundColour[1] +
                          29u * alg_->BackGroundColour[2]) /
                         256u;
    memset(alg_->StippleColour24, lum >= 128 ? 0 : 255, 3);
}

void PageModel::page_window_background(const Algorithm *window_algorithm) {
    if (!alg_ || !window_algorithm ||
        memcmp(window_algorithm->BackGroundColour, alg_->BackGroundColour, 3) == 0)
        return;
    memcpy(alg_->BackGroundColour, window_algorithm->BackGroundColour, 3);
    f_.set_colour("color", static_cast<uint16_t>(alg_->BackGroundColour[0] * 65535 / 255),
                  static_cast<uint16_t>(alg_->BackGroundColour[1] * 65535 / 255),
                  static_cast<uint16_t>(alg_->BackGroundColour[2] * 65535 / 255));
}

// Resets only the stored state; the form's fields and the model's copy are not touched.
void PageModel::reset_state() {
    state = PageSetupState{};
    state.pc_printing = f_.pc_printing_preference();
}

void PageModel::pagesize_load_defaults() {
    f_.set_menu("constraint", 0);
    const int row = metric ? 3 : 0;
    f_.set_menu("standard", row);
    if (page_standard_sizes[row].width_in > 0)
        page_set_width(page_standard_sizes[row].width_in);
    if (page_standard_sizes[row].height_in > 0)
        page_set_height(page_standard_sizes[row].height_in);
    // The copy is kept but its contents are emptied, in step with the extent fields, which are
    // cleared below.
    if (alg_)
        alg_->pagesize.ContentExtents = Extents{};
    page_set_scale(0);
    pagesize_show_extents(nullptr, nullptr);
    f_.set_toggle("default_color", true);
    f_.set_colour("color", 0, 0, 0);
    page_recompute();
    page_match_standard();
    f_.redraw();
}

// Writes the page set-up to the target: the mode, size and borders from the form, the scale in
// coordinate units, and the page's extents worked out from the contents and borders. Only page
// set-up, background and stipple colours change in the target, and nothing does when the model has
// no algorithm.
void PageModel::pagesize_apply(Algorithm *target) {
    if (!target || !alg_)
        return;
    PageSize p = alg_->pagesize;
    p.PageConstraint = mode();
    page_get_size(&p.PageWidth, &p.PageHeight);
    page_get_borders(&p.TopBorder, &p.BottomBorder, &p.LeftBorder, &p.RightBorder);
    const double factor = metre_factor(alg_);
    p.Scale = pagesize_get_scale();
    if (factor)
        p.Scale /= factor;
    const Dscoord tl = p.ContentExtents.TopLeftCorner, br = p.ContentExtents.BottomRightCorner;
    const CoordSpace &cs = alg_->coordspace;
    if (cs.rotation != 0) {
        Algorithm *copy = nullptr;
        // The rotated page is worked out on a temporary copy and only its extents are taken over;
        // if copying fails, the extents the model had stay.
        if (cp_algorithm(&copy, alg_) == 0 && copy) {
            copy->pagesize = p;
            double w = 0, h = 0;
            page_set_rotated_page_from_delta(copy, &w, &h);
            p.PageExtents = copy->pagesize.PageExtents;
            ef_algorithm(copy);
        }
    } else if (cs.projection && strcmp(cs.projection, "GEODETIC") == 0 && cs.coordinate_type == 2) {
        const double cw = p.PageWidth - p.LeftBorder - p.RightBorder;
        const double ch = p.PageHeight - p.TopBorder - p.BottomBorder;
        // Coordinate units per inch of contents, measured from the extents instead of the scale: 2
        // units across 8 inches give 0.25, so a left border of 1 inch moves the page's edge out by
        // 0.25. Contents of no width or height give 0 and so no shift.
        const double kx = cw != 0 ? (br.x - tl.x) / cw : 0;
        const double ky = ch != 0 ? (tl.y - br.y) / ch : 0;
        p.PageExtents.TopLeftCorner.x = tl.x - kx * p.LeftBorder;
        p.PageExtents.TopLeftCorner.y = tl.y + ky * p.TopBorder;
        p.PageExtents.BottomRightCorner.x = br.x + kx * p.RightBorder;
        p.PageExtents.BottomRightCorner.y = br.y - ky * p.BottomBorder;
    } else {
        // Turns a border in inches into coordinate units with the scale already divided by the
        // unit factor: 1 inch at a scale of 5000 is about 127 units.
        auto d = [&](double v) { return p.Scale * v / PAGE_INCHES_PER_METRE; };
        p.PageExtents.TopLeftCorner.x = tl.x - d(p.LeftBorder);
        p.PageExtents.BottomRightCorner.x = br.x + d(p.RightBorder);
        // In these coordinate types y grows upwards, so the top border is added and the bottom one
        // subtracted; in the others y grows downwards and the signs swap.
        if (cs.coordinate_type == 2 || cs.coordinate_type == 3) {
            p.PageExtents.TopLeftCorner.y = tl.y + d(p.TopBorder);
            p.PageExtents.BottomRightCorner.y = br.y - d(p.BottomBorder);
        } else {
            p.PageExtents.TopLeftCorner.y = tl.y - d(p.TopBorder);
            p.PageExtents.BottomRightCorner.y = br.y + d(p.BottomBorder);
        }
    }
    cp_pagesize_noalloc(&target->pagesize, &p);
    target->BackGroundColourSet = alg_->BackGroundColourSet;
    memcpy(target->BackGroundColour, alg_->BackGroundColour, 3);
    memcpy(target->StippleColour24, alg_->StippleColour24, 3);
}
