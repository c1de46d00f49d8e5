#pragma once
// The 3-D view library's own records: the display configuration, the view state and the view
// context, with the library-wide state. No OpenGL or Qt type appears here.
#include "ksm3d/ksm3d.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace wgl {
struct Context;
}

// One display device's OpenGL configuration.
struct KSM3d_config {
    void *device_context = nullptr;
    int opengl_supported = 0;
    int aux_buffers = 0;
    uint8_t double_buffered = 0;
    uint8_t stereo = 0;
    char *extensions = nullptr;
    uint8_t texture_ext = 0;
    uint8_t subtexture_ext = 0;
    uint8_t texture_object_ext = 0;
    uint8_t vertex_array_ext = 0;
    int alpha_bits = 0, red_bits = 0, green_bits = 0, blue_bits = 0;
    int max_clip_planes = 0;
    int max_lights = 0;
    int max_pixel_map_table = 0;
    int max_texture_size = 0;
    int max_viewport[2] = {0, 0};
    int tile_size = 0;
    int image_size = 0;
    int images_per_tile = 0;
    int stereo_view_count = 0;
};

// A light source: ambient, diffuse, specular RGBA, position and whether it is on.
struct KSM3d_light {
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float position[4];
    int enabled;
};

// What a view shows from where: camera, projection window, matrices, lights, materials, fog and
// stereo.
struct KSM3d_view_state {
    float world_per_pixel_x, world_per_pixel_y;
    float window_aspect;
    float left, right, bottom, top;
    float near_view, far_view;
    float fov;
    float fly_far, fly_near, fly_fov;
    float view_matrix[16];
    float model_matrix[16];
    float head_matrix[16];
    float eye[3];
    float velocity;
    float turn_rate;
    int direction;
    int fly_through;
    int autopilot;
    float rotate[3];
    int screen_axes_rotation;
    int display_axes;
    int display_bbox;
    int line_antialias;
    int all_lights_off;
    float point_size;
    float line_width;
    KSM3d_light lights[8];
    float material_diffuse[4];
    float material_ambient[4];
    float material_specular[4];
    float material_shininess;
    int fog_on;
    int fog_mode;
    float fog_colour[4];
    float fog_density;
    int stereo;
    float stereo_angle;
    float stereo_separation;
};

// The processing thread's line buffers: one colour and one height line per surface.
struct KSM3d_surfbuf_entry {
    uint32_t *colour = nullptr;
    float *heights = nullptr;
};
struct KSM3d_surfbufs {
    int grid_side = 0; // the side of the surface grid in samples
    int allocated_width = 0;
    int width = 0;
    int lines = 0;
    int count = 0;
    KSM3d_surfbuf_entry *entries = nullptr;
    int started = 0;
    int lines_done = 0;
    double start_time = 0;
};

// The view context of one 3-D view (the handle the host holds).
struct KSM3d_view {
    void *window_dc = nullptr; // set for a view on a window
    void *window = nullptr;    // the host's child widget, or none for a headless window
    wgl::Context *context = nullptr;
    wgl::Context *offscreen = nullptr;
    KSM3d_config *config = nullptr;
    int window_x = 0, window_y = 0;
    int x = 0, y = 0;
    int width = 0, height = 0;
    int grid_width = 0, grid_height = 0;
    int max_grid_width = 0, max_tiles_across = 0, max_grid_height = 0, max_tiles_down = 0;
    double aspect = 0;
    double wire_percent = 20;
    KSM3d_view_state *view = nullptr;
    KSM3d_view_state *saved_view = nullptr;
    void *surface = nullptr;
    int model_update = 0, projection_update = 0;
    int turn_request = 0;
    double turn_amount = 0;
    int approach_request = 0;
    int elevation_request = 0;
    double elevation_amount = 0;
    int no_child_window = 0;
    int draw_mode = 0;
    int draw_mode_in_effect = 0;
    int font_base = 0;
    int transparency_redraw = 0;
    int autolevel = 0;
    std::atomic<uint8_t> processing_running{0}, processing_stop{0};
    std::recursive_mutex lock;
    Algorithm *algorithm = nullptr;
    unsigned eye_buffer = 0; // the buffer last selected (kept by the surface record later)
    int host_rect[4] = {0, 0, 0, 0};
    KSM3d_surfbufs surfbufs;
    void *job = nullptr; // the newest processing job
    int pe_tile = 0;     // off screen for the engine: the side of the square framebuffers
};
using KSM3d_grafix = KSM3d_view;

