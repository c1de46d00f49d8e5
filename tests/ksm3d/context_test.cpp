// Views on headless windows of Mesa's software OpenGL: creation and destruction, the front and
// back buffer pair, the stereo eyes, fog, display-list names and the view state's defaults.
#include "ksm3d_internal.h"

#include "wgl/wgl.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Collects what the statistics callback receives, in order of arrival; it is global because the
// callback is a plain function without a context argument. The tests that draw or query OpenGL
// open views on headless windows, make one current, issue their calls and destroy the views again.
// The current view matters throughout, as each gl call acts on its context, whereas
// wgl::read_front is given the context to read. Stereo viewports, fog ranges, view-state defaults
// and the frame rate are checked without opening a view.
std::vector<std::pair<std::string, double>> saved;
// Registered through a void pointer, which drops the type, so this signature must stay the one
// with which the callback is called.
void save_double(const char *key, double value) {
    saved.emplace_back(key, value);
}

// The views share one static device, so its address stays valid for as long as they live. The
// result can be null, and callers check it or make it current before use.
KSM3d_view *open_view(int width, int height) {
    static int device;
    return KSM3d_create_grafix(&device, nullptr, nullptr, nullptr, 0, 0, width, height, 1, 0,
                               nullptr);
}

TEST(ViewContext, LifeCountsViewsAndSavesStatisticsWithTheLast) {
    saved.clear();
    KSM3d_register_callback(10, reinterpret_cast<void *>(&save_double));
    // Counts are compared with this starting value, so the test holds even if other views are
    // alive.
    const int before = ksm3d_live_views;
    KSM3d_view *a = open_view(64, 32);
    KSM3d_view *b = open_view(16, 16);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ksm3d_live_views, before + 2);
    EXPECT_DOUBLE_EQ(a->aspect, 2.0);
    EXPECT_EQ(a->no_child_window, 0);
    KSM3d_destroy_grafix(b);
    EXPECT_TRUE(saved.empty()); // another view lives
    KSM3d_destroy_grafix(a);
    EXPECT_EQ(ksm3d_live_views, before);
    // Statistics are saved only when the count of live views reaches zero. If a view was already
    // open before this test, none arrive.
    ASSERT_EQ(saved.size(), before == 0 ? 12u : 0u);
    if (!saved.empty()) {
        EXPECT_EQ(saved.front().first, "KSM3D_WIRE_CTIME");
        EXPECT_EQ(saved.back().first, "KSM3D_TEXT_TCOUNT_PER_FRAME");
        for (const auto &s : saved)
            EXPECT_GE(s.second, 0);
    }
    // Empties the slot so that views destroyed by later tests no longer report to save_double.
    KSM3d_register_callback(10, nullptr);
    KSM3d_register_callback(11, reinterpret_cast<void *>(&save_double)); // ignored
    EXPECT_EQ(ksm3d_callback(11), nullptr);
}

TEST(ViewContext, CreationGivesOpenGLItsDefaults) {
    KSM3d_view *v = open_view(40, 20);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(ksm3d_make_current(v));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 40);
    EXPECT_EQ(viewport[3], 20);
    GLint i = 0;
    // OpenGL itself starts with GL_LESS, an unpack alignment of 4 and a fog start of 0, so the
    // values below show that creation set them.
    glGetIntegerv(GL_DEPTH_FUNC, &i);
    EXPECT_EQ(i, GL_LEQUAL);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &i);
    EXPECT_EQ(i, 1);
    glGetIntegerv(GL_FOG_MODE, &i);
    EXPECT_EQ(i, GL_EXP);
    GLfloat f = 0;
    glGetFloatv(GL_FOG_START, &f);
    EXPECT_FLOAT_EQ(f, 200);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    // OpenGL keeps an error until it is asked for, so this also covers the calls made earlier in
    // this context.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    KSM3d_destroy_grafix(v);
}

