// Transform look-up tables, the transform node on each of its paths, the histograms it gathers
// and their collection, and the 8-bit single-layer nodes that fold transforms into tables.

#include "engine/graph/dsinput.h"
#include "engine/graph/layers.h"
#include "engine/graph/pe_context.h"
#include "engine/nodes/colour/colour_nodes.h"
#include "engine/nodes/later_nodes.h"
#include "engine/nodes/transform_node.h"
#include "engine/transforms/transform_eval.h"
#include "kestrum/engine/funcnode.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/transforms.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/records/transform.h"

#include "node_chain.h"
#include "test_support.h"
#include "transform_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

using kestrum::engine::setup_transform_node;
using kestrum::engine::transform_node_histogram;
using kestrum_test::Chain;
using kestrum_test::curve_transform;
using kestrum_test::linear_transform;
using kestrum_test::Segs;
using kestrum_test::TransformPtr;

TEST(TransformLut, ByteTables) {
    uint8_t table[256];
    TransformPtr identity(linear_transform({{0, 0}, {1, 1}}, 0, 255, 0, 255));
    // Input and output ranges are equal here, so any error in scaling or rounding shows up as a
    // shifted entry.
    calc_transform_lut(identity, table);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], i);

    // Inputs are clamped to 10..20 first: the ends repeat the values at the limits.
    TransformPtr narrow(linear_transform({{0, 0}, {1, 1}}, 10, 20, 0, 255));
    setup_UINT8_to_UINT8_lut(narrow, table);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(table[i], 0) << i;
    EXPECT_EQ(table[15], 128); // 127.5 rounded away from zero
    for (int i = 20; i < 256; ++i)
        EXPECT_EQ(table[i], 255) << i;

    // Outputs beyond a byte are held at its ends.
    TransformPtr steep(linear_transform({{0, 0}, {1, 1}}, 0, 100, -100, 400));
    // The line is y = 5 x - 100: 0 gives -100 and is held at 0, 20 gives exactly 0, 21 gives 5,
    // and 100 gives 400 and is held at 255.
    setup_UINT8_to_UINT8_lut(steep, table);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[20], 0);
    EXPECT_EQ(table[21], 5);
    EXPECT_EQ(table[100], 255);

    TransformPtr exp_curve(curve_transform(Transform_Exponential, 0.01, 2, 1, 0, 255));
    setup_UINT8_to_UINT8_lut(exp_curve, table);
    EXPECT_EQ(table[100], 6); // 2 e + 1 = 6.44
    double doubles[256];
    // The same curve without rounding: at 100 the exponent is 0.01 * 100 = 1, so the double table
    // keeps 2 e + 1 where the byte table has 6.
    setup_UINT8_to_double_lut(exp_curve, doubles);
    EXPECT_DOUBLE_EQ(doubles[100], 2 * std::exp(1.0) + 1);
    TransformPtr log_curve(curve_transform(Transform_Logarithmic, 1, 10, 0, 0, 255));
    setup_UINT8_to_double_lut(log_curve, doubles);
    // The first parameter is added to the input before the logarithm, so entry 9 is 10 log(9 + 1).
    EXPECT_DOUBLE_EQ(doubles[9], 10 * std::log(10.0));

    // The 256 steps of the input range, truncated.
    TransformPtr halve(linear_transform({{0, 0}, {1, 1}}, 0, 510, 0, 255));
    // The index is a position in the input range and not an input value: entry i stands for the
    // input 2 i, which this transform halves back to i.
    setup_double_to_UINT8_lut(halve, table);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], i);
    TransformPtr fraction(linear_transform({{0, 0}, {1, 1}}, 0, 255, 0, 127.5));
    setup_double_to_UINT8_lut(fraction, table);
    // Entry 3 is 3 / 255 of 127.5, which is 1.5. The table indexed by input bytes rounds, as 127.5
    // to 128 above, but this one cuts the fraction off.
    EXPECT_EQ(table[3], 1); // 1.5 truncated

    // Other types leave the table alone.
    TransformPtr only(curve_transform(Transform_HistogramOnly, 0, 0, 0, 0, 255));
    // The fill value makes a write to the table visible.
    std::fill(table, table + 256, 7);
    setup_UINT8_to_UINT8_lut(only, table);
    EXPECT_EQ(table[200], 7);
}

