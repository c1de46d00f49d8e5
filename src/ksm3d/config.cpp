// What a display can do: the configuration probe with its report, the extension test, the
// hardware defaults, the pixel format of windows and bitmaps and the palette of formats that
// need one.
#include "ksm3d_internal.h"

#include "wgl/wgl.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/dynlib.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The mere presence of the environment variable switches debugging on, even with an empty value.
bool debug_on() {
    return ksm_global_debug != 0 || getenv("KSM_DEBUG") != nullptr;
}

// The loop makes the macro one statement, so it can stand in an unbraced if. Its arguments are
// evaluated only while debugging is on.
#define KSM3D_DEBUG(...)                                                                           \
    do {                                                                                           \
        if (debug_on())                                                                            \
            ksm_dbugprintf(__VA_ARGS__);                                                           \
    } while (0)

// OpenGL leaves the target untouched when it rejects a name, so an unknown limit reads as 0. A
// context must be current.
int get_int(unsigned name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// glGetString returns null on an error; the empty string lets the results go straight to strdup,
// strchr and printf.
const char *text(unsigned name) {
    const auto *s = reinterpret_cast<const char *>(glGetString(name));
    return s ? s : "";
}

const char *yes_no(bool v) {
    return v ? "Yes" : "No";
}

const char *true_false(bool v) {
    return v ? "True" : "False";
}

} // namespace

// Linux stands for Windows NT 4.0 or later: the three OpenGL 1.1 texture names are present.
static bool opengl11_platform() {
    return true;
}

// Tells whether an extension can be used: its name must stand in the list as a whole word and, if
// an entry point is given, that function must be found. A config without an extension string
// answers no to everything, even to the names handled first.
bool ksm3d_query_ext(const char *name, const KSM3d_config *config, const char *entry) {
    if (!name || !config || !config->extensions)
        return false;
    // These names are answered without looking at the list or the entry point. GL_EXT_texture can
    // still be turned off by its switch, so the hardware defaults must be settled before the
    // question is asked.
    if (!strcmp(name, "GL_EXT_texture") || !strcmp(name, "GL_EXT_subtexture") ||
        !strcmp(name, "GL_EXT_texture_object")) {
        if (!strcmp(name, "GL_EXT_texture") && !ksm3d_use_texture_ext)
            return false;
        if (opengl11_platform())
            return true;
    }
    const size_t n = strlen(name);
    bool found = false;
    for (const char *p = config->extensions; *p;) {
        const char *end = strchr(p, ' ');
        const size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
        // Comparing the lengths first keeps GL_EXT_texture (14 characters) from matching the start
        // of GL_EXT_texture_object (21).
        if (len == n && !strncmp(p, name, n)) {
            found = true;
            break;
        }
        if (!end)
            break;
        p = end + 1;
    }
    if (!found)
        return false;
    // A listed name is not enough: the function must be exported in this process or be supplied by
    // the GL library.
    return !entry || ksm_symexists_inproc(entry) || wgl::proc_address(entry) != nullptr;
}

void ksm3d_setup_max_tex_res(KSM3d_config *config) {
    config->max_texture_size = get_int(GL_MAX_TEXTURE_SIZE);
}

