// The set-up of a rectification: the switches merged with the warp control of the input header
// (a switch wins over the header, the header over a computed default), the warp checked, and
// the output extents, cell size, size, null value and coordinate space settled.

#include "warp_run.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/extents.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/ortho.h"
#include "kestrum/rectify/polywarp.h"
#include "kestrum/rectify/warp_extents.h"
#include "kestrum/util/angles.h"
#include "kestrum/util/numbers.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ksswarp {

namespace {

// Settles the WarpRun fields that describe the output and the warp. prepare_warp turns the extent
// texts into numbers, merges a working header into the run, and has check_warp load
// run.from_header, the header that stays with the run. The given flags carry the precedence:
// setting one keeps later defaults out. The merge has to come before check_warp, because
// read_input_header writes the merged choices into the fresh header that the extent and size calls
// then read.
bool is_raw_name(const char *name) {
    return name != nullptr && KSS_strcasecmp(name, "RAW") == 0;
}

// The copy is taken before the old text is freed, so value may point to the field's own text.
void copy_text(char **field, const char *value) {
    char *copy = strsave(value);
    safe_free(*field);
    *field = copy;
}

WarpControl *ensure_warp_control(DatasetHeader *header) {
    WarpControl *&w = header->rasterinfo.warp_control;
    if (w == nullptr)
        ea_warp_control(&w);
    return w;
}

bool coefficients_zero(const double *set, int count) {
    for (int i = 0; i < count; ++i)
        if (set[i] != 0.0)
            return false;
    return true;
}

// An extent text to a number: with -i degrees or deg:min:sec (W or S at its end negates) in
// radians, otherwise a plain decimal number.
double extent_value(const std::string &text, bool latlong, char negating) {
    if (!latlong)
        return std::atof(text.c_str());
    double degrees = dmsstr_to_d(text.c_str());
    // The lower-case letter matches too. A text read as 30.5 degrees and ending in W becomes
    // -30.5, returned as about -0.532 radians; an ending of E or N leaves the sign alone.
    if (!text.empty() && (text.back() == negating || text.back() == negating + ('a' - 'A')))
        degrees = -degrees;
    return degrees * M_PI / 180.0;
}

} // namespace

// The result points into the header and ends with it, so it must be fetched again after
// read_input_header. A map warp without target information falls back to the input's own space.
const CoordSpace *warp_space(const DatasetHeader *header) {
    const WarpControl *w = header->rasterinfo.warp_control;
    if (w == nullptr)
        return &header->coordspace;
    switch (w->WarpType) {
    case Warp_Rotation:
        return &header->coordspace;
    case Warp_Map:
        return w->map_to_map_info ? &w->map_to_map_info->CoordinateSpace : &header->coordspace;
    case Warp_OrthoAdvanced:
        return &w->given_orientation.CoordinateSpace;
    default:
        return &w->CoordinateSpace;
    }
}

// Converts a copy of the run's cell size and leaves the run unchanged. A width of 30 with a unit
// factor of 0.3048 gives about 98.4. A factor of 0 counts as unset, which also avoids a division
// by zero.
void cell_size_in_space(const WarpRun &run, const CoordSpace *space, double *width,
                        double *height) {
    double w = run.cell_width, h = run.cell_height;
    if (space->projection && std::strcmp(space->projection, "GEODETIC") == 0) {
        w *= 180.0 / M_PI;
        h *= 180.0 / M_PI;
    } else if (space->unit_factor != 0.0 && space->unit_factor != 1.0) {
        w /= space->unit_factor;
        h /= space->unit_factor;
    }
    *width = w;
    *height = h;
}

double null_substitute_for(double null_value, int cell_type) {
    // k shifts the test by one for cell types ordered before the 4-byte real. With k = 1, a null
    // of 0 gives 0 + 1 = 1, so 1.0, while nulls of -1 and 1 give 1e-6. With k = 0, a null of 0
    // gives 1e-6 and a null of 255 gives 1.0.
    const double k = cell_type < CellType_IEEE4ByteReal ? 1.0 : 0.0;
    double substitute;
    if (null_value < 1.0)
        substitute = null_value + k == 0.0 ? 1e-6 : 1.0;
    else
        substitute = null_value - k == 0.0 ? 1e-6 : 1.0;
    // Real data with a null of 1.0 would otherwise write the null itself for valid cells.
    if (static_cast<float>(substitute) == static_cast<float>(null_value))
        substitute = null_value - 1e-6;
    return substitute;
}

