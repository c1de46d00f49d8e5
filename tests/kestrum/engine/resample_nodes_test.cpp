// The resampling nodes, each built over a source node of given lines and read through a sink, and
// the segment tables they share.

#include "engine/graph/dsinput.h"
#include "engine/graph/layers.h"
#include "engine/graph/pe_context.h"
#include "engine/nodes/resample/resample.h"
#include "kestrum/engine/funcnode.h"
#include "kestrum/engine/samples_and_bands.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"

#include "cpu_ceilings.h"
#include "node_chain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using kestrum_test::Chain;
using kestrum_test::Segs;
using kestrum_test::SourceLine;

std::vector<double> ramp(int n, double start = 0) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(start + i);
    return v;
}

TEST(ResampleNodes, SamplePositionsAreTheCellsUnderEachPosition) {
    struct Case {
        int count;
        double numerator, denominator, start;
        std::vector<int> want;
    } cases[] = {
        {4, 10, 4, 0, {0, 2, 5, 7}},
        {3, 5, 5, -0.5, {-1, 0, 1}}, // equal sizes: start + i
        {3, 6, 3, 1, {1, 3, 5}},
        {6, 1, 3, 1.0 / 6, {0, 0, 0, 1, 1, 1}},
        // Three thirds are a whole cell, however the product rounds: a running sum falls short.
        {4, 1, 3, 0, {0, 0, 0, 1}},
        {7, 4, 5, 0.4, {0, 1, 2, 2, 3, 4, 5}}, // 320 to 400 cells: centres on boundaries
        {4, 1, 2, 0.25, {0, 0, 1, 1}},
    };
    for (const Case &c : cases) {
        std::vector<int32_t> got(static_cast<size_t>(c.count));
        setup_sample_array(got.data(), c.count, c.numerator, c.denominator, c.start);
        EXPECT_EQ(std::vector<int>(got.begin(), got.end()), c.want)
            << c.numerator << "/" << c.denominator << " from " << c.start;
    }
}

TEST(ResampleNodes, SegmentTablesDropAndMerge) {
    // Input cells 0..9 sampled at 0, 3, 6, 9.
    const int32_t positions[] = {0, 3, 6, 9};
    int32_t first[10], last[10];
    setup_subs_lseg_luts(first, last, positions, 10, 4);
    Chain chain(CellType_Unsigned8BitInteger, {{{0}, {}}});
    pe_context *c = chain.context();
    RasterLineSeg *in = nullptr, **tail = &in;
    for (auto [a, b] : Segs{{1, 2}, {3, 4}, {5, 7}, {9, 9}}) {
        *tail = pe_create_rlseg(c, a, b);
        tail = &(*tail)->next;
    }
    // The output's list is written over: it held five segments, and those not used go back.
    RasterLineSeg *out = nullptr;
    for (int i = 0; i < 5; ++i) {
        RasterLineSeg *held = pe_create_rlseg(c, i, i);
        held->next = out;
        out = held;
    }
    subsample_rlsegs(c, &out, in, first, last);
    Segs got;
    for (const RasterLineSeg *s = out; s != nullptr; s = s->next)
        got.emplace_back(s->start_cell, s->end_cell);
    // [1, 2] samples nothing and goes; [3, 4] and [5, 7] become cells 1 and 2, merged; [9] is 3.
    EXPECT_EQ(got, (Segs{{1, 3}}));
    pe_free_rlsegs(c, &in);
    pe_free_rlsegs(c, &out);
    EXPECT_EQ(c->live_segments, nullptr);
}

