// Raw datasets mapped into memory: the whole data file, or a window of it, with the way a cell is
// fetched (in place, aligned, reversed, converted) worked out once at the open.

#include "kestrum/engine/raster_mmap.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/convtype.h"
#include "kestrum/util/numbers.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

const char *name_of(const DatasetHeader *h) {
    return h->DataFile ? h->DataFile : "";
}

// The mapping failure on the library's error stream (never a message box), then error 45.
int map_failed(const DatasetHeader *h, char *error) {
    // Takes over `error`, which may be null, and frees it, so callers hand in a heap string of
    // their own, as from strsave, or the one the mapping call gave them.
    KSS_error_vprintf("Kestrum: %s\n", error ? error : "");
    safe_free(error);
    return kss_error::cannot_mmap_dataset(name_of(h));
}

// Builds the handle without mapping anything: the view, its size and `data` stay zero until the
// caller fills them in. A `cell_type` of 0 keeps the file's own type, and null `bands` selects
// bands 0, 1, 2 and so on.
KssMmRaster *new_handle(const DatasetHeader *h, int32_t first_cell, int32_t cells,
                        const int32_t *bands, int32_t band_count, int32_t cell_type) {
    const RasterInfo &r = h->rasterinfo;
    auto *m = static_cast<KssMmRaster *>(malloc_or_die(sizeof(KssMmRaster)));
    std::memset(m, 0, sizeof *m);
    // The memset leaves 0 here, which is a valid descriptor number; -1 says that nothing is open.
    m->fmap = FMAP_FD{-1, -1};
    m->file_cell_type = r.CellType;
    m->cellsizeof = celltypesize(r.CellType);
    m->out_cell_type = cell_type != 0 ? cell_type : r.CellType;
    m->out_cellsizeof = celltypesize(m->out_cell_type);
    m->first_cell_nr = first_cell;
    m->nr_cells = cells;
    m->nr_bands = band_count;
    m->band_index = static_cast<int32_t *>(
        malloc_or_die(static_cast<uint32_t>(sizeof(int32_t) * (band_count > 0 ? band_count : 1))));
    for (int32_t i = 0; i < band_count; ++i)
        m->band_index[i] = bands ? bands[i] : i;
    m->file_name = strsave(name_of(h));
    // The strides follow the full line of the file, not the window asked for: 1000 cells of 2
    // bytes in 3 bands give 2000 bytes a band and 6000 a line, even for a window of 100 cells.
    m->bytes_per_band = int64_t{r.NrOfCellsPerLine} * m->cellsizeof;
    m->bytes_per_line = m->bytes_per_band * r.NrOfBands;
    // An offset of 514 with 4-byte cells leaves a remainder of 2 and gives MM_ALIGN; 512 leaves 0
    // and gives MM_IN_PLACE. A cell size of 0 is replaced by 1 to keep the division defined.
    m->access =
        h->HeaderOffset % (m->cellsizeof > 0 ? m->cellsizeof : 1) != 0 ? MM_ALIGN : MM_IN_PLACE;
    // Reversal takes the place of MM_ALIGN instead of adding to it, and is chosen only when the
    // caller names a cell type; with 0 the cells stay in the file's byte order.
    if (cell_type != 0 && m->cellsizeof > 1 && h->ByteOrder != byteorder())
        m->access = MM_REVERSE;
    // The sum relies on the values of the enumerators: MM_CONVERT has to be the distance from each
    // plain mode to its converting one.
    if (m->out_cell_type != m->file_cell_type)
        m->access += MM_CONVERT;
    // These modes work in two steps, so the window's cells need a place between them, still in the
    // file's type; hence the file's cell size and not the output's.
    if (m->access == MM_ALIGN_CONVERT || m->access == MM_REVERSE_CONVERT)
        m->convert_buffer =
            malloc_or_die(static_cast<uint32_t>(int64_t{cells > 0 ? cells : 1} * m->cellsizeof));
    return m;
}

// Releases memory only, so the view must have been unmapped before, or never mapped.
void free_handle(KssMmRaster *m) {
    safe_free(m->band_index);
    safe_free(m->file_name);
    safe_free(m->convert_buffer);
    safe_free(m);
}

