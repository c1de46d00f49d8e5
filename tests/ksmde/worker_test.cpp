// Blocks rendered by hand on a window whose worker is held: trimming at the data's edge,
// yielding to visible tiles after a row, blocks given up for cancelled tiles, a view whose
// layers are all off; dequeuing outside a rectangle; the busy state through a sequence of polls;
// the histogram deadline across the fast clock's wrap.

#include "test_driver.h"

#include "engine_internal.h"

#include "kestrum/engine/pe_init.h"
#include "kestrum/records/algorithm.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using kestrum_test::data_path;

std::vector<int> g_callbacks;
void on_start(KSMroam_info *) {
    g_callbacks.push_back(0);
}
void on_done(KSMroam_info *) {
    g_callbacks.push_back(1);
}
void *on_find(KSMroam_info *) {
    g_callbacks.push_back(8);
    return nullptr;
}
void on_error(int, KSMroam_info *, const char *, long) {
    g_callbacks.push_back(7);
}

// A 320 x 256 window over a fixture, its worker held until release().
class HeldWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ksmde_test::define_test_driver();
        KSMroam_register_callback(ROAMCB_RASTER_START,
                                  reinterpret_cast<KSMroam_callback>(on_start));
        KSMroam_register_callback(ROAMCB_RASTER_DONE, reinterpret_cast<KSMroam_callback>(on_done));
        KSMroam_register_callback(ROAMCB_FIND_WINDOW, reinterpret_cast<KSMroam_callback>(on_find));
        KSMroam_register_callback(ROAMCB_ERROR, reinterpret_cast<KSMroam_callback>(on_error));
        g_callbacks.clear();
        ksmde_hold_workers(true);
        PE_initialise("ksmde_test"); // a held worker's start would have done it
    }
    void open(const char *name) {
        ASSERT_EQ(eg_algorithm(&alg, data_path(std::string("ksmde/") + name).c_str()), 0);
        r = KSMroam_create_info(&canvas.canvas, 0, 0, 0, 0, 320, 256, alg);
        ASSERT_NE(r, nullptr);
        // The tests below take the whole visible block; the first tile's own block is tested
        // on its own.
        r->first_tile_alone = 0;
        copy = nullptr;
        cp_algorithm(&copy, r->worker_alg);
    }
    void TearDown() override {
        ksmde_hold_workers(false);
        KSMroam_destroy_info(r);
        if (copy != nullptr)
            ef_algorithm(copy);
        if (alg != nullptr)
            ef_algorithm(alg);
        ksmde_test::clear_callbacks();
        ksmde_set_clock(nullptr);
        KSMroam_disable(ROAM_FEATURE_HISTOGRAMS);
    }
    int count(const KSMroam_entry_list &l) {
        KSMroam_lock(r);
        const int n = l.count;
        KSMroam_unlock(r);
        return n;
    }
    int dropped() {
        KSMroam_lock(r);
        const int n = r->dropped.count;
        KSMroam_unlock(r);
        return n;
    }
    // Lets the worker run and polls the window (for up to four seconds) until it is idle.
    void release_and_wait() {
        ksmde_hold_workers(false);
        for (int i = 0; i < 4000 && r->raster_busy; i++) {
            KSMroam_poll(r);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The block of every visible tile, queued by a poll.
    KSMroam_block *visible_block() {
        KSMroam_poll(r);
        return KSMroam_get_next_block(r, ROAM_PRIORITY_VISIBLE);
    }
    void process(KSMroam_block *b, int priority) {
        KSMroam_process_tiles(r, copy, b->top_left, b->top_right, b->bottom_left, b->bottom_right,
                              priority);
        free(b);
    }
    // A block of hand-made entries at columns c0..c1, rows r0..r1.
    KSMroam_block *made_block(int c0, int r0, int c1, int r1) {
        std::vector<std::vector<KSMroam_genentry *>> g;
        for (int row = r0; row <= r1; row++) {
            g.emplace_back();
            for (int c = c0; c <= c1; c++) {
                auto *e = static_cast<KSMroam_genentry *>(calloc(1, sizeof(KSMroam_genentry)));
                e->node.column = c;
                e->node.row = row;
                e->queue_id = 1000000u + static_cast<uint32_t>(row * 100 + c);
                e->input = KSMroam_alloc_input_image(r);
                g.back().push_back(e);
            }
        }
        for (size_t i = 0; i < g.size(); i++)
            for (size_t j = 0; j < g[i].size(); j++) {
                if (j + 1 < g[i].size()) {
                    g[i][j]->node.right = &g[i][j + 1]->node;
                    g[i][j + 1]->node.left = &g[i][j]->node;
                }
                if (i + 1 < g.size()) {
                    g[i][j]->node.down = &g[i + 1][j]->node;
                    g[i + 1][j]->node.up = &g[i][j]->node;
                }
            }
        auto *b = static_cast<KSMroam_block *>(calloc(1, sizeof(KSMroam_block)));
        *b = {g.front().front(), g.front().back(), g.back().front(), g.back().back(), 0};
        return b;
    }

    ksmde_test::TestCanvas canvas{320, 256};
    Algorithm *alg = nullptr, *copy = nullptr;
    KSMroam_info *r = nullptr;
};

TEST_F(HeldWindow, VisibleBlockCoversTheDataAndEveryRowIsFinished) {
    open("rgb.alg");
    KSMroam_block *b = visible_block();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->top_left->node.column, 0);
    EXPECT_EQ(b->bottom_right->node.column, 4); // 320 / 64 columns
    EXPECT_EQ(b->bottom_right->node.row, 3);    // 256 / 64 rows
    process(b, ROAM_PRIORITY_VISIBLE);
    EXPECT_EQ(count(r->finished), 20);
    EXPECT_EQ(dropped(), 0);
}

