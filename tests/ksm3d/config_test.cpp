// The display configuration on Mesa's software OpenGL, the extension test, the hardware defaults,
// the pixel formats and the palette of formats that need one.
#include "ksm3d_internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Puts the three global display switches back when a test ends, even when a failed ASSERT returns
// early, because the destructor runs on each way out of the scope. The tests that write the
// switches create this guard first, so their values don't leak into later tests. The cases then
// probe a configuration, look up extensions in a hand-built one, apply the hardware defaults and
// choose pixel formats, with the switches steering the results. The palette case stands apart: it
// fills plain arrays and needs no context.
struct Switches {
    uint8_t ext = ksm3d_use_texture_ext, matrix = ksm3d_use_texture_matrix,
            depth = ksm3d_use_16bit_depthbuffer;
    ~Switches() {
        ksm3d_use_texture_ext = ext, ksm3d_use_texture_matrix = matrix,
        ksm3d_use_16bit_depthbuffer = depth;
    }
};

TEST(DisplayConfig, ProbeOfAWindowFillsEveryField) {
    // The address of token is all that counts: a distinct non-null device that the configuration
    // must hand back in device_context.
    static int token;
    KSM3d_config *c = ksm3d_get_config(&token);
    ASSERT_EQ(c->opengl_supported, 1);
    EXPECT_EQ(c->device_context, &token);
    EXPECT_EQ(c->double_buffered, 1);
    EXPECT_EQ(c->stereo, 1); // set whatever the format has
    EXPECT_EQ(c->red_bits, 8);
    EXPECT_EQ(c->green_bits, 8);
    EXPECT_EQ(c->blue_bits, 8);
    EXPECT_EQ(c->alpha_bits, 8);
    // Limits vary with the renderer, so these are lower bounds. Eight lights and six clip planes
    // are the minimum that OpenGL guarantees.
    EXPECT_GE(c->max_texture_size, 1024);
    EXPECT_GE(c->max_lights, 8);
    EXPECT_GE(c->max_clip_planes, 6);
    EXPECT_GT(c->max_viewport[0], 0);
    EXPECT_EQ(c->image_size, 256);
    ASSERT_NE(c->extensions, nullptr);
    EXPECT_NE(strstr(c->extensions, "GL_ARB_framebuffer_object"), nullptr);
    EXPECT_EQ(c->texture_ext, ksm3d_use_texture_ext);
    EXPECT_EQ(c->texture_object_ext, 1);
    ksm3d_free_config(c);
    // An off-screen probe never claims the sub-texture extension.
    c = ksm3d_get_config(nullptr);
    EXPECT_EQ(c->opengl_supported, 1);
    EXPECT_EQ(c->subtexture_ext, 0);
    ksm3d_free_config(c);
}

TEST(DisplayConfig, ExtensionTest) {
    Switches keep;
    // Built by hand on the stack, with extensions pointing at list, so the lookup runs without a
    // context.
    KSM3d_config c{};
    char list[] = "GL_EXT_vertex_array GL_ARB_multitexture GL_EXT_blend_minmax";
    c.extensions = list;
    ksm3d_use_texture_ext = 1;
    // entry is an optional entry point to look up along with the extension. It can't stand in for
    // the extension's own word in the list.
    struct Case {
        const char *name;
        const char *entry;
        bool found;
    } cases[] = {
        {"GL_EXT_texture", nullptr, true}, // part of OpenGL 1.1 here
        {"GL_EXT_texture_object", nullptr, true},  {"GL_EXT_vertex_array", nullptr, true},
        {"GL_EXT_blend_minmax", nullptr, true}, // the last word
        {"GL_EXT_blend", nullptr, false},       // only the start of a word
        {"GL_ARB_multi", nullptr, false},          {"GL_EXT_vertex_array", "glDrawArraysEXT", true},
        {"GL_NV_fence", "glDrawArraysEXT", false}, // an entry point without its extension
        {"GL_NV_fence", nullptr, false},
    };
    for (const Case &k : cases)
        EXPECT_EQ(ksm3d_query_ext(k.name, &c, k.entry), k.found) << k.name;
    // Neither name is in list. Turning the switch off withdraws GL_EXT_texture only, while
    // GL_EXT_subtexture is still reported.
    ksm3d_use_texture_ext = 0;
    EXPECT_FALSE(ksm3d_query_ext("GL_EXT_texture", &c, nullptr));
    EXPECT_TRUE(ksm3d_query_ext("GL_EXT_subtexture", &c, nullptr));
    EXPECT_FALSE(ksm3d_query_ext(nullptr, &c, nullptr));
    EXPECT_FALSE(ksm3d_query_ext("GL_EXT_texture", nullptr, nullptr));
    // Without an extension string the answer is false, even for a name that was found above
    // without being listed.
    c.extensions = nullptr;
    ksm3d_use_texture_ext = 1;
    EXPECT_FALSE(ksm3d_query_ext("GL_EXT_texture", &c, nullptr));
}

