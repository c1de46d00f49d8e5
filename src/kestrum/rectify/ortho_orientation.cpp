// Exterior orientation of a frame photograph from ground control points: starting values for
// the scale, the attitude and the exposure centre, then Gauss-Newton on the collinearity
// equations with a packed Cholesky factor that drops unknowns the points cannot determine.

#include "header_access.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "ortho_internal.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

using namespace kestrum::rectify;

namespace {

// Finds the attitude and exposure centre of a frame photograph by least squares over its
// switched-on control points. KSMortho_calc_exterior_orientation works on a copy of the header,
// takes starting values from the three approx functions, then repeats normal_equations and
// correction until the residual sum settles. The six unknowns travel as one array theta in the
// order omega, phi, kappa, X0, Y0, Z0, and N, g and the corrections use the same order. The
// starting exposure centre depends on the approximate scale, so a solution needs at least one
// usable pair of points. The result is written to the caller's header after the loop.
FiducialInfo *fiducials_of(const DatasetHeader *h) {
    const SensorInfo *s = h->rasterinfo.sensor_info;
    return s ? s->fiducial_info : nullptr;
}

// Derivatives of the rotation matrix by omega, phi and kappa.
void rotation_derivatives(double omega, double phi, double kappa, double d[3][9]) {
    // Each table is the element-by-element derivative of the row-major matrix filled by
    // rotation_matrix, so a change of convention there has to be repeated here. At zero angles,
    // for example, m[1] = co*sk + so*sp*ck is 0 while its kappa derivative co*ck - so*sp*sk is 1.
    const double so = std::sin(omega), co = std::cos(omega), sp = std::sin(phi), cp = std::cos(phi),
                 sk = std::sin(kappa), ck = std::cos(kappa);
    const double by_omega[9] = {0,
                                -so * sk + co * sp * ck,
                                co * sk + so * sp * ck,
                                0,
                                -so * ck - co * sp * sk,
                                co * ck - so * sp * sk,
                                0,
                                -co * cp,
                                -so * cp};
    const double by_phi[9] = {-sp * ck,     so * cp * ck, -co * cp * ck, sp * sk, -so * cp * sk,
                              co * cp * sk, cp,           so * sp,       -co * sp};
    const double by_kappa[9] = {-cp * sk,
                                co * ck - so * sp * sk,
                                so * ck + co * sp * sk,
                                -cp * ck,
                                -co * sk - so * sp * ck,
                                -so * sk + co * sp * ck,
                                0,
                                0,
                                0};
    for (int k = 0; k < 9; ++k) {
        d[0][k] = by_omega[k];
        d[1][k] = by_phi[k];
        d[2][k] = by_kappa[k];
    }
}

// The normal equations of the collinearity residuals at theta = (omega, phi, kappa, X0, Y0,
// Z0): N (upper triangle), g = J^T r and the residual sum.
int normal_equations(DatasetHeader *h, const double *theta, double N[6][6], double *g,
                     double *sum) {
    const WarpControl *w = h->rasterinfo.warp_control;
    SensorInfo *sensor = h->rasterinfo.sensor_info;
    if (sensor == nullptr)
        return kss_error::sensor_information_required();
    if (w == nullptr || w->ControlPoints == nullptr || w->NrControlPoints < 1)
        return kss_error::control_points_required();
    const double f = sensor->FocalLength;
    double m[9], dm[3][9];
    rotation_matrix(theta[0], theta[1], theta[2], m);
    rotation_derivatives(theta[0], theta[1], theta[2], dm);
    for (int i = 0; i < 6; ++i) {
        g[i] = 0;
        for (int j = 0; j < 6; ++j)
            N[i][j] = 0;
    }
    *sum = 0;
    const bool ll = w->CoordinateSpace.coordinate_type == CoordSys_LL;
    // The equations need x, y and z in comparable lengths, which degrees are not, so lat-long
    // control is converted point by point. The target space is made once and serves the whole
    // loop.
    std::unique_ptr<EnSpace> en = ll ? std::make_unique<EnSpace>(w->CoordinateSpace) : nullptr;
    for (int p = 0; p < w->NrControlPoints; ++p) {
        const ControlPoint &cp = w->ControlPoints[p];
        if (!cp.On)
            continue;
        double xm, ym;
        // An error return here or further down leaves N, g and the sum holding just the points
        // handled so far; they are meaningful only when the function returns 0.
        if (int rc = KSMortho_cvt_cell_to_image_coord(sensor->fiducial_info, cp.CellX, cp.CellY,
                                                      &xm, &ym))
            return rc;
        Dscoord ground{cp.ToX, cp.ToY, cp.ToZ};
        if (ll) {
            Dscoord out{};
            if (int rc = cvt_coord_to_coord(&w->CoordinateSpace, &ground, &en->space, &out))
                return rc;
            ground.x = out.x;
            ground.y = out.y;
        }
        const double d[3] = {ground.x - theta[3], ground.y - theta[4], ground.z - theta[5]};
        // U, V and W are the offset from the exposure centre turned into the photo's axes, with W
        // along the optical axis.
        const double U = m[0] * d[0] + m[1] * d[1] + m[2] * d[2];
        const double V = m[3] * d[0] + m[4] * d[1] + m[5] * d[2];
        const double W = m[6] * d[0] + m[7] * d[1] + m[8] * d[2];
        // The point lies in the plane through the exposure centre parallel to the photo, so it has
        // no image and the division below would fail.
        if (W == 0.0)
            return kss_error::cannot_solve_equation();
        // The computed photo position is -f*U/W, so measured minus computed becomes a sum. With f
        // = 150, U = 100 and W = -1500 the computed x is 10, and a measured xm of 10.2 leaves rx =
        // 0.2.
        const double rx = xm + f * U / W, ry = ym + f * V / W;
        *sum += rx * rx + ry * ry;
        // Derivatives of U, V, W by the six unknowns.
        double dU[6], dV[6], dW[6];
        for (int k = 0; k < 3; ++k) {
            dU[k] = dm[k][0] * d[0] + dm[k][1] * d[1] + dm[k][2] * d[2];
            dV[k] = dm[k][3] * d[0] + dm[k][4] * d[1] + dm[k][5] * d[2];
            dW[k] = dm[k][6] * d[0] + dm[k][7] * d[1] + dm[k][8] * d[2];
            // The offset d is ground minus exposure centre, so moving the centre changes U, V and
            // W by the negated matrix elements.
            dU[3 + k] = -m[k];
            dV[3 + k] = -m[3 + k];
            dW[3 + k] = -m[6 + k];
        }
        double jx[6], jy[6];
        for (int k = 0; k < 6; ++k) {
            // Quotient rule on f*U/W; the measured part of the residual is constant and drops out.
            jx[k] = f * (W * dU[k] - U * dW[k]) / (W * W);
            jy[k] = f * (W * dV[k] - V * dW[k]) / (W * W);
        }
        for (int i = 0; i < 6; ++i) {
            for (int j = i; j < 6; ++j)
                N[i][j] += jx[i] * jx[j] + jy[i] * jy[j];
            g[i] += jx[i] * rx + jy[i] * ry;
        }
    }
    return 0;
}

// The correction N^-1 g through the Cholesky factor of N; an unknown whose reduced pivot
// falls below 1e-6 of its diagonal is dropped (no correction). Not positive definite: g.
void correction(const double N[6][6], const double *g, double *delta) {
    // R is upper triangular with N = R^T R. The row of a dropped unknown stays zero, so it adds
    // nothing to later pivots or to the sums of the two substitutions.
    double R[6][6] = {};
    bool dropped[6] = {};
    bool definite = true;
    for (int i = 0; i < 6 && definite; ++i) {
        double pivot = N[i][i];
        for (int k = 0; k < i; ++k)
            pivot -= R[k][i] * R[k][i];
        // With N[i][i] = 4 the limit is 4e-6, so a pivot of 3e-6 drops the unknown. The test uses
        // magnitudes and comes before the sign test, so a tiny negative pivot left by rounding
        // counts as undetermined and not as a failed factorisation.
        if (std::fabs(pivot) < 1e-6 * std::fabs(N[i][i])) {
            dropped[i] = true;
            continue;
        }
        if (pivot < 0) {
            definite = false;
            break;
        }
        R[i][i] = std::sqrt(pivot);
        for (int j = i + 1; j < 6; ++j) {
            double s = N[i][j];
            for (int k = 0; k < i; ++k)
                s -= R[k][i] * R[k][j];
            R[i][j] = s / R[i][i];
        }
    }
    // Without a factor the correction is g itself, which points along the gradient of the residual
    // sum, so subtracting it still steps downhill. The calling loop goes back to its best
    // orientation if that step makes the sum worse.
    if (!definite) {
        for (int i = 0; i < 6; ++i)
            delta[i] = g[i];
        return;
    }
    double y[6];
    // Forward substitution solves R^T y = g, each y needing the ones before it.
    for (int i = 0; i < 6; ++i) {
        if (dropped[i]) {
            y[i] = 0;
            continue;
        }
        double s = g[i];
        for (int k = 0; k < i; ++k)
            s -= R[k][i] * y[k];
        y[i] = s / R[i][i];
    }
    // Back substitution solves R delta = y from the last unknown upwards, because each delta needs
    // the later ones.
    for (int i = 5; i >= 0; --i) {
        if (dropped[i]) {
            delta[i] = 0;
            continue;
        }
        double s = y[i];
        for (int k = i + 1; k < 6; ++k)
            s -= R[i][k] * delta[k];
        delta[i] = s / R[i][i];
    }
}

} // namespace

