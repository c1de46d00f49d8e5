// A 4096 x 4096 three-band byte image written as a KWV output at ratio 20 through ksswarp's
// writer (the compression thread pulling each line through the hand-over, tiles of 64 x 64),
// against OpenJPEG's own encoder given the same pixels whole at the same rate, tile size and
// code-block size in this process, on one thread. Ours codes with four threads
// (KESTRUM_BENCH_THREADS), and its file must be the same bytes as with one. Both files are decoded
// first and must have the same size and bands; the ratio OpenJPEG time / our time is printed at
// the end, and ours to the job's physical limit.

#include "bench_support.h"
#include "ratio_reporter.h"
#include "warp_run.h"

#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/records/warp_control.h"
#include "wavelet/wvl_compress.h"

#include <benchmark/benchmark.h>
#include <openjpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Writes one generated picture through two encoders and times them only after both files have been
// checked. main fills g once; write_ours and write_theirs read g.pixels and write to the paths
// kept in g, so make_pixels has to run before either. Each run overwrites its own file, and the
// encoder thread setting main makes last stays in force for the timed runs. kStrip is both the
// tile side and the number of lines handed over at a time.
constexpr int kSide = 4096, kBands = 3, kRatio = 20, kStrip = 64;

struct Setup {
    std::string dir, ours, theirs;
    std::vector<unsigned char> pixels; // [band][line][cell]
};
Setup g;

unsigned char pixel(int band, int line, int cell) {
    return static_cast<unsigned char>(128 + 60 * ((cell * (band + 3) + line * 5) % 97) / 97 +
                                      ((cell * 31 + line * 17 + band) % 13));
}

void make_pixels() {
    g.dir = kestrum_bench::scratch_directory("kwv_output_bench");
    g.ours = g.dir + "/ours.kwv";
    g.theirs = g.dir + "/openjpeg.jp2";
    g.pixels.resize(size_t{kBands} * kSide * kSide);
    for (int b = 0; b < kBands; ++b)
        for (int l = 0; l < kSide; ++l)
            for (int c = 0; c < kSide; ++c)
                g.pixels[(size_t{static_cast<size_t>(b)} * kSide + l) * kSide + c] = pixel(b, l, c);
}

// Fills in a job by hand and drives it in a fixed order: open_output, write_strip for each 64
// lines, set_output_header, close_output. The WarpRun is a new one on each call, so no field set
// here carries over between timed runs. Non-zero means failure.
int write_ours() {
    ksswarp::WarpRun run;
    run.output_kind = ksswarp::kKwvOutput;
    run.compression_ratio = kRatio;
    run.to_path = g.ours;
    run.warp_type = Warp_Rotation;
    df_raster_dshdr(&run.from_header, (g.dir + "/in.kss").c_str(), kSide, kSide, kBands,
                    CellType_Unsigned8BitInteger);
    df_raster_dshdr(&run.to_header, (g.dir + "/ours.kss").c_str(), kSide, kSide, kBands,
                    CellType_Unsigned8BitInteger);
    // The header holds DataFile as a heap string, so the old one is released before a copy of the
    // KWV path takes its place.
    safe_free(run.to_header->DataFile);
    run.to_header->DataFile = strsave(g.ours.c_str());
    run.to_header->DataSetType = DataSetType_Translated; // the header beside the file
    run.in_bands = kBands;
    run.in_cell_bytes = 1;
    run.out_cells = kSide;
    run.out_lines = kSide;
    run.cell_width = run.cell_height = 1;
    run.out_x_max = kSide;
    run.out_y_max = kSide;
    run.tile_width = run.tile_height = kStrip;
    if (ksswarp::open_output(run) != 0)
        return 1;
    // 4096 / 64 gives 64 full strips. kSide has to stay a multiple of kStrip, or the last copy of
    // the last band would read past the end of g.pixels.
    for (int top = 0; top < kSide; top += kStrip) {
        for (int b = 0; b < kBands; ++b)
            std::memcpy(run.out.strip[static_cast<size_t>(b)],
                        g.pixels.data() + (size_t{static_cast<size_t>(b)} * kSide + top) * kSide,
                        size_t{kStrip} * kSide);
        if (ksswarp::write_strip(run, kStrip) != 0)
            return 1;
    }
    ksswarp::set_output_header(run);
    return ksswarp::close_output(run);
}

void quiet(const char *, void *) {}

int write_theirs() {
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    p.tcp_numlayers = 1;
    // Makes the encoder allocate by tcp_rates, which holds compression ratios: 50331648 bytes at
    // 20 leave about 2.5 million.
    p.cp_disto_alloc = 1;
    p.tcp_rates[0] = kRatio;
    p.irreversible = 1;
    // cp_tdx and cp_tdy count only with this flag set; without it the whole image would be one
    // tile.
    p.tile_size_on = OPJ_TRUE;
    p.cp_tdx = p.cp_tdy = kStrip;
    p.cblockw_init = p.cblockh_init = 64;
    // Six resolutions are five halvings, which take a tile side of 64 down to 2.
    p.numresolution = 6;
    p.tcp_mct = 1;
    opj_image_cmptparm_t comps[kBands];
    // Zeroing leaves x0, y0 and sgnd at 0, so the components start at the origin and hold unsigned
    // samples.
    std::memset(comps, 0, sizeof comps);
    for (auto &c : comps) {
        c.dx = c.dy = 1;
        c.w = c.h = kSide;
        c.prec = 8;
    }
    opj_image_t *img = opj_image_create(kBands, comps, OPJ_CLRSPC_SRGB);
    // opj_image_create does not derive the image area from the component sizes, so its far corner
    // is set here.
    img->x1 = img->y1 = kSide;
    for (int b = 0; b < kBands; ++b)
        for (size_t i = 0; i < size_t{kSide} * kSide; ++i)
            img->comps[b].data[i] = g.pixels[size_t{static_cast<size_t>(b)} * kSide * kSide + i];
    opj_codec_t *codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_set_warning_handler(codec, quiet, nullptr);
    opj_stream_t *s = opj_stream_create_default_file_stream(g.theirs.c_str(), OPJ_FALSE);
    // The chain stops at the first step that fails, while the releases below run either way.
    // Destroying the stream closes the file, so main can read its full size afterwards.
    const bool ok = opj_setup_encoder(codec, &p, img) && opj_start_compress(codec, img, s) &&
                    opj_encode(codec, s) && opj_end_compress(codec, s);
    opj_stream_destroy(s);
    opj_destroy_codec(codec);
    opj_image_destroy(img);
    return ok ? 0 : 1;
}

