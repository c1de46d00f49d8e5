// The surface pixmap built from drawn depths, the tile image locks, the pending display lists and
// copies between the front and the back buffer, on headless views of Mesa's software OpenGL.
#include "surface.h"

#include "kestrum/engine/buffer_manager.h"
#include "wgl/wgl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

KSM3d_view *open_view(int width, int height) {
    static int device;
    return KSM3d_create_grafix(&device, nullptr, nullptr, nullptr, 0, 0, width, height, 1, 0,
                               nullptr);
}

// A bare surface record of `surfaces` surfaces on the view.
mri *attach(KSM3d_view *v, unsigned surfaces) {
    auto *m = new mri;
    m->owner = v;
    m->surface_count = surfaces;
    m->surfaces = new sinfo[surfaces];
    v->surface = m;
    return m;
}

// A rectangle of window pixels (y from the top) at depth z (-1 near .. 1 far) into the back
// buffer, with the depth test on.
void fill(const KSM3d_view *v, int x, int y, int w, int h, float z) {
    wgl::select_draw_buffer(v->context, GL_BACK);
    glViewport(0, 0, v->width, v->height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, v->width, v->height, 0, 1, -1); // y down, z as given
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glVertex3f(x, y, z);
    glVertex3f(x + w, y, z);
    glVertex3f(x + w, y + h, z);
    glVertex3f(x, y + h, z);
    glEnd();
}

// Composites surface s over the whole window; the steps it took.
int composite(mri *m, unsigned s, bool last) {
    int steps = 1;
    while (!lod_composite_surfpix(m, s, last ? 1 : 0))
        ++steps;
    return steps;
}

TEST(SurfacePixmap, PackingFollowsTheSurfaceCount) {
    KSM3d_view *v = open_view(300, 200);
    ASSERT_NE(v, nullptr);
    struct Case {
        unsigned surfaces;
        int bits, per_word;
    } cases[] = {{2, 2, 16}, {3, 2, 16}, {4, 3, 10}, {5, 3, 10}, {8, 4, 8}};
    for (const Case &k : cases) {
        mri *m = attach(v, k.surfaces);
        lod_setup_surfpix(m, 300, 200);
        ASSERT_NE(m->surfpix, nullptr);
        EXPECT_EQ(m->surfpix->bits_per_pixel, k.bits) << k.surfaces;
        EXPECT_EQ(m->surfpix->pixels_per_word, k.per_word) << k.surfaces;
        EXPECT_EQ(m->surfpix->across, 3);
        EXPECT_EQ(m->surfpix->down, 2);
        // Every value written next to its neighbours reads back, at the window's corners too.
        m->surfpix->valid = 1;
        const int points[][2] = {{0, 0}, {1, 0}, {127, 127}, {128, 0}, {299, 199}, {298, 199}};
        for (unsigned value = 0; value <= k.surfaces; ++value) {
            for (const auto &p : points)
                lod_surfpix_write_bits(v, p[0], p[1], value);
            lod_surfpix_write_bits(v, 2, 0, k.surfaces - value);
            for (const auto &p : points)
                EXPECT_EQ(lod_surfpix_read_bits(m, p[0], p[1]), value) << k.surfaces;
            EXPECT_EQ(lod_surfpix_read_bits(m, 2, 0), k.surfaces - value);
        }
        EXPECT_EQ(lod_surfpix_read_bits(m, 300, 0), 0u);
        EXPECT_EQ(lod_surfpix_read_bits(m, 0, -1), 0u);
        ksm3d_free_mri(v);
    }
    // Five surfaces: a block of 10 pixels a word needs 1,639 words; the last one is written.
    mri *m = attach(v, 5);
    lod_setup_surfpix(m, 300, 200);
    m->surfpix->valid = 1;
    lod_surfpix_write_bits(v, 127, 127, 5);
    EXPECT_EQ(lod_surfpix_read_bits(m, 127, 127), 5u);
    EXPECT_NE(m->surfpix->blocks[0].bits[1638], 0u);
    ksm3d_free_mri(v);
    KSM3d_destroy_grafix(v);
}

