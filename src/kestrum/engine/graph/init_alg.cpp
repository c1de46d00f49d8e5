// The set-up of an open: checks of the algorithm, the output grid, the layers that take part, and
// the node trees built from them.

#include "init_alg.h"

#include "dcomp.h"
#include "dsinput.h"
#include "later_nodes.h"
#include "layers.h"
#include "pe_state.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char *kInitAlgUnit = "init_alg";

ksm_mutex g_dump_lock;

void progress(pe_context *c, const char *text) {
    if (c->progress != nullptr)
        c->progress(c->user_data, text);
}

bool dataset_surface(const Algorithm *a) {
    for (const Surface *s = a->surfaces; s != nullptr; s = s->next)
        if (s->ColorMode == ColorMode_DATASET)
            return true;
    return false;
}

// Positions of the algorithm's corners in a header of its coordinate space whose origin is the
// top-left corner; an error when they cannot be found or lie the wrong way round.
void calc_image_corners(pe_context *c, const Algorithm *a, double *across, double *down) {
    DatasetHeader *frame = nullptr;
    KSS_create_fake_dshdr(&frame, a);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int rc = frame ? cvt_any_coord_to_cell(&a->coordspace, &a->TopLeftCorner, frame, &x0, &y0) : 1;
    if (rc == 0)
        rc = cvt_any_coord_to_cell(&a->coordspace, &a->BottomRightCorner, frame, &x1, &y1);
    ef_dshdr(frame);
    if (rc != 0)
        alg_error_fatal(c, KSS_error_text());
    if (x0 > x1 || y0 > y1)
        alg_error_fatal(c, "Image top left coordinate > bottom right coordinate");
    *across = x1 - x0;
    *down = y1 - y0;
}

// The header of the output grid: the algorithm's space, registered at its top-left corner, with
// the output's cells and lines.
void setup_out_header(pe_context *c, const Algorithm *a) {
    double across = 0, down = 0;
    calc_image_corners(c, a, &across, &down);
    DatasetHeader *h = nullptr;
    ea_dshdr(&h);
    c->out_header = h;
    h->DataType = DataType_Raster;
    h->DataSetType = DataSetType_KSStorage;
    h->ByteOrder = ByteOrder_LSBFirst;
    cp_coordspace_noalloc(&h->coordspace, &a->coordspace);
    RasterInfo &r = h->rasterinfo;
    r.CellType = c->out_cell_type;
    r.CellSize = celltypesize(r.CellType);
    r.NrOfCellsPerLine = c->out_cells;
    r.NrOfLines = c->out_lines;
    r.NrOfBands = 1;
    r.RegistrationCoord = a->TopLeftCorner;
    r.cellinfo.Xdimension = across / c->out_cells;
    r.cellinfo.Ydimension = down / c->out_lines;
}

void check_algorithm(pe_context *c, const Algorithm *a) {
    if (a->OutputWidth == 0)
        alg_error_fatal(c, "Image window has 0 width");
    if (a->OutputHeight == 0)
        alg_error_fatal(c, "Image window has 0 height");
    if (a->CanvasWidth == 0)
        alg_error_fatal(c, "Image canvas has 0 width");
    if (a->CanvasHeight == 0)
        alg_error_fatal(c, "Image canvas has 0 height");
    if (!dataset_surface(a)) {
        if (a->DotsPerInchAcross == 0.0)
            alg_internal_error(c, kInitAlgUnit, __LINE__, "x dots per inch is 0.0");
        if (a->DotsPerInchDown == 0.0)
            alg_internal_error(c, kInitAlgUnit, __LINE__, "y dots per inch is 0.0");
    }
}

void collect_and_group(pe_context *c, Algorithm *a) {
    progress(c, "Initialising 4");
    init_usercode_error_handling();
    if (!kestrum::engine::engine_initialised())
        alg_error_fatal(c, "PE_initialise() has not been called");
    progress(c, "Initialising 5");
    check_algorithm(c, a);
    c->out_cell_type = CellType_Unsigned8BitInteger;
    c->out_cells = std::min(a->OutputWidth, a->CanvasWidth);
    c->out_lines = std::min(a->OutputHeight, a->CanvasHeight);
    // Sizes from the algorithm are checked before anything is allocated for them: a line of
    // reals must fit the byte counts of the line buffers, and tables of a few values per line the
    // memory a process can have. One that cannot be met ends the set-up, not the program.
    if (c->out_cells < 0 || int64_t{c->out_cells} * 8 > INT32_MAX)
        alg_error_vprintf(c, "Image window of %d cells across is too wide",
                          static_cast<int>(c->out_cells));
    if (c->out_lines < 0 || int64_t{c->out_lines} * 16 > INT32_MAX)
        alg_error_vprintf(c, "Image window of %d lines is too high",
                          static_cast<int>(c->out_lines));
    setup_out_header(c, a);
    kestrum::engine::collect_and_group_layers(c, a);
    progress(c, "Initialising 6");
    progress(c, "Initialising 7");
}

