// hcstream stream PICTURE.ppm [HEIGHTS] > STREAM
//     A PPM (P6 or P3, maxval 255) as a hardcopy raster stream: the 8-byte header (dots across,
//     dots down) and 32-bit pixels 0xHHRRGGBB in the machine's order; H from HEIGHTS (a PGM of
//     the same size, or width x height raw bytes), else 0.
// hcstream ppm [HEIGHTS.pgm] < STREAM > PICTURE.ppm
//     A stream back as a binary PPM (and its height bytes as a PGM). A header of fewer than 8
//     bytes, sizes below 1, a short line or bytes after the last line end with status 1.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Converts pictures between netpbm files and the raster stream of the hardcopy filters, in the
// direction the first argument names. One way loads the whole picture and the optional heights,
// packs each dot into a 32-bit pixel and writes line by line. The other way reads the pixels from
// standard input and builds both pictures in memory, so that nothing goes out until the whole
// stream has been checked. Bad input or a failed write ends in fail, which exits with status 1 and
// does not return, so the readers hand back only complete pictures.
struct Picture {
    int width = 0, height = 0, channels = 0;
    std::vector<uint8_t> samples;
};

[[noreturn]] void fail(const std::string &text) {
    std::cerr << "hcstream: " << text << "\n";
    std::exit(1);
}

