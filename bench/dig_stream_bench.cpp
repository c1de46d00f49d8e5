// A tablet's stream: 1 MB of 16-byte records written to a pipe, cut into records by the line's
// ring (reads of seven records; a read that fills its request skips to the newest records, as the
// line does to keep up) and turned into map positions by the tablet transform, against sscanf of
// every record and GDAL's first-order GCP transformer through the same three control points. Both
// consume the whole stream; every position ours delivers is compared with GDAL's for the same
// record (1e-9). Prints "ratio anchor/ours = X".
#include "dig_tablet.h"
#include "ratio_reporter.h"

#include "kestrum/platform/file_io.h"
#include "kestrum/records/digitizer.h"

#include <benchmark/benchmark.h>
#include <gdal_alg.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRecords = 65536; // 1 MB of 16-byte records
const double kTx[3] = {0, 10, 0}, kTy[3] = {0, 0, 10};
const double kE[3] = {500000, 500010, 500000}, kN[3] = {4000000, 4000000, 4000010};

std::string stream() {
    std::string s;
    s.reserve(kRecords * 16);
    char rec[17];
    for (int i = 0; i < kRecords; ++i) {
        snprintf(rec, sizeof rec, "%06d,%06d,%1x\r", i, (i * 7) % 1000000, i % 16);
        s.append(rec, 16);
    }
    return s;
}
const std::string &data() {
    static const std::string s = stream();
    return s;
}

// GDAL's positions of every record, the judge of ours.
std::vector<double> g_gdal_x, g_gdal_y;
int g_mismatches = 0;
double g_max_difference = 0;
long g_ours_count = 0;
std::atomic<bool> g_writer_done{false};

void feed(int fd) {
    const std::string &s = data();
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
    }
    close(fd);
    g_writer_done = true;
}

void BM_Ours(benchmark::State &state) {
    DigTypeInfo type{};
    type.DigStringLength = 16;
    type.LastCharacter = const_cast<char *>("CR");
    type.XPosition = const_cast<char *>("0,5");
    type.YPosition = const_cast<char *>("7,12");
    type.FlagPosition = const_cast<char *>("14,14");
    TabletFormat format;
    if (dig_build_format(&type, &format)) {
        state.SkipWithError("format refused");
        return;
    }
    double c[6];
    dig_fit_affine(kTx, kTy, kE, kN, c);
    TabletReader reader;
    TabletRecord record;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0)
            abort();
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        g_writer_done = false;
        std::thread writer(feed, fds[1]);
        tablet_reader_reset(reader);
        long count = 0;
        for (;;) {
            // Loaded before the read: once the writer is done, an empty read ends the stream.
            const bool done = g_writer_done.load();
            tablet_reader_prepare(reader, format);
            uint32_t got = 0;
            if (ksm_dig_read(fds[0], reader.ring.get() + reader.wr,
                             static_cast<uint32_t>(format.read_size), &got) != 0)
                abort();
            if (got == 0 && done)
                break;
            if (tablet_reader_take(reader, format, static_cast<int>(got), &record) == 1) {
                double e, n;
                dig_apply_affine(c, record.x, record.y, &e, &n);
                size_t i = static_cast<size_t>(record.x);
                if (i < g_gdal_x.size()) {
                    double d = std::fmax(std::fabs(e - g_gdal_x[i]), std::fabs(n - g_gdal_y[i]));
                    g_max_difference = std::fmax(g_max_difference, d);
                    if (d > 1e-9)
                        ++g_mismatches;
                }
                ++count;
                benchmark::DoNotOptimize(e);
            }
        }
        writer.join();
        close(fds[0]);
        g_ours_count = count;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data().size()));
}

void BM_Anchor(benchmark::State &state) {
    std::vector<GDAL_GCP> gcps(3);
    for (int i = 0; i < 3; ++i) {
        gcps[static_cast<size_t>(i)] = GDAL_GCP{};
        gcps[static_cast<size_t>(i)].pszId = const_cast<char *>("");
        gcps[static_cast<size_t>(i)].pszInfo = const_cast<char *>("");
        gcps[static_cast<size_t>(i)].dfGCPPixel = kTx[i];
        gcps[static_cast<size_t>(i)].dfGCPLine = kTy[i];
        gcps[static_cast<size_t>(i)].dfGCPX = kE[i];
        gcps[static_cast<size_t>(i)].dfGCPY = kN[i];
    }
    void *t = GDALCreateGCPTransformer(3, gcps.data(), 1, FALSE);
    if (!t) {
        state.SkipWithError("GDAL cannot fit the control points");
        return;
    }
    std::vector<double> x(kRecords), y(kRecords), z(kRecords);
    std::vector<int> ok(kRecords);
    std::vector<char> buffer(data().size());
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0)
            abort();
        std::thread writer(feed, fds[1]);
        size_t have = 0;
        for (ssize_t n; (n = read(fds[0], buffer.data() + have, buffer.size() - have)) > 0;)
            have += static_cast<size_t>(n);
        writer.join();
        close(fds[0]);
        int k = 0;
        for (size_t off = 0; off + 16 <= have; off += 16, ++k) {
            // One record as a string: sscanf on the whole buffer would measure strlen.
            char rec[17];
            memcpy(rec, buffer.data() + off, 16);
            rec[16] = '\0';
            unsigned flag = 0;
            if (sscanf(rec, "%6lf,%6lf,%1x", &x[static_cast<size_t>(k)], &y[static_cast<size_t>(k)],
                       &flag) != 3)
                abort();
            z[static_cast<size_t>(k)] = 0;
        }
        GDALGCPTransform(t, FALSE, k, x.data(), y.data(), z.data(), ok.data());
        benchmark::DoNotOptimize(x.data());
    }
    g_gdal_x = x;
    g_gdal_y = y;
    GDALDestroyGCPTransformer(t);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data().size()));
}

BENCHMARK(BM_Anchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time_of("BM_Ours"), anchor = reporter.time_of("BM_Anchor");
    std::printf("records delivered by ours in the last run: %ld of %d; positions differing from "
                "GDAL's by more than 1e-9: %d (largest %.3g)\n",
                g_ours_count, kRecords, g_mismatches, g_max_difference);
    if (g_mismatches != 0 || g_ours_count == 0)
        return 1;
    if (ours > 0 && anchor > 0)
        std::printf("ratio anchor/ours = %.2f\n", anchor / ours);
    benchmark::Shutdown();
    return 0;
}
