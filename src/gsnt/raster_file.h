#pragma once
// The raster files of gsnt's rasterising mode, one page after another, rows from the top, each
// padded to 4 bytes: "raw24" holds four bytes a cell (an unused byte, then blue, green, red),
// "raw1" one bit a cell, set where the page is painted, the leftmost cell in the high bit.

#include "shared_bitmap.h"

#include <string>

namespace gsnt {

class RasterFile {
  public:
    RasterFile() = default;
    ~RasterFile();
    RasterFile(const RasterFile &) = delete;
    RasterFile &operator=(const RasterFile &) = delete;

    // Creates (or empties) the file; an empty text, or why it cannot be written.
    std::string open(const std::string &path, bool one_bit);
    // Appends a page; an empty text, or why it failed.
    std::string write_page(const PageView &page);

  private:
    int fd_ = -1;
    bool one_bit_ = false;
    std::string path_;
};

} // namespace gsnt
