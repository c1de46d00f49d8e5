// The display engine's first tile: a 10,000 x 10,000 three-band byte dataset shown whole in a
// 1024 x 768 roam_memory window. With the file's pages evicted before each run (none left), the
// time from KSMroam_create_info to the first DRAWN tile (the host polling every millisecond)
// against a plain pread of the bytes that tile shows (its 64 source rows, the columns it spans,
// every band), measured in the same run after another eviction. Prints "ratio first-tile/read = X"
// of the two sides' medians over the runs, then the ratio of their means.
// For comparison it also reads the same source rows over the whole width of the view (what the
// window's first row of tiles rendered as one block reads): counter rows_read_ms.

#include "bench_support.h"
#include "ksmde/canvas.h"
#include "ksmde/roam.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"

#include <QImage>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kCells = 10000, kLines = 10000, kBands = 3;
constexpr int kWidth = 1024, kHeight = 768;

struct Files {
    std::string source, alg;
};

const Files &files() {
    static const Files f = [] {
        std::string dir = kestrum_bench::scratch_directory("de_first_tile");
        Files out{dir + "/scene", dir + "/scene.alg"};
        std::ofstream data(out.source, std::ios::binary);
        std::vector<unsigned char> line(kCells);
        for (int l = 0; l < kLines; ++l)
            for (int b = 0; b < kBands; ++b) {
                for (int c = 0; c < kCells; ++c)
                    line[size_t(c)] = static_cast<unsigned char>((l * 7 + c * 3 + b * 101) % 256);
                data.write(reinterpret_cast<const char *>(line.data()),
                           std::streamsize(line.size()));
            }
        data.close();
        DatasetHeader *h = nullptr;
        df_raster_dshdr(&h, out.source.c_str(), kCells, kLines, kBands,
                        CellType_Unsigned8BitInteger);
        if (ep_dshdr(h, (out.source + ".kss").c_str()) != 0)
            std::abort();
        ef_dshdr(h);
        std::string layers;
        const char *kinds[] = {"Red", "Green", "Blue"};
        for (int b = 0; b < kBands; b++)
            layers += std::string("\t\tStream Begin\n\t\t\tType\t= ") + kinds[b] +
                      "\n\t\t\tDataset\t= \"scene.kss\"\n\t\t\tStreamInput Begin\n"
                      "\t\t\t\tStreamInputID\t= 1\n\t\t\tStreamInput End\n\t\t\tFormula Begin\n"
                      "\t\t\t\tFormula\t= \"I1\"\n\t\t\t\tFormulaArg Begin\n"
                      "\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= " +
                      std::to_string(b + 1) +
                      "\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\tStream End\n";
        std::ofstream(out.alg) << "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"scene\"\n"
                                  "\tCoordinateSpace Begin\n\t\tDatum\t= \"RAW\"\n"
                                  "\t\tProjection\t= \"RAW\"\n\t\tCoordinateType\t= RAW\n"
                                  "\tCoordinateSpace End\n\tTopLeftCorner Begin\n"
                                  "\t\tMetersX\t= 0\n\t\tMetersY\t= 0\n\tTopLeftCorner End\n"
                                  "\tBottomRightCorner Begin\n\t\tMetersX\t= "
                               << kCells << "\n\t\tMetersY\t= " << kLines
                               << "\n\tBottomRightCorner End\n"
                                  "\tSuperSampling\t= NearestNeighbour\n\tSurface Begin\n"
                                  "\t\tName\t= \"scene\"\n\t\tColorMode\t= RGB\n"
                               << layers << "\tSurface End\nAlgorithm End\n";
        return out;
    }();
    return f;
}