TEST(DisplayConfig, HardwareDefaultsApplyTheFirstMatchingRuleOnly) {
    Switches keep;
    // The last three columns are the switches expected after starting from 1, 1, 0. An environment
    // variable goes before the device name: glint alone clears ext, but with the 16-bit depth
    // variable set only depth changes, giving 1, 1, 1.
    struct Case {
        const char *variable;
        const char *device;
        uint8_t ext, matrix, depth;
    } cases[] = {
        {nullptr, "llvmpipe", 1, 1, 0},
        {nullptr, "MGA64", 1, 1, 1},
        {nullptr, "WINNER", 1, 0, 0},
        {nullptr, "glint", 0, 1, 0},
        {nullptr, "3Demon", 0, 1, 0},
        {"KSM3D_USE_16BIT_DEPTHBUFFER", "glint", 1, 1, 1},
        {"KSM3D_DONT_USE_TEXTURE_MATRIX", "glint", 1, 0, 0},
        {"KSM3D_DONT_USE_TEXTURE_EXT", "llvmpipe", 0, 1, 0},
    };
    for (const Case &k : cases) {
        // Reset for each case, since a rule changes only some switches. Otherwise the depth of 1
        // left by MGA64 would fail the WINNER case.
        ksm3d_use_texture_ext = 1, ksm3d_use_texture_matrix = 1, ksm3d_use_16bit_depthbuffer = 0;
        if (k.variable)
            setenv(k.variable, "", 1); // only the presence counts
        ksm3d_apply_hw_defaults(k.device);
        if (k.variable)
            unsetenv(k.variable);
        EXPECT_EQ(ksm3d_use_texture_ext, k.ext)
            << k.device << " " << (k.variable ? k.variable : "");
        EXPECT_EQ(ksm3d_use_texture_matrix, k.matrix) << k.device;
        EXPECT_EQ(ksm3d_use_16bit_depthbuffer, k.depth) << k.device;
    }
    ksm3d_use_texture_ext = 1;
    ksm3d_apply_hw_defaults(nullptr); // an unreadable name changes nothing
    EXPECT_EQ(ksm3d_use_texture_ext, 1);
}

// Asking for the defaults names no renderer yet: they apply, once, before the switches are
// first read for a context.
TEST(DisplayConfig, HardwareDefaultsWaitForTheFirstContext) {
    Switches keep;
    ksm3d_use_texture_ext = 1;
    // The variable selects a rule whatever the renderer is called, so the outcome doesn't depend
    // on the machine.
    setenv("KSM3D_DONT_USE_TEXTURE_EXT", "", 1);
    KSM3d_set_hw_defaults();
    EXPECT_EQ(ksm3d_use_texture_ext, 1);
    win32_3d_setDCpixelformat(false);
    EXPECT_EQ(ksm3d_use_texture_ext, 0);
    // Set by hand while the variable is still present: a second application of the defaults would
    // turn it back to 0 and show up below.
    ksm3d_use_texture_ext = 1;
    ksm3d_free_config(ksm3d_get_config(nullptr)); // settled already: nothing applies again
    EXPECT_EQ(ksm3d_use_texture_ext, 1);
    // A new request makes the defaults pending once more. The variable must stay set until the
    // context exists, because it is read then and not at the request.
    KSM3d_set_hw_defaults();
    ksm3d_free_config(ksm3d_get_config(nullptr)); // an off-screen context settles them
    unsetenv("KSM3D_DONT_USE_TEXTURE_EXT");
    EXPECT_EQ(ksm3d_use_texture_ext, 0);
}