std::string read_file(const char *path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail(std::string("cannot open ") + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The next header number of a netpbm file, past blanks and comments.
int pnm_number(const std::string &bytes, size_t &pos) {
    // Blanks and comments can alternate, so the search starts again after each comment and stops
    // at the first byte that is neither.
    for (;;) {
        while (pos < bytes.size() && isspace(static_cast<unsigned char>(bytes[pos])))
            ++pos;
        if (pos < bytes.size() && bytes[pos] == '#') {
            while (pos < bytes.size() && bytes[pos] != '\n')
                ++pos;
            continue;
        }
        break;
    }
    long value = 0;
    const size_t start = pos;
    // The bound keeps the value within int: the last step starts from at most 999999, so the
    // result is at most 9999999.
    while (pos < bytes.size() && isdigit(static_cast<unsigned char>(bytes[pos])) && value < 1000000)
        value = value * 10 + (bytes[pos++] - '0');
    if (pos == start)
        fail("bad number in the picture's header");
    return static_cast<int>(value);
}

// Samples are stored row after row with the channels side by side, so a 2 x 3 PPM gives 18 of them
// and a PGM of that size 6.
Picture read_pnm(const char *path, bool grey) {
    const std::string bytes = read_file(path);
    if (bytes.size() < 2 || bytes[0] != 'P')
        fail(std::string(path) + " is no netpbm file");
    const char kind = bytes[1];
    const bool binary = grey ? kind == '5' : kind == '6';
    const bool plain = grey ? kind == '2' : kind == '3';
    if (!binary && !plain)
        fail(std::string(path) + (grey ? " is no PGM" : " is no PPM"));
    size_t pos = 2;
    Picture p;
    p.channels = grey ? 1 : 3;
    p.width = pnm_number(bytes, pos);
    p.height = pnm_number(bytes, pos);
    if (pnm_number(bytes, pos) != 255 || p.width < 1 || p.height < 1)
        fail("only pictures of at least 1 x 1 with maxval 255");
    // Widening the first factor makes the whole product a size_t; as int, 40000 x 30000 x 3 would
    // overflow.
    const size_t count = static_cast<size_t>(p.width) * p.height * p.channels;
    p.samples.resize(count);
    if (binary) {
        ++pos; // the single blank after maxval
        if (bytes.size() - pos < count)
            fail(std::string(path) + " is cut short");
        memcpy(p.samples.data(), bytes.data() + pos, count);
    } else {
        // Plain samples have the syntax of header numbers, so the same parser reads them, with any
        // comments between them.
        for (size_t i = 0; i < count; ++i) {
            const int v = pnm_number(bytes, pos);
            if (v > 255)
                fail("sample above maxval");
            p.samples[i] = static_cast<uint8_t>(v);
        }
    }
    return p;
}

// A pipe may take only part of the data, so the loop goes on from where the last write stopped; an
// interrupted call is tried again.
void write_all(const void *data, size_t size) {
    const auto *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = write(1, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("write failed");
        p += n;
        size -= static_cast<size_t>(n);
    }
}

// Adds up short reads, as a pipe can deliver one line in pieces. False means that the input ended
// or failed before `size` bytes had come.
bool read_all(void *data, size_t size) {
    auto *p = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = read(0, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int to_stream(const char *picture, const char *heights) {
    const Picture rgb = read_pnm(picture, false);
    std::vector<uint8_t> h(static_cast<size_t>(rgb.width) * rgb.height, 0);
    if (heights) {
        const std::string raw = read_file(heights);
        // The size alone decides: for a 4 x 2 picture a file of exactly 8 bytes is taken as raw
        // heights, and any other size must be a PGM.
        if (raw.size() == h.size()) {
            memcpy(h.data(), raw.data(), h.size());
        } else {
            const Picture g = read_pnm(heights, true);
            if (g.width != rgb.width || g.height != rgb.height)
                fail("the height plane's size differs from the picture's");
            h = g.samples;
        }
    }
    const int32_t head[2] = {rgb.width, rgb.height};
    write_all(head, sizeof head);
    std::vector<uint32_t> line(static_cast<size_t>(rgb.width));
    for (int y = 0; y < rgb.height; ++y) {
        for (int x = 0; x < rgb.width; ++x) {
            const size_t i = static_cast<size_t>(y) * rgb.width + x;
            const uint8_t *s = &rgb.samples[i * 3];
            // Height 05 and colour 10 20 30 (hex) give 0x05102030, which a little-endian machine
            // writes as the bytes 30 20 10 05.
            line[x] = static_cast<uint32_t>(h[i]) << 24 | static_cast<uint32_t>(s[0]) << 16 |
                      static_cast<uint32_t>(s[1]) << 8 | s[2];
        }
        write_all(line.data(), line.size() * 4);
    }
    return 0;
}

int to_ppm(const char *heights) {
    int32_t head[2];
    if (!read_all(head, sizeof head))
        fail("header of fewer than 8 bytes");
    const int32_t w = head[0], h = head[1];
    // The product is formed in 64 bits, so that it cannot overflow before it is compared with the
    // limit of 2^30 pixels.
    if (w < 1 || h < 1 || static_cast<int64_t>(w) * h > (int64_t{1} << 30))
        fail("bad sizes " + std::to_string(w) + " x " + std::to_string(h));
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::string pgm = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    std::vector<uint32_t> line(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
        if (!read_all(line.data(), line.size() * 4))
            fail("line " + std::to_string(y) + " is cut short");
        for (uint32_t p : line) {
            // The cast keeps the low 8 bits, so each shift needs no mask.
            ppm += static_cast<char>(p >> 16);
            ppm += static_cast<char>(p >> 8);
            ppm += static_cast<char>(p);
            pgm += static_cast<char>(p >> 24);
        }
    }
    char extra;
    // One more byte shows whether the stream goes on after the last line. This comes before any
    // output, so a stream that is too long leaves no picture behind.
    if (read(0, &extra, 1) > 0)
        fail("bytes after the last line");
    write_all(ppm.data(), ppm.size());
    if (heights) {
        std::ofstream out(heights, std::ios::binary);
        out << pgm;
        if (!out)
            fail(std::string("cannot write ") + heights);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc >= 3 && argc <= 4 && strcmp(argv[1], "stream") == 0)
        return to_stream(argv[2], argc == 4 ? argv[3] : nullptr);
    if (argc >= 2 && argc <= 3 && strcmp(argv[1], "ppm") == 0)
        return to_ppm(argc == 3 ? argv[2] : nullptr);
    std::cerr << "usage: hcstream stream PICTURE.ppm [HEIGHTS] > STREAM\n"
                 "       hcstream ppm [HEIGHTS.pgm] < STREAM > PICTURE.ppm\n";
    return 2;
}
