// Services the core library exports to translator plug-ins: the capability word of a header, the
// real file behind a resampled view, and the mapping of a window between the two.

#include "kestrum/engine/translator.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/raster.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/dshdr.h"

#include <cmath>

namespace {

int null_cached_header() {
    return kss_error::raster_error("Cached dataset header for resampling translator is NULL");
}

// A cell position of the real file, cut toward zero and not below 0.
int32_t real_cell(double v) {
    double t = std::trunc(v);
    if (!(t > 0))
        return 0;
    return t < 2147483647.0 ? static_cast<int32_t>(t) : 2147483647;
}

} // namespace

extern "C" {

void TranslatorSetCaps(DatasetHeader *header, int32_t bits) {
    if (header != nullptr)
        header->rasterinfo.translator_word |= bits;
}

int32_t TranslatorGetCaps(const DatasetHeader *header) {
    return header ? header->rasterinfo.translator_word : 0;
}

DatasetHeader *TranslatorGetRealDatasetHeader(DatasetHeader *header) {
    if (header == nullptr || (header->rasterinfo.translator_word & 1) == 0)
        return nullptr;
    return header->rasterinfo.dshdr;
}

int TranslatorIsSubSampling(const DatasetHeader *view, const DatasetHeader *real, int32_t *x,
                            int32_t *y) {
    if (view == nullptr || real == nullptr)
        return null_cached_header();
    const CellInfo &v = view->rasterinfo.cellinfo, &r = real->rasterinfo.cellinfo;
    *x = r.Xdimension / v.Xdimension > 1.0 ? 1 : 0;
    *y = r.Ydimension / v.Ydimension > 1.0 ? 1 : 0;
    return 0;
}

int TranslatorCalculateVirtualArea(const RasterHandle *handle, DatasetHeader *real,
                                   DatasetHeader *view, int32_t *first_cell, int32_t *first_line,
                                   int32_t *last_cell, int32_t *last_line, int32_t *cells,
                                   int32_t *lines) {
    if (real == nullptr || view == nullptr)
        return null_cached_header();
    Dscoord top_left{}, bottom_right{};
    double x0, y0, x1, y1;
    int rc = cvt_cell_to_coord(view, handle->first_cell_nr, handle->first_line_nr, &top_left);
    if (rc == 0)
        rc = cvt_cell_to_coord(view, static_cast<double>(handle->first_cell_nr) + handle->nr_cells,
                               static_cast<double>(handle->first_line_nr) + handle->nr_lines,
                               &bottom_right);
    // cvt_cell_to_coord gives latitude and longitude in radians.
    if (rc == 0)
        rc = cvt_header_coord_to_cell(real, &top_left, &x0, &y0);
    if (rc == 0)
        rc = cvt_header_coord_to_cell(real, &bottom_right, &x1, &y1);
    if (rc != 0)
        return rc;
    *first_cell = real_cell(x0 + 0.5);
    *first_line = real_cell(y0 + 0.5);
    *last_cell = real_cell(x1 - 0.5);
    *last_line = real_cell(y1 - 0.5);
    *cells = handle->nr_cells;
    *lines = handle->nr_lines;
    return 0;
}

} // extern "C"