TEST(ViewContext, BackAndFrontBuffersKeepTheirMeaning) {
    KSM3d_view *v = open_view(8, 4);
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(ksm3d_make_current(v));
    // Red into the back buffer; the front stays clear until the swap.
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    std::vector<uint8_t> px(8 * 4 * 4);
    ASSERT_TRUE(wgl::read_front(v->context, px.data()));
    EXPECT_EQ(px[0], 0);
    ksm3d_swap_buffers(v);
    ASSERT_TRUE(wgl::read_front(v->context, px.data()));
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[3], 255);
    // Green into the back, then the front copied back over it with glCopyPixels.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Reading from the front and drawing to the back gives glCopyPixels its direction: the red
    // front goes over the green back.
    wgl::select_read_buffer(v->context, GL_FRONT);
    wgl::select_draw_buffer(v->context, GL_BACK);
    // Copied pixels pass through the depth test like other fragments, so it is switched off to
    // keep them from being rejected.
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit equals one pixel of the 8 by 4 window, which puts the raster position 0, 0 at the
    // lower left corner.
    glOrtho(0, 8, 0, 4, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRasterPos2i(0, 0);
    glCopyPixels(0, 0, 8, 4, GL_COLOR);
    GLubyte back[4] = {};
    // Without this switch glReadPixels would read the red front, and the check would pass even if
    // nothing had been copied.
    wgl::select_read_buffer(v->context, GL_BACK);
    glReadPixels(3, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, back);
    EXPECT_EQ(back[0], 255);
    EXPECT_EQ(back[1], 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    KSM3d_destroy_grafix(v);
}

TEST(ViewContext, TwoViewsDrawIntoTheirOwnBuffers) {
    KSM3d_view *a = open_view(4, 4), *b = open_view(4, 4);
    ASSERT_TRUE(ksm3d_make_current(a));
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ksm3d_swap_buffers(a);
    ASSERT_TRUE(ksm3d_make_current(b));
    glClearColor(1, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ksm3d_swap_buffers(b);
    // Both fronts are read only after both views have drawn. If they shared a buffer, the yellow
    // of b would show up in a, whose red must be 0 and blue 255.
    std::vector<uint8_t> px(4 * 4 * 4);
    ASSERT_TRUE(wgl::read_front(a->context, px.data()));
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[2], 255);
    ASSERT_TRUE(wgl::read_front(b->context, px.data()));
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[2], 0);
    KSM3d_destroy_grafix(a);
    KSM3d_destroy_grafix(b);
}

TEST(Stereo, EyeViewportsAboveAndBelow) {
    // For a height of 1024 the right eye covers rows 0 to 490 and the left eye rows 532 to 1022,
    // which leaves 41 rows between them.
    struct Case {
        int height, left_y, eye_height;
    } cases[] = {{1024, 532, 491}, {600, 311, 288}};
    for (const Case &k : cases) {
        int y = -1, h = -1;
        ksm3d_stereo_viewport(0, k.height, true, &y, &h);
        EXPECT_EQ(y, k.left_y) << k.height;
        EXPECT_EQ(h, k.eye_height) << k.height;
        ksm3d_stereo_viewport(0, k.height, false, &y, &h);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(h, k.eye_height);
    }
}

TEST(Stereo, PassesAlternateEyesStartingWithTheLeft) {
    KSM3d_view *v = open_view(100, 1024);
    ASSERT_NE(v, nullptr);
    int surface_stand_in = 0;
    // Gives the view a non-null surface. The address belongs to a local variable, so it is taken
    // out again before the view is destroyed.
    v->surface = &surface_stand_in;
    // Together with the right eye buffer this is the state after a right-eye pass, so the first
    // call below must turn to the left eye.
    v->view->stereo = 3;
    v->eye_buffer = GL_BACK_RIGHT; // as switching stereo on records it
    ASSERT_TRUE(ksm3d_make_current(v));
    GLint vp[4] = {};
    // Each row holds the stereo state, the viewport's y and the draw buffer expected after one
    // pass.
    const int expected[4][3] = {{2, 532, GL_BACK_LEFT},
                                {3, 0, GL_BACK_RIGHT},
                                {2, 532, GL_BACK_LEFT},
                                {3, 0, GL_BACK_RIGHT}};
    for (const auto &e : expected) {
        ksm3d_draw_buffer(v, true);
        glGetIntegerv(GL_VIEWPORT, vp);
        EXPECT_EQ(v->view->stereo, e[0]);
        EXPECT_EQ(vp[1], e[1]);
        EXPECT_EQ(vp[3], 491);
        EXPECT_EQ(static_cast<int>(v->eye_buffer), e[2]);
    }
    v->surface = nullptr;
    KSM3d_destroy_grafix(v);
}

