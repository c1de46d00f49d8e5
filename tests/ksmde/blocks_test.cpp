// The choice of blocks of queued tiles: rows served from the block cursor downwards with wrap,
// the latest entry of a row seeding, whole matching rows above and below, resolution steps.

#include "engine_internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// A list of two values leaves the step at 64, so {0, 1} is column 0, row 1 at step 64 and {0, 1,
// 1} is the same tile at step 1.
struct Cell {
    int column, row;
    int step = 64;
};

// When no block is expected the corners are not looked at. An empty list of left cells leaves the
// leftover entries unchecked beyond their number.
struct Case {
    const char *name;
    std::vector<Cell> queue; // in queue order
    int cursor_row;
    bool progressive;
    bool block;                   // a block is expected
    int c0, r0, c1, r1;           // its corners
    int remaining;                // entries left in the queue
    std::vector<Cell> left_cells; // and which (when given)
};

// A bare window: its queue of hand-made entries and a grid whose first tile is (0, 0).
struct BareWindow {
    // Comes from calloc with placement new, so it is ended by an explicit destructor call and
    // free, not by delete.
    KSMroam_info *r;
    tilenode first{};
    // Owns the entries. The queue and the blocks hold bare pointers to them, so an entry taken out
    // of the queue is still freed here once.
    std::vector<KSMroam_genentry *> made;

    BareWindow() {
        r = new (calloc(1, sizeof(KSMroam_info))) KSMroam_info{};
        // Points into this object, so a copied or moved window would keep the address of the old
        // one's tile.
        r->grid.first = &first;
        r->grid.tile_width = r->grid.tile_height = 64;
    }
    ~BareWindow() {
        for (KSMroam_genentry *e : made)
            free(e);
        // Frees the arrays of pointers, not the entries, which the loop before has already
        // released. An emptied queue has a null array, which free accepts.
        for (KSMroam_entry_list &q : r->queues)
            free(q.items);
        free(r->cancelled.ids);
        r->~KSMroam_info();
        free(r);
    }
    void queue(const Cell &c) {
        auto *e = static_cast<KSMroam_genentry *>(calloc(1, sizeof(KSMroam_genentry)));
        e->node.column = c.column;
        e->node.row = c.row;
        e->step = static_cast<uint8_t>(c.step);
        // Numbers start at 1 and rise in queue order, since the size is read before the entry is
        // added.
        e->queue_id = static_cast<uint32_t>(made.size() + 1);
        made.push_back(e);
        KSMroam_entry_list &q = r->queues[ROAM_PRIORITY_VISIBLE];
        // Makes room for one more pointer and raises the count, which is why the new slot is count
        // - 1.
        KSMroam_expand_list(reinterpret_cast<void **>(&q.items), &q.count, sizeof q.items[0]);
        q.items[q.count - 1] = e;
    }
};

// Two rows join when they cover the same columns without a gap: columns 0 to 2 above columns 0 and
// 2 give a block of one row and leave two entries. Steps separate rows even without the
// progressive feature, but split a run within a row only with it.
const Case kCases[] = {
    {"empty queue", {}, 0, false, false, 0, 0, 0, 0, 0, {}},
    {"row run", {{0, 0}, {1, 0}, {2, 0}}, 0, false, true, 0, 0, 2, 0, 0, {}},
    {"rectangle",
     {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}},
     0,
     false,
     true,
     0,
     0,
     2,
     1,
     0,
     {}},
    {"L shape: shorter row below",
     {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}},
     0,
     false,
     true,
     0,
     0,
     3,
     0,
     2,
     {{0, 1}, {1, 1}}},
    {"L shape: longer row below",
     {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}},
     0,
     false,
     true,
     0,
     0,
     1,
     0,
     4,
     {{0, 1}, {1, 1}, {2, 1}, {3, 1}}},
    {"row below with a gap",
     {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}},
     0,
     false,
     true,
     0,
     0,
     2,
     0,
     2,
     {{0, 1}, {2, 1}}},
    {"rows above the seed join",
     {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}},
     1,
     false,
     true,
     0,
     0,
     1,
     2,
     0,
     {}},
    {"cursor below every entry wraps to the grid's first row",
     {{0, 1}, {1, 1}, {0, 2}, {1, 2}},
     5,
     false,
     true,
     0,
     1,
     1,
     2,
     0,
     {}},
    {"the entry queued later seeds its row",
     {{0, 0}, {5, 0}},
     0,
     false,
     true,
     5,
     0,
     5,
     0,
     1,
     {{0, 0}}},
    {"served from the cursor row, not the top",
     {{0, 0}, {0, 3}},
     2,
     false,
     true,
     0,
     3,
     0,
     3,
     1,
     {{0, 0}}},
    {"first-time entries (step 1) do not join rows of step 64",
     {{0, 0}, {1, 0}, {0, 1, 1}, {1, 1, 1}},
     0,
     false,
     true,
     0,
     0,
     1,
     0,
     2,
     {{0, 1, 1}, {1, 1, 1}}},
    {"without the progressive feature a row run ignores steps",
     {{0, 0, 1}, {1, 0}},
     0,
     false,
     true,
     0,
     0,
     1,
     0,
     0,
     {}},
    {"with it a row run stops at another step",
     {{0, 0, 1}, {1, 0}},
     0,
     true,
     true,
     1,
     0,
     1,
     0,
     1,
     {{0, 0, 1}}},
};

