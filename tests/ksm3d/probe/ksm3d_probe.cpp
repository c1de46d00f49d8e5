// Runs 3-D views with the host's callbacks and prints what they did, one step per argument:
//   config | config-quiet | hw-defaults | sizes CELLS LINES [DETAIL] | open W H | views |
//   stereo-viewports H | fog MODE DENSITY | destroy
// Callback 0 prints "error: <code> <text>".
#include "ksm3d_internal.h"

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
        } else {
            fprintf(stderr, "ksm3d_probe: unknown step %s\n", argv[i]);
            return 2;
        }
        fflush(stdout);
    }
    for (KSM3d_view *v : views)
        KSM3d_destroy_grafix(v);
    ksm3d_free_config(config);
    return 0;
}