// Per input cell, the output cell sampled at or after it (first) and at or before it (last): a
// cell sampled by several output cells gives the last of them, positions outside the input are
// ignored, and rising positions (every reduction's) are worked out as the others.
TEST(ResampleNodes, SegmentTablesOfEverySampling) {
    const struct Case {
        int input_cells;
        std::vector<int32_t> positions;
        std::vector<int> first, last;
    } cases[] = {
        {8, {1, 4, 6}, {0, 0, 1, 1, 1, 2, 2, 3}, {0, 0, 0, 0, 1, 1, 2, 2}},
        {8, {0, 0, 3, 7, 7}, {1, 2, 2, 2, 4, 4, 4, 4}, {1, 1, 1, 2, 2, 2, 2, 4}},
        {6, {-2, -1, 2, 5, 6, 9}, {2, 2, 2, 3, 3, 3}, {0, 0, 2, 2, 2, 3}},
        {6, {4, 1, 1, 3}, {2, 2, 3, 3, 0, 4}, {0, 2, 2, 3, 0, 0}},
        {4, {5, 6}, {2, 2, 2, 2}, {0, 0, 0, 0}},
        {5, {}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        std::vector<int32_t> first(static_cast<size_t>(c.input_cells), -7);
        std::vector<int32_t> last(first);
        setup_subs_lseg_luts(first.data(), last.data(), c.positions.data(), c.input_cells,
                             static_cast<int32_t>(c.positions.size()));
        EXPECT_EQ(std::vector<int>(first.begin(), first.end()), c.first) << "case " << &c - cases;
        EXPECT_EQ(std::vector<int>(last.begin(), last.end()), c.last) << "case " << &c - cases;
    }
}

TEST(ResampleNodes, SubsampleOfADatasetInputKeepsEveryHthCell) {
    Chain chain(CellType_Signed16BitInteger, {{ramp(12), {{0, 1}, {4, 4}, {6, 11}}}});
    dsinput input{};
    input.band_count = 1;
    input.cells = 12;
    input.delivered_cells = 4;
    input.cell_step = 3; // the first delivered cell's centre at the first cell read
    setup_subsamplenode(chain.slot(), chain.context(), &input);
    chain.finish(4);
    auto [cells, segs] = chain.next();
    EXPECT_EQ(cells[0], 0);
    EXPECT_EQ(cells[2], 6);
    EXPECT_EQ(cells[3], 9);
    // [4, 4] holds no sampled cell and disappears.
    EXPECT_EQ(segs, (Segs{{0, 0}, {2, 3}}));
    EXPECT_EQ(chain.sink_cell_type(), CellType_Signed16BitInteger);
}

// Line after line the segments follow each line's own, longer, shorter or none; a line the read
// leaves as it was (one past the input's lines) has no valid cells.
TEST(ResampleNodes, SubsampleOfADatasetInputFollowsEachLine) {
    const std::vector<Segs> in = {{{0, 11}}, {{3, 3}, {9, 11}}, {}, {{0, 0}, {2, 7}}, {{0, 11}}};
    std::vector<SourceLine> lines;
    for (const Segs &s : in)
        lines.push_back({ramp(12, static_cast<double>(lines.size())), s});
    Chain chain(CellType_Unsigned8BitInteger, lines);
    dsinput input{};
    input.band_count = 1;
    input.cells = 12;
    input.delivered_cells = 4;
    input.cell_step = 3; // cells 0, 3, 6 and 9
    setup_subsamplenode(chain.slot(), chain.context(), &input);
    chain.finish(4);
    const std::vector<Segs> want = {{{0, 3}}, {{1, 1}, {3, 3}}, {}, {{0, 2}}};
    for (size_t k = 0; k < want.size(); ++k) {
        auto [cells, segs] = chain.next();
        EXPECT_EQ(segs, want[k]) << "line " << k;
        EXPECT_EQ(cells[1], 3 + static_cast<double>(k)) << "line " << k;
    }
    input.line_left = 1;
    EXPECT_EQ(chain.next().second, Segs{});
}

TEST(ResampleNodes, Subsample2PicksSampledCells) {
    Chain chain(CellType_IEEE8ByteReal, {{ramp(10, 100), {{0, 4}, {8, 9}}}});
    setup_subsamplenode2(chain.slot(), chain.context(), 10);
    chain.finish(4);
    auto [cells, segs] = chain.next();
    EXPECT_EQ(cells, (std::vector<double>{100, 102, 105, 107}));
    EXPECT_EQ(segs, (Segs{{0, 1}})); // [8, 9] samples nothing
}

// Positions that take every second cell go without the position table; the cells and segments
// are those of the table, for every cell size, from an even or an odd start, and where the last
// position is held at the window's end (no longer a halving).
TEST(ResampleNodes, HalvingsTakeEverySecondCell) {
    struct Case {
        int type;
        int cells, delivered;
        double start;
        std::vector<double> want;
    } cases[] = {
        {CellType_Unsigned8BitInteger, 21, 10, 0, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}},
        {CellType_Signed16BitInteger, 21, 10, 1, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}},
        {CellType_Unsigned32BitInteger, 20, 10, 1, {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}},
        {CellType_IEEE8ByteReal, 19, 10, 1, {1, 3, 5, 7, 9, 11, 13, 15, 17, 18}}, // held
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "type " << k.type << " from " << k.start);
        std::vector<double> want_plus;
        for (double v : k.want)
            want_plus.push_back(v + 100);
        const Segs in_segs{{0, 4}, {7, 7}, {9, k.cells - 1}};
        Chain dataset(k.type, {{ramp(k.cells, 100), in_segs}});
        dsinput input{};
        input.band_count = 1;
        input.cells = k.cells;
        input.delivered_cells = k.delivered;
        input.cell_step = 2;
        input.cell_start = k.start;
        setup_subsamplenode(dataset.slot(), dataset.context(), &input);
        dataset.finish(k.delivered);
        Chain layer(k.type, {{ramp(k.cells, 100), in_segs}});
        setup_subsamplenode2_centred(layer.slot(), layer.context(), k.cells, 2, k.start);
        layer.finish(k.delivered);
        // Cells 0..4 and 9.. are valid, 7 too; the start decides which of them are sampled.
        const Segs want_segs =
            k.start == 0 ? Segs{{0, 2}, {5, k.delivered - 1}} : Segs{{0, 1}, {3, k.delivered - 1}};
        for (Chain *chain : {&dataset, &layer}) {
            auto [cells, segs] = chain->next();
            EXPECT_EQ(cells, want_plus);
            EXPECT_EQ(segs, want_segs);
        }
    }
}

