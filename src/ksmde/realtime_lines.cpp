// The worker's real-time reading: lines of per-surface runs and packed values cut into the
// shares of a row's tiles. A tile's run list covers its 4,096 pixels in row order (pixels beyond
// the data get a run without values) and ends with {0, 0}.

#include "realtime_lines.h"

#include "ksmde/realtime.h"

#include "kestrum/engine/vds.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

KSMroam_genentry *right_of(const KSMroam_genentry *e) {
    return reinterpret_cast<KSMroam_genentry *>(e->node.right);
}

} // namespace

KSMrt_cell_bytes KSMrt_take_cell_bytes(KSMroam_info *rinfo) {
    KSMrt_cell_bytes bytes;
    KSMroam_lock(rinfo);
    if (rinfo->surface_table != nullptr)
        for (int32_t s = 0; s < rinfo->surface_count; ++s)
            bytes.push_back(rinfo->surface_table[s * 25]);
    KSMroam_unlock(rinfo);
    return bytes;
}

KSMrt_row_packer::KSMrt_row_packer(const Algorithm *alg, const KSMrt_cell_bytes &cell_bytes,
                                   int32_t output_width, int32_t output_height, int32_t columns)
    : width_(output_width), height_(output_height), columns_(columns), surfaces_(0) {
    // The engine reads only the surfaces the display can show: one the window's algorithm has
    // may be missing, and those after it are read at a lower position than their slot.
    for (const Surface *s = alg->surfaces; s != nullptr; s = s->next) {
        const bool slotted = s->buffer_id >= 1 && s->buffer_id <= std::ssize(cell_bytes);
        slots_.push_back(slotted ? s->buffer_id - 1 : -1);
        // A surface without a slot is read and dropped, into a line as long as the most a cell
        // can carry: two bytes for each of the eight kinds.
        const size_t bytes = slotted ? cell_bytes[static_cast<size_t>(s->buffer_id - 1)] : 16;
        lines_.emplace_back(bytes * static_cast<size_t>(std::max(width_, 1)) + 16);
        ++surfaces_;
    }
    const size_t slots = static_cast<size_t>(columns_) * static_cast<size_t>(surfaces_);
    run_count_.assign(slots, 0);
    run_capacity_.assign(slots, 0);
    written_.assign(slots, 0);
}

KSMrt_row_packer::~KSMrt_row_packer() = default;

void KSMrt_row_packer::append(KSMroam_surface_pixels &pair, size_t slot, uint32_t mask,
                              uint32_t count, const uint8_t *values, size_t bytes) {
    uint32_t &n = run_count_[slot];
    if (pair.runs[n - 1].count != 0 && pair.runs[n - 1].mask != mask) {
        if (n + 1 >= run_capacity_[slot]) {
            run_capacity_[slot] *= 2;
            pair.runs = static_cast<KSMroam_run *>(
                realloc(pair.runs, sizeof(KSMroam_run) * run_capacity_[slot]));
            if (pair.runs == nullptr)
                malloc_or_die(sizeof(KSMroam_run) * run_capacity_[slot]); // ends the process
        }
        pair.runs[n++] = {mask, 0};
        pair.runs[n] = {0, 0};
    }
    pair.runs[n - 1].mask = mask;
    pair.runs[n - 1].count += count;
    if (bytes > 0) {
        std::memcpy(pair.values + written_[slot], values, bytes);
        written_[slot] += bytes;
    }
}

int KSMrt_row_packer::take_line(VDataset *vds, KSMroam_genentry *first, int32_t y, bool data) {
    std::vector<void *> buffers(static_cast<size_t>(surfaces_));
    std::vector<void *> lists(static_cast<size_t>(surfaces_), nullptr);
    for (int32_t s = 0; s < surfaces_; ++s)
        buffers[s] = lines_[s].data();
    if (data && vds_read_toppbuffers(vds, buffers.data(), lists.data()) > 0) {
        for (void *l : lists)
            free(l);
        return 1;
    }
    const bool tile_start = y % 64 == 0;
    const bool last_line = y == height_ - 1 && height_ % 64 != 0;
    for (int32_t s = 0; s < surfaces_; ++s) {
        // The engine's list: an 8-byte header, then (mask, count) runs ending with 0, 0.
        const auto *src =
            data && lists[s] != nullptr ? static_cast<const int32_t *>(lists[s]) + 2 : nullptr;
        uint32_t src_left = src != nullptr ? static_cast<uint32_t>(src[1]) : 0;
        const uint8_t *values = lines_[s].data();
        KSMroam_genentry *e = first;
        for (int32_t c = 0; c < columns_ && e != nullptr; ++c, e = right_of(e)) {
            const size_t slot =
                static_cast<size_t>(c) * static_cast<size_t>(surfaces_) + static_cast<size_t>(s);
            const int32_t table_slot = slots_[static_cast<size_t>(s)];
            if (e->input == nullptr || e->input->surfaces == nullptr || table_slot < 0 ||
                table_slot >= e->input->surface_count)
                continue;
            KSMroam_surface_pixels &pair = e->input->surfaces[table_slot];
            if (tile_start || pair.runs == nullptr) {
                free(pair.runs);
                run_capacity_[slot] = 16;
                pair.runs = static_cast<KSMroam_run *>(
                    KSMroam_alloc(sizeof(KSMroam_run) * run_capacity_[slot], 1));
                run_count_[slot] = 1; // the current run, empty; {0, 0} follows
                written_[slot] = 0;
            }
            const int32_t share =
                c == columns_ - 1 && width_ % 64 != 0 ? width_ % 64 : std::min(width_, 64);
            uint32_t need = static_cast<uint32_t>(std::max(share, 0));
            while (need > 0 && src != nullptr && (src[0] != 0 || src[1] != 0)) {
                if (src_left == 0) {
                    src += 2;
                    src_left = static_cast<uint32_t>(src[1]);
                    continue;
                }
                const uint32_t mask = static_cast<uint32_t>(src[0]);
                const uint32_t take = std::min(need, src_left);
                const size_t bytes = static_cast<size_t>(rt_mask_bytes(mask)) * take;
                append(pair, slot, mask, take, values, bytes);
                values += bytes;
                need -= take;
                src_left -= take;
            }
            if (need > 0) // a line without values, or an engine line shorter than the share
                append(pair, slot, 0, need, nullptr, 0);
            uint32_t pad = share < 64 ? static_cast<uint32_t>(64 - share) : 0;
            if (last_line)
                pad = static_cast<uint32_t>(4160 - 64 * (height_ % 64) - share);
            if (pad > 0)
                append(pair, slot, 0, pad, nullptr, 0);
        }
    }
    for (void *l : lists)
        free(l);
    return 0;
}
