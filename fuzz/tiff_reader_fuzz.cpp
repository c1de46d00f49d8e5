// Any bytes as a TIFF: the header built from its tags and GeoTIFF keys, then every line of every
// band read through the reader's entry points, as the core's handle asks for them, over the whole
// width and over a window of cells (dimensions capped so that a run stays short). Each step
// succeeds or fails with an error.
#include "arcinfo_hdr.h"
#include "scratch_directory.h"
#include "translator_reading.h"

#include "kestrum/records/dshdr.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string path = fuzz_files::scratch_directory("tiff_reader_fuzz") + "/input.tif";
    fuzz_reading::read_dataset(
        path, data, size, ksm_raster_get_dshdr_geotiff,
        {ksm_raster_open_read_geotiff, ksm_raster_read_geotiff, ksm_raster_close_geotiff}, 16,
        1 << 20);
    return 0;
}