TEST(PixelFormat, WindowsAreDoubleBufferedWithTheChosenDepth) {
    Switches keep;
    ksm3d_use_16bit_depthbuffer = 1;
    KSM3d_pixel_format f = win32_3d_setDCpixelformat(false);
    EXPECT_EQ(f.colour_bits, 24);
    EXPECT_TRUE(f.rgba);
    EXPECT_TRUE(f.double_buffer);
    EXPECT_EQ(f.depth_bits, 16);
    ksm3d_use_16bit_depthbuffer = 0;
    EXPECT_EQ(win32_3d_setDCpixelformat(false).depth_bits, 32);
    // The argument drops double buffering only; the depth still follows the switch.
    f = win32_3d_setDCpixelformat(true);
    EXPECT_FALSE(f.double_buffer);
    EXPECT_EQ(f.depth_bits, 32);
}

TEST(Palette, ThreeThreeTwoHasItsTwelveFixedColours) {
    KSM3d_palette_entry e[256];
    // The arguments are the pixel's bits, then width and shift for red, green and blue. Eight bits
    // give 256 entries.
    ASSERT_EQ(ksm3d_build_palette(8, 3, 0, 3, 3, 2, 6, e), 256);
    // An entry the fixed colours leave: 0b10'101'110 = red 6, green 5, blue 2.
    EXPECT_EQ(e[0xAE].red, 6 * 255 / 7);
    EXPECT_EQ(e[0xAE].green, 5 * 255 / 7);
    EXPECT_EQ(e[0xAE].blue, 2 * 255 / 3);
    EXPECT_EQ(e[255].red, 255);
    // Each row is an index and its red, green and blue. Entry 3 would compute to red 3 * 255 / 7 =
    // 109, but the fixed colour makes it 128.
    const int fixed[12][4] = {{3, 128, 0, 0},       {24, 0, 128, 0},      {27, 128, 128, 0},
                              {64, 0, 0, 128},      {67, 128, 0, 128},    {88, 0, 128, 128},
                              {173, 192, 192, 192}, {181, 192, 220, 192}, {236, 166, 202, 240},
                              {247, 255, 251, 240}, {164, 160, 160, 164}, {91, 128, 128, 128}};
    for (const auto &f : fixed) {
        EXPECT_EQ(e[f[0]].red, f[1]) << f[0];
        EXPECT_EQ(e[f[0]].green, f[2]) << f[0];
        EXPECT_EQ(e[f[0]].blue, f[3]) << f[0];
    }
    // Another layout keeps the computed colours.
    KSM3d_palette_entry g[16];
    // One red bit, two green bits at shift 1 and one blue bit at shift 3. Entry 3 is 0b0'01'1: red
    // 1 gives 255, green 1 gives 1 * 255 / 3 = 85, blue is 0.
    ASSERT_EQ(ksm3d_build_palette(4, 1, 0, 2, 1, 1, 3, g), 16);
    EXPECT_EQ(g[3].red, 255);
    EXPECT_EQ(g[3].green, 85);
    EXPECT_EQ(g[3].blue, 0);
    // A 24-bit format gets no palette, which the count of 0 reports.
    EXPECT_EQ(ksm3d_build_palette(24, 8, 0, 8, 8, 8, 16, g), 0);
}

} // namespace
