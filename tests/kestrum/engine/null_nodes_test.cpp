// The null and region nodes, each built over a source node of given lines and read through a
// sink, as a chain of the engine would.

#include "engine/graph/init_alg.h"
#include "engine/graph/pe_context.h"
#include "engine/nodes/later_nodes.h"
#include "kestrum/engine/funcnode.h"
#include "kestrum/engine/null_nodes.h"
#include "kestrum/engine/pe_rlseg.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"

#include "node_chain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

using kestrum_test::Chain;
using kestrum_test::Segs;
using kestrum_test::SourceLine;

// Runs one line or a few through a single null or region node and compares the cells and the
// segments that come out. Chain is given the cell type and the source lines, a setup function puts
// its node on chain.slot(), finish() closes the chain with the output width, and next() reads a
// line; the calls must come in that order. Segments hold their first and last cell, both
// inclusive, and cells outside them are checked only where the node gives them a value. Here one
// cell is added in front, so [0, 1] and [2, 2] move to [1, 2] and [3, 3] and stay two segments
// although they touch.
TEST(NullNodes, AddNullShiftsTheLineIntoAWiderOne) {
    Chain chain(CellType_Signed16BitInteger, {{{5, 6, 7}, {{0, 1}, {2, 2}}}});
    setup_addnull_node(chain.slot(), chain.context(), 3, 1);
    chain.finish(4);
    auto [cells, segs] = chain.next();
    EXPECT_EQ(cells[1], 5);
    EXPECT_EQ(cells[3], 7);
    EXPECT_EQ(segs, (Segs{{1, 2}, {3, 3}}));
    EXPECT_EQ(chain.sink_cell_type(), CellType_Signed16BitInteger);
}

TEST(NullNodes, ClipCutsCellsAndSegments) {
    Chain chain(CellType_Unsigned8BitInteger,
                {{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {{0, 1}, {3, 4}, {7, 9}}}});
    setup_clipnode(chain.slot(), chain.context(), 10, 2, 2); // keeps input cells 2 to 7
    // The width is that of the output: 10 cells less 2 at either end.
    chain.finish(6);
    auto [cells, segs] = chain.next();
    EXPECT_EQ(cells, (std::vector<double>{2, 3, 4, 5, 6, 7}));
    // [0, 1] goes, [3, 4] becomes [1, 2], [7, 9] starts in the kept cells and is cut to them.
    EXPECT_EQ(segs, (Segs{{1, 2}, {5, 5}}));
}

TEST(NullNodes, NullCellMovesByOneCell) {
    for (int shift : {-1, 1, 0}) {
        Chain chain(CellType_Unsigned8BitInteger, {{{1, 2, 3, 4, 5, 6}, {{0, 5}}}});
        setup_nullcell_node(chain.slot(), chain.context(), 6, shift);
        chain.finish(6);
        auto [cells, segs] = chain.next();
        // A negative shift moves the line left: each cell takes its right neighbour's value and
        // the last, having none, repeats its own. That repeated cell is null, so [0, 5] ends up as
        // [0, 4] and not as a full line.
        if (shift < 0) {
            EXPECT_EQ(cells, (std::vector<double>{2, 3, 4, 5, 6, 6}));
            EXPECT_EQ(segs, (Segs{{0, 4}}));
        } else if (shift > 0) {
            EXPECT_EQ(cells, (std::vector<double>{1, 1, 2, 3, 4, 5}));
            // The mirror case: cell 0 repeats its value and is the null one.
            EXPECT_EQ(segs, (Segs{{1, 5}}));
        } else { // nothing built
            EXPECT_EQ(cells, (std::vector<double>{1, 2, 3, 4, 5, 6}));
            EXPECT_EQ(segs, (Segs{{0, 5}}));
        }
    }
    // A one-cell segment at the edge the line moves away from leaves the line: the cell that
    // takes its neighbour's (null) value stays null.
    for (int shift : {-1, 1}) {
        Chain chain(CellType_Unsigned8BitInteger, {{{1, 2, 3, 4, 5, 6}, {{0, 0}, {2, 3}, {5, 5}}}});
        setup_nullcell_node(chain.slot(), chain.context(), 6, shift);
        chain.finish(6);
        // Moving left, [0, 0] would become cell -1 and goes, while [5, 5] becomes [4, 4]. Moving
        // right, [5, 5] would become cell 6 and goes, while [0, 0] becomes [1, 1].
        EXPECT_EQ(chain.next().second, shift < 0 ? (Segs{{1, 2}, {4, 4}}) : (Segs{{1, 1}, {3, 4}}))
            << shift;
    }
}

