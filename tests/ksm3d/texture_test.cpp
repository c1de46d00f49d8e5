// Tile textures on headless views: texture objects with their mipmap chains, cells of shared
// blocks sized to the expected count and selected through the texture matrix, and the release
// of blocks.
#include "surface.h"

#include "kestrum/engine/buffer_manager.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

struct View {
    KSM3d_config config{};
    KSM3d_view *view = nullptr;
    explicit View(bool objects) {
        static int device;
        config.texture_object_ext = objects ? 1 : 0;
        config.max_texture_size = 1024;
        view = KSM3d_create_grafix(&device, nullptr, nullptr, nullptr, 0, 0, 16, 16, 1, 0, nullptr);
        if (view) {
            view->config = &config;
            ksm3d_make_current(view);
        }
    }
    ~View() {
        if (view) {
            view->config = nullptr;
            KSM3d_destroy_grafix(view);
        }
    }
};

KsmBuffer *pixels(unsigned w, unsigned h) {
    KsmBuffer *b = ksm_bufman_calloc(static_cast<int32_t>(w * h * 4));
    auto *p = static_cast<uint8_t *>(b->address);
    for (unsigned i = 0; i < w * h * 4; ++i)
        p[i] = static_cast<uint8_t>(i * 7);
    return b;
}