TEST(ResampleNodes, LineSubsampleByThreeTakesEveryThirdLine) {
    std::vector<SourceLine> lines;
    for (int l = 0; l < 9; ++l)
        lines.push_back({{double(l), double(l)}, {{0, 1}}});
    Chain chain(CellType_Unsigned8BitInteger, lines);
    setup_lsubsnode(chain.slot(), chain.context(), 2, 9, 3);
    chain.finish(2);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(chain.next().first[0], 3 * k);
}

TEST(ResampleNodes, SupersampleRepeatsCellsAndStretchesSegments) {
    // 3x magnification with centred positions, 4 input cells to 12.
    Chain chain(CellType_Unsigned8BitInteger, {{{10, 20, 30, 40}, {{0, 0}, {2, 3}}}});
    setup_supersamplenode(chain.slot(), chain.context(), 4, 12, 4, 12, 1.0 / 6);
    chain.finish(12);
    auto [cells, segs] = chain.next();
    EXPECT_EQ(cells[0], 10);
    EXPECT_EQ(cells[2], 10);
    EXPECT_EQ(cells[6], 30);
    EXPECT_EQ(cells[11], 40);
    EXPECT_EQ(segs, (Segs{{0, 2}, {6, 11}}));
}

TEST(ResampleNodes, LineSupersampleByHalfOutputsEachLineTwice) {
    std::vector<SourceLine> lines;
    for (int l = 0; l < 3; ++l)
        lines.push_back({{double(l), double(l)}, {{0, l == 1 ? 0 : 1}}});
    Chain chain(CellType_Unsigned8BitInteger, lines);
    setup_lsupersnode(chain.slot(), chain.context(), 2, 6, 1, 2, 0.25);
    chain.finish(2);
    for (int k = 0; k < 6; ++k) {
        auto [cells, segs] = chain.next();
        EXPECT_EQ(cells[0], k / 2) << k;
        EXPECT_EQ(segs, (Segs{{0, k / 2 == 1 ? 0 : 1}})) << k;
    }
}

