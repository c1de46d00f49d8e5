// Page positions in map coordinates: unrotated pages through an affine transform set from the
// page's extents, rotated ones through a one-cell raster header laid along the rotated axes from
// the page's top-left corner, kept until the page or the space changes.

#include "kestrum/coords/page_coords.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "page_coords_state.h"

#include <mutex>

namespace {

std::recursive_mutex g_lock;

// x = a·u + c·v + tx, y = b·u + d·v + ty.
struct PageTransform {
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;
};
PageTransform g_transform;

struct RotatedPage {
    DatasetHeader *header = nullptr;
    double tlx = 0.0, tly = 0.0, brx = 0.0, bry = 0.0;
    CoordSpace space{};
    ~RotatedPage() {
        ef_dshdr(header);
        ef_coordspace_contents(&space);
    }
};
RotatedPage g_rotated;
long g_builds = 0;

bool same_text(const char *a, const char *b) {
    return KSS_strcasecmp(a, b) == 0;
}

bool key_matches(const PageSize &page, const CoordSpace &space) {
    const RotatedPage &r = g_rotated;
    const Extents &e = page.PageExtents;
    return r.header != nullptr && r.tlx == e.TopLeftCorner.x && r.tly == e.TopLeftCorner.y &&
           r.brx == e.BottomRightCorner.x && r.bry == e.BottomRightCorner.y &&
           same_text(r.space.datum, space.datum) &&
           same_text(r.space.projection, space.projection) &&
           same_text(r.space.units, space.units) &&
           r.space.coordinate_type == space.coordinate_type && r.space.rotation == space.rotation;
}

int build_rotated(const PageSize &page, const CoordSpace &space, const Dscoord *top_left,
                  const Dscoord *bottom_right) {
    ef_dshdr(g_rotated.header);
    g_rotated.header = nullptr;
    DatasetHeader *h = nullptr;
    df_vector_dshdr(&h, "");
    cp_coordspace_noalloc(&h->coordspace, &space);
    if (top_left)
        h->vectorinfo.extents.TopLeftCorner = *top_left;
    if (bottom_right)
        h->vectorinfo.extents.BottomRightCorner = *bottom_right;
    const Extents &e = page.PageExtents;
    double lx, ly, rx, ry;
    // The page's corners in the space's own form (radians for latitude and longitude), as
    // cvt_cell_to_coord gives them back from the one-cell grid below.
    int result = cvt_header_coord_to_cell(h, &e.TopLeftCorner, &lx, &ly);
    if (result == 0)
        result = cvt_header_coord_to_cell(h, &e.BottomRightCorner, &rx, &ry);
    if (result != 0) {
        ef_dshdr(h);
        return result;
    }
    h->DataType = DataType_Raster;
    RasterInfo &ri = h->rasterinfo;
    ri.NrOfLines = 1;
    ri.NrOfCellsPerLine = 1;
    ri.cellinfo.Xdimension = rx - lx;
    ri.cellinfo.Ydimension = ry - ly;
    ri.RegistrationCoord = e.TopLeftCorner;
    ri.RegistrationCellX = 0.0;
    ri.RegistrationCellY = 0.0;
    g_rotated.header = h;
    g_rotated.tlx = e.TopLeftCorner.x;
    g_rotated.tly = e.TopLeftCorner.y;
    g_rotated.brx = e.BottomRightCorner.x;
    g_rotated.bry = e.BottomRightCorner.y;
    ef_coordspace_contents(&g_rotated.space);
    cp_coordspace_noalloc(&g_rotated.space, &space);
    ++g_builds;
    return 0;
}

} // namespace

namespace kestrum::coords {
long rotated_page_builds() {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    return g_builds;
}
} // namespace kestrum::coords

extern "C" {

void page_coords_lock(void) {
    g_lock.lock();
}

void page_coords_unlock(void) {
    g_lock.unlock();
}

int coord_from_page_setup_pi(const PageSize *page) {
    if (page == nullptr)
        return kss_error::internal_error("Null pageinfo passed to coord_from_page_setup_pi");
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    const Extents &e = page->PageExtents;
    g_transform.a = e.BottomRightCorner.x - e.TopLeftCorner.x;
    g_transform.d = e.TopLeftCorner.y - e.BottomRightCorner.y;
    g_transform.b = g_transform.c = 0.0;
    g_transform.tx = e.TopLeftCorner.x;
    g_transform.ty = e.BottomRightCorner.y;
    return 0;
}

int coord_from_page_setup(const Algorithm *algorithm) {
    if (algorithm == nullptr)
        return kss_error::internal_error("Null algorithm passed to coord_from_page_setup");
    return coord_from_page_setup_pi(&algorithm->pagesize);
}

int coord_from_page_pi(const PageSize *page, const CoordSpace *space, const Dscoord *top_left,
                       const Dscoord *bottom_right, double u, double v, double *x, double *y) {
    std::lock_guard<std::recursive_mutex> lock(g_lock);
    if (space == nullptr || space->rotation == 0.0) {
        const PageTransform &t = g_transform;
        *x = t.a * u + t.c * v + t.tx;
        *y = t.b * u + t.d * v + t.ty;
        return 0;
    }
    if (page == nullptr)
        return kss_error::internal_error("Null pageinfo passed to coord_from_page_pi");
    if (!key_matches(*page, *space)) {
        const int result = build_rotated(*page, *space, top_left, bottom_right);
        if (result != 0)
            return result;
    }
    Dscoord out{};
    const int result = cvt_cell_to_coord(g_rotated.header, u, 1.0 - v, &out);
    if (result != 0)
        return result;
    *x = out.x;
    *y = out.y;
    return 0;
}

int coord_from_page(const Algorithm *algorithm, double u, double v, double *x, double *y) {
    if (algorithm == nullptr)
        return kss_error::internal_error("Null algorithm passed to coord_from_page");
    return coord_from_page_pi(&algorithm->pagesize, &algorithm->coordspace,
                              &algorithm->TopLeftCorner, &algorithm->BottomRightCorner, u, v, x, y);
}

} // extern "C"