TEST(TransformLut, IntervalTableWithAVerticalJump) {
    TransformPtr t(linear_transform({{0, 0}, {0.5, 0}, {0.5, 1}, {1, 1}}, 0, 100, 0, 100));
    TransInterval *table = nullptr;
    int32_t count = 0;
    // The call allocates the table and returns its length through count. The caller frees it, and
    // must do so before reusing the pointer for the next transform.
    setup_interval_info(t, &table, &count);
    ASSERT_EQ(count, 2); // the jump itself makes no interval
    // Interval ends are in input units, so 0.5 of the range 0..100 becomes 50. Both intervals are
    // flat; the second has its whole value, 100, in the intercept.
    EXPECT_DOUBLE_EQ(table[0].end, 50);
    EXPECT_DOUBLE_EQ(table[0].slope, 0);
    EXPECT_DOUBLE_EQ(table[1].end, 100);
    EXPECT_DOUBLE_EQ(table[1].intercept, 100);
    // An input equal to an interval's end still belongs to that interval, so 50 lies before the
    // jump and 50.001 after it. An input beyond the last end returns the count, which is not a
    // valid index into the table.
    EXPECT_EQ(find_interval(table, count, 50), 0);
    EXPECT_EQ(find_interval(table, count, 50.001), 1);
    EXPECT_EQ(find_interval(table, count, 101), 2);
    KSSfree(&table);

    TransformPtr slope(linear_transform({{0, 0.25}, {1, 0.75}}, 10, 20, 0, 200));
    setup_interval_info(slope, &table, &count);
    ASSERT_EQ(count, 1);
    // The output runs from 50 at input 10 to 150 at input 20, so the slope is 10 and the intercept
    // -50. The line can thus be applied to raw inputs without first scaling them to 0..1.
    EXPECT_DOUBLE_EQ(15 * table[0].slope + table[0].intercept, 100);
    EXPECT_DOUBLE_EQ(10 * table[0].slope + table[0].intercept, 50);
    KSSfree(&table);
}

TEST(TransformLut, CurveText) {
    char text[128];
    TransformPtr e(curve_transform(Transform_Exponential, 0.5, 2, 1, 0, 1));
    EXPECT_STREQ(trans_to_str(text, e), "y = 2 * exp(0.5 * x) + 1");
    TransformPtr l(curve_transform(Transform_Logarithmic, -1, 2, -1.386294, 0, 1));
    // Constants are shortened, -1.386294 to -1.386, and a negative one keeps its sign after the
    // plus.
    EXPECT_STREQ(trans_to_str(text, l), "y = 2 * log(x + -1) + -1.386");
    TransformPtr lin(linear_transform({{0, 0}, {1, 1}}, 0, 1, 0, 1));
    // For a type without a formula the returned text is itself the error message.
    EXPECT_STREQ(trans_to_str(text, lin), "trans_to_str: Wrong type of transform");
}

// The node that feeds the sink directly, which is the one set up last. It is valid once the chain
// is finished and the sink is connected.
funcnode *top_below_sink(Chain &chain) {
    return chain.sink()->inputs[0].node;
}

