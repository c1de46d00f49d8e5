#pragma once
// The four plane files and the description file of the CMYK separation filters: prefix + ".cdat",
// ".mdat", ".ydat", ".kdat" (one byte a dot, lines top first) and ".cmyk" (text).

#include "hc/stream.h"

#include <cstdint>
#include <string>

namespace kestrum::hc {

class CmykFiles {
  public:
    explicit CmykFiles(const Io &io) : io_(io) {}
    // Removes every file unless keep() was called.
    ~CmykFiles();
    CmykFiles(const CmykFiles &) = delete;
    CmykFiles &operator=(const CmykFiles &) = delete;

    // Announces and creates the five files and writes the description (its text, then `extra`).
    // False after "%s: Unable to create output file %s\n" (the files made so far are removed).
    bool create(const std::string &prefix, int32_t width, int32_t height, const std::string &extra);
    // Writes one line of each plane, cyan first. A short write is told and remembered.
    void write_line(const uint8_t *const planes[4], size_t width);
    // Closes the files: true when every write and close succeeded; the files then stay.
    bool finish();

  private:
    const Io &io_;
    std::string names_[5];
    int fds_[5] = {-1, -1, -1, -1, -1};
    bool failed_ = false;
    bool keep_ = false;
};

} // namespace kestrum::hc
