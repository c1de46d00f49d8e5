// The extents of a dataset in another coordinate space (for layers reprojected on the fly), and
// the round-trip check of such extents.

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "space_names.h"

#include <algorithm>
#include <cmath>
#include <limits>

using kestrum::coords::kPi;
using kestrum::coords::same_name;

namespace {

struct Box {
    Dscoord top_left{};
    Dscoord bottom_right{};
};

// A raster header over a borrowed coordinate space (its strings are not owned: never freed).
DatasetHeader raster_over(const CoordSpace &space) {
    DatasetHeader h{};
    h.coordspace = space;
    h.DataType = DataType_Raster;
    return h;
}

int cells_across(const DatasetHeader *h) {
    return h->DataType == DataType_Raster ? h->rasterinfo.NrOfCellsPerLine : 0;
}
int cells_down(const DatasetHeader *h) {
    return h->DataType == DataType_Raster ? h->rasterinfo.NrOfLines : 0;
}

// The dataset's rectangle seen in a grid of the same space turned to `alpha`: its bounding box
// there, as corner coordinates in the non-LL form.
int rotated_box(double alpha, const DatasetHeader *g, Box &box) {
    DatasetHeader aux = raster_over(g->coordspace);
    aux.coordspace.rotation = alpha;
    if (g->DataType == DataType_Vector) {
        aux.rasterinfo.RegistrationCoord = g->vectorinfo.extents.TopLeftCorner;
        aux.rasterinfo.cellinfo.Xdimension = aux.rasterinfo.cellinfo.Ydimension = 1.0;
    } else {
        aux.rasterinfo.RegistrationCoord = g->rasterinfo.RegistrationCoord;
        aux.rasterinfo.RegistrationCellX = g->rasterinfo.RegistrationCellX;
        aux.rasterinfo.RegistrationCellY = g->rasterinfo.RegistrationCellY;
        aux.rasterinfo.cellinfo = g->rasterinfo.cellinfo;
    }
    const double n = cells_across(g), l = cells_down(g);
    const double corners[4][2] = {{0, 0}, {n, 0}, {0, l}, {n, l}};
    double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
    double max_x = -min_x, max_y = -min_x;
    for (const auto &c : corners) {
        Dscoord p;
        double cx, cy;
        int result = cvt_cell_to_coord(g, c[0], c[1], &p);
        if (result == 0)
            result = cvt_coord_to_cell(&aux, &p, &cx, &cy);
        if (result != 0)
            return result;
        min_x = std::min(min_x, cx);
        max_x = std::max(max_x, cx);
        min_y = std::min(min_y, cy);
        max_y = std::max(max_y, cy);
    }
    Dscoord tl, br;
    int result = cvt_cell_to_nonLL_coord(&aux, min_x, min_y, &tl);
    if (result == 0)
        result = cvt_cell_to_nonLL_coord(&aux, max_x, max_y, &br);
    if (result != 0)
        return result;
    // The non-LL form of a "GEODETIC" grid is in degrees: back to the LL form, in radians, as
    // the sampled outline gives it.
    if (aux.coordspace.projection != nullptr &&
        KSS_strcasecmp(aux.coordspace.projection, "GEODETIC") == 0 &&
        aux.coordspace.coordinate_type == CoordSys_LL) {
        tl.x *= kPi / 180.0;
        tl.y *= kPi / 180.0;
        br.x *= kPi / 180.0;
        br.y *= kPi / 180.0;
    }
    box.top_left.x = tl.x;
    box.top_left.y = tl.y;
    box.bottom_right.x = br.x;
    box.bottom_right.y = br.y;
    return 0;
}

// The outline of the dataset sampled at about a hundred points an edge, converted into the
// target space: its bounding box there.
int sampled_outline(const CoordSpace *target, const DatasetHeader *g, Box &box) {
    const int n = cells_across(g), l = cells_down(g);
    const int sx = std::max(1, n / 100), sy = std::max(1, l / 100);
    double c, s;
    c = g->coordspace.rotation == 0.0 ? 1.0 : std::cos(g->coordspace.rotation);
    s = g->coordspace.rotation == 0.0 ? 0.0 : std::sin(g->coordspace.rotation);
    double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
    double max_x = -min_x, max_y = -min_x;
    auto visit = [&](double cx, double cy) {
        Dscoord p;
        int result = cvt_cell_to_any_coord_ex(g, cx, cy, target, &p, c, s);
        if (result == 0) {
            min_x = std::min(min_x, p.x);
            max_x = std::max(max_x, p.x);
            min_y = std::min(min_y, p.y);
            max_y = std::max(max_y, p.y);
        }
        return result;
    };
    int result = 0;
    for (int x = 0; result == 0 && x <= n; x += sx)
        result = visit(x, 0);
    for (int y = 0; result == 0 && y <= l; y += sy)
        result = visit(n, y);
    for (int x = 0; result == 0 && x <= n; x += sx)
        result = visit(x, l);
    for (int y = 0; result == 0 && y <= l; y += sy)
        result = visit(0, y);
    if (result != 0)
        return result;
    box.top_left.x = min_x;
    box.top_left.y = max_y;
    box.bottom_right.x = max_x;
    box.bottom_right.y = min_y;
    return 0;
}

// Cell counts of the dataset spanned by two cell positions, at least 1 each.
void spanned(double x1, double y1, double x2, double y2, int &nx, int &ny) {
    nx = std::max(1, static_cast<int>(std::fabs(x2 - x1) + 0.5));
    ny = std::max(1, static_cast<int>(std::fabs(y2 - y1) + 0.5));
}

// A raster header over `space` (rotation 0) that covers the box exactly with nx by ny cells.
DatasetHeader box_grid(const CoordSpace &space, const Box &box, int nx, int ny) {
    DatasetHeader h = raster_over(space);
    h.coordspace.rotation = 0.0;
    const double f = space.unit_factor == 0.0 ? 1.0 : space.unit_factor;
    h.rasterinfo.RegistrationCoord = box.top_left;
    h.rasterinfo.cellinfo.Xdimension = (box.bottom_right.x - box.top_left.x) / nx * f;
    h.rasterinfo.cellinfo.Ydimension = (box.top_left.y - box.bottom_right.y) / ny * f;
    h.rasterinfo.NrOfCellsPerLine = nx;
    h.rasterinfo.NrOfLines = ny;
    return h;
}

} // namespace

