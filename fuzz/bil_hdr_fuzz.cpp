// Any bytes as an ARC/INFO ".hdr" header: the keyword reader, then the whole header built by the
// translator's entry point from the same bytes in a file, then the lines of a small dataset it
// describes read from a data file of the input's bytes. Each step succeeds or fails with an error.
#include "arcinfo_hdr.h"
#include "scratch_directory.h"
#include "translator_reading.h"

#include "kestrum/engine/raster.h"
#include "kestrum/records/dshdr.h"

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int TranslatorGetDatasetHeader(DatasetHeader *header, const char *file);
extern "C" int TranslatorOpenDatasetRead(RasterHandle *handle, DatasetHeader *header);
extern "C" int TranslatorReadLines(RasterHandle *handle, void **buffers, int32_t first, int32_t n);
extern "C" int TranslatorCloseDataset(RasterHandle *handle);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *in = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (in != nullptr) {
        arcinfo_hdr::HdrFields fields;
        std::string message;
        arcinfo_hdr::parse_hdr(in, &fields, &message);
        std::fclose(in);
    }
    const std::string &dir = fuzz_files::scratch_directory("bil_hdr_fuzz");
    fuzz_reading::write_input(dir + "/input.hdr", data, size);
    fuzz_reading::write_input(dir + "/input.bil", data, size);
    DatasetHeader *h = nullptr;
    ea_dshdr(&h);
    h->rasterinfo.CellType = CellType_Unsigned8BitInteger;
    h->rasterinfo.CellSize = 1;
    if (TranslatorGetDatasetHeader(h, (dir + "/input.bil").c_str()) == 0) {
        const RasterInfo &r = h->rasterinfo;
        if (r.NrOfBands <= 8 && r.NrOfCellsPerLine <= 4096 && r.NrOfLines >= 0 && r.NrOfLines <= 64)
            fuzz_reading::read_every_line(
                h, 0, r.NrOfCellsPerLine,
                {TranslatorOpenDatasetRead, TranslatorReadLines, TranslatorCloseDataset});
    }
    ef_dshdr(h);
    return 0;
}
