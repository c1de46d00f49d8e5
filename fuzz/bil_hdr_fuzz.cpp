// Any bytes as an ARC/INFO ".hdr" header: the keyword reader, then the whole header built by the
// translator's entry point from the same bytes in a file, then the lines of a small dataset it
// describes read from a data file of the input's bytes. Each step succeeds or fails with an error.
#include "arcinfo_hdr.h"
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

void write_file(const std::string &path, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

// Reads every line of every band when the dataset is small, as the core's handle would.
void read_lines(DatasetHeader *h) {
    const RasterInfo &r = h->rasterinfo;
    const int32_t size = celltypesize(r.CellType);
    if (r.NrOfBands < 1 || r.NrOfBands > 8 || r.NrOfCellsPerLine < 1 || r.NrOfCellsPerLine > 4096 ||
        r.NrOfLines < 0 || r.NrOfLines > 64 || size < 1)
        return;
    std::vector<int32_t> bands(size_t(r.NrOfBands));
    std::vector<std::vector<unsigned char>> lines(
        bands.size(), std::vector<unsigned char>(size_t(r.NrOfCellsPerLine) * size_t(size)));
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
    handle.cellsizeof = size;
    handle.nr_bytes_rqst = r.NrOfCellsPerLine * size;
    handle.band_mode = 1;
    handle.nr_bands = r.NrOfBands;
    handle.band_index = bands.data();
    handle.bands_per_line = r.NrOfBands;
    handle.cells_per_line = r.NrOfCellsPerLine;
    handle.bytes_per_band = int64_t{r.NrOfCellsPerLine} * size;
    handle.header_offset = h->HeaderOffset;
    handle.swap = size > 1 && h->ByteOrder != 2;
    handle.dshdr = h;
    if (TranslatorOpenDatasetRead(&handle, h) == 0)
        for (int32_t line = 0; line < r.NrOfLines; ++line)
            if (TranslatorReadLines(&handle, buffers.data(), line, 1) != 0)
                break;
    TranslatorCloseDataset(&handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *in = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (in != nullptr) {
        arcinfo_hdr::HdrFields fields;
        std::string message;
        arcinfo_hdr::parse_hdr(in, &fields, &message);
        std::fclose(in);
    }
    const std::string &dir = fuzz_files::scratch_directory("bil_hdr_fuzz");
    write_file(dir + "/input.hdr", data, size);
    write_file(dir + "/input.bil", data, size);
    DatasetHeader *h = nullptr;
    ea_dshdr(&h);
    h->rasterinfo.CellType = CellType_Unsigned8BitInteger;
    h->rasterinfo.CellSize = 1;
    if (TranslatorGetDatasetHeader(h, (dir + "/input.bil").c_str()) == 0)
        read_lines(h);
    ef_dshdr(h);
    return 0;
}