TEST(Textures, ObjectsCarryTheirMipmapChains) {
    View v(true);
    ASSERT_NE(v.view, nullptr);
    struct Case {
        unsigned w, h;
        std::vector<std::pair<int, int>> levels;
    } cases[] = {
        {128, 128, {{128, 128}, {64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {128, 32, {{128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}},
    };
    for (const Case &k : cases) {
        KsmBuffer *b = pixels(k.w, k.h);
        const unsigned id = ksm3d_create_tex(v.view, k.w, k.h, 0, GL_RGBA, GL_TEXTURE_2D, 0, b, 1);
        ASSERT_NE(id, 0u);
        ksm3d_load_tex(v.view, id);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<unsigned>(bound), id);
        for (size_t level = 0; level < k.levels.size(); ++level) {
            GLint w = 0, h = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, static_cast<GLint>(level), GL_TEXTURE_WIDTH,
                                     &w);
            glGetTexLevelParameteriv(GL_TEXTURE_2D, static_cast<GLint>(level), GL_TEXTURE_HEIGHT,
                                     &h);
            EXPECT_EQ(w, k.levels[level].first) << k.w << "x" << k.h << " level " << level;
            EXPECT_EQ(h, k.levels[level].second) << k.w << "x" << k.h << " level " << level;
        }
        GLint beyond = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, static_cast<GLint>(k.levels.size()),
                                 GL_TEXTURE_WIDTH, &beyond);
        EXPECT_EQ(beyond, 0);
        // Level 0 holds the pixels as given.
        std::vector<uint8_t> back(k.w * k.h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
        const auto *p = static_cast<const uint8_t *>(b->address);
        int off = 0; // RGBA4 keeps the top four bits
        for (size_t i = 0; i < back.size(); ++i)
            off += (back[i] >> 4) != (p[i] >> 4);
        EXPECT_EQ(off, 0);
        ksm3d_destroy_tex(v.view, id);
        EXPECT_FALSE(glIsTexture(id));
        ksm_bufman_free(b);
    }
    EXPECT_EQ(ksm3d_load_tex(v.view, 0), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The texture matrix a cell's binding leaves: scale x, scale y, offset x, offset y.
std::vector<float> cell_matrix(KSM3d_view *view, unsigned id) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    ksm3d_load_tex(view, id);
    float t[16];
    glGetFloatv(GL_TEXTURE_MATRIX, t);
    glMatrixMode(GL_MODELVIEW);
    return {t[0], t[5], t[12], t[13]};
}

TEST(Textures, SharedBlocksFitTheExpectedCount) {
    View v(false);
    ASSERT_NE(v.view, nullptr);
    KsmBuffer *b = pixels(128, 128);
    struct Case {
        unsigned expected;
        float block_height_share; // of a cell
    } cases[] = {{10, 0.5f}, {64, 0.125f}, {100, 0.125f}, {2, 1.0f}};
    for (const Case &k : cases) {
        View w(false);
        const unsigned a =
            ksm3d_create_tex(w.view, 128, 128, 0, GL_RGBA, GL_TEXTURE_2D, 0, b, k.expected);
        const unsigned second =
            ksm3d_create_tex(w.view, 128, 128, 0, GL_RGBA, GL_TEXTURE_2D, 0, b, k.expected);
        ASSERT_NE(a, 0u);
        const std::vector<float> m = cell_matrix(w.view, a);
        EXPECT_FLOAT_EQ(m[1], k.block_height_share) << k.expected;
        EXPECT_FLOAT_EQ(m[3], 0.0f);
        // 10 expected of 128 x 128: 8 x 2 cells, the width kept; 2 expected: 2 x 1 (halved
        // down to one row, then across to two cells).
        EXPECT_FLOAT_EQ(m[0], k.expected == 2 ? 0.5f : 0.125f) << k.expected;
        const std::vector<float> m2 = cell_matrix(w.view, second);
        EXPECT_FLOAT_EQ(m2[2], m[0]); // the next cell of the row
        // The block's texels are the cells' pixels.
        GLint bw = 0, bh = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &bw);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &bh);
        EXPECT_EQ(bw, static_cast<GLint>(128 / m[0] + 0.5f));
        EXPECT_EQ(bh, static_cast<GLint>(128 / m[1] + 0.5f));
        std::vector<uint8_t> texels(static_cast<size_t>(bw) * bh * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        const auto *p = static_cast<const uint8_t *>(b->address);
        EXPECT_EQ(texels[(5 * static_cast<size_t>(bw) + 128 + 3) * 4 + 1] >> 4,
                  p[(5 * 128 + 3) * 4 + 1] >> 4);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    ksm_bufman_free(b);
}

TEST(Textures, TheLastCellTakesItsBlockAlong) {
    View v(false);
    ASSERT_NE(v.view, nullptr);
    KsmBuffer *b = pixels(128, 128);
    const unsigned a = ksm3d_create_tex(v.view, 128, 128, 0, GL_RGBA, GL_TEXTURE_2D, 0, b, 2);
    const unsigned c = ksm3d_create_tex(v.view, 128, 128, 0, GL_RGBA, GL_TEXTURE_2D, 0, b, 2);
    EXPECT_EQ(c, a + 1); // cells of one block
    ksm3d_destroy_tex(v.view, a);
    // A cell is free again, in a block not yet made current: it is taken.
    EXPECT_EQ(ksm3d_create_tex(v.view, 128, 128, 0, GL_RGBA, GL_TEXTURE_2D, 0, b, 2), a);
    ksm3d_load_tex(v.view, a); // now specified: no more cells go into it
    ksm3d_destroy_tex(v.view, a);
    const unsigned d = ksm3d_create_tex(v.view, 128, 128, 0, GL_RGBA, GL_TEXTURE_2D, 0, b, 2);
    EXPECT_GT(d, c);
    // The block's last texture gone: the block with it, its ids unknown and its texture matrix
    // no longer set by a binding.
    ksm3d_destroy_tex(v.view, c);
    const std::vector<float> m = cell_matrix(v.view, c);
    EXPECT_FLOAT_EQ(m[0], 1.0f);
    ksm3d_destroy_tex(v.view, c); // twice: nothing
    ksm3d_destroy_tex(v.view, 12345678);
    EXPECT_LT(cell_matrix(v.view, d)[0], 1.0f);
    ksm3d_destroy_texinfo(v.view);
    EXPECT_FLOAT_EQ(cell_matrix(v.view, d)[0], 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ksm_bufman_free(b);
}

TEST(Textures, AHolderCallsAListOnce) {
    View v(false);
    ASSERT_NE(v.view, nullptr);
    const unsigned list = ksm3d_gen_list();
    glNewList(list, GL_COMPILE);
    glTranslatef(1, 0, 0);
    glEndList();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    unsigned holder = 0;
    ksm3d_call_list(&holder, list);
    ksm3d_call_list(&holder, list);
    float t[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, t);
    EXPECT_FLOAT_EQ(t[12], 1.0f);
    ksm3d_call_list(nullptr, list);
    glGetFloatv(GL_MODELVIEW_MATRIX, t);
    EXPECT_FLOAT_EQ(t[12], 2.0f);
    glDeleteLists(list, 1);
}

} // namespace
