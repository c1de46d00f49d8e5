// Reading and writing a vector dataset of 10^5 poly lines of ten points each (eg_ksvec and
// ep_ksvec, checked to come back byte for byte) against ogr2ogr copying the same features from
// GeoJSON to GeoJSON. Prints "ogr2ogr time / Kestrum time = R".

#include "ratio_reporter.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kLines = 100000;
constexpr int kPoints = 10;
// Set once by make_data and read by both benchmarks, so make_data has to run before them; main
// removes the directory at the end.
std::string g_dir;

// A file that cannot be opened gives an empty string, not an error, so a missing copy shows up as
// a difference when the texts are compared.
std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A number with three decimals, its trailing zeros and point dropped, as EN datasets write them.
std::string coordinate(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.3f", v);
    std::string s = b;
    // "%.3f" always prints a point, so the loop stops there at the latest and zeros before the
    // point stay: "500000.000" becomes "500000." and then "500000", while "500040.625" is left
    // whole.
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

// The same lines as .ksv records and as GeoJSON.
void make_data() {
    char templ[] = "/tmp/vector_io_benchXXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template must be a writable array and
    // not a pointer to a literal.
    if (!mkdtemp(templ))
        abort();
    g_dir = templ;
    std::string ksv, json = "{\"type\":\"FeatureCollection\",\"features\":[\n";
    for (int line = 0; line < kLines; ++line) {
        std::string points, coordinates;
        for (int p = 0; p < kPoints; ++p) {
            double x = 500000 + (line % 1000) * 37.125 + p * 3.5;
            double y = 6000000 + (line / 1000) * 41.25 + p * 1.75 + (p % 3) * 0.125;
            points += (p ? "," : "") + coordinate(x) + "," + coordinate(y);
            coordinates += (p ? ",[" : "[") + coordinate(x) + "," + coordinate(y) + "]";
        }
        // The point count goes before a flat list of x,y pairs, so 10 is followed by 20 numbers.
        // The layout must match what ep_ksvec writes, down to the line end, or the byte comparison
        // fails.
        ksv += "poly(," + std::to_string(kPoints) + ",[" + points + "],0,1,0,0,0,0,-1,-1,-1,0).\n";
        // The separator goes before each feature but the first, as JSON allows no comma after the
        // last one.
        json += std::string(line ? ",\n" : "") +
                "{\"type\":\"Feature\",\"properties\":{\"id\":" + std::to_string(line) +
                "},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[" + coordinates + "]}}";
    }
    json += "\n]}\n";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before anything reads it.
    std::ofstream(g_dir + "/lines") << ksv;
    std::ofstream(g_dir + "/lines.geojson") << json;
    DatasetHeader *h = nullptr;
    df_vector_dshdr(&h, (g_dir + "/lines").c_str());
    for (auto [field, value] :
         {std::pair{&h->coordspace.datum, "WGS84"}, std::pair{&h->coordspace.projection, "SUTM55"},
          std::pair{&h->coordspace.units, "METERS"}}) {
        // The old string is released before its pointer is overwritten, and the new one goes
        // through strsave because a literal could not be freed later.
        safe_free(*field);
        *field = strsave(value);
    }
    h->coordspace.coordinate_type = CoordSys_EN;
    if (ep_dshdr(h, (g_dir + "/lines.ksv").c_str()) != 0)
        abort();
    ef_dshdr(h);
}

void BM_KestrumReadWrite(benchmark::State &state) {
    // Read before the timed loop, so that loading the reference text is not counted.
    const std::string original = read_all(g_dir + "/lines");
    for (auto _ : state) {
        DatasetHeader *h = nullptr;
        if (eg_dshdr(&h, (g_dir + "/lines.ksv").c_str()) != 0) {
            state.SkipWithError("the header did not read");
            break;
        }
        VectorObject *last = nullptr, *first = nullptr;
        int seq = 0;
        int rc = eg_ksvec(&last, &first, h, &seq);
        safe_free(h->DataFile);
        // The header still names the data file it was read from; pointing it at "copy" sends the
        // output there and leaves the original for the comparison.
        h->DataFile = strsave((g_dir + "/copy").c_str());
        // A failed read keeps its code and skips the write; the objects and the header are freed
        // either way.
        rc = rc ? rc : ep_ksvec(h, first);
        ef_ksvec(&last, &first);
        ef_dshdr(h);
        if (rc != 0)
            state.SkipWithError("the dataset did not read or write");
    }
    // Outside the timed loop: the copy must be the original, byte for byte.
    if (read_all(g_dir + "/copy") != original)
        state.SkipWithError("the written dataset differs from the one read");
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_Ogr2ogr(benchmark::State &state) {
    // The time of this benchmark includes starting a shell and the ogr2ogr process, once an
    // iteration.
    const std::string command =
        "ogr2ogr -f GeoJSON " + g_dir + "/copy.geojson " + g_dir + "/lines.geojson >/dev/null 2>&1";
    for (auto _ : state) {
        // Each run starts without an output file, so ogr2ogr creates a new one and does not meet
        // the result of an earlier run.
        std::filesystem::remove(g_dir + "/copy.geojson");
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ogr2ogr failed (package gdal-bin)");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    make_data();
    benchmark::RegisterBenchmark("kestrum_ksv_read_write", BM_KestrumReadWrite)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("ogr2ogr_geojson", BM_Ogr2ogr)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("kestrum_ksv_read_write");
    const double ogr = reporter.time_of("ogr2ogr_geojson");
    // A time that is not above zero prints no ratio, which also rules out dividing by zero. A
    // result of 3.00 means ogr2ogr took three times as long.
    if (ours > 0 && ogr > 0)
        std::printf("ogr2ogr time / Kestrum time = %.2f\n", ogr / ours);
    benchmark::Shutdown();
    // Setting the variable to any value, even an empty one, keeps the data for inspection.
    if (!getenv("KSM_BENCH_KEEP"))
        std::filesystem::remove_all(g_dir);
    return 0;
}