TEST(NullNodes, NullLinesAboveAndBelow) {
    std::vector<SourceLine> lines;
    // Each source line holds its own number, so a cell shows which input line was read.
    for (int l = 0; l < 10; ++l)
        lines.push_back({{double(l), double(l)}, {{0, 1}}});
    Chain chain(CellType_Unsigned8BitInteger, lines);
    setup_nullline_node(chain.slot(), chain.context(), 2, 10, 2, 1);
    chain.finish(2);
    for (int l = 0; l < 10; ++l) {
        auto [cells, segs] = chain.next();
        if (l < 2 || l >= 9) {
            EXPECT_TRUE(segs.empty()) << l;
        } else {
            EXPECT_EQ(segs, (Segs{{0, 1}})) << l;
            EXPECT_EQ(cells[0], l - 2) << l; // line 2 is the input's first line
        }
    }
}

TEST(NullNodes, NullConvFillsOnlyOutsideTheSegments) {
    Chain chain(CellType_Unsigned8BitInteger, {{{1, 2, 3, 4, 5, 6, 7}, {{2, 3}}}});
    setup_nconvnode(chain.slot(), chain.context(), nullptr, 7, 300); // 300 clamps to 255
    chain.finish(7);
    auto [cells, segs] = chain.next();
    EXPECT_EQ(cells, (std::vector<double>{255, 255, 3, 4, 255, 255, 255}));
    EXPECT_EQ(segs, (Segs{{2, 3}}));

    // A one-cell gap between two segments has to be filled too, and a real type holds the negative
    // null value as it stands, with no clamping.
    Chain reals(CellType_IEEE8ByteReal, {{{1, 2, 3}, {{0, 0}, {2, 2}}}});
    setup_nconvnode(reals.slot(), reals.context(), nullptr, 3, -1.5);
    reals.finish(3);
    EXPECT_EQ(reals.next().first, (std::vector<double>{1, -1.5, 3}));

    // Every cell size, on either side of the segments and between them.
    for (const int32_t type :
         {CellType_Signed16BitInteger, CellType_Unsigned32BitInteger, CellType_IEEE4ByteReal}) {
        // The two single-cell segments leave a gap before, between and after them, and 300 fits
        // each of these types, so it must arrive unclamped.
        Chain typed(type, {{{1, 2, 3, 4, 5}, {{1, 1}, {3, 3}}}});
        setup_nconvnode(typed.slot(), typed.context(), nullptr, 5, 300);
        typed.finish(5);
        EXPECT_EQ(typed.next().first, (std::vector<double>{300, 2, 300, 4, 300}))
            << "type " << type;
    }
}

TEST(NullNodes, GenNullsMakesALineWithoutValidCells) {
    // The source line is empty, so the nines and the cell type can only come from the node under
    // test.
    Chain chain(CellType_Unsigned8BitInteger, {{{}, {}}});
    setup_gennulls_node(chain.slot(), chain.context(), CellType_Unsigned8BitInteger, 9);
    chain.finish(4);
    auto [cells, segs] = chain.next();
    EXPECT_EQ(cells, (std::vector<double>{9, 9, 9, 9}));
    EXPECT_TRUE(segs.empty());
}

TEST(NullNodes, AdjustRlsegKeepsCellsAboveTheThreshold) {
    Chain chain(CellType_IEEE8ByteReal, {{{0, 1, 2, 0, 3}, {{0, 4}}}});
    // A cell has to be greater than the threshold to stay: with 0, the zeros in cells 0 and 3 drop
    // out and [0, 4] splits in two.
    setup_adjustrlsegnode(chain.slot(), chain.context(), 5, 0);
    chain.finish(5);
    EXPECT_EQ(chain.next().second, (Segs{{1, 2}, {4, 4}}));
}

TEST(NullNodes, RlsegDerivesSegmentsFromNulls) {
    // The source gives no segments at all, so those that come out are found from the cells alone:
    // every run without -9.
    Chain chain(CellType_Signed16BitInteger, {{{-9, 4, 5, -9, 6}, {}}});
    setup_rlsegnode(chain.slot(), chain.context(), nullptr, 5, 2, 1, -9);
    chain.finish(5, 2);
    EXPECT_EQ(chain.next(0).second, (Segs{{1, 2}, {4, 4}}));
    EXPECT_EQ(chain.next(1).second, (Segs{{1, 2}, {4, 4}}));
}

