// Loops and nesting of virtual datasets, per thread.

#include "vds_guard.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"

#include <algorithm>
#include <vector>

namespace kestrum::algorithms {

namespace {
// Keeps two per-thread records, a stack of names being opened and a depth counter, which scoped
// guards raise and lower. OpeningGuard pushes a name and pops it on destruction;
// read_guarded_header consults the same stack before it reads a header, while NestingGuard counts
// separately.
thread_local std::vector<std::string> t_opening;
thread_local int t_depth = 0;

bool being_opened(const std::string &name) {
    return std::any_of(t_opening.begin(), t_opening.end(), [&name](const std::string &o) {
        return KSS_strcasecmp(o.c_str(), name.c_str()) == 0;
    });
}
} // namespace

OpeningGuard::OpeningGuard(const char *name) : name_(name ? name : "") {
    if (name_.empty()) {
        entered_ = true;
        name_.clear();
        return;
    }
    if (being_opened(name_) || static_cast<int>(t_opening.size()) >= kMaxVirtualNesting) {
        name_.clear();
        return;
    }
    t_opening.push_back(name_);
    entered_ = true;
}

OpeningGuard::~OpeningGuard() {
    // pop_back removes the last name pushed, so guards must be destroyed on their own thread in
    // reverse order of construction.
    if (entered_ && !name_.empty())
        t_opening.pop_back();
}

NestingGuard::NestingGuard() {
    ++t_depth;
}

NestingGuard::~NestingGuard() {
    --t_depth;
}

// The constructor has already counted this level, so the 32nd guard is allowed and the 33rd is
// not.
bool NestingGuard::allowed() const {
    return t_depth <= kMaxVirtualNesting;
}

int read_guarded_header(DatasetHeader **header, const char *path) {
    *header = nullptr;
    if (path != nullptr && being_opened(path)) {
        std::string text =
            std::string("The Virtual Dataset \"") + path + "\" is self referential\n";
        return kss_error::dataset_message(text.c_str());
    }
    if (static_cast<int>(t_opening.size()) >= kMaxVirtualNesting)
        return kss_error::too_many_virtual_dataset_levels(kMaxVirtualNesting);
    return eg_dshdr(header, path);
}

} // namespace kestrum::algorithms