// merge_warp_control applies the switches to the working header; read_input_header then applies
// the run again to run.from_header. By then the merge has set the flags for type, order, datum and
// projection, so the second pass writes the settled values.
void apply_run_to_warp_control(WarpRun &run, WarpControl *w) {
    if (w == nullptr)
        return;
    if (w->WarpSampling == 0)
        w->WarpSampling = Sampling_Nearest;
    if (run.warp_type_given)
        w->WarpType = run.warp_type;
    // The warp control counts orders from 1 and the run from 0, so a cubic run order of 2 is
    // stored as 3.
    if (run.order_given)
        w->WarpOrder = run.poly_order + 1;
    if (run.background_given)
        w->DoBackGround = run.background;
    if (run.rotation_given)
        w->Rotation = run.rotation;
    auto info = [&]() -> MapToMapInfo * {
        if (w->map_to_map_info == nullptr)
            ea_map_to_map_info(&w->map_to_map_info);
        return w->map_to_map_info;
    };
    if (run.datum_given && run.to_space.datum && *run.to_space.datum)
        copy_text(&info()->CoordinateSpace.datum, run.to_space.datum);
    if (run.projection_given && run.to_space.projection && *run.to_space.projection)
        copy_text(&info()->CoordinateSpace.projection, run.to_space.projection);
    if (run.coord_type_given)
        info()->CoordinateSpace.coordinate_type = run.to_space.coordinate_type;
    if (w->map_to_map_info && w->map_to_map_info->CoordinateSpace.coordinate_type == 0)
        w->map_to_map_info->CoordinateSpace.coordinate_type =
            is_raw_name(run.to_space.projection) ? CoordSys_RAW : CoordSys_EN;
}

void merge_warp_control(WarpRun &run, DatasetHeader *header) {
    WarpControl *w = ensure_warp_control(header);
    apply_run_to_warp_control(run, w);
    if (!run.warp_type_given) {
        run.warp_type = w->WarpType;
        run.warp_type_given = 1;
    }
    if (w->OutputHasNullCells && !run.null_given) {
        run.null_value = w->OutputNullCellValue;
        run.has_null = 1;
        run.null_given = 1;
    }
    double *extent[4] = {&run.tl_x, &run.tl_y, &run.br_x, &run.br_y};
    int *given[4] = {&run.tl_x_given, &run.tl_y_given, &run.br_x_given, &run.br_y_given};
    const double stored[4] = {w->extents.TopLeftCorner.x, w->extents.TopLeftCorner.y,
                              w->extents.BottomRightCorner.x, w->extents.BottomRightCorner.y};
    // One extent switch is enough to bring in the stored values for the other sides, even if the
    // header is not marked custom. A stored 0.0 counts as unset: that side stays ungiven and takes
    // the default corner in prepare_warp.
    const bool any_given = run.tl_x_given || run.tl_y_given || run.br_x_given || run.br_y_given;
    if (any_given || w->ExtentsUsed == Extents_Custom) {
        for (int k = 0; k < 4; ++k)
            if (!*given[k] && stored[k] != 0.0) {
                *extent[k] = stored[k];
                *given[k] = 1;
            }
    } else if (w->ExtentsUsed == Extents_Optimum) {
        // The result goes through e so that a failed call leaves extents and flags untouched;
        // prepare_warp then falls back to the default corners it computes itself.
        double e[4];
        if (KSMrect_get_default_nonLL_extents(header, 0, &e[0], &e[1], &e[2], &e[3]) == 0)
            for (int k = 0; k < 4; ++k) {
                *extent[k] = e[k];
                *given[k] = 1;
            }
    }
    if (w->OutputCellSizeX != 0.0 && !run.cell_width_given) {
        run.cell_width = w->OutputCellSizeX;
        run.cell_width_given = 1;
    }
    if (w->OutputCellSizeY != 0.0 && !run.cell_height_given) {
        run.cell_height = w->OutputCellSizeY;
        run.cell_height_given = 1;
    }
    // The value is tested, not the flag. A switch that gave 0 still holds, because
    // apply_run_to_warp_control has already written that 0 to DoBackGround.
    if (run.background == 0) {
        run.background = w->DoBackGround;
        run.background_given = 1;
    }
    if (!run.sampling_given) {
        run.sampling = w->WarpSampling;
        run.sampling_given = 1;
    }
    if (!run.rotation_given && run.warp_type == Warp_Rotation) {
        run.rotation = w->Rotation;
        run.rotation_given = 1;
    }
    if (!run.order_given) {
        // An unset order counts as linear.
        run.poly_order = w->WarpOrder >= 1 && w->WarpOrder <= 3 ? w->WarpOrder - 1 : 0;
        run.order_given = 1;
    }
    // A map-to-map target that names only one of datum and projection takes the other from
    // the input, as the usage text says.
    const CoordSpace *space = warp_space(header);
    auto or_own = [](const char *warp, const char *own) { return warp && *warp ? warp : own; };
    if (!run.datum_given) {
        copy_text(&run.to_space.datum, or_own(space->datum, header->coordspace.datum));
        run.datum_given = 1;
    }
    if (!run.projection_given) {
        copy_text(&run.to_space.projection,
                  or_own(space->projection, header->coordspace.projection));
        run.projection_given = 1;
    }
    if (!run.coord_type_given) {
        run.to_space.coordinate_type = space->coordinate_type;
        run.coord_type_given = 1;
    }
    run.tile_width = 64;
    run.tile_height = 64;
    run.whole_input_allowed = 1;
    run.whole_input = 0;
}

