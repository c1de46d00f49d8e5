// Polarimetric files (16 IEEE4 bands of Kennaugh matrix elements, band-interleaved by line) and
// the co- and cross-polarised signatures of their pixels.

#include "radar/radar.h"

#include "kestrum/records/dshdr.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Turns polarimetric pixels into polarisation signatures. open_polfile checks a dataset's header
// and data file and fills a PolFile, read_line fetches a stretch of one line band by band, and
// signatures evaluates one matrix over the grid that grid_of sized. polsigw chains all of these,
// polsig is its one-pixel case, and getsig enters at the last step with the caller's own matrix. A
// call that names a file opens it anew and closes it through PolFile's destructor, so no file
// state is kept between calls.
int radar_debug = 0;

namespace {

constexpr int kElements = 16;
using Kennaugh = std::array<double, kElements>;

// The open data file of a polarimetric dataset and its layout.
struct PolFile {
    // Owned: the destructor closes it on each return path. Pass the struct by reference, since a
    // copy would close the same descriptor again.
    int fd = -1;
    // The sizes are 64 bits wide so that the byte positions read_line works out from them are not
    // computed in int.
    int64_t cells = 0;
    int64_t lines = 0;
    int64_t offset = 0;
    bool swap = false;
    ~PolFile() {
        if (fd >= 0)
            ::close(fd);
    }
};

// 0 when the file is a readable raw dataset of 16 IEEE4 bands whose data file is whole.
int open_polfile(const char *file, PolFile &pf) {
    if (file == nullptr || *file == '\0')
        return 1;
    DatasetHeader *h = nullptr;
    if (eg_dshdr(&h, file) != 0 || h == nullptr)
        return 1;
    const RasterInfo &r = h->rasterinfo;
    int result = 0;
    if (h->DataType != DataType_Raster || h->algorithm != nullptr ||
        h->DataSetType != DataSetType_KSStorage || r.NrOfBands != kElements ||
        r.CellType != CellType_IEEE4ByteReal || r.NrOfCellsPerLine <= 0 || r.NrOfLines <= 0 ||
        h->HeaderOffset < 0 || h->DataFile == nullptr)
        result = 1;
    // The layout is copied and the data file opened here, before ef_dshdr gives the header up.
    if (result == 0) {
        pf.cells = r.NrOfCellsPerLine;
        pf.lines = r.NrOfLines;
        pf.offset = h->HeaderOffset;
        pf.swap = h->ByteOrder == ByteOrder_MSBFirst;
        pf.fd = ::open(h->DataFile, O_RDONLY | O_CLOEXEC);
        // The header's sizes are outside input: a product past 64 bits is no size at all.
        int64_t end = 0;
        struct stat st {};
        // The whole file must be there: 100 cells by 50 lines need 5000 * 64 = 320000 bytes after
        // the header offset. The order matters: the descriptor is tested before fstat uses it, and
        // end is compared only once all three steps have passed without overflow.
        if (__builtin_mul_overflow(pf.cells, pf.lines, &end) ||
            __builtin_mul_overflow(end, int64_t{kElements * 4}, &end) ||
            __builtin_add_overflow(end, pf.offset, &end) || pf.fd < 0 || ::fstat(pf.fd, &st) != 0 ||
            st.st_size < end)
            result = 1;
    }
    ef_dshdr(h);
    return result;
}

// Works on the raw word, so that the bytes are swapped as an integer and become a float only when
// they are in host order.
float to_float(uint32_t word, bool swap) {
    if (swap)
        word = __builtin_bswap32(word);
    float f;
    std::memcpy(&f, &word, 4);
    return f;
}

// Adds the matrices of cells [cell, cell + width) of one line to sum; 1 on a short read or a
// value that is not finite. With out, stores each pixel's 16 elements there instead.
int read_line(const PolFile &pf, int64_t line, int64_t cell, int64_t width, double *sum,
              double *out) {
    std::vector<uint32_t> words(static_cast<size_t>(width));
    for (int e = 0; e < kElements; ++e) {
        const int64_t at = pf.offset + ((line * kElements + e) * pf.cells + cell) * 4;
        const auto bytes = static_cast<size_t>(width * 4);
        if (::pread(pf.fd, words.data(), bytes, at) != static_cast<ssize_t>(bytes))
            return 1;
        for (int64_t i = 0; i < width; ++i) {
            const double v = to_float(words[static_cast<size_t>(i)], pf.swap);
            if (!std::isfinite(v))
                return 1;
            // Elements arrive band by band but are stored pixel by pixel, so that a pixel's 16
            // values end up side by side.
            if (out != nullptr)
                out[i * kElements + e] = v;
            else
                sum[e] += v;
        }
    }
    return 0;
}

// Rows and columns of the signature arrays for the steps; 0 when the steps are refused.
bool grid_of(int ostep, int estep, int &rows, int &cols) {
    // The signs are tested first, since a step of 0 would divide by zero. Steps of 5 and 5 give 37
    // rows and 19 columns: both ends of each range are included, hence the + 1 below.
    if (ostep <= 0 || estep <= 0 || 180 % ostep != 0 || 90 % estep != 0)
        return false;
    rows = 180 / ostep + 1;
    cols = 90 / estep + 1;
    return true;
}

// Expects rows and cols from grid_of for the same steps, and room for rows * cols values in co and
// cross. For an identity matrix each co value is g'g = 2 and each cross value g'h = 0, apart from
// rounding.
void signatures(const Kennaugh &k, int ostep, int estep, int rows, int cols, double *co,
                double *cross) {
    const double rad = M_PI / 180.0;
    for (int j = 0; j < rows; ++j) {
        const double psi = (180.0 - j * ostep) * rad;
        for (int i = 0; i < cols; ++i) {
            const double chi = (-45.0 + i * estep) * rad;
            const double g[4] = {1.0, std::cos(2 * psi) * std::cos(2 * chi),
                                 std::sin(2 * psi) * std::cos(2 * chi), std::sin(2 * chi)};
            const double h[4] = {1.0, -g[1], -g[2], -g[3]};
            double c = 0, x = 0;
            for (int r = 0; r < 4; ++r) {
                double kg = 0, kh = 0;
                for (int s = 0; s < 4; ++s) {
                    kg += k[static_cast<size_t>(r * 4 + s)] * g[s];
                    kh += k[static_cast<size_t>(r * 4 + s)] * h[s];
                }
                c += g[r] * kg;
                x += g[r] * kh;
            }
            co[j * cols + i] = c;
            cross[j * cols + i] = x;
        }
    }
}

} // namespace

