#pragma once
// The temporary file in which a filter assembles a whole print before it copies it to its output
// (band-sequential planes, printer planes): created with mkstemp in a directory the caller names
// (the user's private temporary directory), removed on every path.

#include "hc/stream.h"

#include <string>

namespace kestrum::hc {

class SpoolFile {
  public:
    explicit SpoolFile(const Io &io) : io_(io) {}
    ~SpoolFile();
    SpoolFile(const SpoolFile &) = delete;
    SpoolFile &operator=(const SpoolFile &) = delete;

    // False after "%s: Could not open temp file '%s'\n".
    bool create(const std::string &dir, const char *prefix);
    // Writes at a 64-bit offset. On failure the write helper's messages, the advice on space for
    // a file of `total` bytes, and false.
    bool write_at(int64_t offset, const void *data, size_t size, int64_t total);
    // Copies the file from its start to the output; false when a write fails.
    bool copy_out();
    // After a failed write_at: what was spooled is copied out, and the filter ends with 10.
    int failed_write() {
        copy_out();
        return 10;
    }
    // The end of a print: a status other than kOk as it stands, else the file copied out (0,
    // or 1 when a write fails).
    int finish(int status) { return status != kOk ? status : copy_out() ? kOk : 1; }
    const std::string &path() const { return path_; }

  private:
    const Io &io_;
    int fd_ = -1;
    bool sized_ = false;
    std::string path_;
};

} // namespace kestrum::hc
