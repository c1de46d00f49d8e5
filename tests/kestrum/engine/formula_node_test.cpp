// The formula node over input nodes of one dataset input, whose line ring a source node fills
// band by band, read through a sink as a layer chain would be.

#include "engine/dsinput.h"
#include "engine/formula_node.h"
#include "engine/layers.h"
#include "engine/pe_context.h"
#include "kestrum/engine/funcnode.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/formula/expr.h"
#include "kestrum/formula/formula_parser.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/msstats.h"
#include "kestrum/records/rasterinfo.h"

#include "node_chain.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using kestrum_test::Segs;

struct Band {
    std::vector<double> values;
    Segs segs;
};

// A layer of `bands.size()` stream inputs, input n reading band n of one dataset input whose
// lines are `lines` (each a list of bands), evaluating `text`.
class FormulaChain {
  public:
    FormulaChain(const char *text, bool nulls, std::vector<std::vector<Band>> lines,
                 int cell_type = CellType_IEEE8ByteReal, int formula_args = -1)
        : lines_(std::move(lines)), type_(cell_type) {
        c_.algorithm = &a_;
        c_.guard = 1;
        c_.out_cells = 512;
        c_.out_lines = 64;
        const int bands = static_cast<int>(lines_[0].size());
        cells_ = static_cast<int>(lines_[0][0].values.size());
        inputs_.resize(static_cast<size_t>(bands));
        infos_.resize(static_cast<size_t>(bands));
        args_.resize(static_cast<size_t>(bands));
        texts_.resize(static_cast<size_t>(bands));
        for (int b = 0; b < bands; ++b) {
            inputs_[b].StreamInputID = b + 1;
            texts_[b] = std::to_string(b + 1);
            infos_[b].input = &inputs_[b];
            infos_[b].band = texts_[b].data();
            infos_[b].rows = 1;
            args_[b].StreamInput = b + 1;
        }
        stream_.formula.nr_args = formula_args < 0 ? bands : formula_args;
        for (int b = 0; b < bands; ++b)
            args_[static_cast<size_t>(b)].BandNumber = texts_[static_cast<size_t>(b)].data();
        stream_.formula.args = args_.data();
        d_ = static_cast<dsinput *>(pe_malloc(&c_, sizeof(dsinput)));
        d_->cell_type = cell_type;
        d_->cell_size = celltypesize(cell_type);
        d_->delivered_cells = cells_;
        d_->cells = d_->out_cells = cells_;
        d_->lines = d_->out_lines = static_cast<int>(lines_.size());
        layer_.stream = &stream_;
        layer_.inputs = infos_.data();
        layer_.input_count = bands;
        layer_.ds_input = d_;
        layer_.work_cells = cells_;
        layer_.work_lines = static_cast<int>(lines_.size());
        layer_.null_sensitive = nulls;
        ExprNode *tree = nullptr;
        if (char *error = string_to_expr(&tree, text)) {
            ADD_FAILURE() << error;
            safe_free(error);
        }
        if (tree != nullptr && tree->kind == EXPR_INPUT) {
            free_ExprNode(tree);
            tree = nullptr;
        }
        layer_.formula = tree;
    }
    ~FormulaChain() {
        free_ExprNode(layer_.formula);
        kestrum::engine::release_segments(&c_);
        kestrum::engine::release_pool(&c_);
    }

    // Builds the node; false (with the messages) when the set-up was abandoned.
    bool build() {
        try {
            setup_formulanode(&top_, &c_, &layer_);
        } catch (const kestrum::engine::Abort &) {
            return false;
        }
        finish_input();
        sink_ = alloc_funcnode(&c_, 1);
        sink_->kind = FN_VREAD;
        setup_fninput(&c_, &sink_->inputs[0], top_, 1, cells_, 0, BT_PARENT_AUTO_ALLOCATE);
        init_funcnode(sink_, nullptr, nullptr);
        init_pass4(&c_, sink_);
        init_pass5(sink_);
        return true;
    }
    std::string messages() const { return c_.messages; }
    // The header of the layer's dataset (regions and their statistics), owned by the caller.
    void set_header(DatasetHeader *h) { d_->header = h; }
    void set_region_args(RegionArg *args, int count) {
        stream_.formula.region_args = args;
        stream_.formula.nr_region_args = count;
    }
    funcnode *top() const { return top_; }
    dsinput *input() { return d_; }
    streaminfo &layer() { return layer_; }
    Algorithm &algorithm() { return a_; }
    int reads() const { return reads_; }