extern "C" {
extern uint8_t ksm3d_use_texture_ext;
extern uint8_t ksm3d_use_texture_matrix;
extern uint8_t ksm3d_use_16bit_depthbuffer;
extern int ksm3d_framerate;
}

// Library-wide state.
extern int ksm3d_live_views;
extern wgl::Context *ksm3d_current_context;
void *ksm3d_callback(int id);
// The twelve learnt speed statistics in the order of their preference keys: wire frame, shaded,
// textured, each with its constant time, time per triangle, triangle count and budget.
double *ksm3d_speed_statistics();

// The view context and its state.
int ksm3d_create_grafix(void *window_dc, void *window, KSM3d_view *view, int x, int y, int width,
                        int height, int child_window, int scissor);
void ksm3d_destroy_grafix(KSM3d_view *view);
KSM3d_view_state *ksm3d_newModelView();
void initFog(KSM3d_view_state *state);
void initLights(KSM3d_view_state *state);
void initMaterials(KSM3d_view_state *state);
int ksm3d_create_context(KSM3d_view *view, int quiet);
void ksm3d_destroy_context(KSM3d_view *view);
int ksm3d_make_current(KSM3d_view *view);
void ksm3d_swap_buffers(KSM3d_view *view);
void ksm3d_draw_buffer(KSM3d_view *view, bool stereo_pass);
// The viewport of each stereo eye for a view `height` high at `y`: the upper (left eye) and
// lower (right eye) halves.
void ksm3d_stereo_viewport(int y, int height, bool left_eye, int *eye_y, int *eye_height);
void defFog(KSM3d_view *view);
// Light `index` (0-7, or -1 for all) given to OpenGL, and switched on or off by its flag.
void defLight(KSM3d_view_state *state, int index);
void bindLight(KSM3d_view_state *state, int index);
void defMaterial(KSM3d_view *view);
void defAntialias();
// The view's bitmap font: 255 glyph lists at base 100, made once and deleted with the view.
int ksm3d_bitfont_create(KSM3d_view *view);
int ksm3d_bitfont_destroy(KSM3d_view *view);
// Text at (x, y) pixels from the lower left.
void ksm3d_print_string_bitfont_2d(KSM3d_view *view, float x, float y, const char *text);
void ksm3d_gfx_resize(KSM3d_view *view, int window_x, int window_y, int x, int y, int width,
                      int height);
void ksm3d_set_dmode(KSM3d_view *view, int mode);
int ksm3d_get_dmode(KSM3d_view *view);
// The fog start and end that defFog gives OpenGL for a mode and density.
void ksm3d_fog_range(int mode, float density, float *start, float *end);
unsigned ksm3d_gen_list();
void ksm3d_print_error(unsigned code);
void ksm3d_set_frate(int frames_per_second);
int ksm3d_get_frate();

// Drawing: until the terrain is drawn a draw request clears the view.
void ksm3d_draw_scene(KSM3d_view *view);
void ksm3d_draw_scene_motion(KSM3d_view *view);
void ksm3d_reset_res(KSM3d_view *view);
void ksm3d_autolevel(KSM3d_view *view, int on);

// View geometry (projection kinds: 1 projection, 2 view part, 3 model matrix).
void setProjView(int kind, KSM3d_view *view);
void computeProjectionView(KSM3d_view *view, Algorithm *algorithm);
void computeWorldToScreenRatio(KSM3d_view *view);
void window_resolution(KSM3d_view *view, double *x, double *y);
int ksm3d_calc_dpi(KSM3d_view *view, int ignored, double *x, double *y);
void ksm3d_top_view(KSM3d_view *view);
void neutralView(KSM3d_view *view, Algorithm *algorithm);
void ksm3d_reset_view(KSM3d_view *view);
void ksm3d_to_flythru(KSM3d_view *view);
void ksm3d_from_flythru(KSM3d_view *view);
int ksm3d_stereo_on(KSM3d_view *view);
void ksm3d_stereo_off(KSM3d_view *view);
void doRotate(KSM3d_view *view, float yaw, float pitch);
void doTwist(KSM3d_view *view, float degrees);
void doSlide(KSM3d_view *view, float d);
void doApproach(KSM3d_view *view, double d);
void doElevation(KSM3d_view *view, float d);
void fastPan(KSM3d_view *view, int x, int y);
void windowZoom(KSM3d_view *view, int x1, int y1, int x2, int y2);
void copyMatrix(const float *source, float *destination);
void invert4d(const float *source, float *destination);
void transform4d(const float *vector, float *out, const float *matrix);
void normalize(float *x, float *y, float *z);
void crossProduct(float *x, float *y, float *z, const double *p1, const double *p2,
                  const double *p3);
