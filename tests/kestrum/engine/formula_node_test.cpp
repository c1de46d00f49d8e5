// The formula node over input nodes of one dataset input, whose line ring a source node fills
// band by band, read through a sink as a layer chain would be.

#include "formula_chain.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using kestrum_test::Band;
using kestrum_test::FormulaChain;
using kestrum_test::Segs;
using kestrum_test::two_bands;

// Input 1 holds 0, 50, 150, -4 and is null in cell 4; input 2 holds 1, 2, 3, 4 in its first cells
// and is null in cell 0. Arithmetic on both is therefore valid in cells 1 to 3.
TEST(FormulaNode, ValuesAndNullsOfFormulae) {
    constexpr double N = -12345; // a cell that must be null
    // nulls is true for the formulae that name NULL or ISNULL themselves. In the OR case a null
    // operand is absorbed by a true one: 50 OR NULL is 1, while 0 OR NULL stays null.
    struct Case {
        const char *text;
        bool nulls;
        std::vector<double> want; // N where null
    } cases[] = {
        {"I1*2+I2", false, {N, 102, 303, -4, N}},
        {"IF I1 > 100 THEN NULL ELSE I1", true, {0, 50, N, -4, N}},
        {"IF ISNULL(I2) THEN 0 ELSE I1 + I2", true, {0, 52, 153, 0, N}},
        {"I1 OR (IF I1 > 100 THEN 1 ELSE NULL)", true, {N, 1, 1, 1, N}},
        {"IF I1 THEN 5 ELSE NULL", true, {N, 5, 5, 5, N}},
        {"SIGMA(I1 | I? * 3)", false, {0, 150, 450, -12, N}},
        {"SIGMA(I1..I2 | I? + 1)", false, {N, 54, 155, 2, N}},
        {"MIN(I1, I2, 2) + MAX(I2, 1)", false, {N, 4, 5, -4 + 4, N}},
        {"I1 % 3 + ABS(I1) / 2", false, {0, 2 + 25, 0 + 75, -1 + 2, N}},
        {"MAXPIXELX() + NRPIXROWS() + I1 * 0", false, {575, 575, 575, 575, N}},
        {"UNKNOWNVAR + I1", false, {0, 50, 150, -4, N}},
        {"(NOT I1) + -I2", false, {N, -2, -3, -4, N}},
        {"E * 0 + PI + I1 * 0", false, {M_PI, M_PI, M_PI, M_PI, N}},
    };
    for (const Case &c : cases) {
        FormulaChain chain(c.text, c.nulls, two_bands());
        ASSERT_TRUE(chain.build()) << c.text << ": " << chain.messages();
        auto [cells, segs] = chain.next();
        // Validity is told by the segments alone, whose ends are both inclusive, so they are
        // spread into a flag per cell. What a null cell holds is not looked at.
        std::vector<uint8_t> valid(cells.size(), 0);
        for (auto [a, b] : segs)
            for (int i = a; i <= b; ++i)
                valid[static_cast<size_t>(i)] = 1;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (c.want[i] == N)
                EXPECT_FALSE(valid[i]) << c.text << " cell " << i;
            else {
                EXPECT_TRUE(valid[i]) << c.text << " cell " << i;
                // Exact comparison is intended; the expected values are worked with the same
                // double arithmetic.
                EXPECT_EQ(cells[i], c.want[i]) << c.text << " cell " << i;
            }
        }
    }
}

// Dividing by zero leaves a finite number in the cell: the largest double with the sign of the
// numerator, or 0 for 0 / 0.
TEST(FormulaNode, DivisionByZero) {
    FormulaChain chain("I2 / I1", false, {{{{0, 0, 0, 2}, {{0, 3}}}, {{1, -1, 0, 1}, {{0, 3}}}}});
    ASSERT_TRUE(chain.build());
    auto [cells, segs] = chain.next();
    EXPECT_EQ(cells[0], DBL_MAX);
    EXPECT_EQ(cells[1], -DBL_MAX);
    EXPECT_EQ(cells[2], 0.0);
    EXPECT_EQ(cells[3], 0.5);
}