TEST(Blocks, ChoiceTable) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh window for each case, so no entries, cursor or queue numbers carry over.
        BareWindow w;
        for (const Cell &cell : c.queue)
            w.queue(cell);
        w.r->cursor = {0, c.cursor_row};
        if (c.progressive)
            KSMroam_enable(ROAM_FEATURE_PROGRESSIVE);
        KSMroam_block *b = KSMroam_get_next_block(w.r, ROAM_PRIORITY_VISIBLE);
        // The feature is not tied to the window, so it is switched off before the assertion below,
        // which on failure leaves the test at once and would pass the setting on to later tests.
        KSMroam_disable(ROAM_FEATURE_PROGRESSIVE);
        ASSERT_EQ(b != nullptr, c.block);
        const KSMroam_entry_list &q = w.r->queues[ROAM_PRIORITY_VISIBLE];
        EXPECT_EQ(q.count, c.remaining);
        EXPECT_EQ(q.items == nullptr, c.remaining == 0); // an emptied queue is freed
        // Bounded by the real count as well, so a queue shorter than expected fails on its count
        // and is not read past its end.
        for (size_t i = 0; i < c.left_cells.size() && i < static_cast<size_t>(q.count); i++) {
            EXPECT_EQ(q.items[i]->node.column, c.left_cells[i].column) << i;
            EXPECT_EQ(q.items[i]->node.row, c.left_cells[i].row) << i;
        }
        if (b == nullptr)
            continue;
        EXPECT_EQ(b->top_left->node.column, c.c0);
        EXPECT_EQ(b->top_left->node.row, c.r0);
        EXPECT_EQ(b->bottom_right->node.column, c.c1);
        EXPECT_EQ(b->bottom_right->node.row, c.r1);
        EXPECT_EQ(b->top_right->node.column, c.c1);
        EXPECT_EQ(b->top_right->node.row, c.r0);
        EXPECT_EQ(b->bottom_left->node.column, c.c0);
        EXPECT_EQ(b->bottom_left->node.row, c.r1);
        // The block's links: every row from its left end rightwards, rows joined downwards.
        int rows = 0;
        // The nodes walked here lie inside the window's entries, so the window must outlive the
        // walk.
        for (tilenode *row = &b->top_left->node; row != nullptr; row = row->down, rows++) {
            int columns = 0;
            for (tilenode *e = row; e != nullptr; e = e->right, columns++) {
                EXPECT_EQ(e->row, c.r0 + rows);
                EXPECT_EQ(e->column, c.c0 + columns);
                // A link down must be matched by the link back up from the tile below.
                if (e->down != nullptr)
                    EXPECT_EQ(e->down->up, e);
            }
            EXPECT_EQ(columns, c.c1 - c.c0 + 1);
        }
        EXPECT_EQ(rows, c.r1 - c.r0 + 1);
        // The cursor follows the seed's row.
        EXPECT_GE(w.r->cursor.y, c.r0);
        EXPECT_LE(w.r->cursor.y, c.r1);
        // Releases the block alone; its entries stay with the window.
        free(b);
    }
}

TEST(Blocks, EachCallServesTheNextRowsDownwardsThenWraps) {
    BareWindow w;
    // Three separate one-tile rows (columns differ, so no rows join).
    w.queue({0, 0});
    w.queue({3, 2});
    w.queue({6, 4});
    // Starting at row 1 makes the serving order differ from the queue order 0, 2, 4: row 2 is the
    // first at or below the cursor, then row 4, then the search wraps to row 0.
    w.r->cursor = {0, 1};
    std::vector<int> rows;
    // Ends when the queue is empty and a null block comes back.
    while (KSMroam_block *b = KSMroam_get_next_block(w.r, ROAM_PRIORITY_VISIBLE)) {
        rows.push_back(b->top_left->node.row);
        free(b);
    }
    EXPECT_EQ(rows, (std::vector<int>{2, 4, 0}));
}

} // namespace
