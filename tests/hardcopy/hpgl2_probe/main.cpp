// Drives the plot writer for the tests: opens a plot on standard output, runs one operation and
// ends the page.
//   hpgl2_probe [--job] [--units CODE] [--limit N] [--fill MODE] OPERATION ARGS...
//   polygon FILE          sub-polygons of "x y" lines, a blank line between them
//   label X Y TEXT        number X Y HEIGHT VALUE ANGLE DECIMALS
//   wedge X Y R START END symbol X Y HEIGHT TEXT CODE ANGLE N
//   colour PEN INDEX
#include "hpgl2/hpgl2.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs one drawing operation of the plot writer from words on the command line and lets its bytes
// go to standard output. The writer exists in two namespaces with the same functions; a macro
// wraps each in a struct of static functions, and this template holds the choice of operation for
// both. main reads the options first and passes the index of the first word after them. The
// template then opens the plot, applies limit and fill mode, draws, ends the page and turns the
// writer's failure flag into the exit status.
template <class W> int run(int argc, char **argv, int i, int units, int limit, int fill) {
    kestrum::hc::Io io;
    io.name = "hpgl2_probe";
    W::open(io, units);
    // Zero stands for no --limit, so the writer keeps its own limit. The fill mode is set on each
    // run, to 2 unless --fill gave another.
    if (limit)
        W::limit(limit);
    W::fill(fill);
    // A word that is missing counts as 0, and atof also gives 0 for one that is no number.
    const auto d = [&](int k) { return k < argc ? atof(argv[k]) : 0.0; };
    // Without an operation the string is empty, matches no branch and ends in the usage error with
    // status 2.
    const std::string op = i < argc ? argv[i] : "";
    if (op == "polygon" && i + 1 < argc) {
        std::ifstream in(argv[i + 1]);
        std::vector<float> x, y;
        // The last element counts the points of the sub-polygon being read, so the list starts
        // with one count of 0.
        std::vector<int> counts{0};
        for (std::string line; std::getline(in, line);) {
            std::istringstream s(line);
            float a, b;
            // A line without two numbers closes the current sub-polygon, and more of them while it
            // is empty add nothing: three points, two blank lines and four points give the counts
            // 3 and 4.
            if (s >> a >> b) {
                x.push_back(a);
                y.push_back(b);
                ++counts.back();
            } else if (counts.back() > 0) {
                counts.push_back(0);
            }
        }
        W::polygon(x.data(), y.data(), counts.data(), static_cast<int>(counts.size()));
    } else if (op == "label" && i + 3 < argc) {
        W::label(d(i + 1), d(i + 2), argv[i + 3]);
    } else if (op == "number" && i + 6 < argc) {
        W::number(d(i + 1), d(i + 2), d(i + 3), d(i + 4), d(i + 5), atoi(argv[i + 6]));
    } else if (op == "wedge" && i + 5 < argc) {
        W::wedge(d(i + 1), d(i + 2), d(i + 3), d(i + 4), d(i + 5));
    } else if (op == "symbol" && i + 7 < argc) {
        W::symbol(d(i + 1), d(i + 2), d(i + 3), argv[i + 4], atoi(argv[i + 5]), d(i + 6),
                  atoi(argv[i + 7]));
    } else if (op == "colour" && i + 2 < argc) {
        W::colour(atoi(argv[i + 1]), atoi(argv[i + 2]));
    } else {
        fprintf(stderr, "hpgl2_probe: unknown operation or missing arguments\n");
        return 2;
    }
    W::end();
    // The flag is read after W::end, so that a write failing while the page ends counts too.
    return W::failed() ? 1 : 0;
}

// NS is both the namespace and the start of the struct's name, so WRITER(job) declares job_writer.
// A namespace cannot be a template argument but a struct can, which is why run takes the struct. A
// function missing from either namespace stops the build here.
#define WRITER(NS)                                                                                 \
    struct NS##_writer {                                                                           \
        static void open(const kestrum::hc::Io &io, int units) {                                   \
            kestrum::hpgl2::NS::hpb_open_stdout(io, 0, units);                                     \
        }                                                                                          \
        static void limit(int n) { kestrum::hpgl2::NS::hpb_set_polygon_limit(n); }                 \
        static void fill(int m) { kestrum::hpgl2::NS::hpb_set_fill_mode(m); }                      \
        static void polygon(const float *x, const float *y, const int *c, int n) {                 \
            kestrum::hpgl2::NS::hpb_polygon(x, y, c, n);                                           \
        }                                                                                          \
        static void label(double x, double y, const char *t) {                                     \
            kestrum::hpgl2::NS::hpb_label(x, y, t);                                                \
        }                                                                                          \
        static void number(double x, double y, double h, double v, double a, int d) {              \
            kestrum::hpgl2::NS::hpb_number(x, y, h, v, a, d);                                      \
        }                                                                                          \
        static void wedge(double x, double y, double r, double a, double b) {                      \
            kestrum::hpgl2::NS::hpb_wedge(x, y, r, a, b);                                          \
        }                                                                                          \
        static void symbol(double x, double y, double h, const char *t, int c, double a, int n) {  \
            kestrum::hpgl2::NS::hpb_symbol(x, y, h, t, c, a, n);                                   \
        }                                                                                          \
        static void colour(int pen, int index) {                                                   \
            kestrum::hpgl2::NS::hpb_pen_colour_index(pen, index);                                  \
        }                                                                                          \
        static void end() { kestrum::hpgl2::NS::hpb_plot(0, 0, 999); }                             \
        static bool failed() { return kestrum::hpgl2::NS::hpb_write_failed(); }                    \
    };
WRITER(job)
WRITER(plain)
#undef WRITER

} // namespace

int main(int argc, char **argv) {
    bool job = false;
    int units = 0, limit = 0, fill = 2, i = 1;
    // Options end at the first word without two leading hyphens. A value is taken by the extra
    // ++i, so it may begin with a hyphen itself: `--job --limit 5 label 1 2 A` leaves i at 4, the
    // index of `label`.
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
        if (strcmp(argv[i], "--job") == 0)
            job = true;
        else if (strcmp(argv[i], "--units") == 0 && i + 1 < argc)
            units = atoi(argv[++i]);
        else if (strcmp(argv[i], "--limit") == 0 && i + 1 < argc)
            limit = atoi(argv[++i]);
        else if (strcmp(argv[i], "--fill") == 0 && i + 1 < argc)
            fill = atoi(argv[++i]);
    }
    return job ? run<job_writer>(argc, argv, i, units, limit, fill)
               : run<plain_writer>(argc, argv, i, units, limit, fill);
}
