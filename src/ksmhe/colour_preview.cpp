/*
 * Turns gamma values into three 256-entry tables and recolours a small generated picture through
 * them. GammaState holds the values together with the texts and slider positions that display
 * them. A slider or text edit just stores values, raises the changed flag and restarts the timer;
 * the tables and the picture follow when timer() is called. Entering and resetting rebuild at
 * once. The owner may leave either callback empty, and it is then skipped.
 */
#include "colour_preview.h"

#include "kestrum/engine/colour.h"
#include "kestrum/platform/console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ksmhe {

// The number at the start counts and what follows it is ignored: "2.2x" gives 2.2, "abc" and "inf"
// give 1.0, "9" gives 5.0.
double gamma_from_text(const std::string &text) {
    const char *start = text.c_str();
    char *end = nullptr;
    double v = std::strtod(start, &end);
    if (end == start || !std::isfinite(v))
        v = 1.0;
    return std::clamp(v, 0.0, 5.0);
}

int32_t gamma_slider(double gamma) {
    return static_cast<int32_t>(std::trunc(gamma * 1000.0));
}

// The table must hold last + 1 bytes, and last may not exceed 255 for the entries to fit.
void build_gamma_table(uint8_t *table, int32_t last, double gamma, int debug) {
    const double g = gamma == 0.0 ? 0.0001 : gamma;
    for (int32_t i = 0; i <= last; ++i) {
        // The divisor is last + 1, so the input never reaches 1. With last 255 and gamma 1, entry
        // 128 is 0.5 * 255 + 0.5 = 128, but entry 255 is trunc(254.504) = 254.
        const double v =
            std::trunc(std::pow(static_cast<double>(i) / (last + 1), 1.0 / g) * last + 0.5);
        table[i] = static_cast<uint8_t>(v >= 0.0 ? std::min<double>(last, v) : 0.0);
    }
    if (debug > 2) {
        FILE *err = ksm_ReturnStdErr();
        std::fprintf(err, "Gamma table (%d entries/%f gamma):\n", last, g);
        for (int32_t i = 0; i <= last; ++i)
            std::fprintf(err, "%d,", table[i]);
        std::fprintf(err, "\n");
        std::fflush(err);
    }
}

Rgb24 preview_base() {
    Rgb24 img;
    img.width = img.height = kPreviewSize;
    img.bytes.resize(kPreviewSize * kPreviewSize * 3);
    for (int r = 0; r < kPreviewSize; ++r)
        for (int c = 0; c < kPreviewSize; ++c) {
            uint8_t *p = &img.bytes[(r * kPreviewSize + c) * 3];
            // The casts below lose nothing: the largest value is 13 * 19 = 247 and the largest hue
            // 12 * 19 = 228.
            const int value = (r < 15 ? 13 : 12) * c;
            hsv_to_rgb(static_cast<uint8_t>(12 * r), 255, static_cast<uint8_t>(value), &p[0], &p[1],
                       &p[2]);
        }
    return img;
}

Rgb24 preview_through(const Rgb24 &base, const std::array<std::array<uint8_t, 256>, 3> &tables) {
    Rgb24 img = base;
    for (size_t i = 0; i < img.bytes.size(); ++i)
        img.bytes[i] = tables[i % 3][base.bytes[i]];
    return img;
}

Rgb24 enlarge_blocks(const Rgb24 &source, int32_t width, int32_t height, bool swap_outer) {
    Rgb24 img;
    // An empty side yields a picture without bytes and keeps the divisions by n below away from
    // zero.
    if (width <= 0 || height <= 0 || source.width <= 0 || source.height <= 0)
        return img;
    img.width = width;
    img.height = height;
    img.bytes.resize(static_cast<size_t>(width) * height * 3);
    // Source index of every device column and row.
    auto blocks = [](int32_t device, int32_t n) {
        std::vector<int32_t> index;
        index.reserve(device);
        for (int32_t s = 0; s < n; ++s) {
            // The remainder goes to the first indices: 50 device columns for 20 source columns
            // give the first ten 3 each and the other ten 2 each. With fewer device columns than
            // source columns, say 5 for 20, the first five get one each and the rest do not
            // appear.
            const int32_t span = device / n + (s < device % n ? 1 : 0);
            index.insert(index.end(), span, s);
        }
        return index;
    };
    const std::vector<int32_t> col = blocks(width, source.width);
    const std::vector<int32_t> row = blocks(height, source.height);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t *s =
                &source.bytes[(static_cast<size_t>(row[y]) * source.width + col[x]) * 3];
            uint8_t *d = &img.bytes[(static_cast<size_t>(y) * width + x) * 3];
            d[0] = swap_outer ? s[2] : s[0];
            d[1] = s[1];
            d[2] = swap_outer ? s[0] : s[2];
        }
    return img;
}

void GammaState::restart() const {
    if (restart_timer)
        restart_timer();
}

// Keeps value, text and slider of one entry in step. The text rounds while the slider truncates:
// 1.2346 shows as "1.235" with the slider at 1234, and gamma_ keeps the full value.
void GammaState::put(int index, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    gamma_[index] = v;
    texts_[index] = buf;
    sliders_[index] = gamma_slider(v);
}

void GammaState::rebuild() {
    // Only the three colours have tables; entry 3, the common gamma, is just a displayed value.
    for (int i = 0; i < 3; ++i)
        build_gamma_table(tables_[i].data(), 255, gamma_[i], debug);
    if (show)
        show(preview_through(base_, tables_));
}

void GammaState::enter(double red, double green, double blue) {
    // The base picture must exist before rebuild() sends it through the tables.
    base_ = preview_base();
    set_from_record(red, green, blue);
    rebuild();
}

void GammaState::set_from_record(double red, double green, double blue) {
    put(0, red);
    put(1, green);
    put(2, blue);
    // Equal gammas of 2.2 show 2.2 as the common value; 2.2, 2.2 and 2.0 show 1.0, and the three
    // colours keep their own values.
    put(3, red == green && green == blue ? red : 1.0);
    changed_ = true;
    restart();
}

void GammaState::slider(GammaItem item, int32_t value) {
    restart();
    const double v = value / 1000.0;
    const int index = static_cast<int>(item);
    if (item == GammaItem::all) {
        for (int i = 0; i < 4; ++i)
            put(i, v);
    } else {
        // The slider position is stored as given. put() would multiply the quotient by 1000 again,
        // and truncation could then lose one. The common entry stays as it was.
        gamma_[index] = v;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3f", v);
        texts_[index] = buf;
        sliders_[index] = value;
    }
    changed_ = true;
}

void GammaState::text(GammaItem item, const std::string &text) {
    restart();
    const double v = gamma_from_text(text);
    if (item == GammaItem::all) {
        for (int i = 0; i < 4; ++i)
            put(i, v);
    } else {
        put(static_cast<int>(item), v);
    }
    changed_ = true;
}

void GammaState::reset() {
    for (int i = 0; i < 4; ++i)
        put(i, 1.0);
    rebuild();
}

void GammaState::timer() {
    // Without a waiting change the call costs nothing; the flag drops only after the rebuild.
    if (!changed_)
        return;
    rebuild();
    changed_ = false;
}

} // namespace ksmhe
