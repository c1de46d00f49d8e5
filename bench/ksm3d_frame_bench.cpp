// Interactive frames of a 3-D view of the Olinda algorithm at a grid of 1017 x 1017, at the fixed
// level that a KSM3D_TCOUNT_SMOOTH budget gives, its tiles' display lists reused from frame to
// frame, against a bare program on a context of the same kind drawing the same triangle strips
// (the same vertices, colours and normals, lit the same way) from one display list, clearing,
// finishing and presenting its frame the same way. Prints "frames: ratio bare/ours = X".
#include "ksm3d_internal.h"
#include "surface.h"

#include "kestrum/engine/buffer_manager.h"
#include "kestrum/records/algorithm.h"
#include "wgl/wgl.h"

#include "bench_support.h"
#include "ratio_reporter.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// kSide becomes the algorithm's output and canvas size. kWidth and kHeight size both contexts, so
// the two programs fill windows of the same number of pixels.
constexpr int kSide = 1017, kWidth = 480, kHeight = 360;
// Held for every access to queue, both the append in post and the swap in run_posted.
std::mutex queue_lock;
std::vector<std::pair<void (*)(void *), void *>> queue;
KSM3d_view *the_view = nullptr;
wgl::Context *bare = nullptr;
unsigned bare_list = 0;
// bare_vertices is summed once, while the list is compiled, and not per frame. our_triangles is
// overwritten by each timed frame, so it ends as the last frame's count.
unsigned long bare_vertices = 0, our_triangles = 0;

// Registered as callback 7. It only stores the function and its argument; they run later, on the
// thread that calls run_posted.
void post(void (*f)(void *), void *d) {
    std::lock_guard<std::mutex> hold(queue_lock);
    queue.emplace_back(f, d);
}
// Registered as callback 8. the_view is assigned only when KSM3d_create_grafix returns, so until
// then a non-null view gets 0.
uint8_t is_window(KSM3d_view *v) {
    return v == the_view;
}

// Ends only on a round that found nothing queued while the view has neither processing running nor
// a job. A round that ran something is followed by another, because what it ran may have posted
// more.
void run_posted(KSM3d_view *view) {
    for (;;) {
        std::vector<std::pair<void (*)(void *), void *>> now;
        {
            std::lock_guard<std::mutex> hold(queue_lock);
            // The whole batch is taken under the lock and run after its release. A posted function
            // may then call post itself, which would lock the same non-recursive mutex again if it
            // were still held.
            now.swap(queue);
        }
        for (auto &[f, d] : now)
            f(d);
        if (now.empty() && !view->processing_running && !view->job)
            break;
        if (now.empty())
            std::this_thread::yield();
    }
}

