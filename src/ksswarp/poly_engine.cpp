// The polynomial and rotation engine: every output cell mapped back into the input, through
// the polynomial fitted to the input's control points, or through the geometry of the output
// (the input's turned by the run's angle) and the input's own.

#include "poly_eval.h"
#include "strip_blocks.h"
#include "warp_kernels.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/polywarp.h"

#include <cmath>
#include <cstring>

namespace ksswarp {

namespace {

// The match is exact and case-sensitive, and a space without a projection counts as not geodetic.
bool is_geodetic(const CoordSpace *s) {
    return s->projection && std::strcmp(s->projection, "GEODETIC") == 0;
}

// Releases the copied header on each way out of warp_polynomial, the early error returns included.
struct HeaderCopy {
    DatasetHeader *h = nullptr;
    ~HeaderCopy() { ef_dshdr(h); }
};

} // namespace

int warp_polynomial(WarpRun &run) {
    const bool rotation = run.warp_type == Warp_Rotation;
    const CoordSpace *s = warp_space(run.from_header);
    DatasetHeader *to = run.to_header;
    RasterInfo &r = to->rasterinfo;
    cp_coordspace_noalloc(&to->coordspace, s);
    // In RAW space y grows downwards, so the grid's top edge is out_y_min; for the other types it
    // is out_y_max. The line lambda makes the same choice when it computes y, and the two must
    // agree.
    set_output_grid(run,
                    to->coordspace.coordinate_type == CoordSys_RAW ? run.out_y_min : run.out_y_max);
    const double degrees = 180.0 / M_PI;
    // The space as eastings and northings, for LL positions given in its projection.
    CoordSpace en{};
    cp_coordspace_noalloc(&en, s);
    en.coordinate_type = CoordSys_EN;
    struct FreeSpace {
        CoordSpace *s;
        ~FreeSpace() { ef_coordspace_contents(s); }
    } free_en{&en};
    HeaderCopy ll_header;
    if (rotation) {
        if (is_geodetic(s)) {
            if (s->coordinate_type == CoordSys_LL)
                to->coordspace.coordinate_type = CoordSys_EN;
            r.cellinfo.Xdimension *= degrees;
            r.cellinfo.Ydimension *= degrees;
        }
        // run.rotation is in degrees and the header's rotation in radians: 90 / 57.2958 adds
        // 1.5708. The sum has to be in place before the header is copied below and before cos_r
        // and sin_r are taken from it.
        to->coordspace.rotation = run.from_header->coordspace.rotation + run.rotation / degrees;
        // The grid's corner is in eastings and northings here, so a copy of the output header gets
        // the corner converted to LL, and the output header keeps its own registration.
        if (s->coordinate_type == CoordSys_LL && !is_geodetic(s)) {
            cp_dshdr(&ll_header.h, to);
            const Dscoord corner{run.out_x_min, run.out_y_max, 0.0};
            Dscoord ll{};
            if (int rc = cvt_coord_to_coord(&en, &corner, s, &ll)) {
                show_failure(run, rc);
                return rc;
            }
            ll_header.h->rasterinfo.RegistrationCoord.x = ll.x;
            ll_header.h->rasterinfo.RegistrationCoord.y = ll.y;
        }
    }
    PolynomialMap poly;
    if (!rotation) {
        // The coefficients must be worked out first, because setup keeps a pointer into the
        // header's coefficient sets instead of copying them.
        int rc = KSMpoly_calc_coeffs(run.from_header);
        if (rc == 0)
            rc = poly.setup(run.from_header);
        if (rc != 0) {
            show_failure(run, rc);
            return rc;
        }
    }
    double cw = 0, ch = 0;
    cell_size_in_space(run, s, &cw, &ch);
    const DatasetHeader *out_geometry = ll_header.h ? ll_header.h : to;
    const double cos_r = std::cos(to->coordspace.rotation),
                 sin_r = std::sin(to->coordspace.rotation);
    const double cos_f = std::cos(run.from_header->coordspace.rotation),
                 sin_f = std::sin(run.from_header->coordspace.rotation);
    const bool raw = to->coordspace.coordinate_type == CoordSys_RAW;
    const bool ll = s->coordinate_type == CoordSys_LL;
    Sampler sampler(run);

    auto line = [&](int l, int c0, int c1, unsigned char **cursors) -> int {
        const double y = raw ? -(run.out_y_min + (l + 0.5) * ch) : run.out_y_max - (l + 0.5) * ch;
        for (int c = c0; c < c1; ++c) {
            double X = NAN, Y = NAN;
            if (rotation) {
                Dscoord map{};
                if (cvt_cell_to_coord_ex(out_geometry, c + 0.5, l + 0.5, &map, cos_r, sin_r) == 0)
                    cvt_coord_to_cell_ex(run.from_header, &map, &X, &Y, cos_f, sin_f);
                // A cell whose conversion fails keeps NaN and is outside.
            } else {
                double x = run.out_x_min + (c + 0.5) * cw, yy = y;
                bool mapped = true;
                // Grid positions are eastings and northings, while the fit of an LL space takes LL
                // positions. If the conversion fails, X and Y stay NaN, as for rotation.
                if (ll) {
                    const Dscoord point{x, yy, 0.0};
                    Dscoord converted{};
                    mapped = cvt_coord_to_coord(&en, &point, s, &converted) == 0;
                    x = converted.x;
                    yy = converted.y;
                }
                if (mapped)
                    poly.cell_of(x, yy, &X, &Y);
            }
            sampler.store_bands(cursors, c - c0, X, Y);
        }
        return 0;
    };
    return for_each_block(run, no_block_set_up, line);
}

// The branch is chosen by run.warp_type, which must already be Warp_Rotation; any error code is
// folded into 1.
int warp_rotation(WarpRun &run) {
    return warp_polynomial(run) != 0 ? 1 : 0;
}

} // namespace ksswarp