// A layer whose dataset input magnifies `in` cells (lines) to `out` at the given scale and
// offset.
struct BilinearLayer {
    dsinput input{};
    streaminfo layer{};
    BilinearLayer(int in, int out, double offset, int type = Stream_Red) {
        input.in_cells = input.in_lines = in;
        input.out_cells = input.out_lines = out;
        input.cell_scale = input.line_scale = static_cast<double>(out) / in;
        input.cell_offset = input.line_offset = offset;
        layer.ds_input = &input;
        layer.type = type;
    }
};

TEST(ResampleNodes, BilinearAcrossALineInterpolatesAndFallsBackNextToNulls) {
    // 4 input cells (plus one each end) to 8: positions x = j / 2 + 0.25 + 0.5.
    BilinearLayer b(4, 8, 0.25);
    Chain chain(CellType_IEEE8ByteReal, {{{0, 10, 20, 30, 40, 50}, {{0, 5}}}});
    setup_bilinear_supersample_node(chain.slot(), chain.context(), &b.layer);
    chain.finish(8);
    auto [cells, segs] = chain.next();
    for (int j = 0; j < 8; ++j)
        EXPECT_DOUBLE_EQ(cells[static_cast<size_t>(j)], 10 * (j / 2.0 + 0.75)) << j;
    EXPECT_EQ(segs, (Segs{{0, 7}}));

    // Input cell 2 (extended index 3) is null: the output cells over it (4 and 5) are null, and
    // their neighbours take the valid side.
    Chain holes(CellType_IEEE8ByteReal, {{{0, 10, 20, 30, 40, 50}, {{0, 2}, {4, 5}}}});
    setup_bilinear_supersample_node(holes.slot(), holes.context(), &b.layer);
    holes.finish(8);
    auto [values, kept] = holes.next();
    EXPECT_EQ(values[3], 20); // x = 2.25: i0 = 2 valid, i1 = 3 null
    EXPECT_EQ(values[6], 40); // x = 3.75: i0 = 3 null, takes i1
    EXPECT_EQ(kept, (Segs{{0, 3}, {6, 7}}));
}

TEST(ResampleNodes, BilinearAcrossALineIsValidWhereTheCellUnderTheCentreIs) {
    // Every output cell is valid exactly where the input cell under its centre is, at any scale:
    // with offset = 0.5 / scale (the first output cell starts at the input's first cell) cell j's
    // centre lies at (j + 0.5) in / out in input cells, in the right cell where it falls on an
    // edge (25 cells: j = 2, 7, 12 ...).
    const int in = 10;
    const Segs runs = {{0, 1}, {3, 3}, {5, 7}, {10, 11}}; // extended cells
    for (int out : {14, 18, 20, 23, 25, 27, 31}) {
        SCOPED_TRACE(out);
        const double scale = static_cast<double>(out) / in;
        BilinearLayer b(in, out, 0.5 / scale);
        std::vector<double> values;
        for (int i = 0; i < in + 2; ++i)
            values.push_back(i * 10);
        Chain chain(CellType_IEEE8ByteReal, {{values, runs}});
        setup_bilinear_supersample_node(chain.slot(), chain.context(), &b.layer);
        chain.finish(out);
        auto [cells, segs] = chain.next();
        std::vector<bool> got(static_cast<size_t>(out)), want(static_cast<size_t>(out));
        for (auto [a, z] : segs)
            for (int j = a; j <= z; ++j)
                got[static_cast<size_t>(j)] = true;
        for (int j = 0; j < out; ++j) {
            const int extended = (2 * j + 1) * in / (2 * out) + 1;
            for (auto [a, z] : runs)
                if (extended >= a && extended <= z)
                    want[static_cast<size_t>(j)] = true;
        }
        EXPECT_EQ(got, want);
    }
}

