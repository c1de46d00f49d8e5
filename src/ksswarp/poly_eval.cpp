// The input header's polynomial warp, its order settled once per run.

#include "poly_eval.h"

#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/polywarp.h"

namespace ksswarp {

int PolynomialMap::setup(DatasetHeader *header) {
    const Dscoord origin{0.0, 0.0, 0.0};
    double x = 0, y = 0;
    if (int rc = KSMpoly_cvt_coord_to_cell(header, &origin, &x, &y))
        return rc;
    const WarpControl *w = header->rasterinfo.warp_control;
    int on = 0;
    for (int i = 0; i < w->NrControlPoints; ++i)
        on += w->ControlPoints[i].On ? 1 : 0;
    // The highest order that the points that are on and WarpOrder allow.
    static const int kMinimum[4] = {0, 3, 6, 10};
    int order = 1;
    for (int k = 1; k <= 3; ++k)
        if (on >= kMinimum[k] && w->WarpOrder >= k)
            order = k;
    static const int kCount[4] = {0, 6, 12, 20};
    set = w->coefficients[order - 1];
    count = kCount[order];
    return 0;
}

void PolynomialMap::cell_of(double x, double y, double *cell_x, double *cell_y) const {
    warp_xy(set, count, x, -y, cell_x, cell_y);
}

} // namespace ksswarp