// Every path of the node on the line 10, 20, 30, 40 (all valid) through a doubling transform.
TEST(TransformNode, ChoosesItsPath) {
    // The path depends on the look-up table setting, the input cell type, the transform type and
    // the requested output type. A requested type of 0 asks for none in particular.
    struct Case {
        int32_t luts;
        int in_type;
        bool histogram_only;
        int32_t requested;
        int out_type;
        std::vector<double> out;
    };
    const int U8 = CellType_Unsigned8BitInteger, S16 = CellType_Signed16BitInteger,
              F8 = CellType_IEEE8ByteReal;
    const std::vector<double> doubled{20, 40, 60, 80}, same{10, 20, 30, 40};
    // The request is not binding: without look-up tables the generic path produces doubles even
    // when bytes are requested. Pass-through keeps the input type.
    const Case cases[] = {
        {1, U8, true, U8, U8, same},                                       // byte counting
        {1, U8, false, U8, U8, doubled},                                   // byte to byte
        {1, U8, false, 0, F8, doubled},                                    // byte to double
        {1, S16, false, U8, U8, doubled}, {1, F8, false, U8, U8, doubled}, // double to byte
        {0, S16, true, 0, S16, same},     {1, F8, true, 0, F8, same},      // pass-through
        {0, U8, false, U8, F8, doubled},  {0, S16, false, 0, F8, doubled}, // generic
        {1, F8, false, 0, F8, doubled},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "luts " << k.luts << " in " << k.in_type << " only "
                                        << k.histogram_only << " requested " << k.requested);
        // Both kinds of transform have the input limits 0..100, so the histogram checks below hold
        // for every case. The linear one doubles because its output range is twice as wide.
        TransformPtr t(k.histogram_only ? curve_transform(Transform_HistogramOnly, 0, 0, 0, 0, 100)
                                        : linear_transform({{0, 0}, {1, 1}}, 0, 100, 0, 200));
        Chain chain(k.in_type, {{{10, 20, 30, 40}, {{0, 3}}}});
        setup_transform_node(chain.slot(), chain.context(), &k.luts, 1, t, 4, k.requested);
        chain.finish(4);
        // The chain was given one line and serves it again for the second read, so the histogram
        // must gather 2 * 4 = 8 cells.
        for (int line = 0; line < 2; ++line) {
            auto [cells, segs] = chain.next();
            EXPECT_EQ(cells, k.out);
            EXPECT_EQ(segs, (Segs{{0, 3}}));
        }
        EXPECT_EQ(chain.sink_cell_type(), k.out_type);
        const Histogram *h = transform_node_histogram(top_below_sink(chain));
        EXPECT_EQ(h->TransformID, t->Id);
        EXPECT_EQ(h->NrOfCells, 8);
        EXPECT_EQ(h->CellsBelowMin + h->CellsAboveMax, 0);
        EXPECT_EQ(h->Bins[26], 2); // 10 of 0..100 is bin 25.5 rounded up
        // The bin is the position in the input range times 255: 40 of 0..100 gives 102 exactly.
        EXPECT_EQ(h->Bins[102], 2);
        EXPECT_DOUBLE_EQ(h->MinimumValue, 10);
        EXPECT_DOUBLE_EQ(h->MaximumValue, 40);
    }
}

// Infinities and NaN have to become finite before the curve and the bins are computed. Positive
// infinity turns into DBL_MAX, while negative infinity and NaN turn into DBL_MIN, as the recorded
// extremes at the end show.
TEST(TransformNode, GenericPathMakesValuesFinite) {
    const double inf = std::numeric_limits<double>::infinity();
    const int32_t luts = 0;
    TransformPtr t(linear_transform({{0, 0}, {1, 1}}, 0, 100, 0, 100));
    Chain chain(CellType_IEEE8ByteReal,
                {{{150, inf, -inf, std::nan(""), 50, -7}, {{0, 4}}}}); // -7 is not valid
    setup_transform_node(chain.slot(), chain.context(), &luts, 1, t, 6, 0);
    chain.finish(6);
    auto [cells, segs] = chain.next();
    EXPECT_EQ(cells[0], 100);
    EXPECT_EQ(cells[1], 100);
    // DBL_MIN is the smallest normal positive double and not a large negative number, so these
    // cells come out as a tiny positive value or 0; hence the tolerance.
    EXPECT_NEAR(cells[2], 0, 1e-300);
    EXPECT_NEAR(cells[3], 0, 1e-300);
    EXPECT_EQ(cells[4], 50);
    EXPECT_EQ(cells[5], -7); // outside the segments: not written
    const Histogram *h = transform_node_histogram(top_below_sink(chain));
    // Six cells are in the line but the last lies outside the segment. 150 and infinity count as
    // above the maximum. The two DBL_MIN values lie within 0..100 and fall into bin 0, and 50
    // gives 127.5, rounded to bin 128.
    EXPECT_EQ(h->NrOfCells, 5);
    EXPECT_EQ(h->CellsAboveMax, 2);
    EXPECT_EQ(h->Bins[0], 2);
    EXPECT_EQ(h->Bins[128], 1);
    EXPECT_EQ(h->MinimumValue, DBL_MIN);
    EXPECT_EQ(h->MaximumValue, DBL_MAX);
}

