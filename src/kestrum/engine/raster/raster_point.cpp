// Single-cell reads of a raster dataset: straight from the file where the storage allows it,
// else from a block of lines read through the handle, and through a list of the 64 cells read
// last. Reads that keep a list also keep the few band lines of the file they read last, so that
// cells near each other (a pointer moving, a cell's neighbours) cost no file read each.

#include "kestrum/engine/raster_point.h"

#include "raster_internal.h"

#include "kestrum/engine/raster.h"
#include "kestrum/engine/rlseg.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/fd_io.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/convtype.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Slot numbers are stored in int8_t links with -1 as the end mark, so this count cannot go beyond
// 128.
constexpr int32_t kMaxEntries = 64;
// Tied to the shift in bucket_of, which yields 6 bits, that is 0 to 63; the two have to change
// together.
constexpr size_t kBuckets = 64;
constexpr int32_t kBlockCells = 256;
constexpr int32_t kBlockLines = 4;

// One band of one line of the file, as stored (byte order of the file).
struct Row {
    int32_t line = -1, band = -1;
    std::vector<unsigned char> bytes;
};

// Serves twice: a band line longer than 8388608 bytes is not kept at all, and the same figure
// divided by the line length sets how many lines are kept.
constexpr size_t kRowBytesLimit = size_t{8} << 20;

uint64_t row_key(int32_t line, int32_t band) {
    return uint64_t{static_cast<uint32_t>(line)} << 32 | static_cast<uint32_t>(band);
}

// Belongs to one handle through its `point_cache` pointer, is created by the first cached read and
// goes with free_point_cache. It holds three separate stores: single cells, whole band lines and
// one decoded block. It outlives the close and open that reopen does on the handle.
struct PointCache {
    // The cells read last: key (line and cell), null flag and, in `values`, the cell's bands one
    // after the other. The entries are chained from the most to the least recently read (the
    // last one is replaced) and found through a hash of their keys.
    int32_t entries = 0;
    // One slot number indexes the keys, null flags, use links and bucket links, and also the
    // cell's place in `values`. Slots from `entries` upwards are in no chain yet.
    uint64_t keys[kMaxEntries] = {};
    uint8_t null_flags[kMaxEntries] = {};
    int8_t newer[kMaxEntries] = {}, older[kMaxEntries] = {}; // -1: none
    int8_t newest = -1, oldest = -1;
    int8_t bucket_next[kMaxEntries] = {}; // -1: end of the bucket's chain
    int8_t buckets[kBuckets];
    std::vector<unsigned char> values;
    std::vector<void *> slots; // one entry's values, band by band
    std::vector<Row> rows;     // band lines of the file read last, replaced in turn
    std::unordered_map<uint64_t, size_t> row_index;
    // Only a hint: the row may have been refilled or dropped since, so its line and band are
    // compared before it is used.
    std::vector<size_t> last_row; // per band of the handle: the row it was read from last
    size_t next_row = 0;
    bool rows_failed = false; // a whole line could not be read: cell by cell from then on
    int32_t block_cells = kBlockCells;
    int32_t block_lines = kBlockLines;
    std::vector<std::vector<unsigned char>> block_bands;
    std::vector<uint8_t> block_mask;
    bool has_block = false;

    // Zero would name slot 0, so empty buckets have to be set to -1 before the first lookup.
    PointCache() { std::fill(std::begin(buckets), std::end(buckets), int8_t{-1}); }