extern "C" {

int KSM_calculate_reprojected_extents(const CoordSpace *target, const DatasetHeader *header,
                                      Dscoord *top_left, Dscoord *bottom_right) {
    if (target == nullptr || header == nullptr || top_left == nullptr || bottom_right == nullptr)
        return kss_error::incompatible_coordinate_systems();
    Box box{*top_left, *bottom_right};
    int result = 0;
    const float rho = static_cast<float>(header->coordspace.rotation);
    if (rho != 0.0f)
        result = rotated_box(0.0, header, box);
    const bool reprojected = !same_name(target->datum, header->coordspace.datum) ||
                             !same_name(target->projection, header->coordspace.projection);
    if (result == 0 && reprojected) {
        if (rho == 0.0f) {
            result = sampled_outline(target, header, box);
        } else {
            double x1, y1, x2, y2;
            result = cvt_coord_to_cell(header, &box.top_left, &x1, &y1);
            if (result == 0)
                result = cvt_coord_to_cell(header, &box.bottom_right, &x2, &y2);
            if (result == 0) {
                int nx, ny;
                spanned(x1, y1, x2, y2, nx, ny);
                DatasetHeader a = box_grid(header->coordspace, box, nx, ny);
                result = sampled_outline(target, &a, box);
            }
        }
    }
    if (result == 0) {
        const float tau = static_cast<float>(target->rotation);
        if (rho != tau || tau != 0.0f) {
            if (reprojected) {
                double x1, y1, x2, y2;
                result = cvt_any_coord_to_cell(target, &box.top_left, header, &x1, &y1);
                if (result == 0)
                    result = cvt_any_coord_to_cell(target, &box.bottom_right, header, &x2, &y2);
                if (result == 0) {
                    int nx, ny;
                    spanned(x1, y1, x2, y2, nx, ny);
                    DatasetHeader b = box_grid(*target, box, nx, ny);
                    result = rotated_box(target->rotation, &b, box);
                }
            } else {
                result = rotated_box(target->rotation, header, box);
            }
        }
    }
    top_left->x = box.top_left.x;
    top_left->y = box.top_left.y;
    bottom_right->x = box.bottom_right.x;
    bottom_right->y = box.bottom_right.y;
    return result;
}

int check_extents_round_trip(const CoordSpace *target, const DatasetHeader *,
                             const Dscoord *top_left, const Dscoord *bottom_right) {
    if (target == nullptr || top_left == nullptr || bottom_right == nullptr)
        return kss_error::incompatible_coordinate_systems();
    if (target->projection != nullptr && (KSS_strcasecmp(target->projection, "GEODETIC") == 0 ||
                                          KSS_strcasecmp(target->projection, "LOCAL") == 0))
        return 0;
    const double f = target->unit_factor == 0.0 ? 1.0 : target->unit_factor;
    const double tolerance = 1.0 / f;
    CoordSpace geographic = *target;
    geographic.projection = const_cast<char *>("GEODETIC");
    geographic.units = const_cast<char *>("natural");
    for (const Dscoord *corner : {top_left, bottom_right}) {
        Dscoord g, back;
        int result = cvt_any_coord_to_coord(target, corner, &geographic, &g);
        if (result == 0)
            result = cvt_any_coord_to_coord(&geographic, &g, target, &back);
        if (result != 0)
            return result;
        if (!(std::fabs(back.x - corner->x) < tolerance &&
              std::fabs(back.y - corner->y) < tolerance))
            return 35;
    }
    return 0;
}

} // extern "C"
