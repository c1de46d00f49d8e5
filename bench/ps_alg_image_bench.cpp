// Algorithm images as PostScript: gen_alg_image_ps of a 2000 x 2000 RGB picture (its set-up, the
// hexadecimal picture through the writer's buffer, its end) against netpbm's pnmtops of the same
// picture, both writing to /dev/null. Prints "ratio pnmtops/ours = X".
//
// The picture reaches gen_alg_image_ps's encoder line by line as the engine delivers it; the
// engine's rendering of the algorithm itself is the raster access benchmark's concern and is
// left out here, so that both sides do the same work: cells in, hexadecimal PostScript out.

#include "bench_support.h"
#include "kestrum/postscript/map_compose.h"
#include "kestrum/records/algorithm.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSize = 2000;
std::vector<uint32_t> g_cells;
std::string g_dir;

void make_picture() {
    g_cells.resize(static_cast<size_t>(kSize) * kSize);
    std::string ppm = "P6\n" + std::to_string(kSize) + " " + std::to_string(kSize) + "\n255\n";
    ppm.reserve(ppm.size() + g_cells.size() * 3);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const uint32_t r = (x * 7 + y) & 255, g = (y * 3) & 255, b = (x ^ y) & 255;
            g_cells[static_cast<size_t>(y) * kSize + x] = (r << 16) | (g << 8) | b;
            ppm += static_cast<char>(r);
            ppm += static_cast<char>(g);
            ppm += static_cast<char>(b);
        }
    char pattern[] = "/tmp/ps_alg_image_bench_XXXXXX";
    g_dir = mkdtemp(pattern);
    FILE *f = fopen((g_dir + "/picture.ppm").c_str(), "wb");
    fwrite(ppm.data(), 1, ppm.size(), f);
    fclose(f);
}

void BM_Ours(benchmark::State &state) {
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    Algorithm alg{};
    alg.OutputWidth = kSize;
    alg.OutputHeight = kSize;
    std::vector<char> text(static_cast<size_t>(kSize) * 6);
    for (auto _ : state) {
        psinfo ps{};
        KSMPSalloc_buffers(&ps);
        ps.fds = &fd;
        ps.fd_count = 1;
        SendPreGS(&ps, nullptr, 0, &alg);
        for (int y = 0; y < kSize; ++y) {
            const int n =
                alg_image_hex_line(&g_cells[static_cast<size_t>(y) * kSize], kSize, 0, text.data());
            KSMPSwrite(&ps, text.data(), n);
        }
        SendPostGS(&ps);
        KSMPSflush(&ps);
        free_psinfo_data(&ps);
    }
    close(fd);
}

void BM_Pnmtops(benchmark::State &state) {
    const std::string command =
        "pnmtops -nocenter -noturn " + g_dir + "/picture.ppm >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("pnmtops failed (package netpbm)");
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    kestrum_bench::use_installation_beside_benchmark();
    make_picture();
    benchmark::RegisterBenchmark("ours_gen_alg_image_ps", BM_Ours)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark("pnmtops", BM_Pnmtops)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(5);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("ours_gen_alg_image_ps");
    const double theirs = reporter.time_of("pnmtops");
    if (ours > 0 && theirs > 0)
        std::printf("ratio pnmtops/ours = %.2f\n", theirs / ours);
    benchmark::Shutdown();
    std::filesystem::remove_all(g_dir);
    return 0;
}
