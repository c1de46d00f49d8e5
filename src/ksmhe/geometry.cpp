// Device sizes, the strip grid, gamma, the white snap and the stereo shift.

#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ksmhe {

namespace {

bool usable_dots(double d) {
    return d >= 1.0 && d <= static_cast<double>(std::numeric_limits<int32_t>::max());
}

int32_t channel(uint32_t p, int shift) {
    return static_cast<int32_t>((p >> shift) & 0xFFu);
}

// Fills `gap` positions after `from` (in direction `step`) with colours stepping from a toward
// b, the last equal to b; per channel the difference splits into gap steps of d / gap and the
// remainder, given out one by one from the first step.
void fill_gap(uint32_t *result, int32_t n, int32_t from, int32_t step, int32_t gap, uint32_t a,
              uint32_t b) {
    int32_t value[3], q[3], r[3];
    for (int c = 0; c < 3; ++c) {
        const int shift = 16 - 8 * c;
        value[c] = channel(a, shift);
        const int32_t d = channel(b, shift) - value[c];
        q[c] = d / gap;
        r[c] = d % gap;
    }
    const uint32_t height = a & 0xFF000000u;
    for (int32_t k = 1; k <= gap; ++k) {
        for (int c = 0; c < 3; ++c) {
            value[c] += q[c];
            if (r[c] > 0) {
                ++value[c];
                --r[c];
            } else if (r[c] < 0) {
                --value[c];
                ++r[c];
            }
        }
        const int64_t pos = static_cast<int64_t>(from) + static_cast<int64_t>(step) * k;
        if (pos < 0 || pos >= n)
            continue;
        result[pos] = height | (static_cast<uint32_t>(value[0] & 0xFF) << 16) |
                      (static_cast<uint32_t>(value[1] & 0xFF) << 8) |
                      static_cast<uint32_t>(value[2] & 0xFF);
    }
}

} // namespace

bool compute_geometry(SizeRequest &q, Geometry &out) {
    out = Geometry{};
    const double w = q.extent_w, h = q.extent_h;
    if (!(w > 0.0) || !(h > 0.0) || !(q.dpi_across > 0.0) || !(q.dpi_down > 0.0))
        return false;
    if (q.max_across == 0) {
        const double r = h > w ? h / w : w / h;
        const double dots = std::trunc(q.output_inches * q.dpi_across * r + 0.5);
        if (!(dots >= 0.0 && dots <= std::numeric_limits<int32_t>::max()))
            return false;
        q.max_across = static_cast<int32_t>(dots);
    }
    const double page_w = q.max_across / q.dpi_across;
    const double page_h = q.max_down / q.dpi_down;
    double width = q.fit_page ? page_w : q.output_inches;
    double height = width * h / w;
    if (width == page_w && page_h > 0.0 && height > page_h) {
        width *= page_h / height;
        height = page_h;
    }
    out.width_inches = width;
    out.height_inches = height;
    if (q.forced_across != 0) {
        out.dots_across = q.forced_across;
        out.dots_down = q.forced_down;
        return q.forced_across > 0 && q.forced_down > 0;
    }
    const double across = std::floor(width * q.dpi_across + 0.5);
    const double down = std::floor(height * q.dpi_down + 0.5);
    if (!usable_dots(across) || !usable_dots(down))
        return false;
    out.dots_across = static_cast<int32_t>(across);
    out.dots_down = static_cast<int32_t>(down);
    return true;
}

StripGrid strip_grid(int32_t dots_across, int32_t dots_down, int32_t max_across, int32_t max_down,
                     bool single_strip) {
    StripGrid g;
    g.total_across = dots_across;
    g.total_down = dots_down;
    // A limit below 1 cannot cut anything: the whole width (or height) is one strip.
    if (single_strip || max_across <= 0 || max_across >= dots_across) {
        g.across = 1;
        g.full_width = dots_across;
    } else {
        g.across =
            static_cast<int32_t>((static_cast<int64_t>(dots_across) + max_across - 1) / max_across);
        g.full_width = max_across;
    }
    if (single_strip || max_down <= 0 || dots_down < max_down) {
        g.down = 1;
        g.full_height = dots_down;
    } else {
        g.down = static_cast<int32_t>((static_cast<int64_t>(dots_down) + max_down - 1) / max_down);
        g.full_height = max_down;
    }
    return g;
}

