#pragma once
// An open's context built by hand for the engine's merge, colour and output stages: an algorithm
// of surfaces, layers grouped by surface and type as the set-up groups them, and each layer's
// chain a source of given lines (in place of the layer chains of the set-up), read through a
// sink or through the virtual dataset's own read.

#include "engine/graph/dsinput.h"
#include "engine/graph/layers.h"
#include "engine/graph/pe_context.h"
#include "engine/nodes/merge/merge_nodes.h"
#include "kestrum/engine/funcnode.h"
#include "kestrum/engine/pe_rlseg.h"
#include "kestrum/engine/vds.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"

#include "node_chain.h"

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace kestrum_test {

class LayerGroups {
  public:
    explicit LayerGroups(int cells, int surfaces = 1) : cells_(cells) {
        current() = this;
        previous_ = kestrum::engine::set_layer_chain_builder(build);
        vds_.context = &c_;
        vds_.algorithm = &a_;
        vds_.red_shift = 16;
        vds_.green_shift = 8;
        vds_.blue_shift = 0;
        vds_.height_shift = 24;
        c_.vds = &vds_;
        c_.algorithm = &a_;
        c_.out_cells = cells;
        c_.out_lines = 1;
        c_.out_cell_type = CellType_Unsigned8BitInteger;
        a_.OutputWidth = a_.CanvasWidth = cells;
        a_.OutputHeight = a_.CanvasHeight = 1;
        c_.surface_count = surfaces;
        auto arrays = [&](auto **ints, auto ***lists) {
            *ints = zeros<int32_t>(surfaces);
            *lists = zeros<streamgroup *>(surfaces);
        };
        arrays(&c_.raster_group_count, &c_.raster_groups);
        arrays(&c_.class_group_count, &c_.class_groups);
        arrays(&c_.classdisplay_group_count, &c_.classdisplay_groups);
        arrays(&c_.link_group_count, &c_.link_groups);
        c_.height_groups = zeros<streamgroup *>(surfaces);
        Surface **tail = &a_.surfaces;
        for (int s = 0; s < surfaces; ++s) {
            surfaces_.push_back(std::make_unique<Surface>());
            *tail = surfaces_.back().get();
            surfaces_.back()->ColorMode = ColorMode_RGB;
            tail = &(*tail)->next;
        }
    }
    ~LayerGroups() {
        kestrum::engine::set_layer_chain_builder(previous_);
        current() = nullptr;
        kestrum::engine::release_segments(&c_);
        kestrum::engine::release_pool(&c_);
    }
    LayerGroups(const LayerGroups &) = delete;
    LayerGroups &operator=(const LayerGroups &) = delete;

    pe_context *context() { return &c_; }
    Algorithm &algorithm() { return a_; }
    VDataset *vds() { return &vds_; }
    Surface *surface(int s = 0) { return surfaces_[static_cast<size_t>(s)].get(); }

    // A layer of surface `s` whose chain delivers `lines` in `cell_type`.
    streaminfo *layer(int s, int type, int cell_type, std::vector<SourceLine> lines) {
        layers_.emplace_back();
        Layer &l = layers_.back();
        l.info.surface = surface(s);
        l.info.stream = &l.stream;
        l.info.type = type;
        l.stream.Type = type;
        l.cell_type = cell_type;
        l.lines = std::move(lines);
        by_info_[&l.info] = &l;
        return &l.info;
    }
    dsinput *input_of(streaminfo *layer) {
        inputs_.emplace_back();
        layer->ds_input = &inputs_.back();
        return &inputs_.back();
    }
    // A group of the layers (in order); raster groups go to the surface's raster list unless
    // `list` names another (class_groups, classdisplay_groups, link_groups, height_groups).
    streamgroup *group(int s, int type, std::vector<streaminfo *> layers,
                       streamgroup **list = nullptr) {
        auto *g = static_cast<streamgroup *>(pe_malloc(&c_, sizeof(streamgroup)));
        g->surface_index = s;
        g->type = type;
        g->count = static_cast<int32_t>(layers.size());
        streaminfo **tail = &g->layers;
        for (streaminfo *si : layers) {
            *tail = si;
            tail = &si->next;
        }
        streamgroup **end = list != nullptr ? &list[s] : &c_.raster_groups[s];
        while (*end != nullptr)
            end = &(*end)->next;
        *end = g;
        if (list == nullptr || list == c_.raster_groups)
            ++c_.raster_group_count[s];
        return g;
    }

    // Ends the tree in a sink of `count` lines of `cells` cells and runs the set-up passes.
    funcnode *sink(funcnode *top, int count, int cell_type) {
        sink_ = alloc_funcnode(&c_, 1);
        sink_->kind = FN_VREAD;
        setup_fninput(&c_, &sink_->inputs[0], top, count, cells_, cell_type,
                      BT_PARENT_AUTO_ALLOCATE);
        init_funcnode(sink_, nullptr, nullptr);
        init_pass4(&c_, sink_);
        init_pass5(sink_);
        return sink_;
    }
    // Runs the set-up passes of a root built by the engine and makes it the raster root.
    void root(funcnode *root) {
        c_.raster_root = root;
        init_funcnode(root, nullptr, nullptr);
        init_pass4(&c_, root);
        init_pass5(root);
    }
    // The next line at the sink: line `index` as numbers and its segments.
    std::pair<std::vector<double>, Segs> next(int index = 0) {
        funcnode *top = sink_->inputs[0].node;
        EXPECT_EQ(top->line_fn(top, nullptr, nullptr, nullptr), 0);
        return at(index);
    }
    std::pair<std::vector<double>, Segs> at(int index) {
        const bufinfo *b = sink_->inputs[0].buf;
        const LineRec *l = b->lines[index];
        std::vector<double> cells(static_cast<size_t>(b->cells));
        for (int i = 0; i < b->cells; ++i)
            cells[static_cast<size_t>(i)] = cell_number(l->data, b->cell_type, i);
        return {cells, kestrum_test::segs_of(l->segs)};
    }

  private:
    struct Layer {
        streaminfo info{};
        Stream stream{};
        int cell_type = 0;
        std::vector<SourceLine> lines;
        size_t served = 0;
    };

    template <class T> T *zeros(int n) {
        return static_cast<T *>(pe_malloc(&c_, sizeof(T) * static_cast<size_t>(n)));
    }
    static LayerGroups *&current() {
        static LayerGroups *fixture = nullptr;
        return fixture;
    }
    static void build(funcnode **slot, pe_context *c, streamgroup *, streamgroup *,
                      streaminfo *layer) {
        Layer *l = current()->by_info_.at(layer);
        funcnode *n = alloc_funcnode(c, 0);
        n->kind = 200;
        n->data = l;
        n->init_fn = [](funcnode *node) {
            setup_bufinfo(node->output, static_cast<Layer *>(node->data)->cell_type);
            return 0;
        };
        n->line_fn = [](funcnode *node, void *, void *, void *) {
            auto *me = static_cast<Layer *>(node->data);
            put_source_line(&current()->c_, node->output, me->cell_type,
                            me->lines[std::min(me->served++, me->lines.size() - 1)]);
            return 0;
        };
        *slot = n;
    }

    pe_context c_{};
    Algorithm a_{};
    VDataset vds_{};
    int cells_;
    std::vector<std::unique_ptr<Surface>> surfaces_;
    std::deque<Layer> layers_;
    std::deque<dsinput> inputs_;
    std::map<const streaminfo *, Layer *> by_info_;
    kestrum::engine::LayerChainFn previous_ = nullptr;
    funcnode *sink_ = nullptr;
};

} // namespace kestrum_test
