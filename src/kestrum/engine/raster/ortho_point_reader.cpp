// Orthorectification reads its DEM's heights through the engine's single-cell reads, registered
// when the library loads, so that a DEM in any stored form the raster layer reads (a translator's
// format among them) serves as well as a raw dataset.

#include "kestrum/engine/raster.h"
#include "kestrum/engine/raster_point.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/rectify/ortho.h"

#include <cstdlib>

namespace {

int open_dem(RasterHandle **handle, const DatasetHeader *dem, int32_t *bands, int32_t *value_size) {
    auto *h = static_cast<RasterHandle *>(std::calloc(1, sizeof(RasterHandle)));
    if (h == nullptr)
        std::abort();
    h->fd = -1;
    // The DEM's header outlives the handle (orthorectification frees it after the close) and the
    // open does not change it.
    if (int rc = eo_raster_point(h, const_cast<DatasetHeader *>(dem))) {
        ec_raster_point(h);
        std::free(h);
        return rc;
    }
    *bands = h->nr_bands;
    *value_size = h->cellsizeof;
    *handle = h;
    return 0;
}

// A cell outside the DEM has no height.
int read_dem(RasterHandle *handle, void **buffers, uint8_t *no_data, int32_t line, int32_t cell) {
    const int rc = eg_raster_point_cache_ex(handle, buffers, no_data, line, cell);
    const RasterInfo &r = handle->dshdr->rasterinfo;
    if (line < 0 || cell < 0 || line >= r.NrOfLines || cell >= r.NrOfCellsPerLine)
        *no_data = 1;
    return rc;
}

int close_dem(RasterHandle *handle) {
    const int rc = ec_raster_point(handle);
    std::free(handle);
    return rc;
}

const KSMPointReader kEngineReader = {open_dem, read_dem, close_dem};

__attribute__((constructor)) void register_dem_reads() {
    KSMortho_register_point_reader(&kEngineReader);
}

} // namespace
