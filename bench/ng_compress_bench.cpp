// Compression to JPEG 2000 through the object layer: a 4096 x 4096 dataset of three byte bands
// compressed at ratio 10 (no opacity band) by CKSMJp2kCompressor, the lines pulled through the
// processing engine, against OpenJPEG's library encoding the same pixels from memory with the
// same parameters (one quality layer at the same rate, the irreversible wavelet with the colour
// transform, tiles of the full width and 256 lines, six resolutions), in the same process. Both
// files are decoded and their PSNR against the pixels compared before timing. OpenJPEG codes on
// one thread, ours with four (KESTRUM_BENCH_THREADS), its file the same bytes as with one. Prints
// "ratio openjpeg/ours = X" (above 1: we are faster) and ours to the job's physical limit. The
// installed kwv_compress program itself is timed the same way, into a .jp2 file (the same bytes
// as the object layer's in this process) and into a .kwv file, on as many threads as the
// processors the benchmark may run on.

#include "bench_support.h"
#include "kestrum_ng/ksm_compressor.h"
#include "wavelet/wvl_compress.h"

#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 4096;
constexpr int kStrip = 256;
constexpr int kRatio = 10;

struct Data {
    std::string dir, input;
    std::vector<unsigned char> planes; // red, green, blue planes of the pixels
};

Data &data() {
    static Data d;
    return d;
}

// The dataset's band b at (line, cell): smooth shapes with a little texture.
int value(int line, int cell, int band) {
    const double v = 128 + 60 * std::sin(line * 0.011 + band) * std::cos(cell * 0.007 - band) +
                     20 * std::sin((line + cell) * 0.05 * (band + 1)) +
                     ((line * 31 + cell * 17) % 7);
    return static_cast<int>(std::lround(std::fmin(255, std::fmax(0, v))));
}

void quiet(const char *, void *) {}

bool compress_ours(const std::string &out) {
    CKSMJp2kCompressor c;
    const std::string ratio = std::to_string(kRatio);
    const char *argv[] = {"kwv_compress", data().input.c_str(), "-o", out.c_str(),
                          "-c",           ratio.c_str(),        "-n", "false",
                          "-nowait"};
    return c.ParseArgs(9, argv) && c.GetReadyToCompress() && c.OpenCompression() &&
           c.DoCompression() && c.CloseCompression(true);
}

