#pragma once
// The four plane files and the description file of the CMYK separation filters: prefix + ".cdat",
// ".mdat", ".ydat", ".kdat" (one byte a dot, lines top first) and ".cmyk" (text).

#include "hc/stream.h"

#include <cstdint>
#include <string>
#include <vector>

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
    // The line of plane i (0 cyan, 1 magenta, 2 yellow, 3 black): width bytes.
    uint8_t *plane(int i) { return planes_[i].data(); }
    // Writes the line of each plane, cyan first. A short write is told and remembered.
    void write_line();
    // Closes the files: true when every write and close succeeded; the files then stay.
    bool finish();

  private:
    const Io &io_;
    std::string names_[5];
    int fds_[5] = {-1, -1, -1, -1, -1};
    std::vector<uint8_t> planes_[4];
    bool failed_ = false;
    bool keep_ = false;
};

} // namespace kestrum::hc
