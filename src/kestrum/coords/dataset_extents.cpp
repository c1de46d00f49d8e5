// Bounding rectangles of datasets and extents turned to a new rotation.

#include "kestrum/coords/dataset_extents.h"
#include "space_names.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"

#include <algorithm>
#include <cmath>

using kestrum::coords::kPi;

namespace {

constexpr double kTurn = 6.283185307179586;

} // namespace

extern "C" {

int KSMutil_get_max_min_extents(const DatasetHeader *header, double *max_x, double *max_y,
                                double *min_x, double *min_y) {
    if (header == nullptr)
        return kss_error::null_dataset_header();
    Dscoord corners[4];
    if (header->DataType == DataType_Raster) {
        const double n = header->rasterinfo.NrOfCellsPerLine, l = header->rasterinfo.NrOfLines;
        const double cells[4][2] = {{0, 0}, {n, 0}, {0, l}, {n, l}};
        for (int i = 0; i < 4; ++i) {
            int result = cvt_cell_to_coord(header, cells[i][0], cells[i][1], &corners[i]);
            if (result != 0)
                return result;
        }
    } else if (header->DataType == DataType_Vector) {
        const Dscoord &a = header->vectorinfo.extents.TopLeftCorner;
        const Dscoord &b = header->vectorinfo.extents.BottomRightCorner;
        corners[0] = {a.x, a.y, 0};
        corners[1] = {b.x, a.y, 0};
        corners[2] = {a.x, b.y, 0};
        corners[3] = {b.x, b.y, 0};
    } else {
        return kss_error::invalid_file_type(header->Name ? header->Name : "");
    }
    *max_x = *min_x = corners[0].x;
    *max_y = *min_y = corners[0].y;
    for (const Dscoord &c : corners) {
        *max_x = std::max(*max_x, c.x);
        *min_x = std::min(*min_x, c.x);
        *max_y = std::max(*max_y, c.y);
        *min_y = std::min(*min_y, c.y);
    }
    return 0;
}

int calc_extents_for_new_rotation(const DatasetHeader *header, double rotation, Dscoord *top_left,
                                  Dscoord *bottom_right) {
    if (header == nullptr || top_left == nullptr || bottom_right == nullptr)
        return kss_error::null_dataset_header();
    double a = -(rotation - header->coordspace.rotation);
    double m = std::fabs(a);
    if (m > kTurn)
        m = std::fmod(m, kTurn);
    a = a < 0.0 ? (m != 0.0 ? kTurn - m : 0.0) : m;

    // The bottom-right corner in cells: W across, H down.
    double w, h;
    int result = 0;
    if (header->DataType == DataType_Raster) {
        w = header->rasterinfo.NrOfCellsPerLine;
        h = header->rasterinfo.NrOfLines;
    } else {
        // The corner as the space holds it (radians for latitude and longitude), so that the
        // cells come back through cvt_cell_to_coord below.
        result =
            cvt_header_coord_to_cell(header, &header->vectorinfo.extents.BottomRightCorner, &w, &h);
    }
    if (result != 0)
        return result;
    const double f = header->coordspace.unit_factor;
    if (f != 0.0 && f != 1.0) {
        w /= f;
        h /= f;
    }
    double x1, y1, x2, y2;
    if (a < kPi / 2) {
        const double s = std::sin(a), c = std::cos(a);
        x1 = -c * s * h, y1 = s * s * h, x2 = c * s * h + w, y2 = h - s * s * h;
    } else if (a < kPi) {
        const double s = std::sin(a - kPi / 2), c = std::cos(a - kPi / 2);
        x1 = s * s * w, y1 = c * s * w + h, x2 = w - s * s * w, y2 = -c * s * w;
    } else if (a < 3 * kPi / 2) {
        const double s = std::sin(a - kPi), c = std::cos(a - kPi);
        x1 = c * s * h + w, y1 = h - s * s * h, x2 = -c * s * h, y2 = s * s * h;
    } else {
        const double s = std::sin(a - 3 * kPi / 2), c = std::cos(a - 3 * kPi / 2);
        x1 = w - s * s * w, y1 = -c * s * w, x2 = s * s * w, y2 = c * s * w + h;
    }
    result = cvt_cell_to_coord(header, x1, y1, top_left);
    if (result == 0)
        result = cvt_cell_to_coord(header, x2, y2, bottom_right);
    return result;
}

} // extern "C"
