// Text rasters of the three orders: the first bytes choose the order, the size and the window
// of lines; the rest is the text, read into a small dataset in a scratch folder.
#include "import_fuzz.h"

#include "imp_asciibip.h"
#include "kestrum/engine/raster.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "scratch_directory.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const std::string &output_path() {
    static const std::string path = [] {
        return fuzz_files::scratch_directory("ascii_raster_fuzz") + "/out";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 5)
        return 0;
    const auto order = static_cast<kestrum::imp::AsciiOrder>(data[0] % 3);
    const int32_t lines = 1 + data[1] % 8, cells = 1 + data[2] % 16, bands = 1 + data[3] % 4;
    const int32_t before = data[4] % lines, after = (data[4] / 8) % (lines - before);
    import_fuzz::Stream in(data + 5, size - 5);
    if (!in.get())
        return 0;
    import_info info{};
    info.input_cells = info.output_cells = cells;
    info.input_bands = info.output_bands = bands;
    info.input_bytes_per_cell = 4;
    info.lines_skipped_before = before;
    info.lines_skipped_after = after;
    info.output_first_line = before + 1;
    info.output_last_line = lines - after;
    info.output_lines = lines - before - after;
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, output_path().c_str(), cells, info.output_lines, bands,
                    CellType_IEEE4ByteReal);
    if (allocate_ie_scanline(&info) == 0 && im_eow_raster(&info.raster, h, nullptr) == 0) {
        kestrum::imp::ascii_copy(in.get(), order, &info);
        ec_raster(&info.raster);
    }
    safe_free(info.line_buffer);
    safe_free(info.band_pointers);
    ef_dshdr(h);
    return 0;
}
