// The calculations behind the GCP editor: the warp refitted to the points that are on, each
// point's residual and predicted cell, the mean residual, the row order, the warp grid, the
// residuals of the fiducial marks and the DEM height of the current point. They run on the GUI
// thread after every edit, so nothing here allocates per point.
#include "gcp_edit.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/ortho.h"
#include "kestrum/rectify/polywarp.h"
#include "kestrum/rectify/warp_extents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

namespace {

bool has_marker(const ControlPoint &p) {
    return p.CellX == GCP_NO_CELL || p.CellY == GCP_NO_CELL || p.ToX == GCP_NO_COORD ||
           p.ToY == GCP_NO_COORD;
}

const GivenOrthoInfo &orientation_of(const WarpControl &warp) {
    return warp.WarpType == Warp_OrthoAdvanced ? warp.given_orientation
                                               : warp.calculated_orientation;
}

const CoordSpace &corrected_space(const GcpEditInfo *gcp) {
    return gcp->corrected_hdr ? gcp->corrected_hdr->coordspace : gcp->warp->CoordinateSpace;
}

void write_rms(GcpEditInfo *gcp, int index) {
    // The RMS cell shows the row's RMS, made when it is asked for.
    const GcpRowInfo &r = gcp->rows[index];
    if (r.row >= 1)
        gcp_list_cells(gcp)->derive(r.row, 9, 9);
}

} // namespace

namespace {

// The polynomial of one calculation: the set KSMpoly_cvt_coord_to_cell would evaluate, looked
// up once (none when the look-up fails, so that each conversion reports its error itself).
struct Polynomial {
    const double *set = nullptr;
    int count = 0;
};

// gcp_predict_cell after the count of the points that are on.
int predict_counted(GcpEditInfo *gcp, const Polynomial *poly, const double coordinate[3],
                    double *cell_x, double *cell_y) {
    if (gcp->n_on < 4 || coordinate[0] == GCP_NO_COORD || coordinate[1] == GCP_NO_COORD)
        return 1;
    WarpControl &warp = *gcp->warp;
    if (warp.WarpType != Warp_Ortho && warp.WarpType != Warp_OrthoAdvanced) {
        Dscoord c{coordinate[0], coordinate[1], coordinate[2]};
        // The library negates y for every space; a RAW fit was made on y as it is.
        if (warp.CoordinateSpace.coordinate_type == CoordSys_RAW)
            c.y = -c.y;
        if (poly && poly->set) {
            warp_xy(poly->set, poly->count, c.x, -c.y, cell_x, cell_y);
            return 0;
        }
        return KSMpoly_cvt_coord_to_cell(gcp->dshdr, &c, cell_x, cell_y) == 0 ? 0 : 1;
    }
    if (coordinate[2] == GCP_NO_COORD)
        return 1;
    CoordSpace space = corrected_space(gcp);
    Dscoord c{coordinate[0], coordinate[1], coordinate[2]};
    if (warp.WarpType == Warp_Ortho && warp.CoordinateSpace.coordinate_type == CoordSys_LL) {
        CoordSpace en = space;
        en.coordinate_type = CoordSys_EN;
        Dscoord converted{};
        if (cvt_coord_to_coord(&space, &c, &en, &converted) != 0)
            return 1;
        c = converted;
        space = en;
    }
    return KSMortho_cvt_any_coord_to_cell(&space, gcp->dshdr->rasterinfo.sensor_info,
                                          &orientation_of(warp), &c, cell_x, cell_y) == 0
               ? 0
               : 1;
}

// The predictions of one calculation: the points do not change between them, so the points
// that are on are counted before the first (unless they were counted just before the
// calculation) and the polynomial is looked up once.
class Predictions {
  public:
    Predictions(GcpEditInfo *gcp, bool counted) : gcp_(gcp), count_(!counted) {}
    int operator()(const double coordinate[3], double *cell_x, double *cell_y) {
        if (!counted_) {
            counted_ = true;
            if (count_)
                gcp_count_on();
            const int type = gcp_->warp->WarpType;
            if (gcp_->n_on >= 4 && type != Warp_Ortho && type != Warp_OrthoAdvanced &&
                KSMpoly_coord_to_cell_set(gcp_->dshdr, &poly_.set, &poly_.count) != 0)
                poly_ = Polynomial{};
        }
        return predict_counted(gcp_, &poly_, coordinate, cell_x, cell_y);
    }
    bool counted() const { return counted_; }

