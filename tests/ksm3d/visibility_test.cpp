// The projection helpers' round trip and singular inverse, and a tile's visibility in a window
// rectangle: no data, behind the eye, straddling it, a corner inside, covering the window, and a
// box beside the window that only its bounding rectangle reaches.
#include "surface.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Tile {
    mri_image image;
    mri_tile tile;
    sinfo surface;
    // A box of the given corners (x, y) at heights lo and hi, under the identity projection into
    // a 100 x 100 viewport (world -1 .. 1 to window 0 .. 100).
    Tile(const double (&corners)[4][2], double lo, double hi) {
        image.has_colour = 1;
        image.min_height = static_cast<float>(lo);
        image.max_height = static_cast<float>(hi);
        tile.image = &image;
        // 0 fourth at max, 1 first at max, 2 fourth at min, 3 first at min, 4 third at max,
        // 5 second at max, 6 third at min, 7 second at min.
        const int corner[8] = {3, 0, 3, 0, 2, 1, 2, 1};
        for (int i = 0; i < 8; ++i) {
            tile.cpoints[i][0] = corners[corner[i]][0];
            tile.cpoints[i][1] = corners[corner[i]][1];
            tile.cpoints[i][2] = (i == 2 || i == 3 || i == 6 || i == 7) ? lo : hi;
        }
        std::copy(kIdentity, kIdentity + 16, surface.project_setup);
        surface.viewport[2] = surface.viewport[3] = 100;
    }
    int vis(int x, int y, int w, int h) {
        const int rect[4] = {x, y, w, h};
        return ksm3d_tile_vis(nullptr, &surface, &tile, rect);
    }
};

TEST(Projection, RoundTripAndSingularInverse) {
    const double modelview[16] = {0.8, 0.1, 0, 0, -0.1, 0.9, 0.2, 0, 0, -0.2, 1, 0, 3, -2, -10, 1};
    const double projection[16] = {1.2, 0, 0, 0, 0, 2.4, 0, 0, 0, 0, -1.02, -1, 0, 0, -2.02, 0};
    double setup[16], inverse[16];
    const int viewport[4] = {10, 20, 400, 200};
    ksm3d_project_setup(modelview, projection, setup);
    ksm3d_unproject_setup(modelview, projection, inverse);
    double wx, wy, wz, x, y, z;
    ksm3d_project(1.5, -0.5, 2.0, setup, viewport, &wx, &wy, &wz);
    ksm3d_unproject(wx, wy, wz, inverse, viewport, &x, &y, &z);
    EXPECT_NEAR(x, 1.5, 1e-9);
    EXPECT_NEAR(y, -0.5, 1e-9);
    EXPECT_NEAR(z, 2.0, 1e-9);
    const double singular[16] = {};
    ksm3d_unproject_setup(kIdentity, singular, inverse);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(inverse[i], kIdentity[i]);
}

TEST(TileVisibility, Cases) {
    const double small[4][2] = {{-0.5, 0.5}, {0.5, 0.5}, {0.5, -0.5}, {-0.5, -0.5}};
    Tile inside(small, 0, 0.1);
    const int measure = inside.vis(0, 0, 100, 100);
    EXPECT_GE(measure, 3);
    EXPECT_NEAR(measure, 50 * 50 + 1 + 1, 2); // the top face and two edge-on faces
    inside.image.has_colour = 0;
    EXPECT_EQ(inside.vis(0, 0, 100, 100), 0);
    inside.image.has_colour = 1;
    inside.image.min_height = FLT_MAX, inside.image.max_height = -FLT_MAX;
    EXPECT_EQ(inside.vis(0, 0, 100, 100), 0);

    Tile behind(small, 0, 0.1);
    behind.surface.project_setup[15] = -1; // w < 0 everywhere
    EXPECT_EQ(behind.vis(0, 0, 100, 100), 0);
    Tile straddling(small, 0, 0.1);
    straddling.surface.project_setup[11] = 1;     // w = 1 + z: ...
    straddling.surface.project_setup[15] = -0.05; // ... negative at the minimum height only
    EXPECT_GE(straddling.vis(0, 0, 100, 100), 3);

    const double huge[4][2] = {{-10, 10}, {10, 10}, {10, -10}, {-10, -10}};
    Tile covering(huge, 0, 0.1);
    EXPECT_GT(covering.vis(40, 40, 10, 10), 0); // no corner inside: the face test

    // A box seen edge on along the diagonal: its bounding rectangle holds the window, nothing
    // else reaches it.
    const double diagonal[4][2] = {{-1, -1}, {-0.96, -0.96}, {1, 1}, {0.96, 0.96}};
    Tile beside(diagonal, 0, 0.1);
    EXPECT_EQ(beside.vis(80, 0, 10, 10), 0);
    EXPECT_GT(beside.vis(40, 40, 10, 10), 0);
    Tile away(small, 0, 0.1);
    EXPECT_EQ(away.vis(90, 90, 5, 5), 0);
}

} // namespace