// The strips the view draws at its level, in world coordinates, into one list of the bare
// context; the view's projection and its surface's model-view are taken over.
void build_bare() {
    // Needs a view that has already drawn at its final level: the matrices, the level and the
    // tiles' images are read as the last frame left them.
    mri *m = ksm3d_surface(the_view);
    sinfo &s = m->surfaces[0];
    // glGetFloatv answers for the current context, so the view's must be current here; the bare
    // one takes over only after the projection has been copied.
    ksm3d_make_current(the_view);
    float projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // The eye slot the surface's last push filled.
    const double *modelview = s.left_modelview[15] != 0 ? s.left_modelview : s.right_modelview;
    const int v = m->level, n = m->tile_size;
    // Cells between neighbouring vertices: v vertices span the n cells of a tile from first to
    // last. With n = 257 and v = 65 it is 256 / 64 = 4. v has to be at least 2.
    const double step = (n - 1.0) / (v - 1);
    bare = wgl::create_context(nullptr, kWidth, kHeight, false);
    wgl::make_current(bare);
    wgl::select_draw_buffer(bare, GL_BACK);
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    // The view's light and material.
    const KSM3d_view_state *st = the_view->view;
    // GL transforms a light's position by the model-view matrix current at the glLightfv call. The
    // identity keeps the position as given, in eye coordinates; loading the surface's matrix
    // before the lights would move the light.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_AMBIENT, st->lights[0].ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, st->lights[0].diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, st->lights[0].specular);
    glLightfv(GL_LIGHT0, GL_POSITION, st->lights[0].position);
    glMaterialfv(GL_FRONT, GL_AMBIENT, st->material_ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, st->material_diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, st->material_specular);
    glMaterialf(GL_FRONT, GL_SHININESS, st->material_shininess);
    glLoadMatrixd(modelview);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // The normals below are raw height differences with z = 1, not unit vectors, so GL has to
    // scale them before lighting.
    glEnable(GL_NORMALIZE);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT, GL_DIFFUSE);
    glShadeModel(GL_SMOOTH);
    // Matrices, lights and enables stay outside the list as state of the bare context, so a timed
    // frame only has to call the list.
    bare_list = glGenLists(1);
    glNewList(bare_list, GL_COMPILE_AND_EXECUTE);
    for (const mri_tile *t = s.tiles; t; t = t->next) {
        const mri_image *im = t->image;
        if (!im || !im->colour || !im->heights)
            continue;
        const auto *c = static_cast<const uint32_t *>(im->colour->address);
        const auto *h = static_cast<const float *>(im->heights->address);
        auto at = [&](int col, int row) { return static_cast<size_t>(row) * n + col; };
        // Clamps to the tile, so on its border the differences for the normal become one-sided
        // instead of reading outside the image.
        auto height = [&](int col, int row) {
            return h[at(std::max(0, std::min(n - 1, col)), std::max(0, std::min(n - 1, row)))];
        };
        // One strip for each pair of neighbouring vertex rows. With v = 65 a tile gives 64 strips
        // of 130 vertices, 128 triangles each.
        for (int r = 0; r + 1 < v; ++r) {
            glBegin(GL_TRIANGLE_STRIP);
            for (int i = 0; i < v; ++i) {
                // The small addend keeps a product that rounding left just under a whole number,
                // such as 2.9999999, from falling to the cell before.
                const int col = static_cast<int>(std::floor(i * step + 0.0005));
                // Alternating between row r and row r + 1 at each column gives the zigzag order a
                // triangle strip needs.
                for (int k = 0; k < 2; ++k) {
                    const int row = static_cast<int>(std::floor((r + k) * step));
                    const uint32_t rgba = c[at(col, row)];
                    glColor4ub(static_cast<uint8_t>(rgba), static_cast<uint8_t>(rgba >> 8),
                               static_cast<uint8_t>(rgba >> 16), 255);
                    glNormal3f(height(col - 1, row) - height(col + 1, row),
                               height(col, row - 1) - height(col, row + 1), 1);
                    // Counting steps across tiles makes neighbours share their edge: with v = 65,
                    // vertex 64 of column 0 and vertex 0 of column 1 both lie at step 64, one tile
                    // width from the corner.
                    const double x =
                        m->grid_corners[0].x + (t->column * (v - 1) + i) * t->width / (v - 1);
                    const double y =
                        m->grid_corners[0].y + (t->row * (v - 1) + r + k) * t->height / (v - 1);
                    glVertex3f(static_cast<float>(x), static_cast<float>(y), h[at(col, row)]);
                    ++bare_vertices;
                }
            }
            glEnd();
        }
    }
    glEndList();
}

void BM_ours(benchmark::State &state) {
    for (auto _ : state) {
        ksm3d_draw_geom(the_view);
        our_triangles = ksm3d_surface(the_view)->triangles_drawn;
    }
}

void BM_bare(benchmark::State &state) {
    // Done before the loop, so the context switch is not timed.
    wgl::make_current(bare);
    for (auto _ : state) {
        wgl::select_draw_buffer(bare, GL_BACK);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glCallList(bare_list);
        glFlush();
        // Waits until the drawing is complete, so the time covers the rendering and not just the
        // submission of commands.
        glFinish();
        wgl::swap(bare);
    }
}