extern "C" {

int polsig_size(const char *file, int *cells, int *lines) {
    PolFile pf;
    const int result = open_polfile(file, pf);
    // open_polfile may have filled in the sizes before it failed, so the result decides what is
    // reported. Either pointer may be null.
    if (cells != nullptr)
        *cells = result == 0 ? static_cast<int>(pf.cells) : 0;
    if (lines != nullptr)
        *lines = result == 0 ? static_cast<int>(pf.lines) : 0;
    return result;
}

int polsigw(const char *file, int cell, int line, int width, int height, int ostep, int estep,
            double *co, double *cross) {
    int rows = 0, cols = 0;
    if (co == nullptr || cross == nullptr || !grid_of(ostep, estep, rows, cols) || width <= 0 ||
        height <= 0 || cell < 0 || line < 0)
        return 1;
    PolFile pf;
    if (open_polfile(file, pf) != 0)
        return 1;
    // Added in 64 bits, since cell + width can pass the range of int.
    if (int64_t{cell} + width > pf.cells || int64_t{line} + height > pf.lines)
        return 1;
    Kennaugh k{};
    for (int64_t y = line; y < int64_t{line} + height; ++y)
        if (read_line(pf, y, cell, width, k.data(), nullptr) != 0)
            return 1;
    // One factor is made a double before the product, so that a large window does not overflow
    // int.
    const double n = static_cast<double>(width) * height;
    for (double &v : k)
        v /= n;
    // Reached only after each line was read, which is why a failure leaves co and cross untouched.
    signatures(k, ostep, estep, rows, cols, co, cross);
    return 0;
}

int polsig(const char *file, int cell, int line, int ostep, int estep, double *co, double *cross) {
    return polsigw(file, cell, line, 1, 1, ostep, estep, co, cross);
}

int getsig(double *co, double *cross, int ostep, int estep, const double *k) {
    int rows = 0, cols = 0;
    if (co == nullptr || cross == nullptr || k == nullptr || !grid_of(ostep, estep, rows, cols))
        return 1;
    Kennaugh m{};
    for (int e = 0; e < kElements; ++e) {
        if (!std::isfinite(k[e]))
            return 1;
        m[static_cast<size_t>(e)] = k[e];
    }
    signatures(m, ostep, estep, rows, cols, co, cross);
    return 0;
}

int polsig_read_lines(const char *file, int first, int count, double *out) {
    if (out == nullptr || first < 0 || count <= 0)
        return 1;
    PolFile pf;
    if (open_polfile(file, pf) != 0 || int64_t{first} + count > pf.lines)
        return 1;
    for (int64_t y = 0; y < count; ++y)
        if (read_line(pf, first + y, 0, pf.cells, nullptr, out + y * pf.cells * kElements) != 0)
            return 1;
    return 0;
}

} // extern "C"