// Long lines with nulls in runs of every length, magnified at scales that put one to five output
// cells over an input cell: every vector path gives the plain code's cells, bit for bit, and the
// same segments.
TEST(ResampleNodes, BilinearAcrossALineIsTheSameOnEveryPath) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-1e4, 1e4);
    const int in = 97;
    std::vector<double> values;
    for (int i = 0; i < in + 2; ++i)
        values.push_back(value(random));
    Segs runs;
    for (int i = 0; i < in + 2;) {
        const int length = 1 + static_cast<int>(random() % 9);
        runs.emplace_back(i, std::min(i + length - 1, in + 1));
        i += length + static_cast<int>(random() % 3);
    }
    for (int out : {97, 120, 194, 301, 485}) {
        SCOPED_TRACE(out);
        const double scale = static_cast<double>(out) / in;
        std::vector<std::pair<std::vector<double>, Segs>> results;
        kestrum_test::for_each_cpu_ceiling([&] {
            BilinearLayer b(in, out, 0.5 / scale);
            Chain chain(CellType_IEEE8ByteReal, {{values, runs}});
            setup_bilinear_supersample_node(chain.slot(), chain.context(), &b.layer);
            chain.finish(out);
            auto [cells, segs] = chain.next();
            std::vector<double> kept(static_cast<size_t>(out), 0.0);
            for (auto [a, z] : segs)
                for (int j = a; j <= z; ++j)
                    kept[size_t(j)] = cells[size_t(j)];
            results.emplace_back(kept, segs);
        });
        ASSERT_EQ(results.size(), 3u);
        ASSERT_FALSE(results[0].second.empty());
        for (size_t k = 1; k < results.size(); ++k) {
            EXPECT_EQ(results[k].second, results[0].second) << k;
            EXPECT_EQ(std::memcmp(results[k].first.data(), results[0].first.data(),
                                  results[0].first.size() * sizeof(double)),
                      0)
                << k;
        }
    }
}

// The cells and segments of every line a bilinear node gives under each processor ceiling, with
// the cells outside the segments cleared, and checks that every path gives the plain code's,
// bit for bit.
template <class Run> void expect_same_on_every_path(Run run) {
    std::vector<std::vector<std::pair<std::vector<double>, Segs>>> results;
    kestrum_test::for_each_cpu_ceiling([&] { results.push_back(run()); });
    ASSERT_EQ(results.size(), 3u);
    for (size_t k = 1; k < results.size(); ++k) {
        ASSERT_EQ(results[k].size(), results[0].size());
        for (size_t l = 0; l < results[0].size(); ++l) {
            const auto &[cells, segs] = results[k][l];
            EXPECT_EQ(segs, results[0][l].second) << "path " << k << ", line " << l;
            ASSERT_EQ(cells.size(), results[0][l].first.size());
            EXPECT_EQ(std::memcmp(cells.data(), results[0][l].first.data(),
                                  cells.size() * sizeof(double)),
                      0)
                << "path " << k << ", line " << l;
        }
    }
}

std::pair<std::vector<double>, Segs> kept_cells(std::pair<std::vector<double>, Segs> line) {
    std::vector<double> kept(line.first.size(), 0.0);
    for (auto [a, z] : line.second)
        for (int j = a; j <= z; ++j)
            kept[size_t(j)] = line.first[size_t(j)];
    return {kept, line.second};
}

// Magnifications by powers of two (whose positions the vector path sums four at a time) and by
// other factors, over odd widths, with null cells at the ends of the line, lone null cells
// inside it, NaN and infinite values inside valid runs: every path gives the plain code's cells.
TEST(ResampleNodes, BilinearAcrossALineIsTheSameOnEveryPathAtTheEdges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        int in, out;
        double offset; // in input cells; < 0: 0.5 / scale
    } sizes[] = {{1, 2, -1},  {3, 6, -1},   {5, 10, -1},   {7, 14, 0.25}, {9, 36, -1},
                 {13, 26, 0}, {31, 62, -1}, {33, 264, -1}, {37, 111, -1}, {35, 70, 0.375}};
    for (const auto &size : sizes) {
        const int extended = size.in + 2;
        std::vector<double> values;
        for (int i = 0; i < extended; ++i)
            values.push_back(i % 5 == 3 ? nan : i % 7 == 4 ? -inf : 100.0 / (i + 1) - i * 3.5);
        const Segs patterns[] = {
            {{0, extended - 1}},                                       // the whole line
            {{1, extended - 2}},                                       // null at both ends
            {{2, extended - 1}},                                       // two nulls at the start
            {{0, extended - 3}},                                       // two nulls at the end
            {{0, extended / 2 - 1}, {extended / 2 + 1, extended - 1}}, // one null in the middle
        };
        for (const Segs &runs : patterns) {
            if (runs.back().second < runs.front().first)
                continue;
            SCOPED_TRACE(testing::Message() << size.in << " to " << size.out << ", runs from "
                                            << runs.front().first << " to " << runs.back().second);
            const double scale = static_cast<double>(size.out) / size.in;
            const double offset = size.offset < 0 ? 0.5 / scale : size.offset;
            expect_same_on_every_path([&] {
                BilinearLayer b(size.in, size.out, offset);
                Chain chain(CellType_IEEE8ByteReal, {{values, runs}});
                setup_bilinear_supersample_node(chain.slot(), chain.context(), &b.layer);
                chain.finish(size.out);
                return std::vector{kept_cells(chain.next())};
            });
        }
    }
}

