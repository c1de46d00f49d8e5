// A raster translator for the tests, serving two formats through TranslatorGetInfoEx:
//   "Test BIL" (".tbil;.tbl", read and write) and "Test BIP" (".tbip", read only).
// A file of either is a 16-byte header, "KTST", then little-endian 32-bit cells per line and
// lines, a 16-bit band count, the cell type and 'L' (interleaved by line) or 'P' (by pixel),
// followed by the cells. Any such file is claimed whatever its extension; every other file is not
// this plug-in's (169).
//
// TranslatorShutdown appends "shutdown" to the file named by KSM_TEST_TRANSLATOR_LOG. Opening an
// output whose name holds "refuse" fails.

#include "kestrum/engine/raster.h"
#include "kestrum/engine/rlseg.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Holds the header fields that follow "KTST", found at byte offsets 4, 8, 12, 14 and 15. A default
// Layout has zero bands, which read_layout would refuse.
struct Layout {
    uint32_t cells = 0, lines = 0;
    uint16_t bands = 0;
    uint8_t cell_type = 0;
    char interleave = 'L';
};

// Hung on handle->translator_data by either open and released by TranslatorCloseDataset. fd is -1
// until a file is open, which tells the close whether there is a descriptor to close.
struct State {
    int fd;
    Layout layout;
    int cell_size;
};

constexpr size_t kHeader = 16;

// Returns false for a file that cannot be opened, is shorter than the header or lacks the tag. *l
// may already be filled when the last check fails, so callers use it only after true.
bool read_layout(const char *file, Layout *l) {
    unsigned char h[kHeader];
    FILE *f = std::fopen(file, "rb");
    if (f == nullptr)
        return false;
    const bool ok = std::fread(h, 1, kHeader, f) == kHeader;
    std::fclose(f);
    if (!ok || std::memcmp(h, "KTST", 4) != 0)
        return false;
    std::memcpy(&l->cells, h + 4, 4);
    std::memcpy(&l->lines, h + 8, 4);
    std::memcpy(&l->bands, h + 12, 2);
    l->cell_type = h[14];
    l->interleave = static_cast<char>(h[15]);
    // A cell type without a positive size is refused here, because the offsets and read sizes are
    // multiples of that size.
    return celltypesize(l->cell_type) > 0 && (l->interleave == 'L' || l->interleave == 'P') &&
           l->bands > 0;
}

RasterTranslator *record(const char *description, const char *extensions, int mode) {
    RasterTranslator *t = nullptr;
    df_translator(&t);
    t->description = strsave(description);
    t->extensions = strsave(extensions);
    t->version = strsave("1.0");
    t->mode = mode;
    return t;
}

State *state_of(RasterHandle *h) {
    return static_cast<State *>(h->translator_data);
}

int64_t cell_offset(const State *s, int64_t line, int64_t band, int64_t cell) {
    const Layout &l = s->layout;
    if (l.interleave == 'L')
        return kHeader + ((line * l.bands + band) * l.cells + cell) * s->cell_size;
    return kHeader + ((line * l.cells + cell) * l.bands + band) * s->cell_size;
}

} // namespace

