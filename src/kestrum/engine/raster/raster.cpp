// Opening raster datasets for reading and writing, closing them, and writing lines.

#include "kestrum/engine/raster.h"

#include "block_cache.h"
#include "raster_internal.h"

#include "kestrum/engine/mmvds.h"

#include "kestrum/coords/world_file_header.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/fd_io.h"
#include "kestrum/platform/file_io.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/whole_file.h"
#include "kestrum/util/convtype.h"
#include "kestrum/util/numbers.h"
#include "kestrum/util/world_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace kestrum::engine;

namespace {

constexpr int64_t kAImageHeader = 52;
constexpr int64_t kGeoScanHeader = 256;

const char *raster_name_of(const RasterHandle *h) {
    return h->file_name ? h->file_name : "";
}

// A band name as a number, read as atoi does but without overflowing.
int32_t raster_band_number(const char *text) {
    long v = text ? std::strtol(text, nullptr, 10) : 0;
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int32_t>(v);
}

bool is_raw(int32_t type) {
    return type == DataSetType_KSStorage || type == DataSetType_IFUT ||
           type == DataSetType_AImage || type == DataSetType_GeoScanMk2;
}

// Bytes a band line takes in the file of each raw layout.
int64_t band_line_bytes(int32_t type, int64_t cells, int64_t cell_size) {
    int64_t bytes = cells * cell_size;
    if (type == DataSetType_IFUT)
        bytes = ((bytes < 512 ? 512 : bytes) + 3) & ~int64_t{3};
    return bytes;
}

// The geometry of the file and of the window, checked against each other so that no reader
// goes outside its buffers, whatever the header says.
int set_geometry(RasterHandle *h, const DatasetHeader *header) {
    const RasterInfo &r = header->rasterinfo;
    const int32_t type = header->DataSetType;
    h->cells_per_line = r.NrOfCellsPerLine;
    h->bands_per_line = r.NrOfBands;
    if (h->first_line_nr < 0 || h->nr_lines < 0 ||
        int64_t{h->first_line_nr} + h->nr_lines > int64_t{r.NrOfLines})
        return kss_error::lines_outside_dataset();
    if (h->first_cell_nr < 0 || h->nr_cells < 0 ||
        int64_t{h->first_cell_nr} + h->nr_cells > int64_t{r.NrOfCellsPerLine})
        return kss_error::cells_outside_dataset();
    if (r.NrOfBands < 0)
        return kss_error::invalid_band_number();
    for (int32_t k = 0; k < h->nr_bands; ++k)
        if (h->band_index[k] >= r.NrOfBands)
            return kss_error::invalid_band_number();
    const int64_t bytes = int64_t{h->nr_cells} * h->cellsizeof;
    const int64_t band_bytes = band_line_bytes(type, r.NrOfCellsPerLine, h->cellsizeof);
    if (bytes > INT32_MAX || band_bytes > INT64_MAX / (int64_t{r.NrOfBands} + 1))
        return kss_error::cannot_allocate(INT32_MAX);
    h->nr_bytes_rqst = static_cast<int32_t>(bytes);
    h->bytes_per_band = band_bytes;
    h->bytes_per_line = band_bytes * r.NrOfBands;
    switch (type) {
    case DataSetType_IFUT:
        h->header_offset = (int64_t{r.NrOfBands} + 1) * band_bytes;
        break;
    case DataSetType_AImage:
        h->header_offset = kAImageHeader;
        break;
    case DataSetType_GeoScanMk2:
        h->header_offset = kGeoScanHeader;
        break;
    default:
        h->header_offset = header->HeaderOffset;
        break;
    }
    return 0;
}

// The scratch line of the handle: a whole file line for AImage, the window's band lines (plus
// the part-words at both ends for IFUT) for the others.
int alloc_line_buffer(RasterHandle *h, int32_t type) {
    int64_t size = int64_t{h->nr_bytes_rqst} * (h->nr_bands > 0 ? h->nr_bands : 1);
    if (type == DataSetType_AImage)
        size = h->bytes_per_line;
    else if (type == DataSetType_IFUT)
        size = h->nr_bytes_rqst + 8;
    if (size <= 0)
        size = 1;
    if (size > INT32_MAX || (h->line_buffer = std::calloc(1, static_cast<size_t>(size))) == nullptr)
        return kss_error::cannot_allocate(size > INT32_MAX ? INT32_MAX : static_cast<int>(size));
    return 0;
}

int missing_entry(const RasterTranslator *t, const char *entry) {
    return kss_error::library_symbol_error(t && t->dll ? t->dll : "", entry);
}

int open_translated(RasterHandle *h, DatasetHeader *header) {
    RasterTranslator *t = header->rasterinfo.translator;
    if (int rc = ksm_raster_load_symbols(t))
        return rc;
    if (t->ReadLines == nullptr)
        return missing_entry(t, "TranslatorReadLines");
    h->read_lines = t->ReadLines;
    h->read_lines_ex = t->ReadLinesEx;
    h->translator = t;
    if (TranslatorGetCaps(header) & 1) {
        if (t->OpenDatasetReadResample == nullptr)
            return missing_entry(t, "TranslatorOpenDatasetReadResample");
        DatasetHeader *real = header->rasterinfo.dshdr ? header->rasterinfo.dshdr : header;
        return t->OpenDatasetReadResample(h, real, header);
    }
    if (t->OpenDatasetRead == nullptr)
        return missing_entry(t, "TranslatorOpenDatasetRead");
    return t->OpenDatasetRead(h, header);
}

// One band line of a raw output at its place in the new data file.
bool write_at(RasterHandle *h, const void *buffer, size_t size, int64_t offset) {
    if (offset < 0 || h->replacement == nullptr ||
        !h->replacement->write_at(buffer, size, uint64_t(offset)))
        return false;
    h->written_end = std::max(h->written_end, offset + static_cast<int64_t>(size));
    return true;
}

// The new data file of a raw output: in place when its last line was written, else removed.
// The descriptor in the handle is the replacement's, which closes it.
int finish_raw_output(RasterHandle *h) {
    kestrum::FileReplacement *r = h->replacement;
    h->replacement = nullptr;
    // Line writers advance the position past every line, also over bands they leave alone;
    // writers by place reach the end with the last line's last band; writers on the handle's
    // descriptor (the import framework) grow the file to its end.
    const int64_t end = h->header_offset + int64_t{h->nr_lines} * h->bytes_per_line;
    struct stat st {};
    const int64_t size = r->fd() >= 0 && fstat(r->fd(), &st) == 0 ? int64_t{st.st_size} : 0;
    const bool complete =
        !r->temporary().empty() && std::max({h->written_end, h->write_position, size}) >= end;
    int rc = 0;
    if (!complete || !r->commit()) {
        r->abandon();
        errno = r->error() ? r->error() : errno;
        rc = r->error() ? kss_syserror::cannot_write_file(raster_name_of(h))
                        : kss_error::cannot_write_file(raster_name_of(h));
    }
    delete r;
    return rc;
}

// A failed write is error 5 with the file's name and the system's reason; the descriptor, band
// and sizes are a developer's, kept in the debug log (KSM_DEBUG_LOGFILE) and out of what the user
// reads.
int write_failed(const RasterHandle *h, int line, int32_t band, int32_t count) {
    KSM_debug_log_printf("md%s %d: o_fd=%d\nband_nr:%d, line_count:%d,nr_cells:%d,cellsizeof:%d\n",
                         "raster", line, h->fd, static_cast<int>(band), static_cast<int>(count),
                         static_cast<int>(h->nr_cells), static_cast<int>(h->cellsizeof));
    // The system's reason (a full disk's "No space left on device") follows the file's name.
    if (const int reason = h->replacement ? h->replacement->error() : 0; reason != 0) {
        errno = reason;
        return kss_syserror::cannot_write_file(raster_name_of(h));
    }
    return kss_error::cannot_write_file(raster_name_of(h));
}

bool is_raw_text(const char *s) {
    return s != nullptr && KSS_strcasecmp(s, "RAW") == 0;
}

// The lines of a header that carries an algorithm, each band's line at its place in the caller's
// buffers.
int read_virtual_lines(RasterHandle *h, void **buffers, int32_t first_line, int32_t count) {
    std::vector<void *> lines(static_cast<size_t>(h->nr_bands));
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t k = 0; k < h->nr_bands; ++k)
            lines[static_cast<size_t>(k)] =
                static_cast<unsigned char *>(buffers[k]) +
                static_cast<size_t>(i) * static_cast<size_t>(h->nr_bytes_rqst);
        if (int rc =
                vds_mmread(h->vds, lines.data(), nullptr, first_line + i - h->first_line_nr, 0))
            return rc;
    }
    return 0;
}

} // namespace

