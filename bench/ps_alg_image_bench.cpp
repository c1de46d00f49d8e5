// Algorithm images as PostScript against netpbm's pnmtops of the same 2000 x 2000 RGB picture,
// all writing to /dev/null, in one run:
// - gen_alg_image_ps of an RGB algorithm over a 2000 x 2000 dataset of three byte bands: the
//   algorithm read, sized to the item, rendered by the processing engine and written as
//   hexadecimal PostScript ("ratio pnmtops/ours = X");
// - the encoder alone: the same picture handed over line by line in memory, as the engine
//   delivers it, through the writer's buffer ("ratio pnmtops/encoder = X"), and beside `memcpy`
//   of the bytes it writes ("encoder: memcpy / ours = X");
// - the whole job into a file beside the data, against its physical limit: the dataset's bytes
//   read and the PostScript's bytes written, and `memcpy` of both.

#include "bench_support.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/postscript/link_initdata.h"
#include "kestrum/postscript/map_compose.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dlinkparam.h"
#include "kestrum/records/legendrule.h"
#include "kestrum/vector/vector_object.h"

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

// The picture's bands: red, green and blue of cell (x, y).
uint32_t cell_of(int x, int y) {
    const uint32_t r = (x * 7 + y) & 255, g = (y * 3) & 255, b = (x ^ y) & 255;
    return (r << 16) | (g << 8) | b;
}

void write_file(const std::string &path, const std::string &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    fclose(f);
}

// The picture as cells in memory, as a PPM for pnmtops, and as a dataset of three byte bands
// (10 m cells in UTM zone 55 south from 500000, 6020000) with an RGB algorithm over it.
void make_picture() {
    char pattern[] = "/tmp/ps_alg_image_bench_XXXXXX";
    g_dir = mkdtemp(pattern);
    g_cells.resize(static_cast<size_t>(kSize) * kSize);
    std::string ppm = "P6\n" + std::to_string(kSize) + " " + std::to_string(kSize) + "\n255\n";
    ppm.reserve(ppm.size() + g_cells.size() * 3);
    std::string bands;
    bands.reserve(g_cells.size() * 3);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const uint32_t c = cell_of(x, y);
            g_cells[static_cast<size_t>(y) * kSize + x] = c;
            ppm += static_cast<char>(c >> 16);
            ppm += static_cast<char>(c >> 8);
            ppm += static_cast<char>(c);
        }
        for (int shift : {16, 8, 0})
            for (int x = 0; x < kSize; ++x)
                bands += static_cast<char>(cell_of(x, y) >> shift);
    }
    write_file(g_dir + "/picture.ppm", ppm);
    write_file(g_dir + "/picture", bands);
    const std::string size = std::to_string(kSize);
    const std::string space = "\tCoordinateSpace Begin\n\t\tDatum\t= \"WGS84\"\n"
                              "\t\tProjection\t= \"SUTM55\"\n\t\tCoordinateType\t= EN\n"
                              "\tCoordinateSpace End\n";
    write_file(g_dir + "/picture.kss",
               "DatasetHeader Begin\n\tVersion\t= \"7.1\"\n\tDataSetType\t= KSStorage\n"
               "\tDataType\t= Raster\n\tByteOrder\t= LSBFirst\n" +
                   space +
                   "\tRasterInfo Begin\n\t\tCellType\t= Unsigned8BitInteger\n"
                   "\t\tCellInfo Begin\n\t\t\tXdimension\t= 10\n\t\t\tYdimension\t= 10\n"
                   "\t\tCellInfo End\n\t\tNrOfLines\t= " +
                   size + "\n\t\tNrOfCellsPerLine\t= " + size +
                   "\n\t\tRegistrationCoord Begin\n\t\t\tEastings\t= 500000\n"
                   "\t\t\tNorthings\t= 6020000\n\t\tRegistrationCoord End\n"
                   "\t\tNrOfBands\t= 3\n\tRasterInfo End\nDatasetHeader End\n");
    std::string alg = "Algorithm Begin\n\tVersion\t= \"7.1\"\n\tName\t= \"picture\"\n" + space +
                      "\tTopLeftCorner Begin\n\t\tEastings\t= 500000\n\t\tNorthings\t= 6020000\n"
                      "\tTopLeftCorner End\n\tBottomRightCorner Begin\n\t\tEastings\t= 520000\n"
                      "\t\tNorthings\t= 6000000\n\tBottomRightCorner End\n"
                      "\tSuperSampling\t= NearestNeighbour\n\tOutputWidth\t= " +
                      size + "\n\tSurface Begin\n\t\tName\t= \"picture\"\n\t\tColorMode\t= RGB\n";
    const char *types[] = {"Red", "Green", "Blue"};
    for (int band = 1; band <= 3; ++band)
        alg += std::string("\t\tStream Begin\n\t\t\tType\t= ") + types[band - 1] +
               "\n\t\t\tDataset\t= \"" + g_dir +
               "/picture.kss\"\n\t\t\tStreamInput Begin\n\t\t\t\tStreamInputID\t= 1\n"
               "\t\t\tStreamInput End\n\t\t\tFormula Begin\n\t\t\t\tFormula\t= \"I1\"\n"
               "\t\t\t\tFormulaArg Begin\n\t\t\t\t\tStreamInput\t= 1\n\t\t\t\t\tBandNumber\t= " +
               std::to_string(band) +
               "\n\t\t\t\tFormulaArg End\n\t\t\tFormula End\n\t\tStream End\n";
    write_file(g_dir + "/picture.alg", alg + "\tSurface End\nAlgorithm End\n");
}

