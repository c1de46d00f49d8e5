#pragma once
// Virtual datasets show algorithms that may show other virtual datasets, and a file can come
// round again. The thread's algorithms being opened or set up are remembered so that a loop is
// reported instead of followed, and nesting has a limit.

#include "kestrum/records/dshdr.h"

#include <string>

namespace kestrum::algorithms {

// Virtual datasets nest no deeper than this.
constexpr int kMaxVirtualNesting = 32;

// Marks a named algorithm as being opened by this thread for its scope; entered() is false when
// it already was (or the name is empty: an algorithm without a file cannot come round again).
class OpeningGuard {
  public:
    explicit OpeningGuard(const char *name);
    ~OpeningGuard();
    OpeningGuard(const OpeningGuard &) = delete;
    OpeningGuard &operator=(const OpeningGuard &) = delete;
    bool entered() const { return entered_; }

  private:
    std::string name_;
    bool entered_ = false;
};

// One more level of nesting for its scope; allowed() is false past the limit.
class NestingGuard {
  public:
    NestingGuard();
    ~NestingGuard();
    NestingGuard(const NestingGuard &) = delete;
    NestingGuard &operator=(const NestingGuard &) = delete;
    bool allowed() const;
};

// eg_dshdr of an absolute path, refused with error 49 ("... is self referential") when an
// algorithm of that path is being set up further out, or 43 past the nesting limit.
int read_guarded_header(DatasetHeader **header, const char *path);

} // namespace kestrum::algorithms