    static size_t bucket_of(uint64_t key) {
        // The multiplication carries differences in the low bits, such as neighbouring cells, up
        // into the top 6 bits that the shift keeps. Key 1 lands in bucket 39 and key 2 in bucket
        // 15.
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 58); // 64 buckets
    }
    int32_t find(uint64_t key) const {
        for (int8_t i = buckets[bucket_of(key)]; i >= 0; i = bucket_next[i])
            if (keys[i] == key)
                return i;
        return -1;
    }
    // Walks with a pointer to the link itself, so the head of a bucket and a later member are
    // removed alike. A slot that is not in its bucket is left alone; this happens when a slot
    // emptied by a failed read is replaced once more.
    void unlink_key(int32_t slot) {
        int8_t *link = &buckets[bucket_of(keys[slot])];
        while (*link >= 0 && *link != slot)
            link = &bucket_next[*link];
        if (*link == slot)
            *link = bucket_next[slot];
    }
    // The slot must not be in a bucket already, since its old `bucket_next` is overwritten.
    void link_key(int32_t slot, uint64_t key) {
        keys[slot] = key;
        int8_t &head = buckets[bucket_of(key)];
        bucket_next[slot] = head;
        head = static_cast<int8_t>(slot);
    }
    // Joins the neighbours and moves `newest` or `oldest` when the slot stood at an end. The
    // slot's own links keep their old values, so make_newest or make_oldest must follow before the
    // chain is complete again.
    void unlink_use(int32_t slot) {
        if (newer[slot] >= 0)
            older[newer[slot]] = older[slot];
        else
            newest = older[slot];
        if (older[slot] >= 0)
            newer[older[slot]] = newer[slot];
        else
            oldest = newer[slot];
    }
    void make_oldest(int32_t slot) {
        older[slot] = -1;
        newer[slot] = oldest;
        if (oldest >= 0)
            older[oldest] = static_cast<int8_t>(slot);
        oldest = static_cast<int8_t>(slot);
        // In an empty chain the single slot is both ends.
        if (newest < 0)
            newest = static_cast<int8_t>(slot);
    }
    void make_newest(int32_t slot) {
        newer[slot] = -1;
        older[slot] = newest;
        if (newest >= 0)
            newer[newest] = static_cast<int8_t>(slot);
        newest = static_cast<int8_t>(slot);
        if (oldest < 0)
            oldest = static_cast<int8_t>(slot);
    }
};

PointCache *cache_of(RasterHandle *h) {
    return static_cast<PointCache *>(h->point_cache);
}

std::string file_of(const RasterHandle *h) {
    return h->file_name ? h->file_name : "";
}

// The window is the one of the latest open, so after read_block it covers just the block and not
// the dataset.
bool inside_window(const RasterHandle *h, int32_t line, int32_t cell) {
    return line >= h->first_line_nr && line < h->first_line_nr + h->nr_lines &&
           cell >= h->first_cell_nr && cell < h->first_cell_nr + h->nr_cells;
}

// The band line of the file that holds (line, band), read whole when not kept already; null when
// the line cannot be read whole (a short file), the caller then reads the cell alone.
const Row *file_row(RasterHandle *h, PointCache *p, int32_t line, int32_t band) {
    const int32_t cells = h->dshdr->rasterinfo.NrOfCellsPerLine;
    const size_t length = static_cast<size_t>(cells) * static_cast<size_t>(h->cellsizeof);
    // A length of 0 must leave here, because the capacity below divides by it.
    if (p->rows_failed || length == 0 || length > kRowBytesLimit)
        return nullptr;
    const uint64_t key = row_key(line, band);
    if (auto found = p->row_index.find(key); found != p->row_index.end())
        return &p->rows[found->second];
    // At least three lines of every band (a cell and its neighbours), more within the limit.
    const size_t capacity =
        std::max<size_t>(3 * static_cast<size_t>(h->nr_bands) + 4, kRowBytesLimit / length);
    // With one band of 20000 bytes a line, the capacity is the larger of 7 and 8388608 / 20000 =
    // 419. Rows are added one by one up to that number. Adding one can move the others, so a
    // returned pointer holds only until the next call.
    if (p->rows.size() < capacity) {
        p->next_row = p->rows.size();
        p->rows.emplace_back();
    }
    const size_t at = p->next_row;
    // Once all rows exist, this goes round them in order, so the row filled longest ago is
    // replaced, whether or not it was used lately.
    p->next_row = (at + 1) % capacity;
    Row &row = p->rows[at];
    // The old key is removed and the row marked empty before its bytes are overwritten; otherwise
    // a lookup could find the old line with new contents.
    if (row.line >= 0)
        p->row_index.erase(row_key(row.line, row.band));
    row.line = row.band = -1;
    row.bytes.resize(length);
    const int64_t offset =
        h->header_offset + int64_t{line} * h->bytes_per_line + int64_t{band} * h->bytes_per_band;
    if (!kestrum::fdio::pread_full(h->fd, row.bytes.data(), length,
                                   static_cast<uint64_t>(offset))) {
        // Clearing the rows also makes every hint in `last_row` fail its bounds check. The flag is
        // not reset, so later reads through this cache don't try whole lines again.
        p->rows_failed = true;
        p->rows.clear();
        p->row_index.clear();
        return nullptr;
    }
    row.line = line;
    row.band = band;
    // Entered in the index only now that the bytes have been read in full.
    p->row_index.emplace(key, at);
    return &row;
}

