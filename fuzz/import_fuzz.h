#pragma once
// What the import readers' fuzz targets share: the input as a read-only stream, a bound on the
// grids they fill so that a header's honest but large size does not exhaust the fuzzer, and a
// run of a whole import program.

#include "kestrum/util/options.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace import_fuzz {

constexpr int64_t kMaxFuzzCells = 1 << 20;

// The fuzzer's bytes as a stream (a scratch byte for empty input, which fmemopen refuses).
class Stream {
  public:
    Stream(const uint8_t *data, size_t size) {
        static char empty = 0;
        file_ = size ? fmemopen(const_cast<uint8_t *>(data), size, "r") : fmemopen(&empty, 1, "r");
        if (file_ && !size)
            std::fgetc(file_);
    }
    ~Stream() {
        if (file_)
            std::fclose(file_);
    }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;
    FILE *get() const { return file_; }

  private:
    FILE *file_ = nullptr;
};

inline bool small_enough(int64_t lines, int64_t cells) {
    return lines > 0 && cells > 0 && lines * cells <= kMaxFuzzCells;
}

// Runs an import program's main function on these words, its option scan started afresh and its
// own messages about options off.
template <class Main> int run_main(Main main, std::vector<std::string> words) {
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    ksm_optind = 1;
    ksm_opterr = 0;
    return main(static_cast<int>(words.size()), argv.data());
}

} // namespace import_fuzz