// The bytes are turned into doubles before the arithmetic: 250 + 255 / 2 gives 377.5, which
// neither wraps at 256 nor loses its half.
TEST(FormulaNode, InputsOfOtherCellTypesAreConverted) {
    FormulaChain chain("I1 + I2 / 2", false, {{{{1, 2, 250}, {{0, 2}}}, {{3, 4, 255}, {{0, 2}}}}},
                       CellType_Unsigned8BitInteger);
    ASSERT_TRUE(chain.build());
    auto [cells, segs] = chain.next();
    EXPECT_EQ(cells, (std::vector<double>{2.5, 4, 377.5}));
}

// Lines longer than the pieces a line is worked in, with runs of valid cells that start and end
// inside pieces, in every cell type the inputs come in: each cell as a walk per cell gives it,
// from its own line.
TEST(FormulaNode, LongLinesAreWorkedCellForCell) {
    constexpr int kCells = 1300, kLines = 3;
    const auto value = [](int line, int cell, int band) {
        return static_cast<double>((line * 37 + cell * 11 + band * 101) % 251);
    };
    std::vector<std::vector<Band>> lines;
    for (int l = 0; l < kLines; ++l) {
        std::vector<Band> bands(2);
        for (int b = 0; b < 2; ++b)
            for (int i = 0; i < kCells; ++i)
                bands[b].values.push_back(value(l, i, b));
        // The gap at 701 to 704 and the end of band 1 at 1100 leave {3, 700} and {705, 1100} as
        // the cells where both inputs are valid.
        bands[0].segs = {{3, 700}, {705, kCells - 1}};
        bands[1].segs = {{0, 1100}};
        lines.push_back(bands);
    }
    struct Case {
        const char *text;
        // Computes the same formula for one cell from the values of I1 and I2, as the reference
        // for the node's result.
        std::function<double(double, double)> want;
    } cases[] = {
        {"I1*2+I2", [](double x, double y) { return x * 2 + y; }},
        {"I2 / (I1 + 1) - I1", [](double x, double y) { return y / (x + 1) - x; }},
        {"MAX(I1, I2) + I1 * 3", [](double x, double y) { return std::max(x, y) + x * 3; }},
        {"(IF I1 > I2 THEN I1 ELSE 0.5) * I2",
         [](double x, double y) { return (x > y ? x : 0.5) * y; }},
        {"-I1 + 7 * 2 + I2 * 0", [](double x, double y) { return -x + 14 + y * 0; }},
    };
    for (int type : {CellType_IEEE4ByteReal, CellType_Unsigned8BitInteger, CellType_IEEE8ByteReal,
                     CellType_Signed16BitInteger})
        for (const Case &c : cases) {
            FormulaChain chain(c.text, false, lines, type);
            ASSERT_TRUE(chain.build()) << c.text << ": " << chain.messages();
            for (int l = 0; l < kLines; ++l) {
                auto [cells, segs] = chain.next();
                EXPECT_EQ(segs, (Segs{{3, 700}, {705, 1100}})) << c.text;
                for (auto [a, b] : segs)
                    for (int i = a; i <= b; ++i)
                        ASSERT_EQ(cells[size_t(i)], c.want(value(l, i, 0), value(l, i, 1)))
                            << c.text << " type " << type << " line " << l << " cell " << i;
            }
        }
}

// I2 occurs three times in the formula, yet the node has one input for it.
TEST(FormulaNode, SharedBindingsReadEachLineOnce) {
    FormulaChain chain("I2 * I2 + I1 + I2", false, two_bands());
    ASSERT_TRUE(chain.build());
    EXPECT_EQ(chain.top()->kind, FN_FORMULA);
    EXPECT_EQ(chain.top()->input_count, 2); // I2 is bound once
    // Two lines are pulled. A read per band would count 4 here instead of 2.
    chain.next();
    chain.next();
    EXPECT_EQ(chain.reads(), 2); // both bands come from one read of the dataset input a line
}

// A formula that is just an input needs no computing, so the input node itself ends up on top and
// its values and segments pass through unchanged.
TEST(FormulaNode, BareInputBuildsNoFormulaNode) {
    FormulaChain chain("INPUT1", false, two_bands());
    ASSERT_TRUE(chain.build());
    EXPECT_EQ(chain.top()->kind, FN_INPUT);
    auto [cells, segs] = chain.next();
    EXPECT_EQ(cells[1], 50);
    EXPECT_EQ(segs, (Segs{{0, 3}}));
}