// The installed kwv_compress program with the same words, its reports to /dev/null.
bool compress_program(const std::string &out) {
    const std::string program = std::string(std::getenv("KESTRUM")) + "/bin/linux/kwv_compress";
    const std::string ratio = std::to_string(kRatio);
    const char *argv[] = {program.c_str(),
                          data().input.c_str(),
                          "-o",
                          out.c_str(),
                          "-c",
                          ratio.c_str(),
                          "-n",
                          "false",
                          "-nowait",
                          nullptr};
    std::fflush(stdout); // the child would write what is buffered again
    const pid_t pid = fork();
    if (pid == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr)
            _exit(126);
        execv(program.c_str(), const_cast<char *const *>(argv));
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool compress_openjpeg(const std::string &out) {
    const Data &d = data();
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.tcp_numlayers = 1;
    p.cp_disto_alloc = 1;
    p.tcp_rates[0] = kRatio;
    p.irreversible = 1;
    p.tile_size_on = OPJ_TRUE;
    p.cp_tdx = kSize;
    p.cp_tdy = kStrip;
    p.numresolution = 6;
    p.tcp_mct = 1;
    opj_image_cmptparm_t comps[3];
    for (auto &c : comps) {
        std::memset(&c, 0, sizeof c);
        c.dx = c.dy = 1;
        c.w = c.h = kSize;
        c.prec = 8;
    }
    opj_image_t *image = opj_image_tile_create(3, comps, OPJ_CLRSPC_SRGB);
    image->x1 = image->y1 = kSize;
    opj_codec_t *codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_set_error_handler(codec, quiet, nullptr);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_set_info_handler(codec, quiet, nullptr);
    opj_stream_t *stream = opj_stream_create_default_file_stream(out.c_str(), OPJ_FALSE);
    bool ok = stream != nullptr && opj_setup_encoder(codec, &p, image) &&
              opj_start_compress(codec, image, stream);
    std::vector<unsigned char> tile(size_t(kSize) * kStrip * 3);
    const size_t plane = size_t(kSize) * kSize;
    for (int t = 0; ok && t < kSize / kStrip; ++t) {
        for (int b = 0; b < 3; ++b)
            std::memcpy(tile.data() + size_t(b) * kSize * kStrip,
                        d.planes.data() + b * plane + size_t(t) * kStrip * kSize,
                        size_t(kSize) * kStrip);
        ok = opj_write_tile(codec, t, tile.data(), static_cast<OPJ_UINT32>(tile.size()), stream);
    }
    ok = ok && opj_end_compress(codec, stream);
    if (stream)
        opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok;
}

// The PSNR of a file's first three components against the pixels; 0 when it cannot be decoded.
double psnr_of(const std::string &path) {
    opj_stream_t *s = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
    opj_codec_t *c = opj_create_decompress(OPJ_CODEC_JP2);
    opj_set_error_handler(c, quiet, nullptr);
    opj_set_warning_handler(c, quiet, nullptr);
    opj_set_info_handler(c, quiet, nullptr);
    opj_dparameters_t p;
    opj_set_default_decoder_parameters(&p);
    opj_image_t *img = nullptr;
    double psnr = 0;
    if (s && opj_setup_decoder(c, &p) && opj_read_header(s, c, &img) && opj_decode(c, s, img) &&
        opj_end_decompress(c, s) && img->numcomps >= 3) {
        const size_t plane = size_t(kSize) * kSize;
        double se = 0;
        for (int b = 0; b < 3; ++b)
            for (size_t i = 0; i < plane; ++i) {
                const double e = img->comps[b].data[i] - data().planes[b * plane + i];
                se += e * e;
            }
        psnr = 10 * std::log10(255.0 * 255.0 / (se / (3.0 * plane)));
    }
    if (img)
        opj_image_destroy(img);
    opj_destroy_codec(c);
    if (s)
        opj_stream_destroy(s);
    return psnr;
}

bool set_up() {
    if (!kestrum_bench::use_installation_beside_benchmark())
        return false;
    char self[] = "/proc/self/exe";
    KSM::Initialise(self);
    Data &d = data();
    d.dir = kestrum_bench::scratch_directory("ng_compress_");
    const std::string raster = d.dir + "/image";
    kestrum_bench::write_bil_raster<uint8_t>(raster, kSize, kSize, 3, value);
    d.input = raster + ".kss";
    const size_t plane = size_t(kSize) * kSize;
    d.planes.resize(3 * plane);
    WVLkwvSetConfig(WVL_CONFIG_ENCODER_THREADS, 1);
    if (!compress_ours(d.dir + "/ours.jp2"))
        return false;
    const std::string one_thread = kestrum_bench::file_contents(d.dir + "/ours.jp2");
    const int threads = kestrum_bench::bench_threads(4);
    WVLkwvSetConfig(WVL_CONFIG_ENCODER_THREADS, threads);
    if (!compress_ours(d.dir + "/ours.jp2"))
        return false;
    if (kestrum_bench::file_contents(d.dir + "/ours.jp2") != one_thread) {
        std::fprintf(stderr, "%d threads wrote other bytes than one\n", threads);
        return false;
    }
    std::printf("ours with %d threads: the same bytes as with one\n", threads);
    // Which bands the default algorithm shows as red, green and blue: the order whose pixels
    // our file decodes to.
    double ours = 0;
    for (const bool reversed : {true, false}) {
        for (int b = 0; b < 3; ++b)
            for (int l = 0; l < kSize; ++l)
                for (int c = 0; c < kSize; ++c)
                    d.planes[b * plane + size_t(l) * kSize + c] =
                        static_cast<unsigned char>(value(l, c, reversed ? 2 - b : b));
        ours = psnr_of(d.dir + "/ours.jp2");
        if (ours > 30)
            break;
    }
    // The program writes what the object layer writes in this process.
    if (!compress_program(d.dir + "/program.jp2") || !compress_program(d.dir + "/program.kwv"))
        return false;
    if (kestrum_bench::file_contents(d.dir + "/program.jp2") != one_thread) {
        std::fprintf(stderr, "kwv_compress wrote other bytes than the object layer\n");
        return false;
    }
    std::printf("kwv_compress: the same bytes as the object layer; its .kwv's PSNR %.2f dB\n",
                psnr_of(d.dir + "/program.kwv"));
    if (!compress_openjpeg(d.dir + "/theirs.jp2"))
        return false;
    const double theirs = psnr_of(d.dir + "/theirs.jp2");
    std::printf("PSNR: ours %.2f dB, OpenJPEG's %.2f dB\n", ours, theirs);
    return ours > 30 && std::fabs(ours - theirs) < 0.5;
}

void add(const char *name, bool (*run)(const std::string &), const char *file) {
    benchmark::RegisterBenchmark(name,
                                 [run, file](benchmark::State &state) {
                                     const std::string out = data().dir + "/" + file;
                                     for (auto _ : state)
                                         if (!run(out)) {
                                             state.SkipWithError("the compression failed");
                                             break;
                                         }
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up()) {
        std::fprintf(stderr, "ng_compress_bench: cannot set up (KESTRUM), or the PSNRs differ\n");
        return 1;
    }
    add("Kestrum/compress_4096_ratio10", compress_ours, "ours.jp2");
    add("kwv_compress/jp2", compress_program, "program.jp2");
    add("kwv_compress/kwv", compress_program, "program.kwv");
    add("OpenJPEG/compress_4096_ratio10", compress_openjpeg, "theirs.jp2");
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("Kestrum/compress_4096_ratio10");
    const double theirs = reporter.time_of("OpenJPEG/compress_4096_ratio10");
    if (ours > 0 && theirs > 0)
        std::printf("4096 x 4096 x 3 bytes at ratio 10: ratio openjpeg/ours = %.2f\n",
                    theirs / ours);
    for (const char *kind : {"jp2", "kwv"}) {
        const double program = reporter.time_of(std::string("kwv_compress/") + kind);
        if (program > 0 && theirs > 0)
            std::printf("kwv_compress into a .%s file: ratio openjpeg/ours = %.2f\n", kind,
                        theirs / program);
    }
    const Data &d = data();
    const auto floor_of = [&d](const char *output) {
        return kestrum_bench::measure_job_floor(
            {d.input, d.input.substr(0, d.input.size() - 4)}, 0,
            kestrum_bench::file_contents(d.dir + "/" + output).size(), d.dir, true);
    };
    reporter.print_floor("compress_4096_ratio10", "Kestrum/compress_4096_ratio10",
                         floor_of("ours.jp2"));
    reporter.print_floor("kwv_compress .jp2", "kwv_compress/jp2", floor_of("program.jp2"));
    reporter.print_floor("kwv_compress .kwv", "kwv_compress/kwv", floor_of("program.kwv"));
    benchmark::Shutdown();
    return 0;
}
