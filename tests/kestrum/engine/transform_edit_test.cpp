// Editing transforms: redundant points, steps, scrolling, limits, clipping, equalisation,
// combination, inversion, the estimated output histogram, curve fitting and transform lists.

#include "kestrum/engine/transforms.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"

#include "transform_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using kestrum_test::curve_transform;
using kestrum_test::linear_transform;
using kestrum_test::TransformPtr;
using Points = std::vector<std::pair<double, double>>;

// Reads the curve back as plain pairs. A transform without a linear definition gives an empty
// list, so a test that expected points fails on the size instead of reading through a null
// pointer.
Points points(const Transform *t) {
    Points out;
    const LinearDef *d = transform_lineardef(t);
    for (int i = 0; d != nullptr && i < d->NumberOfPoints; ++i)
        out.emplace_back(d->Points[i].x, d->Points[i].y);
    return out;
}

// The size check comes first because it guards the indexing below. A failed ASSERT leaves just
// this helper, so the calling test goes on with its next statement. The tolerance absorbs rounding
// in values such as 1/3 and 254/255.
void expect_points(const Transform *t, const Points &want) {
    const Points got = points(t);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-12) << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-12) << i;
    }
}

// A current histogram on the transform with the given bins.
void give_histogram(Transform *t, std::vector<std::pair<int, int>> bins, int below = 0,
                    int above = 0) {
    // The histogram is reached through the transform's own pointer, which this call fills in.
    // Errors relies on a transform having none until then.
    ea_histogram(&t->histogram);
    // Bins are assigned but the cell total is added up, so a bin listed twice would leave
    // NrOfCells larger than the sum of the bins.
    for (auto [bin, count] : bins) {
        t->histogram->Bins[bin] = count;
        t->histogram->NrOfCells += count;
    }
    t->histogram->CellsBelowMin = below;
    t->histogram->CellsAboveMax = above;
    // Cells outside the limits belong to the total too, although no bin holds them.
    t->histogram->NrOfCells += below + above;
}

TEST(TransformEdit, RedundantPoints) {
    const struct {
        Points in, out;
    } cases[] = {
        {{{0, 0}, {0.5, 0.5}, {1, 1}}, {{0, 0}, {1, 1}}},             // in line
        {{{0, 0}, {0.005, 0.004}, {1, 1}}, {{0, 0}, {1, 1}}},         // clustered
        {{{0, 0}, {0.5, 0.1}, {1, 1}}, {{0, 0}, {0.5, 0.1}, {1, 1}}}, // a real bend
        {{{0, 0}, {0, 0.5}, {1, 1}}, {{0, 0.5}, {1, 1}}},             // a leading jump
        {{{0, 0}, {1, 0.5}, {1, 1}}, {{0, 0}, {1, 0.5}}},             // a trailing jump
    };
    // The two jump cases show which of two points at the same x survives: at x = 0 the later one,
    // (0, 0.5), and at x = 1 the earlier one, (1, 0.5). In both it is the point next to the
    // sloping part of the curve.
    for (const auto &k : cases) {
        TransformPtr t(linear_transform(k.in, 0, 1, 0, 1));
        trans_scrap_lines(t);
        expect_points(t, k.out);
    }
}

