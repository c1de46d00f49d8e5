// Means and 95 % ellipses on the scattergram: for each region of the image window's selection, or
// of a second dataset's header, a marker at the region's two band means and the ellipse that holds
// 95 % of a bivariate normal distribution with the region's deviations and correlation.
#include "scatter.h"
#include "scatter_internal.h"

#include "kestrum/engine/calc_stats.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/msstats.h"
#include "ksmguig/notices.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// The square root of chi-square's 95 % point with two degrees of freedom (5.99).
constexpr double kChi95 = 2.448;

// Yields a header only when the first surface's first stream carries the Description
// "x_axis_inregion". With any other description, or with no algorithm or surface, it returns null,
// and scatter_selection_objects_rebuild then leaves the existing objects as they are.
const DatasetHeader *selection_header(const ScatterInfo *si) {
    const Stream *first =
        si->p_algorithm && si->p_algorithm->surfaces ? si->p_algorithm->surfaces->streams : nullptr;
    return first && first->Description && std::strcmp(first->Description, "x_axis_inregion") == 0
               ? first->dshdr
               : nullptr;
}

// Statistics of every region of the header; false after the warning.
bool region_stats(DatasetHeader *h) {
    // An allocated but empty name is turned into a null pointer first, so the statistics call sees
    // "no source" in one form.
    if (h->SourceDataset && !*h->SourceDataset) {
        free(h->SourceDataset);
        h->SourceDataset = nullptr;
    }
    if (calc_stats_subsamp(h, 0, 1, nullptr) == 0)
        return true;
    g_pop_warning(nullptr, "Could not calculate stats for \"%s\" \n%s", h->Name ? h->Name : "",
                  KSS_error_text());
    return false;
}

// Replaces the objects of one source: kinds 1 and 2 for the selection, 3 and 4 for the second
// dataset. The old ones go before the statistics are computed, so a failed calculation leaves none
// on view rather than outdated ones.
void rebuild(ScatterInfo *si, DatasetHeader *h, bool from_selection) {
    scatter_remove_stats_objects(si, from_selection ? 1 : 3, from_selection ? 2 : 4);
    if (!region_stats(h))
        return;
    for (const RegionInfo *r = h->rasterinfo.regions; r; r = r->next) {
        scatter_stats_object_make(r, si, from_selection, true);
        scatter_stats_object_make(r, si, from_selection, false);
    }
}

} // namespace

// Walks the angle t once round: x follows cos t, y follows r cos t + s sin t, which tilts the
// ellipse by the correlation. With deviations 10 and 5 and r = 0.6 (s = 0.8), point 0 lies at
// +24.48, +7.344 from the means and point 16 (t = 90 degrees) at 0, +9.792.
void scatter_ellipse_points(double points[64][2], const Stats *stats, int xi, int yi, double x_mean,
                            double y_mean, ScatterBox *box) {
    const double sx = std::sqrt(std::max(0.0, stats->CovarianceMatrix[xi][xi]));
    const double sy = std::sqrt(std::max(0.0, stats->CovarianceMatrix[yi][yi]));
    // A constant band has no correlation: the ellipse is flat along that axis.
    double r = sx > 0 && sy > 0 ? stats->CovarianceMatrix[xi][yi] / (sx * sy) : 0;
    // std::clamp passes a NaN through unchanged, so a non-finite quotient has to be replaced
    // before the clamp.
    if (!std::isfinite(r))
        r = 0;
    // Rounding can push the quotient just past 1 in size, which would make 1 - r * r negative.
    r = std::clamp(r, -1.0, 1.0);
    const double s = std::sqrt(std::max(0.0, 1 - r * r));
    double t = 0;
    // The step is 2 pi / 64, so the last point stops one step short of the first and no point is
    // repeated.
    for (int i = 0; i < 64; i++, t += 0.09817477042468103) {
        points[i][0] = x_mean + kChi95 * sx * std::cos(t);
        points[i][1] = y_mean + kChi95 * sy * (r * std::cos(t) + s * std::sin(t));
    }
    // The angle at which y peaks. There r cos t + s sin t equals r * r + s * s = 1, so the box is
    // the exact extent of the curve and not just of the 64 samples.
    const double top = std::atan2(s, r);
    const double d = std::fabs((r * std::cos(top) + s * std::sin(top)) * kChi95 * sy);
    box->x_low = x_mean - kChi95 * sx;
    box->x_high = x_mean + kChi95 * sx;
    box->y_low = y_mean - d;
    box->y_high = y_mean + d;
}

void scatter_points_to_view(const double in[64][2], double out[64][2], int w, int h, double x_low,
                            double y_low, double x_range, double y_range, const ScatterBox &box,
                            ScatterBox *view_box) {
    // Data units to pixels. A range narrower than the view is spread over its full count;
    // otherwise one less is used, so the last whole step lands on the far edge. For 256 pixels, a
    // range of 100 gives 2.56 and a range of 256 gives 256 / 255.
    const double xs = x_range < w ? w / x_range : w / (x_range - 1);
    const double ys = y_range < h ? h / y_range : h / (y_range - 1);
    for (int i = 0; i < 64; i++) {
        out[i][0] = (in[i][0] - x_low) * xs;
        out[i][1] = (in[i][1] - y_low) * ys;
    }
    view_box->x_low = (box.x_low - x_low) * xs;
    view_box->x_high = (box.x_high - x_low) * xs;
    view_box->y_low = (box.y_low - y_low) * ys;
    view_box->y_high = (box.y_high - y_low) * ys;
}