extern "C" {

int TranslatorGetInfoEx(RasterTranslator ***records) {
    // Two records and a null pointer. The count is not returned, so the null is what marks the end
    // of the list.
    auto **list = static_cast<RasterTranslator **>(malloc_or_die(3 * sizeof(RasterTranslator *)));
    list[0] = record("Test BIL", ".tbil;.tbl", TRANSLATOR_READ_WRITE);
    list[1] = record("Test BIP", ".tbip", TRANSLATOR_READ);
    list[2] = nullptr;
    *records = list;
    return 0;
}

// Only the file's content decides; the dataset header is left alone.
int TranslatorGetFileAttrs(DatasetHeader *, const char *file) {
    Layout l;
    return read_layout(file, &l) ? 0 : kss_error::raster_filetype_unknown();
}

int TranslatorGetDatasetHeader(DatasetHeader *h, const char *file) {
    Layout l;
    // The layout is checked before h is touched, so a refused file leaves the dataset header as it
    // was.
    if (!read_layout(file, &l))
        return kss_error::raster_filetype_unknown();
    RasterInfo &r = h->rasterinfo;
    r.NrOfCellsPerLine = static_cast<int32_t>(l.cells);
    r.NrOfLines = static_cast<int32_t>(l.lines);
    r.NrOfBands = l.bands;
    r.CellType = l.cell_type;
    r.CellSize = celltypesize(l.cell_type);
    // Band ids are the numbers from 1 as text, so three bands become "1", "2" and "3", while
    // cell_offset counts bands from 0.
    r.bandids = static_cast<BandId *>(malloc_or_die(sizeof(BandId) * l.bands));
    for (int b = 0; b < l.bands; ++b)
        r.bandids[b].Value = strsave(std::to_string(b + 1).c_str());
    h->ByteOrder = ByteOrder_LSBFirst;
    safe_free(h->DataFile);
    // Header and cells share one file, so the data file is the file itself;
    // TranslatorOpenDatasetRead opens it by this name.
    h->DataFile = strsave(file);
    return 0;
}

int TranslatorOpenDatasetRead(RasterHandle *handle, DatasetHeader *h) {
    auto *s = new State{-1, {}, 0};
    // Attached before anything can fail, so that TranslatorCloseDataset can still release the
    // state after an unsuccessful open.
    handle->translator_data = s;
    if (!read_layout(h->DataFile, &s->layout))
        return kss_error::raster_filetype_unknown();
    s->cell_size = celltypesize(s->layout.cell_type);
    s->fd = open(h->DataFile, O_RDONLY | O_CLOEXEC);
    return s->fd < 0 ? kss_error::cannot_open_file(h->DataFile) : 0;
}

int TranslatorReadLines(RasterHandle *handle, void **buffers, int32_t first_line, int32_t count) {
    State *s = state_of(handle);
    for (int32_t i = 0; i < count; ++i)
        for (int32_t k = 0; k < handle->nr_bands; ++k) {
            // Each band has its own buffer, in the order of the request; successive lines in it
            // lie nr_bytes_rqst bytes apart.
            auto *out = static_cast<unsigned char *>(buffers[k]) +
                        static_cast<size_t>(i) * static_cast<size_t>(handle->nr_bytes_rqst);
            for (int32_t c = 0; c < handle->nr_cells; ++c) {
                // band_index maps the k-th requested band to its place in the file. first_cell_nr
                // shifts only the file position; the output is packed from c = 0.
                const int64_t at = cell_offset(s, first_line + i, handle->band_index[k],
                                               handle->first_cell_nr + c);
                // pread takes its own offset, so no file position is carried between calls. Fewer
                // bytes than one cell, as at the end of a truncated file, count as a read error.
                if (pread(s->fd, out + static_cast<size_t>(c) * s->cell_size,
                          static_cast<size_t>(s->cell_size), at) != s->cell_size)
                    return kss_error::cannot_read_file(handle->file_name);
            }
        }
    return 0;
}

int TranslatorReadLinesEx(RasterHandle *handle, void **buffers, RasterLineSeg **segments,
                          int32_t first_line, int32_t count) {
    int rc = TranslatorReadLines(handle, buffers, first_line, count);
    // A caller that passes no segments gets the cells alone. Otherwise the segment spans the
    // request, so 100 cells give 0 to 99 whatever first_cell_nr is.
    if (rc == 0 && segments != nullptr)
        *segments = create_rlseg(nullptr, 0, handle->nr_cells - 1);
    return rc;
}

int TranslatorCloseDataset(RasterHandle *handle) {
    State *s = state_of(handle);
    // A handle without state is accepted: delete does nothing on null, and clearing
    // translator_data below makes a repeated close harmless.
    if (s != nullptr && s->fd >= 0)
        close(s->fd);
    delete s;
    handle->translator_data = nullptr;
    return 0;
}

int TranslatorOpenDatasetWrite(RasterHandle *handle, DatasetHeader *h) {
    // Null is tested first because strstr needs a string. Failing here happens before any state or
    // file is made.
    if (h->DataFile == nullptr || std::strstr(h->DataFile, "refuse") != nullptr)
        return kss_error::cannot_create_file(h->DataFile ? h->DataFile : "");
    const RasterInfo &r = h->rasterinfo;
    auto *s = new State{-1, {}, celltypesize(r.CellType)};
    // Output is 'L' whatever the dataset asks for, matching the order in which
    // TranslatorWriteLines puts out the bands.
    s->layout = {static_cast<uint32_t>(r.NrOfCellsPerLine), static_cast<uint32_t>(r.NrOfLines),
                 static_cast<uint16_t>(r.NrOfBands), static_cast<uint8_t>(r.CellType), 'L'};
    handle->translator_data = s;
    s->fd = open(h->DataFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (s->fd < 0)
        return kss_error::cannot_create_file(h->DataFile);
    unsigned char header[kHeader] = {'K', 'T', 'S', 'T'};
    std::memcpy(header + 4, &s->layout.cells, 4);
    std::memcpy(header + 8, &s->layout.lines, 4);
    std::memcpy(header + 12, &s->layout.bands, 2);
    header[14] = s->layout.cell_type;
    header[15] = 'L';
    // Writing the header leaves the file position at byte 16, where the first TranslatorWriteLines
    // call continues.
    return write(s->fd, header, kHeader) == ssize_t(kHeader)
               ? 0
               : kss_error::cannot_write_file(h->DataFile);
}

// No line number is passed, so lines land in the order of the calls. For each line, every band's
// cells go out in turn, which gives the layout cell_offset computes for 'L'.
int TranslatorWriteLines(RasterHandle *handle, void **buffers, int32_t count) {
    State *s = state_of(handle);
    const size_t bytes = size_t{s->layout.cells} * static_cast<size_t>(s->cell_size);
    for (int32_t i = 0; i < count; ++i)
        for (int b = 0; b < s->layout.bands; ++b)
            if (write(s->fd,
                      static_cast<unsigned char *>(buffers[b]) + static_cast<size_t>(i) * bytes,
                      bytes) != ssize_t(bytes))
                return kss_error::cannot_write_file(handle->file_name);
    return 0;
}

int TranslatorShutdown(void) {
    if (const char *log = getenv("KSM_TEST_TRANSLATOR_LOG")) {
        // Append mode keeps earlier entries, so each call adds one line that a test can count. A
        // log that cannot be opened is ignored.
        if (FILE *f = std::fopen(log, "a")) {
            std::fputs("shutdown\n", f);
            std::fclose(f);
        }
    }
    return 0;
}

} // extern "C"
