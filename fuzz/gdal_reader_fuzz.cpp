// Any bytes as a file of the GDAL translator's formats (GeoTIFF, NITF, ERDAS Imagine, ArcInfo ASCII
// grid, PNG, USGS DEM, DTED, JPEG 2000; GDAL's drivers tell them apart by their contents): the
// header built from the file's geotransform, spatial reference, bands and null value, then every
// line of every band read at full resolution, over the whole width and over a window of cells,
// and once more through the resampled path onto a view of half the cells and lines, as the core
// reads a coarser view (images capped so that a run stays short). Each step succeeds or fails
// with an error.
#include "scratch_directory.h"
#include "translator_reading.h"

#include "kestrum/engine/raster.h"
#include "kestrum/records/dshdr.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int TranslatorGetDatasetHeader(DatasetHeader *header, const char *file);
extern "C" int TranslatorOpenDatasetRead(RasterHandle *handle, DatasetHeader *header);
extern "C" int TranslatorOpenDatasetReadResample(RasterHandle *handle, DatasetHeader *real,
                                                 DatasetHeader *view);
extern "C" int TranslatorReadLines(RasterHandle *handle, void **buffers, int32_t first, int32_t n);
extern "C" int TranslatorCloseDataset(RasterHandle *handle);

namespace {

constexpr int32_t kMaxBands = 8;
constexpr int64_t kMaxCells = 1 << 18;

// Every line of a view of `real` with half its cells and lines, each cell twice the size.
void read_resampled(DatasetHeader *real) {
    const RasterInfo &r = real->rasterinfo;
    const int32_t cells = r.NrOfCellsPerLine / 2, lines = r.NrOfLines / 2;
    const int32_t size = celltypesize(r.CellType);
    if (cells < 1 || lines < 1 || size < 1 || r.NrOfBands < 1)
        return;
    DatasetHeader *view = nullptr;
    cp_dshdr(&view, real);
    view->rasterinfo.NrOfCellsPerLine = cells;
    view->rasterinfo.NrOfLines = lines;
    view->rasterinfo.cellinfo.Xdimension *= 2;
    view->rasterinfo.cellinfo.Ydimension *= 2;
    fuzz_reading::BandLines band_lines(r.NrOfBands, cells, size);
    std::vector<void *> &buffers = band_lines.buffers;
    RasterHandle handle = band_lines.handle(view, real->DataFile, cells, lines, size);
    handle.cells_per_line = cells;
    if (TranslatorOpenDatasetReadResample(&handle, real, view) == 0)
        for (int32_t line = 0; line < lines; ++line)
            if (TranslatorReadLines(&handle, buffers.data(), line, 1) != 0)
                break;
    TranslatorCloseDataset(&handle);
    ef_dshdr(view);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = fuzz_files::scratch_directory("gdal_reader_fuzz") + "/input.tif";
    const fuzz_reading::Reader reader{TranslatorOpenDatasetRead, TranslatorReadLines,
                                      TranslatorCloseDataset};
    fuzz_reading::read_dataset(path, data, size, TranslatorGetDatasetHeader, reader, kMaxBands,
                               kMaxCells, read_resampled);
    return 0;
}
