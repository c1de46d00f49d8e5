// Look-up tables and interval tables of transforms, and the text of a curve.

#include "transform_eval.h"

#include "kestrum/platform/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kestrum::engine {

// Turns a transform into line segments, into 256-entry tables or into readable text. The
// normalised points of a Linear transform become segments in real units here, and
// make_transform_eval ties these, or the scaled parameters of a curve, to one evaluator. The table
// builders run that evaluator over 256 inputs while their local storage keeps the segments alive.
// For a null transform or an unmapped type they return 0 and leave the caller's table as it was.
void interval_table(const Transform *t, std::vector<TransInterval> &out) {
    out.clear();
    const LinearDef *def = transform_lineardef(t);
    if (def == nullptr || def->Points == nullptr)
        return;
    const double in_min = t->MinimumInputValue, in_range = t->MaximumInputValue - in_min;
    const double out_min = t->MinimumOutputValue,
                 out_range = t->MaximumOutputValue - t->MinimumOutputValue;
    for (int32_t i = 0; i + 1 < def->NumberOfPoints; ++i) {
        const TransformPoint &p1 = def->Points[i], &p2 = def->Points[i + 1];
        // Points sharing an x span no width and would divide by zero in the slope, so a vertical
        // step adds no interval.
        if (!(p2.x > p1.x))
            continue;
        TransInterval iv;
        iv.end = in_min + in_range * p2.x;
        // With input 0 to 100, output 0 to 10 and points (0,0), (0.5,1), (1,1), the first interval
        // ends at 50 with slope 0.2 and intercept 0; the second ends at 100 with slope 0 and
        // intercept 10.
        iv.slope = ((p2.y - p1.y) * out_range) / (in_range * (p2.x - p1.x));
        iv.intercept = out_range * p1.y + out_min - (in_range * p1.x + in_min) * iv.slope;
        out.push_back(iv);
    }
}

// The result borrows the memory of `storage`, which must outlive it and stay unchanged. The
// transform must not be null; the table builders check that first.
TransformEval make_transform_eval(const Transform *t, std::vector<TransInterval> &storage) {
    TransformEval e;
    e.type = t->Type;
    if (t->Type == Transform_Linear) {
        interval_table(t, storage);
        // Taken after the table is filled, because growing the vector may move its elements.
        e.intervals = storage.data();
        e.interval_count = static_cast<int32_t>(storage.size());
    } else if (const ExpDef *x = transform_expdef(t)) {
        e.rate_or_shift = x->AScaled;
        e.scale = x->BScaled;
        e.offset = x->CScaled;
    } else if (const LogDef *l = transform_logdef(t)) {
        e.rate_or_shift = l->AScaled;
        e.scale = l->BScaled;
        e.offset = l->CScaled;
    }
    return e;
}

} // namespace kestrum::engine

using namespace kestrum::engine;

namespace {

bool mapped_type(const Transform *t) {
    return t != nullptr && (t->Type == Transform_Linear || t->Type == Transform_Exponential ||
                            t->Type == Transform_Logarithmic);
}

// Byte i clamped to the input limits that a byte can hold.
double clamped_byte_input(const Transform *t, int i) {
    // The lower limit rounds up and the upper one down, so both are whole bytes inside the range:
    // limits 10.2 and 200.7 give 11 and 200. The upper limit is applied last and wins when no byte
    // fits between them.
    const double lo = std::max(std::ceil(t->MinimumInputValue), 0.0);
    const double hi = t->MaximumInputValue < 0
                          ? 0.0
                          : static_cast<double>(clamp_byte(std::min(t->MaximumInputValue, 255.0)));
    double v = i;
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    return v;
}

} // namespace

extern "C" {

// Binary search for the first interval whose end is not below the value, so the table must ascend
// by end. With ends 50 and 100, the value 50 gives 0, 50.1 gives 1 and 101 gives the count, 2.
// Values below the first interval also give 0.
int32_t find_interval(const TransInterval *table, int32_t count, double value) {
    const TransInterval *end = table + count;
    const TransInterval *hit = std::lower_bound(
        table, end, value, [](const TransInterval &iv, double v) { return iv.end < v; });
    return static_cast<int32_t>(hit - table);
}

int setup_UINT8_to_UINT8_lut(const Transform *t, uint8_t *table) {
    if (!mapped_type(t))
        return 0;
    std::vector<TransInterval> storage;
    const TransformEval eval = make_transform_eval(t, storage);
    // Rounding comes before clamp_byte, which cuts off fractions: 99.6 is stored as 100.
    for (int i = 0; i < 256; ++i)
        table[i] = clamp_byte(std::round(eval(clamped_byte_input(t, i))));
    return 0;
}

int calc_transform_lut(const Transform *t, uint8_t *table) {
    return setup_UINT8_to_UINT8_lut(t, table);
}

// Entries keep their fractions and may lie outside 0 to 255.
int setup_UINT8_to_double_lut(const Transform *t, double *table) {
    if (!mapped_type(t))
        return 0;
    std::vector<TransInterval> storage;
    const TransformEval eval = make_transform_eval(t, storage);
    for (int i = 0; i < 256; ++i)
        table[i] = eval(clamped_byte_input(t, i));
    return 0;
}

int setup_double_to_UINT8_lut(const Transform *t, uint8_t *table) {
    if (!mapped_type(t))
        return 0;
    std::vector<TransInterval> storage;
    const TransformEval eval = make_transform_eval(t, storage);
    const double range = t->MaximumInputValue - t->MinimumInputValue;
    // Spreads the entries evenly so that 0 and 255 fall on the input limits; with limits 0 and
    // 510, entry 10 holds the result for 20. A lookup has to scale its value the same way.
    for (int i = 0; i < 256; ++i)
        table[i] = clamp_byte(eval(t->MinimumInputValue + i * range / 255));
    return 0;
}

// The caller owns the block returned in `table`. Without intervals the pointer is null and the
// count 0.
int setup_interval_info(const Transform *t, TransInterval **table, int32_t *count) {
    std::vector<TransInterval> storage;
    interval_table(t, storage);
    *count = static_cast<int32_t>(storage.size());
    *table = nullptr;
    if (!storage.empty()) {
        const size_t bytes = storage.size() * sizeof(TransInterval);
        *table = static_cast<TransInterval *>(malloc_or_die(bytes));
        std::memcpy(*table, storage.data(), bytes);
    }
    return 0;
}

// The buffer must hold 128 bytes. The scaled parameters are printed, the same ones the evaluator
// uses.
char *trans_to_str(char *buffer, const Transform *t) {
    if (const ExpDef *x = transform_expdef(t))
        std::snprintf(buffer, 128, "y = %.4lg * exp(%.4lg * x) + %.4lg", x->BScaled, x->AScaled,
                      x->CScaled);
    else if (const LogDef *l = transform_logdef(t))
        std::snprintf(buffer, 128, "y = %.4lg * log(x + %.4lg) + %.4lg", l->BScaled, l->AScaled,
                      l->CScaled);
    else
        std::strcpy(buffer, "trans_to_str: Wrong type of transform");
    return buffer;
}

} // extern "C"