int check_map_spaces(WarpRun &run) {
    if (run.warp_type != Warp_Map)
        return 0;
    const CoordSpace &in = run.from_header->coordspace;
    if (is_raw_name(in.datum) || is_raw_name(in.projection)) {
        warp_message(run, "Cannot perform Map-to-map transformation on a dataset with RAW "
                          "datum or projection");
        return 1;
    }
    if (is_raw_name(run.to_space.datum) || is_raw_name(run.to_space.projection)) {
        warp_message(run, "Cannot perform Map-to-map transformation to a RAW datum or projection");
        return 1;
    }
    return 0;
}

int check_coefficients(WarpRun &run) {
    if (run.warp_type != Warp_Polynomial && run.warp_type != Warp_Triangulated)
        return 0;
    WarpControl *w = run.from_header->rasterinfo.warp_control;
    // Triangulation is tested on the linear set whatever the run's order, as its own order is
    // chosen from the number of points only at the end of prepare_warp.
    const int order = run.warp_type == Warp_Triangulated ? 0 : run.poly_order;
    // These are pointers into the warp control of run.from_header, not copies. The second zero
    // test relies on that to see what KSMpoly_calc_coeffs wrote, and they end with the header, so
    // a new header needs this step again.
    for (int k = 0; k < 3; ++k)
        run.coeffs[k] = w->coefficients[k];
    if (coefficients_zero(run.coeffs[order], run.coeff_counts[order])) {
        if (int rc = KSMpoly_calc_coeffs(run.from_header)) {
            show_failure(run, rc);
            return rc;
        }
    }
    if (coefficients_zero(run.coeffs[order], run.coeff_counts[order])) {
        static const char *const names[3] = {"Linear", "Quadratic", "Cubic"};
        char text[400];
        std::snprintf(text, sizeof text,
                      "Polynomial coefficients for %s rectification are all zero\nThis is "
                      "probably due to an insufficient number of control points having\nbeen "
                      "specified, or not enough control points turned on.",
                      names[order]);
        warp_message(run, text);
        return 1;
    }
    return 0;
}

int read_input_header(WarpRun &run) {
    // Releasing the old header first lets this run repeatedly, and the null keeps the freed
    // address out of the run if the read fails.
    ef_dshdr(run.from_header);
    run.from_header = nullptr;
    if (int rc = eg_dshdr(&run.from_header, run.from_path.c_str()))
        return rc != 0 ? rc : 1;
    DatasetHeader *h = run.from_header;
    WarpControl *w = ensure_warp_control(h);
    apply_run_to_warp_control(run, w);
    if (run.warp_type == Warp_Map) {
        // The target space of a map-to-map run is the run's, in its own units.
        copy_text(&run.to_space.units, "natural");
        run.to_space.unit_factor = get_meter_factor_from_datum_proj(
            run.to_space.datum, run.to_space.projection, "natural");
        if (w->map_to_map_info == nullptr)
            ea_map_to_map_info(&w->map_to_map_info);
        // The copy comes after units and factor are set, so that the header read by warp_space and
        // the extent calls carries the complete target space.
        cp_coordspace_noalloc(&w->map_to_map_info->CoordinateSpace, &run.to_space);
    }
    const RasterInfo &r = h->rasterinfo;
    run.in_cells = r.NrOfCellsPerLine;
    run.in_lines = r.NrOfLines;
    run.in_bands = r.NrOfBands;
    run.in_cell_bytes = celltypesize(r.CellType);
    run.header_offset = h->HeaderOffset;
    return 0;
}

