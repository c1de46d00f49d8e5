// Sub-polygons of fuzzer-chosen points and a fuzzer-chosen polygon buffer limit through the plot
// writer's polygon fill, which splits what outgrows the limit: no crash, every polygon-mode
// instruction of the plot (read back by the tests' reader of HP-GL/2) within the limit, and no
// table file left in the private temporary directory (KSMTMP is a directory of this process's
// own).
#include "hpgl2/hpgl2.h"
#include "polygon_blocks.h"
#include "scratch_directory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace plain = kestrum::hpgl2::plain;

namespace {

const std::string &tmp_dir() {
    static const std::string *dir = [] {
        const std::string *d = &fuzz_files::scratch_directory("polygon_splitter_fuzz");
        setenv("KSMTMP", d->c_str(), 1);
        return d;
    }();
    return *dir;
}

bool files_left() {
    for (const auto &e : std::filesystem::recursive_directory_iterator(tmp_dir()))
        if (e.is_regular_file())
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    tmp_dir();
    if (size < 2)
        return 0;
    const int limit = 4 + data[0];
    const int fill = 1 + data[1] % 3;
    data += 2;
    size -= 2;
    // Points of two 16-bit values; a point of (-32768, -32768) ends a sub-polygon.
    std::vector<float> x, y;
    std::vector<int> counts{0};
    for (size_t i = 0; i + 4 <= size && x.size() < 200; i += 4) {
        int16_t px, py;
        memcpy(&px, data + i, 2);
        memcpy(&py, data + i + 2, 2);
        if (px == INT16_MIN && py == INT16_MIN) {
            counts.push_back(0);
            continue;
        }
        x.push_back(px / 8.0f);
        y.push_back(py / 8.0f);
        ++counts.back();
    }
    kestrum::hc::Io io;
    const int out = memfd_create("polygon_splitter", 0);
    io.err = fopen("/dev/null", "w");
    if (out < 0 || !io.err)
        abort();
    plain::hpb_open_stream(io, out, 0, 3);
    plain::hpb_set_polygon_limit(limit);
    plain::hpb_set_fill_mode(fill);
    plain::hpb_polygon(x.data(), y.data(), counts.data(), static_cast<int>(counts.size()));
    plain::hpb_end_page();
    fclose(io.err);
    std::string plot(static_cast<size_t>(lseek(out, 0, SEEK_END)), '\0');
    if (pread(out, plot.data(), plot.size(), 0) != static_cast<ssize_t>(plot.size()))
        abort();
    close(out);
    const auto read = hpgl2_test::polygon_blocks(plot);
    if (!read.error.empty())
        __builtin_trap();
    for (const auto &block : read.blocks)
        if (hpgl2_test::vertices(block) > static_cast<size_t>(limit))
            __builtin_trap();
    if (files_left())
        __builtin_trap();
    return 0;
}