    std::pair<std::vector<double>, Segs> next() {
        EXPECT_EQ(top_->line_fn(top_, nullptr, nullptr, nullptr), 0);
        const bufinfo *b = sink_->inputs[0].buf;
        const LineRec *l = b->lines[0];
        std::vector<double> cells(static_cast<size_t>(b->cells));
        EXPECT_EQ(b->cell_type, CellType_IEEE8ByteReal);
        std::memcpy(cells.data(), l->data, cells.size() * sizeof(double));
        Segs segs;
        for (const RasterLineSeg *s = l->segs; s != nullptr; s = s->next)
            segs.emplace_back(s->start_cell, s->end_cell);
        return {cells, segs};
    }

  private:
    // The dataset input's clients, ring and read tree, as its set-up would make them.
    void finish_input() {
        int distinct = 0;
        for (dsiclient *k = d_->clients; k != nullptr; k = k->next)
            distinct = std::max(distinct, std::atoi(k->band));
        for (dsiclient *k = d_->clients; k != nullptr; k = k->next)
            k->index = std::atoi(k->band) - 1;
        d_->band_count = distinct;
        d_->cache_rows = 1;
        d_->cache_line_bytes = d_->cell_size * cells_;
        d_->ring = static_cast<LineRec **>(pe_malloc(&c_, sizeof(LineRec *) * (distinct + 1)));
        for (int b = 0; b < distinct; ++b) {
            d_->ring[b] = static_cast<LineRec *>(pe_malloc(&c_, sizeof(LineRec)));
            d_->ring[b][0].data = pe_malloc(&c_, static_cast<size_t>(d_->cache_line_bytes));
        }
        funcnode *source = alloc_funcnode(&c_, 0);
        source->kind = FN_READ;
        source->data = this;
        source->init_fn = [](funcnode *n) {
            setup_bufinfo(n->output, static_cast<FormulaChain *>(n->data)->type_);
            return 0;
        };
        source->line_fn = [](funcnode *n, void *, void *, void *) {
            return static_cast<FormulaChain *>(n->data)->produce(n);
        };
        funcnode *top = source;
        setup_ginode(&top, &c_, d_);
        d_->tree = top;
        init_funcnode(top, nullptr, nullptr);
        init_pass4(&c_, top);
        init_pass5(top);
    }
    int produce(funcnode *n) {
        const auto &line =
            lines_[std::min<size_t>(static_cast<size_t>(reads_++), lines_.size() - 1)];
        for (int32_t b = 0; b < n->output->count; ++b) {
            LineRec *out = n->output->lines[b];
            const Band &band = line[static_cast<size_t>(b)];
            for (size_t i = 0; i < band.values.size(); ++i) {
                const double v = band.values[i];
                convtype1(&v, CellType_IEEE8ByteReal,
                          static_cast<unsigned char *>(out->data) + i * d_->cell_size, type_);
            }
            pe_free_rlsegs(&c_, &out->segs);
            RasterLineSeg **tail = &out->segs;
            for (auto [first, last] : band.segs) {
                *tail = pe_create_rlseg(&c_, first, last);
                tail = &(*tail)->next;
            }
        }
        return 0;
    }

    pe_context c_{};
    Algorithm a_{};
    Stream stream_{};
    std::vector<StreamInput> inputs_;
    std::vector<streaminput_info> infos_;
    std::vector<FormulaArg> args_;
    std::vector<std::string> texts_;
    streaminfo layer_{};
    dsinput *d_ = nullptr;
    std::vector<std::vector<Band>> lines_;
    int type_;
    int cells_ = 0;
    int reads_ = 0;
    funcnode *top_ = nullptr, *sink_ = nullptr;
};

// Two bands of five cells: band 1 valid in [0, 3], band 2 in [1, 4].
std::vector<std::vector<Band>> two_bands(int lines = 1) {
    return std::vector<std::vector<Band>>(
        static_cast<size_t>(lines), {{{0, 50, 150, -4, 7}, {{0, 3}}}, {{1, 2, 3, 4, 5}, {{1, 4}}}});
}

TEST(FormulaNode, ValuesAndNullsOfFormulae) {
    constexpr double N = -12345; // a cell that must be null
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
        std::vector<uint8_t> valid(cells.size(), 0);
        for (auto [a, b] : segs)
            for (int i = a; i <= b; ++i)
                valid[static_cast<size_t>(i)] = 1;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (c.want[i] == N)
                EXPECT_FALSE(valid[i]) << c.text << " cell " << i;
            else {
                EXPECT_TRUE(valid[i]) << c.text << " cell " << i;
                EXPECT_EQ(cells[i], c.want[i]) << c.text << " cell " << i;
            }
        }
    }
}