// A new window renders its first tile from the lines that tile shows, before the rest of its
// row; the rest of the row and then the rows below follow as blocks of their own.
TEST_F(HeldWindow, NewWindowRendersItsFirstTileAlone) {
    open("rgb.alg");
    EXPECT_EQ(r->stop_request, 0); // no block of the new window is dropped for the set-up
    r->first_tile_alone = 1;       // as the window was made
    const struct {
        int c0, r0, c1, r1, finished;
    } blocks[] = {{0, 0, 0, 0, 1}, {1, 0, 4, 0, 5}, {0, 1, 4, 3, 20}};
    KSMroam_poll(r);
    for (const auto &want : blocks) {
        KSMroam_block *b = KSMroam_get_next_block(r, ROAM_PRIORITY_VISIBLE);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->top_left->node.column, want.c0);
        EXPECT_EQ(b->top_left->node.row, want.r0);
        EXPECT_EQ(b->bottom_right->node.column, want.c1);
        EXPECT_EQ(b->bottom_right->node.row, want.r1);
        process(b, ROAM_PRIORITY_VISIBLE);
        EXPECT_EQ(count(r->finished), want.finished);
    }
    EXPECT_EQ(KSMroam_get_next_block(r, ROAM_PRIORITY_VISIBLE), nullptr);
    EXPECT_EQ(dropped(), 0);
}

TEST_F(HeldWindow, BlockBeyondTheDataIsDroppedWithoutOpening) {
    open("rgb.alg");
    const uint64_t opened = r->open_usec;
    KSMroam_block *beyond = made_block(5, 0, 6, 1); // x 320 and beyond: the data's right
    const int images = r->input_image_count;
    process(beyond, ROAM_PRIORITY_NEAR);
    EXPECT_EQ(dropped(), 4);
    EXPECT_EQ(count(r->finished), 0);
    EXPECT_EQ(r->open_usec, opened);
    EXPECT_EQ(r->input_image_count, images - 4); // their input images are freed
    // A block reaching one column beyond: that column is trimmed, the rest rendered.
    process(made_block(4, 3, 5, 3), ROAM_PRIORITY_NEAR);
    EXPECT_EQ(dropped(), 5);
    EXPECT_EQ(count(r->finished), 1);
}

TEST_F(HeldWindow, LowerPriorityBlockYieldsAfterARowWhenVisibleTilesWait) {
    open("rgb.alg");
    KSMroam_block *b = visible_block();
    ASSERT_NE(b, nullptr);
    // A visible tile waits: queued by hand (its id belongs to no tile).
    KSMroam_block *waiting = made_block(9, 9, 9, 9);
    KSMroam_entry_list &q = r->queues[ROAM_PRIORITY_VISIBLE];
    KSMroam_lock(r);
    KSMroam_expand_list(reinterpret_cast<void **>(&q.items), &q.count, sizeof q.items[0]);
    q.items[q.count - 1] = waiting->top_left;
    KSMroam_unlock(r);
    free(waiting);
    process(b, ROAM_PRIORITY_NEAR);
    EXPECT_EQ(count(r->finished), 5); // the first tile row
    EXPECT_EQ(dropped(), 15);         // the three rows not rendered
    // As the visible block it would not have yielded.
    KSMroam_block *again = made_block(0, 0, 4, 1);
    process(again, ROAM_PRIORITY_VISIBLE);
    EXPECT_EQ(count(r->finished), 15);
}

