#pragma once
// What the fuzz targets of the raster readers share: the input's bytes written to the file the
// reader is given, and a window of every band of the header the reader built, read through the
// reader's entry points one line per call, with the raster handle set up as the core sets it.

#include "kestrum/engine/raster.h"
#include "kestrum/records/dshdr.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fuzz_reading {

// The entry points of one reader.
struct Reader {
    int (*open)(RasterHandle *handle, DatasetHeader *header);
    int (*read)(RasterHandle *handle, void **buffers, int32_t first_line, int32_t lines);
    int (*close)(RasterHandle *handle);
};

inline void write_input(const std::string &path, const uint8_t *data, size_t size) {
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

// One line of every band of a header, `cells` cells of `size` bytes each, and the raster handle
// that reads `lines` lines into them, set up as the core sets it.
struct BandLines {
    std::vector<int32_t> bands;
    std::vector<std::vector<unsigned char>> lines;
    std::vector<void *> buffers;
    BandLines(int32_t count, int32_t cells, int32_t size)
        : bands(size_t(count)),
          lines(bands.size(), std::vector<unsigned char>(size_t(cells) * size_t(size))) {
        for (size_t b = 0; b < bands.size(); ++b) {
            bands[b] = int32_t(b);
            buffers.push_back(lines[b].data());
        }
    }
    RasterHandle handle(DatasetHeader *h, const char *file, int32_t cells, int32_t lines,
                        int32_t size) {
        RasterHandle handle{};
        handle.fd = -1;
        handle.dshdr = h;
        handle.file_name = file;
        handle.nr_cells = cells;
        handle.nr_lines = lines;
        handle.cellsizeof = size;
        handle.nr_bytes_rqst = cells * size;
        handle.band_mode = 1;
        handle.nr_bands = int32_t(bands.size());
        handle.band_index = bands.data();
        handle.bands_per_line = int32_t(bands.size());
        return handle;
    }
};

// Opens the cells [first_cell, first_cell + cells) of every band of `h`, reads each line in
// increasing order until a read fails, and closes; the caller keeps the header small.
inline void read_every_line(DatasetHeader *h, int32_t first_cell, int32_t cells,
                            const Reader &reader) {
    const RasterInfo &r = h->rasterinfo;
    const int32_t size = celltypesize(r.CellType);
    if (r.NrOfBands < 1 || cells < 1 || size < 1)
        return;
    BandLines band_lines(r.NrOfBands, cells, size);
    std::vector<void *> &buffers = band_lines.buffers;
    RasterHandle handle = band_lines.handle(h, h->DataFile, cells, r.NrOfLines, size);
    handle.first_cell_nr = first_cell;
    handle.cells_per_line = r.NrOfCellsPerLine;
    handle.bytes_per_band = int64_t{r.NrOfCellsPerLine} * size;
    handle.header_offset = h->HeaderOffset;
    handle.swap = size > 1 && h->ByteOrder != ByteOrder_LSBFirst;
    if (reader.open(&handle, h) == 0)
        for (int32_t line = 0; line < r.NrOfLines; ++line)
            if (reader.read(&handle, buffers.data(), line, 1) != 0)
                break;
    reader.close(&handle);
}

// The input written to `path` and read as a dataset: the header `get_header` builds and, when it
// has at most `max_bands` bands of at most `max_cells` cells, every line whole and a window that
// starts and ends inside the lines (inside tiles or strips where the data has them), then `also`
// of the header.
inline void read_dataset(const std::string &path, const uint8_t *data, size_t size,
                         int (*get_header)(DatasetHeader *, const char *), const Reader &reader,
                         int32_t max_bands, int64_t max_cells,
                         void (*also)(DatasetHeader *) = nullptr) {
    write_input(path, data, size);
    DatasetHeader *h = nullptr;
    ea_dshdr(&h);
    if (get_header(h, path.c_str()) == 0) {
        const RasterInfo &r = h->rasterinfo;
        if (r.NrOfBands <= max_bands && r.NrOfCellsPerLine > 0 && r.NrOfLines > 0 &&
            int64_t{r.NrOfCellsPerLine} * r.NrOfLines <= max_cells) {
            read_every_line(h, 0, r.NrOfCellsPerLine, reader);
            if (r.NrOfCellsPerLine > 20)
                read_every_line(h, 17, r.NrOfCellsPerLine - 20, reader);
            if (also)
                also(h);
        }
    }
    ef_dshdr(h);
}

} // namespace fuzz_reading
