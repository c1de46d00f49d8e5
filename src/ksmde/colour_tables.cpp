// The colour tables of a display device: an inverse colour map of 32768 five-bit cells grown from
// the palette's no-collapse entries, per-entry component arrays, the level and error clamp tables
// and the ordered-dither table, built once per device and rebuilt after a palette change.
#include "engine_internal.h"

#include "ksmde/palette.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kCells = 32768;

inline int distance2(int r0, int g0, int b0, int r1, int g1, int b1) {
    return (r0 - r1) * (r0 - r1) + (g0 - g1) * (g0 - g1) + (b0 - b1) * (b0 - b1);
}

inline bool is_grey(const KSMde_palette_entry &e) {
    return e.red == e.green && e.green == e.blue;
}

// Allocates a cleared block into *slot unless it is there; false when memory runs out.
template <typename T> bool ensure(T *&slot, size_t bytes) {
    if (slot == nullptr)
        slot = static_cast<T *>(calloc(1, bytes));
    return slot != nullptr;
}

// Entry i takes the cells around its own, shell by shell, while a shell gives it any.
void grow_entry(int i, const KSMde_palette_entry &entry, uint8_t *map, const uint8_t *red,
                const uint8_t *green, const uint8_t *blue) {
    const int r5 = entry.red >> 3, g5 = entry.green >> 3, b5 = entry.blue >> 3;
    const bool grey_entry = is_grey(entry);
    auto visit = [&](int cr, int cg, int cb) -> bool {
        if (!grey_entry && cr == cg && cg == cb)
            return false;
        int cell = (cr << 10) | (cg << 5) | cb;
        int now = map[cell];
        int mine = distance2(8 * cr, 8 * cg, 8 * cb, entry.red, entry.green, entry.blue);
        int theirs = distance2(8 * cr, 8 * cg, 8 * cb, red[now], green[now], blue[now]);
        if (mine < theirs) {
            map[cell] = static_cast<uint8_t>(i);
            return true;
        }
        return false;
    };
    auto lo = [](int c, int d) { return c - d < 0 ? 0 : c - d; };
    auto hi = [](int c, int d) { return c + d > 31 ? 31 : c + d; };
    for (int d = 0; d <= 31; ++d) {
        bool took = false;
        const int r0 = lo(r5, d), r1 = hi(r5, d), g0 = lo(g5, d), g1 = hi(g5, d);
        // The two blue faces over the shell's whole red and green range.
        for (int face = 0; face < (d == 0 ? 1 : 2); ++face) {
            int cb = face == 0 ? b5 - d : b5 + d;
            if (cb < 0 || cb > 31)
                continue;
            for (int cr = r0; cr <= r1; ++cr)
                for (int cg = g0; cg <= g1; ++cg)
                    took |= visit(cr, cg, cb);
        }
        // Inside the blue faces: the two green faces, then the two red faces.
        const int bi0 = lo(b5, d - 1), bi1 = hi(b5, d - 1);
        if (d > 0) {
            for (int face = 0; face < 2; ++face) {
                int cg = face == 0 ? g5 - d : g5 + d;
                if (cg < 0 || cg > 31)
                    continue;
                for (int cr = r0; cr <= r1; ++cr)
                    for (int cb = bi0; cb <= bi1; ++cb)
                        took |= visit(cr, cg, cb);
            }
            const int gi0 = lo(g5, d - 1), gi1 = hi(g5, d - 1);
            for (int face = 0; face < 2; ++face) {
                int cr = face == 0 ? r5 - d : r5 + d;
                if (cr < 0 || cr > 31)
                    continue;
                for (int cg = gi0; cg <= gi1; ++cg)
                    for (int cb = bi0; cb <= bi1; ++cb)
                        took |= visit(cr, cg, cb);
            }
        }
        if (!took)
            break;
    }
}

// A palette's entries as an array of exactly count entries (missing ones empty).
std::vector<KSMde_palette_entry> entries_of(const KSMde_palette *palette, int count) {
    std::vector<KSMde_palette_entry> out(static_cast<size_t>(count), KSMde_palette_entry{});
    if (palette != nullptr && palette->entries != nullptr)
        for (int i = 0; i < count && i < palette->count; ++i)
            out[static_cast<size_t>(i)] = palette->entries[i];
    return out;
}

} // namespace