// Without look-up tables every byte goes through the curve as the double of the same value does:
// each cell equals the curve of the value clamped to the input limits (one interval, several, a
// curve ending inside the range, exponential, logarithmic), and the histogram equals the one the
// same values in doubles gather, over two lines with gaps between the segments.
TEST(TransformNode, GenericPathOfBytesEqualsThatOfDoubles) {
    // 37 is odd and so shares no factor with 256: the first 256 cells hold each byte value exactly
    // once, in scattered order.
    std::vector<double> values;
    for (int i = 0; i < 300; ++i)
        values.push_back((i * 37) % 256);
    // The segments hold 3 + 246 + 40 = 289 cells, with gaps at 3..4 and 251..259.
    const Segs segs{{0, 2}, {5, 250}, {260, 299}};
    const int32_t luts = 0;
    // These are raw pointers. Each is handed to an owner at the start of its turn in the loop
    // below.
    const std::vector<Transform *> transforms = {
        linear_transform({{0, 0}, {1, 1}}, 10, 200, 0, 255),
        linear_transform({{0, 0}, {0.3, 0.8}, {0.6, 0.1}, {1, 1}}, 0, 255, -5, 300),
        linear_transform({{0, 0.2}, {0.5, 0.9}}, 20, 240, 0, 255),
        curve_transform(Transform_Exponential, 0.01, 2, 3, 5, 250),
        curve_transform(Transform_Logarithmic, 1.5, 20, -4, 0, 255),
    };
    for (size_t k = 0; k < transforms.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "transform " << k);
        TransformPtr t(transforms[k]);
        std::vector<TransInterval> storage;
        const kestrum::engine::TransformEval eval =
            kestrum::engine::make_transform_eval(t, storage);
        // The expected values are computed directly, clamping first and then evaluating the curve,
        // without going through the node. Cells in the gaps are left out of the comparison below.
        std::vector<double> want = values;
        for (auto [first, last] : segs)
            for (int i = first; i <= last; ++i)
                want[size_t(i)] =
                    eval(std::clamp(values[size_t(i)], t->MinimumInputValue, t->MaximumInputValue));
        // Index 0 is for byte input and index 1 for double input, chosen below by the result of
        // comparing the type.
        Histogram got[2];
        for (int type : {CellType_Unsigned8BitInteger, CellType_IEEE8ByteReal}) {
            SCOPED_TRACE(testing::Message() << "input " << type);
            Chain chain(type, {{values, segs}});
            setup_transform_node(chain.slot(), chain.context(), &luts, 1, t, 300, 0);
            chain.finish(300);
            for (int line = 0; line < 2; ++line) {
                auto [cells, got_segs] = chain.next();
                EXPECT_EQ(got_segs, segs);
                for (auto [first, last] : segs)
                    for (int i = first; i <= last; ++i)
                        ASSERT_EQ(cells[size_t(i)], want[size_t(i)]) << i;
            }
            // The histogram is copied because the chain and its nodes go out of scope at the end
            // of this turn, before the two results are compared.
            got[type == CellType_IEEE8ByteReal] = *transform_node_histogram(top_below_sink(chain));
        }
        EXPECT_EQ(got[0].NrOfCells, 2 * 289);
        EXPECT_EQ(got[0].NrOfCells, got[1].NrOfCells);
        EXPECT_EQ(got[0].CellsBelowMin, got[1].CellsBelowMin);
        EXPECT_EQ(got[0].CellsAboveMax, got[1].CellsAboveMax);
        // Copying the bins into vectors compares their contents and not the addresses of the two
        // arrays.
        EXPECT_EQ(std::vector<int32_t>(got[0].Bins, got[0].Bins + 256),
                  std::vector<int32_t>(got[1].Bins, got[1].Bins + 256));
        EXPECT_EQ(got[0].MinimumValue, got[1].MinimumValue);
        EXPECT_EQ(got[0].MaximumValue, got[1].MaximumValue);
    }
}