// Down the lines, over odd widths with null cells at the ends of some lines and NaN in others:
// every path gives the plain code's lines.
TEST(ResampleNodes, BilinearDownTheLinesIsTheSameOnEveryPath) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int width : {1, 3, 5, 7, 9, 17, 31}) {
        SCOPED_TRACE(width);
        std::vector<SourceLine> lines;
        for (int l = 0; l < 7; ++l) {
            SourceLine line;
            for (int i = 0; i < width; ++i)
                line.cells.push_back((i + l) % 4 == 1 ? nan : l * 10.25 + i * 0.3 - (l % 2) * i);
            if (l % 3 == 1 && width > 2)
                line.segs = {{1, width - 2}};
            else
                line.segs = {{0, width - 1}};
            lines.push_back(line);
        }
        for (int factor : {2, 3, 4}) {
            SCOPED_TRACE(factor);
            expect_same_on_every_path([&] {
                BilinearLayer b(5, 5 * factor, 0.5 / factor);
                b.input.in_cells = b.input.out_cells = width; // the lines' own width
                b.input.cell_scale = 1;
                Chain chain(CellType_IEEE8ByteReal, lines);
                setup_bilinear_line_supersample_node(chain.slot(), chain.context(), &b.layer);
                chain.finish(width);
                std::vector<std::pair<std::vector<double>, Segs>> out;
                for (int k = 0; k < 5 * factor; ++k)
                    out.push_back(kept_cells(chain.next()));
                return out;
            });
        }
    }
}

// Down the lines under a conversion to 32-bit reals, the node rounds its own cells and the
// conversion takes itself out: on every path, each valid cell of every line (interpolated, or
// taken from one line where the other is null) is the node's double rounded to a float.
TEST(ResampleNodes, BilinearDownTheLinesIntoRealsRoundsItsDoubles) {
    const int width = 21;
    std::vector<SourceLine> lines;
    for (int l = 0; l < 6; ++l) {
        SourceLine line;
        for (int i = 0; i < width; ++i)
            line.cells.push_back(l * 10.3 + i / 7.0);
        line.segs = l % 2 ? Segs{{0, 8}, {11, width - 1}} : Segs{{2, width - 1}};
        lines.push_back(line);
    }
    kestrum_test::for_each_cpu_ceiling([&] {
        BilinearLayer b(4, 8, 0.25);
        b.input.in_cells = b.input.out_cells = width;
        b.input.cell_scale = 1;
        Chain doubles(CellType_IEEE8ByteReal, lines), floats(CellType_IEEE8ByteReal, lines);
        for (Chain *chain : {&doubles, &floats})
            setup_bilinear_line_supersample_node(chain->slot(), chain->context(), &b.layer);
        setup_tconvnode(floats.slot(), floats.context(), width, CellType_IEEE4ByteReal);
        doubles.finish(width);
        floats.finish(width);
        EXPECT_EQ(floats.sink()->inputs[0].node->kind, FN_BILINEAR_LINE_SUPERSAMPLE);
        EXPECT_EQ(floats.sink_cell_type(), CellType_IEEE4ByteReal);
        for (int k = 0; k < 8; ++k) {
            auto [want, want_segs] = doubles.next();
            auto [got, segs] = floats.next();
            EXPECT_EQ(segs, want_segs) << k;
            for (auto [first, last] : segs)
                for (int i = first; i <= last; ++i)
                    EXPECT_EQ(got[size_t(i)], static_cast<float>(want[size_t(i)])) << k << " " << i;
        }
    });
}

