// Gridding set-up: data sources bound to point extractors, the output grid's space, extents and
// size, the output name check, and the points of a layer read in the output space.

#include "kestrum/rectify/gridding.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/rectify/gridproject.h"
#include "kestrum/rectify/point_extractor.h"
#include "kestrum/util/numbers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Prepares a gridding run and loads the points to be gridded. KSMgrid_setup_output sets up the
// inputs, settles the output space and extents, then derives cells, lines, layers and size from
// them. KSMgrid_get_layer_xyz reads a layer's inputs one at a time through their extractors,
// converts the points to the grid's space and gathers them in the layer. State lives in the grid,
// layer and input records. Lists are followed through next only, so their pointers must stand on
// the first element.
int fail(const char *text) {
    return kss_error::internal_error(text);
}

constexpr char kIncompatible[] = "Input and output coordinate spaces are incompatible";

std::string error_text() {
    const char *t = KSS_error_text();
    return t ? t : "";
}

// The extractor's own error text under code 12.
int extractor_failure() {
    return kss_error::internal_error(error_text().c_str());
}

// Widens the span from `first` to `last` of one axis to take in `from` to `to`; a reversed axis
// runs from its largest value.
void widen_axis(double &first, double &last, double from, double to, bool reversed) {
    if (!reversed) {
        first = std::min(first, from);
        last = std::max(last, to);
    } else {
        first = std::max(first, from);
        last = std::min(last, to);
    }
}

} // namespace

