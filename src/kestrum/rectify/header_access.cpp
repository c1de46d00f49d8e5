// Shared pieces of the warp, camera and extents routines.

#include "header_access.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"

namespace kestrum::rectify {

// Gives the warp, camera and extents code access to a header's warp control and moves LL
// coordinates to EN. Both conversions build an EnSpace as the target, which lives only for the
// call, and return the first conversion error.
int warp_of(DatasetHeader *h, WarpControl **w) {
    if (h == nullptr)
        return kss_error::null_dataset_header();
    *w = h->rasterinfo.warp_control;
    return *w ? 0 : kss_error::warp_control_required();
}

EnSpace::EnSpace(const CoordSpace &source) {
    cp_coordspace_noalloc(&space, &source);
    // Only the coordinate type of the copy changes; the rest stays equal to the source space.
    if (space.coordinate_type == CoordSys_LL)
        space.coordinate_type = CoordSys_EN;
}

EnSpace::~EnSpace() {
    ef_coordspace_contents(&space);
}

HeaderCopy::HeaderCopy(const DatasetHeader *source) {
    cp_dshdr(&h, source);
}

HeaderCopy::~HeaderCopy() {
    ef_dshdr(h);
}

int control_points_to_en(WarpControl *w) {
    EnSpace en(w->CoordinateSpace);
    for (int i = 0; w->ControlPoints && i < w->NrControlPoints; ++i) {
        ControlPoint &p = w->ControlPoints[i];
        if (!p.On)
            continue;
        const Dscoord c{p.ToX, p.ToY, p.ToZ};
        Dscoord out{};
        if (int rc = cvt_coord_to_coord(&w->CoordinateSpace, &c, &en.space, &out))
            return rc;
        p.ToX = out.x;
        p.ToY = out.y;
    }
    // The type changes only after the loop, because every conversion reads this space as its
    // source.
    w->CoordinateSpace.coordinate_type = CoordSys_EN;
    return 0;
}

int point_to_en(const CoordSpace *space, Dscoord *point) {
    if (space == nullptr || space->coordinate_type != CoordSys_LL)
        return 0;
    EnSpace en(*space);
    // A separate result keeps the caller's point unchanged when the conversion fails.
    Dscoord out{};
    const int rc = cvt_any_coord_to_coord(space, point, &en.space, &out);
    if (rc == 0)
        *point = out;
    return rc;
}

} // namespace kestrum::rectify