// These formulae parse but can't be set up over the two inputs given. build() then returns false
// and leaves the reason in messages().
TEST(FormulaNode, SetUpErrors) {
    struct Case {
        const char *text;
        int args;
        const char *message;
    } cases[] = {
        {"I1 + I2 + I3", -1, "No FormulaArg info for INPUT3"},
        {"f(INPUTVECTOR(I1, I2))", -1, "INPUTVECTOR"},
        {"I1 + myfunc(I2)", -1, "myfunc"},
        {"INREGION(R1) + I1", -1, "Could not find region R1."},
        {"f(USERSTATS(, 'All', B1)) + I1", -1,
         "Dynamic Compiler must be turned on to use USERSTATS in formula"},
    };
    for (const Case &c : cases) {
        FormulaChain chain(c.text, false, two_bands(), CellType_IEEE8ByteReal, c.args);
        EXPECT_FALSE(chain.build()) << c.text;
        EXPECT_NE(chain.messages().find(c.message), std::string::npos)
            << c.text << ": " << chain.messages();
    }
}

// The compiler, the interpreter and the code generator recurse per level of the formula: a
// formula of 1000 levels still runs, one deeper (a sum of 200000 terms, a sum over 1001 inputs)
// is a set-up error, never a stack overflow.
TEST(FormulaNode, FormulaeDeeperThanTheLimitAreRefused) {
    // Builds a sum of the given number of terms: sum(3) is "I1+I1+I1". Another term adds a level
    // to the tree.
    auto sum = [](int terms) {
        std::string text = "I1";
        for (int i = 1; i < terms; ++i)
            text += "+I1";
        return text;
    };
    // 1000 terms sit exactly at the limit and 1001 are one too many, so both sides of the boundary
    // are tested. Cell 1 adds up 50 a thousand times, 50000.
    FormulaChain deep(sum(1000).c_str(), false, two_bands());
    ASSERT_TRUE(deep.build()) << deep.messages();
    auto [cells, segs] = deep.next();
    EXPECT_EQ(cells[1], 50 * 1000);
    for (const std::string &text :
         {sum(1001), sum(200000), std::string("1+SIGMA(I1..I1001 | I?)")}) {
        FormulaChain chain(text.c_str(), false, two_bands());
        EXPECT_FALSE(chain.build());
        EXPECT_NE(chain.messages().find("Formula nested more than 1000 levels deep"),
                  std::string::npos)
            << chain.messages();
    }
}

