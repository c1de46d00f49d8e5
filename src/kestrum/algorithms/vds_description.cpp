// What an algorithm puts out, described as a raster dataset header.

#include "kestrum/algorithms/vds_description.h"

#include "kestrum/algorithms/engine_services.h"
#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/region_list.h"
#include "kestrum/util/numbers.h"

#include "vds_guard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kestrum::records;

namespace {

// Builds the header an algorithm's output would have as a raster dataset: coordinate space, cell
// size, lines, cells and bands. Both routes gather the raster datasets of the layers in use, take
// a cell size from them and fit the area between the algorithm's corners to whole cells.
// KSS_describe_virtual_dataset fills a header that already carries its algorithm, while
// KSM_get_algorithm_dshEx makes a new one. In a geodetic space cell sizes pass between the
// functions in radians, while headers hold degrees, hence the factors of pi / 180. Guards and a
// recursion check stop datasets that contain themselves.
bool geodetic(const CoordSpace &s) {
    return s.projection != nullptr && KSS_strcasecmp(s.projection, "GEODETIC") == 0;
}

struct HeaderDeleter {
    void operator()(DatasetHeader *h) const { ef_dshdr(h); }
};
using HeaderPtr = std::unique_ptr<DatasetHeader, HeaderDeleter>;

// The distinct datasets of the switched-on layers (not links) of the switched-on surfaces: a
// loaded layer's header copied, else read by name.
int collect_datasets(const Algorithm *a, std::vector<HeaderPtr> &out) {
    std::vector<std::string> seen;
    for (const Surface *s = a->surfaces; s != nullptr; s = s->next) {
        if (s->TurnedOff)
            continue;
        for (const Stream *l = s->streams; l != nullptr; l = l->next) {
            if (l->TurnedOff || l->Type == Stream_DynamicLink || is_empty(l->Dataset))
                continue;
            // Names are compared without regard to case, so a dataset used by several layers
            // counts once.
            if (std::any_of(seen.begin(), seen.end(), [l](const std::string &d) {
                    return KSS_strcasecmp(d.c_str(), l->Dataset) == 0;
                }))
                continue;
            seen.emplace_back(l->Dataset);
            DatasetHeader *h = nullptr;
            if (l->dshdr != nullptr) {
                cp_dshdr(&h, l->dshdr);
            } else {
                char *absolute = nullptr;
                int rc = KSM_build_abs_fspec(&absolute, nullptr, l->Dataset);
                if (rc == 0)
                    rc = kestrum::algorithms::read_guarded_header(&h, absolute);
                safe_free(absolute);
                if (rc != 0)
                    return rc;
            }
            // Ownership passes to out here. A header of another type is freed at once, but its
            // name stays in seen, so it is not read again.
            if (h->DataType == DataType_Raster)
                out.emplace_back(h);
            else
                ef_dshdr(h);
        }
    }
    return 0;
}

// The cell size of a raster converted into another space: the span of the whole raster there,
// per cell.
int converted_cell_size(const DatasetHeader *h, const CoordSpace *target, double *x, double *y) {
    const double w = h->rasterinfo.NrOfCellsPerLine, lines = h->rasterinfo.NrOfLines;
    Dscoord a{}, b{};
    int rc = cvt_cell_to_any_coord(h, 0.0, 0.0, target, &a);
    if (rc == 0)
        rc = cvt_cell_to_any_coord(h, w, lines, target, &b);
    if (rc != 0)
        return rc;
    double dx = 0, dy = 0;
    delta_coords_meters(target, &a, &b, &dx, &dy);
    // The comparisons are negated so that a NaN from the conversion fails them too.
    if (!(dx > 0.0) || !(dy > 0.0) || w <= 0 || lines <= 0)
        return kss_error::internal_error("Unable to convert cell size\n");
    // Geodetic callers get radians: a cell of 0.5 degrees comes back as about 0.008727.
    if (geodetic(*target)) {
        dx *= kPi / 180.0;
        dy *= kPi / 180.0;
    }
    *x = dx / w;
    *y = dy / lines;
    return 0;
}

// The header's own coordinate space gives way to the algorithm's.
void raster_frame(DatasetHeader *h, const Algorithm *a) {
    ef_coordspace_contents(&h->coordspace);
    // The contents of the space were just released, so it is reset before the set-up below can
    // look at its old pointers.
    h->coordspace = CoordSpace{};
    KSS_setup_dsh_raster_frame(h, a);
}

void set_bands(DatasetHeader *h, const Algorithm *a) {
    MsInfo *groups = nullptr;
    KSS_setup_msinfo(&groups, a);
    int32_t n = 0;
    for (MsInfo *g = groups; g != nullptr; g = g->next)
        ++n;
    RasterInfo &r = h->rasterinfo;
    // The old entries are released by the old band count, so this must come before NrOfBands is
    // set to n.
    if (r.bandids != nullptr)
        for (int32_t i = 0; i < r.NrOfBands; ++i)
            ef_bandid_contents(&r.bandids[i]);
    safe_free(r.bandids);
    r.bandids = n > 0 ? alloc_array<BandId>(static_cast<size_t>(n)) : nullptr;
    int32_t i = 0;
    for (MsInfo *g = groups; g != nullptr; g = g->next, ++i)
        r.bandids[i] = BandId{strsave(g->name), 0.0, strsave(""), strsave("")};
    r.NrOfBands = n;
    KSS_free_msinfos(&groups);
}

std::string file_name_of(const char *path) {
    char *name = KSM_get_filename(path ? path : "");
    std::string s = name ? name : "";
    safe_free(name);
    return s;
}

} // namespace