bool advance_strip(const StripGrid &g, StripCursor &c) {
    if (++c.across_index > g.across) {
        c.across_index = 1;
        ++c.down_index;
    }
    if (c.down_index > g.down)
        return false;
    c.x_offset = (c.across_index - 1) * g.full_width;
    c.y_offset = (c.down_index - 1) * g.full_height;
    c.last_column = c.across_index == g.across;
    c.last_row = c.down_index == g.down;
    c.dots_across = c.last_column ? g.total_across - (g.across - 1) * g.full_width : g.full_width;
    c.dots_down = c.last_row ? g.total_down - (g.down - 1) * g.full_height : g.full_height;
    return true;
}

GammaTables build_gamma(const std::array<double, 3> &gamma) {
    GammaTables t;
    if (gamma[0] == 1.0 && gamma[1] == 1.0 && gamma[2] == 1.0)
        return t;
    t.built = true;
    for (int c = 0; c < 3; ++c) {
        const double g = gamma[c] == 0.0 ? 0.0001 : gamma[c];
        for (int i = 0; i < 256; ++i) {
            const double v = std::trunc(255.0 * std::pow(i / 256.0, 1.0 / g) + 0.5);
            // NaN and infinities end at one of the ends.
            t.table[c][i] = static_cast<uint8_t>(v >= 0.0 ? std::min(255.0, v) : 0.0);
        }
    }
    return t;
}

void apply_gamma(const GammaTables &t, uint32_t *pixels, int32_t count) {
    if (!t.built)
        return;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        pixels[i] =
            (p & 0xFF000000u) | (static_cast<uint32_t>(t.table[0][(p >> 16) & 0xFF]) << 16) |
            (static_cast<uint32_t>(t.table[1][(p >> 8) & 0xFF]) << 8) | t.table[2][p & 0xFF];
    }
}

void white_snap(uint32_t *pixels, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        const bool fe = (r | 1u) == 0xFF && (g | 1u) == 0xFF && (b | 1u) == 0xFF;
        const bool fd =
            (r == 0xFD || r == 0xFF) && (g == 0xFD || g == 0xFF) && (b == 0xFD || b == 0xFF);
        if (fe || fd)
            pixels[i] = 0x00FFFFFFu;
    }
}

int passes_of(int32_t stereo, Pass out[2]) {
    switch (stereo) {
    case 1:
        out[0] = Pass::left_half;
        out[1] = Pass::right_half;
        return 2;
    case 2:
        out[0] = Pass::plain;
        out[1] = Pass::right_full;
        return 2;
    case 3:
        out[0] = Pass::left_full;
        out[1] = Pass::plain;
        return 2;
    default:
        out[0] = Pass::plain;
        return 1;
    }
}

bool is_eye(Pass p) {
    return p != Pass::plain;
}

void stereo_shift(Pass pass, const uint32_t *source, uint32_t *result, int32_t n, float zscale,
                  int32_t max_across) {
    if (n <= 0 || pass == Pass::plain)
        return;
    const float g = static_cast<float>(n) * zscale / static_cast<float>(max_across);
    const bool half = pass == Pass::left_half || pass == Pass::right_half;
    const bool left = pass == Pass::left_half || pass == Pass::left_full;
    const float limit = static_cast<float>(n) + 1.0f;
    auto shift_of = [&](uint32_t p) -> int32_t {
        const uint32_t h = p >> 24;
        if (h == 0)
            return 0;
        float v = static_cast<float>(h) * g + 0.5f;
        // A shift beyond the line moves the pixel out of it either way.
        if (std::isnan(v))
            v = 0.0f;
        v = std::clamp(v, -limit, limit);
        const auto s = static_cast<int32_t>(v);
        return half ? s / 2 : s;
    };
    const int32_t step = left ? 1 : -1;
    const int32_t first = left ? 0 : n - 1;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t i = first + step * k;
        const uint32_t p = source[i];
        if ((p >> 24) == 0) {
            result[i] = p;
            continue;
        }
        const int32_t s = shift_of(p);
        const int32_t pos = left ? i - s : i + s;
        if (pos >= 0 && pos < n)
            result[pos] = p;
        const int32_t nb = i + step;
        if (nb < 0 || nb >= n)
            continue;
        const int32_t gap = s - shift_of(source[nb]);
        if (gap >= 1)
            fill_gap(result, n, pos, step, gap, p, source[nb]);
    }
}

} // namespace ksmhe
