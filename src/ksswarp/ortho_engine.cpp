// The orthorectification engine: every output cell's ground point, its height from the DEM
// (or the average height), carried through the photograph's exterior orientation into the
// photograph's cells.

#include "strip_blocks.h"
#include "warp_kernels.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/ortho.h"

#include <cmath>
#include <cstring>

namespace ksswarp {

namespace {

// DEM results that leave one cell without a height: outside the DEM, or on a null DEM cell.
constexpr int kOutsideDem = 185;
constexpr int kNullDem = 190;

// Shows the library's text for rc and hands the same code back, so a failing step can report and
// return in one statement.
int fail_with_library_text(const WarpRun &run, int rc) {
    show_failure(run, rc);
    return rc;
}

} // namespace

// Everything that is constant for the run is worked out once before the cell loop. The result is
// 0, or the code of the first step that failed.
int warp_ortho(WarpRun &run) {
    DatasetHeader *from = run.from_header;
    DatasetHeader *to = run.to_header;
    WarpControl *w = from->rasterinfo.warp_control;
    double cw = run.cell_width, ch = run.cell_height;
    const double f = to->coordspace.unit_factor;
    // Only the local steps cw and ch are rescaled; the run's own cell size stays as it was. With a
    // factor of 0.3048, a width of 3.048 becomes 10. A factor of 0 is skipped, which avoids
    // dividing by zero.
    if (f != 0.0 && f != 1.0) {
        cw /= f;
        ch /= f;
    } else if (to->coordspace.projection &&
               std::strcmp(to->coordspace.projection, "GEODETIC") == 0) {
        // Radians to degrees: a step of 0.01 becomes about 0.573.
        cw *= 180.0 / M_PI;
        ch *= 180.0 / M_PI;
    }
    const GivenOrthoInfo *orientation = &w->given_orientation;
    if (w->WarpType != Warp_OrthoAdvanced) {
        double residual = 0;
        // Must succeed before calculated_orientation is used below. The residual is not used here.
        if (int rc = KSMortho_calc_exterior_orientation(from, &residual))
            return fail_with_library_text(run, rc);
        orientation = &w->calculated_orientation;
    }
    DatasetHeader *dem = nullptr;
    RasterHandle *handle = nullptr;
    void **buffers = nullptr;
    if (int rc = KSMortho_setup_dem_file_to_get_height(w, &dem, &handle, &buffers)) {
        // The guard below does not exist yet, so a failed set-up is cleaned up by hand.
        KSMortho_cleanup_dem_file(w, dem, handle, buffers);
        return fail_with_library_text(run, rc);
    }
    // Releases the DEM on every later return, including a failure in the middle of a line.
    struct DemRelease {
        WarpControl *w;
        DatasetHeader *dem;
        RasterHandle *handle;
        void **buffers;
        ~DemRelease() { KSMortho_cleanup_dem_file(w, dem, handle, buffers); }
    } release{w, dem, handle, buffers};
    // Must come before the loop: a rotated grid is converted through this header.
    set_output_grid(run, run.out_y_max);
    const CoordSpace *space = &orientation->CoordinateSpace;
    const bool use_dem = !w->UseAverageHeight && dem != nullptr;
    // When the spaces match, the loop can skip a change of coordinate system for each cell.
    const bool dem_same = use_dem && coordspaces_equal(&dem->coordspace, space);
    const double cos_d = use_dem ? std::cos(dem->coordspace.rotation) : 1.0;
    const double sin_d = use_dem ? std::sin(dem->coordspace.rotation) : 0.0;
    const double om = orientation->AttitudeOmega, ph = orientation->AttitudePhi,
                 ka = orientation->AttitudeKappa;
    // Rotation matrix in row order, built once for all cells. Zero angles give the identity; a
    // kappa of 90 degrees alone gives the rows (0, 1, 0), (-1, 0, 0), (0, 0, 1).
    const double m[9] = {std::cos(ph) * std::cos(ka),
                         std::cos(om) * std::sin(ka) + std::sin(om) * std::sin(ph) * std::cos(ka),
                         std::sin(om) * std::sin(ka) - std::cos(om) * std::sin(ph) * std::cos(ka),
                         -std::cos(ph) * std::sin(ka),
                         std::cos(om) * std::cos(ka) - std::sin(om) * std::sin(ph) * std::sin(ka),
                         std::sin(om) * std::cos(ka) + std::cos(om) * std::sin(ph) * std::sin(ka),
                         std::sin(ph),
                         -std::sin(om) * std::cos(ph),
                         std::cos(om) * std::cos(ph)};
    const double rotation = to->coordspace.rotation;
    const double cos_o = std::cos(rotation), sin_o = std::sin(rotation);
    const bool raw = to->coordspace.coordinate_type == CoordSys_RAW;
    SensorInfo *sensor = from->rasterinfo.sensor_info;
    Sampler sampler(run);

    // Handles cells c0 up to but not including c1 of output line l. The cursors count from c0,
    // hence c - c0 below. A nonzero result reports failure.
    auto line = [&](int l, int c0, int c1, unsigned char **cursors) -> int {
        for (int c = c0; c < c1; ++c) {
            Dscoord ground{};
            // An unrotated grid needs only arithmetic to reach the cell's centre: with out_x_min
            // 1000 and cw 10, cell 3 lies at 1035. Lines count down from out_y_max, but up from
            // out_y_min in a raw space.
            if (rotation == 0.0) {
                ground.x = run.out_x_min + (c + 0.5) * cw;
                ground.y = raw ? run.out_y_min + (l + 0.5) * ch : run.out_y_max - (l + 0.5) * ch;
            } else if (int rc = cvt_cell_to_any_coord_ex(to, c + 0.5, l + 0.5, space, &ground,
                                                         cos_o, sin_o)) {
                return fail_with_library_text(run, rc);
            }
            double cx = 0, cy = 0;
            if (use_dem) {
                const int rc = dem_same ? cvt_coord_to_cell_ex(dem, &ground, &cx, &cy, cos_d, sin_d)
                                        : cvt_any_coord_to_cell_ex(space, &ground, dem, &cx, &cy,
                                                                   cos_d, sin_d);
                if (rc != 0)
                    return fail_with_library_text(run, rc);
            }
            double height = 0;
            bool has_height = true;
            // Also called when the DEM is not used; cx and cy are then still 0.
            const int rc = KSMortho_get_height_from_dem(w, dem, handle, buffers, 2, space, &ground,
                                                        1, cx, cy, &height);
            // These two codes cost one cell its height; any other nonzero code ends the line with
            // a failure.
            if (rc == kOutsideDem || rc == kNullDem)
                has_height = false;
            else if (rc != 0)
                return fail_with_library_text(run, rc);
            // Without a height both stay NaN, and the cell still goes to the sampler.
            double px = NAN, py = NAN;
            if (has_height) {
                const Dscoord point{ground.x, ground.y, height};
                if (int prc =
                        KSMortho_cvt_coord_to_cell_fast(sensor, orientation, m, &point, &px, &py))
                    return fail_with_library_text(run, prc);
            }
            sampler.store_bands(cursors, c - c0, px, py);
        }
        return 0;
    };
    // Each cell is computed on its own, so a block needs no set-up.
    return for_each_block(run, no_block_set_up, line);
}

} // namespace ksswarp