int check_warp(WarpRun &run) {
    if (run.from_path.empty() || read_input_header(run) != 0)
        return 1;
    DatasetHeader *h = run.from_header;
    if (int rc = check_map_spaces(run))
        return rc;
    if (int rc = check_coefficients(run))
        return rc;
    if (run.warp_type == Warp_Ortho || run.warp_type == Warp_OrthoAdvanced) {
        if (int rc = KSMortho_check_requirments(h)) {
            show_failure(run, rc);
            return 1;
        }
    }
    return 0;
}

namespace {

// Extents given in latitude and longitude (radians) in the form every other extent takes: the
// EN form of the output space, degrees for "GEODETIC". Only the values of the switches are
// converted (latlong: top-left x and y, bottom-right x and y); a corner of which only one was
// given takes the other from the default corner for the conversion.
int latlong_extents_to_en(WarpRun &run, const bool *latlong) {
    const CoordSpace *space = warp_space(run.from_header);
    if (space->coordinate_type != CoordSys_EN && space->coordinate_type != CoordSys_LL)
        return 0;
    const bool geodetic = space->projection && KSS_strcasecmp(space->projection, "GEODETIC") == 0;
    // Plain struct copies share their texts with the header, so they must not be released here.
    CoordSpace en = *space, ll = *space;
    en.coordinate_type = CoordSys_EN;
    ll.coordinate_type = CoordSys_LL;
    struct Corner {
        double *x, *y;
        bool x_given, y_given;
        double default_x, default_y;
    } corners[] = {
        {&run.tl_x, &run.tl_y, latlong[0], latlong[1], run.default_tl_x, run.default_tl_y},
        {&run.br_x, &run.br_y, latlong[2], latlong[3], run.default_br_x, run.default_br_y},
    };
    for (const Corner &c : corners) {
        if (!c.x_given && !c.y_given)
            continue;
        Dscoord p{}, q{};
        // Degrees need no partner coordinate, so x and y scale separately: 0.5 radians becomes
        // about 28.65.
        if (geodetic) {
            q = {*c.x * 180 / M_PI, *c.y * 180 / M_PI, 0};
        } else {
            // In a projected space x can depend on both latitude and longitude. The default corner
            // supplies the missing one: it goes to latitude and longitude, the given values
            // replace its own, and the result goes back to EN.
            const Dscoord d{c.default_x, c.default_y, ksm_nanval()};
            if (int rc = cvt_any_coord_to_coord(&en, &d, &ll, &p))
                return rc;
            if (c.x_given)
                p.x = *c.x;
            if (c.y_given)
                p.y = *c.y;
            if (int rc = cvt_any_coord_to_coord(&ll, &p, &en, &q))
                return rc;
        }
        if (c.x_given)
            *c.x = q.x;
        if (c.y_given)
            *c.y = q.y;
    }
    return 0;
}

} // namespace

