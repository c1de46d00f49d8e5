// The level-of-detail server on a headless view whose surface has four full tiles a side of 65
// samples (counts only, no images): the level a budget allows, the levels of refinement up to
// full detail, and the return to the interactive level.
#include "surface.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Fixture {
    KSM3d_view *view = nullptr;
    mri *m = nullptr;
    std::vector<unsigned> counts = std::vector<unsigned>(65);
    Fixture() {
        static int device;
        view = KSM3d_create_grafix(&device, nullptr, nullptr, nullptr, 0, 0, 64, 48, 1, 0, nullptr);
        if (!view)
            return;
        m = new mri;
        m->owner = view;
        m->surface_count = 1;
        m->surfaces = new sinfo[1];
        m->tile_size = 65;
        m->tiles_per_side = 2;
        m->ready = 1;
        m->scratch_vertices = new float[67 * 4]();
        m->scratch_indices = new uint16_t[67]();
        for (int v = 2; v <= 65; ++v)
            counts[v - 2] = 4u * 2u * (v - 1) * (v - 1);
        m->surfaces[0].triangle_counts = new unsigned[65];
        std::copy(counts.begin(), counts.end(), m->surfaces[0].triangle_counts);
        view->surface = m;
        view->draw_mode = 7;
        m->dmode = 7;
    }
    ~Fixture() {
        if (view)
            KSM3d_destroy_grafix(view);
    }
};

TEST(LevelOfDetail, BudgetGivesTheLevel) {
    Fixture f;
    ASSERT_NE(f.view, nullptr);
    struct Case {
        double budget;
        double level;
    } cases[] = {{0, 2}, {1000, 12}, {968, 11}, {969, 12}, {1e9, 64}, {5, 2}};
    for (const Case &k : cases) {
        f.m->timings[10] = k.budget;
        EXPECT_EQ(lod_calc_size(f.m), k.level) << k.budget;
    }
    EXPECT_EQ(lod_calc_ntri(10), 162);
    EXPECT_EQ(lod_calc_ntri_fromv(f.m, 12), 968);
}

TEST(LevelOfDetail, RefinementDoublesToFullDetailAndReturns) {
    Fixture f;
    ASSERT_NE(f.view, nullptr);
    mri *m = f.m;
    m->level = 10;
    f.view->autolevel = 1;
    m->busy = 1;
    std::vector<int> levels;
    for (int pass = 0; pass < 6 && m->busy; ++pass) {
        uint8_t more = 0;
        lod_server_process_info(m, &more);
        EXPECT_EQ(more, 1);
        EXPECT_EQ(m->pass_state, 0);
        levels.push_back(m->level);
    }
    // The passes at 10, 16 and 32 raise the level; the one at 65 is the final pass and ends.
    EXPECT_EQ(levels, (std::vector<int>{16, 32, 65, 65}));
    EXPECT_EQ(m->busy, 0);
    EXPECT_EQ(m->final_pass, 1);
    EXPECT_EQ(m->saved_level, 10);
    // The next interactive pass goes back to 10, which a budget allowing 10 keeps (hysteresis
    // 1.1, where a rise needs a clear margin).
    f.view->autolevel = 0;
    m->timings[10] = 700;    // c(10) = 648 <= 700 <= c(11) = 800
    ksm3d_draw_geom(f.view); // ends the pass that began in auto-level mode
    ksm3d_draw_geom(f.view);
    EXPECT_EQ(m->level, 10);
    EXPECT_EQ(m->saved_level, 0);
    EXPECT_EQ(m->busy, 0);
    // A larger budget, under the margin of 2: the level stays; over it: the level follows.
    m->timings[10] = 1152; // 12: c(12) = 968 <= 1152 <= c(13)
    ksm3d_draw_geom(f.view);
    EXPECT_EQ(m->level, 10);
    m->timings[10] = 4000; // c(23) = 3872
    ksm3d_draw_geom(f.view);
    EXPECT_EQ(m->level, 23);
    // Learning never leaves a budget below 10.
    m->timings[10] = 0;
    m->averages_given[1] = 0;
    ksm3d_draw_geom(f.view);
    EXPECT_GE(m->timings[10], 10);
}

} // namespace
