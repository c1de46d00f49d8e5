// Any bytes as a JPEG: the header built by the reader translator, then every line of every band
// read through its entry points, over the whole width and over a window of cells (images capped
// so that a run stays short). Each step succeeds or fails with an error.
#include "scratch_directory.h"

#include "kestrum/engine/raster.h"
#include "kestrum/records/dshdr.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int TranslatorGetDatasetHeader(DatasetHeader *header, const char *file);
extern "C" int TranslatorOpenDatasetRead(RasterHandle *handle, DatasetHeader *header);
extern "C" int TranslatorReadLines(RasterHandle *handle, void **buffers, int32_t first, int32_t n);
extern "C" int TranslatorCloseDataset(RasterHandle *handle);

namespace {

void read_window(DatasetHeader *h, int32_t first_cell, int32_t cells) {
    const RasterInfo &r = h->rasterinfo;
    std::vector<int32_t> bands(size_t(r.NrOfBands));
    std::vector<std::vector<unsigned char>> lines(bands.size(),
                                                  std::vector<unsigned char>(size_t(cells)));
    std::vector<void *> buffers;
    for (size_t b = 0; b < bands.size(); ++b) {
        bands[b] = int32_t(b);
        buffers.push_back(lines[b].data());
    }
    RasterHandle handle{};
    handle.fd = -1;
    handle.file_name = h->DataFile;
    handle.first_cell_nr = first_cell;
    handle.nr_cells = cells;
    handle.nr_lines = r.NrOfLines;
    handle.cellsizeof = 1;
    handle.nr_bytes_rqst = cells;
    handle.band_mode = 1;
    handle.nr_bands = r.NrOfBands;
    handle.band_index = bands.data();
    handle.dshdr = h;
    if (TranslatorOpenDatasetRead(&handle, h) == 0)
        for (int32_t line = 0; line < r.NrOfLines; ++line)
            if (TranslatorReadLines(&handle, buffers.data(), line, 1) != 0)
                break;
    TranslatorCloseDataset(&handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = fuzz_files::scratch_directory("jpeg_reader_fuzz") + "/input.jpg";
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    DatasetHeader *h = nullptr;
    ea_dshdr(&h);
    if (TranslatorGetDatasetHeader(h, path.c_str()) == 0) {
        const RasterInfo &r = h->rasterinfo;
        if (r.NrOfBands > 0 && r.NrOfBands <= 4 &&
            int64_t{r.NrOfCellsPerLine} * r.NrOfLines <= 1 << 18) {
            read_window(h, 0, r.NrOfCellsPerLine);
            if (r.NrOfCellsPerLine > 20)
                read_window(h, 17, r.NrOfCellsPerLine - 20);
        }
    }
    ef_dshdr(h);
    return 0;
}
