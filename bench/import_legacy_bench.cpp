// The seismic import: imp_segy2's conversion of a 200 MB SEG-Y file of IBM reals (headers
// translated and copied, each trace's samples turned into this machine's IEEE reals) against
// GDAL reading the same trace bytes as big-endian Float32 through a VRT raw band and writing
// them to an ENVI file (GDALTranslate, gdal_translate's own code), in this process. Our output
// is checked first against a conversion of each IBM real by its definition.

#include "bench_support.h"
#include "gdal_anchor.h"
#include "ratio_reporter.h"
#include "segy.h"

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_utils.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int kSamples = 1000;
// A trace is a 240-byte header followed by 1000 four-byte samples, 4240 bytes in all.
constexpr int kTraceBytes = 240 + 4 * kSamples;
// Integer division rounds down: 200,000,000 / 4240 gives 47169 traces. With the 3600 bytes of file
// headers the input comes to 200,000,160 bytes.
constexpr int kTraces = 200 * 1000 * 1000 / kTraceBytes;

struct Files {
    std::string dir, segy, ours, ours_header, gdal;
};

// The word depends on the seed alone, so the check can recompute each sample from its trace and
// position instead of keeping a copy of the input. Seed 1 gives exponent 61, fraction 0x1779B1 and
// a set sign bit: 0xBD1779B1. Odd seeds are the negative ones.
uint32_t ibm_word(uint32_t seed) {
    // Exponents 60 to 67 and any fraction with a leading hex digit: values from 16^-4 to 16^3.
    const uint32_t exponent = 60 + seed % 8;
    // The mask keeps 20 bits below the leading digit, which is therefore 1. At most 21 significant
    // bits result, and these fit the 24 of an IEEE single, so the conversion has nothing to round.
    const uint32_t fraction = 0x100000 | (seed * 2654435761u & 0xFFFFF);
    return (seed & 1u) << 31 | exponent << 24 | fraction;
}

// The input is written on the first call and later calls return the same paths. The stream closes
// when the lambda returns, so the file is complete before anyone can open it.
const Files &files() {
    static const Files f = [] {
        const std::string d = kestrum_bench::scratch_directory("import_legacy_bench");
        Files out{d, d + "/in.segy", d + "/ours", d + "/ours.kss", d + "/gdal.raw"};
        std::ofstream segy(out.segy, std::ios::binary);
        // 0x40 is the EBCDIC space. It fills the 3200-byte text header, and the check later
        // expects an ASCII space in its place.
        std::vector<unsigned char> headers(3600, 0x40);
        std::fill(headers.begin() + 3200, headers.end(), 0);
        // SEG-Y integers are big-endian: 1000 is 0x03E8, stored as 0x03 and then 0xE8.
        headers[3200 + 20] = kSamples >> 8;
        headers[3200 + 21] = kSamples & 0xFF;
        // The low byte of the sample format code; 1 stands for four-byte IBM reals.
        headers[3200 + 25] = 1;
        segy.write(reinterpret_cast<const char *>(headers.data()), 3600);
        // One buffer serves every trace. Its first 240 bytes stay zero, and only the samples are
        // overwritten.
        std::vector<unsigned char> trace(kTraceBytes, 0);
        for (int t = 0; t < kTraces; ++t) {
            for (int i = 0; i < kSamples; ++i) {
                const uint32_t w = ibm_word(static_cast<uint32_t>(t * kSamples + i));
                for (int b = 0; b < 4; ++b)
                    trace[240 + 4 * i + b] = static_cast<unsigned char>(w >> (24 - 8 * b));
            }
            segy.write(reinterpret_cast<const char *>(trace.data()), kTraceBytes);
        }
        return out;
    }();
    return f;
}

int ours() {
    std::string program = "imp_segy2", in = files().segy, out = files().ours_header;
    char *argv[] = {program.data(), in.data(), out.data(), nullptr};
    return kestrum::imp::imp_segy_main(3, argv, true);
}