TEST(TransformEdit, StepsAndScrolling) {
    // Starting from an exponential shows that stepping also replaces the type: points() would
    // return nothing if the transform had kept it.
    TransformPtr t(curve_transform(Transform_Exponential, 1, 1, 0, 0, 1));
    ASSERT_EQ(trans_step(t, nullptr, 4), 0);
    // Four steps are each a quarter wide, but their levels divide 0..1 by three so that the first
    // is 0 and the last is 1. Two points for each step give eight, with a vertical edge at 0.25,
    // 0.5 and 0.75.
    const double third = 1.0 / 3;
    expect_points(t, {{0, 0},
                      {0.25, 0},
                      {0.25, third},
                      {0.5, third},
                      {0.5, 2 * third},
                      {0.75, 2 * third},
                      {0.75, 1},
                      {1, 1}});
    // With a single step there is no first and last level to spread, and dividing by steps minus
    // one would divide by zero. The expected result is one flat line at half height.
    trans_step(t, nullptr, 1);
    expect_points(t, {{0, 0.5}, {1, 0.5}});

    // A positive shift moves the curve right: y = x - 0.25 is held at 0 up to x = 0.25 and ends at
    // 0.75. A negative one moves it left: y = x + 0.25 reaches 1 at x = 0.75 and stays there. A
    // shift of 1.25 acts as 0.25.
    const struct {
        double shift;
        Points out;
    } scrolls[] = {
        {0.25, {{0, 0}, {0.25, 0}, {1, 0.75}}},
        {-0.25, {{0, 0.25}, {0.75, 1}, {1, 1}}},
        {1.25, {{0, 0}, {0.25, 0}, {1, 0.75}}}, // whole units come off
    };
    for (const auto &k : scrolls) {
        TransformPtr s(linear_transform({{0, 0}, {1, 1}}, 0, 1, 0, 1));
        ASSERT_EQ(trans_scroll(s, nullptr, k.shift), 0);
        expect_points(s, k.out);
    }
}

TEST(TransformEdit, LimitsAndTheirHistogramMarks) {
    TransformPtr first(linear_transform({{0, 0}, {1, 1}}, 0, 255, 0, 255));
    TransformPtr second(linear_transform({{0, 0}, {1, 1}}, 0, 255, 0, 255));
    // The list is linked by hand because the limits of one transform affect the histogram of its
    // neighbour, which is found through next.
    first->next = second;
    second->prev = first;
    Stream layer{};
    layer.transforms = first;
    give_histogram(first, {{10, 5}});
    give_histogram(second, {{20, 5}});
    // Equal input limits leave no range to map and are refused.
    EXPECT_EQ(trans_set_limits(first, &layer, 5, 5, 0, 255), -1);
    // New output limits make the next transform's histogram stale, not the transform's own.
    EXPECT_EQ(trans_set_limits(first, &layer, 0, 255, 0, 100), 0);
    // The bins divide the input range, and that is still 0..255, so the transform's own counts
    // hold.
    EXPECT_EQ(first->histogram->out_of_date, 0);
    EXPECT_EQ(second->histogram->out_of_date, 1);
    // Now the input range changes from 0..255 to 1..200, so the bins no longer match it and the
    // transform's own histogram goes stale.
    EXPECT_EQ(trans_set_limits(first, &layer, 1, 200, 0, 100), 0);
    EXPECT_EQ(first->histogram->out_of_date, 1);
    EXPECT_EQ(trans_set_limits_actual(first, &layer), -1); // stale now
    first->histogram->out_of_date = 0;
    // A histogram holding the single value 7 would give the empty range 7..7, which is refused
    // above. The limits are therefore widened by one on both sides, to 6..8.
    first->histogram->MinimumValue = first->histogram->MaximumValue = 7;
    EXPECT_EQ(trans_set_limits_actual(first, &layer), 0);
    EXPECT_EQ(first->MinimumInputValue, 6);
    EXPECT_EQ(first->MaximumInputValue, 8);
    // Locals are destroyed in reverse order, second before first. Cutting the link keeps first
    // from pointing at a transform that is already gone.
    first->next = nullptr;
}

