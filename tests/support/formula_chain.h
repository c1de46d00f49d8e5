/*
 * Feeds hand-written lines of cells through the formula node and hands back each result line as
 * doubles with its valid segments. The constructor fills the context, the layer and the dataset
 * input; build() then sets up the node, the input's ring and a sink, and must succeed before
 * next() is called. Each next() runs the top node's line function, whose input cells come from
 * lines_ by way of produce(). Nodes and records point into the FormulaChain itself, so it must
 * stay at one address while it lives.
 */
#pragma once
// The formula node over input nodes of one dataset input, whose line ring a source node fills
// band by band, read through a sink as a layer chain would be; interpreted, or compiled when the
// algorithm asks for it.

#include "engine/codegen/dcomp.h"
#include "engine/graph/dsinput.h"
#include "engine/graph/layers.h"
#include "engine/graph/pe_context.h"
#include "engine/nodes/formula/formula_node.h"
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

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kestrum_test {

// Cells are given as doubles whatever the input's cell type; a segment names its first and last
// valid cell, both inclusive. The first band of the first line sets the chain's cell count, so no
// band may be longer than that one.
struct Band {
    std::vector<double> values;
    Segs segs;
};

// A layer of `bands.size()` stream inputs, input n reading band n of one dataset input whose
// lines are `lines` (each a list of bands), evaluating `text`.
class FormulaChain {
  public:
    // At least one line with one band is needed, as the counts are read from the first. A negative
    // `formula_args` declares one argument per band; another value is passed on as the count,
    // while args_ still has one entry per band.
    FormulaChain(const char *text, bool nulls, std::vector<std::vector<Band>> lines,
                 int cell_type = CellType_IEEE8ByteReal, int formula_args = -1)
        : lines_(std::move(lines)), type_(cell_type) {
        c_.algorithm = &a_;
        c_.guard = 1;
        c_.out_cells = 512;
        c_.out_lines = 64;
        const int bands = static_cast<int>(lines_[0].size());
        cells_ = static_cast<int>(lines_[0][0].values.size());
        // These vectors get their final size before pointers into them are taken below; a later
        // resize could leave infos_ and args_ pointing at strings that have moved.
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
        d_->delivered_lines = d_->lines = d_->out_lines = static_cast<int>(lines_.size());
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
        // A formula that is nothing but one input is dropped, which leaves the layer with a null
        // formula.
        if (tree != nullptr && tree->kind == EXPR_INPUT) {
            free_ExprNode(tree);
            tree = nullptr;
        }
        layer_.formula = tree;
    }
    // Close functions run first, while the nodes they work on still exist; the context's segments
    // and pool go last. Without a build() top_ is null and there is nothing to close.
    ~FormulaChain() {
        if (top_ != nullptr)
            walk_funcnodes(top_, [](funcnode *n) { return n->close_fn ? n->close_fn(n) : 0; });
        dcomp_fini(&c_);
        dcomp_free_dlinked_object(&c_);
        free_ExprNode(layer_.formula);
        kestrum::engine::release_segments(&c_);
        kestrum::engine::release_pool(&c_);
    }

    // Builds the node (with generated code when `compiled`); false (with the messages) when the
    // set-up was abandoned.
    bool build(bool compiled = false) {
        a_.DoCompilation = compiled ? 1 : 0;
        dcomp_init(&c_);
        // The formula node is set up before finish_input(), which goes through the input's list of
        // clients, and the sink's passes run only once the ring and read tree are there.
        try {
            setup_formulanode(&top_, &c_, &layer_);
            finish_input();
            sink_ = alloc_funcnode(&c_, 1);
            sink_->kind = FN_VREAD;
            setup_fninput(&c_, &sink_->inputs[0], top_, 1, cells_, 0, BT_PARENT_AUTO_ALLOCATE);
            init_funcnode(sink_, nullptr, nullptr);
            init_pass4(&c_, sink_);
            init_pass5(sink_);
        } catch (const kestrum::engine::Abort &) {
            return false;
        }
        return true;
    }
    pe_context &context() { return c_; }
    std::string messages() const { return c_.messages; }
    // The header of the layer's dataset (regions and their statistics), owned by the caller.
    void set_header(DatasetHeader *h) { d_->header = h; }
    // Only the pointer is kept, so the array must outlive its use by the layer.
    void set_region_args(RegionArg *args, int count) {
        stream_.formula.region_args = args;
        stream_.formula.nr_region_args = count;
    }
    funcnode *top() const { return top_; }
    dsinput *input() { return d_; }
    streaminfo &layer() { return layer_; }
    Algorithm &algorithm() { return a_; }
    int reads() const { return reads_; }

    // Copies the line out of the sink's buffer, so that a later call cannot change a result
    // already returned. The cells are copied as 8-byte reals, hence the check of the buffer's
    // type.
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
        // Despite its name, `distinct` becomes the highest band number, not a count of different
        // ones: clients of bands 1 and 3 give 3, so that index 2 of band 3 still falls inside the
        // ring.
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
            // The output record may still hold the previous line's segments, so they are freed
            // before the new list is built. `tail` points at the link to fill next, which keeps
            // the segments in the order given.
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
inline std::vector<std::vector<Band>> two_bands(int lines = 1) {
    // Both bands are valid only in cells 1 to 3, with inputs 50, 150, -4 and 2, 3, 4. Cells
    // outside the segments hold ordinary numbers too, such as the 7 ending band 1.
    return std::vector<std::vector<Band>>(
        static_cast<size_t>(lines), {{{0, 50, 150, -4, 7}, {{0, 3}}}, {{1, 2, 3, 4, 5}, {{1, 4}}}});
}

} // namespace kestrum_test