TEST(FormulaNode, DivisionByZero) {
    FormulaChain chain("I2 / I1", false, {{{{0, 0, 0, 2}, {{0, 3}}}, {{1, -1, 0, 1}, {{0, 3}}}}});
    ASSERT_TRUE(chain.build());
    auto [cells, segs] = chain.next();
    EXPECT_EQ(cells[0], DBL_MAX);
    EXPECT_EQ(cells[1], -DBL_MAX);
    EXPECT_EQ(cells[2], 0.0);
    EXPECT_EQ(cells[3], 0.5);
}

TEST(FormulaNode, InputsOfOtherCellTypesAreConverted) {
    FormulaChain chain("I1 + I2 / 2", false, {{{{1, 2, 250}, {{0, 2}}}, {{3, 4, 255}, {{0, 2}}}}},
                       CellType_Unsigned8BitInteger);
    ASSERT_TRUE(chain.build());
    auto [cells, segs] = chain.next();
    EXPECT_EQ(cells, (std::vector<double>{2.5, 4, 377.5}));
}

TEST(FormulaNode, SharedBindingsReadEachLineOnce) {
    FormulaChain chain("I2 * I2 + I1 + I2", false, two_bands());
    ASSERT_TRUE(chain.build());
    EXPECT_EQ(chain.top()->kind, FN_FORMULA);
    EXPECT_EQ(chain.top()->input_count, 2); // I2 is bound once
    chain.next();
    chain.next();
    EXPECT_EQ(chain.reads(), 2); // both bands come from one read of the dataset input a line
}

TEST(FormulaNode, BareInputBuildsNoFormulaNode) {
    FormulaChain chain("INPUT1", false, two_bands());
    ASSERT_TRUE(chain.build());
    EXPECT_EQ(chain.top()->kind, FN_INPUT);
    auto [cells, segs] = chain.next();
    EXPECT_EQ(cells[1], 50);
    EXPECT_EQ(segs, (Segs{{0, 3}}));
}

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

// Positions in the dataset window and the output image of a layer read at full resolution, with a
// left margin kept for a neighbourhood, and magnified across.
TEST(FormulaNode, CellAndPixelPositions) {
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
        FormulaChain chain(k.text, false,
                           std::vector<std::vector<Band>>(6, {Band{{1, 2, 3, 4}, {{0, 3}}}}));
        chain.set_header(&header);
        dsinput *d = chain.input();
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
    double *matrix[2] = {rows[0], rows[1]};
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
    RegionHeader r;
    FormulaChain chain("MAHAL(R1, I1, I2)", false, two_bands());
    chain.set_header(&r.header);
    chain.set_region_args(&r.arg, 1);
    ASSERT_TRUE(chain.build()) << chain.messages();
    auto [cells, segs] = chain.next();
    EXPECT_EQ(segs, (Segs{{1, 3}}));
    const double x1[] = {0, 50, 150, -4}, x2[] = {1, 2, 3, 4};
    for (int i = 1; i <= 3; ++i)
        EXPECT_DOUBLE_EQ(cells[i],
                         0.5 * (x1[i] - 1) * (x1[i] - 1) + 0.25 * (x2[i] - 2) * (x2[i] - 2))
            << i;
    struct Case {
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
        RegionHeader spoilt;
        c.spoil(spoilt);
        FormulaChain bad("MAHAL(R1, I1, I2)", false, two_bands());
        bad.set_header(&spoilt.header);
        bad.set_region_args(&spoilt.arg, 1);
        EXPECT_FALSE(bad.build()) << c.message;
        EXPECT_NE(bad.messages().find(c.message), std::string::npos) << bad.messages();
    }
}

TEST(FormulaNode, InRegionIsOneInsideThePolygon) {
    RegionHeader r;
    r.header.rasterinfo.NrOfLines = 4;
    r.header.rasterinfo.NrOfCellsPerLine = 5;
    // A triangle over cells 1 to 3 of the first lines.
    RegionPoint p3{nullptr, 1, 0}, p2{&p3, 4, 3}, p1{&p2, 1, 3};
    SubRegion polygon{nullptr, &p1};
    r.region.subregions = &polygon;
    FormulaChain chain("INREGION(R1) * 10 + I1 * 0", false, two_bands(4));
    chain.set_header(&r.header);
    chain.set_region_args(&r.arg, 1);
    ASSERT_TRUE(chain.build()) << chain.messages();
    chain.next();
    chain.next();
    auto [cells, segs] = chain.next(); // row 2: centres at x 1.5 and 2.5 are inside
    EXPECT_EQ(segs, (Segs{{0, 3}}));
    EXPECT_EQ(cells[0], 0);
    EXPECT_EQ(cells[1], 10);
    EXPECT_EQ(cells[2], 10);
}

} // namespace
