#pragma once
// A chain of engine nodes for tests: a source node of given lines (cells and valid segments),
// the nodes under test built over it, and a sink whose buffer the test reads.

#include "engine/graph/pe_context.h"
#include "kestrum/engine/funcnode.h"
#include "kestrum/engine/pe_rlseg.h"
#include "kestrum/records/rasterinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace kestrum_test {

using Segs = std::vector<std::pair<int, int>>;

// One line of the source: its cells and its valid segments.
struct SourceLine {
    std::vector<double> cells;
    Segs segs;
};

// A cell of a line of any cell type as a number, and a number into one.
inline double cell_number(const void *line, int type, int i) {
    switch (type) {
    case CellType_Unsigned8BitInteger:
        return static_cast<const uint8_t *>(line)[i];
    case CellType_Unsigned16BitInteger:
        return static_cast<const uint16_t *>(line)[i];
    case CellType_Signed16BitInteger:
        return static_cast<const int16_t *>(line)[i];
    case CellType_Unsigned32BitInteger:
        return static_cast<const uint32_t *>(line)[i];
    case CellType_IEEE4ByteReal:
        return static_cast<const float *>(line)[i];
    default:
        return static_cast<const double *>(line)[i];
    }
}

inline void put_number(void *line, int type, int i, double v) {
    switch (type) {
    case CellType_Unsigned8BitInteger:
        static_cast<uint8_t *>(line)[i] = static_cast<uint8_t>(v);
        break;
    case CellType_Unsigned16BitInteger:
        static_cast<uint16_t *>(line)[i] = static_cast<uint16_t>(v);
        break;
    case CellType_Signed16BitInteger:
        static_cast<int16_t *>(line)[i] = static_cast<int16_t>(v);
        break;
    case CellType_Unsigned32BitInteger:
        static_cast<uint32_t *>(line)[i] = static_cast<uint32_t>(v);
        break;
    case CellType_IEEE4ByteReal:
        static_cast<float *>(line)[i] = static_cast<float>(v);
        break;
    default:
        static_cast<double *>(line)[i] = v;
    }
}

inline Segs segs_of(const RasterLineSeg *s) {
    Segs out;
    for (; s != nullptr; s = s->next)
        out.emplace_back(s->start_cell, s->end_cell);
    return out;
}

// Writes a source line into every line record of a buffer, with its segments.
inline void put_source_line(pe_context *c, bufinfo *b, int type, const SourceLine &s) {
    for (int32_t k = 0; k < b->count; ++k) {
        LineRec *out = b->lines[k];
        for (size_t i = 0; i < s.cells.size(); ++i)
            put_number(out->data, type, static_cast<int>(i), s.cells[i]);
        pe_free_rlsegs(c, &out->segs);
        RasterLineSeg **tail = &out->segs;
        for (auto [first, last] : s.segs) {
            *tail = pe_create_rlseg(c, first, last);
            tail = &(*tail)->next;
        }
    }
}

// source -> node(s) under test -> sink, with the sink's buffer of `out_cells` cells.
class Chain {
  public:
    Chain(int cell_type, std::vector<SourceLine> lines)
        : type_(cell_type), lines_(std::move(lines)) {
        source_ = alloc_funcnode(&c_, 0);
        source_->kind = 200;
        source_->data = this;
        source_->init_fn = [](funcnode *n) {
            setup_bufinfo(n->output, static_cast<Chain *>(n->data)->type_);
            return 0;
        };
        source_->line_fn = [](funcnode *n, void *, void *, void *) {
            return static_cast<Chain *>(n->data)->produce(n);
        };
        top_ = source_;
    }
    ~Chain() {
        kestrum::engine::release_segments(&c_);
        kestrum::engine::release_pool(&c_);
    }
    pe_context *context() { return &c_; }
    funcnode **slot() { return &top_; }
    funcnode *source() { return source_; }
    funcnode *sink() { return sink_; }
    int blocks() const {
        int n = 0;
        for (auto *b = c_.pool_blocks; b != nullptr; b = b->next)
            ++n;
        return n;
    }

    // Ends the chain in a sink of `count` lines of `cells` cells and runs the set-up passes.
    void finish(int cells, int count = 1) {
        sink_ = alloc_funcnode(&c_, 1);
        sink_->kind = FN_VREAD;
        setup_fninput(&c_, &sink_->inputs[0], top_, count, cells, 0, BT_PARENT_AUTO_ALLOCATE);
        init_funcnode(sink_, nullptr, nullptr);
        init_pass4(&c_, sink_);
        init_pass5(sink_);
    }

    // The next line at the sink: its cells as doubles and its segments.
    std::pair<std::vector<double>, Segs> next(int index = 0) {
        funcnode *top = sink_->inputs[0].node; // a node may have taken itself out
        EXPECT_EQ(top->line_fn(top, nullptr, nullptr, nullptr), 0);
        const bufinfo *b = sink_->inputs[0].buf;
        const LineRec *l = b->lines[index];
        std::vector<double> cells(static_cast<size_t>(b->cells));
        for (int i = 0; i < b->cells; ++i)
            cells[static_cast<size_t>(i)] = cell_number(l->data, b->cell_type, i);
        return {cells, segs_of(l->segs)};
    }
    int sink_cell_type() const { return sink_->inputs[0].buf->cell_type; }

  private:
    int produce(funcnode *n) {
        put_source_line(&c_, n->output, type_, lines_[std::min(count_++, lines_.size() - 1)]);
        return 0;
    }

    pe_context c_{};
    int type_;
    std::vector<SourceLine> lines_;
    size_t count_ = 0;
    funcnode *source_ = nullptr, *top_ = nullptr, *sink_ = nullptr;
};

} // namespace kestrum_test
