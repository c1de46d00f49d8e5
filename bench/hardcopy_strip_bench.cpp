// The hardcopy engine's print loop: the installed RGB example (rgb_composite.alg over the
// 160 x 120 valley image, each band stretched) printed 2000 x 1500 dots in 16 strips through
// hc_ppm and hc_numfile, child programs, pipes and waits included, against GDAL's library
// translating the example's ENVI twin with the same stretch and size to PNM (GDALTranslate with
// -outsize, -scale and -r nearest) in this process. The pictures are compared first: at least
// 99 % of the pixels equal, every other one a neighbour's value in GDAL's picture.

#include "bench_support.h"
#include "engine.h"
#include "gdal_anchor.h"
#include "kestrum/engine/pe_init.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kAcross = 2000, kDown = 1500, kStripAcross = 500, kStripDown = 375;

struct Files {
    std::string dir, control, algorithm, envi, gdal_out;
};

Files &files() {
    static Files f;
    return f;
}

// A picture of 8-bit red, green, blue.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

bool read_ppm(const std::string &path, Picture &p) {
    const std::string data = kestrum_bench::file_contents(path);
    size_t pos = 0;
    std::vector<std::string> fields;
    while (fields.size() < 4 && pos < data.size()) {
        while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos])))
            ++pos;
        if (pos < data.size() && data[pos] == '#') {
            pos = data.find('\n', pos);
            continue;
        }
        const size_t end = data.find_first_of(" \t\r\n", pos);
        fields.push_back(data.substr(pos, end - pos));
        pos = end;
    }
    if (fields.size() < 4 || fields[0] != "P6")
        return false;
    p.width = std::atoi(fields[1].c_str());
    p.height = std::atoi(fields[2].c_str());
    const size_t bytes = size_t(p.width) * p.height * 3;
    if (data.size() < pos + 1 + bytes)
        return false;
    p.rgb.assign(data.begin() + long(pos + 1), data.begin() + long(pos + 1 + bytes));
    return true;
}

void make_files() {
    Files &f = files();
    f.dir = kestrum_bench::scratch_directory("hardcopy_bench_");
    const std::string examples = std::string(std::getenv("KESTRUM")) + "/examples/";
    const std::string bin = std::string(std::getenv("KESTRUM")) + "/bin/linux/";
    f.algorithm = examples + "rgb_composite.alg";
    // The example's data file as ENVI sees it: four bands interleaved by line.
    f.envi = f.dir + "/valley_image.raw";
    std::filesystem::copy_file(examples + "valley_image", f.envi);
    FILE *hdr = std::fopen((f.dir + "/valley_image.hdr").c_str(), "w");
    std::fprintf(hdr, "ENVI\nsamples = 160\nlines = 120\nbands = 4\nheader offset = 0\n"
                      "file type = ENVI Standard\ndata type = 1\ninterleave = bil\n"
                      "byte order = 0\n");
    std::fclose(hdr);
    // Control files name programs of the installation only: the engine prints through a program
    // folder of links to the installation's programs, which also holds hc_numfile under a name
    // holding "unique" (one file per strip, named by its process id).
    const std::string programs = f.dir + "/bin";
    std::filesystem::create_directory(programs);
    for (const auto &e : std::filesystem::directory_iterator(bin))
        std::filesystem::create_symlink(e.path(), programs + "/" + e.path().filename().string());
    std::filesystem::create_symlink(bin + "hc_numfile", programs + "/hc_unique_numfile");
    setenv("KSMBIN", programs.c_str(), 1);
    f.control = f.dir + "/bench.hc";
    FILE *hc = std::fopen(f.control.c_str(), "w");
    std::fprintf(hc,
                 "Hardcopyinfo Begin\n\tName\t\t= \"bench\"\n\tDotsPerInchAcross\t= 300\n"
                 "\tDotsPerInchDown\t= 300\n\tMaximumDotsAcross\t= %d\n\tMaximumDotsDown\t= %d\n"
                 "\tFilterProgram\t= \"hc_ppm\"\n\tOutputProgram\t= \"hc_unique_numfile "
                 "%s/strip\"\nHardcopyinfo End\n",
                 kStripAcross, kStripDown, f.dir.c_str());
    std::fclose(hc);
    f.gdal_out = f.dir + "/gdal.ppm";
}

void remove_strips() {
    for (const auto &e : std::filesystem::directory_iterator(files().dir))
        if (e.path().filename().string().rfind("strip.", 0) == 0)
            std::filesystem::remove(e.path());
}

// One whole print through the engine's own loop.
int print_ours() {
    const Files &f = files();
    std::string words[] = {"ksmhe", "-a", f.algorithm, "-h", f.control, "-D", "2000,1500"};
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    ksmhe::Engine e;
    int code = ksmhe::start(e, static_cast<int>(argv.size()) - 1, argv.data());
    if (code < 0)
        code = ksmhe::settle(e);
    if (code < 0)
        code = ksmhe::run(e);
    ksmhe::finish(e, code);
    return code;
}

