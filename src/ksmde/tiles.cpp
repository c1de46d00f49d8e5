// Tiles of a window and their queues: states, queueing by priority, changes of priority, the
// ways tiles leave the queues again, the grid's tile hooks and the upkeep of the grid while the
// view moves.

#include "engine_internal.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Source of the ids that tie a queue entry to its tile. Counting from 1 leaves 0 for a tile that
// was not queued yet (KSMroam_create_tile_func sets it), so a search for 0 finds no entry until
// the 32-bit counter wraps.
std::atomic<uint32_t> g_queue_counter{1};

// Indexed by tile state 0 to 5, so the order here must match the values of the ROAM_TILE_ state
// constants.
constexpr uint16_t kStateBits[6] = {ROAM_TILE_BIT_EMPTY,     ROAM_TILE_BIT_SPOOLED,
                                    ROAM_TILE_BIT_PROCESSED, ROAM_TILE_BIT_TRANSFORMED,
                                    ROAM_TILE_BIT_STALE,     ROAM_TILE_BIT_DRAWN};

// The queue of `priority` that holds the id, and the entry's index there; -1 when none.
int find_in_queue(const KSMroam_entry_list &q, uint32_t id) {
    for (int32_t i = 0; i < q.count; i++)
        if (q.items[i]->queue_id == id)
            return i;
    return -1;
}

// Removes the id's entry from whichever queue holds it (input image and entry freed); false when
// no queue holds it.
bool remove_from_queues(KSMroam_info *rinfo, uint32_t id) {
    for (int p = ROAM_PRIORITY_VISIBLE; p >= ROAM_PRIORITY_FAR; p--) {
        int i = find_in_queue(rinfo->queues[p], id);
        if (i >= 0) {
            ksmde_remove_queue_entry(rinfo, p, i, true);
            return true;
        }
    }
    return false;
}

} // namespace

// Takes an entry out and keeps the order of the rest, which slide down one place: a loop that
// removes index i must look at i again. With count 5 and index 1, three pointers move. Passing
// false for free_entry leaves the entry and its input image to the caller, who must have fetched
// the pointer beforehand. No lock is taken here.
void ksmde_remove_queue_entry(KSMroam_info *rinfo, int priority, int index, bool free_entry) {
    KSMroam_entry_list &q = rinfo->queues[priority];
    KSMroam_genentry *e = q.items[index];
    if (free_entry) {
        KSMroam_free_input_image(rinfo, e->input);
        free(e);
    }
    memmove(q.items + index, q.items + index + 1,
            static_cast<size_t>(q.count - index - 1) * sizeof q.items[0]);
    q.count--;
    // An emptied queue gives up its array, so count 0 goes with a null items pointer.
    if (q.count == 0) {
        free(q.items);
        q.items = nullptr;
    }
}

// KSMroam_expand_list raises count itself, which is why the new id goes to count - 1.
void ksmde_append_id(KSMroam_id_list *list, uint32_t id) {
    KSMroam_expand_list(reinterpret_cast<void **>(&list->ids), &list->count, sizeof(uint32_t));
    list->ids[list->count - 1] = id;
}

// The cast relies on the node being the tile's first member. Null means that no tile now in the
// grid carries the id, as when the tile was queued again under a new one.
KSMroam_tile *ksmde_find_tile_by_id(KSMroam_info *rinfo, uint32_t id) {
    for (tilenode *t = rinfo->grid.first; t != nullptr; t = t->next)
        if (reinterpret_cast<KSMroam_tile *>(t)->queue_id == id)
            return reinterpret_cast<KSMroam_tile *>(t);
    return nullptr;
}