extern "C" {

// Fills h in place and expects h->algorithm to be set. The space comes first, then the smallest
// cell size among the layers' datasets, then the number of lines and cells, and last the bands.
int KSS_describe_virtual_dataset(DatasetHeader *h) {
    // Describing reads the layers' datasets, which may be virtual datasets in turn: one that is
    // being described further out closes a loop.
    kestrum::algorithms::OpeningGuard opening(h->Name);
    if (!opening.entered()) {
        std::string text = std::string("The Virtual Dataset \"") + (h->Name ? h->Name : "") +
                           "\" is self referential\n";
        return kss_error::dataset_message(text.c_str());
    }
    Algorithm *a = h->algorithm;
    if (a->surfaces != nullptr)
        a->surfaces->ColorMode = ColorMode_DATASET;
    raster_frame(h, a);
    char *loop = nullptr;
    // Checked before collect_datasets, whose header reads could otherwise follow the loop.
    if (KSS_check_recur_alg(a, nullptr, &loop)) {
        std::string text = std::string("The Virtual Dataset \"") + (h->Name ? h->Name : "") +
                           "\" is self referential\nAt Dataset " + (loop ? loop : "") + "\n";
        safe_free(loop);
        return kss_error::dataset_message(text.c_str());
    }
    std::vector<HeaderPtr> datasets;
    int rc = collect_datasets(a, datasets);
    if (rc != 0)
        return rc;
    if (datasets.empty())
        return kss_error::virtual_dataset_empty(file_name_of(h->Name).c_str());
    // Starting from infinity lets the first dataset set both sizes; x and y may end up coming from
    // different datasets.
    double cx = HUGE_VAL, cy = HUGE_VAL;
    for (const HeaderPtr &d : datasets) {
        double x = d->rasterinfo.cellinfo.Xdimension, y = d->rasterinfo.cellinfo.Ydimension;
        if (!coordspaces_equal(&d->coordspace, &a->coordspace)) {
            rc = converted_cell_size(d.get(), &a->coordspace, &x, &y);
            if (rc != 0)
                return rc;
            // converted_cell_size gave radians, while a size taken straight from a header is in
            // degrees, so this makes the two comparable.
            if (geodetic(a->coordspace)) {
                x *= 180.0 / kPi;
                y *= 180.0 / kPi;
            }
        }
        cx = std::min(cx, x);
        cy = std::min(cy, y);
    }
    // The area in units of the space (cells of one unit), then whole cells of the chosen size.
    RasterInfo &r = h->rasterinfo;
    r.cellinfo = CellInfo{1.0, 1.0, 1.0, 0.0, 0.0, 0.0};
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The algorithm's corners are positions of its space: radians in latitude and longitude.
    rc = cvt_header_coord_to_cell(h, &a->TopLeftCorner, &x1, &y1);
    if (rc == 0)
        rc = cvt_header_coord_to_cell(h, &a->BottomRightCorner, &x2, &y2);
    if (rc != 0)
        return rc;
    // Rounds the extent to at least one cell and adjusts the cell size to fill it exactly. An
    // extent of 10 with cells of 3 gives 3 cells of about 3.333; with cells of 2.5 it gives 4 and
    // the size stays as it was, since the difference is under 1e-8.
    auto fit = [](double extent, double &cell) {
        const double exact = extent / cell;
        const int32_t n = std::max<int32_t>(1, static_cast<int32_t>(std::lround(exact)));
        if (std::fabs(n - exact) >= 1e-8)
            cell = extent / n;
        return n;
    };
    r.NrOfCellsPerLine = fit(std::fabs(x2 - x1), cx);
    r.NrOfLines = fit(std::fabs(y2 - y1), cy);
    r.cellinfo.Xdimension = cx;
    r.cellinfo.Ydimension = cy;
    set_bands(h, a);
    setup_all_region(&r);
    return 0;
}

// Gives the smallest cell size among the datasets when option is not 0, else the largest, with x
// and y judged apart: for sizes 10 and 30 that is 10 or 30. The result is in radians in a geodetic
// space, and *x and *y are written only on success.
int KSM_get_algorithm_nominal_cell_sizeEx(Algorithm *a, double *x, double *y, int option) {
    if (a == nullptr)
        return kss_error::no_algorithm();
    // The function calls itself for virtual datasets and each level holds a guard, so that deep
    // nesting ends in an error instead of running on.
    kestrum::algorithms::NestingGuard nesting;
    if (!nesting.allowed())
        return kss_error::too_many_virtual_dataset_levels(kestrum::algorithms::kMaxVirtualNesting);
    std::vector<HeaderPtr> datasets;
    int rc = collect_datasets(a, datasets);
    if (rc != 0)
        return rc;
    if (datasets.empty())
        return kss_error::virtual_dataset_empty("");
    double bx = option ? HUGE_VAL : -HUGE_VAL, by = bx;
    for (const HeaderPtr &d : datasets) {
        double cx = 0, cy = 0;
        if (coordspaces_equal(&d->coordspace, &a->coordspace)) {
            if (d->algorithm != nullptr) {
                // The nested result is already in radians for a geodetic space, so only the
                // header's own size in the other branch is scaled.
                rc = KSM_get_algorithm_nominal_cell_sizeEx(d->algorithm, &cx, &cy, option);
                if (rc != 0)
                    return rc;
            } else {
                cx = d->rasterinfo.cellinfo.Xdimension;
                cy = d->rasterinfo.cellinfo.Ydimension;
                if (geodetic(a->coordspace)) {
                    cx *= kPi / 180.0;
                    cy *= kPi / 180.0;
                }
            }
        } else if (d->algorithm != nullptr) {
            // A virtual dataset in another space is first described as a raster, because
            // converted_cell_size needs its lines and cells to measure.
            DatasetHeader *out = nullptr;
            rc = KSM_get_algorithm_dsh(&out, d->algorithm, 0, 0);
            if (rc == 0)
                rc = converted_cell_size(out, &a->coordspace, &cx, &cy);
            ef_dshdr(out);
            if (rc != 0)
                return rc;
        } else {
            rc = converted_cell_size(d.get(), &a->coordspace, &cx, &cy);
            if (rc != 0)
                return rc;
        }
        bx = option ? std::min(bx, cx) : std::max(bx, cx);
        by = option ? std::min(by, cy) : std::max(by, cy);
    }
    *x = bx;
    *y = by;
    return 0;
}

int KSM_get_algorithm_nominal_cell_size(Algorithm *a, double *x, double *y) {
    return KSM_get_algorithm_nominal_cell_sizeEx(a, x, y, 1);
}

// Works out how many whole cells of the nominal size fill the algorithm's area. With recompute the
// cell size is adjusted to fit: an extent of 100 at a size of 30 gives 3 cells of about 33.333,
// and without it 3 cells of 30.
int KSM_get_algorithm_default_image_and_cell_dimensionsEx(Algorithm *a, int32_t *lines,
                                                          int32_t *cells, double *x, double *y,
                                                          int recompute, int option) {
    double cx = 0, cy = 0;
    int rc = KSM_get_algorithm_nominal_cell_sizeEx(a, &cx, &cy, option);
    if (rc != 0)
        return rc;
    DatasetHeader *fake = nullptr;
    rc = KSS_create_fake_dshdr(&fake, a);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (rc == 0)
        rc = cvt_any_coord_to_cell(&a->coordspace, &a->TopLeftCorner, fake, &x1, &y1);
    if (rc == 0)
        rc = cvt_any_coord_to_cell(&a->coordspace, &a->BottomRightCorner, fake, &x2, &y2);
    ef_dshdr(fake);
    if (rc != 0)
        return rc;
    const bool geo = geodetic(a->coordspace);
    // In a geodetic space the rounding works in degrees.
    const double ux = geo ? cx * 180.0 / kPi : cx, uy = geo ? cy * 180.0 / kPi : cy;
    const double ex = std::fabs(x2 - x1), ey = std::fabs(y2 - y1);
    const auto nx = static_cast<int32_t>(std::lround(ex / ux));
    const auto ny = static_cast<int32_t>(std::lround(ey / uy));
    double rx = ux, ry = uy;
    if (recompute) {
        // The count can round to 0 here, unlike in fit above, so the unadjusted size is kept
        // rather than dividing by zero.
        rx = nx > 0 ? ex / nx : ux;
        ry = ny > 0 ? ey / ny : uy;
    }
    *cells = nx;
    *lines = ny;
    *x = geo ? rx * kPi / 180.0 : rx;
    *y = geo ? ry * kPi / 180.0 : ry;
    return 0;
}

int KSM_get_algorithm_default_image_and_cell_dimensions(Algorithm *a, int32_t *lines,
                                                        int32_t *cells, double *x, double *y,
                                                        int recompute) {
    return KSM_get_algorithm_default_image_and_cell_dimensionsEx(a, lines, cells, x, y, recompute,
                                                                 1);
}

// Builds a new header for the algorithm's output, which the caller then owns and frees with
// ef_dshdr. Until the end the header is held by owned, so each error return frees it and leaves
// *out untouched.
int KSM_get_algorithm_dshEx(DatasetHeader **out, Algorithm *a, int recompute, int keep_copy,
                            int option) {
    if (out == nullptr || a == nullptr)
        return kss_error::no_algorithm();
    DatasetHeader *h = nullptr;
    ea_dshdr(&h);
    HeaderPtr owned(h);
    // The colour mode is set on the header's copy, so the caller's algorithm keeps its own.
    if (keep_copy) {
        cp_algorithm(&h->algorithm, a);
        if (h->algorithm->surfaces != nullptr)
            h->algorithm->surfaces->ColorMode = ColorMode_DATASET;
    }
    raster_frame(h, a);
    char *loop = nullptr;
    if (KSS_check_recur_alg(a, nullptr, &loop)) {
        kss_error::dataset_message_f("Algorithm is self referential at %s", loop ? loop : "");
        safe_free(loop);
        return KSS_ERR_BAD_FILE_FORMAT;
    }
    int32_t lines = 0, cells = 0;
    double cx = 0, cy = 0;
    int rc = KSM_get_algorithm_default_image_and_cell_dimensionsEx(a, &lines, &cells, &cx, &cy,
                                                                   recompute, option);
    if (rc != 0)
        return rc;
    if (geodetic(a->coordspace)) {
        cx *= 180.0 / kPi;
        cy *= 180.0 / kPi;
    }
    h->rasterinfo.cellinfo = CellInfo{cx, cy, 1.0, 0.0, 0.0, 0.0};
    h->rasterinfo.NrOfLines = lines;
    h->rasterinfo.NrOfCellsPerLine = cells;
    set_bands(h, a);
    setup_all_region(&h->rasterinfo);
    *out = owned.release();
    return 0;
}

int KSM_get_algorithm_dsh(DatasetHeader **out, Algorithm *a, int recompute, int keep_copy) {
    return KSM_get_algorithm_dshEx(out, a, recompute, keep_copy, 1);
}

// Either output may be null to skip it. The names are copied before the groups they come from are
// freed, into an array with one slot more than there are bands; the caller owns the array and its
// strings.
int KSM_get_algorithm_band_info(const Algorithm *a, int32_t *count, char ***names) {
    MsInfo *groups = nullptr;
    KSS_setup_msinfo(&groups, a);
    std::vector<const char *> found;
    for (MsInfo *g = groups; g != nullptr; g = g->next)
        found.push_back(g->name);
    if (count != nullptr)
        *count = static_cast<int32_t>(found.size());
    if (names != nullptr) {
        *names = alloc_array<char *>(found.size() + 1);
        for (size_t i = 0; i < found.size(); ++i)
            (*names)[i] = strsave(found[i]);
    }
    KSS_free_msinfos(&groups);
    return 0;
}

// Tests if one layer gives something to show by opening a copy of the algorithm in which it is the
// only layer switched on. Returns 1 when the engine opens it and 0 on failure; the caller's
// algorithm and layer are not changed.
int KSM_check_algorithm_dataset_visibility(const Algorithm *algorithm, const Stream *layer) {
    if (algorithm == nullptr || layer == nullptr || algorithm->surfaces == nullptr ||
        algorithm->surfaces->streams == nullptr)
        return 0;
    Algorithm *a = nullptr;
    cp_algorithm(&a, algorithm);
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (Stream *l = s->streams; l != nullptr; l = l->next)
            l->TurnedOff = 1;
    Stream *first = a->surfaces->streams, *copy = nullptr;
    cp_stream(&copy, layer);
    // The copy takes the place of the first surface's first layer, so its links are rebuilt on
    // both sides.
    copy->next = first->next;
    copy->previous = nullptr;
    if (copy->next != nullptr)
        copy->next->previous = copy;
    a->surfaces->streams = copy;
    ef_stream(first);
    copy->TurnedOff = 0;
    // The current pointers are set anew so that none is left pointing at the layer just freed.
    a->current_layer = copy;
    a->current_transform = nullptr;
    a->current_kernel = nullptr;
    a->current_transform_input = a->current_kernel_input = nullptr;
    DatasetHeader *h = nullptr;
    int visible = 0;
    if (KSM_get_algorithm_dsh(&h, a, 0, 0) == 0) {
        a->OutputType = CellType_IEEE8ByteReal;
        // A single missing dimension or resolution resets them all. The shorter side gets 1000 and
        // the other follows the shape: 400 cells by 200 lines of square cells have a ratio of 2
        // and give 2000 by 1000.
        if (a->OutputHeight == 0 || a->OutputWidth == 0 || a->CanvasHeight == 0 ||
            a->CanvasWidth == 0 || a->DotsPerInchAcross == 0.0 || a->DotsPerInchDown == 0.0) {
            a->DotsPerInchAcross = a->DotsPerInchDown = 96.0;
            const RasterInfo &r = h->rasterinfo;
            const double ratio = (r.NrOfCellsPerLine * r.cellinfo.Xdimension) /
                                 (r.NrOfLines * r.cellinfo.Ydimension);
            if (ratio > 1) {
                a->OutputHeight = 1000;
                a->OutputWidth = static_cast<int32_t>(std::floor(1000 * ratio + 0.5));
            } else {
                a->OutputWidth = 1000;
                a->OutputHeight = static_cast<int32_t>(std::floor(1000 / ratio + 0.5));
            }
            a->CanvasWidth = a->OutputWidth;
            a->CanvasHeight = a->OutputHeight;
        }
        char *message = nullptr;
        const KssEngineServices engine = KSS_engine_services();
        VDataset *vds = engine.open_alg_tods(a, &message);
        visible = vds != nullptr ? 1 : 0;
        engine.close(&vds);
        safe_free(message);
    }
    ef_dshdr(h);
    ef_algorithm(a);
    return visible;
}

} // extern "C"
