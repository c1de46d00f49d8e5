// The 3-D view block's rules of each direction, the control panel's steps and bounds, and the
// matrix helpers and motions that the numpy comparison of the scripted tests does not reach.
#include "ksm3d_internal.h"
#include "surface.h"

#include "kestrum/records/algorithm.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Owns one view and one algorithm for a test and releases both when the test leaves its scope,
// also after a failed ASSERT. The view is made with 400 by 200, and the pixel sums of the motion
// and mouse tests rest on that 400.
struct View {
    KSM3d_view *v = nullptr;
    Algorithm *a = nullptr;
    View() {
        static int device;
        v = KSM3d_create_grafix(&device, nullptr, nullptr, nullptr, 0, 0, 400, 200, 1, 0, nullptr);
        ea_algorithm(&a);
    }
    ~View() {
        KSM3d_destroy_grafix(v);
        ef_algorithm(a);
    }
};

// Loads a block full of values that the rules refuse or replace, checks the view, then writes the
// view back into the same block. The second half changes only the fly-through and fog fields and
// loads again.
TEST(ViewBlock, BlockToViewTakesOnlyWhatItsRulesAllow) {
    View t;
    ASSERT_NE(t.v, nullptr);
    KSM3d_view_state *s = t.v->view;
    ThreeDInfo &d = t.a->threed;
    d.DrawMode = DrawMode_Textured;
    s->all_lights_off = 1;
    d.AllLightsOff = 0;   // does not switch the lights back on
    d.ScreenAxesRotn = 2; // only exactly 1 sets a flag
    s->screen_axes_rotation = 0;
    d.FlyThruMode = 1; // does not switch fly-through on
    s->fly_through = 0;
    // Not a direction the view takes: it becomes -1 in the view, and the write back turns that -1
    // into 0, so the 2 does not survive the round trip.
    d.MoveForward = 2;
    d.Velocity = 0; // kept
    // An eye of NaN counts as no eye, so the 7 set on the next line has to survive the load.
    d.EyeXYZ[0] = NAN, d.EyeXYZ[1] = NAN, d.EyeXYZ[2] = NAN;
    s->eye[2] = 7;
    // Only 1 turns fog on. With 2 the density of 0.7 is passed over as well, and the view stays at
    // 0.1.
    d.Fog = 2;
    d.FogDensity = 0.7;
    // With near and far both 0 the angle of 99 is not taken either: the view ends at 45.
    d.FlyNear = 0, d.FlyFar = 0, d.FlyFOV = 99;
    d.LargestGridWidth = 1017;
    d.LargestTilesDown = 8;
    ksm3d_d3info_from_alg(t.v, t.a);
    EXPECT_EQ(t.v->draw_mode, DrawMode_Textured);
    EXPECT_EQ(t.v->draw_mode_in_effect, DrawMode_Textured);
    EXPECT_EQ(s->all_lights_off, 1);
    EXPECT_EQ(s->screen_axes_rotation, 0);
    EXPECT_EQ(s->fly_through, 0);
    EXPECT_EQ(s->direction, -1);
    EXPECT_FLOAT_EQ(s->velocity, 0.1f);
    EXPECT_FLOAT_EQ(s->eye[2], 7);
    EXPECT_EQ(s->fog_on, 0);
    EXPECT_FLOAT_EQ(s->fog_density, 0.1f);
    EXPECT_FLOAT_EQ(s->fly_fov, 45);
    EXPECT_EQ(t.v->max_grid_width, 1017);
    EXPECT_EQ(t.v->max_tiles_down, 8);
    // What the load refused is now overwritten with the view's own state, for example AllLightsOff
    // goes from 0 to 1.
    ksm3d_d3info_to_alg(t.v, t.a);
    EXPECT_EQ(d.AllLightsOff, 1);
    EXPECT_EQ(d.MoveForward, 0);
    EXPECT_EQ(d.FlyThruMode, 0);
    EXPECT_DOUBLE_EQ(d.WirePercentage, 20);
    EXPECT_EQ(d.LargestGridWidth, 1017);
    // A view in fly-through is switched out by a block with 0; fog 1 takes density and colour.
    s->fly_through = 1;
    d.FlyThruMode = 0;
    d.Fog = 1;
    d.FogDensity = 0.05;
    d.FogColor[0] = 0.75;
    ksm3d_d3info_from_alg(t.v, t.a);
    EXPECT_EQ(s->fly_through, 0);
    EXPECT_EQ(s->fog_on, 1);
    EXPECT_FLOAT_EQ(s->fog_density, 0.05f);
    EXPECT_FLOAT_EQ(s->fog_colour[0], 0.75f);
}

