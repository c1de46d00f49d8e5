// Runs 3-D views with the host's callbacks and prints what they did, one step per argument:
//   config | config-quiet | hw-defaults | sizes CELLS LINES [DETAIL] | open W H | views |
//   stereo-viewports H | fog MODE DENSITY | destroy |
//   d3-roundtrip IN|- OUT   (the newest view takes the block of IN, none with "-", and writes it
//                            back to OUT)
//   window L R B T | set-proj KIND | projection | matrices | state | screen-axes 0|1 |
//   mode VIEWMODE | press B X Y | move X Y | release B X Y | fly-tick | apply
//   process ALG SIDE [DATA]  (the newest view reads the algorithm file into a grid of SIDE
//                             samples, its data DATA samples a side when given)
//   offscreen ALG SIDE | offscreen-lazy ALG SIDE  (a view without a window whose tiles are
//                        generated from the engine at once, or when they are read)
//   idle | samples STEP [world] | header | log
//   lights on|off | specular R G B  (the material's) | dmode MODE | top | autolevel 0|1 | draw  (a
//   redraw request) | dump PPM  (the front buffer) stats  (level, full level, busy, the budgets of
//   the three classes, triangles drawn) surface-matrix S  (surface S's projection x model-view as
//   last pushed, and its viewport)
//   render ALG PPM [Y LINES]  (the algorithm read through the engine as the hardcopy engine reads
//                              it, at its output size, whole or the strip of LINES rows from Y,
//                              and the render tile size)
//   render-info ALG W H  (the same at W x H; then the off-screen surface's samples, made by tile
//                         generation, its whole-view projection set-up and viewport)
//   stereo on|off
// Callback 0 prints "error: <code> <text>"; callback 7 queues the posted functions, which
// fly-tick runs once each; callback 8 is true while the view lives; callback 10 prints
// "pref-save: <key> <value>".
#include "ksm3d_internal.h"
#include "pe_render.h"
#include "surface.h"

#include "wgl/wgl.h"

#include "kestrum/engine/pe_init.h"
#include "kestrum/engine/vds.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/d3info.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/threads.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A null text prints as an empty string, so the line keeps its form "error: <code> " and printf is
// not handed a null for %s.
void on_error(int code, const char *text) {
    printf("error: %d %s\n", code, text ? text : "");
}

// One call put off until later: the function and the argument it is to be given. take_posted
// removes an entry from the queue before it is run, so it runs once, from fly-tick, idle or the
// end of main.
struct Posted {
    void (*function)(void *);
    void *data;
};
// Posted from the processing thread as well as this one, as the program's event queue is.
std::mutex posted_lock;
// Shared between threads: touch it only while holding posted_lock, which on_post and take_posted
// do for their callers.
std::vector<Posted> posted;
// Points at main's own list of views, so callback 8 sees views come and go without a second list
// to keep in step. It must be set before callback 8 can be called, as on_is_window reads through
// it unchecked.
std::vector<KSM3d_view *> *live = nullptr;

// Only queues the call. The function itself runs later on the main thread, whichever thread posted
// it.
void on_post(void (*function)(void *), void *data) {
    std::lock_guard<std::mutex> hold(posted_lock);
    posted.push_back({function, data});
}

// Empties the queue in one swap and hands the batch to the caller, so the functions run with
// posted_lock released. One that posts again therefore does not deadlock in on_post; its new entry
// waits for the next batch.
std::vector<Posted> take_posted() {
    std::lock_guard<std::mutex> hold(posted_lock);
    std::vector<Posted> now;
    now.swap(posted);
    return now;
}

// Compares addresses and does not read through the pointer, so it can be asked about a view that
// is already destroyed. The answer is 0 once main has taken the view off its list.
uint8_t on_is_window(KSM3d_view *view) {
    for (KSM3d_view *v : *live)
        if (v == view)
            return 1;
    return 0;
}

// The progress callback comes from the processing thread, the others from this one.
std::mutex events_lock;
// Callback lines are held here until the log step prints them, so that progress from the other
// thread does not land in the middle of a step's own output. Guarded by events_lock.
std::vector<std::string> events;
// to_string takes the uint8_t as an int, so 50 is logged as "progress 50" and not as the character
// with that code.
void on_progress(KSM3d_view *, uint8_t percent) {
    std::lock_guard<std::mutex> hold(events_lock);
    events.push_back("progress " + std::to_string(percent));
}
// The callback is given only the view and not its own number, so the number is compiled in: each
// registered Id gets a separate function with its own address.
template <int Id> void on_view(KSM3d_view *) {
    std::lock_guard<std::mutex> hold(events_lock);
    events.push_back("callback " + std::to_string(Id));
}

void on_save_double(const char *key, double value) {
    printf("pref-save: %s %.9g\n", key, value);
}

