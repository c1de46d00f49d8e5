// FN_OPTIM: the 8-bit fast path of a lone pseudocolour layer. The layer's transforms, the
// reserved-colour remap and the dataset's null byte are folded into one table; every cell of the
// line is valid afterwards (a null cell shows the null colour).

#include "colour_nodes.h"

#include "dsinput.h"
#include "later_nodes.h"
#include "layers.h"
#include "node_support.h"

#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/transforms.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/records/transform.h"

#include <cmath>

using namespace kestrum::engine;

namespace {

// The table is complete after set-up, while counters grow with every line and are turned into a
// histogram only when get_optim_hist is called.
struct Optim {
    funcnode *node;
    pe_context *context;
    uint8_t table[256];
    uint8_t has_null;
    uint8_t null_byte;
    Transform *first_transform;
    uint32_t counters[256];
    Histogram *histogram;
    RasterLineSeg *full_line;
};

int init(funcnode *n) {
    auto *d = data_of<Optim>(n);
    setup_bufinfo(n->output, CellType_Unsigned8BitInteger);
    // This one segment, 0 to cells - 1, is the pattern for every line. line hands out a duplicate
    // each time, since the output record takes over the list it is given.
    d->full_line = pe_create_rlseg(d->context, 0, n->output->cells - 1);
    return 0;
}

int line(funcnode *n, void *, void *, void *) {
    auto *d = data_of<Optim>(n);
    if (int rc = run_input(n))
        return rc;
    LineRec *out = out_line(n);
    give_segments(d->context, out, dup_rlsegs(d->context, d->full_line));
    auto *cells = static_cast<uint8_t *>(out->data);
    const int32_t count = n->output->cells;
    for (int32_t i = 0; i < count; ++i) {
        // Input and output share one buffer, so the raw value has to be counted before the table
        // overwrites it. The histogram thus sees values from before the transforms.
        ++d->counters[cells[i]];
        cells[i] = d->table[cells[i]];
    }
    return 0;
}

} // namespace

extern "C" {

void setup_optim_node(funcnode **slot, pe_context *c, streaminfo *layer) {
    const int32_t cells = layer->work_cells > 0 ? layer->work_cells : c->out_cells;
    auto *d = node_over<Optim>(slot, c, FN_OPTIM, 1, cells, BT_SETUP_BY_PARENT);
    const Algorithm *a = c->algorithm;
    uint8_t folded[256], step[256], reserved[256];
    for (int i = 0; i < 256; ++i)
        folded[i] = static_cast<uint8_t>(i);
    d->first_transform = layer->stream != nullptr ? layer->stream->transforms : nullptr;
    // Transforms are composed in list order. If the first maps 10 to 40 and the second maps 40 to
    // 90, folded[10] ends as 90 and table[10] as reserved[90].
    for (Transform *t = d->first_transform; t != nullptr; t = t->next) {
        for (int i = 0; i < 256; ++i)
            step[i] = static_cast<uint8_t>(i);
        setup_UINT8_to_UINT8_lut(t, step);
        for (uint8_t &v : folded)
            v = step[v];
    }
    setup_rclut(reserved, a->reserved_colour_count, a->ReservedColours);
    for (int i = 0; i < 256; ++i)
        d->table[i] = reserved[folded[i]];
    const dsinput *input = layer->ds_input;
    if (input != nullptr && input->has_null) {
        // The null value is truncated before the range test: 255.7 gives byte 255, while 300
        // cannot occur in 8-bit data and leaves the table alone.
        const double null_byte = std::trunc(input->null_value);
        if (null_byte >= 0 && null_byte <= 255) {
            d->has_null = 1;
            d->null_byte = static_cast<uint8_t>(null_byte);
            const bool pseudo =
                layer->surface != nullptr && layer->surface->ColorMode == ColorMode_PSEUDO;
            // Written after the transforms and the remap, so that the null entry replaces their
            // result and the null colour itself is not remapped.
            d->table[d->null_byte] = pseudo ? a->NullColour : 0;
        }
    }
    d->node->init_fn = init;
    d->node->post_init_fn = share_output_records;
    d->node->line_fn = line;
}

// The node must be an FN_OPTIM node, as its data is read as Optim. The histogram is allocated on
// the first call and refilled on later ones, so an earlier result changes with the next call.
Histogram *get_optim_hist(funcnode *n) {
    auto *d = data_of<Optim>(n);
    if (d->first_transform == nullptr)
        return nullptr;
    if (d->histogram == nullptr)
        d->histogram = static_cast<Histogram *>(pe_malloc(d->context, sizeof(Histogram)));
    setup_hist_from_counter_array(d->histogram, d->first_transform, d->counters, d->has_null,
                                  d->null_byte);
    return d->histogram;
}

} // extern "C"
