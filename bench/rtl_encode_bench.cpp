// The DesignJet 24-bit filter hc_rtl (its lines read from the raster stream, split into the
// plot writer's 24-bit rows, each in the shortest of the four HP RTL compressions, through the
// writer's 510-byte blocks to a descriptor) on a 6000 x 4000 picture, against libtiff writing the
// same pixels as a PackBits TIFF into memory (TIFFClientOpen) in this process. Both are decoded and
// compared with the picture first; our bytes are at most libtiff's.

#include "hc_rtl.h"
#include "ratio_reporter.h"
#include "rtl_decode.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Builds one synthetic picture and encodes it two ways, with hc_rtl reading it from a memory file
// and with libtiff working on a MemoryFile through callbacks. The picture and its stream are
// statics that all runs share, and the stream's file offset is shared with them, so encode_ours
// rewinds it each time. main encodes once with each, decodes both results, compares them with the
// picture and checks the sizes; it starts the timed runs only when all of that holds.
constexpr int kWidth = 6000, kHeight = 4000;

// Smooth shading with flat areas and a little noise, as a rendered map looks.
const std::vector<uint8_t> &picture() {
    // The fixed seed gives the same 72,000,000 bytes in every run, so sizes can be compared
    // between runs.
    static const std::vector<uint8_t> p = [] {
        std::vector<uint8_t> v(static_cast<size_t>(kWidth) * kHeight * 3);
        uint32_t state = 7;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t *px = &v[(static_cast<size_t>(y) * kWidth + x) * 3];
                // Blocks of 500 x 400 dots, one in three of them flat, along diagonals: the block
                // at x = 1000, y = 400 gives 2 + 1 = 3 and is flat, its neighbour at x = 500 gives
                // 2 and is not.
                const bool flat = ((x / 500) + (y / 400)) % 3 == 0;
                state = state * 1103515245 + 12345;
                // The top three bits of the generator, so 0 to 7. The state advances on flat dots
                // too.
                const int noise = static_cast<int>(state >> 29);
                // h stays within 28 to 228, so h + noise is at most 235, h / 2 + 60 at most 174
                // and 255 - h at least 27; none of the casts below wraps.
                const double h = 128 + 100 * std::sin(x / 700.0) * std::cos(y / 500.0);
                px[0] = flat ? 230 : static_cast<uint8_t>(h + noise);
                px[1] = flat ? 240 : static_cast<uint8_t>(h / 2 + 60);
                px[2] = flat ? 255 : static_cast<uint8_t>(255 - h);
            }
        return v;
    }();
    return p;
}

// The picture as the hardcopy raster stream that hc_rtl reads: the header, then 0x00RRGGBB
// words, in a memory file.
int picture_stream() {
    // Written once and kept open for the life of the process. The file holds 8 + 4000 x 24000 =
    // 96,000,008 bytes, and its offset is left at the end.
    static const int fd = [] {
        const int f = memfd_create("rtl_stream", 0);
        const int32_t header[2] = {kWidth, kHeight};
        std::vector<uint32_t> line(kWidth);
        bool ok = f >= 0 && write(f, header, sizeof header) == sizeof header;
        for (int y = 0; ok && y < kHeight; ++y) {
            const uint8_t *px = picture().data() + static_cast<size_t>(y) * kWidth * 3;
            // A flat dot of 230, 240, 255 becomes 0x00E6F0FF, stored in the machine's byte order.
            for (int x = 0; x < kWidth; ++x, px += 3)
                line[x] = uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2];
            const auto bytes = static_cast<ssize_t>(line.size() * sizeof line[0]);
            ok = write(f, line.data(), static_cast<size_t>(bytes)) == bytes;
        }
        // A short write counts as a failure too, since a truncated stream would make every later
        // result meaningless.
        if (!ok)
            abort();
        return f;
    }();
    return fd;
}

// hc_rtl on the stream, its plot file to `fd`: each line read, split into R, G and B and sent
// in the shortest of the four compressions through the writer's 510-byte blocks.
bool encode_ours(int fd) {
    // Output goes to the current offset of `fd`, which is not rewound here: main passes a new
    // memory file, the benchmark /dev/null.
    const int in = picture_stream();
    // The offset stands where the writing of the stream or the previous run left it, so without
    // this the encoder would not begin at the header.
    lseek(in, 0, SEEK_SET);
    kestrum::hc::Io io;
    io.in = in;
    io.out = fd;
    io.err = stderr;
    io.name = "hc_rtl";
    // Writable arrays, because argv takes char pointers that are not const; the list ends in a
    // null pointer as main's does.
    char name[] = "hc_rtl", c[] = "-c", all[] = "5";
    char *argv[] = {name, c, all, nullptr};
    return kestrum::hc::hc_rtl_main(3, argv, io) == 0;
}

// A file in memory behind libtiff's callbacks, which receive its address as their handle. `pos`
// may lie beyond the end of `bytes`.
struct MemoryFile {
    std::string bytes;
    toff_t pos = 0;
};

