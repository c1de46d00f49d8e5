// Redrawing 10,000 annotation objects (dashed lines, filled and patterned polygons and boxes,
// curved lines with arrowheads) on a 1920 x 1080 off-screen canvas, against Ghostscript's library
// rendering the same objects as PostScript at that size. Prints "ratio gs/ours = X".
#include "annot_draw.h"
#include "ratio_reporter.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/resources.h"

#include <benchmark/benchmark.h>
#include <ghostscript/gdevdsp.h>
#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kObjects = 10000;

// Two forms of one scene: the linked list that BM_Ours draws, and the program text that
// Ghostscript runs. Both grow in the same loop, so a change to a shape has to be made in both.
struct Scene {
    VectorObject *first = nullptr, *last = nullptr;
    std::string postscript;
};

// A fixed pseudo-random scene and its PostScript (the same geometry, colours and dashes; the
// patterns as hatches clipped to the shapes).
Scene &scene() {
    // Built on the first call and kept until the process ends; the objects are not freed.
    static Scene *s = [] {
        auto *sc = new Scene;
        // The fixed seed gives the same scene in every run. The multiplication wraps modulo 2^32,
        // and the shift drops the low bits, which repeat soonest; the result is 0 to n - 1, for n
        // above zero.
        unsigned seed = 12345;
        auto next = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 8) % static_cast<unsigned>(n));
        };
        std::string &ps = sc->postscript;
        // With 72 dots per inch one point is one pixel, and the half-pixel shift puts whole
        // coordinates on pixel centres.
        ps = "%!PS\n0.5 0.5 translate 0 setlinecap 0 setlinejoin\n";
        char buf[512];
        // Dash and gap lengths of pens 1 to 4, indexed by pen - 1.
        const float dashes[4][2] = {{4, 4}, {8, 4}, {2, 2}, {12, 4}};
        for (int i = 0; i < kObjects; i++) {
            const int kind = i % 4;
            // x runs from 20 to 1859 and y from 20 to 1019. The shapes reach at most x + 60 = 1919
            // and y + 45 = 1064, so they stay on the canvas; larger shapes need a larger margin
            // than 80.
            const double x = next(kWidth - 80) + 20, y = next(kHeight - 80) + 20;
            const int r = next(256), g = next(256), b = next(256);
            VectorObject *o = nullptr;
            // PostScript takes colour parts from 0 to 1, while the object below keeps 0 to 255.
            snprintf(buf, sizeof buf, "%g %g %g setrgbcolor\n", r / 255.0, g / 255.0, b / 255.0);
            ps += buf;
            if (kind == 0) { // a dashed line
                const int pen = 1 + next(4);
                KSVDPoint p[3] = {{x, y}, {x + 40, y + next(40)}, {x + 60, y - 10}};
                vs_poly(&o);
                vs_poly_pts(o, 0, 3, p, 0, 0);
                o->poly.pen = pen;
                o->poly.width = 1;
                snprintf(buf, sizeof buf,
                         "1 setlinewidth [%g %g] 0 setdash newpath %g %g moveto %g %g lineto %g "
                         "%g lineto stroke [] 0 setdash\n",
                         dashes[pen - 1][0], dashes[pen - 1][1], p[0].x, p[0].y, p[1].x, p[1].y,
                         p[2].x, p[2].y);
                ps += buf;
            } else if (kind == 1) { // a filled or patterned polygon
                // Fill 1 is the solid one and 5 the patterned one, which the PostScript imitates
                // with slanted hatching.
                const int fill = next(2) ? 1 : 5;
                KSVDPoint p[4] = {{x, y}, {x + 50, y + 10}, {x + 30, y + 45}, {x - 5, y + 30}};
                vs_polygon(&o);
                vs_poly_pts(o, 0, 4, p, 0, 0);
                o->poly.fill = fill;
                std::string path;
                snprintf(buf, sizeof buf,
                         "newpath %g %g moveto %g %g lineto %g %g lineto %g %g lineto closepath ",
                         p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y);
                path = buf;
                ps += "1 setlinewidth " + path + "stroke\n";
                if (fill == 1) {
                    ps += path + "fill\n";
                } else {
                    // The loop leaves its counter v on the stack, and each pass draws from (v, y -
                    // 5) to (v + 50, y + 45). With x = 100, v takes 50, 58 and so on to 146, which
                    // is 13 lines at 45 degrees. Starting 50 to the left lets the leaning lines
                    // cover the left side of the polygon too; the clip cuts off the rest.
                    snprintf(buf, sizeof buf,
                             "gsave %s clip newpath %g 8 %g { dup %g moveto %g add %g lineto } "
                             "for stroke grestore\n",
                             path.c_str(), x - 50, x + 50, y - 5, 50.0, y + 45);
                    ps += buf;
                }
            } else if (kind == 2) { // a filled or patterned box
                const int fill = next(2) ? 1 : 9;
                vs_box(&o, 0, x, y + 30, x + 50, y);
                o->poly.fill = fill;
                o->poly.width = 1;
                // The box is 50 by 30; the PostScript rectangle is inset by one on each side,
                // hence 48 by 28 from (x + 1, y + 1).
                snprintf(buf, sizeof buf, "1 setlinewidth %g %g 48 28 rectstroke\n", x + 1, y + 1);
                ps += buf;
                if (fill == 1) {
                    snprintf(buf, sizeof buf, "%g %g 48 28 rectfill\n", x + 1, y + 1);
                } else {
                    snprintf(buf, sizeof buf,
                             "gsave %g %g 48 28 rectclip newpath %g 4 %g { dup %g moveto %g "
                             "lineto } for stroke grestore\n",
                             x + 1, y + 1, y, y + 30, x, x + 50);
                    (void)0;
                }
                ps += buf;
            } else { // a curved line with arrowheads
                KSVDPoint p[4] = {{x, y}, {x + 20, y + 40}, {x + 40, y}, {x + 60, y + 40}};
                vs_poly(&o);
                vs_poly_pts(o, 0, 4, p, 0, 0);
                o->poly.curved = 1;
                // A heap copy, because p ends with this block while the object lives on; ncurve
                // must match its number of points.
                o->poly.curve = static_cast<KSVDPoint *>(malloc(sizeof p));
                std::copy(p, p + 4, o->poly.curve);
                o->poly.ncurve = 4;
                o->poly.line_tag = 3;
                o->poly.width = 2;
                // Two quadratic curves with control points p[1] and p[2], meeting halfway between
                // those points, written as the cubics that curveto needs. A quadratic from a to c
                // with control b becomes a cubic with controls (a + 2b) / 3 and (2b + c) / 3;
                // putting the midpoint in for c gives the (5 * p[1] + p[2]) / 6 term. Here the
                // halves meet at (x + 30, y + 20).
                snprintf(buf, sizeof buf,
                         "2 setlinewidth newpath %g %g moveto %g %g %g %g %g %g curveto %g %g %g "
                         "%g %g %g curveto stroke\n",
                         p[0].x, p[0].y, (p[0].x + 2 * p[1].x) / 3, (p[0].y + 2 * p[1].y) / 3,
                         (5 * p[1].x + p[2].x) / 6, (5 * p[1].y + p[2].y) / 6,
                         (p[1].x + p[2].x) / 2, (p[1].y + p[2].y) / 2, (5 * p[2].x + p[1].x) / 6,
                         (5 * p[2].y + p[1].y) / 6, (2 * p[2].x + p[3].x) / 3,
                         (2 * p[2].y + p[3].y) / 3, p[3].x, p[3].y);
                ps += buf;
                for (int e = 0; e < 2; e++) {
                    const KSVDPoint &a = e ? p[2] : p[1], &t = e ? p[3] : p[0];
                    // The direction from the neighbouring point to the tip, cut to whole degrees.
                    // The start gives atan2(-40, -20), about -116.6, so -116; the end gives
                    // atan2(40, 20), about 63.4, so 63.
                    const double ang = std::trunc(std::atan2(t.y - a.y, t.x - a.x) * 180 / M_PI);
                    snprintf(buf, sizeof buf,
                             "gsave 1 setlinewidth %g %g translate %g rotate newpath 0 0 moveto "
                             "-6 3 lineto 0 0 moveto -6 -3 lineto stroke grestore\n",
                             t.x, t.y, ang);
                    ps += buf;
                }
            }
            for (int c = 0; c < 3; c++)
                o->poly.clr[c] = static_cast<int16_t>(c == 0 ? r : c == 1 ? g : b);
            // Appending keeps the list in the order of the PostScript, so overlapping objects
            // cover each other the same way in both.
            v_add_obj(nullptr, sc->last, o, &sc->last, &sc->first);
        }
        // Without showpage the page would not be sent to the output device.
        ps += "showpage\n";
        return sc;
    }();
    return *s;
}