extern "C" {

void KSMrt_build_inverse_map(KSMroam_device *, const KSMde_palette_entry *previous,
                             const KSMde_palette_entry *current, int count, uint8_t *map,
                             uint8_t *red, uint8_t *green, uint8_t *blue) {
    for (int i = 0; i < count; ++i) {
        red[i] = current[i].red;
        green[i] = current[i].green;
        blue[i] = current[i].blue;
    }
    if (previous != nullptr) {
        // Each previous entry's nearest current entry; a grey entry looks among greys only.
        uint8_t nearest[256];
        for (int j = 0; j < 256; ++j)
            nearest[j] = 0;
        for (int j = 0; j < count; ++j) {
            const KSMde_palette_entry &p = previous[j];
            int best = 0;
            int best_d = distance2(p.red, p.green, p.blue, red[0], green[0], blue[0]);
            for (int i = 1; i < count; ++i) {
                if (is_grey(p) && !is_grey(current[i]))
                    continue;
                int d = distance2(p.red, p.green, p.blue, red[i], green[i], blue[i]);
                if (d < best_d)
                    best_d = d, best = i;
            }
            nearest[j] = static_cast<uint8_t>(best);
        }
        // Cells that named an index beyond this palette (a deeper palette before) go to 0.
        for (int c = 0; c < kCells; ++c)
            map[c] = nearest[map[c]];
    }
    for (int i = 0; i < count; ++i)
        if (current[i].flags == KSMDE_PC_NOCOLLAPSE)
            grow_entry(i, current[i], map, red, green, blue);
}

int KSMrt_build_colour_tables(KSMroam_device *device) {
    const int depth = device->table_depth;
    if (depth == 0)
        return 1;
    if (depth == 1 || depth == 4 || depth == 8) {
        const int n = 1 << depth;
        if (!ensure(device->inverse_map, kCells) || !ensure(device->red, kCells) ||
            !ensure(device->green, kCells) || !ensure(device->blue, kCells))
            return 1;
        device->map_cells = kCells;
        std::vector<KSMde_palette_entry> current = entries_of(device->info.palette, n);
        std::vector<KSMde_palette_entry> previous;
        if (device->info.previous_palette != nullptr)
            previous = entries_of(device->info.previous_palette, n);
        KSMrt_build_inverse_map(device, previous.empty() ? nullptr : previous.data(),
                                current.data(), n, device->inverse_map, device->red, device->green,
                                device->blue);
    }
    if (device->level_table == nullptr) {
        auto *level = static_cast<uint8_t *>(calloc(1, 2048));
        if (level == nullptr)
            return 1;
        for (int v = 1; v < 1024; ++v)
            level[1024 + v] =
                v >= 254 ? 31 : static_cast<uint8_t>(std::trunc(v * 0.12156862745098039 + 0.5));
        device->level_table = level;
    }
    if (device->clamp_table == nullptr) {
        auto *clamp = static_cast<int8_t *>(calloc(1, 2048));
        if (clamp == nullptr)
            return 1;
        for (int v = -1023; v < 1024; ++v)
            clamp[1024 + v] = static_cast<int8_t>(v < -21 ? -21 : (v > 20 ? 20 : v));
        device->clamp_table = clamp;
    }
    return 0;
}

void KSMrt_build_ordered_table(KSMroam_info *rinfo) {
    KSMroam_device *device = rinfo->device;
    if (device->table_depth != 8 || device->inverse_map == nullptr)
        return;
    // Both tables index (R5 x 32 + G5) x 32 + B5, so the copy is cell for cell.
    memcpy(device->ordered_dither, device->inverse_map, kCells);
}

bool KSMrt_setup_dev_info(KSMroam_info *rinfo) {
    KSMroam_device *device = rinfo->device;
    // Tables built for another depth are stale: a memory canvas may force a depth of its own.
    if (device->tables_ready && device->table_depth == device->info.depth)
        return false;
    device->table_kind = 1;
    device->table_depth = device->info.depth;
    if (KSMrt_build_colour_tables(device) != 0) {
        ksmde_cb_error(ROAM_FAIL_INIT_COLORMAP, rinfo, nullptr, 0);
        return true;
    }
    device->tables_ready = 1;
    KSMrt_build_ordered_table(rinfo);
    return false;
}

bool KSMrt_rescan_palette(KSMroam_info *rinfo) {
    rinfo->device->tables_ready = 0;
    return KSMrt_setup_dev_info(rinfo);
}

} // extern "C"