TEST(TransformEdit, PercentageLimitsFromClipPoints) {
    // Cells lie in both end bins, so keeping 100 percent means the whole range. The expected
    // limits are the same for the very small 0.05 and for 150, which is more than there is; both
    // calls still return 0.
    for (double percentage : {100.0, 0.05, 150.0}) {
        TransformPtr t(linear_transform({{0, 0}, {1, 1}}, 0, 255, 0, 255));
        give_histogram(t, {{0, 10}, {100, 80}, {255, 10}});
        ASSERT_EQ(trans_set_limits_percent(t, nullptr, percentage), 0);
        EXPECT_EQ(t->MinimumInputValue, 0) << percentage;
        EXPECT_EQ(t->MaximumInputValue, 255) << percentage;
    }
    TransformPtr t(linear_transform({{0, 0}, {1, 1}}, 0, 255, 0, 255));
    // The counts add up to 100 cells, so a percentage can be read directly as a number of cells.
    give_histogram(t, {{0, 10}, {100, 80}, {255, 10}});
    double low = 0, high = 0;
    // Bin 0 holds exactly the 10 cells to drop, so the low point moves on to bin 1; in the same
    // way the high point moves down from 255 to 254. Both are returned as fractions of the 255 bin
    // steps.
    ASSERT_EQ(calc_clip_points(t, 10, &low, &high), 0); // 10 cells off each end
    EXPECT_DOUBLE_EQ(low, 1 / 255.0);
    EXPECT_DOUBLE_EQ(high, 254 / 255.0);
    ASSERT_EQ(autoclip_trans(t, 10), 0);
    // The clipped curve is flat up to the low point, rises to 1 at the high point and is flat
    // again after it.
    expect_points(t, {{0, 0}, {1 / 255.0, 0}, {254 / 255.0, 1}, {1, 1}});
    // Clip points that would meet or cross (the cells kept lie in a bin or two, or more than
    // half are clipped off each end) both lie between them: the clipped curve is a step there.
    struct Crossing {
        std::vector<std::pair<int, int>> bins;
        double percentage;
        double at;
    };
    // With all cells in bin 118 both ends stop there. At 60 percent, counting from either end
    // passes 60 cells inside bin 100. With 50 cells each in bins 40 and 41, the low point moves up
    // to 41 and the high point down to 40; they have crossed, so both become the midpoint 40.5.
    for (const Crossing &c : {Crossing{{{118, 100}}, 10, 118 / 255.0},
                              Crossing{{{0, 10}, {100, 80}, {255, 10}}, 60, 100 / 255.0},
                              Crossing{{{40, 50}, {41, 50}}, 50, 40.5 / 255.0}}) {
        TransformPtr one(linear_transform({{0, 0}, {1, 1}}, 0, 255, 0, 255));
        give_histogram(one, c.bins);
        ASSERT_EQ(calc_clip_points(one, c.percentage, &low, &high), 0);
        EXPECT_DOUBLE_EQ(low, c.at) << c.percentage;
        EXPECT_DOUBLE_EQ(high, c.at) << c.percentage;
        ASSERT_EQ(autoclip_trans(one, c.percentage), 0);
        expect_points(one, {{0, 0}, {c.at, 0}, {c.at, 1}, {1, 1}});
        // The percentage here is the share to keep, the reverse of the clipping percentage. Even
        // when the kept cells share one bin, the input limits must stay apart.
        ASSERT_EQ(trans_set_limits_percent(one, nullptr, 100 - c.percentage), 0);
        EXPECT_LT(one->MinimumInputValue, one->MaximumInputValue) << c.percentage;
    }
}

