// USGS DOQ headers: the version test, the fixed-format records and the keyword header read into
// a dataset header, on any bytes; then the header of the input as a file, and every line of a
// small image it describes read through the line readers, by line or by pixel as the file says.
#include "doq_reader.h"
#include "scratch_directory.h"
#include "translator_reading.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace {

int open_doq(RasterHandle *handle, DatasetHeader *header) {
    auto image = std::make_unique<doq::Image>();
    const int rc = doq::open_image(header, image.get());
    if (rc == 0)
        handle->translator_data = image.release();
    return rc;
}

int read_doq(RasterHandle *handle, void **buffers, int32_t first, int32_t lines) {
    const auto *image = static_cast<const doq::Image *>(handle->translator_data);
    if (image == nullptr)
        return 1;
    return image->by_pixel ? rd_bip_list(handle, buffers, first, lines, handle->swap)
                           : rd_bil_list(handle, buffers, first, lines, handle->swap);
}

int close_doq(RasterHandle *handle) {
    delete static_cast<doq::Image *>(handle->translator_data);
    handle->translator_data = nullptr;
    return 0;
}

// The input as a DOQ file: its header as the translator builds it, then its lines.
void read_file(const uint8_t *data, size_t size, int v) {
    const std::string path = fuzz_files::scratch_directory("doq_header_fuzz") + "/input.doq";
    fuzz_reading::write_input(path, data, size);
    DatasetHeader *header = nullptr;
    ea_dshdr(&header);
    header->rasterinfo.CellType = CellType_Unsigned8BitInteger;
    header->rasterinfo.CellSize = 1;
    int rc = 1;
    if (v == 2) {
        rc = doq::version_2_dataset(
            header, std::string_view(reinterpret_cast<const char *>(data), size), int64_t(size));
    } else if (FILE *f = std::fopen(path.c_str(), "rb")) {
        rc = doq::version_1_dataset(header, f);
        std::fclose(f);
    }
    const RasterInfo &r = header->rasterinfo;
    if (rc == 0 && r.NrOfBands <= 8 && r.NrOfCellsPerLine <= 4096 && r.NrOfLines >= 0 &&
        r.NrOfLines <= 64) {
        safe_free(header->DataFile);
        header->DataFile = strsave(path.c_str());
        header->rasterinfo.CellSize = celltypesize(header->rasterinfo.CellType);
        fuzz_reading::read_every_line(header, 0, r.NrOfCellsPerLine,
                                      {open_doq, read_doq, close_doq});
    }
    ef_dshdr(header);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int v = doq::version(data, size);
    if (v < 0 || v > 2)
        __builtin_trap();
    doq::Header h;
    bool unusual = false;
    if (doq::parse_version_1(data, size, &h, &unusual)) {
        if (h.record_length < doq::kRecordBytesRead || h.bands() < 1)
            __builtin_trap();
        for (int f = 0; f < doq::kFieldCount; ++f)
            (void)h.text(static_cast<doq::Field>(f));
    }
    DatasetHeader *header = nullptr;
    ea_dshdr(&header);
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    if (doq::version_2_dataset(header, text, static_cast<int64_t>(size)) == 0 &&
        (header->HeaderOffset < 0 || header->HeaderOffset > static_cast<int64_t>(size) ||
         header->rasterinfo.NrOfBands < 1))
        __builtin_trap();
    ef_dshdr(header);
    if (v != 0)
        read_file(data, size, v);
    return 0;
}