extern "C" {

// Tests the bits in the listed order and returns the first one set; flags without a state bit give
// 0.
int KSMroam_get_tile_state(const KSMroam_tile *tile) {
    static constexpr int kOrder[6] = {ROAM_TILE_EMPTY,       ROAM_TILE_SPOOLED, ROAM_TILE_PROCESSED,
                                      ROAM_TILE_TRANSFORMED, ROAM_TILE_STALE,   ROAM_TILE_DRAWN};
    for (int s : kOrder)
        if (tile->flags & kStateBits[s])
            return s;
    return 0;
}

// Replaces the whole low byte, so one state bit remains, and keeps the high byte. A state outside
// 0 to 5 is stored as empty but leaves drawn_generation as it was; a real change to empty resets
// it.
void KSMroam_set_tile_state(KSMroam_tile *tile, int state) {
    const bool known = state >= 0 && state <= 5;
    tile->flags = static_cast<uint16_t>(
        (tile->flags & 0xFF00) |
        (known ? kStateBits[state] : static_cast<uint16_t>(ROAM_TILE_BIT_EMPTY)));
    if (known && state == ROAM_TILE_EMPTY)
        tile->drawn_generation = 0;
}

// Appends an entry to the queue and marks the tile spooled. The tile must not be queued already:
// its queue_id is overwritten, and the older entry could no longer be found through the tile.
void KSMroam_add_tile_to_genlist(KSMroam_info *rinfo, KSMroam_tile *tile, int priority) {
    KSMroam_entry_list &q = rinfo->queues[priority];
    KSMroam_expand_list(reinterpret_cast<void **>(&q.items), &q.count, sizeof q.items[0]);
    KSMroam_set_tile_state(tile, ROAM_TILE_SPOOLED);
    auto *e = static_cast<KSMroam_genentry *>(KSMroam_alloc(sizeof(KSMroam_genentry), 1));
    e->node = tile->node;
    // The entry keeps a copy of the node for its column and row. The links are cleared because the
    // neighbours they point to may leave the grid while the entry waits.
    e->node.next = e->node.left = e->node.right = e->node.up = e->node.down = nullptr;
    e->step = tile->step;
    if (tile->input == nullptr)
        KSMroam_setup_tile_input_image(rinfo, tile);
    e->input = tile->input;
    // Ownership of the input image passes to the entry, which frees it on removal; a pointer left
    // in the tile would allow a second free.
    tile->input = nullptr;
    e->queue_id = g_queue_counter.fetch_add(1);
    tile->queue_id = e->queue_id;
    q.items[q.count - 1] = e;
    KSMroam_setup_threads(rinfo);
}

// Moves a waiting tile to the end of another queue under a new id. Nothing happens if it already
// waits at that priority or if no queue holds it.
void KSMroam_reset_tile_priority(KSMroam_info *rinfo, KSMroam_tile *tile, int priority) {
    for (int p = ROAM_PRIORITY_VISIBLE; p >= ROAM_PRIORITY_FAR; p--) {
        if (p == priority)
            continue;
        int i = find_in_queue(rinfo->queues[p], tile->queue_id);
        if (i < 0)
            continue;
        ksmde_remove_queue_entry(rinfo, p, i, true);
        // Adding the tile marks it spooled again at once; the lasting effect of this step is the
        // reset of drawn_generation.
        KSMroam_set_tile_state(tile, ROAM_TILE_EMPTY);
        KSMroam_add_tile_to_genlist(rinfo, tile, priority);
        return;
    }
}

// Drops the waiting entries of one priority whose tiles lie outside the given display rectangle
// and sets those tiles back to empty, so that they can be queued again.
void KSMroam_unspool_outside(KSMroam_info *rinfo, int priority, int x0, int x1, int y0, int y1) {
    KSMroam_lock(rinfo);
    const double z = ksmde_zoom(rinfo);
    const int s = static_cast<int>(64 * z);
    const int ox = rinfo->offset.x, oy = rinfo->offset.y;
    KSMroam_entry_list &q = rinfo->queues[priority];
    for (int32_t i = 0; i < q.count;) {
        const KSMroam_genentry *e = q.items[i];
        const int p = e->node.column * rinfo->grid.tile_width;
        const int r = e->node.row * rinfo->grid.tile_height;
        // The left and top sides allow one extra scaled tile. At zoom 1, s is 64: with x0 = 100, a
        // tile whose right edge lands at 50 stays, since 50 > 36. There is no such margin at x1
        // and y1.
        const bool keep = ksmde_placed(p + 64, z, ox, rinfo->width) > x0 - s &&
                          ksmde_placed(p, z, ox, rinfo->width) < x1 &&
                          ksmde_placed(r + 64, z, oy, rinfo->height) > y0 - s &&
                          ksmde_placed(r, z, oy, rinfo->height) < y1;
        // Looked up before the removal, which frees the entry that holds the id. An entry whose
        // tile is no longer in the grid stays queued, just like one inside the rectangle.
        KSMroam_tile *tile = keep ? nullptr : ksmde_find_tile_by_id(rinfo, e->queue_id);
        if (tile == nullptr) {
            i++;
            continue;
        }
        // The index stays put, because the next entry has moved into this place.
        ksmde_remove_queue_entry(rinfo, priority, i, true);
        KSMroam_set_tile_state(tile, ROAM_TILE_EMPTY);
    }
    KSMroam_unlock(rinfo);
}

// Walks from first to last along the right or down links and sets the tiles on the way to empty,
// whatever their state was. It takes the lock itself.
void KSMroam_unspool_tile_strip(KSMroam_info *rinfo, KSMroam_tile *first, KSMroam_tile *last,
                                int horizontal) {
    KSMroam_lock(rinfo);
    for (tilenode *t = &first->node; t != nullptr; t = horizontal ? t->right : t->down) {
        auto *tile = reinterpret_cast<KSMroam_tile *>(t);
        // An id found in no queue is put on the cancelled list instead, so a tile already handled
        // should not be walked twice.
        if (!remove_from_queues(rinfo, tile->queue_id))
            ksmde_append_id(&rinfo->cancelled, tile->queue_id);
        KSMroam_set_tile_state(tile, ROAM_TILE_EMPTY);
        if (tile == last)
            break;
    }
    KSMroam_unlock(rinfo);
}

// Empties the queues, then waits until the histogram deadline is zero. The caller must not hold
// the window lock, since the worker needs it to clear the deadline.
void KSMroam_unspool_tiles(KSMroam_info *rinfo) {
    rinfo->stop_request = 1;
    KSMroam_lock(rinfo);
    for (KSMroam_entry_list &q : rinfo->queues) {
        for (int32_t i = 0; i < q.count; i++) {
            KSMroam_free_input_image(rinfo, q.items[i]->input);
            free(q.items[i]);
        }
        free(q.items);
        q.items = nullptr;
        q.count = 0;
    }
    for (tilenode *t = rinfo->grid.first; t != nullptr; t = t->next) {
        auto *tile = reinterpret_cast<KSMroam_tile *>(t);
        // The entries are gone by now, so a tile still marked spooled would wait for work that no
        // queue holds. Tiles in other states keep them.
        if (KSMroam_get_tile_state(tile) == ROAM_TILE_SPOOLED) {
            KSMroam_set_tile_state(tile, ROAM_TILE_EMPTY);
            ksmde_append_id(&rinfo->cancelled, tile->queue_id);
        }
    }
    KSMroam_unlock(rinfo);
    // The worker clears the histogram deadline (it is read under the lock it is written under).
    for (;;) {
        // The lock is held just for the read and released before the sleep, which gives the worker
        // its chance to take it.
        KSMroam_lock(rinfo);
        const bool pending = rinfo->hist_deadline != 0;
        KSMroam_unlock(rinfo);
        if (!pending)
            break;
        KSMroam_setup_threads(rinfo);
        ksm_usleep(1000);
    }
}

void KSMroam_create_tile_func(TileGrid *, tilenode *node) {
    auto *tile = reinterpret_cast<KSMroam_tile *>(node);
    KSMroam_set_tile_state(tile, ROAM_TILE_EMPTY);
    // Cleared separately, because setting the state rewrites no more than the low byte of the
    // flags.
    tile->flags &= static_cast<uint16_t>(~ROAM_TILE_PROVISIONAL);
    tile->step = 1;
    tile->queue_id = 0;
}

void KSMroam_destroy_tile_func(TileGrid *grid, tilenode *node) {
    // The grid is the first member of its roam info.
    auto *rinfo = reinterpret_cast<KSMroam_info *>(grid);
    auto *tile = reinterpret_cast<KSMroam_tile *>(node);
    // First and last are the same tile, so the walk ends after one step and the direction does not
    // matter. Without this the queue would keep an entry for a tile that is gone.
    if (KSMroam_get_tile_state(tile) == ROAM_TILE_SPOOLED)
        KSMroam_unspool_tile_strip(rinfo, tile, tile, 0);
    KSMroam_release_tile_image(rinfo, tile);
}

void KSMroam_destroy_tiles(KSMroam_info *rinfo) {
    // Must come before the lock is taken, as it waits for the worker. Afterwards no tile in the
    // grid is left spooled.
    KSMroam_unspool_tiles(rinfo);
    KSMroam_lock(rinfo);
    if (rinfo->grid.first != nullptr)
        KSM_destroy_tiles(&rinfo->grid);
    KSMroam_unlock(rinfo);
}

// Works at zoom 1 with an existing grid. It first widens the grid until it covers the window plus
// margins or reaches the limits, then shifts it in whole tiles towards the side where the view
// comes near its edge.
void KSMroam_fit_tiles(KSMroam_info *rinfo, const KSMroam_zone *, const KSMroam_rect *limits, int) {
    if (rinfo->zoom_factor != 1.0 || rinfo->grid.first == nullptr)
        return;
    const int zone = 256;
    const int W = rinfo->width, H = rinfo->height;
    KSMroam_rect &img = rinfo->image_rect;
    // The grid changes under the window lock: the worker reads its first tile and tile size.
    KSMroam_lock(rinfo);
    // Strips widen the part of the grid that lies over the data. A grid wholly beside the data
    // (its image rectangle turned inside out: the data lies beyond the held range of display
    // positions, out of the view's reach at this scale) has nothing to widen, and the far edge of
    // the limits would otherwise draw strips for about 2^29 / 64 columns or rows.
    const int outer_w = (W + zone) - (-zone);
    // For W = 1000, outer_w is 1512 and strips are added until the grid spans 2024 pixels: 16
    // strips from a span of 1000. The right side grows first, the left once the right limit is
    // reached.
    while (img.left <= img.right && img.right - img.left < outer_w + 2 * zone) {
        if (img.right < limits->right) {
            KSM_add_tile_strip_right(&rinfo->grid);
            img.right += 64;
        } else if (img.left > limits->left) {
            KSM_add_tile_strip_left(&rinfo->grid);
            img.left -= 64;
        } else
            break;
        rinfo->span_width += 64;
    }
    const int outer_h = (H + zone) - (-zone);
    while (img.top <= img.bottom && img.bottom - img.top < outer_h + 2 * zone) {
        if (img.bottom < limits->bottom) {
            KSM_add_tile_strip_bottom(&rinfo->grid);
            img.bottom += 64;
        } else if (img.top > limits->top) {
            KSM_add_tile_strip_top(&rinfo->grid);
            img.top -= 64;
        } else
            break;
        rinfo->span_height += 64;
    }
    // These copies are refreshed after each change of the grid, here and after the shift below.
    rinfo->grid_origin = rinfo->grid.top_left;
    rinfo->grid_step = rinfo->grid.bottom_right;
    KSMroam_unlock(rinfo);

    const int ox = rinfo->offset.x, oy = rinfo->offset.y;
    // Returns the shift in tiles along one axis, negative towards left or top, and tests that side
    // first. With left = 0, off = 0 and lim_left = -1000, d is min(1000, 512) = 512, giving -8.
    // That side rounds down and so stays within its limit; the other rounds up, so 312 missing
    // pixels give 5 tiles, or 320 pixels, and may pass the limit by up to 63.
    auto shift = [](int left, int right, int lim_left, int lim_right, int off, int size) {
        const int L = left + off, R = right + off;
        if (L > -2 * zone && lim_left < left) {
            const int d = std::min(left - lim_left, L + 2 * zone);
            return -(d / 64);
        }
        if (R < size + 2 * zone && lim_right > right) {
            const int d = std::min(lim_right - right, size + 2 * zone - R);
            return (d + 63) / 64;
        }
        return 0;
    };
    const int dx = shift(img.left, img.right, limits->left, limits->right, ox, W);
    const int dy = shift(img.top, img.bottom, limits->top, limits->bottom, oy, H);
    if (dx == 0 && dy == 0)
        return;

    // Dequeue the columns and rows that leave the grid.
    tilenode *tl = rinfo->grid.first;
    tilenode *tr = tl, *bl = tl;
    while (tr->right != nullptr)
        tr = tr->right;
    while (bl->down != nullptr)
        bl = bl->down;
    tilenode *br = bl;
    while (br->right != nullptr)
        br = br->right;
    auto column = [&](tilenode *top, tilenode *bottom) {
        KSMroam_unspool_tile_strip(rinfo, reinterpret_cast<KSMroam_tile *>(top),
                                   reinterpret_cast<KSMroam_tile *>(bottom), 0);
    };
    auto row = [&](tilenode *left, tilenode *right) {
        KSMroam_unspool_tile_strip(rinfo, reinterpret_cast<KSMroam_tile *>(left),
                                   reinterpret_cast<KSMroam_tile *>(right), 1);
    };
    // Column step of the row walk: the rows skip the columns already dequeued.
    tilenode *row_left = bl, *row_right = br;
    tilenode *top_left = tl, *top_right = tr;
    // A shift to the left drops columns on the right. With dx = -2 and ten columns, the last two
    // are dequeued and the row walk below covers the first eight.
    if (dx < 0) {
        tilenode *a = tr, *b = br;
        for (int i = 0; i < -dx && a != nullptr && b != nullptr; i++) {
            column(a, b);
            a = a->left;
            b = b->left;
        }
        row_right = b;
        top_right = a;
    } else if (dx > 0) {
        tilenode *a = tl, *b = bl;
        for (int i = 0; i < dx && a != nullptr && b != nullptr; i++) {
            column(a, b);
            a = a->right;
            b = b->right;
        }
        row_left = b;
        top_left = a;
    }
    // A null end means that the column walk has already covered the full width, so no rows remain
    // to be dequeued.
    if (dy < 0 && row_left != nullptr && row_right != nullptr) {
        tilenode *a = row_left, *b = row_right;
        for (int i = 0; i < -dy && a != nullptr && b != nullptr; i++) {
            row(a, b);
            a = a->up;
            b = b->up;
        }
    } else if (dy > 0 && top_left != nullptr && top_right != nullptr) {
        tilenode *a = top_left, *b = top_right;
        for (int i = 0; i < dy && a != nullptr && b != nullptr; i++) {
            row(a, b);
            a = a->down;
            b = b->down;
        }
    }
    // Taken again only now, since the strip walks above lock for themselves.
    KSMroam_lock(rinfo);
    KSM_roam_tile_info(&rinfo->grid, dx, dy);
    rinfo->grid_origin = rinfo->grid.top_left;
    rinfo->grid_step = rinfo->grid.bottom_right;
    // Both edges move by the same amount, 64 pixels per tile, so the rectangle follows the grid
    // without changing size and the spans stay valid.
    img.left += 64 * dx;
    img.right += 64 * dx;
    img.top += 64 * dy;
    img.bottom += 64 * dy;
    KSMroam_unlock(rinfo);
}

void KSMroam_debug_tile(void) {}

} // extern "C"