// Prints the sixteen values in memory order. For a matrix laid out as OpenGL has it, the first
// four are the first column and the translation is values 13 to 15. Nine significant digits are
// enough to tell any two floats apart.
void print_matrix(const char *name, const float *m) {
    printf("%s", name);
    for (int i = 0; i < 16; ++i)
        printf(" %.9g", static_cast<double>(m[i]));
    printf("\n");
}

// Reads the argument after argv[i] and leaves i on it, so calls can follow one another and the
// main loop's own ++i then lands on the next step. In "sizes 1000 300" i goes from "sizes" to
// "1000" to "300". With no argument left the program ends with status 2.
int number(int argc, char **argv, int &i) {
    if (i + 1 >= argc) {
        fprintf(stderr, "ksm3d_probe: %s needs a number\n", argv[i]);
        exit(2);
    }
    // Text that does not start with a number reads as 0, without an error.
    return atoi(argv[++i]);
}

// Every EVERY-th sample of the view's first surface: column, row, world x, y, height, RGBA,
// whether the world position reads the same and the world position of its mesh vertex (or,
// WORLD_ONLY, as read at the world position).
void print_samples(KSM3d_view *v, int every, bool world_only) {
    mri *m = ksm3d_surface(v);
    if (!m || m->surface_count == 0) {
        printf("no surface\n");
        return;
    }
    const int ts = m->tile_size, n = static_cast<int>(m->tiles_per_side);
    // Neighbouring tiles share their edge samples, so a tile adds ts - 1 samples and the last edge
    // adds one more: two tiles of 65 give 2 x 64 + 1 = 129 samples a side.
    const int side = n * (ts - 1) + 1;
    for (int r = 0; r < side; r += every)
        for (int c = 0; c < side; c += every) {
            const mri_tile *t = m->surfaces[0].tiles;
            // A shared edge sample is taken from the tile it begins, except the grid's last one,
            // which no tile begins; the min keeps that in the last tile. With two tiles of 65,
            // column 64 is tile 1's sample 0, while column 128 would divide to tile 2 and becomes
            // tile 1's sample 64.
            const int tc = std::min(c / (ts - 1), n - 1), tr = std::min(r / (ts - 1), n - 1);
            // The tiles form a linked list, so the one wanted is found by its column and row and
            // not by an index.
            while (t && (static_cast<int>(t->column) != tc || static_cast<int>(t->row) != tr))
                t = t->next;
            uint8_t rgba[4];
            float h = 0;
            if (!world_only)
                ksm3d_tile_sample(t, c - tc * (ts - 1), r - tr * (ts - 1), rgba, &h);
            // Off-screen tiles hold their samples' data at whole cell positions; every
            // sample is read back inside its own cell.
            const double at = m->offscreen ? 0 : 0.5;
            Dscoord p{}, inside{};
            ksm3d_cell_to_world(m, c + at, r + at, &p);
            ksm3d_cell_to_world(m, c + 0.5, r + 0.5, &inside);
            // The height can be NaN, and NaN is unequal even to itself. The "world" flag below
            // therefore accepts two NaNs as the same height besides testing for equality.
            const float wh = ksm3d_z_value_xycoord(v, inside.x, inside.y, 1);
            const uint32_t w = ksm3d_rgba_value_xycoord(v, inside.x, inside.y, 1);
            // Packs the bytes as ksm3d_rgba_value_xycoord returns them, red lowest: 1, 2, 3, 255
            // becomes 0xFF030201. Alpha is widened to unsigned before its shift, because 255 << 24
            // does not fit an int.
            const uint32_t held = static_cast<uint32_t>(rgba[0] | rgba[1] << 8 | rgba[2] << 16) |
                                  static_cast<uint32_t>(rgba[3]) << 24;
            // Shifts bind tighter than &, so w >> 8 & 0xFF is the second byte, green. The four
            // numbers come out as red, green, blue, alpha.
            if (world_only) { // as read at the world position
                printf("%d %d %.6f %.6f %.9g %u %u %u %u\n", c, r, p.x, p.y,
                       static_cast<double>(wh), w & 0xFF, w >> 8 & 0xFF, w >> 16 & 0xFF, w >> 24);
                continue;
            }
            // Last, where the mesh puts the sample's vertex: the centre of its cell.
            printf("%d %d %.6f %.6f %.9g %d %d %d %d world %d mesh %.6f %.6f\n", c, r, p.x, p.y,
                   static_cast<double>(h), rgba[0], rgba[1], rgba[2], rgba[3],
                   (wh == h || (std::isnan(wh) && std::isnan(h))) && w == held, inside.x, inside.y);
        }
}

} // namespace