  private:
    GcpEditInfo *gcp_;
    bool count_;
    bool counted_ = false;
    Polynomial poly_;
};

} // namespace

void gcp_fixed2_text(double value, char *text) {
    // Hundredths: the exact product with 100 is hi + lo, whose nearest whole number is n. For
    // hi below 2^52 its distance d from the whole number nearest to it is exact, and only a d of
    // one half leaves lo to decide. Anything else goes to the library.
    const double magnitude = std::fabs(value);
    if (!(magnitude < 1e13)) {
        std::snprintf(text, 64, "%.2f", value);
        return;
    }
    char *out = text;
    if (std::signbit(value))
        *out++ = '-'; // as the library writes it, "-0.00" included
    const double hi = magnitude * 100.0, lo = std::fma(magnitude, 100.0, -hi);
    double n = std::nearbyint(hi);
    const double d = hi - n;
    if (d == 0.5 || d == -0.5) {
        const double away = d > 0 ? n + 1.0 : n - 1.0; // the other whole number half away
        if ((d > 0) == (lo > 0) && lo != 0.0)
            n = away;
        else if (lo == 0.0 && std::fmod(n, 2.0) != 0.0)
            n = away; // an exact half: to even
    }
    auto whole = static_cast<unsigned long long>(n);
    const unsigned cents = static_cast<unsigned>(whole % 100);
    whole /= 100;
    char digits[24];
    int k = 0;
    do {
        digits[k++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    while (k > 0)
        *out++ = digits[--k];
    *out++ = '.';
    *out++ = static_cast<char>('0' + cents / 10);
    *out++ = static_cast<char>('0' + cents % 10);
    *out = '\0';
}

void gcp_mean_rms_text(const GcpEditInfo *gcp, char *text) {
    if (!gcp || gcp->n_mean_rms <= 0) {
        text[0] = '\0';
        return;
    }
    gcp_fixed2_text(gcp->mean_rms, text);
}

void gcp_rms_text(double rms, char *text) {
    if (rms == 0.0) {
        text[0] = '\0';
        return;
    }
    gcp_fixed2_text(rms, text);
}

int gcp_predict_cell(const double coordinate[3], double *cell_x, double *cell_y) {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp || !gcp->dshdr || !gcp->warp)
        return 1;
    gcp_count_on();
    return predict_counted(gcp, nullptr, coordinate, cell_x, cell_y);
}

namespace {
void calculate(bool new_rows);
} // namespace

void gcp_calculate() {
    calculate(false);
}

void gcp_calculate_new_rows() {
    calculate(true);
}

namespace {

// With new_rows, the rows are not written yet and the points that are on were just counted.
void calculate(bool new_rows) {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp || !gcp->dshdr || !gcp->warp)
        return;
    WarpControl &warp = *gcp->warp;
    gcp->grid_valid = false;
    gcp->n_mean_rms = 0;
    std::memset(warp.WarpPolynomialLinear, 0, sizeof warp.WarpPolynomialLinear);
    std::memset(warp.WarpPolynomialQuadratic, 0, sizeof warp.WarpPolynomialQuadratic);
    std::memset(warp.WarpPolynomialCubic, 0, sizeof warp.WarpPolynomialCubic);
    const int count = warp.NrControlPoints < gcp->n_rows ? warp.NrControlPoints : gcp->n_rows;
    const int n = gcp->n_on;
    if (n == 0) {
        for (int i = 0; i < count; ++i) {
            GcpRowInfo &r = gcp->rows[i];
            if (new_rows)
                r = GcpRowInfo{};
            r.point_at_row = i;
            if (r.row != i + 1) {
                r.row = i + 1;
                gcp_update_row(i);
                gcp_list_cells(gcp)->set(r.row, 9, "");
            }
        }
        return;
    }
    const int type = warp.WarpType;
    bool fitted = true;
    if (type == Warp_Ortho) {
        double residual = 0.0;
        fitted = KSMortho_calc_exterior_orientation(gcp->dshdr, &residual) == 0;
    } else if (type == Warp_Polynomial || type == Warp_Triangulated) {
        // The fit brings geographic x into one turn in the point list itself, markers of missing
        // values and numbers kept on purpose in a new space included: the editor's points keep
        // what they hold (the list is reused, so a calculation allocates nothing once sized).
        // In a space whose x does not turn the fit leaves the points as they are.
        if (KSMpoly_fit_moves_x(gcp->dshdr)) {
            static std::vector<double> kept_x;
            kept_x.resize(static_cast<size_t>(warp.NrControlPoints));
            for (int i = 0; i < warp.NrControlPoints; ++i)
                kept_x[static_cast<size_t>(i)] = warp.ControlPoints[i].ToX;
            fitted = KSMpoly_calc_coeffs(gcp->dshdr) == 0;
            for (int i = 0; i < warp.NrControlPoints; ++i)
                warp.ControlPoints[i].ToX = kept_x[static_cast<size_t>(i)];
        } else {
            fitted = KSMpoly_calc_coeffs(gcp->dshdr) == 0;
        }
    }
    double sum = 0.0;
    int contributed = 0;
    Predictions predict(gcp, new_rows);
    const bool sorted = gcp->sort_by_rms && n >= 4 && fitted;
    // Point i at row i + 1, its row rewritten when it moved, and given its RMS.
    auto place = [gcp](int i) {
        GcpRowInfo &r = gcp->rows[i];
        r.point_at_row = i;
        if (r.row != i + 1) {
            r.row = i + 1;
            gcp_update_row(i);
        }
        write_rms(gcp, i);
    };
    // Unsorted, each point is placed in the pass that predicts it. Rewriting a row turns an
    // incomplete point off, and the points that are on are counted at the first prediction: the
    // points before it are placed after it, as though every point were predicted first.
    int waiting = 0;
    if (fitted) {
        for (int i = 0; i < count; ++i) {
            const ControlPoint &p = warp.ControlPoints[i];
            GcpRowInfo &r = gcp->rows[i];
            if (new_rows)
                r = GcpRowInfo{};
            if (has_marker(p)) {
                r.rms = 0.0;
                if (!sorted && !predict.counted())
                    ++waiting; // all the points before it have markers too
                else if (!sorted)
                    place(i);
                continue;
            }
            const double c[3] = {p.ToX, p.ToY, p.ToZ};
            double x = 0.0;
            double y = 0.0;
            if (predict(c, &x, &y) == 0) {
                r.predicted_x = x;
                r.predicted_y = y;
                r.rms = std::sqrt((x - p.CellX) * (x - p.CellX) + (y - p.CellY) * (y - p.CellY));
                if (p.On) {
                    sum += r.rms;
                    ++contributed;
                }
            } else {
                r.rms = 0.0;
            }
            if (!sorted) {
                for (; waiting > 0; --waiting)
                    place(i - waiting);
                place(i);
            }
        }
    }
    const bool averaged = contributed && (type == Warp_Polynomial || type == Warp_Triangulated);
    gcp->mean_rms = averaged ? sum / contributed : 0.0;
    gcp->n_mean_rms = averaged ? contributed : 0;

    if (sorted) {
        // The rows shown before, to see whether the sorted order differs (kept between
        // calculations so that a calculation allocates nothing once the list has its size).
        static std::vector<int32_t> shown;
        shown.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            shown[static_cast<size_t>(i)] = gcp->rows[i].row;
        // Rows in ascending RMS, points of equal RMS in their order (a point whose RMS is not a
        // number goes last); a stable sort, not the exchange sort that took quadratic time.
        static std::vector<int32_t> order;
        order.resize(static_cast<size_t>(count));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [gcp](int32_t a, int32_t b) {
            const double ra = gcp->rows[a].rms, rb = gcp->rows[b].rms;
            return std::isnan(rb) ? !std::isnan(ra) : ra < rb;
        });
        for (int row = 0; row < count; ++row) {
            const int32_t point = order[static_cast<size_t>(row)];
            gcp->rows[row].point_at_row = point;
            gcp->rows[point].row = row + 1;
        }
        bool differs = false;
        for (int i = 0; i < count && !differs; ++i)
            differs = gcp->rows[i].row != shown[static_cast<size_t>(i)];
        if (differs)
            for (int i = 0; i < count; ++i)
                gcp_update_row(i);
        for (int i = 0; i < count; ++i)
            write_rms(gcp, i);
    } else if (!fitted) {
        for (int i = 0; i < count; ++i) {
            if (new_rows)
                gcp->rows[i] = GcpRowInfo{};
            place(i);
        }
    } else {
        // Points with markers only: none was predicted, so none was placed.
        for (int i = count - waiting; i < count; ++i)
            place(i);
    }

    if (!gcp->show_grid || n < 4 || !fitted)
        return;
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    // A polynomial warp was fitted to these points above: its extents need no second fit.
    const int whole = warp.ExtentsUsed != Extents_Optimum ? 1 : 0;
    const int status =
        type == Warp_Polynomial
            ? KSMpoly_get_fitted_nonLL_extents(gcp->dshdr, whole, &x0, &y0, &x1, &y1)
            : KSMrect_get_default_nonLL_extents(gcp->dshdr, whole, &x0, &y0, &x1, &y1);
    const CoordSpace *space = &warp.CoordinateSpace;
    if (type == Warp_Rotation)
        space = &gcp->dshdr->coordspace;
    else if (type == Warp_Map)
        space =
            warp.map_to_map_info ? &warp.map_to_map_info->CoordinateSpace : &gcp->dshdr->coordspace;
    else if (type == Warp_OrthoAdvanced)
        space = &warp.given_orientation.CoordinateSpace;
    if (space->coordinate_type == CoordSys_LL) {
        CoordSpace en = *space;
        en.coordinate_type = CoordSys_EN;
        Dscoord a{x0, y0, 0.0}, b{x1, y1, 0.0}, ca{}, cb{};
        if (cvt_coord_to_coord(&en, &a, space, &ca) == 0 &&
            cvt_coord_to_coord(&en, &b, space, &cb) == 0) {
            x0 = ca.x;
            y0 = ca.y;
            x1 = cb.x;
            y1 = cb.y;
        }
    }
    const bool raw = space->coordinate_type == CoordSys_RAW;
    if (status != 0 || !(x0 < x1) || !(raw ? y0 < y1 : y1 < y0))
        return;
    const double dx = (x1 - x0) / 9.0;
    const double dy = (y1 - y0) / 9.0;
    gcp->grid_valid = true;
    const bool ortho = type == Warp_Ortho || type == Warp_OrthoAdvanced;
    DatasetHeader *dem = nullptr;
    RasterHandle *handle = nullptr;
    void **buffers = nullptr;
    if (ortho && KSMortho_setup_dem_file_to_get_height(&warp, &dem, &handle, &buffers) != 0) {
        if (gcp_edit_hooks.notice)
            gcp_edit_hooks.notice(KSS_error_text());
        gcp->grid_valid = false;
    }
    const SensorInfo *sensor = gcp->dshdr->rasterinfo.sensor_info;
    const GivenOrthoInfo &orientation = orientation_of(warp);
    for (int i = 0; i < 10 && gcp->grid_valid; ++i) {
        for (int j = 0; j < 10 && gcp->grid_valid; ++j) {
            double *c = gcp->grid_coords[10 * i + j];
            c[0] = x0 + i * dx;
            c[1] = y0 + j * dy;
            c[2] = 0.0;
            if (ortho) {
                const Dscoord at{c[0], c[1], 0.0};
                double height = 0.0;
                if (KSMortho_get_height_from_dem(&warp, dem, handle, buffers, 1,
                                                 &corrected_space(gcp), &at, 0, 0.0, 0.0,
                                                 &height) != 0)
                    height = orientation.ExposureCenterZ -
                             ((sensor ? sensor->FocalLength : 0.0) / 1000.0) / orientation.SCALE;
                c[2] = height;
            }
            double *cell = gcp->grid_cells[10 * i + j];
            if (predict(c, &cell[0], &cell[1]) != 0)
                gcp->grid_valid = false;
        }
    }
    if (ortho)
        KSMortho_cleanup_dem_file(&warp, dem, handle, buffers);
}

} // namespace

