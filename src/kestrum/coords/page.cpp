// Page and content rectangles of algorithms laid out for printing, the default page and the
// print scale.

#include "kestrum/coords/page.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/memory.h"
#include "space_names.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using kestrum::coords::kPi;

namespace {

constexpr double kInchesPerMetre = 39.37007874015748;

bool rotated(const Algorithm *a) {
    return a->coordspace.rotation != 0.0;
}

// Rotated computations compare the projection name without regard to case, unrotated ones
// exactly.
bool geodetic_any_case(const CoordSpace &cs) {
    return cs.projection != nullptr && KSS_strcasecmp(cs.projection, "GEODETIC") == 0;
}
bool geodetic_exact(const CoordSpace &cs) {
    return cs.projection != nullptr && std::strcmp(cs.projection, "GEODETIC") == 0;
}

// Ground distance between two positions of the algorithm's space.
int ground(const CoordSpace &cs, double x1, double y1, double x2, double y2, double &d) {
    const Dscoord a{x1, y1, 0.0}, b{x2, y2, 0.0};
    return distance_coords_meters(&cs, &a, &b, &d);
}

// Frees a temporary header (which owns copies of what it holds) at the end of a scope.
struct TempHeader {
    DatasetHeader *h = nullptr;
    ~TempHeader() { ef_dshdr(h); }
};

// A raster of one cell over the rectangle from `tl` to `br`: the cell spans the rectangle, its
// registration cell (0, 0) lies on `tl`. Width and height of the rectangle on the ground.
int one_cell_header(const Algorithm *a, const Dscoord &tl, const Dscoord &br, bool absolute,
                    TempHeader &temp, double &width, double &height) {
    width = height = 0.0;
    if (KSS_create_fake_dshdr(&temp.h, a) != 0)
        return 1;
    DatasetHeader *h = temp.h;
    double x1, y1, x2, y2;
    // The corners as the algorithm holds them: radians in a latitude/longitude space.
    int result = cvt_header_coord_to_cell(h, &tl, &x1, &y1);
    if (result == 0)
        result = cvt_header_coord_to_cell(h, &br, &x2, &y2);
    if (result != 0)
        return result;
    h->DataType = DataType_Raster;
    RasterInfo &ri = h->rasterinfo;
    ri.NrOfLines = 1;
    ri.NrOfCellsPerLine = 1;
    ri.cellinfo.Xdimension = absolute ? std::fabs(x2 - x1) : x2 - x1;
    ri.cellinfo.Ydimension = absolute ? std::fabs(y2 - y1) : y2 - y1;
    ri.RegistrationCellX = 0.0;
    ri.RegistrationCellY = 0.0;
    ri.RegistrationCoord = tl;
    Dscoord p0, p1, p2;
    if ((result = cvt_cell_to_coord(h, 0, 0, &p0)) != 0 ||
        (result = cvt_cell_to_coord(h, 1, 0, &p1)) != 0 ||
        (result = cvt_cell_to_coord(h, 0, 1, &p2)) != 0)
        return result;
    const CoordSpace &cs = a->coordspace;
    if (geodetic_any_case(cs)) {
        // 90 degrees as the space holds them; the deltas below are in degrees either way.
        const double q = cs.coordinate_type == CoordSys_LL ? kPi / 2 : 90.0;
        double d90x, d90y;
        if ((result = ground(cs, 0, 0, q, 0, d90x)) != 0 ||
            (result = ground(cs, 0, 0, 0, q, d90y)) != 0)
            return result;
        double dx, dy;
        delta_coords_meters(&cs, &p0, &p1, &dx, &dy);
        width = std::hypot(dx, dy) * d90x / 90.0;
        delta_coords_meters(&cs, &p0, &p2, &dx, &dy);
        height = std::hypot(dx, dy) * d90y / 90.0;
    } else if ((result = distance_coords_meters(&cs, &p0, &p1, &width)) != 0 ||
               (result = distance_coords_meters(&cs, &p0, &p2, &height)) != 0) {
        return result;
    }
    return 0;
}

int contents(Algorithm *a, bool store, double *tlx, double *tly, double *brx, double *bry,
             double *width, double *height) {
    double w = 0.0, h = 0.0;
    if (rotated(a)) {
        TempHeader temp;
        if (one_cell_header(a, a->TopLeftCorner, a->BottomRightCorner, false, temp, w, h) != 0) {
            *width = w;
            *height = h;
            return 0;
        }
    } else {
        w = a->BottomRightCorner.x - a->TopLeftCorner.x;
        h = std::fabs(a->TopLeftCorner.y - a->BottomRightCorner.y);
    }
    *tlx = a->TopLeftCorner.x;
    *tly = a->TopLeftCorner.y;
    *brx = a->BottomRightCorner.x;
    *bry = a->BottomRightCorner.y;
    *width = w;
    *height = h;
    if (store) {
        Extents &c = a->pagesize.ContentExtents;
        c.TopLeftCorner.x = *tlx;
        c.TopLeftCorner.y = *tly;
        c.BottomRightCorner.x = *brx;
        c.BottomRightCorner.y = *bry;
        double dw, dh;
        page_set_rotated_page_from_delta(a, &dw, &dh);
    }
    return 0;
}

// The page rectangle around the content rectangle with the given borders (inches on paper).
// Lengths of the content rectangle out; 0 or the error of a failed measurement.
int page_around_content(Algorithm *a, double left, double right, double top, double bottom,
                        double &width, double &height) {
    PageSize &page = a->pagesize;
    const Extents &content = page.ContentExtents;
    const double scale = page.Scale / kInchesPerMetre;
    const CoordSpace &cs = a->coordspace;
    width = height = 0.0;
    if (rotated(a)) {
        TempHeader temp;
        int result = one_cell_header(a, content.TopLeftCorner, content.BottomRightCorner, true,
                                     temp, width, height);
        if (result != 0 || width == 0.0 || height == 0.0)
            return result;
        const double x1 = -(left * scale) / width, x2 = (right * scale + width) / width;
        const double y1 = -(top * scale) / height, y2 = (bottom * scale + height) / height;
        Dscoord tl, br;
        if ((result = cvt_cell_to_coord(temp.h, x1, y1, &tl)) != 0 ||
            (result = cvt_cell_to_coord(temp.h, x2, y2, &br)) != 0)
            return result;
        page.PageExtents.TopLeftCorner = tl;
        page.PageExtents.BottomRightCorner = br;
        return 0;
    }
    double kx = 1.0, ky = 1.0;
    double up = 1.0; // y grows upwards in EN and LL spaces, downwards in others
    if (geodetic_exact(cs) &&
        (cs.coordinate_type == CoordSys_EN || cs.coordinate_type == CoordSys_LL)) {
        // Metres into the space's own angle: 90 degrees, or a quarter turn in radians in a
        // latitude/longitude space, over their ground distance along the equator and a meridian.
        const double q = cs.coordinate_type == CoordSys_LL ? kPi / 2 : 90.0;
        double dx, dy;
        int result = ground(cs, 0, 0, q, 0, dx);
        if (result == 0)
            result = ground(cs, 0, 0, 0, q, dy);
        if (result != 0)
            return result;
        kx = q / dx;
        ky = q / dy;
    } else if (cs.coordinate_type != CoordSys_EN && cs.coordinate_type != CoordSys_LL) {
        up = -1.0;
    }
    page.PageExtents.TopLeftCorner.x = content.TopLeftCorner.x - left * scale * kx;
    page.PageExtents.BottomRightCorner.x = content.BottomRightCorner.x + right * scale * kx;
    page.PageExtents.TopLeftCorner.y = content.TopLeftCorner.y + up * top * scale * ky;
    page.PageExtents.BottomRightCorner.y = content.BottomRightCorner.y - up * bottom * scale * ky;
    width = content.BottomRightCorner.x - content.TopLeftCorner.x;
    height = std::fabs(content.TopLeftCorner.y - content.BottomRightCorner.y);
    return 0;
}

// Ground width and height between two corners of an unrotated space.
void unrotated_ground_size(const Algorithm *a, const Dscoord &tl, const Dscoord &br, double &w,
                           double &h) {
    const CoordSpace &cs = a->coordspace;
    delta_coords_meters(&cs, &tl, &br, &w, &h);
    if (geodetic_exact(cs)) {
        // The deltas are in degrees; a degree as the space holds it is a radian's 180th in a
        // latitude/longitude space.
        const double degree = cs.coordinate_type == CoordSys_LL ? kPi / 180 : 1.0;
        double dx = 0.0, dy = 0.0;
        ground(cs, 0, 0, degree, 0, dx);
        ground(cs, 0, 0, 0, degree, dy);
        w *= dx;
        h *= dy;
    }
}

} // namespace