TEST(TransformNode, HistogramLimitsOfEmptyAndSingleCellReads) {
    struct Case {
        int32_t luts;
        int in_type;
        bool histogram_only;
        int32_t requested;
        double empty_min, empty_max;
    };
    const int U8 = CellType_Unsigned8BitInteger, F8 = CellType_IEEE8ByteReal;
    // Before the first cell the minimum holds the largest value and the maximum the smallest, so
    // that whichever value comes first replaces both. The byte path counts in bytes and so starts
    // from 255 and 0, the others from plus and minus DBL_MAX.
    const Case cases[] = {
        {1, U8, false, 0, 255, 0},             // byte to double
        {1, F8, false, U8, DBL_MAX, -DBL_MAX}, // double to byte
        {1, F8, true, 0, DBL_MAX, -DBL_MAX},   // pass-through
        {0, F8, false, 0, DBL_MAX, -DBL_MAX},  // generic
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "in " << k.in_type << " requested " << k.requested);
        TransformPtr t(k.histogram_only ? curve_transform(Transform_HistogramOnly, 0, 0, 0, 0, 9)
                                        : linear_transform({{0, 0}, {1, 1}}, 0, 9, 0, 9));
        // The first line has no valid cells at all. The second has one, so its 5 is counted and
        // the 6 beside it is not.
        Chain chain(k.in_type, {{{5, 6}, {}}, {{5, 6}, {{0, 0}}}});
        setup_transform_node(chain.slot(), chain.context(), &k.luts, 1, t, 2, k.requested);
        chain.finish(2);
        chain.next();
        // The pointer is fetched once and read again after the next line: the node keeps updating
        // the same histogram.
        const Histogram *h = transform_node_histogram(top_below_sink(chain));
        EXPECT_EQ(h->NrOfCells, 0);
        EXPECT_EQ(h->MinimumValue, k.empty_min);
        EXPECT_EQ(h->MaximumValue, k.empty_max);
        chain.next();
        // One value sets both limits. Updating the maximum only when the minimum did not change
        // would leave it at its starting value.
        EXPECT_EQ(h->NrOfCells, 1);
        EXPECT_EQ(h->MinimumValue, 5);
        EXPECT_EQ(h->MaximumValue, 5);
    }
}

// Bytes widen to doubles inside the output line: no double may overwrite a byte still to be read.
TEST(TransformNode, ByteToDoubleWidensEveryCellInPlace) {
    // Each cell holds its own index, so a byte overwritten too early shows up as a wrong value at
    // a known place. Doubles are eight times as wide as bytes, so writing from the front would
    // reach input not yet read.
    std::vector<double> ramp;
    for (int i = 0; i < 200; ++i)
        ramp.push_back(i);
    // Look-up tables with byte input and no requested type select the byte to double path.
    const int32_t luts = 1;
    TransformPtr t(linear_transform({{0, 0}, {1, 1}}, 0, 255, 0, 510));
    Chain chain(CellType_Unsigned8BitInteger, {{ramp, {{0, 199}}}});
    setup_transform_node(chain.slot(), chain.context(), &luts, 1, t, 200, 0);
    chain.finish(200);
    auto [cells, segs] = chain.next();
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(cells[i], 2 * i) << i;
}