int gcp_fiducial_predict_cell(FiducialInfo *fiducials, int slot, double *cell_x, double *cell_y) {
    if (!fiducials || slot < 0 || slot >= GCP_FIDUCIAL_SLOTS || !fiducials->points[slot])
        return 0;
    const FiducialPoint &f = *fiducials->points[slot];
    if (f.CellX == KSS_UNSET_DOUBLE || f.CellY == KSS_UNSET_DOUBLE ||
        f.OffsetX == KSS_UNSET_DOUBLE || f.OffsetY == KSS_UNSET_DOUBLE)
        return 0;
    return KSMortho_cvt_image_coord_to_cell(fiducials, f.OffsetX, f.OffsetY, cell_x, cell_y);
}

void gcp_calculate_fiducials() {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp || !gcp->fiducials)
        return;
    GcpCells *cells = fp_list_cells(gcp);
    for (int slot = 0; slot < GCP_FIDUCIAL_SLOTS; ++slot) {
        const FiducialPoint *f = gcp->fiducials->points[slot];
        if (!f)
            continue;
        FpRowInfo &r = gcp->fp_rows[slot];
        r.residual = KSS_UNSET_DOUBLE;
        if (f->CellX != KSS_UNSET_DOUBLE && f->CellY != KSS_UNSET_DOUBLE &&
            f->OffsetX != KSS_UNSET_DOUBLE && f->OffsetY != KSS_UNSET_DOUBLE) {
            double x = 0.0;
            double y = 0.0;
            if (gcp_fiducial_predict_cell(gcp->fiducials, slot, &x, &y) == 0) {
                r.predicted_x = x;
                r.predicted_y = y;
                r.residual =
                    std::sqrt((y - f->CellY) * (y - f->CellY) + (x - f->CellX) * (x - f->CellX));
            }
        }
        char text[64] = "";
        if (r.residual != KSS_UNSET_DOUBLE)
            gcp_fixed2_text(r.residual, text);
        cells->set(fp_row_of_slot(gcp, slot), 6, text);
    }
    if (gcp_edit_hooks.fp_cells_changed)
        gcp_edit_hooks.fp_cells_changed();
}

