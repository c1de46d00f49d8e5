// Header geometry against data files that are short, long or odd: the first bytes of the input
// choose the layout, cell type, byte order, sizes, header offset, window and bands; the rest is the
// data file. Every line of the window is read; a read either succeeds or fails with an error.
#include "kestrum/engine/raster.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "scratch_directory.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Reader {
    const uint8_t *p;
    size_t left;
    int byte() {
        if (left == 0)
            return 0;
        --left;
        return *p++;
    }
};

const std::string &data_path() {
    static const std::string path = [] {
        return fuzz_files::scratch_directory("raw_raster_fuzz") + "/data";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Reader in{data, size};
    static const int32_t layouts[] = {DataSetType_KSStorage, DataSetType_IFUT, DataSetType_AImage,
                                      DataSetType_GeoScanMk2, DataSetType_BandInterleavedLine};
    DatasetHeader *h = nullptr;
    ea_dshdr(&h);
    h->DataType = DataType_Raster;
    h->DataSetType = layouts[in.byte() % 5];
    h->ByteOrder = in.byte() % 3;
    h->HeaderOffset = in.byte() * 3 - 30; // negative offsets too
    RasterInfo &r = h->rasterinfo;
    r.CellType = in.byte() % 11;
    r.NrOfCellsPerLine = in.byte() % 80 - 2;
    r.NrOfLines = in.byte() % 20 - 1;
    r.NrOfBands = in.byte() % 6 - 1;
    const int first_line = in.byte() % 24 - 2, lines = in.byte() % 24;
    const int first_cell = in.byte() % 90 - 2, cells = in.byte() % 90;
    const int band_mode = 1 + in.byte() % 2;
    const int band_count = in.byte() % 5;
    std::vector<std::string> names;
    for (int i = 0; i < band_count; ++i)
        names.push_back(std::to_string(in.byte() % 8 - 1));
    std::vector<char *> bands;
    for (std::string &n : names)
        bands.push_back(n.data());

    FILE *f = std::fopen(data_path().c_str(), "wb");
    if (!f)
        abort();
    std::fwrite(in.p, 1, in.left, f);
    std::fclose(f);
    h->DataFile = strsave(data_path().c_str());

    RasterHandle handle{};
    if (eo_raster(&handle, h, first_line, lines, first_cell, cells, band_mode, band_count,
                  bands.data()) == 0) {
        std::vector<std::vector<unsigned char>> lines_read(
            static_cast<size_t>(handle.nr_bands),
            std::vector<unsigned char>(static_cast<size_t>(handle.nr_bytes_rqst) + 1));
        std::vector<void *> buffers;
        for (auto &b : lines_read)
            buffers.push_back(b.data());
        for (int l = first_line - 1; l <= first_line + lines; ++l) {
            int rc = handle.read_lines(&handle, buffers.data(), l, 1);
            if (rc != 0 && rc != 4 && rc != 6)
                __builtin_trap();
        }
    }
    ec_raster(&handle);
    ef_dshdr(h);
    return 0;
}
