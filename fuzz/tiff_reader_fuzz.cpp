// Any bytes as a TIFF: the header built from its tags and GeoTIFF keys, then every line of every
// band read through the reader's entry points, as the core's handle asks for them (dimensions
// capped so that a run stays short). Each step succeeds or fails with an error.
#include "arcinfo_hdr.h"
#include "scratch_directory.h"

#include "kestrum/engine/raster.h"
#include "kestrum/records/dshdr.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = fuzz_files::scratch_directory("tiff_reader_fuzz") + "/input.tif";
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    DatasetHeader *h = nullptr;
    ea_dshdr(&h);
    if (ksm_raster_get_dshdr_geotiff(h, path.c_str()) == 0) {
        const RasterInfo &r = h->rasterinfo;
        const int32_t cell = celltypesize(r.CellType);
        if (r.NrOfBands > 0 && r.NrOfBands <= 16 && r.NrOfCellsPerLine > 0 &&
            int64_t{r.NrOfCellsPerLine} * r.NrOfLines <= 1 << 20 && cell > 0) {
            std::vector<int32_t> bands(size_t(r.NrOfBands));
            std::vector<std::vector<unsigned char>> lines(
                bands.size(),
                std::vector<unsigned char>(size_t(r.NrOfCellsPerLine) * size_t(cell)));
            std::vector<void *> buffers;
            for (size_t b = 0; b < bands.size(); ++b) {
                bands[b] = int32_t(b);
                buffers.push_back(lines[b].data());
            }
            RasterHandle handle{};
            handle.fd = -1;
            handle.file_name = h->DataFile;
            handle.nr_lines = r.NrOfLines;
            handle.nr_cells = r.NrOfCellsPerLine;
            handle.cellsizeof = cell;
            handle.nr_bytes_rqst = r.NrOfCellsPerLine * cell;
            handle.band_mode = 1;
            handle.nr_bands = r.NrOfBands;
            handle.band_index = bands.data();
            handle.dshdr = h;
            if (ksm_raster_open_read_geotiff(&handle, h) == 0)
                for (int32_t line = 0; line < r.NrOfLines; ++line)
                    if (ksm_raster_read_geotiff(&handle, buffers.data(), line, 1) != 0)
                        break;
            ksm_raster_close_geotiff(&handle);
        }
    }
    ef_dshdr(h);
    return 0;
}