void scatter_stats_object_make(const RegionInfo *region, ScatterInfo *si, bool from_selection,
                               bool is_mean) {
    const Stats *st = region->stats;
    // Band names are 1-based numbers held as text. Text without a leading number gives 0 and so
    // index -1, which the test below rejects.
    const int xi = std::atoi(si->x_band.c_str()) - 1;
    int yi = std::atoi(si->y_band.c_str()) - 1;
    if (!st || xi < 0 || yi < 0 || xi >= st->NumberOfBands || yi >= st->NumberOfBands) {
        g_pop_warning(nullptr, "%s",
                      "Ellipse dataset number of bands does not match scattergram dataset "
                      "numberof bands. Cannot display means and ellipses for this x axis and y "
                      "axis");
        return;
    }
    const double x_mean = st->MeanValue[xi];
    if (st->NumberOfBands == 1)
        yi = xi;
    const double y_mean = st->MeanValue[yi];
    auto *so = new ScatterObject;
    // 1 and 2 are the selection's marker and ellipse, 3 and 4 the dataset's. Removal by range in
    // rebuild and the drawing both depend on this numbering.
    so->kind = (from_selection ? 1 : 3) + (is_mean ? 0 : 1);
    so->has_class_name = region->RegionName != nullptr;
    so->class_name = region->RegionName ? region->RegionName : "";
    so->colour[0] = region->colour.Red;
    so->colour[1] = region->colour.Green;
    so->colour[2] = region->colour.Blue;
    // The weights add up to 256, so the shift yields an average on the 16-bit colour scale. Full
    // green gives 38399 and counts as light; full red gives 19711 and counts as dark.
    so->dark = ((77 * so->colour[0] + 150 * so->colour[1] + 29 * so->colour[2]) >> 8) <= 32767;
    so->x_band_name = si->x_band;
    so->y_band_name = si->y_band;
    ScatterRect rect;
    if (is_mean) {
        // The box of 5 units serves to find the position; the size is then fixed at 10 pixels
        // whatever the axis scale.
        rect = scatter_region_rect(si, ScatterBox{x_mean, x_mean + 5, y_mean, y_mean + 5});
        rect.w = rect.h = 10;
    } else {
        double data[64][2];
        ScatterBox box, view;
        scatter_ellipse_points(data, st, xi, yi, x_mean, y_mean, &box);
        int ax = 0, ay = 0, w = 0, h = 0;
        scatter_view_area(&ax, &ay, &w, &h, si);
        // The points are stored in view pixels, so they hold for this view size and these limits
        // alone. After a change of either, the object has to be made again.
        scatter_points_to_view(data, so->points, w, h, si->input_limits.x_min,
                               si->input_limits.y_min, si->x_range, si->y_range, box, &view);
        // The view box the points are drawn against, for the drawing.
        so->box[0] = view.x_low, so->box[1] = view.x_high - view.x_low;
        so->box[2] = view.y_low, so->box[3] = view.y_high - view.y_low;
        // Converting a double outside the range of short is undefined, so the value is limited
        // first.
        auto clip = [](double v) { return static_cast<short>(std::clamp(v, -32000.0, 32000.0)); };
        rect = ScatterRect{clip(view.x_low - 4), clip(view.y_low - 4),
                           clip(view.x_high - view.x_low + 8), clip(view.y_high - view.y_low + 8)};
    }
    // Ownership of the object passes on here; scatter_stats_object_add deletes it if the view has
    // no domain.
    scatter_stats_object_add(si, rect, so);
}

void scatter_selection_objects_rebuild(ScatterInfo *si) {
    if (!si->show_means || !si->show_ellipses)
        return;
    // The cast is needed because region_stats may clear the header's SourceDataset.
    if (const DatasetHeader *h = selection_header(si))
        rebuild(si, const_cast<DatasetHeader *>(h), true);
}

void scatter_dataset_objects_rebuild(ScatterInfo *si) {
    if (si->show_means && si->p_ellipse_dshdr)
        rebuild(si, si->p_ellipse_dshdr, false);
}

void scatter_update_statistics(ScatterInfo *si) {
    if (!si || !si->p_algorithm)
        return;
    scatter_selection_objects_rebuild(si);
    scatter_dataset_objects_rebuild(si);
}

// The name is cleared along with the header, so a later request for the same dataset loads it
// again.
void scatter_forget_ellipse_dataset(ScatterInfo *si) {
    si->ellipse_dataset_name.clear();
    if (si->p_ellipse_dshdr)
        ef_dshdr(si->p_ellipse_dshdr);
    si->p_ellipse_dshdr = nullptr;
}

int scatter_take_ellipse_dataset(ScatterInfo *si, const char *name) {
    if (!si || !name)
        return 0;
    // Names are compared without regard to case; a repeat of the name already held returns 1
    // without another load.
    if (!si->ellipse_dataset_name.empty() &&
        strcasecmp(si->ellipse_dataset_name.c_str(), name) == 0)
        return 1;
    scatter_forget_ellipse_dataset(si);
    si->ellipse_dataset_name = name;
    if (eg_dshdr(&si->p_ellipse_dshdr, name) != 0 || !si->p_ellipse_dshdr) {
        si->p_ellipse_dshdr = nullptr;
        g_pop_warning(si->p_dialog, "Could not load ellipse input dataset header: %s",
                      KSS_error_text());
        return 0;
    }
    // Must be set before the update, because scatter_dataset_objects_rebuild does nothing while it
    // is 0.
    si->show_means = 1;
    scatter_busy_on();
    scatter_update_statistics(si);
    scatter_busy_off();
    scatter_stats_objects_invalidate(si);
    return 1;
}