// Fills the configuration from a throwaway 1 by 1 view, on a window when a device context is given
// and off the screen otherwise. The result is never null; failure shows as opengl_supported being
// 0. The caller releases it with ksm3d_free_config.
KSM3d_config *ksm3d_get_config(void *device_context) {
    auto *config = new KSM3d_config{};
    config->device_context = device_context;
    config->opengl_supported = 1;
    KSM3d_view probe;
    probe.window_dc = device_context;
    probe.no_child_window = 1;
    probe.width = probe.height = 1;
    // The 1 asks for silence: a display without OpenGL is an answer here, not an error to report
    // to the user.
    const int made =
        device_context ? ksm3d_create_context(&probe, 1) : ksm3d_pe_create_context(&probe);
    if (!made || !ksm3d_make_current(&probe)) {
        // Copes with a probe that got no context as well as with one that could not be made
        // current.
        ksm3d_destroy_context(&probe);
        config->opengl_supported = 0;
        return config;
    }
    // The copy must exist before the queries below, which search it. It also outlives the probe's
    // context, which the string from GL need not do.
    config->extensions = strdup(text(GL_EXTENSIONS));
    config->texture_ext = ksm3d_query_ext("GL_EXT_texture", config, nullptr);
    config->subtexture_ext =
        device_context ? ksm3d_query_ext("GL_EXT_subtexture", config, "glTexSubImage2DEXT") : 0;
    config->texture_object_ext =
        ksm3d_query_ext("GL_EXT_texture_object", config, "glGenTexturesEXT");
    config->vertex_array_ext = ksm3d_query_ext("GL_EXT_vertex_array", config, "glDrawArraysEXT");
    config->double_buffered = wgl::double_buffered();
    config->stereo = wgl::stereo();
    // The measured value goes to the debug report only; the configuration always says 1. The
    // stereo pass of ksm3d_draw_buffer puts each eye in its own band of the window and so needs no
    // stereo buffers.
    const bool stereo_buffers = config->stereo;
    config->stereo = 1;
    config->aux_buffers = get_int(GL_AUX_BUFFERS);
    config->alpha_bits = get_int(GL_ALPHA_BITS);
    config->red_bits = get_int(GL_RED_BITS);
    config->green_bits = get_int(GL_GREEN_BITS);
    config->blue_bits = get_int(GL_BLUE_BITS);
    config->max_clip_planes = get_int(GL_MAX_CLIP_PLANES);
    config->max_lights = get_int(GL_MAX_LIGHTS);
    config->max_pixel_map_table = get_int(GL_MAX_PIXEL_MAP_TABLE);
    ksm3d_setup_max_tex_res(config);
    config->image_size = 256;
    // This query writes two values, width and height, so it cannot go through get_int, which has
    // room for one.
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, config->max_viewport);

    KSM3D_DEBUG("\nOpenGL Config\n");
    KSM3D_DEBUG("\nGL \"%s %s %s\n", text(GL_VENDOR), text(GL_RENDERER), text(GL_VERSION));
    KSM3D_DEBUG("    GL_DOUBLEBUFFER:        %s\n", true_false(config->double_buffered));
    KSM3D_DEBUG("    GL_STEREO:              %s\n", true_false(stereo_buffers));
    KSM3D_DEBUG("    GL_AUX_BUFFERS:         %ld\n", static_cast<long>(config->aux_buffers));
    KSM3D_DEBUG("    GL_ALPHA_BITS:          %ld\n", static_cast<long>(config->alpha_bits));
    KSM3D_DEBUG("    GL_RED_BITS:            %ld\n", static_cast<long>(config->red_bits));
    KSM3D_DEBUG("    GL_GREEN_BITS:          %ld\n", static_cast<long>(config->green_bits));
    KSM3D_DEBUG("    GL_BLUE_BITS:           %ld\n", static_cast<long>(config->blue_bits));
    KSM3D_DEBUG("    GL_MAX_CLIP_PLANES:     %ld\n", static_cast<long>(config->max_clip_planes));
    KSM3D_DEBUG("    GL_MAX_LIGHTS:          %ld\n", static_cast<long>(config->max_lights));
    KSM3D_DEBUG("    GL_MAX_PIXEL_MAP_TABLE: %ld\n",
                static_cast<long>(config->max_pixel_map_table));
    KSM3D_DEBUG("    GL_MAX_TEXTURE_SIZE:    %ld\n", static_cast<long>(config->max_texture_size));
    KSM3D_DEBUG("\n");
    KSM3D_DEBUG("Extensions:\n");
    KSM3D_DEBUG("    GL_EXT_texture:         %s\n", yes_no(config->texture_ext));
    KSM3D_DEBUG("    GL_EXT_subtexture:      %s\n", yes_no(config->subtexture_ext));
    KSM3D_DEBUG("    GL_EXT_texture_object:  %s\n", yes_no(config->texture_object_ext));
    KSM3D_DEBUG("    GL_EXT_vertex_array:    %s\n", yes_no(config->vertex_array_ext));
    KSM3D_DEBUG("\n");

    // The probe goes last, since the limits and the strings printed above need its context to be
    // current.
    ksm3d_destroy_context(&probe);
    config->opengl_supported = 1;
    return config;
}

// The string came from strdup and the structure from new, hence the two ways of freeing. Null is
// accepted.
void ksm3d_free_config(KSM3d_config *config) {
    if (!config)
        return;
    free(config->extensions);
    delete config;
}

// At most one switch changes per call, because the tests form a single chain. With
// KSM3D_USE_16BIT_DEPTHBUFFER set, a "glint" device gets the 16-bit depth buffer but keeps the
// texture extension. No branch sets a switch back.
void ksm3d_apply_hw_defaults(const char *name) {
    if (!name)
        return;
    if (getenv("KSM3D_USE_16BIT_DEPTHBUFFER") || !strcmp(name, "MGA64"))
        ksm3d_use_16bit_depthbuffer = 1;
    else if (getenv("KSM3D_DONT_USE_TEXTURE_MATRIX") || !strcmp(name, "WINNER"))
        ksm3d_use_texture_matrix = 0;
    else if (getenv("KSM3D_DONT_USE_TEXTURE_EXT") || !strcmp(name, "glint") ||
             !strcmp(name, "3Demon"))
        ksm3d_use_texture_ext = 0;
}