TEST(ResampleNodes, BilinearDownTheLinesUsesTheNearerLineForSingleValidCells) {
    // 2 input lines (plus one above and below) to 4: y = k / 2 + 0.25 + 0.5.
    BilinearLayer b(2, 4, 0.25);
    std::vector<SourceLine> lines = {
        {{0, 0}, {{0, 1}}}, {{10, 10}, {{0, 0}}}, {{20, 20}, {{0, 1}}}, {{30, 30}, {{0, 1}}}};
    Chain chain(CellType_IEEE8ByteReal, lines);
    setup_bilinear_line_supersample_node(chain.slot(), chain.context(), &b.layer);
    chain.finish(2);
    const double want[] = {7.5, 12.5, 17.5, 22.5};
    for (int k = 0; k < 4; ++k) {
        auto [cells, segs] = chain.next();
        EXPECT_DOUBLE_EQ(cells[0], want[k]) << k;
        if (k == 0) { // t = 0.75 between lines 0 and 1: cell 1, valid in line 0 only, is dropped
            EXPECT_EQ(segs, (Segs{{0, 0}}));
        }
        if (k == 1) { // t = 0.25 between lines 1 and 2: cell 1 only in line 2 (current) is dropped
            EXPECT_EQ(segs, (Segs{{0, 0}}));
        }
        if (k == 2) { // t = 0.75 between lines 1 and 2: cell 1 copied from line 2
            EXPECT_EQ(segs, (Segs{{0, 1}}));
            EXPECT_EQ(cells[1], 20);
        }
    }

    // Offset 0.5: y = k / 2 + 1, so lines 0 and 2 of the output lie on input lines 0 and 1
    // (extended 1 and 2), t = 0, and are those lines, also where the next line is null; line 1
    // lies on the edge between them (t = 0.5) and takes the cells valid only in the lower one.
    BilinearLayer on(2, 4, 0.5);
    Chain centred(
        CellType_IEEE8ByteReal,
        {{{0, 0}, {{0, 1}}}, {{10, 11}, {{0, 1}}}, {{20, 21}, {{0, 0}}}, {{30, 31}, {{1, 1}}}});
    setup_bilinear_line_supersample_node(centred.slot(), centred.context(), &on.layer);
    centred.finish(2);
    const struct {
        Segs segs;
        std::vector<double> cells;
    } want_on[] = {{{{0, 1}}, {10, 11}}, {{{0, 0}}, {15}}, {{{0, 0}}, {20}}};
    for (const auto &w : want_on) {
        auto [cells, segs] = centred.next();
        EXPECT_EQ(segs, w.segs);
        for (size_t i = 0; i < w.cells.size(); ++i)
            EXPECT_DOUBLE_EQ(cells[i], w.cells[i]) << i;
    }
}

TEST(ResampleNodes, HueInterpolatesTheShortWayRound) {
    EXPECT_DOUBLE_EQ(kestrum::engine::hue_interpolate(250, 10, 0.5), 2);
    EXPECT_DOUBLE_EQ(kestrum::engine::hue_interpolate(10, 250, 0.5), 2);
    EXPECT_DOUBLE_EQ(kestrum::engine::hue_interpolate(100, 120, 0.5), 110);
}

TEST(ResampleNodes, DirectionsInterpolateAsVectors) {
    // Two directions of equal elevation and azimuth give themselves back (to the byte).
    uint16_t v = 0;
    auto *b = reinterpret_cast<uint8_t *>(&v);
    b[0] = 128;
    b[1] = 64;
    const uint16_t r = kestrum::engine::direction_interpolate(v, v, 0.3);
    const auto *rb = reinterpret_cast<const uint8_t *>(&r);
    EXPECT_NEAR(rb[0], 128, 1);
    EXPECT_NEAR(rb[1], 64, 1);
}

} // namespace