// Runs the steps from left to right over state that lasts from step to step: the configuration,
// the open views, the view mode and the algorithms. The exit status is 2 for a missing number, a
// missing view or an unknown step, and 1 when a step cannot read or write its file. A view that
// does not open or a render that fails is only printed, and the next step runs.
int main(int argc, char **argv) {
    // Callbacks are registered by number as untyped pointers, so the compiler cannot check them:
    // each function's signature has to be the one the library uses for that number.
    KSM3d_register_callback(0, reinterpret_cast<void *>(&on_error));
    // Stays null until a config step has run; open and offscreen then pass the null on.
    KSM3d_config *config = nullptr;
    std::vector<KSM3d_view *> views;
    live = &views;
    KSM3d_register_callback(7, reinterpret_cast<void *>(&on_post));
    KSM3d_register_callback(8, reinterpret_cast<void *>(&on_is_window));
    KSM3d_register_callback(2, reinterpret_cast<void *>(&on_progress));
    KSM3d_register_callback(10, reinterpret_cast<void *>(&on_save_double));
    KSM3d_register_callback(3, reinterpret_cast<void *>(&on_view<3>));
    KSM3d_register_callback(4, reinterpret_cast<void *>(&on_view<4>));
    KSM3d_register_callback(5, reinterpret_cast<void *>(&on_view<5>));
    KSM3d_register_callback(6, reinterpret_cast<void *>(&on_view<6>));
    // Kept from the last mode step and passed with each later press, move and release.
    int view_mode = 0;
    // Algorithms that views hold pointers to. They outlive the step that read them and are freed
    // at the end, after the views.
    std::vector<Algorithm *> algorithms;
    // Steps that need a view get the one opened last. Without any view the program ends here, so
    // callers can use the result unchecked.
    auto newest = [&views]() {
        if (views.empty()) {
            fprintf(stderr, "ksm3d_probe: no view\n");
            exit(2);
        }
        return views.back();
    };
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        if (step == "config" || step == "config-quiet") {
            // One configuration is held at a time: a second config step gives up the first before
            // asking for another.
            ksm3d_free_config(config);
            // Passed by address only; nothing here sets or reads its value. Being static, it keeps
            // that address for the whole run.
            static int token;
            config = static_cast<KSM3d_config *>(KSM3d_get_config(&token));
            printf("OpenGL supported %d\n", KSM3d_supports_ogl(config));
            if (step == "config" && config->opengl_supported)
                printf("max texture %d\nstereo %d\ndouble %d\ntexture ext %d\n",
                       config->max_texture_size, config->stereo, config->double_buffered,
                       config->texture_ext);
        } else if (step == "hw-defaults") {
            KSM3d_set_hw_defaults();
            ksm3d_settle_hw_defaults(); // as the first view would
            printf("use texture ext %d\nuse texture matrix %d\nuse 16-bit depth %d\n",
                   ksm3d_use_texture_ext, ksm3d_use_texture_matrix, ksm3d_use_16bit_depthbuffer);
        } else if (step == "sizes") {
            // Declarators are evaluated from left to right, so cells takes the first number and
            // lines the second. As arguments of a single call the two reads could happen in either
            // order.
            const int cells = number(argc, argv, i), lines = number(argc, argv, i);
            int side = 0, tiles = 0;
            const int tile = KSM3d_tile_size(config);
            ksm3d_max_grid(cells, lines, tile, &side, &tiles);
            printf("tile %d tiles %d grid %d\n", tile, tiles, side);
            // The optional DETAIL is recognised by its first digit; any other word is left for the
            // loop as the next step. With a tile of 128, "sizes 1000 300 4" gives 8 tiles and a
            // grid of 8 x 127 + 1 = 1017, then 4 x 127 + 1 = 509 for the detail.
            if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') {
                const int detail = number(argc, argv, i);
                printf("detail %d grid %d\n", detail, ksm3d_grid_side(tiles, tile, detail));
            }
        } else if (step == "open") {
            const int w = number(argc, argv, i), h = number(argc, argv, i);
            static int device;
            // On failure the list is left as it was, so later steps act on the view opened before
            // this one, if there is one.
            KSM3d_view *v =
                KSM3d_create_grafix(&device, nullptr, nullptr, nullptr, 0, 0, w, h, 1, 0, config);
            printf("open %s\n", v ? "ok" : "failed");
            if (v)
                views.push_back(v);
        } else if (step == "views") {
            // This is the library's own count, not the size of the list here, so it also shows
            // whether destroying a view was counted.
            printf("views %d\n", ksm3d_live_views);
        } else if (step == "stereo-viewports") {
            const int h = number(argc, argv, i);
            int ly = 0, lh = 0, ry = 0, rh = 0;
            ksm3d_stereo_viewport(0, h, true, &ly, &lh);
            ksm3d_stereo_viewport(0, h, false, &ry, &rh);
            // Each line reads x, y, width, height. The letter w is printed literally for the full
            // width; only y and height come from ksm3d_stereo_viewport.
            printf("left 0 %d w %d\nright 0 %d w %d\n", ly, lh, ry, rh);
        } else if (step == "fog") {
            const int mode = number(argc, argv, i);
            const double density = atof(argv[++i]);
            float start = 0, end = 0;
            // Mode 1 selects linear fog and any other number exponential fog.
            ksm3d_fog_range(mode == 1 ? GL_LINEAR : GL_EXP, static_cast<float>(density), &start,
                            &end);
            printf("fog start %g end %g\n", start, end);
        } else if (step == "destroy") {
            // Destroys all open views, not just the newest. Algorithms they were using stay
            // allocated until the end of main.
            for (KSM3d_view *v : views)
                KSM3d_destroy_grafix(v);
            views.clear();
        } else if (step == "d3-roundtrip") {
            const char *in = argv[++i];
            const char *out = argv[++i];
            Algorithm *a = nullptr;
            ea_algorithm(&a);
            // With "-" no file is read, and the view is given the 3-D block as ea_algorithm set it
            // up.
            if (strcmp(in, "-") != 0 && eg_d3info_noalloc(&a->threed, in) != 0) {
                fprintf(stderr, "ksm3d_probe: cannot read %s\n", in);
                return 1;
            }
            // The view takes the block and then writes its state back into the same algorithm, so
            // what ep_d3info saves is the view's version and not simply the text that was read.
            KSM3d_d3info_from_alg(newest(), a);
            KSM3d_d3info_to_alg(newest(), a);
            if (ep_d3info(&a->threed, out) != 0) {
                fprintf(stderr, "ksm3d_probe: cannot write %s\n", out);
                return 1;
            }
            ef_algorithm(a);
        } else if (step == "window") {
            // Six numbers are read, not four: the near and far values follow the top edge.
            KSM3d_view_state *st = newest()->view;
            st->left = static_cast<float>(atof(argv[++i]));
            st->right = static_cast<float>(atof(argv[++i]));
            st->bottom = static_cast<float>(atof(argv[++i]));
            st->top = static_cast<float>(atof(argv[++i]));
            st->near_view = static_cast<float>(atof(argv[++i]));
            st->far_view = static_cast<float>(atof(argv[++i]));
            st->fly_through = 0;
        } else if (step == "set-proj") {
            setProjView(number(argc, argv, i), newest());
        } else if (step == "projection") {
            float m[16];
            // glGetFloatv answers for the current context, so the newest view's context has to be
            // made current first.
            ksm3d_make_current(newest());
            glGetFloatv(GL_PROJECTION_MATRIX, m);
            print_matrix("projection", m);
        } else if (step == "matrices") {
            KSM3d_view_state *st = newest()->view;
            print_matrix("model", st->model_matrix);
            print_matrix("view", st->view_matrix);
            print_matrix("head", st->head_matrix);
        } else if (step == "state") {
            KSM3d_view *v = newest();
            KSM3d_view_state *st = v->view;
            printf("window %.9g %.9g %.9g %.9g\nvelocity %.9g direction %d\n"
                   "turn %d %.9g approach %d elevation %d %.9g\neye %.9g %.9g %.9g\n"
                   "autolevel %d\n",
                   static_cast<double>(st->left), static_cast<double>(st->right),
                   static_cast<double>(st->bottom), static_cast<double>(st->top),
                   static_cast<double>(st->velocity), st->direction, v->turn_request,
                   v->turn_amount, v->approach_request, v->elevation_request, v->elevation_amount,
                   static_cast<double>(st->eye[0]), static_cast<double>(st->eye[1]),
                   static_cast<double>(st->eye[2]), v->autolevel);
        } else if (step == "screen-axes") {
            newest()->view->screen_axes_rotation = number(argc, argv, i);
        } else if (step == "mode") {
            view_mode = number(argc, argv, i);
        } else if (step == "press" || step == "release") {
            // Read in the order B, X, Y, for the same reason as in sizes.
            const int b = number(argc, argv, i), x = number(argc, argv, i),
                      y = number(argc, argv, i);
            (step == "press" ? KSM3d_mouse_down : KSM3d_mouse_up)(newest(), view_mode, b, x, y);
        } else if (step == "move") {
            const int x = number(argc, argv, i), y = number(argc, argv, i);
            KSM3d_mouse_move(newest(), view_mode, 0, x, y);
        } else if (step == "fly-tick") {
            // Takes a single batch, so a function that posts itself again runs once in this step
            // and next at the following fly-tick.
            for (const Posted &p : take_posted())
                p.function(p.data);
            ksm3d_apply_requests(newest());
        } else if (step == "process") {
            const char *path = argv[++i];
            const int side = number(argc, argv, i);
            Algorithm *a = nullptr;
            // A failed read may still have set a, hence the free before leaving.
            if (eg_algorithm_with_transients(&a, path) != 0 || !a) {
                if (a)
                    ef_algorithm(a);
                fprintf(stderr, "ksm3d_probe: cannot read %s\n", path);
                return 1;
            }
            // The view is given this pointer below, so the algorithm must not be freed at the end
            // of the step.
            algorithms.push_back(a);
            a->OutputWidth = a->OutputHeight = side;
            a->DotsPerInchAcross = a->DotsPerInchDown = 72;
            a->ViewMode = ViewMode_Perspective3D; // as the window shows it
            a->CanvasTopLeft = a->TopLeftCorner;
            a->CanvasBottomRight = a->AdjustedBottomRight = a->BottomRightCorner;
            a->CanvasWidth = a->CanvasHeight = side;
            if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') {
                // The data fill DATA samples a side; the grid reaches on beyond them.
                const int data = number(argc, argv, i);
                a->CanvasWidth = a->CanvasHeight = data;
                // Extends the bottom right corner so that a cell keeps its size while the grid
                // outgrows the data. With SIDE 200 and DATA 100, f is 2: an x range of 1000 to
                // 1500 is extended to 2000, and both 500 / 100 and 1000 / 200 give 5 a cell. The
                // cast avoids whole number division.
                const double f = static_cast<double>(side) / data;
                a->AdjustedBottomRight.x =
                    a->TopLeftCorner.x + (a->BottomRightCorner.x - a->TopLeftCorner.x) * f;
                a->AdjustedBottomRight.y =
                    a->TopLeftCorner.y + (a->BottomRightCorner.y - a->TopLeftCorner.y) * f;
            }
            KSM3d_view *v = newest();
            v->algorithm = a;
            v->host_rect[2] = side;
            // The message belongs to the caller and is released with free.
            char *error = nullptr;
            if (ksm3d_proc_alg_go(v, &error) != 0) {
                printf("start failed: %s\n", error ? error : "");
                free(error);
            } else {
                // Only the start is reported here. The work goes on in the processing thread, and
                // an idle step waits for it and runs what it posts.
                printf("started\n");
            }
        } else if (step == "offscreen" || step == "offscreen-lazy") {
            // A view without a window over the algorithm, its tiles generated one by one, or
            // left to be generated when they are read.
            const char *path = argv[++i];
            const int side = number(argc, argv, i);
            const bool lazy = step == "offscreen-lazy";
            Algorithm *a = nullptr;
            // The engine is initialised first; if that fails, the algorithm file is not opened.
            if (PE_initialise("ksm3d_probe") != 0 || eg_algorithm_with_transients(&a, path) != 0 ||
                !a) {
                fprintf(stderr, "ksm3d_probe: cannot read %s\n", path);
                return 1;
            }
            algorithms.push_back(a);
            a->OutputWidth = a->OutputHeight = a->CanvasWidth = a->CanvasHeight = side;
            a->DotsPerInchAcross = a->DotsPerInchDown = 72;
            a->AdjustedBottomRight = a->BottomRightCorner;
            KSM3d_view *v =
                KSM3d_create_grafix(nullptr, nullptr, nullptr, a, 0, 0, side, side, 1, 1, config);
            if (!v) {
                printf("offscreen failed\n");
                continue;
            }
            views.push_back(v);
            // The surfaces are numbered and the grid side is set before ksm3d_create_mri, which is
            // handed both the algorithm and surfbufs.
            ksm3d_number_surfaces(a);
            v->surfbufs.grid_side = side;
            ksm3d_create_mri(nullptr, nullptr, nullptr, a, 0, &v->surfbufs, nullptr, nullptr, v,
                             config);
            mri *m = ksm3d_surface(v);
            int tiles = 0, failed = 0;
            // The walk starts from null, and so counts nothing, when there is no mri, no surface,
            // or the step is the lazy one: that prints "generated 0 tiles, 0 failed".
            for (mri_tile *t = m && m->surface_count && !lazy ? m->surfaces[0].tiles : nullptr; t;
                 t = t->next, ++tiles)
                if (!ksm3d_gen_tile_data(m, t, 0)) {
                    // A failed tile is counted among the tiles as well: four tiles of which one
                    // fails print as "generated 4 tiles, 1 failed".
                    ++failed;
                    printf("tile error: %s\n", ksm3d_pending_error());
                }
            printf("generated %d tiles, %d failed\n", tiles, failed);
        } else if (step == "idle") {
            for (;;) {
                // The views are looked at before the queue is taken. If a job posts its last
                // function and ends between the two, that function is still in the batch and is
                // run. In the opposite order the queue could be seen empty, then the job seen
                // ended, and the loop would stop with a function waiting.
                bool running = false;
                for (KSM3d_view *v : views)
                    running |= v->processing_running != 0 || v->job != nullptr;
                const std::vector<Posted> now = take_posted();
                if (now.empty() && !running)
                    break;
                // These functions may post more or start more work, so the loop checks again after
                // running them and stops only when a pass finds neither.
                for (const Posted &p : now)
                    p.function(p.data);
                // Sleeps only when work is still running but nothing was posted, so that waiting
                // does not keep a processor busy.
                if (now.empty())
                    ksm_usleep(1000);
            }
        } else if (step == "log") {
            // Held over both the printing and the clear; an event arriving in between would
            // otherwise be dropped unprinted.
            std::lock_guard<std::mutex> hold(events_lock);
            for (const std::string &e : events)
                printf("%s\n", e.c_str());
            events.clear();
        } else if (step == "samples") {
            // What each sample holds, at the world position of its centre by the grid's header,
            // and whether reading that world position gives the same ("world 1"; the grid's last
            // column and row lie beyond every tile's reach and read as 0).
            const int every = number(argc, argv, i);
            // The word is used up only when it is exactly "world"; anything else is left as the
            // next step.
            const bool world_only = i + 1 < argc && strcmp(argv[i + 1], "world") == 0;
            if (world_only)
                ++i;
            print_samples(newest(), every, world_only);
        } else if (step == "header") {
            mri *m = ksm3d_surface(newest());
            // A surface whose grid header has not been set is reported in the same way as no
            // surface.
            if (!m || !m->grid_header) {
                printf("no surface\n");
                continue;
            }
            const RasterInfo &r = m->grid_header->rasterinfo;
            printf("grid %d %d cell %.9g %.9g at %.6f %.6f\n", r.NrOfCellsPerLine, r.NrOfLines,
                   r.cellinfo.Xdimension, r.cellinfo.Ydimension, r.RegistrationCoord.x,
                   r.RegistrationCoord.y);
            for (int k = 0; k < 4; ++k)
                printf("corner %d %.6f %.6f data %.6f %.6f\n", k, m->grid_corners[k].x,
                       m->grid_corners[k].y, m->data_corners[k].x, m->data_corners[k].y);
            printf("extent %.6f %.6f origin %.6f %.6f\nmargin %.9g %.9g\n"
                   "units per metre %.9g\nrotation %.9g\ntiles %u of %d\n",
                   m->extent_width, m->extent_height, m->origin[0], m->origin[1], m->margin_across,
                   m->margin_down, m->units_per_metre, m->rotation, m->tiles_per_side,
                   m->tile_size);
            for (unsigned k = 0; k < m->surface_count; ++k) {
                const sinfo &si = m->surfaces[k];
                printf("surface %u heights %.9g %.9g centre %.6f %.6f %.9g factor %.9g "
                       "scale %.9g offset %.9g\n",
                       si.number, static_cast<double>(si.min_height),
                       static_cast<double>(si.max_height), si.centre.x, si.centre.y, si.centre.z,
                       si.base_factor, si.zscale_requested, si.zoffset_requested);
            }
        } else if (step == "apply") {
            // Unlike fly-tick, this runs none of the posted functions, which stay queued.
            ksm3d_apply_requests(newest());
        } else if (step == "lights") {
            // The next argument is used up whatever it is, and anything but "on" means off. The
            // field holds the opposite sense, hence the 0 for on.
            const bool on = i + 1 < argc && strcmp(argv[++i], "on") == 0;
            newest()->view->all_lights_off = on ? 0 : 1;
        } else if (step == "specular") {
            // Sets the first three elements only; what follows them in the array keeps its value.
            float *sp = newest()->view->material_specular;
            for (int k = 0; k < 3; ++k)
                sp[k] = static_cast<float>(atof(argv[++i]));
        } else if (step == "dmode") {
            ksm3d_set_dmode(newest(), number(argc, argv, i));
        } else if (step == "top") {
            ksm3d_top_view(newest());
        } else if (step == "win-to-world") {
            const int x = number(argc, argv, i), y = number(argc, argv, i);
            Dscoord w{};
            const int hit = KSM3d_win_to_world(newest(), x, y, &w);
            printf("world %d %.6f %.6f %.6f\n", hit, w.x, w.y, w.z);
        } else if (step == "world-to-win") {
            const int k = number(argc, argv, i);
            const double x = atof(argv[++i]), y = atof(argv[++i]), z = atof(argv[++i]);
            double wx = 0, wy = 0, d = 0;
            const int ok = KSM3d_world_to_win(newest(), k, x, y, z, &wx, &wy, &d);
            printf("win %d %.6f %.6f %.9f\n", ok, wx, wy, d);
        } else if (step == "cursor") {
            const int x = number(argc, argv, i), y = number(argc, argv, i);
            Dscoord w{};
            KSM3d_win_to_world(newest(), x, y, &w);
            // The cursor is given both the pixel and the world point just found under it, so the
            // lookup has to come first.
            KSM3d_draw_cursor(newest(), x, y, &w);
            const mri *m = ksm3d_surface(newest());
            const int *r = m ? m->cursor_rect[0] : nullptr;
            printf("cursor %d %d %d %d %d\n", m ? m->cursor_drawn[0] : 0, r ? r[0] : 0,
                   r ? r[1] : 0, r ? r[2] : 0, r ? r[3] : 0);
        } else if (step == "uncursor") {
            KSM3d_undraw_cursor(newest());
        } else if (step == "autolevel") {
            ksm3d_autolevel(newest(), number(argc, argv, i));
        } else if (step == "draw") {
            KSM3d_draw_scene(newest());
        } else if (step == "dump") {
            KSM3d_view *v = newest();
            const char *path = argv[++i];
            // The cast comes first so that the product is computed as size_t. A view of 64 x 48
            // needs 12288 bytes, four a pixel, of which the PPM takes the first three.
            std::vector<uint8_t> rgba(static_cast<size_t>(v->width) * v->height * 4);
            FILE *f = fopen(path, "wb");
            // The file is opened first; if that fails, the front buffer is not read.
            if (!f || !wgl::read_front(v->context, rgba.data())) {
                fprintf(stderr, "ksm3d_probe: cannot dump to %s\n", path);
                return 1;
            }
            fprintf(f, "P6\n%d %d\n255\n", v->width, v->height);
            for (size_t k = 0; k < rgba.size(); k += 4)
                fwrite(&rgba[k], 1, 3, f);
            fclose(f);
        } else if (step == "stats") {
            const mri *m = ksm3d_surface(newest());
            if (!m) {
                printf("no surface\n");
                continue;
            }
            printf("level %d N %d busy %d budgets %.9g %.9g %.9g triangles %u final %d\n", m->level,
                   m->tile_size, m->busy, m->timings[9], m->timings[10], m->timings[11],
                   m->triangles_drawn, m->final_pass);
        } else if (step == "transparency") {
            // The first surface made current with a new transparency, applied to the view.
            KSM3d_view *v = newest();
            Surface *first = v && v->algorithm ? v->algorithm->surfaces : nullptr;
            const double value = number(argc, argv, i);
            // Clears the mark on the other surfaces as well, so exactly one is current when the
            // transparency is applied.
            for (Surface *s = first; s; s = s->next)
                s->current = s == first;
            if (first)
                first->Transparency = value;
            const int changed = first ? KSM3d_apply_transp(v->algorithm, v) : 0;
            const mri *m = ksm3d_surface(v);
            printf("transparency %d reset %d level %d N %d\n", changed,
                   m ? m->reset_resolution : -1, m ? m->level : -1, m ? m->tile_size : -1);
        } else if (step == "surface-matrix") {
            const mri *m = ksm3d_surface(newest());
            const int k = number(argc, argv, i);
            // Surfaces are numbered from 0. The sign is tested before the cast, which would turn
            // -1 into a very large number.
            if (!m || k < 0 || static_cast<unsigned>(k) >= m->surface_count) {
                printf("no surface\n");
                continue;
            }
            const sinfo &si = m->surfaces[k];
            printf("matrix");
            for (double d : si.project_setup)
                printf(" %.12g", d);
            printf("\nviewport %d %d %d %d\n", si.viewport[0], si.viewport[1], si.viewport[2],
                   si.viewport[3]);
        } else if (step == "stereo") {
            const bool on = i + 1 < argc && strcmp(argv[++i], "on") == 0;
            (on ? KSM3d_stereo_on : KSM3d_stereo_off)(newest());
            // The mode is read back from the view, so the line shows what took effect and not what
            // was asked for.
            printf("stereo %d\n", KSM3d_get_stereo_mode(newest()));
        } else if (step == "render" || step == "render-info") {
            const bool info = step == "render-info";
            const char *path = argv[++i];
            // render-info names no output file; the null makes the writing of the PPM below be
            // skipped.
            const char *out = info ? nullptr : argv[++i];
            Algorithm *a = nullptr;
            if (PE_initialise("ksm3d_probe") != 0 || eg_algorithm_with_transients(&a, path) != 0 ||
                !a) {
                fprintf(stderr, "ksm3d_probe: cannot read %s\n", path);
                return 1;
            }
            if (info) {
                a->OutputWidth = number(argc, argv, i);
                a->OutputHeight = number(argc, argv, i);
            }
            if (a->ViewMode == ViewMode_Planimetric2D)
                a->ViewMode = ViewMode_Perspective3D;
            // If either resolution is missing, both are set to 96, so the two stay equal.
            if (a->DotsPerInchAcross <= 0 || a->DotsPerInchDown <= 0)
                a->DotsPerInchAcross = a->DotsPerInchDown = 96;
            a->Colour24Flag = 1;
            // Taken before a strip changes OutputHeight: the canvas stays the whole image while
            // the output is only the strip. For a height of 360 and the strip "120 60",
            // CanvasHeight is 360, YOffset 120 and OutputHeight 60, and 60 lines are read.
            const int width = a->OutputWidth, height = a->OutputHeight;
            a->CanvasWidth = width;
            a->CanvasHeight = height;
            int lines = height;
            if (!info && i + 2 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') {
                a->YOffset = number(argc, argv, i);
                lines = a->OutputHeight = number(argc, argv, i);
            }
            KSM3d_init_pe();
            char *error = nullptr;
            VDataset *vds = vds_open_alg_rgbh(a, &error);
            if (!vds) {
                printf("render failed: %s\n", error ? error : "");
                free(error);
                // This algorithm is not on the list freed at the end, so each way out that goes on
                // to the next step has to free it here.
                ef_algorithm(a);
                continue;
            }
            printf("tile %d\n", ksm3d_pe_tile_size());
            std::vector<uint32_t> line(static_cast<size_t>(width));
            std::vector<uint8_t> rgb;
            // A single buffer of one line, filled again by each vds_read, so its pixels are copied
            // to rgb before the next read.
            void *buffers[] = {line.data()};
            int read = 0, rc = 0;
            while (read < lines && (rc = vds_read(vds, buffers, nullptr, 0)) == 0) {
                for (uint32_t p : line) {
                    // Red is in bits 16 to 23 here, not in the lowest byte as in the samples:
                    // 0xFF102030 gives 16, 32, 48, and the top byte is dropped.
                    rgb.push_back(static_cast<uint8_t>(p >> 16));
                    rgb.push_back(static_cast<uint8_t>(p >> 8));
                    rgb.push_back(static_cast<uint8_t>(p));
                }
                ++read;
            }
            // After a full read one more line is asked for, which shows what the reader returns
            // past the end. If the loop stopped early, the code that stopped it is printed
            // instead.
            printf("lines %d then %d\n", read, rc == 0 ? vds_read(vds, buffers, nullptr, 0) : rc);
            // Tests the code from the loop, not that of the extra read past the end.
            if (rc == 1)
                printf("read failed: %s\n", vds_error_text(vds));
            if (out) {
                FILE *f = fopen(out, "wb");
                if (!f) {
                    fprintf(stderr, "ksm3d_probe: cannot write %s\n", out);
                    return 1;
                }
                // The height is the number of lines really read, so the header matches the pixels
                // even when reading stopped early.
                fprintf(f, "P6\n%d %d\n255\n", width, read);
                fwrite(rgb.data(), 1, rgb.size(), f);
                fclose(f);
            }
            // The renderer, its view and its surface are used only up to vds_close below, while
            // the dataset is still open.
            KSM3d_pe_render *r = ksm3d_pe_newest();
            mri *m = r ? ksm3d_surface(r->view) : nullptr;
            if (info && m && m->surface_count > 0) {
                // Generates the tiles before print_samples reads them, as the offscreen step does.
                for (mri_tile *t = m->surfaces[0].tiles; t; t = t->next)
                    ksm3d_gen_tile_data(m, t, 0);
                print_samples(r->view, 1, false);
                // The whole view's set-up: its camera and the surface transform, as every tile
                // narrows it, over the whole image.
                KSM3d_view *v = r->view;
                ksm3d_make_current(v);
                glViewport(0, 0, r->total_width, r->total_height);
                glMatrixMode(GL_MODELVIEW);
                glPushMatrix();
                // Loading the view matrix and multiplying the model matrix onto it gives view x
                // model, so a vertex goes through the model matrix first.
                glLoadMatrixf(v->view->view_matrix);
                glMultMatrixf(v->view->model_matrix);
                sinfo &si = m->surfaces[0];
                // Pushing records the projection and the viewport in si from the OpenGL state at
                // that moment, so the viewport and both matrices have to be in place before it.
                // The pops below undo the pushes in reverse order.
                ksm3d_push_sinfo_matrix(m, &si);
                printf("matrix");
                for (double d : si.project_setup)
                    printf(" %.12g", d);
                printf("\nviewport %d %d %d %d\n", si.viewport[0], si.viewport[1], si.viewport[2],
                       si.viewport[3]);
                ksm3d_pop_sinfo_matrix(&si);
                glPopMatrix();
            }
            // The dataset was opened on this algorithm, so it is closed before the algorithm is
            // freed.
            vds_close(&vds);
            ef_algorithm(a);
        } else {
            fprintf(stderr, "ksm3d_probe: unknown step %s\n", argv[i]);
            return 2;
        }
        // Flushed at the end of the step, so that its output is not lost if a later step crashes
        // and stays in order with messages on stderr.
        fflush(stdout);
    }
    for (KSM3d_view *v : views)
        KSM3d_destroy_grafix(v);
    // Emptied before the leftover functions run, so callback 8 tells them that their view is gone.
    views.clear();
    for (const Posted &p : take_posted()) // stale ticks free themselves
        p.function(p.data);
    // Freed only now because the views, destroyed above, held pointers to them.
    for (Algorithm *a : algorithms)
        ef_algorithm(a);
    ksm3d_free_config(config);
    return 0;
}