// The bytes the header gives its data file; INT64_MAX when they pass the integers.
int64_t expected_size(const DatasetHeader *h) {
    const RasterInfo &r = h->rasterinfo;
    int64_t size = 0;
    // Each pair of counts is multiplied in 64 bits, and the product of the pairs is checked. 1000
    // lines of 2000 cells in 3 bands of 2 bytes, after a 512-byte header, give 12000512.
    if (__builtin_mul_overflow(int64_t{r.NrOfLines} * r.NrOfCellsPerLine,
                               int64_t{r.NrOfBands} * celltypesize(r.CellType), &size) ||
        __builtin_add_overflow(size, h->HeaderOffset, &size))
        return INT64_MAX;
    return size;
}

// A header offset before the file's start would put the cells before the mapping.
int negative_offset(const DatasetHeader *h) {
    return map_failed(h, strsave(("Header offset " + std::to_string(h->HeaderOffset) +
                                  " lies before the start of the data file")
                                     .c_str()));
}

int open_whole(KssMmRaster **out, const DatasetHeader *h, int32_t first_cell, int32_t cells,
               const int32_t *bands, int32_t band_count, int32_t cell_type, bool writable) {
    *out = nullptr;
    // The cells of such a header are the output of an algorithm, so there is no stored raster to
    // map.
    if (h->algorithm != nullptr)
        return kss_error::cannot_use_virtual_dataset(h->Name ? h->Name : name_of(h));
    if (h->HeaderOffset < 0)
        return negative_offset(h);
    struct stat st {};
    if (stat(name_of(h), &st) != 0)
        return kss_syserror::cannot_stat_file(name_of(h));
    const int64_t want = expected_size(h);
    // The expected size describes packed cells after a header, so only KSStorage is held to it. A
    // longer file is accepted; a size that overflowed to INT64_MAX ends here as too small.
    if (h->DataSetType == DataSetType_KSStorage && st.st_size < want)
        return kss_error::data_file_too_small(static_cast<long>(st.st_size),
                                              static_cast<long>(want));
    // The view size is kept in 32 bits, which limits a whole mapping to 4294967295 bytes, and a
    // mapping of no bytes cannot be made.
    if (st.st_size > int64_t{UINT32_MAX} || st.st_size <= 0) {
        char *error = strsave(st.st_size <= 0 ? "The data file is empty"
                                              : "The data file is too large to map whole");
        return map_failed(h, error);
    }
    KssMmRaster *m = new_handle(h, first_cell, cells, bands, band_count, cell_type);
    char *error = nullptr;
    m->view_size = static_cast<uint32_t>(st.st_size);
    m->view = ksm_fmap(name_of(h), writable ? "w" : "", m->view_size, 0, &m->fmap, &error);
    if (m->view == nullptr) {
        free_handle(m);
        return map_failed(h, error);
    }
    // The mapping starts at byte 0 of the file, so the header is stepped over here. `view` keeps
    // the base address, which the unmapping needs.
    m->data = static_cast<unsigned char *>(m->view) + h->HeaderOffset;
    *out = m;
    return 0;
}

} // namespace