namespace {
// Guards the flag below, and is held while the switches are being changed.
std::mutex hw_defaults_lock;
bool hw_defaults_pending = false;
} // namespace

// Naming the renderer takes a GL context of its own, so it waits for the first context a view
// or the configuration makes.
void ksm3d_set_hw_defaults() {
    std::lock_guard<std::mutex> hold(hw_defaults_lock);
    hw_defaults_pending = true;
}

// Applies the defaults once per request and returns at once otherwise. Call it before reading one
// of the switches. The lock is held while the device is named and std::mutex is not recursive, so
// nothing called from here may come back to this function.
void ksm3d_settle_hw_defaults() {
    std::lock_guard<std::mutex> hold(hw_defaults_lock);
    if (!hw_defaults_pending)
        return;
    hw_defaults_pending = false;
    ksm3d_apply_hw_defaults(wgl::device_name());
}

// The defaults are settled first because they can change the depth switch read below. Bitmaps keep
// the initial values; windows add double buffering and may drop to 16 depth bits.
KSM3d_pixel_format win32_3d_setDCpixelformat(bool for_bitmap) {
    ksm3d_settle_hw_defaults();
    KSM3d_pixel_format f{24, true, false, 32};
    if (!for_bitmap) {
        f.double_buffer = true;
        // Windows NT 4.0 or later: the depth follows the switch alone.
        if (ksm3d_use_16bit_depthbuffer)
            f.depth_bits = 16;
    }
    return f;
}

// Fills a palette for pixels that pack red, green and blue into at most 8 bits, and returns the
// number of entries. `entries` needs room for 2 to the power of colour_bits; outside 1 to 8 bits
// nothing is written and the result is 0.
int ksm3d_build_palette(int colour_bits, int red_bits, int red_shift, int green_bits,
                        int green_shift, int blue_bits, int blue_shift,
                        KSM3d_palette_entry *entries) {
    if (colour_bits < 1 || colour_bits > 8)
        return 0;
    const int n = 1 << colour_bits;
    // The largest value of each channel. A channel of no bits gives 0, which the loop tests before
    // dividing.
    const int rmax = (1 << red_bits) - 1, gmax = (1 << green_bits) - 1, bmax = (1 << blue_bits) - 1;
    constexpr uint8_t kNoCollapse = 0x04;
    for (int i = 0; i < n; ++i) {
        // Shifts the channel down, masks it and stretches it to 0..255. With 3 red bits at shift
        // 0, index 173 holds 5, and 5 * 255 / 7 gives 182.
        entries[i].red = static_cast<uint8_t>(rmax ? ((i >> red_shift) & rmax) * 255 / rmax : 0);
        entries[i].green =
            static_cast<uint8_t>(gmax ? ((i >> green_shift) & gmax) * 255 / gmax : 0);
        entries[i].blue = static_cast<uint8_t>(bmax ? ((i >> blue_shift) & bmax) * 255 / bmax : 0);
        entries[i].flags = kNoCollapse;
    }
    // Only the 3-3-2 layout gets these replacements. A row holds an index and its red, green and
    // blue, so entry 173 changes from the computed (182, 182, 170) to (192, 192, 192). The flags
    // set in the loop stay.
    if (colour_bits == 8 && red_bits == 3 && red_shift == 0 && green_bits == 3 &&
        green_shift == 3 && blue_bits == 2 && blue_shift == 6) {
        static const int fixed[12][4] = {
            {3, 128, 0, 0},       {24, 0, 128, 0},      {27, 128, 128, 0},    {64, 0, 0, 128},
            {67, 128, 0, 128},    {88, 0, 128, 128},    {173, 192, 192, 192}, {181, 192, 220, 192},
            {236, 166, 202, 240}, {247, 255, 251, 240}, {164, 160, 160, 164}, {91, 128, 128, 128}};
        for (const auto &e : fixed) {
            entries[e[0]].red = static_cast<uint8_t>(e[1]);
            entries[e[0]].green = static_cast<uint8_t>(e[2]);
            entries[e[0]].blue = static_cast<uint8_t>(e[3]);
        }
    }
    return n;
}

extern "C" {

void *KSM3d_get_config(void *device_context) {
    return ksm3d_get_config(device_context);
}

void KSM3d_set_hw_defaults(void) {
    ksm3d_set_hw_defaults();
}

// The handle must be one from KSM3d_get_config and not null, as it is read without a test.
uint8_t KSM3d_supports_ogl(void *config) {
    return static_cast<uint8_t>(static_cast<KSM3d_config *>(config)->opengl_supported);
}

} // extern "C"
