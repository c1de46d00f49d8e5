// Transforms shaped by histograms: clip points, equalisation to a flat or Gaussian output,
// combination of two curves, the estimated output histogram and histogram matching.

#include "transform_eval.h"
#include "transform_points.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/algorithm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace kestrum::engine;

namespace {

// The work tables of equalisation are shared by the process, as callers expect of them.
double g_cumulative[256], g_mapped[256], g_gauss[256];

// Requires a histogram that is present and current, with a separate error for each failure.
int check_histogram(const Transform *t) {
    if (t->histogram == nullptr)
        return kss_error::no_histogram();
    if (t->histogram->out_of_date)
        return kss_error::histogram_out_of_date();
    return 0;
}

// Uses the running share of cells as the curve, so crowded input ranges are stretched and sparse
// ones squeezed. With `full` set, `points` is ignored and a curve of 256 points is built and then
// thinned.
int equalise(Transform *t, int32_t points, int32_t full, bool gaussian, double mean, double sd) {
    if (t->Type != Transform_Linear)
        return kss_error::piecewise_linear_required();
    if (int rc = check_histogram(t))
        return rc;
    const Histogram &h = *t->histogram;
    std::vector<TransformPoint> p;
    // The lock covers all use of the shared tables, including the reads through `y` that fill `p`.
    // The checks that can return early come before it, so no return leaves it held.
    ksm_mutex_begin(&csect);
    const double in_range = static_cast<double>(h.NrOfCells) - h.CellsBelowMin - h.CellsAboveMax;
    double sum = 0;
    for (int k = 0; k < 256; ++k) {
        sum += h.Bins[k];
        // When no cell lies within the limits, the table is filled with zeros instead of dividing
        // by zero.
        g_cumulative[k] = in_range > 0 ? sum / in_range : 0;
    }
    const double *y = g_cumulative;
    if (gaussian) {
        double total = 0;
        for (int k = 0; k < 256; ++k) {
            const double u = k / 255.0 - mean;
            // Sums the Gaussian density over the 256 levels. Dividing by the final total later
            // makes the last share exactly 1, even when the mean and deviation push part of the
            // bell outside 0 to 1.
            total += std::exp(-u * u / (2 * sd * sd)) / (std::sqrt(2 * M_PI) * sd);
            g_gauss[k] = total;
        }
        double inverse[256];
        // Inverts the Gaussian's running share by searching for the level whose share is nearest
        // to d / 255. The strict comparison keeps the lowest level on a tie.
        for (int d = 0; d < 256; ++d) {
            int best = 0;
            double best_gap = HUGE_VAL;
            for (int k = 0; k < 256; ++k) {
                const double gap = std::fabs(g_gauss[k] / total - d / 255.0);
                if (gap < best_gap) {
                    best_gap = gap;
                    best = k;
                }
            }
            inverse[d] = best / 255.0;
        }
        // Each bin goes to the level at which the Gaussian has the same running share. A share of
        // 0.5 looks up entry 127, which for a mean of 0.5 lies near the middle of the output.
        for (int k = 0; k < 256; ++k)
            g_mapped[k] = inverse[std::clamp(static_cast<int>(g_cumulative[k] * 255), 0, 255)];
        y = g_mapped;
    }
    if (full) {
        p.push_back({0, 0});
        for (int j = 1; j <= 254; ++j)
            p.push_back({j / 255.0, y[j]});
        p.push_back({1, 1});
    } else {
        points = std::max(points, 2);
        p.push_back({0, 0});
        // The inner points are evenly spaced, with the ends fixed at (0, 0) and (1, 1). Five
        // points read bins 64, 128 and 192 for x = 0.25, 0.5 and 0.75.
        for (int32_t i = 1; i <= points - 2; ++i)
            p.push_back({static_cast<double>(i) / (points - 1), y[256 * i / (points - 1)]});
        p.push_back({1, 1});
    }
    ksm_mutex_end(&csect);
    // `p` holds copies of the values, so the lock is no longer needed here.
    set_points(t, p);
    if (full)
        trans_scrap_lines(t);
    return 0;
}

// The curve of a Linear transform over normalised limits [0, 1].
double normalised(const std::vector<TransInterval> &table, double x) {
    const int32_t i = find_interval(table.data(), static_cast<int32_t>(table.size()), x);
    // When the search yields no interval, x passes through unchanged.
    return i < static_cast<int32_t>(table.size()) ? x * table[i].slope + table[i].intercept : x;
}

// Builds the interval table as if both limits were 0 to 1, so that one curve's output can be fed
// straight into the next. The limits are changed on a local copy, not on `t`.
std::vector<TransInterval> unit_table(const Transform *t) {
    Transform unit = *t;
    unit.MinimumInputValue = unit.MinimumOutputValue = 0;
    unit.MaximumInputValue = unit.MaximumOutputValue = 1;
    std::vector<TransInterval> table;
    interval_table(&unit, table);
    return table;
}

} // namespace