TEST(Fog, StartAndEndByMode) {
    float start = -1, end = -1;
    ksm3d_fog_range(GL_LINEAR, 0.1f, &start, &end);
    EXPECT_FLOAT_EQ(start, 0);
    EXPECT_FLOAT_EQ(end, 101);
    // OpenGL's exponential modes work from the density and ignore start and end. The 200 is the
    // fog start that a new view shows above.
    for (int mode : {GL_EXP, GL_EXP2}) {
        ksm3d_fog_range(mode, 0.1f, &start, &end);
        EXPECT_FLOAT_EQ(start, 200);
        EXPECT_FLOAT_EQ(end, 0);
    }
}

TEST(DisplayLists, NamesInUseAreSkipped) {
    KSM3d_view *v = open_view(4, 4);
    ASSERT_TRUE(ksm3d_make_current(v));
    const unsigned first = ksm3d_gen_list();
    EXPECT_GE(first, 1000u);
    // The next two names are taken by someone else.
    glNewList(first + 1, GL_COMPILE);
    // Even an empty list takes its name, so first + 1 now counts as used.
    glEndList();
    glNewList(first + 2, GL_COMPILE);
    glEndList();
    // Both following names are taken, so the search passes over them to the third.
    EXPECT_EQ(ksm3d_gen_list(), first + 3);
    KSM3d_destroy_grafix(v);
}

TEST(ViewState, Defaults) {
    KSM3d_view_state *s = ksm3d_newModelView();
    EXPECT_FLOAT_EQ(s->fov, 45);
    EXPECT_FLOAT_EQ(s->velocity, 0.1f);
    EXPECT_EQ(s->direction, 1);
    EXPECT_EQ(s->fly_through, 1);
    EXPECT_EQ(s->screen_axes_rotation, 1);
    EXPECT_FLOAT_EQ(s->material_shininess, 25);
    EXPECT_FLOAT_EQ(s->material_ambient[0], 0.5f);
    EXPECT_EQ(s->fog_mode, GL_EXP);
    EXPECT_FLOAT_EQ(s->fog_colour[2], 0.3f);
    EXPECT_FLOAT_EQ(s->stereo_separation, -3.0f);
    for (int i = 0; i < 8; ++i) {
        // Only light 0 starts switched on. A fourth position component of 0 makes a light
        // directional in OpenGL.
        EXPECT_EQ(s->lights[i].enabled, i == 0);
        EXPECT_FLOAT_EQ(s->lights[i].position[3], 0);
    }
    EXPECT_FLOAT_EQ(s->lights[6].position[0], -0.5775f);
    EXPECT_FLOAT_EQ(s->lights[3].position[1], -0.5775f);
    EXPECT_FLOAT_EQ(s->model_matrix[0], 1);
    EXPECT_FLOAT_EQ(s->model_matrix[1], 0);
    // No view owns this state, so the test deletes it itself.
    delete s;
}

// Rates of 0 and -5 both read back as 1, while 6 comes back unchanged.
TEST(FrameRate, BelowOneIsOne) {
    ksm3d_set_frate(0);
    EXPECT_EQ(ksm3d_get_frate(), 1);
    ksm3d_set_frate(-5);
    EXPECT_EQ(ksm3d_get_frate(), 1);
    ksm3d_set_frate(6);
    EXPECT_EQ(ksm3d_get_frate(), 6);
}

} // namespace