TEST(ViewBlock, AllZeroMatricesAreNeitherReadNorWritten) {
    View t;
    KSM3d_view_state *s = t.v->view;
    ThreeDInfo &d = t.a->threed;
    d.DrawMode = DrawMode_Colorfill;
    // A marker off the diagonal: copying the block's zero matrix would turn it into 0.
    s->model_matrix[4] = 0.5f;
    ksm3d_d3info_from_alg(t.v, t.a); // the block's zero matrices are skipped
    EXPECT_FLOAT_EQ(s->model_matrix[4], 0.5f);
    for (double &v : d.ViewMatrix)
        v = 3;
    // Only the view matrix is cleared. The model matrix is still written, which shows that each
    // matrix is judged by itself.
    std::fill(s->view_matrix, s->view_matrix + 16, 0.0f);
    ksm3d_d3info_to_alg(t.v, t.a);
    EXPECT_DOUBLE_EQ(d.ViewMatrix[5], 3); // the block keeps its old matrix
    EXPECT_DOUBLE_EQ(d.ModelMatrix[4], 0.5);
}

TEST(ControlPanel, StepsStopAtTheirBounds) {
    View t;
    KSM3d_view_state *s = t.v->view;
    // Half of one 0.01 step, so a plain subtraction would give -0.005; the bound makes it 0. The
    // next step up then starts from exactly 0.
    s->velocity = 0.005f;
    controlCB(t.v, 1);
    EXPECT_FLOAT_EQ(s->velocity, 0);
    controlCB(t.v, 2);
    EXPECT_FLOAT_EQ(s->velocity, 0.01f);
    s->turn_rate = 0.00005f;
    controlCB(t.v, 3);
    EXPECT_FLOAT_EQ(s->turn_rate, 0);
    s->fly_fov = 149;
    controlCB(t.v, 12);
    EXPECT_FLOAT_EQ(s->fly_fov, 150);
    s->fly_fov = 11;
    controlCB(t.v, 11);
    EXPECT_FLOAT_EQ(s->fly_fov, 10);
    // Already at the upper bound, so the step up must change nothing.
    s->point_size = 20;
    attribCB(t.v, 2);
    EXPECT_FLOAT_EQ(s->point_size, 20);
    s->line_width = 0.5f;
    attribCB(t.v, 3);
    EXPECT_FLOAT_EQ(s->line_width, 0);
    toggleCB(t.v, 2);
    EXPECT_EQ(s->display_bbox, 1);
    toggleCB(t.v, 9); // only redraws
    EXPECT_EQ(s->display_bbox, 1);
    dirnCB(t.v, -1);
    EXPECT_EQ(s->direction, -1);
    // A null view has to be tolerated; the call passes if it returns.
    controlCB(nullptr, 1);
    // The eye slides along the head's first column.
    s->eye[0] = s->eye[1] = s->eye[2] = 0;
    controlCB(t.v, 8);
    EXPECT_FLOAT_EQ(s->eye[0], 0.5f);
    controlCB(t.v, 10);
    EXPECT_FLOAT_EQ(s->eye[2], 0.5f);
}