TEST(TransformEdit, Errors) {
    TransformPtr linear(linear_transform({{0, 0}, {1, 1}}, 0, 255, 0, 255));
    TransformPtr exp_curve(curve_transform(Transform_Exponential, 1, 1, 0, 0, 1));
    TransformPtr only(curve_transform(Transform_HistogramOnly, 0, 0, 0, 0, 1));
    double low, high;
    // This has to run before give_histogram below, while the transform still has no histogram.
    EXPECT_EQ(calc_clip_points(linear, 1, &low, &high), KSS_ERR_NO_HISTOGRAM);
    EXPECT_EQ(histogram_equalise(exp_curve, 8, 0), KSS_ERR_PIECEWISE_LINEAR_REQUIRED);
    EXPECT_EQ(autoclip_trans(exp_curve, 1), KSS_ERR_PIECEWISE_LINEAR_REQUIRED);
    give_histogram(linear, {{3, 3}});
    // A histogram that exists but is stale has an error code of its own, different from having
    // none.
    linear->histogram->out_of_date = 1;
    EXPECT_EQ(histogram_equalise(linear, 8, 0), KSS_ERR_HISTOGRAM_OUT_OF_DATE);
    // Starting from null shows that the failed inversion hands back no transform, so there is
    // nothing to free.
    Transform *inverse = nullptr;
    EXPECT_EQ(eg_undo_trans(&inverse, only), KSS_ERR_INVALID_TRANSFORM_TYPE);
    EXPECT_EQ(inverse, nullptr);
    EXPECT_EQ(trans_set_type(linear, nullptr, 7), -1);
}

TEST(TransformEdit, EqualisationOfAFlatHistogramIsTheIdentity) {
    std::vector<std::pair<int, int>> flat;
    for (int k = 0; k < 256; ++k)
        flat.emplace_back(k, 10);
    // The starting curve ends at 0.2, so reaching (1, 1) shows that the result comes from the
    // histogram and not from the earlier curve.
    TransformPtr full(linear_transform({{0, 0}, {1, 0.2}}, 0, 255, 0, 255));
    give_histogram(full, flat);
    ASSERT_EQ(histogram_equalise(full, 0, 1), 0);
    EXPECT_EQ(points(full).front(), (std::pair<double, double>{0, 0}));
    EXPECT_EQ(points(full).back(), (std::pair<double, double>{1, 1}));
    EXPECT_LE(points(full).size(), 4u); // the near-diagonal points are all redundant
    TransformPtr coarse(linear_transform({{0, 0}, {1, 1}}, 0, 255, 0, 255));
    give_histogram(coarse, {{0, 50}, {255, 50}});
    // Three points are asked for, at 0, 0.5 and 1. Half of the 100 cells lie in bin 0, which puts
    // the middle point at 0.5.
    ASSERT_EQ(histogram_equalise(coarse, 3, 0), 0);
    expect_points(coarse, {{0, 0}, {0.5, 0.5}, {1, 1}}); // bin 128 holds half the cells
    TransformPtr gauss(linear_transform({{0, 0}, {1, 1}}, 0, 255, 0, 255));
    give_histogram(gauss, flat);
    ASSERT_EQ(gaussian_equalise(gauss, 3, 0, 0.5, 0.2), 0);
    EXPECT_NEAR(points(gauss)[1].second, 0.5, 0.01); // the median stays in the middle
}

TEST(TransformEdit, CombinationAndDecrease) {
    TransformPtr invert(linear_transform({{0, 1}, {1, 0}}, 0, 255, 0, 255));
    // The input range 10..20 differs from that of the other two transforms, so the check on the
    // result shows that its limits come from the first of the pair.
    TransformPtr half(linear_transform({{0, 0}, {1, 0.5}}, 10, 20, 0, 255));
    TransformPtr result(linear_transform({{0, 0}, {1, 1}}, 0, 1, 0, 1));
    EXPECT_EQ(trans_is_decreasing(invert), 1);
    EXPECT_EQ(trans_is_decreasing(half), 0);
    // The first curve feeds the second: x becomes x / 2, then 1 - x / 2. At x = 1 that is 0.5,
    // which the forced end replaces by 0.
    ASSERT_EQ(combine_two_trans(result, half, invert), 0);
    EXPECT_EQ(result->MinimumInputValue, 10);
    // 1 - x / 2, with the ends forced to 0 and 1.
    const Points p = points(result);
    EXPECT_EQ(p.front().second, 0);
    EXPECT_EQ(p.back().second, 1);
    // This has to be an interior point. If the result had just its two ends, p[1] would be the
    // forced (1, 0) and the check would fail against 0.5.
    EXPECT_NEAR(p[1].second, 1 - p[1].first / 2, 1e-9);
}

