#pragma once
// A transform taking over a copy of a histogram kept elsewhere.

#include "kestrum/records/transform.h"

namespace kestrum_ng {

// Gives `t` its own copy of `h`, in place of the histogram it had; `t` keeps its old one when
// the copy cannot be made.
inline void adopt_histogram_copy(Transform *t, const Histogram *h) {
    Histogram *copy = nullptr;
    if (cp_histogram(&copy, h) == 0 && copy != nullptr) {
        copy->next = nullptr;
        if (t->histogram != nullptr)
            ef_histogram(t->histogram);
        t->histogram = copy;
    }
}

} // namespace kestrum_ng