// Positions in the dataset window and the output image of a layer read at full resolution, with a
// left margin kept for a neighbourhood, and magnified across.
TEST(FormulaNode, CellAndPixelPositions) {
    // set adjusts the window for one case, and cells is the line expected after that.
    struct Case {
        const char *text;
        int line; // the line looked at, counted from the first delivered line
        std::function<void(FormulaChain &)> set;
        std::vector<double> cells;
    } cases[] = {
        {"CELLY()", 4, [](FormulaChain &f) { f.input()->first_line = 100; }, {104, 104, 104, 104}},
        {"CELLX()", 0, [](FormulaChain &f) { f.input()->first_cell = 30; }, {30, 31, 32, 33}},
        {"PIXELX()",
         0,
         [](FormulaChain &f) {
             // The first delivered cell lies left of the output start by the margin, and the image
             // offset is added: 5 - 2 + 7 = 10.
             f.input()->out_first_cell = 5;
             f.input()->margin_left = f.layer().left_avail = 2;
             f.algorithm().XOffset = 7;
         },
         {10, 11, 12, 13}},
        {"PIXELY()",
         2,
         [](FormulaChain &f) {
             f.input()->out_first_line = 6;
             f.input()->margin_top = f.layer().top_avail = 1;
             f.algorithm().YOffset = 100;
         },
         {107, 107, 107, 107}},
        // Two output cells per delivered cell starting three quarters into the first: positions
        // before the first output cell are clamped to it.
        {"PIXELX()",
         0,
         [](FormulaChain &f) {
             // With two output cells per delivered cell, cell i is at 3 + (i - 0.75) * 2: 3.5, 5.5
             // and 7.5 for cells 1 to 3. Cell 0 would come to 1.5 and is held at 3.
             dsinput *d = f.input();
             d->out_first_cell = 3;
             d->in_cells = 4;
             d->out_cells = 8;
             d->cell_span = 4;
             d->cell_span_out = 8;
             d->cell_offset = 0.75;
         },
         {3, 3.5, 5.5, 7.5}},
    };
    for (const Case &k : cases) {
        DatasetHeader header{};
        header.rasterinfo.cellinfo.Xdimension = header.rasterinfo.cellinfo.Ydimension = 1;
        // Six equal lines; the cell values play no part, since the formulae ask for positions
        // only.
        FormulaChain chain(k.text, false,
                           std::vector<std::vector<Band>>(6, {Band{{1, 2, 3, 4}, {{0, 3}}}}));
        chain.set_header(&header);
        dsinput *d = chain.input();
        // Starts from a window without magnification, with as many cells and lines delivered as
        // put out. The case's own settings come after it, or they would be overwritten, and before
        // build().
        d->delivered_lines = d->lines = d->in_lines = d->out_lines = 6;
        d->in_cells = d->out_cells = 4;
        k.set(chain);
        ASSERT_TRUE(chain.build()) << k.text << ": " << chain.messages();
        std::pair<std::vector<double>, Segs> got;
        for (int y = 0; y <= k.line; ++y)
            got = chain.next();
        EXPECT_EQ(got.first, k.cells) << k.text;
        EXPECT_EQ(got.second, (Segs{{0, 3}})) << k.text;
    }
}

// A header with the region "water": means 1 and 2, covariance diag(2, 4) over its two bands, or
// with the statistics the test leaves out.
struct RegionHeader {
    DatasetHeader header{};
    RegionInfo region{};
    Stats stats{};
    double means[2] = {1, 2};
    double rows[2][2] = {{2, 0}, {0, 4}};
    // The row pointers lead into this object's own rows, and the header and region likewise point
    // at members. A copy would still refer to the original, so the struct is passed by reference.
    double *matrix[2] = {rows[0], rows[1]};
    // Names are string literals behind a const_cast; they must not be written to or freed. The
    // argument makes R1 mean "water".
    RegionArg arg{1, const_cast<char *>("water")};
    RegionHeader() {
        region.RegionName = const_cast<char *>("water");
        region.stats = &stats;
        header.DataType = DataType_Raster;
        stats.NumberOfBands = 2;
        stats.MeanValue = means;
        stats.CovarianceMatrix = matrix;
        header.rasterinfo.regions = &region;
    }
};

TEST(FormulaNode, MahalanobisDistanceFromARegion) {
    // Declared before the chain because the chain is handed pointers into it and must not outlive
    // it.
    RegionHeader r;
    FormulaChain chain("MAHAL(R1, I1, I2)", false, two_bands());
    chain.set_header(&r.header);
    chain.set_region_args(&r.arg, 1);
    ASSERT_TRUE(chain.build()) << chain.messages();
    auto [cells, segs] = chain.next();
    EXPECT_EQ(segs, (Segs{{1, 3}}));
    const double x1[] = {0, 50, 150, -4}, x2[] = {1, 2, 3, 4};
    // The inverse of diag(2, 4) is diag(0.5, 0.25), and the result is the squared distance, with
    // no root taken: cell 1 has 0.5 * 49 * 49 + 0.25 * 0 = 1200.5.
    for (int i = 1; i <= 3; ++i)
        EXPECT_DOUBLE_EQ(cells[i],
                         0.5 * (x1[i] - 1) * (x1[i] - 1) + 0.25 * (x2[i] - 2) * (x2[i] - 2))
            << i;
    struct Case {
        // Takes away or damages one piece of the statistics. A zero in the second diagonal element
        // leaves a covariance matrix without an inverse, and one band in the statistics leaves
        // none for I2.
        void (*spoil)(RegionHeader &);
        const char *message;
    } cases[] = {
        {[](RegionHeader &h) { h.region.stats = nullptr; },
         "Stats not calculated for region: water"},
        {[](RegionHeader &h) { h.stats.MeanValue = nullptr; },
         "Means not calculated for region: water"},
        {[](RegionHeader &h) { h.rows[1][1] = 0; },
         "Problem calculating inverse of covariance matrix"},
        {[](RegionHeader &h) { h.stats.NumberOfBands = 1; }, "Could not find band for INPUT2"},
    };
    for (const Case &c : cases) {
        // A fresh header per case, so that the damage done for one message doesn't carry over into
        // the next.
        RegionHeader spoilt;
        c.spoil(spoilt);
        FormulaChain bad("MAHAL(R1, I1, I2)", false, two_bands());
        bad.set_header(&spoilt.header);
        bad.set_region_args(&spoilt.arg, 1);
        EXPECT_FALSE(bad.build()) << c.message;
        EXPECT_NE(bad.messages().find(c.message), std::string::npos) << bad.messages();
    }
}

