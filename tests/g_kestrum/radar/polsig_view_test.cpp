// The signature view's mathematics: the transposed inverse of the view matrix, the corner and
// walk a drawing starts from, the mouse's rotation, zoom, twist and pan and their baking into the
// base orientation, and the projection's scales.
#include "polsig_view.h"
#include "polsig_window.h"

#include "kestrum/platform/memory.h"
#include "rovuzu/vevent.h"
#include "rovuzu/vservices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Record {
    polsig_record *r = polsig_create_record();
    Record() {
        vstartup(0, nullptr); // the rows a drawing posts run in the toolkit's event loop
        r->grid_x = r->grid_y = 31;
        for (int i = 0; i < 4; ++i)
            r->base[i * 5] = 1;
        polsig_set_current(r);
    }
    ~Record() {
        // The rows a drawing posted are abandoned and run before the record goes.
        r->serial = 0;
        veventFlushProcessing();
        polsig_set_current(nullptr);
        safe_free(r->co_sig);
        safe_free(r->cross_sig);
        safe_free(r);
    }
};

void rotation_y(double degrees, float out[16]) {
    const double b = degrees * kPi / 180;
    const float m[16] = {float(std::cos(b)),  0, float(std::sin(b)), 0, 0, 1, 0, 0,
                         float(-std::sin(b)), 0, float(std::cos(b)), 0, 0, 0, 0, 1};
    std::memcpy(out, m, sizeof m);
}

TEST(SignatureView, InverseTransposeOfRotationsAndTranslations) {
    // A rotation is its own transposed inverse; a translation's moves to the bottom row, negated.
    float ry[16], out[16];
    rotation_y(30, ry);
    polsig_inverse_transpose(ry, out);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(out[k], ry[k], 1e-6) << k;
    const float t[16] = {1, 0, 0, -15.5f, 0, 1, 0, -15.5f, 0, 0, 1, 2, 0, 0, 0, 1};
    polsig_inverse_transpose(t, out);
    const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 15.5f, 15.5f, -2, 1};
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(out[k], want[k], 1e-6) << k;
}

TEST(SignatureView, DrawingStartsAtTheFarthestCorner) {
    // The depth of a base point is m[8] x + m[9] y + m[11]; the walk starts at the least.
    const struct {
        double beta, alpha; // degrees
        int corner, row, col_step, row_step;
    } cases[] = {{0, 0, 0, 30, 1, -1},   // all corners equally deep: the first test holds
                 {90, 0, 1, 30, -1, -1}, // depth -x: the far corners have x = 30, y = 30 first
                 {-90, 0, 0, 30, 1, -1}, // depth x: x = 0 (y = 30 tested first)
                 {0, 90, 1, 0, 1, 1},    // depth y: y = 0, x = 0
                 {45, 90, 0, 0, -1, 1}}; // depth (y - x) / sqrt 2: x = 30, y = 0
    for (const auto &c : cases) {
        Record rec;
        polsig_record *r = rec.r;
        r->beta = float(c.beta * kPi / 180);
        r->alpha = float(c.alpha * kPi / 180);
        r->draw_mode = 1;
        polsig_start_drawing(r);
        const float *m = r->plot.model;
        SCOPED_TRACE(testing::Message() << "beta " << c.beta << " alpha " << c.alpha << " depth "
                                        << m[8] << " " << m[9]);
        EXPECT_EQ(r->plot.corner, c.corner);
        EXPECT_EQ(r->plot.col_step, c.col_step);
        EXPECT_EQ(r->plot.row_step, c.row_step);
        // Points reach back to no other row: the first row drawn is the start row.
        EXPECT_EQ(r->plot.row, c.row);
        EXPECT_EQ(r->plot.first_row, 1);
        EXPECT_EQ(r->plot.owner, r);
    }
}

TEST(SignatureView, InteractionDrawsTheFallbackMode) {
    const struct {
        int interacting, fallback, draw, mode;
    } cases[] = {{0, 1, 4, 4}, {1, 1, 4, 1}, {1, 0, 4, 4}, {0, 0, 0, 0}};
    for (const auto &c : cases) {
        Record rec;
        rec.r->interacting = c.interacting;
        rec.r->fallback_mode = c.fallback;
        rec.r->draw_mode = c.draw;
        polsig_start_drawing(rec.r);
        EXPECT_EQ(rec.r->plot.mode, c.mode) << c.interacting << c.fallback << c.draw;
    }
}