TEST(SurfacePixmap, CompositingKeepsTheNearestSurfaceDrawn) {
    KSM3d_view *v = open_view(300, 200);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(ksm3d_make_current(v));
    mri *m = attach(v, 3);
    EXPECT_FALSE(lod_composite_surfpix(m, 1, 0)); // no pixmap yet
    lod_setup_surfpix(m, 300, 200);
    EXPECT_EQ(lod_surfpix_read_bits(m, 10, 10), 0u); // not valid yet
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Far to near: 1 over the left part, 2 over the bottom right corner, 3 behind 1 (hidden)
    // and in front over a strip the others left empty.
    fill(v, 0, 0, 200, 200, 0.5f);
    EXPECT_EQ(composite(m, 1, false), 3 * 2 + 1);
    fill(v, 150, 100, 150, 100, 0.0f);
    EXPECT_EQ(composite(m, 2, false), 7);
    fill(v, 0, 0, 50, 50, 0.9f);
    fill(v, 250, 0, 50, 20, 0.9f);
    EXPECT_EQ(composite(m, 3, true), 7);
    struct Probe {
        int x, y;
        unsigned surface;
    } probes[] = {
        {10, 10, 1},   {199, 99, 1},  {150, 100, 2}, {299, 199, 2}, {200, 150, 2},
        {220, 50, 0},  {260, 10, 3},  {299, 0, 3},   {40, 40, 1},   {128, 128, 1},
        {127, 199, 1}, {299, 127, 2}, {249, 19, 0},
    };
    for (const Probe &p : probes)
        EXPECT_EQ(lod_surfpix_read_bits(m, p.x, p.y), p.surface) << p.x << "," << p.y;
    // The last surface drops the depth copies and the scratch.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(m->surfpix->blocks[i].depths, nullptr);
    EXPECT_EQ(m->surfpix->scratch, nullptr);
    // An abandoned pass composites nothing and starts over.
    m->abandoned = 1;
    EXPECT_TRUE(lod_composite_surfpix(m, 1, 0));
    EXPECT_EQ(m->surfpix->x, -1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ksm3d_free_mri(v);
    // One surface: always surface 1, with or without a pixmap.
    mri *one = attach(v, 1);
    EXPECT_EQ(lod_surfpix_read_bits(one, 5, 5), 1u);
    EXPECT_EQ(lod_surfpix_read_bits(one, -5, 500), 1u);
    EXPECT_TRUE(lod_composite_surfpix(one, 1, 1));
    ksm3d_free_mri(v);
    KSM3d_destroy_grafix(v);
}

// The front buffer's pixel (x, y from the top): its red byte.
int front_red(KSM3d_view *v, int x, int y) {
    std::vector<uint8_t> px(static_cast<size_t>(v->width) * v->height * 4);
    EXPECT_TRUE(wgl::read_front(v->context, px.data()));
    return px[(static_cast<size_t>(y) * v->width + x) * 4];
}

TEST(BufferCopy, CopiesOnlyThePartInsideTheWindow) {
    KSM3d_view *v = open_view(40, 30);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(ksm3d_make_current(v));
    auto paint = [&](unsigned buffer, float red) {
        wgl::select_draw_buffer(v->context, buffer);
        glClearColor(red, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    paint(GL_FRONT, 0);
    paint(GL_BACK, 1);
    // Partly left of and above the window (y from the top): the part inside, (0..9, 0..4).
    lod_cp_buffers(v, GL_FRONT, GL_BACK, -5, -5, 15, 10, 1, 0);
    EXPECT_EQ(front_red(v, 0, 0), 255);
    EXPECT_EQ(front_red(v, 9, 4), 255);
    EXPECT_EQ(front_red(v, 10, 4), 0);
    EXPECT_EQ(front_red(v, 9, 5), 0);
    // Partly below and right of it.
    lod_cp_buffers(v, GL_FRONT_LEFT, GL_BACK_LEFT, 35, 25, 20, 20, 1, 0);
    EXPECT_EQ(front_red(v, 39, 29), 255);
    EXPECT_EQ(front_red(v, 35, 25), 255);
    EXPECT_EQ(front_red(v, 34, 25), 0);
    EXPECT_EQ(front_red(v, 35, 24), 0);
    // Wholly outside, and nothing asked for: no change.
    lod_cp_buffers(v, GL_FRONT, GL_BACK, 40, 0, 5, 5, 1, 0);
    lod_cp_buffers(v, GL_FRONT, GL_BACK, 0, -20, 5, 10, 1, 0);
    lod_cp_buffers(v, GL_FRONT, GL_BACK, 10, 10, 10, 10, 0, 0);
    EXPECT_EQ(front_red(v, 20, 15), 0);
    EXPECT_EQ(front_red(v, 0, 29), 0);
    // The draw buffer is given back, and the copy went exactly: front back to the back.
    EXPECT_EQ(wgl::selected_draw_buffer(v->context), static_cast<unsigned>(GL_BACK));
    lod_cp_buffers(v, GL_BACK, GL_FRONT, 0, 0, 40, 30, 1, 1);
    std::vector<uint8_t> back(40 * 30 * 4), front(40 * 30 * 4);
    wgl::select_read_buffer(v->context, GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 40, 30, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
    wgl::select_read_buffer(v->context, GL_FRONT);
    glReadPixels(0, 0, 40, 30, GL_RGBA, GL_UNSIGNED_BYTE, front.data());
    EXPECT_EQ(back, front);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    KSM3d_destroy_grafix(v);
}

TEST(TileLocks, TileAndItsNeighboursAreHeldUntilUnlocked) {
    // A 3 x 3 grid of tiles, each with buffers of sizes of their own (so that each sits in an
    // arena of its own, with a lock of its own); the middle one is locked.
    mri_tile tiles[9];
    mri_image images[9];
    for (int i = 0; i < 9; ++i) {
        images[i].colour = ksm_bufman_calloc(4000 + 16 * i);
        images[i].heights = ksm_bufman_calloc(8000 + 16 * i);
        tiles[i].image = &images[i];
        const int c = i % 3, r = i / 3;
        tiles[i].left = c > 0 ? &tiles[i - 1] : nullptr;
        tiles[i].right = c < 2 ? &tiles[i + 1] : nullptr;
        tiles[i].up = r > 0 ? &tiles[i - 3] : nullptr;
        tiles[i].down = r < 2 ? &tiles[i + 3] : nullptr;
    }
    // Edge tiles pass over their missing neighbours.
    lod_lock_tile_images(&tiles[0], 0);
    lod_unlock_tile_images(&tiles[0], 0);
    lod_lock_tile_images(&tiles[4], 0);
    EXPECT_EQ(tiles[4].images_locked, 1);
    std::atomic<bool> got{false};
    std::thread other([&] {
        ksm_bufman_lock(images[8].heights); // the diagonal neighbour
        got = true;
        ksm_bufman_unlock(images[8].heights);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(got.load());
    lod_lock_tile_images(&tiles[4], 1); // recursive in the same thread
    lod_unlock_tile_images(&tiles[4], 1);
    EXPECT_FALSE(got.load());
    lod_unlock_tile_images(&tiles[4], 0);
    other.join();
    EXPECT_TRUE(got.load());
    EXPECT_EQ(tiles[4].images_locked, 0);
    for (mri_image &im : images) {
        ksm_bufman_free(im.colour);
        ksm_bufman_free(im.heights);
        im.colour = im.heights = nullptr;
    }
}

TEST(DisplayLists, PendingListsAreDeletedFromTheTop) {
    KSM3d_view *v = open_view(8, 8);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(ksm3d_make_current(v));
    mri *m = attach(v, 1);
    lod_delete_dlist_array_head(m); // empty: nothing
    std::vector<unsigned> lists;
    for (int i = 0; i < 10; ++i) {
        const unsigned id = glGenLists(1);
        glNewList(id, GL_COMPILE);
        glEndList();
        lists.push_back(id);
        lod_push_dlist(m, id);
    }
    lod_delete_dlist_array_head(m);
    EXPECT_FALSE(glIsList(lists[9]));
    EXPECT_TRUE(glIsList(lists[8]));
    EXPECT_EQ(m->pending_count, 9);
    lod_delete_dlist_array(m);
    for (unsigned id : lists)
        EXPECT_FALSE(glIsList(id));
    EXPECT_EQ(m->pending_count, 0);
    EXPECT_EQ(m->pending_lists, nullptr);
    ksm3d_free_mri(v);
    KSM3d_destroy_grafix(v);
}

} // namespace