// A page of 2000 x 2000 device units (one a cell) at 100 dots per inch with the algorithm's item
// covering it: its device box is 0..1999 across and 1..2000 up, 2000 cells each way.
struct Page {
    static constexpr double left = 500000, top = 6020000, right = 520000, bottom = 6000000;
    LinkInitData link{};
    LegendRule *rule = nullptr;
    VectorObject *item = nullptr;

    Page() {
        link.coordspace = CoordSpace{const_cast<char *>("WGS84"),
                                     const_cast<char *>("SUTM55"),
                                     CoordSys_EN,
                                     const_cast<char *>("METERS"),
                                     0.0,
                                     1.0};
        link.TopLeftCorner = {left, top, 0};
        link.BottomRightCorner = {right, bottom, 0};
        link.WidthI = link.HeightI = kSize;
        link.DotsPerInchAcross = link.DotsPerInchDown = 100;
        ea_legendrule(&rule);
        rule->nr_params = 1;
        rule->params = static_cast<UserParameter *>(calloc_or_null(2, sizeof(UserParameter)));
        rule->params[0].Name = strsave("AlgorithmName");
        rule->params[0].Type = UserParam_Algorithm;
        rule->params[0].Default = strsave((g_dir + "/picture.alg").c_str());
        vs_map_box(&item, CoordSys_EN, left, top, right - 10, bottom + 10);
    }
    ~Page() {
        vf_obj(item);
        ef_legendrule(rule);
    }
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

    // The generator's PostScript of the item into `fd`; its return code.
    int generate(int fd) {
        psinfo ps{};
        KSMPSalloc_buffers(&ps);
        ps.fds = &fd;
        ps.fd_count = 1;
        ps.link = &link;
        ps.dpi_x = 100;
        ps.is_en = 1;
        ps.origin_x = left;
        ps.origin_y = bottom;
        ps.scale_x = kSize / (right - left);
        ps.scale_y = kSize / (top - bottom);
        const int rc = gen_alg_image_ps(&ps, rule, item, left, top, right, bottom, nullptr);
        KSMPSflush(&ps);
        free_psinfo_data(&ps);
        return rc;
    }
};

// Before timing: the generator's picture is the whole picture, cell for cell.
bool generator_writes_the_picture() {
    Page page;
    const std::string path = g_dir + "/check.ps";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int rc = page.generate(fd);
    close(fd);
    if (rc != 0) {
        std::fprintf(stderr, "gen_alg_image_ps failed: %s\n", KSS_error_text());
        return false;
    }
    std::string text;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char block[65536];
        for (size_t n; (n = fread(block, 1, sizeof block, f)) > 0;)
            text.append(block, n);
        fclose(f);
    }
    std::string expected(g_cells.size() * 6, '\0');
    expected.resize(static_cast<size_t>(
        alg_image_hex_line(g_cells.data(), static_cast<int>(g_cells.size()), 0, expected.data())));
    const std::string start = "false 3\ncolorimage\n";
    const size_t at = text.find(start);
    if (at == std::string::npos ||
        text.compare(at + start.size(), expected.size(), expected) != 0) {
        std::fprintf(stderr, "gen_alg_image_ps did not write the picture\n");
        return false;
    }
    return true;
}

// gen_alg_image_ps of the algorithm: read, sized, rendered by the engine and written.
void BM_Generator(benchmark::State &state) {
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    Page page;
    for (auto _ : state)
        if (page.generate(fd) != 0)
            state.SkipWithError(KSS_error_text());
    close(fd);
}

// The whole job into a file, as a print to a file writes it.
void BM_GeneratorToFile(benchmark::State &state) {
    Page page;
    const std::string path = g_dir + "/print.ps";
    for (auto _ : state) {
        // A print writes a new file; the last run's goes outside the timing.
        state.PauseTiming();
        unlink(path.c_str());
        state.ResumeTiming();
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || page.generate(fd) != 0)
            state.SkipWithError(KSS_error_text());
        if (fd >= 0)
            close(fd);
    }
}

// The encoder alone: the picture in memory, line by line through the writer.
void BM_Encoder(benchmark::State &state) {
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
    if (!generator_writes_the_picture()) {
        std::filesystem::remove_all(g_dir);
        return 1;
    }
    struct Case {
        const char *name;
        void (*run)(benchmark::State &);
    };
    for (const Case &c :
         {Case{"ours_gen_alg_image_ps", BM_Generator}, Case{"ours_encoder", BM_Encoder},
          Case{"pnmtops", BM_Pnmtops}, Case{"ours_print_to_file", BM_GeneratorToFile}})
        benchmark::RegisterBenchmark(c.name, c.run)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("ours_gen_alg_image_ps");
    const double encoder = reporter.time_of("ours_encoder");
    const double theirs = reporter.time_of("pnmtops");
    if (ours > 0 && theirs > 0)
        std::printf("ratio pnmtops/ours = %.2f\n", theirs / ours);
    if (encoder > 0 && theirs > 0)
        std::printf("ratio pnmtops/encoder = %.2f\n", theirs / encoder);
    const uint64_t written = std::filesystem::file_size(g_dir + "/print.ps");
    const kestrum_bench::JobFloor copy =
        kestrum_bench::measure_job_floor({}, written, 0, g_dir, false);
    if (encoder > 0)
        std::printf("encoder: memcpy / ours = %.2f (memcpy of %.1f MB in %.2f ms)\n",
                    copy.copy * 1e3 / encoder, written / 1e6, copy.copy * 1e3);
    reporter.print_floor(
        "print to a PostScript file", "ours_print_to_file",
        kestrum_bench::measure_job_floor({g_dir + "/picture"}, 0, written, g_dir, false));
    benchmark::Shutdown();
    std::filesystem::remove_all(g_dir);
    return 0;
}