int gdal() {
    // The first sample lies at 3600 + 240 = 3840, and a line offset of a whole trace steps over
    // each following trace header. GDAL swaps the bytes but takes the words as IEEE reals, so its
    // values are not compared with ours.
    const std::string vrt =
        "<VRTDataset rasterXSize=\"" + std::to_string(kSamples) + "\" rasterYSize=\"" +
        std::to_string(kTraces) +
        "\"><VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTRawRasterBand\">"
        "<SourceFilename relativetoVRT=\"0\">" +
        files().segy +
        "</SourceFilename><ImageOffset>3840</ImageOffset><PixelOffset>4"
        "</PixelOffset><LineOffset>" +
        std::to_string(kTraceBytes) +
        "</LineOffset><ByteOrder>MSB</ByteOrder></VRTRasterBand></VRTDataset>";
    GDALDatasetH source = GDALOpen(vrt.c_str(), GA_ReadOnly);
    if (source == nullptr)
        return 1;
    char *args[] = {const_cast<char *>("-q"), const_cast<char *>("-of"), const_cast<char *>("ENVI"),
                    nullptr};
    GDALTranslateOptions *options = GDALTranslateOptionsNew(args, nullptr);
    int failed = 0;
    GDALDatasetH copy = GDALTranslate(files().gdal.c_str(), source, options, &failed);
    GDALTranslateOptionsFree(options);
    // Closing the copy flushes it, so the writing falls inside the timed call. The later test of
    // copy looks only at the pointer, not at the closed dataset.
    if (copy != nullptr)
        GDALClose(copy);
    GDALClose(source);
    return failed || copy == nullptr;
}

// Our data file against the IBM definition: value = sign x fraction / 2^24 x 16^(exponent - 64).
bool output_is_right() {
    std::ifstream in(files().ours, std::ios::binary);
    std::vector<char> headers(3600);
    in.read(headers.data(), 3600);
    // The format code must still be 1, and the first text byte must have gone from EBCDIC to
    // ASCII.
    if (!in || headers[3200 + 25] != 1 || headers[0] != ' ')
        return false;
    std::vector<float> trace(kSamples);
    for (int t = 0; t < kTraces; ++t) {
        in.read(reinterpret_cast<char *>(trace.data()), 4 * kSamples);
        if (!in)
            return false;
        for (int i = 0; i < kSamples; ++i) {
            const uint32_t w = ibm_word(static_cast<uint32_t>(t * kSamples + i));
            // For sample 0 the word is 0x3C100000: the fraction is 0x100000 / 2^24 = 1/16 and the
            // exponent 60 - 64 = -4, so the value is 16^-5.
            const double value = (w >> 31 ? -1.0 : 1.0) * std::ldexp(w & 0xFFFFFF, -24) *
                                 std::pow(16.0, static_cast<int>(w >> 24 & 0x7F) - 64);
            // Equality needs no tolerance, because the generated values are exact in both double
            // and float.
            if (trace[size_t(i)] != static_cast<float>(value))
                return false;
        }
    }
    // Bytes left over after the last trace count as a failure too.
    return in.peek() == std::char_traits<char>::eof();
}

template <int (*Run)()> void BM_Import(benchmark::State &state) {
    // The outputs are deleted inside the timed loop, so each run creates its files anew, and both
    // sides carry the same three calls.
    for (auto _ : state) {
        std::filesystem::remove(files().ours);
        std::filesystem::remove(files().ours_header);
        std::filesystem::remove(files().gdal);
        if (Run() != 0)
            state.SkipWithError("import failed");
    }
}

} // namespace

int main(int argc, char **argv) {
    if (!kestrum_bench::start_installed_gdal_benchmark(&argc, argv))
        return 1;
    // Builds the input now, so that writing 200 MB is not charged to the first import.
    files();
    if (ours() != 0 || gdal() != 0) {
        std::fprintf(stderr, "an import failed\n");
        return 1;
    }
    if (!output_is_right()) {
        std::fprintf(stderr, "imp_segy2's output differs from the IBM reals' values\n");
        return 1;
    }
    benchmark::RegisterBenchmark("segy/ours", BM_Import<ours>)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("segy/gdal", BM_Import<gdal>)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\noutput checked against the IBM reals' values: identical\n");
    if (const double t = reporter.time_of("segy/ours"); t > 0)
        std::printf("segy: ratio gdal/ours = %.2f\n", reporter.time_of("segy/gdal") / t);
    std::filesystem::remove_all(files().dir);
    benchmark::Shutdown();
    return 0;
}
