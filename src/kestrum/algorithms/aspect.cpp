// Fitting an algorithm's area to an output of another aspect: the canvas that keeps the area's
// proportions and the bottom-right corner it then reaches.

#include "kestrum/algorithms/mapped_dataset.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/records/dshdr.h"

#include <cmath>

extern "C" {

// Fits the canvas inside the output and extends the area's bottom-right corner to fill the rest.
// Both corners become cells of a temporary header over the algorithm, and the cells per output
// unit across and down are compared. The larger scale wins, and the other side of the canvas
// shrinks. Views other than planimetric 2-D just take the output size, and their adjusted corner
// is left alone.
int adjust_for_aspect(Algorithm *a, double dpi_across, double dpi_down) {
    a->CanvasHeight = a->OutputHeight;
    a->CanvasWidth = a->OutputWidth;
    if (a->ViewMode != ViewMode_Planimetric2D)
        return 0;
    a->AdjustedBottomRight = a->BottomRightCorner;
    if (a->CanvasHeight == 0 || a->CanvasWidth == 0)
        return 72;
    auto at_origin = [](const Dscoord &p) { return p.x == 0.0 && p.y == 0.0; };
    // Both canvas corners at zero count as unset and take the area's corners; corners already set
    // are kept.
    if (at_origin(a->CanvasTopLeft) && at_origin(a->CanvasBottomRight)) {
        a->CanvasTopLeft = a->TopLeftCorner;
        a->CanvasBottomRight = a->BottomRightCorner;
    }
    if (!a->EnforceAspect)
        return 0;
    DatasetHeader fake{};
    int result = KSS_setup_fake_dshdr(&fake, a);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (result == 0)
        result = cvt_any_coord_to_cell(&a->coordspace, &a->TopLeftCorner, &fake, &x1, &y1);
    if (result == 0)
        result = cvt_any_coord_to_cell(&a->coordspace, &a->BottomRightCorner, &fake, &x2, &y2);
    if (result != 0) {
        ef_dshdr_contents(&fake);
        return result;
    }
    double w = x2 - x1, h = y2 - y1;
    const bool dataset = a->surfaces != nullptr && a->surfaces->ColorMode == ColorMode_DATASET;
    const double width = dataset ? a->OutputWidth : a->OutputWidth / dpi_across;
    // Inches for pictures, plain cells for a surface in dataset mode.
    const double height = dataset ? a->OutputHeight : a->OutputHeight / dpi_down;
    const double sx = w / width, sy = h / height;
    if (sx < sy) {
        a->CanvasWidth = static_cast<int32_t>(std::floor(w / sy * dpi_across + 0.5));
        a->CanvasHeight = a->OutputHeight;
        w = sy * width;
    } else if (sy < sx) {
        // An area of 200 x 100 cells on a 100 x 100 output at 100 dpi gives sx 200 and sy 100. The
        // canvas becomes 100 x 50, and h grows to 200 cells, so the adjusted corner covers the
        // whole output. Adding 0.5 before floor rounds to the nearest pixel.
        a->CanvasHeight = static_cast<int32_t>(std::floor(h / sx * dpi_down + 0.5));
        a->CanvasWidth = a->OutputWidth;
        h = sx * height;
    } else {
        a->CanvasWidth = a->OutputWidth;
        a->CanvasHeight = a->OutputHeight;
    }
    // Needs the temporary header, so its contents are released after this conversion, whose result
    // is the function's.
    result = cvt_cell_to_coord(&fake, x1 + w, y1 + h, &a->AdjustedBottomRight);
    ef_dshdr_contents(&fake);
    return result;
}

} // extern "C"
