#pragma once
// One transform evaluated value by value: the look-up-table builders and the transform node share
// it, so a table entry and a cell transformed on the generic path agree.

#include "kestrum/engine/transforms.h"
#include "kestrum/records/transform.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace kestrum::engine {

struct TransformEval {
    int32_t type = 0;
    const TransInterval *intervals = nullptr;
    int32_t interval_count = 0;
    double rate_or_shift = 0, scale = 0, offset = 0; // scaled parameters

    // Linear values past the last interval keep their value.
    double operator()(double v) const {
        switch (type) {
        case Transform_Linear: {
            const int32_t i = find_interval(intervals, interval_count, v);
            return i < interval_count ? v * intervals[i].slope + intervals[i].intercept : v;
        }
        case Transform_Exponential:
            return scale * std::exp(rate_or_shift * v) + offset;
        case Transform_Logarithmic:
            return scale * std::log(v + rate_or_shift) + offset;
        default:
            return v;
        }
    }
};

// The evaluator of a transform and the interval table it points into (kept in `storage`).
TransformEval make_transform_eval(const Transform *t, std::vector<TransInterval> &storage);
// Fills `storage` with the interval table of a Linear transform.
void interval_table(const Transform *t, std::vector<TransInterval> &storage);

// A double as a byte: NaN and values below 0 give 0, values above 255 give 255.
inline uint8_t clamp_byte(double v) {
    if (!(v > 0))
        return 0;
    return v >= 255 ? uint8_t{255} : static_cast<uint8_t>(v);
}

} // namespace kestrum::engine