// The canvas 3 lines shorter than the window: the last lines are patterns 0, 1, 2; a narrower
// canvas pads the cells of every line, the patterns taken in turn.
TEST(NullNodes, AppendNullsStipplesBeyondTheCanvas) {
    Algorithm a{};
    a.OutputWidth = 10;
    a.OutputHeight = 5;
    a.NullColour = 1;
    a.StippleColour = 7;
    // Only 2 of the 5 output lines come from the source; the node has to make the other 3.
    std::vector<SourceLine> lines(2, {std::vector<double>(10, 3), {{0, 9}}});
    {
        Chain chain(CellType_Unsigned8BitInteger, lines);
        pe_context *c = chain.context();
        c->algorithm = &a;
        c->out_lines = 2;
        c->out_cells = 10;
        kestrum::engine::attach_appendnulls_node(chain.slot(), c);
        chain.finish(10);
        // Each next() reads a further line, so these two checks use up both source lines.
        EXPECT_EQ(chain.next().second, (Segs{{0, 9}}));
        EXPECT_EQ(chain.next().first, std::vector<double>(10, 3));
        const std::vector<double> p0 = {7, 1, 1, 1, 7, 1, 1, 1, 7, 1};
        const std::vector<double> p1(10, 1);
        const std::vector<double> p2 = {1, 1, 7, 1, 1, 1, 7, 1, 1, 1};
        for (const auto &want : {p0, p1, p2}) {
            auto [cells, segs] = chain.next();
            EXPECT_EQ(cells, want);
            EXPECT_TRUE(segs.empty());
        }
    }
    {
        // Packed pixels are put together with the dataset's shifts: red 0x11 moved by 16 bits
        // gives 0x110000, and the blue dot 0xff stays where it is.
        VDataset vds{};
        vds.red_shift = 16;
        vds.green_shift = 8;
        vds.blue_shift = 0;
        a.BackGroundColour[0] = 0x11;
        a.StippleColour24[2] = 0xff;
        std::vector<SourceLine> narrow(4, {std::vector<double>(6, 3), {{0, 5}}});
        Chain chain(CellType_Unsigned32BitInteger, narrow);
        pe_context *c = chain.context();
        c->algorithm = &a;
        c->vds = &vds;
        // The lines now fill the whole height, so only the width, 6 cells of 10, is left to pad.
        c->out_lines = 5;
        c->out_cells = 6;
        a.OutputHeight = 5;
        kestrum::engine::attach_appendnulls_node(chain.slot(), c);
        chain.finish(10);
        const double bg = 0x110000, dot = 0xff;
        const std::vector<std::vector<double>> tails = {
            {dot, bg, bg, bg}, {bg, bg, bg, bg}, {bg, bg, dot, bg}, {bg, bg, bg, bg}};
        for (const auto &tail : tails) {
            auto [cells, segs] = chain.next();
            EXPECT_EQ(std::vector<double>(cells.begin() + 6, cells.end()), tail);
            EXPECT_EQ(cells[0], 3);
            // Padding is never valid, so the segment still ends at the last source cell.
            EXPECT_EQ(segs, (Segs{{0, 5}}));
        }
    }
}

} // namespace

namespace {

// Below FN_SSYNC a layer's buffers are made at its first line; a node that hands its own line
// records to its input (the null conversion here) gets them then.
TEST(NullNodes, NodesBelowTheLayerSyncShareTheirRecords) {
    Chain chain(CellType_Unsigned8BitInteger, {{{7, 8, 9}, {{1, 1}}}});
    setup_nconvnode(chain.slot(), chain.context(), nullptr, 3, 5);
    setup_ssync_node(chain.slot(), chain.context(), nullptr, 3, 0, 2, 0, 5);
    chain.finish(3);
    // The first line is the one that makes the buffers and the second finds them already made;
    // both must give the same result.
    for (int line = 0; line < 2; ++line) {
        auto [cells, segs] = chain.next();
        EXPECT_EQ(cells, (std::vector<double>{5, 8, 5}));
        EXPECT_EQ(segs, (Segs{{1, 1}}));
    }
}

} // namespace
