// The check that a header holds everything its orthorectification needs.

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/files.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/ortho.h"
#include "kestrum/rectify/warp_extents.h"

extern "C" {

// Runs through what orthorectification needs, in order: warp control, sensor, a solvable fiducial
// fit, a height source, an orientation and default extents, and returns the first error met.
int KSMortho_check_requirments(DatasetHeader *h) {
    if (h == nullptr)
        return kss_error::null_dataset_header();
    WarpControl *w = h->rasterinfo.warp_control;
    if (w == nullptr)
        return kss_error::warp_control_required();
    SensorInfo *sensor = h->rasterinfo.sensor_info;
    if (sensor == nullptr)
        return kss_error::sensor_information_required();
    // Refits even when the stored transforms are marked current, so changed marks are noticed.
    if (int rc = KSMortho_cvt_calc_image_cell_transformation(sensor->fiducial_info))
        return rc;
    if (!w->UseAverageHeight &&
        (w->DemFile == nullptr || *w->DemFile == '\0' || !fileexists(w->DemFile)))
        return kss_error::dem_or_height_required();
    // OrthoAdvanced brings its own orientation; for the other types it is computed here, before
    // the extents are asked for.
    if (w->WarpType != Warp_OrthoAdvanced) {
        double residual;
        if (int rc = KSMortho_calc_exterior_orientation(h, &residual))
            return rc;
    }
    double a, b, c, d;
    return KSMrect_get_default_nonLL_extents(h, 1, &a, &b, &c, &d);
}

} // extern "C"