tsize_t mem_read(thandle_t h, tdata_t buf, tsize_t size) {
    auto *m = static_cast<MemoryFile *>(h);
    // Clamped twice so that the subtraction cannot wrap. With 100 bytes, a read of 20 at 90
    // returns 10, and a read at 120 returns 0.
    const size_t n =
        std::min<size_t>(size, m->bytes.size() - std::min<size_t>(m->pos, m->bytes.size()));
    memcpy(buf, m->bytes.data() + m->pos, n);
    m->pos += n;
    return static_cast<tsize_t>(n);
}
tsize_t mem_write(thandle_t h, tdata_t buf, tsize_t size) {
    auto *m = static_cast<MemoryFile *>(h);
    // Grows only when the write passes the end: 20 bytes at 90 of 100 make 110. Writes inside the
    // file overwrite in place, as libtiff needs when it goes back to fill in offsets.
    if (m->pos + size > m->bytes.size())
        m->bytes.resize(m->pos + size);
    memcpy(m->bytes.data() + m->pos, buf, size);
    m->pos += size;
    return size;
}
toff_t mem_seek(thandle_t h, toff_t off, int whence) {
    auto *m = static_cast<MemoryFile *>(h);
    m->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : m->bytes.size() + off;
    return m->pos;
}
// Nothing to close: the bytes belong to the caller's MemoryFile and are still needed after
// TIFFClose.
int mem_close(thandle_t) {
    return 0;
}
toff_t mem_size(thandle_t h) {
    return static_cast<MemoryFile *>(h)->bytes.size();
}
// Returning 0 says that the file cannot be mapped, so libtiff uses the read and seek callbacks.
int mem_map(thandle_t, tdata_t *, toff_t *) {
    return 0;
}
void mem_unmap(thandle_t, tdata_t, toff_t) {}

// libtiff keeps the address of `m`, so `m` must stay in place until TIFFClose.
TIFF *open_memory(MemoryFile &m, const char *mode) {
    return TIFFClientOpen("memory", mode, &m, mem_read, mem_write, mem_seek, mem_close, mem_size,
                          mem_map, mem_unmap);
}

bool encode_libtiff(MemoryFile &m) {
    // Drops the previous run's bytes, so that each run grows its file from nothing and the size is
    // that of one encoding.
    m = MemoryFile{};
    TIFF *t = open_memory(m, "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    // 4000 rows make 250 strips of 16 rows, each 288,000 bytes before compression.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    const size_t row = 3 * static_cast<size_t>(kWidth);
    bool ok = true;
    for (int y = 0; y < kHeight && ok; ++y)
        ok = TIFFWriteScanline(t, const_cast<uint8_t *>(picture().data() + y * row),
                               static_cast<uint32_t>(y), 0) == 1;
    // Also writes out the last strip and the directory, so the file is complete only after this
    // call.
    TIFFClose(t);
    return ok;
}

bool libtiff_reads_back(MemoryFile &m) {
    // Writing left the position elsewhere; the header is at the start.
    m.pos = 0;
    TIFF *t = open_memory(m, "r");
    if (!t)
        return false;
    const size_t row = 3 * static_cast<size_t>(kWidth);
    std::vector<uint8_t> line(row);
    bool ok = true;
    for (int y = 0; y < kHeight && ok; ++y)
        ok = TIFFReadScanline(t, line.data(), static_cast<uint32_t>(y), 0) == 1 &&
             memcmp(line.data(), picture().data() + y * row, row) == 0;
    TIFFClose(t);
    return ok;
}

void BM_Ours(benchmark::State &state) {
    // Discards the output, so the time holds the encoding and its write calls but no storing of
    // the result.
    const int fd = open("/dev/null", O_WRONLY);
    for (auto _ : state)
        if (!encode_ours(fd))
            state.SkipWithError("hc_rtl failed");
    close(fd);
    // Both benchmarks count the picture's 3 bytes per dot, not the 4 of the stream or the
    // compressed size, so their rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}

void BM_Libtiff(benchmark::State &state) {
    MemoryFile m;
    for (auto _ : state)
        if (!encode_libtiff(m))
            state.SkipWithError("libtiff failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}

BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Libtiff)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    const int fd = memfd_create("rtl", 0);
    if (!encode_ours(fd))
        return 1;
    std::string plot(static_cast<size_t>(lseek(fd, 0, SEEK_END)), '\0');
    // Reads from offset 0 whatever the file's position, which the lseek above moved to the end.
    if (pread(fd, plot.data(), plot.size(), 0) != static_cast<ssize_t>(plot.size()))
        return 1;
    close(fd);
    const auto raster = rtl_test::decode_raster(plot, 3 * static_cast<size_t>(kWidth), 1);
    bool same = raster.error.empty() && raster.rows.size() == static_cast<size_t>(kHeight);
    for (int y = 0; same && y < kHeight; ++y)
        same = memcmp(raster.rows[y].data(), picture().data() + y * raster.rows[y].size(),
                      raster.rows[y].size()) == 0;
    MemoryFile m;
    const bool tiff_same = encode_libtiff(m) && libtiff_reads_back(m);
    // Counts from the start raster command to the last end raster command, leaving out the plot's
    // other commands. The search for the end runs backwards because compressed rows could contain
    // the same bytes. libtiff's figure is its whole file.
    const size_t raster_bytes = plot.rfind("\n\033*rC") - plot.find("\033*r1A");
    std::printf("%d x %d dots: ours %zu bytes of rows (%s), libtiff %zu bytes (%s)\n", kWidth,
                kHeight, raster_bytes, same ? "decoded equal" : "DIFFERENT", m.bytes.size(),
                tiff_same ? "read back equal" : "DIFFERENT");
    // Equal sizes pass; a larger result stops the program even when both pictures decode
    // correctly.
    const bool smaller = raster_bytes <= m.bytes.size();
    if (!same || !tiff_same || !smaller) {
        std::fprintf(stderr, "rtl_encode_bench: %s\n",
                     !smaller ? "our rows are larger than libtiff's" : "a picture differs");
        return 1;
    }
    kestrum_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double t_ours = reporter.time_of("BM_Ours"), t_tiff = reporter.time_of("BM_Libtiff");
    if (t_ours > 0 && t_tiff > 0)
        std::printf("ratio libtiff/ours = %.2f\n", t_tiff / t_ours);
    benchmark::Shutdown();
    return 0;
}