TEST(TransformEdit, Inversion) {
    TransformPtr e(curve_transform(Transform_Exponential, 0, 0, 0, 0, 10));
    auto *def = transform_expdef(e);
    // The curve is y = 2 exp(0.5 x) + 1. Solved for x it is 2 log(y - 1) - 2 log 2, which in the
    // logarithmic form B log(x + A) + C gives A = -1, B = 2 and C = -2 log 2.
    def->A = 0.5, def->B = 2, def->C = 1;
    e->MaximumOutputValue = 99;
    Transform *inverse = nullptr;
    ASSERT_EQ(eg_undo_trans(&inverse, e), 0);
    // The inversion creates a new transform, which the test has to release.
    TransformPtr owned(inverse);
    const LogDef *l = transform_logdef(inverse);
    ASSERT_NE(l, nullptr);
    EXPECT_DOUBLE_EQ(l->A, -1);
    EXPECT_DOUBLE_EQ(l->B, 2);
    EXPECT_DOUBLE_EQ(l->C, -2 * std::log(2.0));
    // The output range of the source becomes the input range of its inverse.
    EXPECT_EQ(inverse->MaximumInputValue, 99);
    Transform *back = nullptr;
    ASSERT_EQ(eg_undo_trans(&back, inverse), 0);
    TransformPtr owned_back(back);
    // Inverting again returns to the start: A is 1 / 2, B is exp(log 2) = 2 and C is the negated
    // shift, 1.
    EXPECT_DOUBLE_EQ(transform_expdef(back)->A, 0.5);
    EXPECT_DOUBLE_EQ(transform_expdef(back)->B, 2);
    EXPECT_DOUBLE_EQ(transform_expdef(back)->C, 1);

    TransformPtr bent(linear_transform({{0, 0}, {0.2, 0.6}, {1, 1}}, 0, 255, 0, 255));
    Transform *swapped = nullptr;
    eg_undo_trans(&swapped, bent);
    TransformPtr owned_swapped(swapped);
    expect_points(swapped, {{0, 0}, {0.6, 0.2}, {1, 1}});
    // Swapping x and y of a falling curve gives x values 1, 0.5, 0. The points must also be
    // reversed to keep x ascending.
    TransformPtr falling(linear_transform({{0, 1}, {0.25, 0.5}, {1, 0}}, 0, 255, 0, 255));
    Transform *rising = nullptr;
    eg_undo_trans(&rising, falling);
    TransformPtr owned_rising(rising);
    expect_points(rising, {{0, 1}, {0.5, 0.25}, {1, 0}});
}

TEST(TransformEdit, EstimatedOutputHistogram) {
    std::vector<std::pair<int, int>> bins;
    for (int k = 0; k < 256; ++k)
        bins.emplace_back(k, k % 5 + 1);
    // A constant curve at 0.5 sends every cell to 127.5, which rounds up to bin 128. The expected
    // bins are plain function pointers, so the lambdas must not capture anything.
    const struct {
        Points curve;
        int (*expected_bin)(int);
    } cases[] = {
        {{{0, 0}, {1, 1}}, [](int k) { return k; }},
        {{{0, 1}, {1, 0}}, [](int k) { return 255 - k; }},
        {{{0, 0.5}, {1, 0.5}}, [](int) { return 128; }},
    };
    for (const auto &k : cases) {
        TransformPtr t(linear_transform(k.curve, 0, 255, 10, 90));
        // The 3 cells below and 4 above the limits must not reach the estimate: its total is that
        // of the bins alone.
        give_histogram(t, bins, 3, 4);
        Histogram out{};
        calc_approx_output_histogram(t, &out);
        int32_t want[256] = {};
        int total = 0;
        for (auto [bin, count] : bins) {
            // Adding is needed because several input bins can share an output bin; on the constant
            // curve all 256 do.
            want[k.expected_bin(bin)] += count;
            total += count;
        }
        for (int b = 0; b < 256; ++b)
            ASSERT_EQ(out.Bins[b], want[b]) << b;
        EXPECT_EQ(out.NrOfCells, total);
        EXPECT_EQ(out.CellsBelowMin + out.CellsAboveMax, 0);
        EXPECT_EQ(out.MinimumValue, 10);
        EXPECT_EQ(out.MaximumValue, 90);
        // The cast is needed because this value does not fit a positive signed 32-bit number.
        EXPECT_EQ(static_cast<uint32_t>(out.TransformID), 0xdeadbeefu);
    }
    TransformPtr stale(linear_transform({{0, 0}, {1, 1}}, 0, 255, 0, 255));
    give_histogram(stale, bins);
    stale->histogram->out_of_date = 1;
    Histogram out{};
    // The marker count shows that a stale source passes on its flag and leaves the output bins as
    // they were.
    out.Bins[3] = 77;
    calc_approx_output_histogram(stale, &out);
    EXPECT_EQ(out.out_of_date, 1);
    EXPECT_EQ(out.Bins[3], 77);
}