extern "C" {

int eo_raster(RasterHandle *h, DatasetHeader *header, int32_t first_line, int32_t lines,
              int32_t first_cell, int32_t cells, int32_t band_mode, int32_t band_count,
              char **band_names) {
    if (header == nullptr)
        return kss_error::null_dataset_header();
    if (header->ByteOrder == ByteOrder_None)
        return kss_error::bad_byte_order();
    h->fd = -1;
    h->dshdr = header;
    h->file_name = header->DataFile;
    h->want_mask = 0;
    h->ahead_line = h->ahead_step = h->ahead_until = 0;
    h->first_line_nr = first_line;
    h->nr_lines = lines;
    h->first_cell_nr = first_cell;
    h->nr_cells = cells;
    h->band_mode = band_mode;
    h->nr_bands = band_count > 0 ? band_count : 0;
    h->band_index = static_cast<int32_t *>(
        malloc_or_die(static_cast<uint32_t>(sizeof(int32_t)) * static_cast<uint32_t>(h->nr_bands)));
    for (int32_t k = 0; k < h->nr_bands; ++k) {
        if (band_mode == 1 || k == 0) {
            int32_t n = raster_band_number(band_names ? band_names[k] : nullptr);
            h->band_index[k] = n > 0 ? n - 1 : 0;
        } else {
            h->band_index[k] = h->band_index[0] + k;
        }
        if (band_mode == 1 && k > 0 && h->band_index[k] < h->band_index[k - 1])
            return kss_error::raster_request_not_ascending();
    }
    const RasterInfo &r = header->rasterinfo;
    h->cellsizeof = celltypesize(r.CellType);
    std::memset(h->null_value, 0, sizeof h->null_value);
    if (r.null_value_set && h->cellsizeof > 0)
        convtype1(&r.NullCellValue, CellType_IEEE8ByteReal, h->null_value, r.CellType);
    h->swap = h->cellsizeof > 1 && header->ByteOrder != byteorder() ? 1 : 0;
    const int32_t type = header->DataSetType;
    if (header->algorithm != nullptr) {
        // Read through the line reader as the algorithm's output.
        const int64_t bytes = int64_t{cells} * h->cellsizeof;
        if (cells < 0 || bytes > INT32_MAX)
            return kss_error::cells_outside_dataset();
        h->nr_bytes_rqst = static_cast<int32_t>(bytes);
        h->read_lines = read_virtual_lines;
        h->lines_only = 1;
        return vds_mmopen(&h->vds, header, first_line, lines, first_cell, cells, h->band_index,
                          h->nr_bands, r.CellType);
    }
    if (!is_raw(type) && type != DataSetType_Translated)
        return kss_error::invalid_file_type((" " + std::to_string(type)).c_str());
    if (int rc = set_geometry(h, header))
        return rc;
    if (int rc = alloc_line_buffer(h, type))
        return rc;
    if (type == DataSetType_Translated)
        return open_translated(h, header);
    h->read_lines = raw_reader(type, band_mode, h->swap != 0);
    if (type == DataSetType_IFUT)
        h->word_swap = ifut_word_swap(h->cellsizeof);
    h->fd = ksm_open(header->DataFile ? header->DataFile : "", O_RDONLY | O_CLOEXEC, 0);
    if (h->fd < 0) {
        h->fd = -1;
        return kss_error::cannot_open_file(raster_name_of(h));
    }
    if (type == DataSetType_KSStorage || type == DataSetType_GeoScanMk2)
        h->block_source = blocks::source_for(h->fd);
    return 0;
}

int ec_raster(RasterHandle *h) {
    if (h == nullptr)
        return 0;
    safe_free(h->band_index);
    h->band_index = nullptr;
    std::free(h->line_buffer);
    h->line_buffer = nullptr;
    free_point_cache(h);
    blocks::release(static_cast<blocks::Source *>(h->block_source));
    h->block_source = nullptr;
    vds_mmclose(&h->vds);
    // A translator that writes its raw data through the raster writer finds the new data file
    // in place when it closes, and the replacement's descriptor gone.
    int rc = 0;
    if (h->replacement != nullptr) {
        rc = finish_raw_output(h);
        h->fd = -1;
    }
    if (h->translator != nullptr) {
        RasterTranslator *t = h->translator;
        if (t->library == nullptr)
            rc = kss_error::cannot_close_file(
                ("Internal error : no translator raster functions present to close dataset " +
                 std::string(raster_name_of(h)) + ".")
                    .c_str());
        else if (t->CloseDataset == nullptr)
            rc = missing_entry(t, "TranslatorCloseDataset");
        else if (const int closed = t->CloseDataset(h); rc == 0)
            rc = closed;
        h->translator_data = nullptr;
        h->translator = nullptr;
    } else if (h->dshdr != nullptr && h->fd >= 0) {
        if (close(h->fd) != 0)
            rc = kss_syserror::cannot_close_file(raster_name_of(h));
    }
    h->fd = -1;
    h->dshdr = nullptr;
    return rc;
}

int eow_raster(RasterHandle *h, DatasetHeader *header) {
    h->fd = -1;
    if (header == nullptr)
        return kss_error::null_dataset_header();
    const RasterInfo &r = header->rasterinfo;
    std::free(h->line_buffer);
    h->line_buffer = nullptr;
    h->dshdr = header;
    h->file_name = header->DataFile;
    h->nr_bands = r.NrOfBands > 0 ? r.NrOfBands : 1;
    h->nr_lines = r.NrOfLines;
    h->nr_cells = r.NrOfCellsPerLine;
    h->cellsizeof = celltypesize(r.CellType);
    h->cells_per_line = r.NrOfCellsPerLine;
    h->bands_per_line = h->nr_bands;
    h->bytes_per_band = int64_t{r.NrOfCellsPerLine} * h->cellsizeof;
    h->bytes_per_line = h->bytes_per_band * h->nr_bands;
    h->header_offset = header->HeaderOffset > 0 ? header->HeaderOffset : 0;
    h->write_position = h->header_offset;
    const int32_t type = header->DataSetType;
    if (is_raw(type)) {
        // The new data go beside the old file, which stays whole until they are complete.
        const char *file = header->DataFile ? header->DataFile : "";
        delete h->replacement;
        h->replacement = new kestrum::FileReplacement;
        h->written_end = 0;
        if (!h->replacement->begin(file)) {
            errno = h->replacement->error();
            delete h->replacement;
            h->replacement = nullptr;
            return kss_syserror::cannot_create_file(file);
        }
        h->fd = h->replacement->fd();
        return 0;
    }
    if (type != DataSetType_Translated)
        return kss_syserror::raster_filetype_unknown();
    RasterTranslator *t = r.translator;
    if (t == nullptr || ksm_raster_load_symbols(t) != 0)
        return kss_error::invalid_file_type(
            "Could not load raster translator functions to write dataset");
    if (t->OpenDatasetWrite == nullptr)
        return missing_entry(t, "TranslatorOpenDatasetWrite");
    // Found by the data file's name before the plug-in opens the output: a plug-in may add the
    // format's extension to it.
    std::string world_file;
    // The world file that the writing replaces, kept to be put back when the plug-in refuses the
    // output: the image it belongs to is still there.
    std::string replaced_world_file, replaced_text;
    const CoordSpace &space = header->coordspace;
    if (h->write_options.world_file && !is_raw_text(space.projection) &&
        !is_raw_text(space.datum) && space.coordinate_type != CoordSys_RAW) {
        const char *image = ksm_world_file_image(header);
        char *found = nullptr;
        if (image && KSM_check_for_world_file(&found, image, t->extensions) == 0 &&
            kestrum::read_whole_file(found, replaced_text, 64 * 1024))
            replaced_world_file = found;
        safe_free(found);
        if (int rc = KSM_write_world_file_for_dshdr(header))
            return rc;
        if (image && KSM_check_for_world_file(&found, image, t->extensions) == 0)
            world_file = found;
        safe_free(found);
    }
    h->translator = t;
    int rc = t->OpenDatasetWrite(h, header);
    if (rc != 0) {
        h->translator = nullptr;
        h->translator_data = nullptr;
        if (!world_file.empty() && world_file == replaced_world_file)
            (void)kestrum::replace_file(world_file.c_str(), replaced_text);
        else if (!world_file.empty())
            unlink(world_file.c_str());
    }
    return rc;
}

int ep_raster(RasterHandle *h, void **buffers, int32_t count) {
    const DatasetHeader *header = h->dshdr;
    if (header != nullptr && header->DataSetType == DataSetType_Translated) {
        RasterTranslator *t = header->rasterinfo.translator;
        if (t == nullptr || ksm_raster_load_symbols(t) != 0) {
            KSS_error_vprintf("Error loading raster translator functions [%s]\n",
                              t && t->description ? t->description : "");
            return kss_error::invalid_file_type("Could not load raster translator functions");
        }
        if (t->WriteLines == nullptr)
            return missing_entry(t, "TranslatorWriteLines");
        return t->WriteLines(h, buffers, count);
    }
    const auto bytes = static_cast<size_t>(h->bytes_per_band);
    if (h->nr_bands == 1) {
        // The lines lie one after another in the buffer as in the file: one write.
        if (count > 0 && !write_at(h, buffers[0], bytes * size_t(count), h->write_position))
            return write_failed(h, __LINE__, 0, count);
        h->write_position += h->bytes_per_band * std::max(count, 0);
        return 0;
    }
    // The bands of a line lie one after another in the file: gathered, they take one write.
    thread_local std::vector<unsigned char> gathered;
    gathered.resize(bytes * static_cast<size_t>(h->nr_bands));
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t b = 0; b < h->nr_bands; ++b)
            std::memcpy(gathered.data() + size_t(b) * bytes,
                        static_cast<const unsigned char *>(buffers[b]) + size_t(i) * bytes, bytes);
        if (!write_at(h, gathered.data(), gathered.size(), h->write_position))
            return write_failed(h, __LINE__, 0, count);
        h->write_position += static_cast<int64_t>(gathered.size());
    }
    return 0;
}