extern "C" {

// The scale is the sum of photo distances over the sum of ground distances, both in metres, so
// long distances weigh more than short ones. Photo distances of 0.1 and 0.2 over ground distances
// of 1000 and 2000 give 0.3 / 3000 = 0.0001. On a nonzero return *scale is left untouched.
int KSMortho_approx_scale(DatasetHeader *h, double *scale) {
    const WarpControl *w = h ? h->rasterinfo.warp_control : nullptr;
    if (w == nullptr || w->ControlPoints == nullptr || w->NrControlPoints < 1)
        return kss_error::control_points_required();
    if (h->rasterinfo.sensor_info == nullptr)
        return kss_error::sensor_information_required();
    if (fiducials_of(h) == nullptr)
        return kss_error::fiducial_information_required();
    double photo = 0, ground = 0;
    long pairs = 0;
    for (int i = 0; i < w->NrControlPoints; ++i) {
        const ControlPoint &a = w->ControlPoints[i];
        if (!a.On)
            continue;
        // Every pair is met in both orders, which doubles both sums alike and leaves their ratio
        // unchanged.
        for (int j = 0; j < w->NrControlPoints; ++j) {
            const ControlPoint &b = w->ControlPoints[j];
            if (j == i || !b.On)
                continue;
            const Dscoord pa{a.ToX, a.ToY, a.ToZ}, pb{b.ToX, b.ToY, b.ToZ};
            double dg = 0, dp = 0;
            // A pair is left out of both sums if either distance fails; adding one without the
            // other would bias the ratio.
            if (distance_coords_meters(&w->CoordinateSpace, &pa, &pb, &dg) != 0 ||
                KSMortho_distance_image_coords_meters(h, a.CellX, a.CellY, b.CellX, b.CellY, &dp) !=
                    0)
                continue;
            ground += dg;
            photo += dp;
            ++pairs;
        }
    }
    if (photo == 0.0 || ground == 0.0 || pairs == 0)
        return 1; // quiet: no scale from these points
    *scale = photo / ground;
    return 0;
}

// The photo is taken as vertical, and kappa is the ground direction from A to B minus the same
// direction on the photo. If B lies due north of A on the ground (90 degrees) but along +x on the
// photo (0 degrees), kappa is pi/2.
int KSMortho_approx_attitude(DatasetHeader *h, double *omega, double *phi, double *kappa) {
    const WarpControl *w = h ? h->rasterinfo.warp_control : nullptr;
    const ControlPoint *A = nullptr, *B = nullptr;
    double min_x = DBL_MAX, min_y = DBL_MAX, max_x = -DBL_MAX, max_y = -DBL_MAX;
    for (int i = 0; w && w->ControlPoints && i < w->NrControlPoints; ++i) {
        const ControlPoint &p = w->ControlPoints[i];
        if (!p.On)
            continue;
        // A point replaces A only when both its cell coordinates are smaller, so the outcome
        // depends on the order of the points: after (5,5), the point (3,8) changes nothing but
        // (2,4) takes over. The first active point becomes both A and B.
        if (p.CellX < min_x && p.CellY < min_y) {
            A = &p;
            min_x = p.CellX;
            min_y = p.CellY;
        }
        if (p.CellX > max_x && p.CellY > max_y) {
            B = &p;
            max_x = p.CellX;
            max_y = p.CellY;
        }
    }
    // A null header or missing warp control also ends here, because the loop never ran;
    // fiducials_of below would dereference a null header.
    if (A == nullptr || B == nullptr)
        return kss_error::control_points_required();
    FiducialInfo *f = fiducials_of(h);
    if (f == nullptr)
        return kss_error::fiducial_information_required();
    double ax, ay, bx, by;
    if (int rc = KSMortho_cvt_cell_to_image_coord(f, A->CellX, A->CellY, &ax, &ay))
        return rc;
    if (int rc = KSMortho_cvt_cell_to_image_coord(f, B->CellX, B->CellY, &bx, &by))
        return rc;
    double de = B->ToX - A->ToX, dn = B->ToY - A->ToY;
    const CoordSpace *ref = reference_space(h);
    // Differences in degrees would distort the angle, since a degree of longitude and one of
    // latitude differ in length.
    if (ref && ref->coordinate_type == CoordSys_LL) {
        const Dscoord pa{A->ToX, A->ToY, A->ToZ}, pb{B->ToX, B->ToY, B->ToZ};
        delta_coords_meters(ref, &pb, &pa, &de, &dn);
    }
    *omega = 0.0;
    *phi = 0.0;
    *kappa = std::atan2(dn, de) - std::atan2(by - ay, bx - ax);
    return 0;
}

// The centre is placed over the mean of the active points, at the height that matches the
// approximate scale. With FocalLength 150, scale 0.0001 and a mean height of 200, z is 0.15 /
// 0.0001 + 200 = 1700.
int KSMortho_approx_exposure_centre(DatasetHeader *h, double *x, double *y, double *z) {
    const WarpControl *w = h ? h->rasterinfo.warp_control : nullptr;
    if (w == nullptr || w->ControlPoints == nullptr || w->NrControlPoints < 1)
        return kss_error::control_points_required();
    const SensorInfo *sensor = h->rasterinfo.sensor_info;
    if (sensor == nullptr)
        return kss_error::sensor_information_required();
    const CoordSpace *ref = reference_space(h);
    const bool ll = ref && ref->coordinate_type == CoordSys_LL;
    std::unique_ptr<EnSpace> en = ll ? std::make_unique<EnSpace>(w->CoordinateSpace) : nullptr;
    double sx = 0, sy = 0, sz = 0;
    int n = 0;
    for (int i = 0; i < w->NrControlPoints; ++i) {
        const ControlPoint &p = w->ControlPoints[i];
        if (!p.On)
            continue;
        Dscoord c{p.ToX, p.ToY, p.ToZ};
        if (ll) {
            Dscoord out{};
            if (int rc = cvt_coord_to_coord(&w->CoordinateSpace, &c, &en->space, &out))
                return rc;
            c.x = out.x;
            c.y = out.y;
        }
        sx += c.x;
        sy += c.y;
        sz += c.z;
        ++n;
    }
    double scale = 0;
    // The quiet return of 1 from the scale is passed on, so z below is never divided by a zero
    // scale.
    if (int rc = KSMortho_approx_scale(h, &scale))
        return rc;
    if (n == 0)
        return kss_error::control_points_required();
    *x = sx / n;
    *y = sy / n;
    *z = sensor->FocalLength / 1000.0 / scale + sz / n;
    return 0;
}

int KSMortho_calc_exterior_orientation(DatasetHeader *header, double *residual) {
    if (header == nullptr)
        return kss_error::null_dataset_header();
    // The solution runs on this copy, so the conversion of the control points below does not reach
    // the caller's header.
    HeaderCopy copy(header);
    DatasetHeader *h = copy.h;
    if (h->rasterinfo.sensor_info == nullptr)
        return kss_error::sensor_information_required();
    if (fiducials_of(h) == nullptr)
        return kss_error::fiducial_information_required();
    WarpControl *w = h->rasterinfo.warp_control;
    // Each point gives two equations, so three are the least that can fix six unknowns.
    if (w == nullptr || w->ControlPoints == nullptr || w->NrControlPoints < 3)
        return kss_error::control_points_required();

    if (w->WarpType == Warp_Ortho && w->CoordinateSpace.coordinate_type == CoordSys_LL)
        if (int rc = control_points_to_en(w))
            return rc;

    double theta[6], scale = 0;
    int rc = KSMortho_approx_attitude(h, &theta[0], &theta[1], &theta[2]);
    if (rc == 0)
        rc = KSMortho_approx_exposure_centre(h, &theta[3], &theta[4], &theta[5]);
    if (rc == 0)
        rc = KSMortho_approx_scale(h, &scale);
    if (rc != 0)
        return rc;

    // best keeps the orientation with the lowest sum evaluated so far, and best_sum is that sum
    // when the next pass starts.
    double best[6];
    for (int k = 0; k < 6; ++k)
        best[k] = theta[k];
    double best_sum = DBL_MAX, s = 0;
    for (int iteration = 0; iteration <= 1000; ++iteration) {
        double N[6][6], g[6];
        rc = normal_equations(h, theta, N, g, &s);
        if (rc != 0)
            break;
        if (s < best_sum)
            for (int k = 0; k < 6; ++k)
                best[k] = theta[k];
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < i; ++j)
                N[i][j] = N[j][i];
        double delta[6];
        correction(N, g, delta);
        for (int k = 0; k < 6; ++k)
            theta[k] -= delta[k];
        // At s = 100 a change of 1e-6 or less ends the loop. The first pass compares with DBL_MAX
        // and so cannot stop here. The correction has already been applied to theta at this point.
        if (std::fabs(s - best_sum) <= 1e-8 * std::fabs(s))
            break;
        // With theta back at the best orientation, the next pass finds best_sum again, meets the
        // test above and ends the loop.
        if (s > best_sum) {
            for (int k = 0; k < 6; ++k)
                theta[k] = best[k];
            continue;
        }
        best_sum = s;
    }
    // The last step was never evaluated: keep it only when it is no worse than the best
    // orientation met.
    if (rc == 0) {
        double N[6][6], g[6], last = 0;
        // The negated comparison also refuses a sum that is NaN, which a plain greater-than test
        // would let through.
        if (normal_equations(h, theta, N, g, &last) != 0 || !(last <= best_sum)) {
            for (int k = 0; k < 6; ++k)
                theta[k] = best[k];
        } else {
            s = last;
        }
    }

    GivenOrthoInfo &out = w->calculated_orientation;
    out.AttitudeOmega = theta[0];
    out.AttitudePhi = theta[1];
    out.AttitudeKappa = theta[2];
    out.ExposureCenterX = theta[3];
    out.ExposureCenterY = theta[4];
    out.ExposureCenterZ = theta[5];
    out.SCALE = scale;
    cp_coordspace_noalloc(&out.CoordinateSpace, &w->CoordinateSpace);
    double zsum = 0;
    int on = 0;
    for (int i = 0; i < w->NrControlPoints; ++i)
        if (w->ControlPoints[i].On == 1) {
            zsum += w->ControlPoints[i].ToZ;
            ++on;
        }
    // The scale is taken again from the fitted height: 150 / 1000 / (1700 - 200) = 0.0001. If the
    // centre lies at the mean height the division is impossible and the approximate scale stays.
    if (on > 0 && theta[5] != zsum / on)
        out.SCALE = h->rasterinfo.sensor_info->FocalLength / 1000.0 / (theta[5] - zsum / on);
    if (residual)
        *residual = s;

    WarpControl *target = header->rasterinfo.warp_control;
    GivenOrthoInfo &dest = target->calculated_orientation;
    // The structure assignment would overwrite the target's own coordinate space, including its
    // units pointer, with the working copy's. The old space is put back first and then filled by
    // the copy function.
    CoordSpace keep = dest.CoordinateSpace;
    dest = out;
    dest.CoordinateSpace = keep;
    cp_coordspace_noalloc(&dest.CoordinateSpace, &out.CoordinateSpace);
    // Nonzero when a pass of the loop failed; the orientation has been written to the header by
    // then.
    return rc;
}

} // extern "C"