// 0, 6 when the storage cannot be read cell by cell, or a read error.
int direct_read(RasterHandle *h, void **values, int32_t line, int32_t cell) {
    const int32_t size = h->cellsizeof;
    // A cell outside the window counts as a successful read of the null value, without touching
    // the file.
    if (!inside_window(h, line, cell)) {
        for (int32_t k = 0; k < h->nr_bands; ++k)
            std::memcpy(values[k], h->null_value, static_cast<size_t>(size));
        return 0;
    }
    if (h->translator != nullptr) {
        auto *t = h->translator;
        return t->ReadPoint ? t->ReadPoint(h, values, line, cell) : KSS_ERR_CANNOT_SEEK_FILE;
    }
    const int32_t type = h->dshdr ? h->dshdr->DataSetType : 0;
    // Returning this code makes eg_raster_point_ex set `lines_only` and go through the line reader
    // from then on.
    if (h->fd < 0 || type == DataSetType_AImage)
        return KSS_ERR_CANNOT_SEEK_FILE;
    PointCache *p = cache_of(h);
    // Kept rows hold bytes in file order, so layouts with reordered words are left to the cell
    // reads below.
    if (p != nullptr && h->word_swap == nullptr && h->dshdr != nullptr &&
        cell < h->dshdr->rasterinfo.NrOfCellsPerLine) {
        int32_t k = 0;
        p->last_row.resize(static_cast<size_t>(h->nr_bands), 0);
        for (; k < h->nr_bands; ++k) {
            const int32_t band = h->band_index[k];
            size_t &last = p->last_row[static_cast<size_t>(k)];
            // The row used last for this band is tried first, which saves the hash lookup while
            // reads stay on one line.
            const Row *row =
                last < p->rows.size() && p->rows[last].line == line && p->rows[last].band == band
                    ? &p->rows[last]
                    : file_row(h, p, line, band);
            if (row == nullptr)
                break;
            last = static_cast<size_t>(row - p->rows.data());
            std::memcpy(values[k], row->bytes.data() + static_cast<size_t>(cell) * size,
                        static_cast<size_t>(size));
            // Swapped in the caller's buffer and not in the row, which has to stay as stored for
            // later reads.
            if (h->swap)
                swap_bytes(values[k], 1, size);
        }
        // A smaller `k` means that a band line could not be had; all bands are then read again
        // below, including those already copied.
        if (k == h->nr_bands)
            return 0;
    }
    for (int32_t k = 0; k < h->nr_bands; ++k) {
        int64_t offset = h->header_offset + int64_t{line} * h->bytes_per_line +
                         int64_t{h->band_index[k]} * h->bytes_per_band + int64_t{cell} * size;
        // Cells lie in reverse order within each 4-byte word. For 1-byte cells, offset 265 is in
        // word 264 and becomes 264 + 3 - 1 = 266; for 2-byte cells, offset 264 becomes 264 + 2 - 0
        // = 266.
        if (h->word_swap != nullptr && (size == 1 || size == 2)) {
            const int64_t word = offset & ~int64_t{3};
            offset = size == 1 ? word + 3 - (offset - word) : word + 2 - (offset - word);
        }
        if (!kestrum::fdio::pread_full(h->fd, values[k], static_cast<size_t>(size),
                                       static_cast<uint64_t>(offset)))
            return kss_syserror::cannot_read_file(file_of(h).c_str());
        if (h->swap)
            swap_bytes(values[k], 1, size);
    }
    return 0;
}