int translate_gdal() {
    const Files &f = files();
    GDALDatasetH source = GDALOpen(f.envi.c_str(), GA_ReadOnly);
    if (source == nullptr)
        return 1;
    const char *words[] = {"-of", "PNM",      "-ot",  "Byte",     "-b",       "3",    "-b",
                           "2",   "-b",       "1",    "-scale_1", "30",       "200",  "0",
                           "255", "-scale_2", "40",   "140",      "0",        "255",  "-scale_3",
                           "30",  "120",      "0",    "255",      "-outsize", "2000", "1500",
                           "-r",  "nearest",  nullptr};
    GDALTranslateOptions *options = GDALTranslateOptionsNew(const_cast<char **>(words), nullptr);
    int failed = 0;
    GDALDatasetH out = GDALTranslate(f.gdal_out.c_str(), source, options, &failed);
    GDALTranslateOptionsFree(options);
    if (out != nullptr)
        GDALClose(out);
    GDALClose(source);
    return failed || out == nullptr;
}

// The 16 strips in the order they were printed (row by row), joined into one picture.
bool joined_strips(Picture &whole) {
    std::vector<std::filesystem::path> strips;
    for (const auto &e : std::filesystem::directory_iterator(files().dir))
        if (e.path().filename().string().rfind("strip.", 0) == 0)
            strips.push_back(e.path());
    std::sort(strips.begin(), strips.end(), [](const auto &a, const auto &b) {
        return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
    });
    if (strips.size() != 16)
        return false;
    whole.width = kAcross;
    whole.height = kDown;
    whole.rgb.assign(size_t(kAcross) * kDown * 3, 0);
    for (size_t k = 0; k < strips.size(); ++k) {
        Picture p;
        if (!read_ppm(strips[k].string(), p) || p.width != kStripAcross || p.height != kStripDown)
            return false;
        const int x0 = int(k % 4) * kStripAcross, y0 = int(k / 4) * kStripDown;
        for (int y = 0; y < p.height; ++y)
            std::memcpy(&whole.rgb[(size_t(y0 + y) * kAcross + x0) * 3],
                        &p.rgb[size_t(y) * p.width * 3], size_t(p.width) * 3);
    }
    return true;
}

// Pixels alike: each channel within one level, since GDAL's stretch rounds to the nearest level
// where the engine's look-up may take the one below.
bool alike(const unsigned char *a, const unsigned char *b) {
    return std::abs(a[0] - b[0]) <= 1 && std::abs(a[1] - b[1]) <= 1 && std::abs(a[2] - b[2]) <= 1;
}

// Share of alike pixels; false when another pixel is like no neighbour in GDAL's picture.
bool compare(const Picture &ours, const Picture &theirs, double &equal_share) {
    if (ours.width != theirs.width || ours.height != theirs.height)
        return false;
    auto at = [](const Picture &p, int x, int y) { return &p.rgb[(size_t(y) * p.width + x) * 3]; };
    size_t equal = 0;
    bool neighbours = true;
    for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width; ++x) {
            if (alike(at(ours, x, y), at(theirs, x, y))) {
                ++equal;
                continue;
            }
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = std::clamp(x + dx, 0, ours.width - 1);
                    const int ny = std::clamp(y + dy, 0, ours.height - 1);
                    near = alike(at(ours, x, y), at(theirs, nx, ny));
                }
            neighbours = neighbours && near;
        }
    equal_share = double(equal) / (double(ours.width) * ours.height);
    return neighbours;
}

void BM_Kestrum(benchmark::State &state) {
    for (auto _ : state) {
        state.PauseTiming();
        remove_strips();
        state.ResumeTiming();
        if (print_ours() != 0)
            state.SkipWithError("the print failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAcross * kDown);
}

void BM_Gdal(benchmark::State &state) {
    for (auto _ : state)
        if (translate_gdal() != 0)
            state.SkipWithError("GDALTranslate failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * kAcross * kDown);
}

BENCHMARK(BM_Kestrum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Gdal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    if (!kestrum_bench::start_installed_gdal_benchmark(&argc, argv))
        return 1;
    make_files();
    PE_initialise("hardcopy_strip_bench");
    Picture ours, theirs;
    if (print_ours() != 0 || !joined_strips(ours) || translate_gdal() != 0 ||
        !read_ppm(files().gdal_out, theirs)) {
        std::fprintf(stderr, "hardcopy_strip_bench: a print failed\n");
        return 1;
    }
    double share = 0.0;
    const bool neighbours = compare(ours, theirs, share);
    std::printf("%d x %d dots in 16 strips, %.3f %% equal to GDAL's (within a level), the rest "
                "%s\n",
                kAcross, kDown, share * 100, neighbours ? "neighbours' values" : "NOT neighbours");
    // The times are still measured and shown when the pictures differ; the program then fails.
    const bool same = share >= 0.99 && neighbours;
    if (!same)
        std::fprintf(stderr, "hardcopy_strip_bench: the pictures differ (in %s)\n",
                     files().dir.c_str());
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double t_ours = reporter.time_of("BM_Kestrum"), t_gdal = reporter.time_of("BM_Gdal");
    if (t_ours > 0 && t_gdal > 0)
        std::printf("ratio gdal/ours = %.2f\n", t_gdal / t_ours);
    benchmark::Shutdown();
    if (same && std::getenv("KEEP") == nullptr)
        std::filesystem::remove_all(files().dir);
    return same ? 0 : 1;
}