// The static object below is constructed before main, so the benchmarks find the view and the bare
// list ready. A failed step ends the process with status 1 before anything is timed.
struct Setup {
    Algorithm *algorithm = nullptr;
    Setup() {
        if (!kestrum_bench::use_installation_beside_benchmark())
            exit(1);
        // The last argument 0 keeps a budget that the caller has already set in the environment.
        setenv("KSM3D_TCOUNT_SMOOTH", "300000", 0);
        const char *tmp = getenv("KSMTMP");
        const std::string dir = std::string(tmp ? tmp : "/tmp") + "/ksm3d_frame_bench";
        const std::string make =
            std::string(KESTRUM_SOURCE_DIR) + "/scripts/make_olinda_3d.sh " + dir;
        if (system(make.c_str()) != 0)
            exit(1);
        KSM3d_register_callback(7, reinterpret_cast<void *>(&post));
        KSM3d_register_callback(8, reinterpret_cast<void *>(&is_window));
        static int device;
        the_view = KSM3d_create_grafix(&device, nullptr, nullptr, nullptr, 0, 0, kWidth, kHeight, 1,
                                       0, nullptr);
        if (!the_view ||
            eg_algorithm_with_transients(&algorithm, (dir + "/olinda.alg").c_str()) != 0)
            exit(1);
        Algorithm *a = algorithm;
        a->OutputWidth = a->OutputHeight = a->CanvasWidth = a->CanvasHeight = kSide;
        a->DotsPerInchAcross = a->DotsPerInchDown = 72;
        a->ViewMode = ViewMode_Perspective3D;
        a->CanvasTopLeft = a->TopLeftCorner;
        a->CanvasBottomRight = a->AdjustedBottomRight = a->BottomRightCorner;
        // The view's settings come from a newly made algorithm, not from the loaded one, and that
        // algorithm is freed right after the call.
        Algorithm *fresh = nullptr;
        ea_algorithm(&fresh);
        KSM3d_d3info_from_alg(the_view, fresh);
        ef_algorithm(fresh);
        setProjView(1, the_view);
        the_view->algorithm = a;
        the_view->host_rect[2] = kSide;
        char *error = nullptr;
        if (ksm3d_proc_alg_go(the_view, &error) != 0)
            exit(1);
        run_posted(the_view); // processing, then refinement to full detail
        ksm3d_autolevel(the_view, 0);
        for (int k = 0; k < 3; ++k) // ends the refinement's pass, then builds the lists
            ksm3d_draw_geom(the_view);
        const mri *m = ksm3d_surface(the_view);
        fprintf(stderr, "frames: level %d of %d, %u triangles a frame\n", m->level, m->tile_size,
                m->triangles_drawn);
        // Comes after the draws above, which settle the level and matrices it copies.
        build_bare();
        {
            std::vector<uint8_t> px(kWidth * kHeight * 4);
            // Counts pixels with a non-zero red, green or blue; alpha is ignored.
            auto count = [&] {
                int n = 0;
                for (size_t i = 0; i < px.size(); i += 4)
                    n += px[i] | px[i + 1] | px[i + 2] ? 1 : 0;
                return n;
            };
            ksm3d_draw_geom(the_view);
            wgl::read_front(the_view->context, px.data());
            const int ours = count();
            wgl::make_current(bare);
            wgl::select_draw_buffer(bare, GL_BACK);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glCallList(bare_list);
            wgl::swap(bare);
            wgl::read_front(bare, px.data());
            const int theirs = count();
            // Both frames show the same terrain.
            fprintf(stderr, "frames: %d pixels drawn by the view, %d by the bare program\n", ours,
                    theirs);
            // Allows a difference of 2 %: 60000 pixels may differ by 1200. The test for 0 is
            // separate because two empty frames would otherwise agree.
            if (ours == 0 || std::abs(ours - theirs) > ours / 50)
                exit(1);
        }
    }
    ~Setup() {
        if (bare)
            wgl::delete_context(bare);
        // The view goes first, since its algorithm field still points at the algorithm freed next.
        KSM3d_destroy_grafix(the_view);
        ef_algorithm(algorithm);
    }
};
Setup setup;

BENCHMARK(BM_ours)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_bare)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("BM_ours"), theirs = reporter.time_of("BM_bare");
    fprintf(stderr, "frames: %lu bare vertices, %lu triangles in our frames\n", bare_vertices,
            our_triangles);
    // Above 1 the view is the faster: 6 ms for the bare frame against 4 ms for ours prints 1.500.
    if (ours > 0 && theirs > 0)
        printf("frames: ratio bare/ours = %.3f\n", theirs / ours);
    benchmark::Shutdown();
    return 0;
}