// The 8-bit paths over lines longer than a word, in runs of equal values, with segments of odd
// starts and lengths: every valid cell is counted once and mapped (byte to byte) by the byte
// table, the cells between the segments are left alone, and the counts add up over the lines.
// An identity table leaves the cells as they are.
TEST(TransformNode, BytePathsCountEveryValidCellOnce) {
    std::vector<double> values;
    // Eight runs of five cells hold 0, 23, 46 and so on up to 161, followed by five cells of 250.
    // The segments below begin and end inside these runs.
    for (int i = 0; i < 45; ++i)
        values.push_back(i >= 40 ? 250 : (i / 5) * 23); // 0 below and 250 above 10..200
    // The segments hold 1 + 11 + 1 + 28 = 41 cells. The two single-cell ones and the odd starts
    // matter to code that handles several cells at a time.
    const Segs segs{{0, 0}, {2, 12}, {14, 14}, {17, 44}};
    const int32_t luts = 1;
    const struct {
        bool only;
        int32_t collect;
        double in_min, in_max; // 0..255: the identity table
    } cases[] = {{true, 1, 0, 255}, {false, 1, 10, 200}, {false, 1, 0, 255}};
    for (const auto &k : cases) {
        SCOPED_TRACE(testing::Message()
                     << (k.only ? "byte counting" : "byte to byte") << " collecting " << k.collect
                     << " input " << k.in_min << ".." << k.in_max);
        TransformPtr t(k.only ? curve_transform(Transform_HistogramOnly, 0, 0, 0, 0, 255)
                              : linear_transform({{0, 0}, {1, 1}}, k.in_min, k.in_max, 0, 255));
        // The table starts as the identity because a histogram-only transform does not change its
        // cells; the linear cases then replace it.
        uint8_t table[256];
        for (int v = 0; v < 256; ++v)
            table[v] = static_cast<uint8_t>(v);
        if (!k.only)
            setup_UINT8_to_UINT8_lut(t, table);
        if (k.in_min == 0)
            for (int v = 0; v < 256; ++v)
                ASSERT_EQ(table[v], v); // the case is the identity
        // Two lines are supplied, so counts that were reset between lines would come out at half
        // the expected total.
        Chain chain(CellType_Unsigned8BitInteger, {{values, segs}, {values, segs}});
        setup_transform_node(chain.slot(), chain.context(), &luts, k.collect, t, 45,
                             CellType_Unsigned8BitInteger);
        chain.finish(45);
        // An independent count by byte value over both lines. It is taken from the input before
        // mapping, since the histogram describes what enters the transform.
        uint32_t counts[256] = {};
        for (int line = 0; line < 2; ++line) {
            auto [cells, got_segs] = chain.next();
            EXPECT_EQ(got_segs, segs);
            std::vector<double> want = values;
            for (auto [first, last] : segs)
                for (int i = first; i <= last; ++i) {
                    const auto v = static_cast<uint8_t>(values[i]);
                    counts[v] += k.collect;
                    want[i] = table[v];
                }
            // The whole line is compared, gaps included, so a write outside the segments fails
            // here.
            EXPECT_EQ(cells, want);
        }
        Histogram want{};
        // The expected histogram is built from the counts by the library's own routine, which has
        // a separate test below. For the limits 10..200 the valid zeros fall below the minimum and
        // the 250s above the maximum.
        setup_hist_from_counter_array(&want, t, counts, 0, 0);
        const Histogram *h = transform_node_histogram(top_below_sink(chain));
        EXPECT_EQ(h->NrOfCells, 2 * 41 * k.collect);
        EXPECT_EQ(h->NrOfCells, want.NrOfCells);
        EXPECT_EQ(h->CellsBelowMin, want.CellsBelowMin);
        EXPECT_EQ(h->CellsAboveMax, want.CellsAboveMax);
        EXPECT_EQ(std::vector<int32_t>(h->Bins, h->Bins + 256),
                  std::vector<int32_t>(want.Bins, want.Bins + 256));
        EXPECT_EQ(h->MinimumValue, want.MinimumValue);
        EXPECT_EQ(h->MaximumValue, want.MaximumValue);
    }
}

TEST(TransformNode, HistogramOnlyWithoutHistogramsAndBadTypes) {
    const int32_t luts = 1;
    TransformPtr only(curve_transform(Transform_HistogramOnly, 0, 0, 0, 0, 9));
    Chain chain(CellType_Unsigned8BitInteger, {{{1}, {{0, 0}}}});
    // Remembering the slot's node shows whether a call has put another node on top of it.
    funcnode *before = *chain.slot();
    // With histograms switched off, a histogram-only transform has nothing to do, so no node is
    // added and the line passes on unchanged.
    setup_transform_node(chain.slot(), chain.context(), &luts, 0, only, 1, 0);
    EXPECT_EQ(*chain.slot(), before);

    TransformPtr null_type(curve_transform(Transform_Null, 0, 0, 0, 0, 9));
    // A type the node cannot evaluate is reported through the context, and the chain stays as it
    // was.
    setup_transform_node(chain.slot(), chain.context(), &luts, 1, null_type, 1, 0);
    EXPECT_EQ(*chain.slot(), before);
    // A count of exactly one also shows that the skipped node above was not treated as an error.
    EXPECT_EQ(chain.context()->error_count, 1);
    EXPECT_NE(std::string(chain.context()->messages).find("tfnode"), std::string::npos);
    EXPECT_NE(std::string(chain.context()->messages).find("Bad transform type"), std::string::npos);
}

