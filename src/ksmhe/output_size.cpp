/*
 * Converts between one output width in inches and the lengths, zoom, map scale and page counts
 * that stand for it. The free functions need only a SizeContext and a width; OutputSizeState keeps
 * both and calls them. An entry becomes a new width in w_, and refresh() then rebuilds the view's
 * texts from it, so the texts agree with each other. Handlers hold a guard while they work, and
 * the entry handlers return at once if one is already held.
 */
#include "output_size.h"

#include "geometry.h"

#include "rovuzu/vservices.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ksmhe {

const char *const kStereoLimitNotice = "Stereo output is limited to one page per image";

namespace {

std::string printf_text(const char *format, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

std::string length_text(const SizeContext &c, double inches) {
    char buf[64];
    if (c.millimetres)
        std::snprintf(buf, sizeof buf, "%.2lf %s", inches * 0.0254 * 1000.0, "mm");
    else
        std::snprintf(buf, sizeof buf, "%.2lf %s", inches, "in");
    return buf;
}

std::string pages_text(double inches, double dpi, int32_t max_dots) {
    // No length limit counts as one page, which also avoids dividing by zero. Otherwise 7.5 inches
    // at 300 dpi against 3000 dots gives 0.750.
    if (max_dots == 0)
        return "1.000";
    return printf_text("%.3lf", inches * dpi / max_dots);
}

} // namespace

// An extent of 1000 at 8.5 inches gives 4631.77: landscape cuts it to 4631, the other branch
// rounds it to 4632.
long map_scale(const SizeContext &c, double w) {
    double n;
    if (c.landscape)
        n = std::trunc(c.extent_w / (w * 0.0254));
    else
        n = std::trunc(c.extent_w / (static_cast<double>(static_cast<float>(w)) * 0.0254) + 0.5);
    // Not a number or beyond any sensible scale: the largest scale shown.
    if (!(n <= 1000000000.0))
        return 100000000;
    // The negated test above also stops NaN, which fails every comparison and would make this cast
    // undefined.
    return static_cast<long>(n);
}

SizeTexts size_texts(const SizeContext &c, double w) {
    SizeTexts t;
    const double ratio = c.extent_w != 0.0 ? c.extent_h / c.extent_w : 0.0;
    // In millimetres the width goes through the millimetre text's value and back.
    if (c.millimetres)
        w = (w * 0.0254 * 1000.0) / 1000.0 / 0.0254;
    const double hw = w * ratio;
    t.width = length_text(c, w);
    t.height = length_text(c, hw);
    char buf[64];
    const double zoom = c.page_width != 0.0 ? std::floor(w / c.page_width * 100.0 + 0.5) : 0.0;
    // The bound keeps the cast within int; a larger zoom, or NaN, shows as 0%.
    std::snprintf(buf, sizeof buf, "%d%%", std::fabs(zoom) < 2.0e9 ? static_cast<int>(zoom) : 0);
    t.zoom = buf;
    t.scale = vnumScribeLongFormatted(map_scale(c, w), vnumGetNormalFormat());
    // In landscape the picture's width runs down the device, so the two limits swap roles.
    if (c.landscape) {
        t.pages_down = pages_text(w, c.dpi_down, c.max_down);
        t.pages_across = pages_text(hw, c.dpi_across, c.max_across);
    } else {
        t.pages_across = pages_text(w, c.dpi_across, c.max_across);
        t.pages_down = pages_text(hw, c.dpi_down, c.max_down);
    }
    return t;
}

double width_or_default(const SizeContext &c, double w) {
    // NaN fails this test as well and gets the default.
    if (w > 0.0)
        return w;
    return c.have_algorithm ? c.page_width : 8.5;
}

double width_from_entry(const SizeContext &c, SizeItem item, double v) {
    const double wh = c.extent_h != 0.0 ? c.extent_w / c.extent_h : 0.0;
    double w = 0.0;
    switch (item) {
    case SizeItem::width:
        w = v;
        break;
    case SizeItem::height:
        w = wh * v;
        break;
    case SizeItem::pages_across:
        // Two pages of 2400 dots at 300 dpi make 16 inches. In landscape that is the picture's
        // height, so W/H turns it into the width.
        w = c.dpi_across != 0.0 ? c.max_across * v / c.dpi_across : 0.0;
        if (c.landscape)
            w *= wh;
        break;
    case SizeItem::pages_down:
        // Without a length limit max_down is 0, so the entry gives 0 and ends as the default
        // width.
        w = c.dpi_down != 0.0 ? c.max_down * v / c.dpi_down : 0.0;
        if (!c.landscape)
            w *= wh;
        break;
    }
    return width_or_default(c, w);
}

double width_from_scale_text(const SizeContext &c, const std::string &text) {
    // Text with no leading number reads as 0 and leads to the default width. For an extent of
    // 1000, "5000" gives 0.2 m, about 7.87 inches.
    const double n = std::atof(text.c_str());
    return width_or_default(c, n != 0.0 ? (c.extent_w / n) / 0.0254 : 0.0);
}

double width_from_zoom_text(const SizeContext &c, const std::string &text) {
    // Parsing stops at a percent sign: "150%" of an 8 inch page width gives 12.
    return width_or_default(c, std::strtod(text.c_str(), nullptr) / 100.0 * c.page_width);
}

double fit_to_page(const SizeContext &c, bool s, double w, bool keep_width) {
    if (!s)
        return keep_width || !c.have_algorithm ? w : c.page_width;
    if (!c.have_device || c.dpi_across == 0.0)
        return w;
    const double pa = c.max_across / c.dpi_across;
    if (c.max_down != 0 && c.dpi_down != 0.0) {
        const double pd = c.max_down / c.dpi_down;
        // If the height at full page width is too long, the height decides: a 100 by 200 extent on
        // an 8 by 10 inch page would be 16 high, so the width becomes 5.
        if (c.extent_w != 0.0 && c.extent_h * pa / c.extent_w > pd)
            return c.extent_w * pd / c.extent_h;
        return pa;
    }
    if (c.landscape && c.extent_h != 0.0)
        return c.extent_w * pa / c.extent_h;
    return pa;
}

bool zoom_available(const SizeContext &c) {
    return c.have_algorithm && c.planimetric;
}

bool scale_available(const SizeContext &c) {
    return zoom_available(c) && (c.page_constraint < 1 || c.page_constraint > 3);
}

bool stereo_page_limit(const SizeContext &c, double &w) {
    if (c.single_page || c.dpi_across <= 0.0)
        return false;
    // Rounding to whole dots lets an excess of less than half a dot pass.
    const double dots = std::floor(w * c.dpi_across + 0.5);
    if (c.max_across < dots) {
        w = c.max_across / c.dpi_across;
        return true;
    }
    return false;
}

int32_t page_count(const SizeContext &c, int32_t dots_across, int32_t dots_down) {
    return strip_grid(dots_across, dots_down, c.max_across, c.max_down, c.single_page).count();
}

void OutputSizeState::availability() {
    view_.zoom_items = zoom_available(c_);
    view_.scale_items = scale_available(c_);
}

void OutputSizeState::start(double w, bool fit) {
    w_ = w;
    if (w_ <= 0.0 && c_.have_algorithm) {
        view_.size_items = true;
        w_ = c_.page_width;
    }
    availability();
    if (fit) {
        fit_ = true;
        view_.page_from = true;
    }
    if (c_.have_algorithm && c_.have_device && recompute_grid)
        recompute_grid(w_);
    refresh();
}

void OutputSizeState::refresh() {
    if (!c_.have_algorithm)
        return;
    // Callers may already hold the guard; it is a counter, so this nested hold does not release
    // theirs.
    Hold hold(*this);
    // Runs once: later context changes reach the availability flags only through start() or
    // open_algorithm().
    if (!view_.size_items) {
        view_.size_items = true;
        availability();
    }
    view_.texts = size_texts(c_, w_);
    // The page set-up fixes the scale: its item stays empty.
    if (!view_.scale_items)
        view_.texts.scale.clear();
}

void OutputSizeState::edit(SizeItem item, double value) {
    if (busy_)
        return;
    Hold hold(*this);
    w_ = width_from_entry(c_, item, value);
    refresh();
}

void OutputSizeState::edit_zoom(const std::string &text) {
    if (busy_)
        return;
    Hold hold(*this);
    // Must come before the new width is set, because switching the fit off can reset w_ to the
    // page width.
    set_fit(false);
    w_ = width_from_zoom_text(c_, text);
    refresh();
}

void OutputSizeState::edit_scale(const std::string &text) {
    if (busy_)
        return;
    Hold hold(*this);
    set_fit(false);
    w_ = width_from_scale_text(c_, text);
    refresh();
}

void OutputSizeState::set_fit(bool s) {
    fit_ = s;
    view_.page_from = s;
    w_ = fit_to_page(c_, s, w_);
    // Runs after the fit, so the grid gets the new width, and before refresh(), so context changes
    // made by the callback show in the texts.
    if (s && c_.have_device && recompute_grid)
        recompute_grid(w_);
    refresh();
}

void OutputSizeState::fit_keeping_width(bool s) {
    fit_ = s;
    view_.page_from = s;
    w_ = fit_to_page(c_, s, w_, true);
    refresh();
}

void OutputSizeState::open_algorithm(const SizeContext &c) {
    // Replaces the device limits and preferences too, so the caller must pass a complete context.
    c_ = c;
    availability();
    w_ = c_.page_width;
    if (fit_)
        set_fit(true);
    else
        refresh();
}

bool OutputSizeState::stereo_limit() {
    if (!stereo_page_limit(c_, w_))
        return false;
    refresh();
    return true;
}

} // namespace ksmhe