TEST(SignatureView, MouseMotions) {
    // Positions are y-up canvas pixels; 0.5 degree per pixel.
    const double deg = kPi / 180;
    const struct {
        int button; // 1 primary, 3 other
        int x1, y1;
        double alpha, beta, scale;
        int pan_x;
    } cases[] = {{1, 200, 100, 0, 50 * deg, 2.0 / 3, 0}, // 100 to the right: beta +50
                 {1, 100, 0, 50 * deg, 0, 2.0 / 3, 0},   // 100 towards smaller y: alpha +50
                 {3, 100, 0, 0, 0, 4.0 / 3, 0},          // other button, smaller y: zoom in twice
                 {3, 100, 200, 0, 0, 1.0 / 3, 0},        // larger y: half
                 {1, 101, 100, 0, 0, 2.0 / 3, 0},        // one pixel applies nothing
                 {1, 102, 100, 0, 1 * deg, 2.0 / 3, 0}}; // two pixels do
    for (const auto &c : cases) {
        Record rec;
        polsig_record *r = rec.r;
        polsig_mouse_press(r, c.button, 100, 100);
        EXPECT_EQ(r->interacting, 1);
        polsig_mouse_drag(r, c.x1, c.y1);
        SCOPED_TRACE(testing::Message() << c.button << " to " << c.x1 << ", " << c.y1);
        EXPECT_NEAR(r->alpha, c.alpha, 1e-6);
        EXPECT_NEAR(r->beta, c.beta, 1e-6);
        EXPECT_NEAR(r->scale, c.scale, 1e-6);
        polsig_mouse_release(r, c.button, c.x1, c.y1);
        EXPECT_EQ(r->interacting, 0);
    }
}

TEST(SignatureView, TwistPanAndReleaseBakeTheViewIntoTheBase) {
    Record rec;
    polsig_record *r = rec.r;
    const double deg = kPi / 180;
    // The other button while the primary is held twists by the larger motion.
    polsig_mouse_press(r, 1, 100, 100);
    polsig_mouse_press(r, 3, 100, 100);
    polsig_mouse_drag(r, 100, 40);
    EXPECT_NEAR(r->gamma, -30 * deg, 1e-6);
    polsig_mouse_drag(r, 150, 90);
    EXPECT_NEAR(r->gamma, -25 * deg, 1e-6); // the larger motion is now x
    // A release bakes the drawn view into the base and clears the angles; the other button
    // still held zooms.
    polsig_start_drawing(r); // the drawing whose model the release takes
    float model[16];
    std::memcpy(model, r->plot.model, sizeof model);
    polsig_mouse_release(r, 1, 150, 90);
    EXPECT_EQ(r->gamma, 0);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(r->base[k], model[k]) << k;
    EXPECT_EQ(r->interacting, 1); // a button is still held
    polsig_mouse_drag(r, 150, -10);
    EXPECT_NEAR(r->scale, 4.0 / 3, 1e-6);
    polsig_mouse_release(r, 3, 150, -10);
    EXPECT_EQ(r->interacting, 0);
    // The primary button while the other is held pans.
    polsig_mouse_press(r, 3, 100, 100);
    polsig_mouse_press(r, 1, 100, 100);
    polsig_mouse_drag(r, 130, 120);
    EXPECT_EQ(r->pan_x, 30);
    EXPECT_EQ(r->pan_y, 20);
    polsig_mouse_release(r, 3, 130, 120);
    polsig_mouse_release(r, 1, 130, 120);
    EXPECT_EQ(r->interacting, 0);
    // A primary drag after the release turns the baked base further.
    float before[16];
    std::memcpy(before, r->base, sizeof before);
    polsig_mouse_press(r, 1, 0, 0);
    polsig_mouse_drag(r, 100, 0);
    polsig_start_drawing(r);
    polsig_mouse_release(r, 1, 100, 0);
    float ry[16];
    rotation_y(50, ry);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double want = 0;
            for (int k = 0; k < 4; ++k)
                want += ry[i * 4 + k] * before[k * 4 + j];
            EXPECT_NEAR(r->base[i * 4 + j], want, 1e-5) << i << j;
        }
    EXPECT_EQ(r->alpha, 0);
    EXPECT_EQ(r->beta, 0);
}

TEST(SignatureView, AReleaseBeforeAnyDrawingKeepsTheView) {
    // No drawing has filled the plot block yet: the base takes the turned view itself, not the
    // block's empty matrix.
    Record rec;
    polsig_record *r = rec.r;
    polsig_mouse_press(r, 1, 0, 0);
    polsig_mouse_drag(r, 100, 0);
    polsig_mouse_release(r, 1, 100, 0);
    float ry[16];
    rotation_y(50, ry);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(r->base[k], ry[k], 1e-6) << k;
}

TEST(SignatureView, ProjectionScalesByTheSmallerSide) {
    Record rec;
    polsig_record *r = rec.r;
    r->width = 400;
    r->height = 300;
    r->scale = 0.5f;
    r->pan_x = 3;
    r->pan_y = -2;
    polsig_set_scales(r);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float sx, sy, sz;
    // 300 pixels over 30 grid steps: 10 per step, halved by the zoom, centred on the canvas.
    polsig_project(r, identity, 4, -6, 2, &sx, &sy, &sz);
    EXPECT_FLOAT_EQ(sx, 4 * 10 * 0.5f + 3 + 200);
    EXPECT_FLOAT_EQ(sy, -6 * 10 * 0.5f - 2 + 150);
    EXPECT_FLOAT_EQ(sz, 2 * 10);
}

} // namespace