// The fog end and clear colour are read back from OpenGL itself, so this needs a current context.
// The variables start at 0, so a query that writes nothing fails the checks.
TEST(ControlPanel, FogTypeSetsModeAndClearColour) {
    View t;
    KSM3d_set_fog_type(t.v, 1);
    EXPECT_EQ(t.v->view->fog_mode, GL_LINEAR);
    GLfloat end = 0, clear[4] = {};
    glGetFloatv(GL_FOG_END, &end);
    EXPECT_FLOAT_EQ(end, 101);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_NEAR(clear[2], 0.3f, 1e-6);
    EXPECT_FLOAT_EQ(clear[3], 1);
    KSM3d_set_fog_type(t.v, 2);
    EXPECT_EQ(t.v->view->fog_mode, GL_EXP2);
    KSM3d_set_fog_type(nullptr, 1);
}

// Lives outside the test because the callback is a plain function pointer and receives nothing
// that could lead to a local counter.
int singular_reports = 0;
void count_error(int code, const char *) {
    if (code == 4)
        ++singular_reports;
}

TEST(Matrices, InverseTransformAndNormal) {
    // Vectors are rows and the translation sits in elements 12 to 14: (1, 1, 1) becomes 1*2+3 = 5,
    // 1*4+5 = 9 and 1*1+7 = 8.
    const float m[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 3, 5, 7, 1};
    float inv[16], v[4] = {1, 1, 1, 1}, out[4], back[4];
    invert4d(m, inv);
    transform4d(v, out, m);
    EXPECT_FLOAT_EQ(out[0], 5);
    EXPECT_FLOAT_EQ(out[1], 9);
    EXPECT_FLOAT_EQ(out[2], 8);
    transform4d(out, back, inv);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(back[i], 1, 1e-6);
    // A pivot found below the diagonal.
    const float swap[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The first diagonal element is 0, so elimination must exchange rows before it divides. This
    // matrix is its own inverse.
    invert4d(swap, inv);
    EXPECT_FLOAT_EQ(inv[1], 1);
    EXPECT_FLOAT_EQ(inv[0], 0);
    KSM3d_register_callback(0, reinterpret_cast<void *>(&count_error));
    // The second row is twice the first, so no pivot is left for the second column. The inversion
    // reports code 4 once and leaves the output as it was, hence the 9.
    const float singular[16] = {1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float keep[16] = {9};
    invert4d(singular, keep);
    EXPECT_EQ(singular_reports, 1);
    EXPECT_FLOAT_EQ(keep[0], 9);
    KSM3d_register_callback(0, nullptr);
    float x = 3, y = 0, z = 4;
    normalize(&x, &y, &z);
    EXPECT_FLOAT_EQ(x, 0.6f);
    // The edges from p2 are (1, 0, 0) and (0, 1, 0). Their product in that order points to +z, so
    // the expected -1 pins the opposite orientation.
    const double p1[3] = {1, 0, 0}, p2[3] = {0, 0, 0}, p3[3] = {0, 1, 0};
    crossProduct(&x, &y, &z, p1, p2, p3);
    EXPECT_FLOAT_EQ(z, -1);
}

TEST(Motions, BoxZoomAndStereoSwitches) {
    View t;
    KSM3d_view_state *s = t.v->view;
    s->fly_through = 0;
    s->left = -47, s->right = 47, s->bottom = -47, s->top = 47;
    s->near_view = -188, s->far_view = 103.4f;
    setProjView(1, t.v);
    EXPECT_FLOAT_EQ(s->world_per_pixel_x, 94.0f / 400);
    EXPECT_FLOAT_EQ(s->window_aspect, 1);
    windowZoom(t.v, 10, 10, 10, 90); // no width
    EXPECT_FLOAT_EQ(s->left, -47);
    // At 94/400 = 0.235 units a pixel, pixels 0 to 200 cover -47 to 0. The height also comes out
    // at 47, so the zoomed window stays square.
    windowZoom(t.v, 0, 200, 200, 100); // wider than tall
    EXPECT_FLOAT_EQ(s->left, -47);
    EXPECT_FLOAT_EQ(s->right, 0);
    EXPECT_FLOAT_EQ(s->top - s->bottom, 47);
    KSM3d_config c{};
    t.v->config = &c;
    ksm3d_stereo_off(t.v); // already off: the count stays
    EXPECT_EQ(c.stereo_view_count, 0);
    // The count is of views in stereo, not of calls: the second switch on adds nothing, and one
    // switch off brings it back to 0.
    ksm3d_stereo_on(t.v);
    ksm3d_stereo_on(t.v);
    EXPECT_EQ(c.stereo_view_count, 1);
    EXPECT_EQ(s->stereo, 3);
    ksm3d_stereo_off(t.v);
    EXPECT_EQ(c.stereo_view_count, 0);
    EXPECT_EQ(s->stereo, 0);
    // The configuration is declared after the view's owner and so dies first; without this the
    // view would be destroyed while pointing at it.
    t.v->config = nullptr;
}

TEST(Mouse, ButtonPairsAndRefinement) {
    View t;
    KSM3d_view_state *s = t.v->view;
    s->fly_through = 0;
    s->left = -47, s->right = 47, s->bottom = -47, s->top = 47;
    s->near_view = -188, s->far_view = 103.4f;
    setProjView(1, t.v);
    // Refinement needs a surface to refine.
    Surface *shown = nullptr;
    ea_surface(&shown);
    ea_stream(&shown->streams);
    t.a->surfaces = shown;
    ksm3d_number_surfaces(t.a);
    KSM3d_surfbufs buffers;
    buffers.grid_side = 8;
    ksm3d_create_mri(nullptr, nullptr, nullptr, t.a, 0, &buffers, nullptr, nullptr, t.v, nullptr);
    t.v->autolevel = 1;
    KSM3d_mouse_down(t.v, 0, 3, 10, 10); // another button: refinement off, nothing else
    EXPECT_EQ(t.v->autolevel, 0);
    KSM3d_mouse_up(t.v, 0, 3, 10, 10); // and on again at its release
    EXPECT_EQ(t.v->autolevel, 1);
    KSM3d_mouse_down(t.v, 3, 3, 10, 10); // fly-through ignores it
    KSM3d_mouse_up(t.v, 3, 3, 10, 10);
    EXPECT_EQ(t.v->autolevel, 1);
    // The order of presses picks the motion: button 0 and then 1 twists, while 1 and then 0 pans,
    // as further down.
    KSM3d_mouse_down(t.v, 0, 0, 100, 100); // rotate
    KSM3d_mouse_down(t.v, 0, 1, 100, 100); // and the other: twist
    KSM3d_mouse_move(t.v, 0, 0, 90, 100);
    EXPECT_FLOAT_EQ(s->rotate[2], 4);
    // One button is still held, so refinement stays off until the last release.
    KSM3d_mouse_up(t.v, 0, 1, 90, 100); // back to rotating
    EXPECT_EQ(t.v->autolevel, 0);
    KSM3d_mouse_up(t.v, 0, 0, 90, 100);
    EXPECT_EQ(t.v->autolevel, 1);
    // Pan: the other button, then the first.
    KSM3d_mouse_down(t.v, 0, 1, 100, 100);
    KSM3d_mouse_down(t.v, 0, 0, 100, 100);
    // Four pixels to the left move the window's left edge right by 4 * 0.235 = 0.94, to -46.06, so
    // the scene follows the mouse.
    KSM3d_mouse_move(t.v, 0, 0, 96, 100);
    EXPECT_FLOAT_EQ(s->left, -47 + 4 * 94.0f / 400);
    KSM3d_mouse_up(t.v, 0, 0, 96, 100);
    KSM3d_mouse_up(t.v, 0, 1, 96, 100);
    KSM3d_mouse_down(nullptr, 0, 0, 1, 1);
}

} // namespace