// Numbers the bands from 1, because eo_raster subtracts 1 from each name. The returned pointers go
// into `texts`, which the caller must keep alive and unchanged while they are in use.
std::vector<char *> band_names(const DatasetHeader *header, std::vector<std::string> &texts) {
    const int32_t bands = header->rasterinfo.NrOfBands;
    texts.clear();
    for (int32_t b = 1; b <= bands; ++b)
        texts.push_back(std::to_string(b));
    // Pointers are taken in a second pass, since a growing `texts` can move its strings.
    std::vector<char *> names;
    for (std::string &t : texts)
        names.push_back(t.data());
    return names;
}

// Closes the handle and opens it again on another window with all bands. The caller passes the
// header in because ec_raster clears the one in the handle.
int reopen(RasterHandle *h, DatasetHeader *header, int32_t first_line, int32_t lines,
           int32_t first_cell, int32_t cells) {
    const uint8_t lines_only = h->lines_only, want_mask = h->want_mask;
    void *cache = h->point_cache;
    // ec_raster frees whatever cache it finds, so the cache is detached for the close and put back
    // afterwards, also when the open fails.
    h->point_cache = nullptr;
    ec_raster(h);
    std::vector<std::string> texts;
    std::vector<char *> names = band_names(header, texts);
    const int rc = eo_raster(h, header, first_line, lines, first_cell, cells, 1,
                             static_cast<int32_t>(names.size()), names.data());
    h->point_cache = cache;
    // eo_raster sets `want_mask` to 0 and would lose the caller's choice; `lines_only` is carried
    // over so that direct reads are not tried again.
    h->lines_only = lines_only;
    h->want_mask = want_mask;
    return rc;
}

void from_block(RasterHandle *h, PointCache *p, void **values, uint8_t *null_flag, int32_t line,
                int32_t cell) {
    const size_t at = static_cast<size_t>(line - h->first_line_nr) * p->block_cells +
                      static_cast<size_t>(cell - h->first_cell_nr);
    const auto size = static_cast<size_t>(h->cellsizeof);
    for (int32_t k = 0; k < h->nr_bands; ++k)
        std::memcpy(values[k], p->block_bands[static_cast<size_t>(k)].data() + at * size, size);
    if (null_flag != nullptr && h->want_mask)
        *null_flag = p->block_mask[at] == 1 ? 0 : 1;
}

int read_block(RasterHandle *h, PointCache *p, DatasetHeader *header, int32_t line, int32_t cell) {
    const RasterInfo &r = header->rasterinfo;
    const int32_t first_line = line / p->block_lines * p->block_lines;
    const int32_t first_cell = cell / p->block_cells * p->block_cells;
    const int32_t lines = std::min(p->block_lines, r.NrOfLines - first_line);
    const int32_t cells = std::min(p->block_cells, r.NrOfCellsPerLine - first_cell);
    if (int rc = reopen(h, header, first_line, lines, first_cell, cells))
        return rc;
    const auto size = static_cast<size_t>(h->cellsizeof);
    // Sized for a full block, also at the edges, to keep the line spacing that from_block counts
    // on.
    const size_t block = static_cast<size_t>(p->block_cells) * p->block_lines * size;
    p->block_bands.resize(static_cast<size_t>(h->nr_bands));
    for (auto &b : p->block_bands)
        b.resize(block);
    p->block_mask.assign(static_cast<size_t>(p->block_cells) * p->block_lines, 0);
    std::vector<void *> buffers(static_cast<size_t>(h->nr_bands));
    p->has_block = true;
    for (int32_t i = 0; i < lines; ++i) {
        for (int32_t k = 0; k < h->nr_bands; ++k)
            buffers[static_cast<size_t>(k)] = p->block_bands[static_cast<size_t>(k)].data() +
                                              static_cast<size_t>(i) * p->block_cells * size;
        int rc;
        if (h->want_mask && h->read_lines_ex != nullptr) {
            std::vector<RasterLineSeg *> segs(static_cast<size_t>(h->nr_bands), nullptr);
            rc = h->read_lines_ex(h, buffers.data(), segs.data(), first_line + i, 1);
            // The segments of the first band decide for all bands. Both ends belong to a segment,
            // and its cells are taken as columns of the block, bounded by its width.
            for (RasterLineSeg *s = segs.empty() ? nullptr : segs[0]; s != nullptr; s = s->next)
                for (int32_t c = s->start_cell; c <= s->end_cell && c < p->block_cells; ++c)
                    p->block_mask[static_cast<size_t>(i) * p->block_cells + c] = 1;
            // The segment lists are released here before the result is looked at, so a failed read
            // frees them too.
            for (RasterLineSeg *&s : segs)
                free_rlsegs(&s);
        } else {
            rc = h->read_lines(h, buffers.data(), first_line + i, 1);
        }
        if (rc != 0)
            return rc;
    }
    return 0;
}

} // namespace