void printMatrix(const float *m);
// What a frame does first with the requests that motions left: the model matrix, the
// projection, then turn, approach and climb with the view part.
void ksm3d_apply_requests(KSM3d_view *view);

// The mouse (window-system build only).
void ksm3d_mouse_down(KSM3d_view *view, int view_mode, int button, int x, int y);
void ksm3d_mouse_up(KSM3d_view *view, int view_mode, int button, int x, int y);
void ksm3d_mouse_move(KSM3d_view *view, int view_mode, int button, int x, int y);

// The 3-D view block and the control panel's settings.
void reSurface(KSM3d_view *view, Algorithm *algorithm);
void ksm3d_d3info_from_alg(KSM3d_view *view, Algorithm *algorithm);
void ksm3d_d3info_to_alg(KSM3d_view *view, Algorithm *algorithm);
void toggleCB(KSM3d_view *view, int which);
void fogTypeCB(KSM3d_view *view, int type);
void attribCB(KSM3d_view *view, int which);
void controlCB(KSM3d_view *view, int which);
void dirnCB(KSM3d_view *view, int direction);
void viewResetCB(KSM3d_view *view);

// Processing through the engine: 0 started, else 1 with a new error text (the caller frees it).
int ksm3d_proc_alg_go(KSM3d_view *view, char **error);
void ksm3d_proc_alg_stop(KSM3d_view *view);
// Starts a view's processing thread on its body; a start that the system refuses throws
// std::system_error. Tests put a refusing one in its place.
extern std::thread (*ksm3d_start_processing_thread)(std::function<void()> body);
int ksm3d_free_surfbufs(KSM3d_surfbufs *buffers);

// Off-screen contexts.
int ksm3d_pe_create_context(KSM3d_view *view);
int ksm3d_pe_make_current(KSM3d_view *view);
void ksm3d_pe_destroy_context(KSM3d_view *view);

// Display configuration.
KSM3d_config *ksm3d_get_config(void *device_context);
void ksm3d_free_config(KSM3d_config *config);
bool ksm3d_query_ext(const char *name, const KSM3d_config *config, const char *entry);
// Asks for the hardware defaults; they are settled (applied once) before the first context is
// made or the switches are read for a pixel format.
void ksm3d_set_hw_defaults();
void ksm3d_settle_hw_defaults();
// The hardware-default rules on their own, for a device name and the environment.
void ksm3d_apply_hw_defaults(const char *device_name);
void ksm3d_setup_max_tex_res(KSM3d_config *config);

// The pixel format a window or a bitmap gets: colour bits, double buffering, depth bits.
struct KSM3d_pixel_format {
    int colour_bits;
    bool rgba;
    bool double_buffer;
    int depth_bits;
};
KSM3d_pixel_format win32_3d_setDCpixelformat(bool for_bitmap);
// The palette of a format that needs one: 2^bits entries of RGB, with the fixed colours of the
// 3-3-2 format.
struct KSM3d_palette_entry {
    uint8_t red, green, blue, flags;
};
int ksm3d_build_palette(int colour_bits, int red_bits, int red_shift, int green_bits,
                        int green_shift, int blue_bits, int blue_shift,
                        KSM3d_palette_entry *entries);

// Grid sizes.
int ksm3d_tile_size(KSM3d_config *config);
int ksm3d_image_size(KSM3d_config *config);
int ksm3d_calc_max_alg_size(Algorithm *algorithm, KSM3d_config *config, KSM3d_view *view,
                            int *width, int *height, int *tiles);
int ksm3d_calc_alg_size(Algorithm *algorithm, KSM3d_config *config, KSM3d_view *view, int *width,
                        int *height, const int *tiles);
// A size setting's text: a whole number of at least 2, else 0 after naming the bad value on the
// library's error stream.
int ksm3d_parse_size(const char *name, const char *text);
// The tile size for the environment's value (0 when unset or refused) and the largest texture
// (0 when unknown).
int ksm3d_tile_size_for(int setting, int max_texture_size);
// Reads an environment size once: a whole number of at least 2, else 0 after naming the bad
// value on the library's error stream.
int ksm3d_env_size(const char *name);
