// Loading a coverage of 100,000 arcs of 50 vertices each (saved by the library into a new
// workstation workspace) with ksmarc_load_cover, against GDAL's AVCBin driver reading every
// arc's vertices through python3's osgeo.ogr on the same files in the same run (the script times
// its own reading, so the interpreter's start is not counted). Prints "ratio gdal/ours = X".
#include "kestrum/arcinfo/arc_coverage.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int kArcs = 100000;
constexpr int kVertices = 50;

std::string g_workspace;

// Builds the coverage through the library and saves it, so that both readers get the same files.
// Arcs are numbered from 1: after k calls of ksmarc_add_arc the new arc is c->arcs[k].
void make_workspace() {
    char dir[] = "/tmp/arcinfo_benchXXXXXX";
    if (!mkdtemp(dir))
        abort();
    // mkdtemp creates only the outer directory. The workspace path inside it does not exist until
    // the save, and the outer directory is what main removes at the end.
    g_workspace = std::string(dir) + "/ws";
    ArcCoverage *c = nullptr;
    ksmarc_new_cover(&c);
    ksmarc_add_tic(c);
    for (int k = 1; k <= kArcs; ++k) {
        ksmarc_add_arc(c);
        ArcArc &a = c->arcs[k];
        a.vertex_count = kVertices;
        // One block holds x and y in turn: 2 * 50 doubles, 800 bytes per arc.
        a.vertices = static_cast<double *>(malloc(sizeof(double) * 2 * kVertices));
        for (int i = 0; i < kVertices; ++i) {
            // Arcs start on a grid 1000 units apart, 1000 to a row. Arc 2345 runs from (345000,
            // 2000) to (345024.5, 2012.25).
            a.vertices[2 * i] = 1000.0 * (k % 1000) + i * 0.5;
            a.vertices[2 * i + 1] = 1000.0 * (k / 1000) + i * 0.25;
        }
        // The box is computed from the vertices, so they have to be filled in first.
        ksmarc_recompute_arc_bbox(c, k);
    }
    if (ksmarc_save_cover(g_workspace.c_str(), "bench", c) != 0)
        abort();
    ksmarc_unload_cover(&c);
}

void BM_KsmarcLoadCover(benchmark::State &state) {
    double sum = 0;
    for (auto _ : state) {
        ArcCoverage *c = nullptr;
        if (ksmarc_load_cover(g_workspace.c_str(), "bench", &c) != 0)
            state.SkipWithError("load failed");
        // SkipWithError does not leave the loop body, so the test of c keeps a failed load that
        // left it null from being dereferenced. Summing the coordinates matches the work the
        // python script does for each point.
        for (int k = 1; c && k <= c->arc_count; ++k)
            for (int i = 0; i < 2 * c->arcs[k].vertex_count; ++i)
                sum += c->arcs[k].vertices[i];
        ksmarc_unload_cover(&c);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kArcs);
}

// python3 with GDAL's bindings: Debian's own interpreter, whatever python3 the PATH finds first.
std::string python() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

void BM_GdalOgrRead(benchmark::State &state) {
    const std::string script = "import sys, time\n"
                               "from osgeo import ogr\n"
                               "t = time.perf_counter()\n"
                               "ds = ogr.Open(sys.argv[1])\n"
                               "layer = ds.GetLayerByName('ARC')\n"
                               "n = 0; s = 0.0\n"
                               "for f in layer:\n"
                               "    g = f.GetGeometryRef()\n"
                               "    for x, y in g.GetPoints():\n"
                               "        s += x + y\n"
                               "    n += 1\n"
                               "print(time.perf_counter() - t, n)\n";
    // The script lies inside the workspace, so removing the outer directory removes it too.
    const std::string path = g_workspace + "/read_arcs.py";
    FILE *f = fopen(path.c_str(), "w");
    fputs(script.c_str(), f);
    fclose(f);
    for (auto _ : state) {
        FILE *p = popen((python() + " " + path + " " + g_workspace + "/bench").c_str(), "r");
        double seconds = 0;
        int arcs = 0;
        // The tests run in this order because fscanf needs an open pipe, and arcs means something
        // only once both numbers were read.
        if (!p || fscanf(p, "%lf %d", &seconds, &arcs) != 2 || arcs != kArcs)
            state.SkipWithError("python3 with osgeo.ogr did not read the coverage");
        if (p)
            pclose(p);
        // This is the time the script printed, used because the benchmark is registered with
        // UseManualTime.
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kArcs);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    make_workspace();
    benchmark::RegisterBenchmark("ksmarc_load_cover", BM_KsmarcLoadCover)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("gdal_ogr_read", BM_GdalOgrRead)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("gdal", "gdal_ogr_read", "ksmarc_load_cover");
    benchmark::Shutdown();
    // Cuts "/ws" off the path, leaving the directory mkdtemp made.
    std::filesystem::remove_all(g_workspace.substr(0, g_workspace.rfind('/')));
    return 0;
}