TEST(TransformEdit, CurveFitting) {
    EXPECT_EQ(y_exp_est(0, 0.3), 1);
    double rate, scale, offset;
    // The rate found here must satisfy both forms of the curve, y_exp_est and the explicit scale
    // and offset, so that the two stay in agreement.
    solve_exp(0.5, 0.25, &rate, &scale, &offset, 1e-6);
    EXPECT_NEAR(y_exp_est(rate, 0.5), 0.25, 1e-6);
    EXPECT_NEAR(scale * std::exp(rate * 0.5) + offset, 0.25, 1e-6);
    double shift;
    solve_log(0.25, 0.5, &shift, &scale, &offset);
    // solve_log takes no tolerance argument, and its result is checked more loosely than that of
    // solve_exp.
    EXPECT_NEAR(scale * std::log(0.25 + shift) + offset, 0.5, 1e-3);
}

TEST(TransformEdit, TransformLists) {
    Stream layer{};
    // The comparison takes layer.transforms by reference, so it sees the value after the call has
    // stored the new head there.
    EXPECT_EQ(trans_append(nullptr, nullptr, &layer, Transform_Linear), layer.transforms);
    Transform *first = layer.transforms;
    ASSERT_NE(first, nullptr);
    // Without a position, appending works on an empty list; once the list has a transform the call
    // returns null.
    EXPECT_EQ(trans_append(nullptr, nullptr, &layer, Transform_Linear), nullptr);
    Transform *last = trans_append(first, nullptr, &layer, Transform_Exponential);
    // Inserting before the first transform must also move the layer's head. The list is now head,
    // first, last.
    Transform *head = trans_insert(first, nullptr, &layer, Transform_HistogramOnly);
    EXPECT_EQ(layer.transforms, head);
    EXPECT_EQ(head->next, first);
    EXPECT_EQ(first->next, last);
    EXPECT_EQ(last->prev, first);
    give_histogram(last, {{1, 1}});
    // Removing the middle transform joins its neighbours. What last receives as input has changed,
    // so its histogram goes stale.
    EXPECT_EQ(trans_free(first, nullptr, &layer), 0);
    EXPECT_EQ(head->next, last);
    EXPECT_EQ(last->histogram->out_of_date, 1);
    ASSERT_EQ(trans_paste(head, last, &layer), 0);
    EXPECT_EQ(head->Type, Transform_Exponential);
    // Pasting copies the type but must not share the definition, since the two transforms are
    // freed separately below.
    EXPECT_NE(head->definition, last->definition);
    // These transforms belong to the list and have no owning pointer, so the test frees them
    // through the layer, which ends up empty.
    trans_free(last, nullptr, &layer);
    trans_free(head, nullptr, &layer);
    EXPECT_EQ(layer.transforms, nullptr);
}

} // namespace
