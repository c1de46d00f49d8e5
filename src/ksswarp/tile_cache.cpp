// The input tile cache: the input read in rectangular tiles kept in a fixed number of slots,
// refilled least recently used first; or, when memory allows, the whole input read once.

#include "warp_kernels.h"

#include "kestrum/engine/mmvds.h"
#include "kestrum/engine/raster_mmap.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/dshdr.h"

#include <cstdio>
#include <string>

namespace ksswarp {

namespace {

// Gives callers the address of an input cell. fetch_tile_cell tries the slot used last, then
// slot_of_tile, and on a miss calls refill, which overwrites the least recently used slot; an
// address therefore holds only until its slot is refilled. The slots form a doubly linked list
// from mru to lru, which init_tile_lru must build before the first fetch. map_whole_input and
// load_whole_input serve the other route, with one pointer per band over the whole input. A failed
// tile read sets cache.failed, which for_each_block tests after each line.
int tile_extent(int index, int size, int total) {
    const int rest = total - index * size;
    return rest < size ? rest : size;
}

void move_to_front(TileCache &c, TileSlot *slot) {
    if (slot == c.mru)
        return;
    // Not being mru, slot has a more recent neighbour, which becomes the tail; it is read before
    // the links are cleared.
    if (slot == c.lru)
        c.lru = slot->more_recent;
    if (slot->more_recent)
        slot->more_recent->less_recent = slot->less_recent;
    if (slot->less_recent)
        slot->less_recent->more_recent = slot->more_recent;
    slot->more_recent = nullptr;
    slot->less_recent = c.mru;
    if (c.mru)
        c.mru->more_recent = slot;
    c.mru = slot;
}

// The first failure of a tile read is shown; the run then stops (the engines test `failed`).
void read_failure(WarpRun &run, const char *first) {
    if (!run.cache.failed) {
        warp_message(run, first);
        warp_message(run, KSS_error_text());
    }
    run.cache.failed = true;
}

void open_failure(WarpRun &run) {
    const std::string text = "Could not open input dataset '" + run.from_path + "'";
    read_failure(run, text.c_str());
}

// Reads tile (tx, ty) into the least recently used slot; null when it cannot be read (the slot
// is then empty).
TileSlot *refill(WarpRun &run, int tx, int ty) {
    TileCache &c = run.cache;
    TileSlot *slot = c.lru;
    // The old tile must leave slot_of_tile before the slot is reused, or a later fetch of it would
    // be handed the new tile's cells.
    if (slot->column >= 0)
        c.slot_of_tile[static_cast<size_t>(slot->column) +
                       static_cast<size_t>(slot->row) * static_cast<size_t>(run.tiles_across)] = -1;
    // Marked empty until the read is complete: after a failure the slot matches no tile and stays
    // lru, so it is the next to be refilled.
    slot->column = -1;
    slot->row = -1;
    const int first_line = ty * run.tile_height, first_cell = tx * run.tile_width;
    const int lines = tile_extent(ty, run.tile_height, run.in_lines);
    const int cells = tile_extent(tx, run.tile_width, run.in_cells);
    MmVDataset *reader = nullptr;
    if (vds_mmopen(&reader, run.from_header, first_line, lines, first_cell, cells, nullptr,
                   run.in_bands, run.from_header->rasterinfo.CellType) != 0) {
        open_failure(run);
        return nullptr;
    }
    std::vector<void *> &line = c.line_pointers;
    const size_t line_bytes = static_cast<size_t>(cells) * static_cast<size_t>(run.in_cell_bytes);
    for (int l = 0; l < lines; ++l) {
        for (int b = 0; b < run.in_bands; ++b)
            line[static_cast<size_t>(b)] = slot->bands[b] + static_cast<size_t>(l) * line_bytes;
        if (vds_mmread(reader, line.data(), nullptr, l, 0) != 0) {
            vds_mmclose(&reader);
            read_failure(run, "Could not read input tile");
            return nullptr;
        }
    }
    vds_mmclose(&reader);
    slot->column = tx;
    slot->row = ty;
    c.slot_of_tile[static_cast<size_t>(tx) +
                   static_cast<size_t>(ty) * static_cast<size_t>(run.tiles_across)] =
        static_cast<int32_t>(slot - c.slots.data());
    return slot;
}

} // namespace

// The links hold addresses of slots and refill computes indexes from them, so the vector must not
// be resized after this.
void init_tile_lru(WarpRun &run) {
    TileCache &c = run.cache;
    const size_t n = c.slots.size();
    for (size_t i = 0; i < n; ++i) {
        c.slots[i].more_recent = i > 0 ? &c.slots[i - 1] : nullptr;
        c.slots[i].less_recent = i + 1 < n ? &c.slots[i + 1] : nullptr;
    }
    c.mru = n ? &c.slots.front() : nullptr;
    c.lru = n ? &c.slots.back() : nullptr;
}

const unsigned char *fetch_tile_cell(WarpRun &run, int x, int y, int band) {
    TileCache &c = run.cache;
    const int tx = x / run.tile_width, ty = y / run.tile_height;
    TileSlot *slot = c.last;
    // The last slot was moved to the front when it was set, so a repeated hit needs no relinking.
    if (slot == nullptr || slot->column != tx || slot->row != ty) {
        const int32_t held =
            c.slot_of_tile[static_cast<size_t>(tx) +
                           static_cast<size_t>(ty) * static_cast<size_t>(run.tiles_across)];
        slot = held >= 0 ? &c.slots[static_cast<size_t>(held)] : refill(run, tx, ty);
        c.last = slot;
        // The caller gets the address of spare_cell instead of null; cache.failed then stops the
        // traversal.
        if (slot == nullptr)
            return c.spare_cell.data();
        move_to_front(c, slot);
    }
    // Tiles at the right edge are packed to their own width, as refill stores them. With 1000
    // cells and tiles of 64, tile 15 holds 1000 - 960 = 40, so x = 970 on its third line is cell 2
    // x 40 + 10 = 90.
    const int w = tile_extent(tx, run.tile_width, run.in_cells);
    return slot->bands[band] +
           (static_cast<size_t>(y - ty * run.tile_height) * static_cast<size_t>(w) +
            static_cast<size_t>(x - tx * run.tile_width)) *
               static_cast<size_t>(run.in_cell_bytes);
}

bool map_whole_input(WarpRun &run) {
    const DatasetHeader *h = run.from_header;
    if (h->DataSetType != DataSetType_KSStorage || h->algorithm != nullptr)
        return false;
    KssMmRaster *m = nullptr;
    if (KSS_raster_mmopen(&m, h, 0, run.in_cells, nullptr, run.in_bands, h->rasterinfo.CellType) !=
        0)
        return false;
    // A raster not mapped in place is closed again, and false leaves the cache unchanged for
    // another way of reading.
    if (m->access != MM_IN_PLACE) {
        KSS_raster_mmclose(&m);
        return false;
    }
    TileCache &c = run.cache;
    // c.whole will point into this mapping, which the run's destructor closes, so these pointers
    // must not go into cache.owned, whose buffers are freed.
    c.mapped = m;
    for (int b = 0; b < run.in_bands; ++b)
        c.whole.push_back(m->data +
                          static_cast<size_t>(b) * static_cast<size_t>(m->bytes_per_band));
    c.whole_line_bytes = static_cast<size_t>(m->bytes_per_line);
    return true;
}

int load_whole_input(WarpRun &run) {
    TileCache &c = run.cache;
    // Having no whole-input buffers is not a failure: there is nothing to load.
    if (c.whole.empty())
        return 0;
    MmVDataset *reader = nullptr;
    if (vds_mmopen(&reader, run.from_header, 0, run.in_lines, 0, run.in_cells, nullptr,
                   run.in_bands, run.from_header->rasterinfo.CellType) != 0) {
        open_failure(run);
        return 1;
    }
    const size_t line_bytes =
        static_cast<size_t>(run.in_cells) * static_cast<size_t>(run.in_cell_bytes);
    std::vector<void *> &line = c.line_pointers;
    for (int l = 0; l < run.in_lines; ++l) {
        for (int b = 0; b < run.in_bands; ++b)
            line[static_cast<size_t>(b)] =
                c.whole[static_cast<size_t>(b)] + static_cast<size_t>(l) * line_bytes;
        if (int rc = vds_mmread(reader, line.data(), nullptr, l, 0)) {
            vds_mmclose(&reader);
            read_failure(run, "Could not read input tile");
            return rc;
        }
    }
    vds_mmclose(&reader);
    return 0;
}

} // namespace ksswarp