TEST_F(HeldWindow, CancelledTileGivesTheBlockUp) {
    open("rgb.alg");
    KSMroam_block *b = made_block(0, 0, 4, 1);
    KSMroam_lock(r);
    ksmde_append_id(&r->cancelled, b->bottom_right->queue_id);
    KSMroam_unlock(r);
    process(b, ROAM_PRIORITY_VISIBLE);
    // The cancelled tile is in the second row: the first row (5) is delivered, the second
    // dropped, and the cancelled id forgotten once dropped.
    EXPECT_EQ(count(r->finished), 5);
    EXPECT_EQ(dropped(), 5);
    KSMroam_lock(r);
    EXPECT_EQ(r->cancelled.count, 0);
    KSMroam_unlock(r);
}

TEST_F(HeldWindow, AllLayersOffFinishesTilesWithoutData) {
    open("rgb_off.alg");
    KSMroam_block *b = visible_block();
    ASSERT_NE(b, nullptr);
    process(b, ROAM_PRIORITY_VISIBLE);
    KSMroam_lock(r);
    EXPECT_EQ(r->error_text, nullptr);
    KSMroam_unlock(r);
    EXPECT_EQ(dropped(), 0);
    ASSERT_GT(count(r->finished), 0);
    const uint32_t *px = r->finished.items[0]->input->rgb;
    for (int i = 0; i < ROAM_TILE_PIXELS; i++)
        ASSERT_EQ(px[i], 0u);
}

TEST_F(HeldWindow, UnspoolOutsideKeepsOneTileSizeLeftAndAboveOnly) {
    open("rgb.alg");
    KSMroam_poll(r); // queues the 20 visible tiles
    ASSERT_EQ(count(r->queues[ROAM_PRIORITY_VISIBLE]), 20);
    // Tiles of columns 1 and 2 meet [128, 192) or lie within one tile left of it.
    KSMroam_unspool_outside(r, ROAM_PRIORITY_VISIBLE, 128, 192, 0, 256);
    EXPECT_EQ(count(r->queues[ROAM_PRIORITY_VISIBLE]), 8);
    for (tilenode *t = r->grid.first; t != nullptr; t = t->next) {
        const int state = KSMroam_get_tile_state(reinterpret_cast<KSMroam_tile *>(t));
        EXPECT_EQ(state, t->column == 1 || t->column == 2 ? ROAM_TILE_SPOOLED : ROAM_TILE_EMPTY)
            << t->column << "," << t->row;
    }
}

