// Opening and closing the system's own raw raster files for writing.

#include "kestrum/import/raster_handle.h"

#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <fcntl.h>
#include <unistd.h>

extern "C" {

int eow_raster(RasterHandle *handle, const DatasetHeader *header) {
    handle->fd = -1;
    handle->dshdr = header;
    handle->file_name = header->DataFile;
    if (header->DataSetType == DataSetType_Translated)
        return kss_error::invalid_file_type(
            "Could not load raster translator functions to write dataset");
    if (header->DataSetType != DataSetType_KSStorage)
        return kss_error::raster_filetype_unknown();
    if (!header->DataFile || !*header->DataFile)
        return kss_error::null_file_spec();
    const RasterInfo &r = header->rasterinfo;
    int fd = open(header->DataFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return kss_syserror::cannot_create_file(header->DataFile);
    handle->fd = fd;
    handle->nr_lines = r.NrOfLines;
    handle->nr_cells = r.NrOfCellsPerLine;
    handle->cells_per_line = r.NrOfCellsPerLine;
    handle->bands_per_line = r.NrOfBands;
    handle->nr_bands = r.NrOfBands;
    handle->cellsizeof = celltypesize(r.CellType);
    handle->bytes_per_band = int64_t{r.NrOfCellsPerLine} * handle->cellsizeof;
    handle->bytes_per_line = handle->bytes_per_band * r.NrOfBands;
    handle->header_offset = header->HeaderOffset;
    return 0;
}

int ec_raster(RasterHandle *handle) {
    safe_free(handle->line_buffer);
    handle->line_buffer = nullptr;
    safe_free(handle->band_index);
    handle->band_index = nullptr;
    int rc = 0;
    // Only a handle that eow_raster opened owns a descriptor: a zero-filled one holds 0.
    if (handle->dshdr && handle->fd >= 0 && close(handle->fd) != 0)
        rc = kss_syserror::cannot_close_file(handle->file_name ? handle->file_name : "");
    handle->fd = -1;
    handle->dshdr = nullptr;
    return rc;
}

} // extern "C"