// Drops the file's pages from the page cache, and again while any is still there: pages that
// a read-ahead still fills when it is asked stay, and would make the next reading warm.
void evict(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        std::abort();
    fsync(fd);
    struct stat st {};
    fstat(fd, &st);
    const size_t size = static_cast<size_t>(st.st_size), page = size_t(sysconf(_SC_PAGESIZE));
    void *view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    std::vector<unsigned char> resident((size + page - 1) / page);
    for (int attempt = 0; attempt < 200; ++attempt) {
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        if (view == MAP_FAILED || mincore(view, size, resident.data()) != 0 ||
            std::none_of(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (view != MAP_FAILED)
        munmap(view, size);
    close(fd);
}

KSMroam_tile *first_drawn(KSMroam_info *r) {
    for (tilenode *t = r->grid.first; t != nullptr; t = t->next)
        if (KSMroam_get_tile_state(reinterpret_cast<KSMroam_tile *>(t)) == ROAM_TILE_DRAWN)
            return reinterpret_cast<KSMroam_tile *>(t);
    return nullptr;
}

// Reads what a tile shows: for each of its 64 rows the source line it samples, over the
// columns between its corners, every band.
size_t read_tile_source(const std::string &path, const Dscoord &tl, const Dscoord &br) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        std::abort();
    const long x0 = std::max(0L, static_cast<long>(tl.x));
    const long x1 = std::min(static_cast<long>(kCells), static_cast<long>(br.x) + 1);
    std::vector<unsigned char> buffer(static_cast<size_t>(std::max(1L, x1 - x0)));
    size_t total = 0;
    for (int i = 0; i < 64; i++) {
        const long line = static_cast<long>(tl.y + (i + 0.5) * (br.y - tl.y) / 64);
        if (line < 0 || line >= kLines)
            continue;
        for (int b = 0; b < kBands; b++) {
            const off_t at = (static_cast<off_t>(line) * kBands + b) * kCells + x0;
            const ssize_t n = pread(fd, buffer.data(), buffer.size(), at);
            total += n > 0 ? static_cast<size_t>(n) : 0;
        }
    }
    close(fd);
    return total;
}

void BM_FirstTile(benchmark::State &state) {
    const Files &f = files();
    double tile_seconds = 0, read_seconds = 0, rows_seconds = 0;
    std::vector<double> tiles, reads;
    int runs = 0;
    for (auto _ : state) {
        Algorithm *alg = nullptr;
        if (eg_algorithm(&alg, f.alg.c_str()) != 0)
            std::abort();
        // The window's backing image, made and painted black as the host makes it before it
        // opens a view in it.
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(Qt::black);
        KSMcanvas canvas{};
        canvas.driver = "roam_memory";
        canvas.depth = 32;
        canvas.id = 1;
        canvas.image = &image;
        evict(f.source);

        const auto t0 = std::chrono::steady_clock::now();
        KSMroam_info *r = KSMroam_create_info(&canvas, 0, 0, 0, 0, kWidth, kHeight, alg);
        if (r == nullptr)
            std::abort();
        KSMroam_tile *tile = nullptr;
        while ((tile = first_drawn(r)) == nullptr) {
            KSMroam_poll(r);
            if ((tile = first_drawn(r)) != nullptr)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double t_tile =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const Dscoord tl = tile->node.top_left, br = tile->node.bottom_right;
        KSMroam_destroy_info(r);
        ef_algorithm(alg);

        evict(f.source);
        const auto t1 = std::chrono::steady_clock::now();
        const size_t bytes = read_tile_source(f.source, tl, br);
        const double t_read =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        benchmark::DoNotOptimize(bytes);
        evict(f.source);
        const auto t2 = std::chrono::steady_clock::now();
        Dscoord row_end = br;
        row_end.x = kCells;
        benchmark::DoNotOptimize(read_tile_source(f.source, tl, row_end));
        rows_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t2).count();
        state.SetIterationTime(t_tile);
        tile_seconds += t_tile;
        read_seconds += t_read;
        tiles.push_back(t_tile);
        reads.push_back(t_read);
        runs++;
    }
    state.counters["first_tile_ms"] = 1000 * tile_seconds / runs;
    state.counters["read_ms"] = 1000 * read_seconds / runs;
    state.counters["rows_read_ms"] = 1000 * rows_seconds / runs;
    // The disk is shared: a stall of either side in one run would outweigh the others, so the
    // ratio is of the two sides' medians (the ratio of their means follows it).
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    };
    printf("ratio first-tile/read = %.2f (of the means %.2f)\n", median(tiles) / median(reads),
           tile_seconds / read_seconds);
}
BENCHMARK(BM_FirstTile)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // The engine starts from the installation beside the benchmark, as the others here do.
    if (!kestrum_bench::use_installation_beside_benchmark())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