TEST(Histograms, FromCounters) {
    uint32_t counters[256] = {};
    // Neighbouring counters differ and none is zero, so a bin shifted by one would be noticed.
    // With limits 0..255 a byte value is its own bin number.
    for (int i = 0; i < 256; ++i)
        counters[i] = static_cast<uint32_t>(i % 7 + 1);
    TransformPtr full(linear_transform({{0, 0}, {1, 1}}, 0, 255, 0, 255));
    Histogram h{};
    setup_hist_from_counter_array(&h, full, counters, 0, 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(h.Bins[i], i % 7 + 1);
    EXPECT_EQ(h.TransformID, full->Id);

    uint32_t few[256] = {};
    few[5] = 3;
    few[15] = 4;
    few[25] = 5;
    few[40] = 100; // skipped
    TransformPtr narrow(linear_transform({{0, 0}, {1, 1}}, 10, 20, 0, 255));
    // The last two arguments exclude one value, here 40, so its 100 cells appear neither in the
    // total nor above the maximum.
    setup_hist_from_counter_array(&h, narrow, few, 1, 40);
    // The total of 3 + 4 + 5 includes the cells outside the limits 10..20: 5 lies below and 25
    // above. 15 is the middle of the range and goes to bin 128.
    EXPECT_EQ(h.NrOfCells, 12);
    EXPECT_EQ(h.CellsBelowMin, 3);
    EXPECT_EQ(h.CellsAboveMax, 5);
    EXPECT_EQ(h.Bins[128], 4); // 127.5 away from zero
    // The extremes describe the cells actually seen, including those outside the transform's
    // limits.
    EXPECT_EQ(h.MinimumValue, 5);
    EXPECT_EQ(h.MaximumValue, 25);
    // Rebuilt, not added to.
    setup_hist_from_counter_array(&h, narrow, few, 1, 40);
    EXPECT_EQ(h.NrOfCells, 12);

    uint32_t none[256] = {};
    setup_hist_from_counter_array(&h, narrow, none, 0, 0);
    // With no cells the extremes become the full byte range, and the 5 and 25 from the previous
    // use of h are gone.
    EXPECT_EQ(h.MinimumValue, 0.0);
    EXPECT_EQ(h.MaximumValue, 255.0);
}

TEST(Histograms, Dump) {
    Histogram h{};
    h.TransformID = 12;
    h.MinimumValue = 1.5;
    h.MaximumValue = 200;
    h.NrOfCells = 9;
    h.CellsBelowMin = 1;
    h.CellsAboveMax = 2;
    // Bins 0, 16 and 255 mark the first entry, the start of the second row and the last entry.
    h.Bins[0] = 3;
    h.Bins[16] = 4;
    h.Bins[255] = 5;
    const std::string out = kestrum_test::capture_library_output([&] { PE_dump_hist(&h); });
    std::string expected = "------ Statistics for transform = 12 ------\n"
                           "\tMin input value: 1.500000\n\tMax input value: 200.000000\n"
                           "\tNumber of cells: 9\n\tNumber of cells below minimum: 1\n"
                           "\tNumber of cells above maximum: 2\n\tHistogram:";
    // Sixteen bins go on a row. The line break comes before each row and a space follows every
    // number, even the last one on a row.
    for (int i = 0; i < 256; ++i)
        expected += (i % 16 == 0 ? "\n\t\t" : "") + std::to_string(h.Bins[i]) + " ";
    expected += "\n";
    EXPECT_EQ(out, expected);
}

TEST(Histograms, CollectedInputsFirst) {
    const int32_t luts = 1;
    TransformPtr first(linear_transform({{0, 0}, {1, 1}}, 0, 255, 0, 255));
    TransformPtr second(curve_transform(Transform_HistogramOnly, 0, 0, 0, 0, 255));
    Chain chain(CellType_Unsigned8BitInteger, {{{3, 4}, {{0, 1}}}});
    // The first node is asked for bytes, so the second one also reads bytes.
    setup_transform_node(chain.slot(), chain.context(), &luts, 1, first, 2,
                         CellType_Unsigned8BitInteger);
    setup_transform_node(chain.slot(), chain.context(), &luts, 1, second, 2, 0);
    chain.finish(2);
    chain.next();
    std::vector<Histogram *> found;
    // The walk starts at the sink and visits a node's inputs before the node itself, so the
    // histograms arrive in the order the data passes them. The callback is a plain function with a
    // user pointer, so the vector travels through that pointer and not a capture.
    collect_hist(
        chain.sink(),
        [](Histogram *h, void *user) {
            static_cast<std::vector<Histogram *> *>(user)->push_back(h);
        },
        &found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->TransformID, first->Id);
    // Both valid cells of the one line read so far are counted.
    EXPECT_EQ(found[0]->NrOfCells, 2); // rebuilt from its counters
    EXPECT_EQ(found[0]->Bins[3], 1);
    EXPECT_EQ(found[1]->TransformID, second->Id);
}

// A lone 8-bit pseudocolour layer: its transform, the reserved colours and the null byte in one
// table, every cell valid.
TEST(SingleLayerNodes, FastPathFoldsTransformReservedColoursAndNull) {
    TransformPtr t(linear_transform({{0, 1}, {1, 0}}, 0, 255, 0, 255)); // inverts
    // The layer's output has to keep clear of these two byte values, which the loop over the cells
    // checks below.
    uint8_t reserved[] = {0, 255};
    Algorithm a{};
    a.NullColour = 77;
    a.reserved_colour_count = 2;
    a.ReservedColours = reserved;
    Surface surface{};
    surface.ColorMode = ColorMode_PSEUDO;
    Stream stream{};
    stream.transforms = t;
    dsinput input{};
    input.has_null = 1;
    // The null value is cut down to a byte, not rounded: the cell holding 9 is the one that turns
    // into the null colour, where rounding would have picked 10.
    input.null_value = 9.7;
    streaminfo layer{};
    layer.surface = &surface;
    layer.stream = &stream;
    layer.ds_input = &input;
    layer.work_cells = 4;
    // Only cells 1 and 2 are valid on input, yet the output covers all four: this path maps the
    // whole line through its table and returns a single full segment.
    Chain chain(CellType_Unsigned8BitInteger, {{{0, 9, 128, 255}, {{1, 2}}}});
    chain.context()->algorithm = &a;
    setup_optim_node(chain.slot(), chain.context(), &layer);
    chain.finish(4);
    auto [cells, segs] = chain.next();
    uint8_t spread[256];
    // The expected values use the same reserved-colour table. The order is inversion first, then
    // the reserved-colour table: 0 becomes spread[255] and 128 becomes spread[127]. The null byte
    // goes straight to 77 and skips both.
    setup_rclut(spread, 2, reserved);
    EXPECT_EQ(segs, (Segs{{0, 3}}));
    EXPECT_EQ(cells, (std::vector<double>{double(spread[255]), 77, double(spread[127]),
                                          double(spread[0])}));
    for (double v : cells)
        EXPECT_TRUE(v != 0 && v != 255);
    Histogram *h = get_optim_hist(top_below_sink(chain));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->NrOfCells, 3); // the null byte is left out
    // The extremes are input values, taken before the inversion.
    EXPECT_EQ(h->MinimumValue, 0);
    EXPECT_EQ(h->MaximumValue, 255);
    // The stream only borrowed the transform, which t owns, so the pointer is taken back before
    // the end.
    stream.transforms = nullptr;
}

TEST(SingleLayerNodes, ReservedColourRemapOfValidCells) {
    uint8_t reserved[] = {0, 1, 2};
    Algorithm a{};
    a.reserved_colour_count = 3;
    a.ReservedColours = reserved;
    Chain chain(CellType_Unsigned8BitInteger, {{{0, 1, 128, 255}, {{0, 2}}}});
    chain.context()->algorithm = &a;
    // Unlike the single-layer node above, this one keeps to the valid segments, as the last cell
    // shows.
    setup_rcnode(chain.slot(), chain.context(), 4);
    chain.finish(4);
    auto [cells, segs] = chain.next();
    EXPECT_EQ(cells[0], 3);
    EXPECT_EQ(cells[1], 3); // 253 free entries: 0 and 1 both land on the first
    // With 0, 1 and 2 reserved the remaining entries start at 3, and a byte v lands on 3 + v * 253
    // / 256 in whole numbers: 1 gives 3 + 0, and 128 gives 3 + 126 = 129.
    EXPECT_EQ(cells[2], 3 + 128 * 253 / 256);
    EXPECT_EQ(cells[3], 255); // not valid: untouched
}

} // namespace