TEST_F(HeldWindow, BusyStateFollowsThePolls) {
    open("rgb.alg");
    // Creation drew the window once: tiles are missing, so it is busy.
    EXPECT_EQ(g_callbacks, (std::vector<int>{0}));
    struct Step {
        const char *what;
        void (*act)(KSMroam_info *);
        std::vector<int> then; // callbacks so far
    };
    const Step steps[] = {
        {"a poll while nothing is rendered", [](KSMroam_info *w) { KSMroam_poll(w); }, {0}},
        {"stopped: the next pass leaves the busy state",
         [](KSMroam_info *w) {
             KSMroam_stop_processing(w);
             KSMroam_poll(w);
         },
         {0, 1}},
        {"a stopped window queues nothing",
         [](KSMroam_info *w) {
             KSMroam_poll(w);
             EXPECT_EQ(w->queues[ROAM_PRIORITY_VISIBLE].count, 0);
         },
         {0, 1}},
        {"refreshed: busy again", [](KSMroam_info *w) { KSMroam_refresh_image(w); }, {0, 1, 0}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.act(r);
        EXPECT_EQ(g_callbacks, s.then);
    }
    // Rendered: the view settles (8), then the window is idle (1), each once.
    release_and_wait();
    EXPECT_EQ(g_callbacks, (std::vector<int>{0, 1, 0, 8, 1}));
}

std::atomic<uint32_t> g_now{0};
uint32_t fake_clock(void) {
    return g_now.load();
}

TEST(Deadline, PassesAcrossTheClocksWrap) {
    constexpr uint32_t kWrap = 4194304000u;
    const struct {
        uint32_t deadline, now;
        bool passed;
    } cases[] = {
        {1000, 999, false},
        {1000, 1000, true},
        {1000, 600000, true},
        {400000, kWrap - 100000, false}, // set just before the wrap, clock not there yet
        {400000, 10, false},
        {400000, 400001, true},
        {kWrap - 10, 5, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ksmde_deadline_passed(c.deadline, c.now), c.passed) << c.deadline << " " << c.now;
}

TEST_F(HeldWindow, HistogramDeadlineSetBeforeTheWrapPassesAfterIt) {
    constexpr uint32_t kWrap = 4194304000u;
    g_now = kWrap - 100000; // 0.1 s before the wrap
    ksmde_set_clock(fake_clock);
    KSMroam_enable(ROAM_FEATURE_HISTOGRAMS);
    open("rgb.alg");
    release_and_wait();
    ASSERT_FALSE(r->raster_busy);
    auto deadline = [&] {
        KSMroam_lock(r);
        const uint32_t d = r->hist_deadline;
        KSMroam_unlock(r);
        return d;
    };
    EXPECT_EQ(deadline(), 400000u); // half a second later, past the wrap
    g_now = kWrap - 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // worker passes
    EXPECT_EQ(deadline(), 400000u);
    g_now = 400001;
    for (int i = 0; i < 12000 && deadline() != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(deadline(), 0u);
}

TEST_F(HeldWindow, DeadlineOfAFeatureTurnedOffIsClearedSoStoppingReturns) {
    g_now = 1000;
    ksmde_set_clock(fake_clock);
    KSMroam_enable(ROAM_FEATURE_HISTOGRAMS);
    open("rgb.alg");
    release_and_wait();
    KSMroam_lock(r);
    EXPECT_NE(r->hist_deadline, 0u);
    KSMroam_unlock(r);
    // The user stops the window after the feature went off; the clock never reaches the
    // deadline. Stopping waits for the deadline to be cleared, and must return.
    KSMroam_disable(ROAM_FEATURE_HISTOGRAMS);
    KSMroam_stop_processing(r);
    KSMroam_lock(r);
    EXPECT_EQ(r->hist_deadline, 0u);
    KSMroam_unlock(r);
}

TEST_F(HeldWindow, PollDuringAZoomDragQueuesNothing) {
    open("rgb.alg");
    r->zoom_factor = 1.5; // a zoom drag is under way
    KSMroam_poll(r);
    EXPECT_EQ(count(r->queues[ROAM_PRIORITY_VISIBLE]), 0);
    r->zoom_factor = 1.0;
    KSMroam_poll(r);
    EXPECT_EQ(count(r->queues[ROAM_PRIORITY_VISIBLE]), 20);
}

TEST_F(HeldWindow, ExposureIsClippedToTheWindow) {
    open("rgb.alg");
    // Every tile drawn for the current generation.
    for (tilenode *t = r->grid.first; t != nullptr; t = t->next) {
        auto *tile = reinterpret_cast<KSMroam_tile *>(t);
        KSMroam_set_tile_state(tile, ROAM_TILE_DRAWN);
        tile->drawn_generation = r->generation;
    }
    const struct {
        int x, y, w, h;
        int stale_columns; // tiles of row 0 made stale and drawn again: columns 0 .. n - 1
    } cases[] = {
        {-10, 0, 50, 10, 1},  // columns 0 to 39
        {-10, 0, 70, 10, 1},  // columns 0 to 59: the overhang shortens the width
        {-10, 0, 80, 10, 2},  // columns 0 to 69
        {300, 0, 100, 10, 1}, // cut at the window's right: only column 4's tile
        {320, 0, 10, 10, 0},  // wholly right of the window: nothing
        {0, 256, 10, 10, 0},  // wholly below
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.w));
        std::vector<int> redrawn;
        for (tilenode *t = r->grid.first; t != nullptr; t = t->next) {
            auto *tile = reinterpret_cast<KSMroam_tile *>(t);
            KSMroam_set_tile_state(tile, ROAM_TILE_DRAWN);
            tile->drawn_generation = r->generation;
        }
        KSMroam_expose(r, c.x, c.y, c.w, c.h);
        for (tilenode *t = r->grid.first; t != nullptr && t->row == 0; t = t->next) {
            auto *tile = reinterpret_cast<KSMroam_tile *>(t);
            // The test driver draws only STALE tiles with an output image: an exposed tile
            // without one stays STALE with its stamp cleared.
            if (tile->drawn_generation == 0)
                redrawn.push_back(t->column);
        }
        std::vector<int> want;
        const int first = c.x > 0 ? c.x / 64 : 0;
        for (int i = 0; i < c.stale_columns; i++)
            want.push_back(first + i);
        EXPECT_EQ(redrawn, want);
    }
}

} // namespace
