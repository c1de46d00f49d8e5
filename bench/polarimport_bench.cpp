// Power synthesis of polarimport over a 1024 x 1024 polarimetric file (16 IEEE4 bands of
// Kennaugh elements, read through the radar library as the program reads it) against numpy's
// tensordot of the same 16 weights over the same bands memory-mapped, timed by a python3
// subprocess in the same run; the two outputs are compared.
#include "polarimport.h"
#include "ratio_reporter.h"

#include "radar/radar.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSide = 1024;
// Has to divide kSide evenly: the reading loop asks for a full chunk each time without clamping
// the last one. Here 1024 / 64 gives 16 chunks.
constexpr int kChunk = 64;

struct Files {
    std::string dir, header, data;
};

// The static is built on the first call, which writes the raster and its header; later calls only
// hand back the paths.
const Files &files() {
    static Files f = [] {
        Files r;
        r.dir = std::filesystem::temp_directory_path() /
                ("polarimport_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(r.dir);
        r.header = r.dir + "/pol.kss";
        r.data = r.dir + "/pol";
        std::ofstream h(r.header);
        h << "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
             "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n\tCoordinateSpace Begin\n"
             "\t\tDatum\t= \"RAW\"\n\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
             "\tCoordinateSpace End\n\tRasterInfo Begin\n\t\tCellType\t= IEEE4ByteReal\n"
             "\t\tCellInfo Begin\n\t\t\tXdimension\t= 1.0\n\t\t\tYdimension\t= 1.0\n"
             "\t\tCellInfo End\n\t\tNrOfLines\t= "
          << kSide << "\n\t\tNrOfCellsPerLine\t= " << kSide
          << "\n\t\tNrOfBands\t= 16\n\tRasterInfo End\nDatasetHeader End\n";
        std::mt19937 rng(7);
        std::normal_distribution<float> normal(0.0f, 1.0f);
        // Holds one line of all 16 bands, band after band: 16 * 1024 floats, or 64 KiB. Both
        // readers depend on this order, and the script maps it as shape (n, 16, n).
        std::vector<float> line(static_cast<size_t>(16) * kSide);
        std::ofstream d(r.data, std::ios::binary);
        for (int y = 0; y < kSide; ++y) {
            for (float &v : line)
                v = normal(rng);
            d.write(reinterpret_cast<const char *>(line.data()),
                    static_cast<std::streamsize>(line.size() * 4));
        }
        return r;
    }();
    return f;
}

PolarSettings settings() {
    PolarSettings s;
    s.type = 1;
    s.transmit_ellipticity = 10;
    s.transmit_orientation = 30;
    s.receive_ellipticity = -20;
    s.receive_orientation = 120;
    return s;
}

// Overwritten by each iteration of BM_Polarimport and read by difference() once the benchmarks
// have finished.
std::vector<float> g_ours(static_cast<size_t>(kSide) * kSide);

void BM_Polarimport(benchmark::State &state) {
    double w[16];
    polarimport_weights(settings(), w);
    // Allocated before the timed loop and reused for each chunk: 64 * 1024 cells of 16 doubles
    // take 8 MiB.
    std::vector<double> k(static_cast<size_t>(kChunk) * kSide * 16);
    for (auto _ : state) {
        for (int first = 0; first < kSide; first += kChunk) {
            // Reading is inside the timed loop, so the result covers file access and conversion to
            // double as well as the weighting.
            if (polsig_read_lines(files().header.c_str(), first, kChunk, k.data()) != 0) {
                state.SkipWithError("the radar library did not read the file");
                return;
            }
            polarimport_synthesise(w, k.data(), long{kChunk} * kSide,
                                   g_ours.data() + static_cast<size_t>(first) * kSide);
        }
        benchmark::DoNotOptimize(g_ours.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

std::string python() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

void BM_NumpyTensordot(benchmark::State &state) {
    double w[16];
    polarimport_weights(settings(), w);
    std::string weights;
    // std::to_string keeps six decimals, so numpy's weights can be off by up to 5e-7; main's
    // tolerance has to absorb that.
    for (double v : w)
        weights += " " + std::to_string(v);
    // The first tensordot is untimed and already touches the mapped pages; the printed time is the
    // mean of the five that follow. Contracting axis 1 leaves an n x n image, saved after the
    // clock has stopped.
    const std::string script =
        "import sys, time\n"
        "import numpy as np\n"
        "n = int(sys.argv[2])\n"
        "w = np.array([float(x) for x in sys.argv[4:20]])\n"
        "bands = np.memmap(sys.argv[1], dtype='<f4', mode='r', shape=(n, 16, n))\n"
        "out = np.tensordot(bands, w, axes=([1], [0])).astype(np.float32)\n"
        "reps = 5\n"
        "t = time.perf_counter()\n"
        "for i in range(reps):\n"
        "    out = np.tensordot(bands, w, axes=([1], [0])).astype(np.float32)\n"
        "print((time.perf_counter() - t) / reps)\n"
        "out.tofile(sys.argv[3])\n";
    const std::string path = files().dir + "/synth.py";
    std::ofstream(path) << script;
    // The order must match the script's argv: data file, side, output file, then the 16 weights as
    // argv[4:20]. The weights string brings its own leading space.
    const std::string command = python() + " " + path + " " + files().data + " " +
                                std::to_string(kSide) + " " + files().dir + "/numpy.f32" + weights;
    for (auto _ : state) {
        FILE *p = popen(command.c_str(), "r");
        double seconds = 0;
        if (p == nullptr || std::fscanf(p, "%lf", &seconds) != 1)
            state.SkipWithError("python3 with numpy did not synthesise the image");
        if (p != nullptr)
            pclose(p);
        // Reports the script's own mean, which keeps interpreter start-up and imports out of the
        // comparison. It takes effect through UseManualTime in main.
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kSide} * kSide);
}

// The largest difference between the two outputs, relative to the largest value.
double difference() {
    std::vector<float> theirs(g_ours.size());
    std::ifstream in(files().dir + "/numpy.f32", std::ios::binary);
    in.read(reinterpret_cast<char *>(theirs.data()),
            static_cast<std::streamsize>(theirs.size() * 4));
    // A missing or short file fails the read, and the infinite result makes main return 1.
    if (!in)
        return HUGE_VAL;
    double worst = 0, scale = 0;
    for (size_t i = 0; i < theirs.size(); ++i) {
        worst = std::max(worst, std::fabs(double(theirs[i]) - g_ours[i]));
        scale = std::max(scale, std::fabs(double(theirs[i])));
    }
    // The floor avoids dividing by zero when numpy's image is all zeros. For example, a worst
    // difference of 3e-6 with a largest value of 6 gives 5e-7.
    return worst / std::max(scale, 1e-30);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Creates the raster now, so that its cost doesn't fall into the first benchmark's run.
    files();
    benchmark::RegisterBenchmark("synthesis", BM_Polarimport)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark("numpy_tensordot", BM_NumpyTensordot)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(2);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("synthesis");
    const double numpy = reporter.time_of("numpy_tensordot");
    // Needs the output of both benchmarks and must come before the directory is removed. If a
    // filter skips the synthesis, g_ours stays zero and the result is 1.
    const double diff = difference();
    std::printf("outputs differ by at most %.3g (relative)\n", diff);
    if (ours > 0 && numpy > 0)
        std::printf("synthesis: ratio numpy/ours = %.2f\n", numpy / ours);
    benchmark::Shutdown();
    std::filesystem::remove_all(files().dir);
    return diff < 1e-5 ? 0 : 1;
}
