// Any bytes as a JPEG: the header built by the reader translator, then every line of every band
// read through its entry points, over the whole width and over a window of cells (images capped
// so that a run stays short). Each step succeeds or fails with an error.
#include "scratch_directory.h"
#include "translator_reading.h"

#include "kestrum/engine/raster.h"
#include "kestrum/records/dshdr.h"

#include <cstdint>
#include <string>

extern "C" int TranslatorGetDatasetHeader(DatasetHeader *header, const char *file);
extern "C" int TranslatorOpenDatasetRead(RasterHandle *handle, DatasetHeader *header);
extern "C" int TranslatorReadLines(RasterHandle *handle, void **buffers, int32_t first, int32_t n);
extern "C" int TranslatorCloseDataset(RasterHandle *handle);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = fuzz_files::scratch_directory("jpeg_reader_fuzz") + "/input.jpg";
    fuzz_reading::read_dataset(
        path, data, size, TranslatorGetDatasetHeader,
        {TranslatorOpenDatasetRead, TranslatorReadLines, TranslatorCloseDataset}, 4, 1 << 18);
    return 0;
}