void BM_Ours(benchmark::State &state) {
    Scene &sc = scene();
    AnnotDataStruct s;
    // Drawing into an image: map coordinates are the image's pixels.
    Algorithm frame{};
    frame.coordspace.coordinate_type = CoordSys_RAW;
    // One map unit across a page rectangle of one pixel gives a scale of 1, and objects outside
    // that unit square keep the same scale.
    frame.TopLeftCorner = {0, 1, 0};
    frame.AdjustedBottomRight = {1, 0, 0};
    s.algorithm = &frame;
    s.page_rect = {0, 0, 1, 1};
    annot_draw_tables_init(&s);
    vimage *img = vimageCreate(kWidth, kHeight);
    for (auto _ : state) {
        // Clearing is part of the timed work, and starts each pass from the same white image.
        vimageFill(img, 255, 255, 255);
        vdrawBeginImage(img);
        for (VectorObject *o = sc.first; o; o = o->next) {
            // The rectangle is worked out afresh for each object and handed to the drawing call,
            // so the time covers both steps.
            vrect r{0, 0, 0, 0};
            annot_object_window_rect(&s, o, &r);
            annot_draw_vector_object(&s, o, &r, 0);
        }
        vdrawEnd();
    }
    vimageDestroy(img);
}

// Each pass creates an instance, starts the interpreter, renders the page and shuts down, so the
// time includes Ghostscript's startup.
void BM_Ghostscript(benchmark::State &state) {
    const std::string &ps = scene().postscript;
    for (auto _ : state) {
        void *gs = nullptr;
        if (gsapi_new_instance(&gs, nullptr) < 0) {
            state.SkipWithError("no Ghostscript instance");
            return;
        }
        gsapi_set_arg_encoding(gs, GS_ARG_ENCODING_UTF8);
        const std::string size = "-g" + std::to_string(kWidth) + "x" + std::to_string(kHeight);
        // One page at one dot per point, without graphics antialiasing, written as a raw pixmap
        // that is thrown away. The array points into size, which has to outlive the call.
        const char *args[] = {"gs",
                              "-q",
                              "-dSAFER",
                              "-dBATCH",
                              "-dNOPAUSE",
                              "-sDEVICE=ppmraw",
                              "-r72",
                              size.c_str(),
                              "-dGraphicsAlphaBits=1",
                              "-sOutputFile=/dev/null"};
        int code =
            gsapi_init_with_args(gs, static_cast<int>(std::size(args)), const_cast<char **>(args));
        int exit_code = 0;
        if (code == 0)
            code = gsapi_run_string(gs, ps.c_str(), 0, &exit_code);
        // Once initialisation has been tried, gsapi_exit() must come before the instance is
        // deleted, even when it failed.
        gsapi_exit(gs);
        gsapi_delete_instance(gs);
        // gs_error_Quit is negative but reports a normal end, so it is not treated as a failure.
        if (code < 0 && code != gs_error_Quit) {
            state.SkipWithError("Ghostscript failed");
            return;
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // The pens and patterns come from the main program's resources.
    g_set_vr_file_name("g_kestrum");
    g_get_preferences_init(vresourceGetCompiledIn("g_kestrum"));
    // Built here so that the first timed pass does not pay for it.
    scene();
    benchmark::RegisterBenchmark("annot_redraw", BM_Ours)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("gs_render", BM_Ghostscript)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both names must match the registered ones, and the ratio exists only after the benchmarks
    // have run.
    reporter.print_ratio("gs", "gs_render", "annot_redraw");
    benchmark::Shutdown();
    return 0;
}