extern "C" {

// Opens the whole raster with every band, so `values` in later reads needs one buffer per band of
// the dataset.
int eo_raster_point(RasterHandle *h, DatasetHeader *header) {
    std::vector<std::string> texts;
    std::vector<char *> names = band_names(header, texts);
    return eo_raster(h, header, 0, header->rasterinfo.NrOfLines, 0,
                     header->rasterinfo.NrOfCellsPerLine, 1, static_cast<int32_t>(names.size()),
                     names.data());
}

int eg_raster_point(RasterHandle *h, void **values, int32_t line, int32_t cell) {
    return eg_raster_point_ex(h, values, nullptr, line, cell);
}

// Tries a direct read first, then the block kept in the cache, and without a cache reopens the
// handle on the single cell. The direct way leaves the null flag at 0.
int eg_raster_point_ex(RasterHandle *h, void **values, uint8_t *null_flag, int32_t line,
                       int32_t cell) {
    if (null_flag != nullptr)
        *null_flag = 0;
    // Fetched before any reopening, which clears the handle's header on the way.
    DatasetHeader *header = h->dshdr;
    if (!h->lines_only) {
        const int rc = direct_read(h, values, line, cell);
        if (rc == KSS_ERR_CANNOT_SEEK_FILE)
            h->lines_only = 1;
        if (h->translator == nullptr && rc != KSS_ERR_CANNOT_SEEK_FILE)
            return rc;
        // For a translator, a null value that direct_read gave for a cell outside the window is
        // not final: the window may be narrower than the dataset, so the read goes on through a
        // block.
        if (h->translator != nullptr && rc != KSS_ERR_CANNOT_SEEK_FILE &&
            (rc != 0 || inside_window(h, line, cell)))
            return rc;
    }
    if (header == nullptr)
        return kss_error::null_dataset_header();
    PointCache *p = cache_of(h);
    if (p != nullptr && p->has_block && inside_window(h, line, cell)) {
        from_block(h, p, values, null_flag, line, cell);
        return 0;
    }
    if (p != nullptr) {
        if (int rc = read_block(h, p, header, line, cell))
            return rc;
        from_block(h, p, values, null_flag, line, cell);
        return 0;
    }
    // Without a cache, each read that gets this far costs a close and an open.
    if (int rc = reopen(h, header, line, 1, cell, 1))
        return rc;
    if (h->read_lines_ex != nullptr) {
        std::vector<RasterLineSeg *> segs(static_cast<size_t>(h->nr_bands), nullptr);
        const int rc = h->read_lines_ex(h, values, segs.data(), line, 1);
        if (null_flag != nullptr)
            *null_flag = !segs.empty() && segs[0] != nullptr ? 0 : 1;
        for (RasterLineSeg *&s : segs)
            free_rlsegs(&s);
        return rc;
    }
    if (null_flag != nullptr)
        *null_flag = 1;
    return h->read_lines(h, values, line, 1);
}

int eg_raster_point_cache(RasterHandle *h, void **values, int32_t line, int32_t cell) {
    return eg_raster_point_cache_ex(h, values, nullptr, line, cell);
}

int eg_raster_point_cache_ex(RasterHandle *h, void **values, uint8_t *null_flag, int32_t line,
                             int32_t cell) {
    if (null_flag != nullptr)
        *null_flag = 0;
    const DatasetHeader *header = h->dshdr;
    if (header == nullptr)
        return kss_error::null_dataset_header();
    const RasterInfo &r = header->rasterinfo;
    const auto size = static_cast<size_t>(h->cellsizeof);
    // Checked against the dataset and not the handle's window, which moves as blocks are read.
    if (line < 0 || cell < 0 || line >= r.NrOfLines || cell >= r.NrOfCellsPerLine) {
        unsigned char null_value[8] = {};
        convtype1(&r.NullCellValue, CellType_IEEE8ByteReal, null_value, r.CellType);
        for (int32_t k = 0; k < h->nr_bands; ++k)
            std::memcpy(values[k], null_value, size);
        return 0;
    }
    if (h->point_cache == nullptr) {
        auto *p = new PointCache{};
        // A block then spans whole lines, so 4 full lines of the algorithm's output are read at a
        // time.
        if (header->algorithm != nullptr)
            p->block_cells = r.NrOfCellsPerLine;
        h->point_cache = p;
    }
    PointCache *p = cache_of(h);
    const size_t entry_bytes = static_cast<size_t>(h->nr_bands) * size;
    const uint64_t key = uint64_t{static_cast<uint32_t>(line)} << 32 | static_cast<uint32_t>(cell);
    if (const int32_t i = p->find(key); i >= 0) {
        // A cell that is already the newest needs no relinking, which is the usual case for
        // repeated reads of one cell.
        if (p->newest != i) {
            p->unlink_use(i);
            p->make_newest(i);
        }
        const unsigned char *at = p->values.data() + static_cast<size_t>(i) * entry_bytes;
        for (int32_t k = 0; k < h->nr_bands; ++k)
            std::memcpy(values[k], at + k * size, size);
        if (null_flag != nullptr)
            *null_flag = p->null_flags[i];
        return 0;
    }
    // Slots 0 to 63 are handed out in order; after that the cell unused for longest gives up its
    // slot.
    int32_t slot = p->entries;
    if (slot == kMaxEntries) {
        slot = p->oldest;
        p->unlink_key(slot); // forgotten until read again
        p->unlink_use(slot);
    }
    p->values.resize(static_cast<size_t>(kMaxEntries) * entry_bytes);
    // Taken after the resize, which may move the buffer. With 3 bands of 2 bytes an entry is 6
    // bytes, so slot 5 starts at byte 30.
    unsigned char *at = p->values.data() + static_cast<size_t>(slot) * entry_bytes;
    p->slots.resize(static_cast<size_t>(h->nr_bands));
    for (int32_t k = 0; k < h->nr_bands; ++k)
        p->slots[static_cast<size_t>(k)] = at + k * size;
    uint8_t flag = 0;
    // Reads into the slot and not into the caller's buffers, which therefore stay untouched when
    // the read fails.
    const int rc = eg_raster_point_ex(h, p->slots.data(), &flag, line, cell);
    if (rc != 0) {
        // A reused slot is already out of both chains and must return to the use chain, or it
        // would be lost for good. A fresh slot needs nothing, as `entries` has not grown.
        if (slot < p->entries)
            p->make_oldest(slot); // an empty entry, the next one replaced
        return rc;
    }
    // The key becomes findable only after a good read, so a failed one can't be served later as a
    // hit.
    p->link_key(slot, key);
    p->make_newest(slot);
    p->null_flags[slot] = flag;
    p->entries = std::max(p->entries, slot + 1);
    for (int32_t k = 0; k < h->nr_bands; ++k)
        std::memcpy(values[k], at + k * size, size);
    if (null_flag != nullptr)
        *null_flag = flag;
    return 0;
}

int ec_raster_point(RasterHandle *h) {
    // The pointer is null after this, so the same call inside ec_raster finds nothing left to
    // free.
    free_point_cache(h);
    return ec_raster(h);
}

void free_point_cache(RasterHandle *h) {
    delete cache_of(h);
    h->point_cache = nullptr;
}

} // extern "C"
