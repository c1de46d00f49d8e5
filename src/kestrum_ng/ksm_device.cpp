// The bitmap section and the memory device of the renderer.

#include "kestrum_ng/ksm_device.h"

#include <cstring>

namespace {

int bytes_per_pixel(int depth) {
    return depth == 8 ? 1 : depth == 15 || depth == 16 ? 2 : depth == 24 ? 3 : 4;
}

uint32_t load(const uint8_t *p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

void store(uint8_t *p, int bytes, uint32_t v) {
    for (int i = 0; i < bytes; ++i, v >>= 8)
        p[i] = static_cast<uint8_t>(v);
}

// 0x00bbggrr of a stored pixel; `table` gives the colours of indices.
uint32_t decode(uint32_t v, int depth, const uint8_t (*table)[4]) {
    uint32_t r = 0, g = 0, b = 0;
    switch (depth) {
    case 8:
        b = table[v & 255][0], g = table[v & 255][1], r = table[v & 255][2];
        break;
    case 15:
        r = (v >> 10 & 31) << 3, g = (v >> 5 & 31) << 3, b = (v & 31) << 3;
        break;
    case 16:
        r = (v >> 11 & 31) << 3, g = (v >> 5 & 63) << 2, b = (v & 31) << 3;
        break;
    case 24:
        b = v & 255, g = v >> 8 & 255, r = v >> 16 & 255;
        break;
    default:
        r = v >> 16 & 255, g = v >> 8 & 255, b = v & 255;
        break;
    }
    return b << 16 | g << 8 | r;
}

// The nearest entry by squared distance, the first among equals.
uint32_t nearest(const uint8_t (*table)[4], uint32_t colour) {
    const int r = colour & 255, g = colour >> 8 & 255, b = colour >> 16 & 255;
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < 256; ++i) {
        const long dr = table[i][2] - r, dg = table[i][1] - g, db = table[i][0] - b;
        const long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d)
            best = i, best_d = d;
    }
    return static_cast<uint32_t>(best);
}

uint32_t encode(uint32_t colour, int depth, const uint8_t (*table)[4]) {
    const uint32_t r = colour & 255, g = colour >> 8 & 255, b = colour >> 16 & 255;
    switch (depth) {
    case 8:
        return nearest(table, colour);
    case 15:
        return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
    case 16:
        return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
    case 24:
        return r << 16 | g << 8 | b;
    default:
        return r << 16 | g << 8 | b;
    }
}

} // namespace

CKSMBitmapSection::CKSMBitmapSection(int w, int h, int d) : width(w), height(h), depth(d) {
    pixels.assign(static_cast<size_t>(Stride()) * static_cast<size_t>(Rows()), 0);
}

int CKSMBitmapSection::Stride() const {
    const int bytes = width > 0 ? width * bytes_per_pixel(depth) : 0;
    return (bytes + 3) / 4 * 4;
}

CKSMDeviceContext::~CKSMDeviceContext() = default;

CKSMMemoryDevice::CKSMMemoryDevice(int width, int height, int depth, bool describes)
    : m_pixels(width, -height, depth), m_describes(describes) {}

CKSMMemoryDevice::~CKSMMemoryDevice() = default;

void CKSMMemoryDevice::SetPalette(const KSMPaletteEntry *entries, bool available) {
    m_paletteAvailable = available;
    for (int i = 0; entries != nullptr && i < 256; ++i) {
        m_palette[i] = entries[i];
        m_pixels.colours[i][0] = entries[i].blue;
        m_pixels.colours[i][1] = entries[i].green;
        m_pixels.colours[i][2] = entries[i].red;
        m_pixels.colours[i][3] = 0;
    }
}

int CKSMMemoryDevice::BitsPerPixel() const {
    return m_pixels.depth == 15 ? 16 : m_pixels.depth;
}

KSMRect CKSMMemoryDevice::ClipBox() const {
    return KSMRect{0, 0, m_pixels.width, m_pixels.Rows()};
}

bool CKSMMemoryDevice::GetCurrentPalette(KSMPaletteEntry *entries) {
    if (!m_paletteAvailable)
        return false;
    std::memcpy(entries, m_palette, sizeof m_palette);
    return true;
}

uint32_t CKSMMemoryDevice::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_pixels.width || y >= m_pixels.Rows())
        return 0xFFFFFFFF;
    const int n = bytes_per_pixel(m_pixels.depth);
    return decode(load(m_pixels.Row(y) + x * n, n), m_pixels.depth, m_pixels.colours);
}

void CKSMMemoryDevice::SetPixel(int x, int y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= m_pixels.width || y >= m_pixels.Rows())
        return;
    const int n = bytes_per_pixel(m_pixels.depth);
    store(m_pixels.Row(y) + x * n, n, encode(colour, m_pixels.depth, m_pixels.colours));
}

bool CKSMMemoryDevice::DescribePixelFormat(int index, int &rgbBits) const {
    if (!m_describes || index != 1)
        return false;
    rgbBits = m_pixels.depth == 15 ? 15 : m_pixels.depth == 16 ? 16 : 24;
    return true;
}

void CKSMMemoryDevice::copy_pixel(int x, int y, const CKSMBitmapSection &source, int sx, int sy) {
    if (x < 0 || y < 0 || x >= m_pixels.width || y >= m_pixels.Rows() || sx < 0 || sy < 0 ||
        sx >= source.width || sy >= source.Rows())
        return;
    // Rows of a bottom-up source count from its last row.
    const int row = source.height < 0 ? sy : source.Rows() - 1 - sy;
    const int sn = bytes_per_pixel(source.depth), dn = bytes_per_pixel(m_pixels.depth);
    const uint8_t *from = source.Row(row) + sx * sn;
    uint8_t *to = m_pixels.Row(y) + x * dn;
    if (source.depth == m_pixels.depth) {
        std::memcpy(to, from, static_cast<size_t>(dn));
        return;
    }
    const uint32_t colour = decode(load(from, sn), source.depth, source.colours);
    store(to, dn, encode(colour, m_pixels.depth, m_pixels.colours));
}

bool CKSMMemoryDevice::BitBlt(int x, int y, int width, int height, const CKSMBitmapSection &source,
                              int sx, int sy) {
    if (width < 0 || height < 0)
        return false;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            copy_pixel(x + i, y + j, source, sx + i, sy + j);
    return true;
}

bool CKSMMemoryDevice::StretchBlt(int x, int y, int width, int height,
                                  const CKSMBitmapSection &source, int sx, int sy, int sw, int sh) {
    if (width < 0 || height < 0 || sw <= 0 || sh <= 0)
        return false;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
            copy_pixel(x + i, y + j, source, sx + static_cast<int>(int64_t{i} * sw / width),
                       sy + static_cast<int>(int64_t{j} * sh / height));
    return true;
}