// Returns 0 when the run is settled, -1 for a missing input outside dialog mode, otherwise a
// failure code. In dialog mode a missing input also returns 0, so 0 alone does not mean that
// run.from_header is loaded.
int prepare_warp(WarpRun &run) {
    if (!run.sampling_given)
        run.sampling = Sampling_Nearest;
    if (!run.tolerance_given)
        run.tolerance = 5.0;
    double *extent[4] = {&run.tl_x, &run.tl_y, &run.br_x, &run.br_y};
    // The flags are copied before the merge sets more of them. Extents that later come from the
    // header are already numbers in the output space and must not go through the lat/long
    // conversion.
    const int given[4] = {run.tl_x_given, run.tl_y_given, run.br_x_given, run.br_y_given};
    const char negating[4] = {'W', 'S', 'W', 'S'};
    bool latlong[4] = {};
    for (int k = 0; k < 4; ++k)
        if (given[k]) {
            latlong[k] = run.extents_latlong != 0;
            *extent[k] = extent_value(run.extent_text[k], run.extents_latlong != 0, negating[k]);
            run.extent_text[k].clear();
        }
    if (run.from_path.empty()) {
        if (!run.dialog_mode) {
            warp_message(run, "Please specify input dataset.");
            return -1;
        }
        return 0;
    }
    DatasetHeader *work = nullptr;
    if (int rc = eg_dshdr(&work, run.from_path.c_str())) {
        show_failure(run, rc);
        return 1;
    }
    // work is freed on whichever return is taken from here on. r and w below point into it, so
    // what the run keeps has to be copied out.
    struct Release {
        DatasetHeader *h;
        ~Release() { ef_dshdr(h); }
    } release{work};
    merge_warp_control(run, work);
    if (work->coordspace.projection && std::strcmp(work->coordspace.projection, "GEODETIC") == 0)
        run.tolerance *= 1e-5;
    const RasterInfo &r = work->rasterinfo;
    run.in_cell_width = r.cellinfo.Xdimension;
    run.in_cell_height = r.cellinfo.Ydimension;
    if (!run.null_given)
        run.null_value = r.null_value_set ? r.NullCellValue : 0.0;
    run.null_substitute = null_substitute_for(run.null_value, r.CellType);
    // Provisional: the flags stay 0, so the sizes from KSMrect_get_to_cell_size replace these
    // below.
    if (!run.cell_width_given)
        run.cell_width = r.cellinfo.Xdimension;
    if (!run.cell_height_given)
        run.cell_height = r.cellinfo.Ydimension;
    const WarpControl *w = r.warp_control;
    // The cases follow warp_space, except that a map warp keeps the target the merge put together;
    // check_warp adds its units. For the other types this replaces a datum or projection given by
    // switch.
    switch (run.warp_type) {
    case Warp_Polynomial:
    case Warp_Triangulated:
    case Warp_Ortho:
        cp_coordspace_noalloc(&run.to_space, w ? &w->CoordinateSpace : &work->coordspace);
        break;
    case Warp_OrthoAdvanced:
        cp_coordspace_noalloc(&run.to_space, &w->given_orientation.CoordinateSpace);
        break;
    case Warp_Map:
        break;
    default:
        cp_coordspace_noalloc(&run.to_space, &work->coordspace);
        break;
    }
    if (int rc = check_warp(run))
        return rc;
    if (int rc = KSMrect_get_default_nonLL_extents(run.from_header, 0, &run.default_tl_x,
                                                   &run.default_tl_y, &run.default_br_x,
                                                   &run.default_br_y)) {
        show_failure(run, rc);
        return rc;
    }
    if (int rc = latlong_extents_to_en(run, latlong)) {
        show_failure(run, rc);
        return rc;
    }
    const double left = run.tl_x_given ? run.tl_x : run.default_tl_x;
    const double right = run.br_x_given ? run.br_x : run.default_br_x;
    const double top = run.tl_y_given ? run.tl_y : run.default_tl_y;
    const double bottom = run.br_y_given ? run.br_y : run.default_br_y;
    run.out_x_min = left;
    run.out_x_max = right;
    // In a RAW space y grows downwards, so the top is the smaller y. A top of 0 and bottom of 500
    // there gives the same range, 0 to 500, as a top of 500 and bottom of 0 elsewhere.
    if (warp_space(run.from_header)->coordinate_type == CoordSys_RAW) {
        run.out_y_min = top;
        run.out_y_max = bottom;
    } else {
        run.out_y_min = bottom;
        run.out_y_max = top;
    }
    run.out_origin_x = run.out_x_min;
    run.out_origin_y = run.out_y_max;
    double cw = 0, ch = 0;
    if (int rc = KSMrect_get_to_cell_size(run.from_header, &cw, &ch)) {
        show_failure(run, rc);
        return rc;
    }
    if (!run.cell_width_given)
        run.cell_width = cw;
    if (!run.cell_height_given)
        run.cell_height = ch;
    int bands = 0;
    double bytes = 0;
    if (int rc = KSMrect_get_to_dataset_size(run.from_header, left, top, right, bottom,
                                             run.cell_width, run.cell_height, &run.out_cells,
                                             &run.out_lines, &bands, &bytes)) {
        show_failure(run, rc);
        return rc;
    }
    // The extents need not hold a whole number of cells, so the effective size spreads them over
    // the count: 1000 across with 33 cells gives 30.30, not the 30 asked for.
    run.out_cell_w_eff = (run.out_x_max - run.out_x_min) / run.out_cells;
    run.out_cell_h_eff = (run.out_y_max - run.out_y_min) / run.out_lines;
    // 10 and 6 are the numbers of terms of a full cubic and a full quadratic in two variables, so
    // 8 points that are on give order 1, the quadratic.
    if (run.warp_type == Warp_Triangulated && w != nullptr) {
        int on = 0;
        for (int i = 0; i < w->NrControlPoints; ++i)
            on += w->ControlPoints[i].On ? 1 : 0;
        run.poly_order = on >= 10 ? 2 : on >= 6 ? 1 : 0;
    }
    return 0;
}

} // namespace ksswarp