void gcp_set_dem_height() {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp || !gcp->warp || gcp->cur_gcp < 0 || gcp->cur_gcp >= gcp->warp->NrControlPoints ||
        gcp->cur_gcp >= gcp->n_rows)
        return;
    WarpControl &warp = *gcp->warp;
    const ControlPoint &p = warp.ControlPoints[gcp->cur_gcp];
    if (p.ToX == GCP_NO_COORD || p.ToY == GCP_NO_COORD) {
        if (gcp_edit_hooks.notice)
            gcp_edit_hooks.notice(
                "You must choose a valid corrected location in order to calculate the DEM height.");
        return;
    }
    DatasetHeader *dem = nullptr;
    RasterHandle *handle = nullptr;
    void **buffers = nullptr;
    double height = 0.0;
    int status = KSMortho_setup_dem_file_to_get_height(&warp, &dem, &handle, &buffers);
    if (status == 0) {
        if (warp.UseAverageHeight) {
            height = warp.AverageHeight;
        } else {
            const Dscoord at{p.ToX, p.ToY, 0.0};
            status = KSMortho_get_height_from_dem(&warp, dem, handle, buffers, 1,
                                                  &warp.CoordinateSpace, &at, 0, 0.0, 0.0, &height);
        }
    }
    if (status != 0 && gcp_edit_hooks.top_notice)
        gcp_edit_hooks.top_notice(KSS_error_text());
    KSMortho_cleanup_dem_file(&warp, dem, handle, buffers);
    if (status != 0)
        return;
    gcp_set_point(gcp->cur_gcp, p.Point, p.On, p.Locked, gcp->rows[gcp->cur_gcp].undo, p.CellX,
                  p.CellY, p.ToX, p.ToY, height);
}
