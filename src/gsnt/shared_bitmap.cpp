// Compositing a page into the window's shared bitmap.

#include "shared_bitmap.h"

#include "kestrum/platform/shared_memory.h"
#include "kestrum/util/dib.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace gsnt {

namespace {

// Scales an 8-bit channel into a mask's bits.
uint32_t channel(uint8_t value, uint32_t mask) {
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const uint32_t top = mask >> shift; // all ones
    return ((static_cast<uint32_t>(value) * top + 127) / 255) << shift;
}

bool contiguous(uint32_t mask) {
    if (mask == 0)
        return false;
    const uint32_t m = mask >> std::countr_zero(mask);
    return (m & (m + 1)) == 0;
}

} // namespace

SharedBitmap::~SharedBitmap() {
    if (object_)
        win32_close_shared_object(object_, view_);
}

std::string SharedBitmap::open(const std::string &name) {
    object_ = win32_open_shared_object(name.c_str());
    if (!object_)
        return "no shared bitmap " + name;
    view_ = static_cast<uint8_t *>(win32_map_shared_object(object_));
    if (!view_)
        return "cannot map shared bitmap " + name;
    const uint64_t size = ksm_shared_object_size(object_);
    KsmBitmapInfoHeader h{};
    if (size < sizeof h)
        return "shared bitmap too small";
    memcpy(&h, view_, sizeof h);
    if (h.biSize != sizeof h || h.biPlanes != 1 || h.biWidth <= 0 || h.biHeight == 0 ||
        h.biHeight == INT32_MIN)
        return "shared bitmap header not understood";
    bits_ = h.biBitCount;
    if (bits_ != 1 && bits_ != 4 && bits_ != 8 && bits_ != 16 && bits_ != 24 && bits_ != 32)
        return "shared bitmap depth not supported";
    width_ = h.biWidth;
    top_down_ = h.biHeight < 0;
    height_ = top_down_ ? -h.biHeight : h.biHeight;
    row_bytes_ = dib_row_size(width_, bits_);
    const uint64_t table = 4ULL * dib_num_colors(bits_);
    const uint64_t offset = sizeof h + table;
    if (offset + static_cast<uint64_t>(row_bytes_) * static_cast<uint64_t>(height_) > size)
        return "shared bitmap larger than its memory";
    rows_ = view_ + offset;

    if (bits_ == 16) {
        if (h.biCompression == 3) {
            memcpy(masks_, view_ + sizeof h, sizeof masks_);
            for (uint32_t m : masks_)
                if (!contiguous(m) || (m >> 16) != 0)
                    return "shared bitmap colour masks not understood";
        } else if (h.biCompression == 0) {
            masks_[0] = 0x7c00;
            masks_[1] = 0x03e0;
            masks_[2] = 0x001f;
        } else {
            return "shared bitmap compression not supported";
        }
    } else if (h.biCompression != 0) {
        return "shared bitmap compression not supported";
    }
    if (bits_ <= 8) {
        const uint32_t most = 1u << bits_;
        const uint32_t used = h.biClrUsed == 0 ? most : h.biClrUsed;
        if (used > most)
            return "shared bitmap colour table too long";
        const uint8_t *q = view_ + sizeof h;
        for (uint32_t i = 0; i < used; ++i, q += 4) {
            palette_.push_back(q[2]); // quads are blue, green, red, 0
            palette_.push_back(q[1]);
            palette_.push_back(q[0]);
        }
    }
    return "";
}

int SharedBitmap::nearest_index(const uint8_t *rgb) {
    const uint32_t colour = (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | rgb[2];
    if (colour == last_colour_)
        return last_index_;
    int best = 0;
    long best_distance = -1;
    for (size_t i = 0; i + 2 < palette_.size(); i += 3) {
        long d = 0;
        for (int c = 0; c < 3; ++c) {
            const long e = long{palette_[i + static_cast<size_t>(c)]} - rgb[c];
            d += e * e;
        }
        if (best_distance < 0 || d < best_distance) {
            best_distance = d;
            best = static_cast<int>(i / 3);
        }
    }
    last_colour_ = colour;
    last_index_ = best;
    return best;
}

// A cell of the 16-bit and palette depths (composite writes 24 and 32 bits itself).
void SharedBitmap::put(uint8_t *row, int x, const uint8_t *rgb) {
    const size_t ux = static_cast<size_t>(x);
    switch (bits_) {
    case 16: {
        const uint32_t v =
            channel(rgb[0], masks_[0]) | channel(rgb[1], masks_[1]) | channel(rgb[2], masks_[2]);
        row[2 * ux] = static_cast<uint8_t>(v & 0xff); // little-endian words
        row[2 * ux + 1] = static_cast<uint8_t>(v >> 8);
        break;
    }
    default: { // 1, 4 or 8 bits a cell, the leftmost cell in the high bits
        const int index = nearest_index(rgb);
        const size_t bit = ux * static_cast<size_t>(bits_);
        const int shift = 8 - bits_ - static_cast<int>(bit % 8);
        const uint8_t mask = static_cast<uint8_t>(((1u << bits_) - 1) << shift);
        uint8_t &b = row[bit / 8];
        b = static_cast<uint8_t>((b & ~mask) | ((static_cast<unsigned>(index) << shift) & mask));
        break;
    }
    }
}

void SharedBitmap::composite(const PageView &page) {
    if (!rows_ || !page.pixels)
        return;
    const int w = std::min(page.width, width_);
    const int h = std::min(page.height, height_);
    if (w <= 0 || h <= 0)
        return;
    // Most rows of an overlay are blank: one comparison with a white row skips them.
    white_.resize(3 * static_cast<size_t>(w), 255);
    for (int y = 0; y < h; ++y) {
        const uint8_t *src = page.pixels + static_cast<size_t>(y) * page.row_bytes;
        if (memcmp(src, white_.data(), white_.size()) == 0)
            continue;
        const int target = top_down_ ? y : height_ - 1 - y;
        uint8_t *row = rows_ + static_cast<size_t>(target) * row_bytes_;
        if (bits_ == 32) {
            for (int x = 0; x < w; ++x, src += 3, row += 4)
                if (painted(src))
                    row[0] = src[2], row[1] = src[1], row[2] = src[0], row[3] = 0;
        } else if (bits_ == 24) {
            for (int x = 0; x < w; ++x, src += 3, row += 3)
                if (painted(src))
                    row[0] = src[2], row[1] = src[1], row[2] = src[0];
        } else {
            for (int x = 0; x < w; ++x)
                if (painted(src + 3 * static_cast<size_t>(x)))
                    put(row, x, src + 3 * static_cast<size_t>(x));
        }
        if (page.writable)
            memset(page.writable + static_cast<size_t>(y) * page.row_bytes, 255, white_.size());
    }
}

} // namespace gsnt