extern "C" {

int KSMgrid_setup_input_translator(KSMProjectinfo *, KSMProjectgridinfo *grid,
                                   KSMProjectgridlayerinfo *,
                                   KSMProjectgridlayerinputinfo *source) {
    // An input without a space gets one from the grid through cp_coordspace. The pointer itself
    // must not be shared, because the free routines release the space of each record separately.
    if (source->coordspace == nullptr && grid->coordspace != nullptr)
        cp_coordspace(&source->coordspace, grid->coordspace);
    // An input that already has extents is not passed to the extractor again.
    if (source->extents == nullptr)
        return eg_point_extractor(source);
    return 0;
}

int KSMgrid_setup_inputs(KSMProjectinfo *project, KSMProjectgridinfo *grid) {
    if (grid->layers == nullptr)
        return fail("There are no layers in the grid");
    for (KSMProjectgridlayerinfo *l = grid->layers; l; l = l->next) {
        if (l->inputs == nullptr)
            return fail("There are no inputs in a layer grid");
        for (KSMProjectgridlayerinputinfo *s = l->inputs; s; s = s->next)
            if (int rc = KSMgrid_setup_input_translator(project, grid, l, s))
                return rc;
    }
    return 0;
}

// Converts two corners of every input to the grid's space and unites them; out is written only on
// success. Inputs need a space and extents by now, so KSMgrid_setup_inputs has to run first where
// these are missing.
int KSMgrid_get_extents_of_inputs(KSMProjectinfo *, KSMProjectgridinfo *grid, Extents *out) {
    if (grid->layers == nullptr)
        return fail("There are no layers in the grid");
    if (grid->coordspace == nullptr)
        return fail("No output coordinate space has been defined");
    bool first = true, x_reversed = false, y_reversed = false;
    Extents result{};
    for (KSMProjectgridlayerinfo *l = grid->layers; l; l = l->next) {
        if (l->inputs == nullptr)
            return fail("There are no inputs in a layer grid");
        for (KSMProjectgridlayerinputinfo *s = l->inputs; s; s = s->next) {
            if (s->coordspace == nullptr || s->extents == nullptr)
                return fail("No input coordinate space has been defined");
            Dscoord tl{}, br{};
            if (cvt_any_coord_to_coord(s->coordspace, &s->extents->TopLeftCorner, grid->coordspace,
                                       &tl) != 0 ||
                cvt_any_coord_to_coord(s->coordspace, &s->extents->BottomRightCorner,
                                       grid->coordspace, &br) != 0)
                return fail(kIncompatible);
            // The first input sets the direction of each axis for all later ones.
            if (first) {
                result.TopLeftCorner = tl;
                result.BottomRightCorner = br;
                x_reversed = !(tl.x < br.x);
                y_reversed = !(tl.y < br.y);
                first = false;
                continue;
            }
            // With y running from 100 down to 0, an input from 120 to 20 widens the span to 120
            // down to 0.
            Dscoord &a = result.TopLeftCorner, &b = result.BottomRightCorner;
            widen_axis(a.x, b.x, tl.x, br.x, x_reversed);
            widen_axis(a.y, b.y, tl.y, br.y, y_reversed);
        }
    }
    *out = result;
    return 0;
}

int KSMgrid_setup_output(KSMProjectinfo *project, KSMProjectgridinfo *grid) {
    const double csx = grid->cellinfo.Xdimension, csy = grid->cellinfo.Ydimension;
    // The negated test refuses NaN as well as zero and negative sizes.
    if (!(csx > 0.0))
        return fail("Cell size X must be larger than 0.0");
    if (!(csy > 0.0))
        return fail("Cell size Y must be larger than 0.0");
    if (int rc = KSMgrid_setup_inputs(project, grid))
        return rc;
    // Must follow the input set-up, which guarantees a first layer with a first input to take the
    // space from.
    if (grid->coordspace == nullptr && grid->layers->inputs->coordspace != nullptr)
        cp_coordspace(&grid->coordspace, grid->layers->inputs->coordspace);
    if (grid->output_extents == nullptr) {
        Extents u{};
        if (int rc = KSMgrid_get_extents_of_inputs(project, grid, &u))
            return rc;
        // The space cannot be null here, since KSMgrid_get_extents_of_inputs fails without one.
        const bool raw = grid->coordspace->coordinate_type == CoordSys_RAW;
        // Adds half a cell on each side of the derived extents; extents supplied beforehand get no
        // such margin. With cells of 10, x from 0 to 100 becomes -5 to 105. For raw coordinates
        // the top has the smaller y, so it is lowered; otherwise it is raised, and y from 100 to 0
        // becomes 105 to -5.
        u.TopLeftCorner.x -= csx / 2;
        u.BottomRightCorner.x += csx / 2;
        u.TopLeftCorner.y += raw ? -csy / 2 : csy / 2;
        u.BottomRightCorner.y += raw ? csy / 2 : -csy / 2;
        ea_extents(&grid->output_extents);
        *grid->output_extents = u;
    }
    double dx = 0, dy = 0;
    // The space can still be null when output extents were given but neither the grid nor the
    // first input has a space.
    if (grid->coordspace == nullptr ||
        delta_coords_meters(grid->coordspace, &grid->output_extents->BottomRightCorner,
                            &grid->output_extents->TopLeftCorner, &dx, &dy) != 0)
        return fail("Could not set cells across and lines down.");
    grid->cells_across = ksm_nint(dx / csx);
    grid->lines_down = ksm_nint(dy / csy);
    if (grid->cells_across <= 1)
        return kss_error::dataset_message(
            "With this cell size X, output dataset would be 1 or less cells across.Please "
            "decrease cell size X.");
    if (grid->lines_down <= 1)
        return kss_error::dataset_message(
            "With this cell size Y, output dataset would be 1 or less lines down.Please "
            "decrease cell size Y.");
    int32_t layers = 0;
    for (KSMProjectgridlayerinfo *l = grid->layers; l; l = l->next)
        ++layers;
    grid->number_of_layers = layers;
    grid->layer_index = 0;
    // The cast comes first so that the whole product is computed in double: cells of size 4 in one
    // layer of 100000 by 100000 give 4e10, beyond a 32-bit integer.
    grid->output_size = static_cast<double>(celltypesize(grid->cell_type)) * layers *
                        grid->cells_across * grid->lines_down;
    return 0;
}

int KSMgrid_check_grid_output_filename(KSMProjectgridinfo *grid) {
    if (grid == nullptr)
        return fail("There is no grid information.");
    if (grid->output == nullptr || *grid->output == '\0')
        return kss_error::message("Please specify an output file.");
    char *dir = KSM_get_dirname(grid->output);
    // An output name without a directory part is checked against the current directory. The copy
    // lets dir be freed before the tests below can return.
    const std::string directory = dir && *dir ? dir : ".";
    safe_free(dir);
    if (!isdirectory(directory.c_str()))
        return kss_error::message_f("Output directory %s does not exist.", directory.c_str());
    if (!canwrite(directory.c_str()))
        return kss_error::cannot_write_file(directory.c_str());
    for (KSMProjectgridlayerinfo *l = grid->layers; l; l = l->next)
        for (KSMProjectgridlayerinputinfo *s = l->inputs; s; s = s->next) {
            char *file = nullptr;
            // Without a file= label the lookup fails and the comparison, which would need a file
            // name, is skipped.
            const bool same =
                KSMgrid_get_value_from_label(s->DataSourceSpecification, "file=", &file) == 0 &&
                KSS_strcasecmp(file, grid->output) == 0;
            safe_free(file);
            if (same)
                return fail("FROM and TO datasets have same name - this is not allowed.\n"
                            "Please choose a different output filename.");
        }
    return 0;
}

int KSMgrid_get_layer_input_xyz(KSMProjectinfo *, KSMProjectgridinfo *grid,
                                KSMProjectgridlayerinfo *, KSMProjectgridlayerinputinfo *s) {
    point_extractor *e = s->extractor;
    if (e == nullptr)
        return fail("Error loading point extractor");
    if (ksm_point_extractor_load_symbols(e) != 0)
        return fail(("Error loading point extractor functions from " +
                     std::string(e->library_file_name ? e->library_file_name : "") + "\n")
                        .c_str());
    // All three are checked before opening, so that a source once opened can also be closed.
    if (!e->OpenDataSource || !e->ReadDataSource || !e->CloseDataSource)
        return fail("Could not open file - No point extractor open,read or close function");
    if (e->OpenDataSource(s) != 0)
        return extractor_failure();
    // From here on a failure closes the data source again.
    Extents bounds{};
    Extents *given = nullptr;
    // The limits go to the input's space because the points stay in that space until the loop at
    // the end converts them. Without input_extents the extractor gets a null pointer.
    if (grid->input_extents != nullptr) {
        if (cvt_any_coord_to_coord(grid->coordspace, &grid->input_extents->TopLeftCorner,
                                   s->coordspace, &bounds.TopLeftCorner) != 0 ||
            cvt_any_coord_to_coord(grid->coordspace, &grid->input_extents->BottomRightCorner,
                                   s->coordspace, &bounds.BottomRightCorner) != 0) {
            const int rc = fail(kIncompatible);
            e->CloseDataSource(s);
            return rc;
        }
        given = &bounds;
    }
    if (e->ReadDataSource(s, given) != 0) {
        // The error text is taken before closing, as CloseDataSource might replace it.
        const int rc = extractor_failure();
        e->CloseDataSource(s);
        return rc;
    }
    if (e->CloseDataSource(s) != 0)
        return extractor_failure();
    if (coordspaces_equal(s->coordspace, grid->coordspace))
        return 0;
    // Points are x, y, z triples, so point i starts at 3 * i. A failure part-way leaves earlier
    // points converted and later ones not, so the points must not be used after an error.
    for (int32_t i = 0; i < s->point_count; ++i) {
        double *p = s->points + 3 * static_cast<size_t>(i);
        const Dscoord in{p[0], p[1], p[2]};
        Dscoord out{};
        if (cvt_any_coord_to_coord(s->coordspace, &in, grid->coordspace, &out) != 0)
            return fail(kIncompatible);
        p[0] = out.x;
        p[1] = out.y;
        p[2] = out.z;
    }
    return 0;
}

// Rebuilds the layer's points from its inputs in list order. After a read error the layer keeps
// what was gathered so far, until the next call or the free routine releases it.
int KSMgrid_get_layer_xyz(KSMProjectinfo *project, KSMProjectgridinfo *grid,
                          KSMProjectgridlayerinfo *layer) {
    std::free(layer->points);
    layer->points = nullptr;
    layer->point_count = 0;
    for (KSMProjectgridlayerinputinfo *s = layer->inputs; s; s = s->next) {
        if (int rc = KSMgrid_get_layer_input_xyz(project, grid, layer, s))
            return rc;
        if (s->point_count <= 0 || s->points == nullptr)
            continue;
        if (layer->points == nullptr) {
            // The first buffer is adopted without copying. Extractors must therefore allocate
            // points in a way that realloc and free accept.
            layer->points = s->points;
            layer->point_count = s->point_count;
        } else {
            // point_count is a 32-bit integer: two inputs of 1500000000 points make 3000000000,
            // over the limit of 2147483647, which is treated like a failed allocation.
            const size_t total = static_cast<size_t>(layer->point_count) + s->point_count;
            void *grown = total <= INT32_MAX
                              ? std::realloc(layer->points, total * 3 * sizeof(double))
                              : nullptr;
            if (grown == nullptr) {
                // A failed realloc leaves the old block allocated, so both buffers are freed and
                // cleared here.
                std::free(layer->points);
                std::free(s->points);
                layer->points = s->points = nullptr;
                layer->point_count = s->point_count = 0;
                return fail("Out of memory while reading input xyz points");
            }
            layer->points = static_cast<double *>(grown);
            std::memcpy(layer->points + 3 * static_cast<size_t>(layer->point_count), s->points,
                        static_cast<size_t>(s->point_count) * 3 * sizeof(double));
            layer->point_count = static_cast<int32_t>(total);
            std::free(s->points);
        }
        // The input gives up its buffer; ef_KSMProjectgridlayerinputinfo would otherwise free it a
        // second time.
        s->points = nullptr;
        s->point_count = 0;
    }
    return 0;
}

} // extern "C"
