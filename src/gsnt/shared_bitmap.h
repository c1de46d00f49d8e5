#pragma once
// The window's memory bitmap in named shared memory, into which gsnt composites what a page
// has painted: the 40-byte information header, the colour table (palette depths) or the three
// colour masks (16 bits), then the pixel rows, each padded to 4 bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct KsmSharedObject;

namespace gsnt {

// A page as gsnt's device holds it: rows from the top, three bytes (red, green, blue) a cell.
struct PageView {
    const uint8_t *pixels = nullptr;
    int width = 0, height = 0;
    size_t row_bytes = 0;
    // The same page, when composite is to take what it transfers off it (its rows made white
    // again), so that the next composite brings only what was drawn since: a map item is not
    // stamped into the picture again by every item drawn after it.
    uint8_t *writable = nullptr;
};

// A cell no PostScript has painted is white: the page starts white and the overlay keeps only
// the other cells (the link colour set-up keeps the colours it draws off pure white).
inline bool painted(const uint8_t *rgb) {
    return rgb[0] != 255 || rgb[1] != 255 || rgb[2] != 255;
}

class SharedBitmap {
  public:
    SharedBitmap() = default;
    ~SharedBitmap();
    SharedBitmap(const SharedBitmap &) = delete;
    SharedBitmap &operator=(const SharedBitmap &) = delete;

    // Opens and checks the bitmap; an empty text, or why it cannot be drawn into.
    std::string open(const std::string &name);
    // Writes every painted cell of the page into the bitmap, the page's top-left cell on the
    // bitmap's; cells outside either are left alone. A writable page is left white.
    void composite(const PageView &page);

  private:
    void put(uint8_t *row, int x, const uint8_t *rgb);
    int nearest_index(const uint8_t *rgb);

    KsmSharedObject *object_ = nullptr;
    uint8_t *view_ = nullptr;
    int width_ = 0, height_ = 0, bits_ = 0;
    bool top_down_ = true;
    size_t row_bytes_ = 0;
    uint8_t *rows_ = nullptr;
    uint32_t masks_[3] = {0, 0, 0}; // 16 bits: red, green, blue
    std::vector<uint8_t> palette_;  // palette depths: red, green, blue per entry
    std::vector<uint8_t> white_;    // a blank page row
    uint32_t last_colour_ = 0xffffffff;
    int last_index_ = 0;
};

} // namespace gsnt