// The decoded size and bands of a JPEG 2000 file; false when it does not decode.
bool decoded_shape(const std::string &path, int *w, int *h, int *bands) {
    opj_stream_t *s = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
    opj_codec_t *c = opj_create_decompress(OPJ_CODEC_JP2);
    opj_dparameters_t p;
    opj_set_default_decoder_parameters(&p);
    opj_image_t *img = nullptr;
    // s comes first because it is null when the file cannot be opened. Both outputs go through the
    // JP2 codec, so the KWV file has to be readable as JP2 as well.
    const bool ok = s && opj_setup_decoder(c, &p) && opj_read_header(s, c, &img) &&
                    opj_decode(c, s, img) && opj_end_decompress(c, s);
    // On failure the outputs are left alone, so main's message shows the zeros it started with.
    if (ok) {
        *w = static_cast<int>(img->x1 - img->x0);
        *h = static_cast<int>(img->y1 - img->y0);
        *bands = static_cast<int>(img->numcomps);
    }
    // The header step may have made an image before a later step failed, so it is released
    // whatever ok says.
    if (img)
        opj_image_destroy(img);
    opj_destroy_codec(c);
    if (s)
        opj_stream_destroy(s);
    return ok;
}

void BM_Kestrum(benchmark::State &state) {
    for (auto _ : state)
        if (write_ours() != 0)
            state.SkipWithError("the KWV output failed");
    state.SetBytesProcessed(state.iterations() * int64_t{kBands} * kSide * kSide);
}

void BM_OpenJpeg(benchmark::State &state) {
    for (auto _ : state)
        if (write_theirs() != 0)
            state.SkipWithError("OpenJPEG's encoder failed");
    state.SetBytesProcessed(state.iterations() * int64_t{kBands} * kSide * kSide);
}

// Real time is used because part of the work runs on other threads, which the calling thread's CPU
// time would miss.
BENCHMARK(BM_Kestrum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OpenJpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!kestrum_bench::use_installation_beside_benchmark())
        return 1;
    make_pixels();
    WVLkwvSetConfig(WVL_CONFIG_ENCODER_THREADS, 1);
    if (write_ours() != 0) {
        std::fprintf(stderr, "kwv_output_bench: a compression failed\n");
        return 1;
    }
    // Held in memory because the next write_ours replaces the file at the same path.
    const std::string one_thread = kestrum_bench::file_contents(g.ours);
    const int threads = kestrum_bench::bench_threads(4);
    WVLkwvSetConfig(WVL_CONFIG_ENCODER_THREADS, threads);
    if (write_ours() != 0 || write_theirs() != 0) {
        std::fprintf(stderr, "kwv_output_bench: a compression failed\n");
        return 1;
    }
    int w1 = 0, h1 = 0, b1 = 0, w2 = 0, h2 = 0, b2 = 0;
    if (!decoded_shape(g.ours, &w1, &h1, &b1) || !decoded_shape(g.theirs, &w2, &h2, &b2) ||
        w1 != w2 || h1 != h2 || b1 != b2 || w1 != kSide || b1 != kBands) {
        std::fprintf(stderr, "kwv_output_bench: the decoded images differ (%dx%dx%d, %dx%dx%d)\n",
                     w1, h1, b1, w2, h2, b2);
        return 1;
    }
    if (kestrum_bench::file_contents(g.ours) != one_thread) {
        std::fprintf(stderr, "kwv_output_bench: %d threads wrote other bytes than one\n", threads);
        return 1;
    }
    std::printf("ours with %d threads: the same bytes as with one\n", threads);
    std::printf("decoded %d x %d x %d both; %s: %llu bytes, OpenJPEG: %llu bytes\n", w1, h1, b1,
                "ours",
                static_cast<unsigned long long>(kestrum_bench::file_contents(g.ours).size()),
                static_cast<unsigned long long>(kestrum_bench::file_contents(g.theirs).size()));
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("openjpeg", "BM_OpenJpeg", "BM_Kestrum");
    // The size is that of the file left by the last run, and g.dir is still passed on here, so the
    // directory is removed only after this.
    reporter.print_floor(
        "kwv output", "BM_Kestrum",
        kestrum_bench::measure_job_floor({}, g.pixels.size(),
                                         kestrum_bench::file_contents(g.ours).size(), g.dir, true));
    benchmark::Shutdown();
    std::system(("rm -rf '" + g.dir + "'").c_str());
    return 0;
}