extern "C" {

int KSS_raster_mmopen(KssMmRaster **handle, const DatasetHeader *header, int32_t first_cell,
                      int32_t cells, const int32_t *bands, int32_t band_count, int32_t cell_type) {
    return open_whole(handle, header, first_cell, cells, bands, band_count, cell_type, false);
}

int KSS_raster_mmopen_rw(KssMmRaster **handle, const DatasetHeader *header) {
    *handle = nullptr;
    const int32_t size = celltypesize(header->rasterinfo.CellType);
    // Written cells go straight into the mapping, so they must lie on their natural boundary:
    // offset 514 with 4-byte cells is refused. A header with an algorithm passes this test and
    // gets its own error from open_whole.
    if (header->algorithm == nullptr && size > 0 && header->HeaderOffset % size != 0)
        return kss_error::header_not_aligned(name_of(header),
                                             static_cast<int>(header->HeaderOffset));
    return open_whole(handle, header, 0, header->rasterinfo.NrOfCellsPerLine, nullptr,
                      header->rasterinfo.NrOfBands, 0, true);
}

int KSS_warp_raster_mmopen(KssMmRaster **handle, const DatasetHeader *header, int32_t first_cell,
                           int32_t cells, const int32_t *bands, int32_t band_count,
                           int32_t cell_type) {
    *handle = nullptr;
    if (header->algorithm != nullptr)
        return kss_error::cannot_use_virtual_dataset(header->Name ? header->Name : name_of(header));
    if (header->HeaderOffset < 0)
        return negative_offset(header);
    KssMmRaster *m = new_handle(header, first_cell, cells, bands, band_count, cell_type);
    const int64_t size = expected_size(header);
    char *error = nullptr;
    // A size beyond 32 bits, including the INT64_MAX of an overflow, skips the whole mapping and
    // goes on to the window below.
    if (size > 0 && size <= int64_t{UINT32_MAX}) {
        m->view_size = static_cast<uint32_t>(size);
        m->view = ksm_fmap(name_of(header), "", m->view_size, 0, &m->fmap, &error);
        if (m->view == nullptr) {
            // This failure is not reported, because a window is tried next; the descriptors go
            // back to -1 so that ksm_remap starts from an unopened state.
            safe_free(error);
            m->fmap = FMAP_FD{-1, -1};
        }
    }
    if (m->view == nullptr) {
        uint32_t low = 0, high = 0, actual = 0;
        m->view = ksm_remap(nullptr, &m->fmap, name_of(header), "r", 0, 0,
                            ksm_calculate_mmmap_size(), 0, &low, &high, &actual, &error);
        if (m->view == nullptr) {
            free_handle(m);
            return map_failed(header, error);
        }
        m->view_size = actual;
    }
    m->data = static_cast<unsigned char *>(m->view) + header->HeaderOffset;
    *handle = m;
    return 0;
}

int KSS_raster_mmremap(KssMmRaster *m, const DatasetHeader *header, uint32_t offset_low,
                       uint32_t offset_high, uint32_t size) {
    char *error = nullptr;
    uint32_t low = 0, high = 0, actual = 0;
    void *view = ksm_remap(m->view, &m->fmap, m->file_name, "r", offset_low, offset_high, size, 0,
                           &low, &high, &actual, &error);
    if (view == nullptr) {
        // The old view is no longer used after a failed move, so the fields that describe it are
        // cleared. The handle itself stays allocated until KSS_raster_mmclose.
        m->view = nullptr;
        m->data = nullptr;
        m->view_size = 0;
        std::memset(m->window, 0, sizeof m->window);
        std::string text = std::string(m->file_name) + "\n" + (error ? error : "");
        safe_free(error);
        return kss_error::cannot_open_file(text.c_str());
    }
    m->view = view;
    m->data = static_cast<unsigned char *>(view) + header->HeaderOffset;
    m->view_size = actual;
    // Records the window that ksm_remap reports, which is kept apart from the one requested.
    m->window[0] = low;
    m->window[1] = high;
    m->window[2] = actual;
    return 0;
}

int KSS_raster_mmclose(KssMmRaster **handle) {
    if (handle == nullptr || *handle == nullptr)
        return 0;
    KssMmRaster *m = *handle;
    char *error = nullptr;
    // When unmapping fails the handle is neither freed nor cleared, so the caller still holds it.
    // After a success the caller's pointer is null and a second close returns 0.
    if (!ksm_funmap(m->view, m->view_size, &m->fmap, 0, &error)) {
        std::string text = std::string(m->file_name) + "\n" + (error ? error : "");
        safe_free(error);
        return kss_error::cannot_unmap_dataset(text.c_str());
    }
    free_handle(m);
    *handle = nullptr;
    return 0;
}

// A null buffer means that cells can be used directly in the mapping. Otherwise it holds one line
// of the window in the output type: 256 cells of 4 bytes take 1024 bytes.
int KSS_raster_mmsetup_buf(const KssMmRaster *m, void **buffer) {
    *buffer = m->access == MM_IN_PLACE
                  ? nullptr
                  : malloc_or_die(static_cast<uint32_t>(int64_t{m->nr_cells > 0 ? m->nr_cells : 1} *
                                                        m->out_cellsizeof));
    return 0;
}

void KSS_raster_mmfree_buf(void **buffer) {
    safe_free(*buffer);
    *buffer = nullptr;
}

int KSS_raster_mmsetup_buf_array(const KssMmRaster *m, void ***buffers) {
    *buffers = static_cast<void **>(
        malloc_or_die(static_cast<uint32_t>(sizeof(void *) * (m->nr_bands > 0 ? m->nr_bands : 1))));
    for (int32_t i = 0; i < m->nr_bands; ++i)
        KSS_raster_mmsetup_buf(m, &(*buffers)[i]);
    return 0;
}

// Needs the handle for its band count, so it has to run before KSS_raster_mmclose frees that
// handle.
void KSS_raster_mmfree_buf_array(const KssMmRaster *m, void ***buffers) {
    if (*buffers == nullptr)
        return;
    for (int32_t i = 0; i < m->nr_bands; ++i)
        KSS_raster_mmfree_buf(&(*buffers)[i]);
    safe_free(*buffers);
    *buffers = nullptr;
}

} // extern "C"