// Dataset constants become numbers at set-up, the SIGMA placeholder standing for each input.
TEST(FormulaNode, DatasetConstantsAreFoldedAtSetUp) {
    RegionHeader r;
    // NRBANDS() reads this count, and band 3 is refused further down because of it.
    r.header.rasterinfo.NrOfBands = 2;
    // Without the I? * 0 term nothing but constants would be left and no input would be bound.
    // With it the result is null where either input is, and 10 * 1 + 10 * 2 + 2 = 32 elsewhere.
    FormulaChain chain("SIGMA(I1..I2 | MEAN(,'water',I?) * 10 + I? * 0) + NRBANDS()", false,
                       two_bands());
    // No region arguments are set: 'water' is named in the formula and found in the header
    // directly.
    chain.set_header(&r.header);
    ASSERT_TRUE(chain.build()) << chain.messages();
    EXPECT_EQ(chain.top()->input_count, 2);
    auto [cells, segs] = chain.next();
    EXPECT_EQ(segs, (Segs{{1, 3}}));
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(cells[static_cast<size_t>(i)], 10 * 1 + 10 * 2 + 2) << i;
    FormulaChain refused("MEAN(,'water',B3) + I1", false, two_bands());
    refused.set_header(&r.header);
    EXPECT_FALSE(refused.build());
    EXPECT_NE(refused.messages().find("Dataset constant error: MEAN(,'water',BAND3) - Cannot find "
                                      "band"),
              std::string::npos)
        << refused.messages();
}

TEST(FormulaNode, InRegionIsOneInsideThePolygon) {
    RegionHeader r;
    r.header.rasterinfo.NrOfLines = 4;
    r.header.rasterinfo.NrOfCellsPerLine = 5;
    // A triangle over cells 1 to 3 of the first lines.
    RegionPoint p3{nullptr, 1, 0}, p2{&p3, 4, 3}, p1{&p2, 1, 3};
    // The points are linked p1, p2, p3 and end in null, without repeating the first one.
    SubRegion polygon{nullptr, &p1};
    r.region.subregions = &polygon;
    // INREGION gives 1 or 0, scaled here to 10 or 0. Adding I1 * 0 binds an input, so the valid
    // cells are those of I1, 0 to 3.
    FormulaChain chain("INREGION(R1) * 10 + I1 * 0", false, two_bands(4));
    chain.set_header(&r.header);
    chain.set_region_args(&r.arg, 1);
    ASSERT_TRUE(chain.build()) << chain.messages();
    // Two lines are dropped to get to row 2.
    chain.next();
    chain.next();
    auto [cells, segs] = chain.next(); // row 2: centres at x 1.5 and 2.5 are inside
    EXPECT_EQ(segs, (Segs{{0, 3}}));
    // The centre of cell 0, at x 0.5, is left of the triangle. Cell 3 isn't checked because its
    // centre, (3.5, 2.5), lies right on the slanted edge from (4, 3) to (1, 0).
    EXPECT_EQ(cells[0], 0);
    EXPECT_EQ(cells[1], 10);
    EXPECT_EQ(cells[2], 10);
}

} // namespace
