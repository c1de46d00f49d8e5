// The choice of the next block of queued tiles: the largest rectangle that grows from the seed's
// row run by whole rows of exactly the same columns, served from the block cursor downwards; a
// new window's first visible block is the leftmost tile of the seed's row alone.

#include "engine_internal.h"

#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace {

uint64_t cell_key(int32_t column, int32_t row) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(column)) << 32) |
           static_cast<uint32_t>(row);
}

struct QueueIndex {
    std::unordered_map<uint64_t, int32_t> at; // (column, row) -> index in the queue
    const KSMroam_entry_list &q;

    explicit QueueIndex(const KSMroam_entry_list &queue) : q(queue) {
        at.reserve(static_cast<size_t>(queue.count) * 2);
        for (int32_t i = 0; i < queue.count; i++)
            at[cell_key(queue.items[i]->node.column, queue.items[i]->node.row)] = i;
    }
    KSMroam_genentry *get(int32_t column, int32_t row) const {
        auto it = at.find(cell_key(column, row));
        return it == at.end() ? nullptr : q.items[it->second];
    }
};

int32_t seed_index(const KSMroam_entry_list &q, int32_t cursor_row) {
    int32_t best = -1;
    for (int32_t i = 0; i < q.count; i++) {
        const int32_t row = q.items[i]->node.row;
        if (row >= cursor_row && (best < 0 || row <= q.items[best]->node.row))
            best = i;
    }
    return best;
}

// The row next to the block's row [left, right] (dir -1 above, +1 below) when it is complete:
// both ends queued, nothing queued just outside them, every entry between queued with `step`.
bool complete_row(const QueueIndex &index, const KSMroam_genentry *left,
                  const KSMroam_genentry *right, int dir, uint8_t step,
                  std::vector<KSMroam_genentry *> &row) {
    const int32_t r = left->node.row + dir;
    const int32_t c0 = left->node.column, c1 = right->node.column;
    if (index.get(c0, r) == nullptr || index.get(c1, r) == nullptr)
        return false;
    if (index.get(c0 - 1, r) != nullptr || index.get(c1 + 1, r) != nullptr)
        return false;
    row.clear();
    for (int32_t c = c0; c <= c1; c++) {
        KSMroam_genentry *e = index.get(c, r);
        if (e == nullptr || e->step != step)
            return false;
        row.push_back(e);
    }
    return true;
}

void link_row(std::vector<KSMroam_genentry *> &row) {
    for (size_t i = 0; i + 1 < row.size(); i++) {
        row[i]->node.right = &row[i + 1]->node;
        row[i + 1]->node.left = &row[i]->node;
    }
}

KSMroam_genentry *as_entry(tilenode *n) {
    return reinterpret_cast<KSMroam_genentry *>(n);
}

} // namespace

extern "C" {

bool KSMroam_check_next_block(KSMroam_info *rinfo, int priority) {
    KSMroam_lock(rinfo);
    const bool any = rinfo->queues[priority].count > 0;
    KSMroam_unlock(rinfo);
    return any;
}

KSMroam_block *KSMroam_get_next_block(KSMroam_info *rinfo, int priority) {
    // The count is read under the lock: the GUI thread changes it under the same lock.
    KSMroam_lock(rinfo);
    free(rinfo->cancelled.ids);
    rinfo->cancelled.ids = nullptr;
    rinfo->cancelled.count = 0;
    KSMroam_entry_list &q = rinfo->queues[priority];
    if (q.count == 0) {
        KSMroam_unlock(rinfo);
        return nullptr;
    }
    int32_t seed = seed_index(q, rinfo->cursor.y);
    if (seed < 0) {
        if (rinfo->grid.first != nullptr) {
            rinfo->cursor.x = rinfo->grid.first->column;
            rinfo->cursor.y = rinfo->grid.first->row;
        }
        seed = seed_index(q, rinfo->cursor.y);
        if (seed < 0) // entries above the grid's first row: serve the topmost
            seed = seed_index(q, INT32_MIN);
    }
    const bool alone = rinfo->first_tile_alone && priority == ROAM_PRIORITY_VISIBLE;
    if (alone) { // the leftmost entry of the seed's row
        rinfo->first_tile_alone = 0;
        for (int32_t i = 0; i < q.count; i++)
            if (q.items[i]->node.row == q.items[seed]->node.row &&
                q.items[i]->node.column < q.items[seed]->node.column)
                seed = i;
    }
    KSMroam_genentry *s = q.items[seed];
    rinfo->cursor.x = s->node.column;
    rinfo->cursor.y = s->node.row;

    const QueueIndex index(q);
    const bool progressive = KSMroam_is_enabled(ROAM_FEATURE_PROGRESSIVE);
    KSMroam_genentry *left = s, *right = s;
    for (; !alone;) {
        KSMroam_genentry *e = index.get(left->node.column - 1, s->node.row);
        if (e == nullptr || (progressive && e->step != s->step))
            break;
        e->node.right = &left->node;
        left->node.left = &e->node;
        left = e;
    }
    for (; !alone;) {
        KSMroam_genentry *e = index.get(right->node.column + 1, s->node.row);
        if (e == nullptr || (progressive && e->step != s->step))
            break;
        e->node.left = &right->node;
        right->node.right = &e->node;
        right = e;
    }
    KSMroam_genentry *tl = left, *tr = right, *bl = left, *br = right;
    std::vector<KSMroam_genentry *> row;
    while (!alone && complete_row(index, tl, tr, -1, tl->step, row)) {
        link_row(row);
        for (size_t i = 0; i < row.size(); i++) {
            KSMroam_genentry *below = i == 0 ? tl : as_entry(row[i - 1]->node.down->right);
            row[i]->node.down = &below->node;
            below->node.up = &row[i]->node;
        }
        tl = row.front();
        tr = row.back();
    }
    while (!alone && complete_row(index, bl, br, +1, tl->step, row)) {
        link_row(row);
        for (size_t i = 0; i < row.size(); i++) {
            KSMroam_genentry *above = i == 0 ? bl : as_entry(row[i - 1]->node.up->right);
            row[i]->node.up = &above->node;
            above->node.down = &row[i]->node;
        }
        bl = row.front();
        br = row.back();
    }

    auto *block = static_cast<KSMroam_block *>(KSMroam_alloc(sizeof(KSMroam_block), 1));
    block->top_left = tl;
    block->top_right = tr;
    block->bottom_left = bl;
    block->bottom_right = br;
    block->priority = priority;

    // Take the block's entries out of the queue, keeping the order of the rest.
    const int32_t c0 = tl->node.column, c1 = tr->node.column;
    const int32_t r0 = tl->node.row, r1 = bl->node.row;
    int32_t kept = 0;
    for (int32_t i = 0; i < q.count; i++) {
        const tilenode &n = q.items[i]->node;
        const bool taken = n.row >= r0 && n.row <= r1 && n.column >= c0 && n.column <= c1 &&
                           index.get(n.column, n.row) == q.items[i];
        if (!taken)
            q.items[kept++] = q.items[i];
    }
    q.count = kept;
    if (q.count == 0) {
        free(q.items);
        q.items = nullptr;
    }
    KSMroam_unlock(rinfo);
    return block;
}

} // extern "C"