extern "C" {

// Finds the fractions of the input range at which the given percentage of in-range cells has been
// passed from each end. The outputs are written only when the histogram is usable.
int calc_clip_points(const Transform *t, double percentage, double *low_x, double *high_x) {
    if (int rc = check_histogram(t))
        return rc;
    const Histogram &h = *t->histogram;
    // Of 1000 cells in range, 1 percent gives 10. If the first three bins are needed to reach 10,
    // the low point is 3 / 255; if the last three are, k stops at 253 and the high point is 252 /
    // 255. Zero percent consumes no bins and gives 0 and 1.
    const auto n = static_cast<int64_t>(
        (static_cast<double>(h.NrOfCells) - h.CellsBelowMin - h.CellsAboveMax) * percentage / 100);
    int64_t sum = 0;
    int consumed = 0;
    while (consumed < 256 && sum < n)
        sum += h.Bins[consumed++];
    *low_x = consumed / 255.0;
    sum = 0;
    int k = 256;
    while (k > 0 && sum < n)
        sum += h.Bins[--k];
    *high_x = (k - 1) / 255.0;
    // When the cells kept lie in a bin or two, or more than half are clipped off each end, the
    // points would meet or cross: both lie halfway between.
    if (*low_x > *high_x)
        *low_x = *high_x = (*low_x + *high_x) / 2;
    return 0;
}

int autoclip_trans(Transform *t, double percentage) {
    if (t->Type != Transform_Linear)
        return kss_error::piecewise_linear_required();
    double low = 0, high = 1;
    if (int rc = calc_clip_points(t, percentage, &low, &high))
        return rc;
    // Everything below the low point goes to 0 and everything above the high point to 1, with a
    // straight ramp between.
    set_points(t, {{0, 0}, {low, 0}, {high, 1}, {1, 1}});
    return 0;
}

int histogram_equalise(Transform *t, int32_t points, int32_t full) {
    return equalise(t, points, full, false, 0, 1);
}

// The mean and deviation are on the 0 to 1 scale of the output. The deviation is used as a
// divisor, so it must not be zero.
int gaussian_equalise(Transform *t, int32_t points, int32_t full, double mean, double sd) {
    return equalise(t, points, full, true, mean, sd);
}

// Samples second(first(x)) at 500 evenly spaced positions and thins the outcome. The result takes
// its input and output limits from the first transform. Its points are replaced only after all
// sampling is done, so it may be the same object as either operand.
int combine_two_trans(Transform *result, const Transform *first, const Transform *second) {
    if (result->Type != Transform_Linear || first->Type != Transform_Linear ||
        second->Type != Transform_Linear)
        return kss_error::piecewise_linear_required();
    const std::vector<TransInterval> a = unit_table(first), b = unit_table(second);
    std::vector<TransformPoint> p(500);
    for (int i = 0; i < 500; ++i) {
        const double x = i == 499 ? 1.0 : i / 499.0;
        p[static_cast<size_t>(i)] = {x, normalised(b, normalised(a, x))};
    }
    // The ends are pinned to 0 and 1 whatever the two curves give there.
    p.front().y = 0;
    p.back().y = 1;
    result->MinimumInputValue = first->MinimumInputValue;
    result->MaximumInputValue = first->MaximumInputValue;
    result->MinimumOutputValue = first->MinimumOutputValue;
    result->MaximumOutputValue = first->MaximumOutputValue;
    set_points(result, p);
    trans_scrap_lines(result);
    return 0;
}

// Compares the curve's height at its two ends and ignores what lies between. The left height is
// that of the last point with x below 0.005, the right one that of the first point in the closing
// run above 0.995. An end without such a point counts as 0 on the left and 1 on the right.
int trans_is_decreasing(const Transform *t) {
    if (t == nullptr || t->Type != Transform_Linear)
        return 0;
    const std::vector<TransformPoint> p = points_of(t);
    double a = 0, b = 1;
    for (const TransformPoint &q : p)
        if (q.x < 0.005)
            a = q.y;
    size_t i = p.size();
    while (i > 0 && p[i - 1].x > 0.995)
        --i;
    if (i < p.size())
        b = p[i].y;
    return a > b ? 1 : 0;
}

void calc_approx_output_histogram(const Transform *t, Histogram *out) {
    if (out == nullptr)
        return;
    if (t == nullptr || !histogram_current(t)) {
        // With no return value, the estimate reports failure by marking the output histogram out
        // of date.
        out->out_of_date = 1;
        return;
    }
    if (t->Type == Transform_HistogramOnly) {
        cp_histogram_noalloc(out, t->histogram);
        return;
    }
    if (t->Type != Transform_Linear && t->Type != Transform_Exponential &&
        t->Type != Transform_Logarithmic) {
        out->out_of_date = 1;
        return;
    }
    const Histogram &in = *t->histogram;
    const bool linear = t->Type == Transform_Linear;
    const std::vector<TransformPoint> p = points_of(t);
    double rate_or_shift = 0, scale = 0, offset = 0;
    if (const ExpDef *e = transform_expdef(t)) {
        rate_or_shift = e->AScaled, scale = e->BScaled, offset = e->CScaled;
    } else if (const LogDef *l = transform_logdef(t)) {
        rate_or_shift = l->AScaled, scale = l->BScaled, offset = l->CScaled;
    }
    // Linear curves are evaluated on the 0 to 1 scale of their points, the other two in real input
    // and output values with their scaled coefficients.
    const double start = linear ? 0 : t->MinimumInputValue;
    const double step = linear ? 1.0 / 256 : (t->MaximumInputValue - t->MinimumInputValue) / 256;
    const double base = linear ? 0 : t->MinimumOutputValue;
    const double width = linear ? 1.0 / 256 : (t->MaximumOutputValue - t->MinimumOutputValue) / 256;
    auto curve = [&](double x) {
        if (linear)
            return points_at(p, x);
        if (t->Type == Transform_Exponential)
            return scale * std::exp(rate_or_shift * x) + offset;
        return scale * std::log(x + rate_or_shift) + offset;
    };
    auto bin_of = [&](double y) {
        const double b = std::floor((y - base) / width);
        // A value exactly at the top limit would fall into bin 256, so it is put into the last
        // bin.
        return b >= 256 ? 255.0 : b;
    };
    int32_t bins[256] = {};
    double position = start;
    double y0 = curve(position), b0 = bin_of(y0);
    for (int i = 0; i < 256; ++i) {
        const double next = position + step;
        const double y1 = curve(next), b1 = bin_of(y1);
        const int32_t c = in.Bins[i];
        // An input bin whose two edges land in the same output bin passes on all its cells at
        // once, with values beyond the ends gathered into the first or last bin.
        if (b0 == b1) {
            bins[static_cast<int>(std::clamp(b0, 0.0, 255.0))] += c;
        } else {
            const double lo = std::min(y0, y1), hi = std::max(y0, y1);
            // Otherwise the cells are spread evenly between the two output values, which must
            // differ because their bins do. With 100 cells over a stretch from 0.5 to 2.5 bins,
            // bins 0, 1 and 2 get 25, 50 and 25.
            const double d = c / (hi - lo);
            const double first = std::min(b0, b1) - 2, last = std::max(b0, b1) + 2;
            double lower = first * width + base;
            for (double k = first; k <= last; k += 1, lower += width) {
                if (k < 0 || k > 255)
                    continue;
                // Bins the stretch does not touch give a negative or zero part and add nothing.
                // Rounding down can lose a few cells, so the total is counted again from the
                // output bins below.
                const double part =
                    std::floor(d * (std::min(hi, lower + width) - std::max(lo, lower)));
                if (part > 0)
                    bins[static_cast<int>(k)] += static_cast<int32_t>(part);
            }
        }
        position = next;
        y0 = y1;
        b0 = b1;
    }
    out->next = nullptr;
    out->TransformID = static_cast<int32_t>(0xdeadbeefu);
    out->MinimumValue = t->MinimumOutputValue;
    out->MaximumValue = t->MaximumOutputValue;
    out->CellsBelowMin = out->CellsAboveMax = 0;
    out->NrOfCells = 0;
    for (int k = 0; k < 256; ++k) {
        out->Bins[k] = bins[k];
        out->NrOfCells += bins[k];
    }
    out->out_of_date = 0;
}

int trans_hist_match(Algorithm *a, Stream *layer) {
    Transform *reference = nullptr;
    for (Transform *t = layer ? layer->transforms : nullptr; t != nullptr; t = t->next)
        if (t->Type != Transform_HistogramOnly)
            reference = t;
    // The reference is the layer's last transform that is not histogram-only. A null layer ends
    // here too, so `layer` can be used freely further on.
    if (reference == nullptr || !histogram_current(reference))
        return -1;
    Histogram output{};
    // The following transform's histogram counts the reference's real output, so it is preferred,
    // and the estimate serves when it is absent or stale.
    if (histogram_current(reference->next))
        cp_histogram_noalloc(&output, reference->next->histogram);
    else
        calc_approx_output_histogram(reference, &output);
    Transform *scratch = nullptr;
    df_transform(&scratch, Transform_Linear);
    // The scratch transform takes the reference's output as its input, so its input limits must be
    // the range that the copied histogram covers.
    scratch->MinimumInputValue = reference->MinimumOutputValue;
    scratch->MaximumInputValue = reference->MaximumOutputValue;
    scratch->MinimumOutputValue = reference->MinimumOutputValue;
    scratch->MaximumOutputValue = reference->MaximumOutputValue;
    ea_histogram(&scratch->histogram);
    cp_histogram_noalloc(scratch->histogram, &output);
    scratch->histogram->out_of_date = 0;
    Transform *inverse = nullptr;
    int matched = 0;
    // Equalising the scratch transform gives a curve from the reference's output to a flat
    // distribution, and undoing it leads from flat back to the reference. Each target is first
    // equalised to flat and then sent through that inverse, which gives it roughly the reference's
    // distribution.
    if (histogram_equalise(scratch, 128, 1) == 0 && eg_undo_trans(&inverse, scratch) == 0) {
        for (Surface *s = a ? a->surfaces : nullptr; s != nullptr; s = s->next)
            for (Stream *l = s->streams; l != nullptr; l = l->next) {
                // Layers of the same type are matched on every surface, not just on the
                // reference's own.
                if (l == layer || l->Type != layer->Type)
                    continue;
                Transform *target = nullptr;
                for (Transform *t = l->transforms; t != nullptr; t = t->next)
                    if (t->Type != Transform_HistogramOnly)
                        target = t;
                if (target == nullptr)
                    continue;
                if (target->Type != Transform_Linear)
                    df_transform_noalloc(target, Transform_Linear, 1, 1, 1);
                if (histogram_equalise(target, 128, 1) != 0)
                    continue;
                Transform *combined = nullptr;
                df_transform(&combined, Transform_Linear);
                if (combine_two_trans(combined, target, inverse) == 0) {
                    // The target keeps its own input limits and histogram, which still describe
                    // what comes in. It takes over the reference's output limits, and the
                    // histograms after it become stale.
                    set_points(target, points_of(combined));
                    target->MinimumOutputValue = reference->MinimumOutputValue;
                    target->MaximumOutputValue = reference->MaximumOutputValue;
                    if (target->next != nullptr)
                        mark_histograms_invalid(target->next, l);
                    matched = 1;
                }
                ef_transform(combined);
            }
    }
    ef_transform(inverse);
    ef_transform(scratch);
    // One matched layer is enough for success.
    return matched ? 0 : -1;
}

} // extern "C"