extern "C" {

int page_set_rotated_contents_from_alg(Algorithm *algorithm, double *top_left_x, double *top_left_y,
                                       double *bottom_right_x, double *bottom_right_y,
                                       double *width, double *height) {
    return contents(algorithm, true, top_left_x, top_left_y, bottom_right_x, bottom_right_y, width,
                    height);
}

int page_get_rotated_contents_from_alg(Algorithm *algorithm, double *top_left_x, double *top_left_y,
                                       double *bottom_right_x, double *bottom_right_y,
                                       double *width, double *height) {
    return contents(algorithm, false, top_left_x, top_left_y, bottom_right_x, bottom_right_y, width,
                    height);
}

int page_set_rotated_page_from_delta(Algorithm *algorithm, double *width, double *height) {
    const PageSize &p = algorithm->pagesize;
    double w, h;
    page_around_content(algorithm, p.LeftBorder, p.RightBorder, p.TopBorder, p.BottomBorder, w, h);
    *width = w;
    *height = h;
    return 0;
}

int page_check_get_extents(Algorithm *algorithm, double *width, double *height) {
    if (rotated(algorithm))
        return page_set_rotated_page_from_delta(algorithm, width, height);
    const Extents &c = algorithm->pagesize.ContentExtents;
    unrotated_ground_size(algorithm, c.TopLeftCorner, c.BottomRightCorner, *width, *height);
    return 0;
}

double page_check_get_scale(Algorithm *algorithm, double paper_width_mm, double paper_height_mm,
                            double *width, double *height) {
    *width = *height = 0.0;
    if (algorithm == nullptr)
        return 0.0;
    double w, h;
    if (rotated(algorithm))
        page_set_rotated_page_from_delta(algorithm, &w, &h);
    else
        unrotated_ground_size(algorithm, algorithm->TopLeftCorner, algorithm->BottomRightCorner, w,
                              h);
    if (paper_width_mm <= 0.0 || paper_height_mm <= 0.0)
        return 0.0;
    // paper width / paper height >= w / h, without dividing by a zero height
    const double scale = paper_width_mm * h >= w * paper_height_mm ? h * 1000.0 / paper_height_mm
                                                                   : w * 1000.0 / paper_width_mm;
    if (scale == 0.0)
        return 0.0;
    *width = w / scale * 1000.0 / 25.4;
    *height = h / scale * 1000.0 / 25.4;
    return scale;
}

int check_pagesize(Algorithm *algorithm) {
    if (algorithm == nullptr)
        return 0;
    PageSize &page = algorithm->pagesize;
    const double version = algorithm->Version ? std::atof(algorithm->Version) : 0.0;
    if (rotated(algorithm) && (version < 5.2 || page.PageWidth == 0.0 || page.PageHeight == 0.0)) {
        double tlx, tly, brx, bry, w, h;
        page_set_rotated_contents_from_alg(algorithm, &tlx, &tly, &brx, &bry, &w, &h);
    } else if (page.PageWidth != 0.0 && page.PageHeight != 0.0) {
        return 0;
    } else {
        Extents &c = page.ContentExtents;
        c.TopLeftCorner.x = algorithm->TopLeftCorner.x;
        c.TopLeftCorner.y = algorithm->TopLeftCorner.y;
        c.BottomRightCorner.x = algorithm->BottomRightCorner.x;
        c.BottomRightCorner.y = algorithm->BottomRightCorner.y;
    }
    page.PageConstraint = PageConstraint_None;
    page.PageWidth = 8.5;
    page.PageHeight = 11.0;
    page.TopBorder = page.BottomBorder = page.LeftBorder = page.RightBorder = 0.0;
    double w, h;
    page.Scale = page_check_get_scale(algorithm, 215.9, 279.4, &w, &h);
    if (8.5 * h >= 11.0 * w)
        page.LeftBorder = 8.5 - w;
    else
        page.BottomBorder = 11.0 - h;
    // The page starts at the content's top-left corner; the spare paper lies to the right of the
    // content or below it.
    double cw, ch;
    page_around_content(algorithm, 0.0, page.LeftBorder, 0.0, page.BottomBorder, cw, ch);
    page.PageExtents.TopLeftCorner.x = page.ContentExtents.TopLeftCorner.x;
    page.PageExtents.TopLeftCorner.y = page.ContentExtents.TopLeftCorner.y;
    return 0;
}

} // extern "C"
