// Runs 3-D views with the host's callbacks and prints what they did, one step per argument:
//   config | config-quiet | hw-defaults | sizes CELLS LINES [DETAIL] | open W H | views |
//   stereo-viewports H | fog MODE DENSITY | destroy |
//   d3-roundtrip IN|- OUT   (the newest view takes the block of IN, none with "-", and writes it
//                            back to OUT)
//   window L R B T | set-proj KIND | projection | matrices | state | screen-axes 0|1 |
//   mode VIEWMODE | press B X Y | move X Y | release B X Y | fly-tick | apply
// Callback 0 prints "error: <code> <text>"; callback 7 queues the posted functions, which
// fly-tick runs once each; callback 8 is true while the view lives.
#include "ksm3d_internal.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/d3info.h"

#include "kestrum/platform/console.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void on_error(int code, const char *text) {
    printf("error: %d %s\n", code, text ? text : "");
}

struct Posted {
    void (*function)(void *);
    void *data;
};
std::vector<Posted> posted;
std::vector<KSM3d_view *> *live = nullptr;

void on_post(void (*function)(void *), void *data) {
    posted.push_back({function, data});
}

uint8_t on_is_window(KSM3d_view *view) {
    for (KSM3d_view *v : *live)
        if (v == view)
            return 1;
    return 0;
}

void print_matrix(const char *name, const float *m) {
    printf("%s", name);
    for (int i = 0; i < 16; ++i)
        printf(" %.9g", static_cast<double>(m[i]));
    printf("\n");
}

int number(int argc, char **argv, int &i) {
    if (i + 1 >= argc) {
        fprintf(stderr, "ksm3d_probe: %s needs a number\n", argv[i]);
        exit(2);
    }
    return atoi(argv[++i]);
}

} // namespace

int main(int argc, char **argv) {
    KSM3d_register_callback(0, reinterpret_cast<void *>(&on_error));
    KSM3d_config *config = nullptr;
    std::vector<KSM3d_view *> views;
    live = &views;
    KSM3d_register_callback(7, reinterpret_cast<void *>(&on_post));
    KSM3d_register_callback(8, reinterpret_cast<void *>(&on_is_window));
    int view_mode = 0;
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
            ksm3d_free_config(config);
            static int token;
            config = static_cast<KSM3d_config *>(KSM3d_get_config(&token));
            printf("OpenGL supported %d\n", KSM3d_supports_ogl(config));
            if (step == "config" && config->opengl_supported)
                printf("max texture %d\nstereo %d\ndouble %d\ntexture ext %d\n",
                       config->max_texture_size, config->stereo, config->double_buffered,
                       config->texture_ext);
        } else if (step == "hw-defaults") {
            KSM3d_set_hw_defaults();
            printf("use texture ext %d\nuse texture matrix %d\nuse 16-bit depth %d\n",
                   ksm3d_use_texture_ext, ksm3d_use_texture_matrix, ksm3d_use_16bit_depthbuffer);
        } else if (step == "sizes") {
            const int cells = number(argc, argv, i), lines = number(argc, argv, i);
            int side = 0, tiles = 0;
            const int tile = KSM3d_tile_size(config);
            ksm3d_max_grid(cells, lines, tile, &side, &tiles);
            printf("tile %d tiles %d grid %d\n", tile, tiles, side);
            if (i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9') {
                const int detail = number(argc, argv, i);
                printf("detail %d grid %d\n", detail, ksm3d_grid_side(tiles, tile, detail));
            }
        } else if (step == "open") {
            const int w = number(argc, argv, i), h = number(argc, argv, i);
            static int device;
            KSM3d_view *v =
                KSM3d_create_grafix(&device, nullptr, nullptr, nullptr, 0, 0, w, h, 1, 0, config);
            printf("open %s\n", v ? "ok" : "failed");
            if (v)
                views.push_back(v);
        } else if (step == "views") {
            printf("views %d\n", ksm3d_live_views);
        } else if (step == "stereo-viewports") {
            const int h = number(argc, argv, i);
            int ly = 0, lh = 0, ry = 0, rh = 0;
            ksm3d_stereo_viewport(0, h, true, &ly, &lh);
            ksm3d_stereo_viewport(0, h, false, &ry, &rh);
            printf("left 0 %d w %d\nright 0 %d w %d\n", ly, lh, ry, rh);
        } else if (step == "fog") {
            const int mode = number(argc, argv, i);
            const double density = atof(argv[++i]);
            float start = 0, end = 0;
            ksm3d_fog_range(mode == 1 ? GL_LINEAR : GL_EXP, static_cast<float>(density), &start,
                            &end);
            printf("fog start %g end %g\n", start, end);
        } else if (step == "destroy") {
            for (KSM3d_view *v : views)
                KSM3d_destroy_grafix(v);
            views.clear();
        } else if (step == "d3-roundtrip") {
            const char *in = argv[++i];
            const char *out = argv[++i];
            Algorithm *a = nullptr;
            ea_algorithm(&a);
            if (strcmp(in, "-") != 0 && eg_d3info_noalloc(&a->threed, in) != 0) {
                fprintf(stderr, "ksm3d_probe: cannot read %s\n", in);
                return 1;
            }
            KSM3d_d3info_from_alg(newest(), a);
            KSM3d_d3info_to_alg(newest(), a);
            if (ep_d3info(&a->threed, out) != 0) {
                fprintf(stderr, "ksm3d_probe: cannot write %s\n", out);
                return 1;
            }
            ef_algorithm(a);
        } else if (step == "window") {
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
            const int b = number(argc, argv, i), x = number(argc, argv, i),
                      y = number(argc, argv, i);
            (step == "press" ? KSM3d_mouse_down : KSM3d_mouse_up)(newest(), view_mode, b, x, y);
        } else if (step == "move") {
            const int x = number(argc, argv, i), y = number(argc, argv, i);
            KSM3d_mouse_move(newest(), view_mode, 0, x, y);
        } else if (step == "fly-tick") {
            std::vector<Posted> now;
            now.swap(posted);
            for (const Posted &p : now)
                p.function(p.data);
            ksm3d_apply_requests(newest());
        } else if (step == "apply") {
            ksm3d_apply_requests(newest());
        } else {
            fprintf(stderr, "ksm3d_probe: unknown step %s\n", argv[i]);
            return 2;
        }
        fflush(stdout);
    }
    for (KSM3d_view *v : views)
        KSM3d_destroy_grafix(v);
    views.clear();
    for (const Posted &p : posted) // stale ticks free themselves
        p.function(p.data);
    ksm3d_free_config(config);
    return 0;
}