int ep_raster_1band(RasterHandle *h, const void *buffer, int32_t count, int32_t band) {
    if (band < 0 || band >= h->nr_bands)
        return kss_error::invalid_band_number();
    const auto bytes = static_cast<size_t>(h->bytes_per_band);
    for (int32_t i = 0; i < count; ++i) {
        const auto *line = static_cast<const unsigned char *>(buffer) + size_t(i) * bytes;
        if (!write_at(h, line, bytes, h->write_position + band * h->bytes_per_band))
            return write_failed(h, __LINE__, band, count);
        h->write_position += h->bytes_per_line;
    }
    return 0;
}

int ep_raster_1band_1line(RasterHandle *h, const void *buffer, int32_t band, int32_t line) {
    if (band < 0 || band >= h->nr_bands)
        return kss_error::invalid_band_number();
    if (line < 0)
        return kss_error::cannot_seek_file(raster_name_of(h));
    const int64_t offset =
        h->header_offset + (int64_t{band} + int64_t{line} * h->nr_bands) * h->bytes_per_band;
    if (!write_at(h, buffer, static_cast<size_t>(h->bytes_per_band), offset))
        return write_failed(h, __LINE__, band, 1);
    return 0;
}

int ep_seek_raster(RasterHandle *h, void **buffers, int32_t count, int64_t offset) {
    if (h->dshdr == nullptr || !is_raw(h->dshdr->DataSetType) || offset < 0)
        return kss_error::cannot_seek_file(raster_name_of(h));
    h->write_position = offset;
    return ep_raster(h, buffers, count);
}

} // extern "C"