// The header of every layer that reads a dataset, read once and kept on the layer for later opens.
void read_layer_headers(pe_context *c, Algorithm *a) {
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (Stream *l = s->streams; l != nullptr; l = l->next) {
            if (s->TurnedOff || l->TurnedOff || l->Type == Stream_DynamicLink ||
                l->dshdr != nullptr)
                continue;
            if (eg_dshdr(&l->dshdr, l->Dataset ? l->Dataset : "") != 0)
                alg_error_fatal(c, KSS_error_text());
        }
}

void build(pe_context *c, Algorithm *a) {
    collect_and_group(c, a);
    progress(c, "Initialising 8");
    dcomp_init(c);
    progress(c, "Initialising 9");
    read_layer_headers(c, a);
    const int32_t mode =
        a->surfaces && a->surfaces->ColorMode == ColorMode_DATASET ? 1 : a->ProcessVectors;
    setup_vreadnode(&c->raster_root, c, mode, 0);
    if (mode == ProcessVectors_AfterRasterOkay)
        setup_vreadnode(&c->vector_root, c, 2, 1);
    progress(c, "Initialising 10");
    finish_setting_up_dsinputs(c);
    progress(c, "Initialising 11");
    init_funcnode(c->raster_root, nullptr, nullptr);
    init_funcnode(c->vector_root, nullptr, nullptr);
    progress(c, "Initialising 12");
    init_pass4(c, c->raster_root);
    progress(c, "Initialising 13");
    init_pass4(c, c->vector_root);
    progress(c, "Initialising 14");
    init_pass5(c->raster_root);
    progress(c, "Initialising 15");
    init_pass5(c->vector_root);
    progress(c, "Initialising 16");
}

// Once per process: whether KSM_PE_DUMP asks for the node trees on the error stream.
void dump_trees(pe_context *c) {
    static int asked = -1;
    ksm_mutex_begin(&g_dump_lock);
    if (asked < 0)
        asked = getenv("KSM_PE_DUMP") != nullptr ? 1 : 0;
    if (asked == 1) {
        FILE *err = ksm_ReturnStdErr();
        const struct {
            funcnode *root;
            const char *title, *none;
        } trees[] = {{c->raster_root, "Raster Nodes:\n", "No Raster Nodes in this algorithm\n"},
                     {c->vector_root, "Vector Nodes:\n", "No Vector Nodes in this algorithm\n"}};
        for (const auto &t : trees) {
            if (t.root != nullptr) {
                std::fputs(t.title, err);
                dump_functree(t.root);
            } else {
                std::fputs(t.none, err);
            }
        }
        std::fputs("\n", err);
        std::fflush(err);
    }
    ksm_mutex_end(&g_dump_lock);
}

} // namespace

int init_alg(pe_context *context, Algorithm *algorithm) {
    context->aborted = 0;
    context->error_count = 0;
    int result = 0;
    kestrum::engine::guarded(
        context,
        [&] {
            if (algorithm == nullptr)
                alg_error_fatal(context, "No algorithm to open");
            build(context, algorithm);
            return 0;
        },
        &result);
    dcomp_fini(context);
    dump_trees(context);
    return context->error_count != 0 ? 1 : 0;
}

void close_engine_context(pe_context *context) {
    ef_dshdr(context->out_header);
    context->out_header = nullptr;
    dcomp_free_dlinked_object(context);
    kestrum::engine::free_layer_formulas(context);
    close_dsinputs(context->dsinputs);
    context->dsinputs = nullptr;
}

extern "C" int count_streaminputs(const Stream *layer) {
    int n = 0;
    for (const StreamInput *i = layer ? layer->inputs : nullptr; i != nullptr; i = i->next)
        ++n;
    return n;
}
