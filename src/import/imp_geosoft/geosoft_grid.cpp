// Geosoft binary grids: a 512-byte header and then the vectors of the grid. The file's byte
// order is the machine's when the first word (the element size) reads as 1 to 8.

#include "geosoft_grid.h"

#include "import_common.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kestrum::imp {

namespace {

constexpr uint32_t kFloatDummy = 0xF49DC5AE;             // -1.0E32 as a 4-byte real
constexpr uint64_t kDoubleDummy = 0xC693B8B5C0000000ULL; // the same widened

// Works on a local copy, so the header bytes stay unchanged and a field may start at any offset,
// such as the double at 20.
template <typename T> T field(const unsigned char *bytes, size_t at, bool swapped) {
    T value;
    unsigned char b[sizeof(T)];
    std::memcpy(b, bytes + at, sizeof b);
    if (swapped)
        std::reverse(b, b + sizeof b);
    std::memcpy(&value, b, sizeof b);
    return value;
}

// The result 1 stands for an unsupported pair and makes parse_geosoft_header refuse the file. The
// codes 2 to 9 select the case in place_geosoft_vector; size 4 with sign 2 gives 8.
int32_t cell_code(int32_t size, int32_t sign) {
    if (sign == 0)
        return size == 1 ? 2 : size == 2 ? 3 : size == 4 ? 4 : 1;
    if (sign == 1)
        return size == 1 ? 5 : size == 2 ? 6 : size == 4 ? 7 : 1;
    if (sign == 2)
        return size == 4 ? 8 : size == 8 ? 9 : 1;
    return 1;
}

} // namespace

// Returns null on success, otherwise a printf format whose arguments the caller supplies: a
// string, and for the KX message also the number. The fields read so far stay in h after a
// failure.
const char *parse_geosoft_header(const unsigned char *b, int64_t file_size, GeosoftHeader *h) {
    // Read in machine order first: an element size of 4 stored the other way round reads as
    // 67108864, which is out of range and turns swapping on.
    const int32_t first = field<int32_t>(b, 0, false);
    h->swapped = first < 1 || first > 8;
    const bool s = h->swapped;
    h->element_size = field<int32_t>(b, 0, s);
    h->sign = field<int32_t>(b, 4, s);
    h->elements = field<int32_t>(b, 8, s);
    h->vectors = field<int32_t>(b, 12, s);
    h->kx = field<int32_t>(b, 16, s);
    h->dist_cell = field<double>(b, 20, s);
    h->dist_line = field<double>(b, 28, s);
    h->x_origin = field<double>(b, 36, s);
    h->y_origin = field<double>(b, 44, s);
    h->rotation = field<double>(b, 52, s);
    h->base = field<double>(b, 60, s);
    h->multiplier = field<double>(b, 68, s);
    // A label that fills all 48 bytes has no terminator of its own, so one is added after the
    // copy.
    std::memcpy(h->label, b + 76, 48);
    h->label[48] = '\0';
    std::memcpy(h->map_number, b + 124, 16);
    h->map_number[16] = '\0';
    h->projection = field<int32_t>(b, 140, s);
    h->x_dist = field<int32_t>(b, 144, s);
    h->y_dist = field<int32_t>(b, 148, s);
    h->z_unit = field<int32_t>(b, 152, s);
    h->valid_points = field<int32_t>(b, 156, s);
    h->int_min = field<int32_t>(b, 160, s);
    h->int_max = field<int32_t>(b, 164, s);
    h->int_median = field<int32_t>(b, 168, s);
    h->int_mean = field<int32_t>(b, 172, s);
    h->variance = field<double>(b, 176, s);
    h->process_flag = field<int32_t>(b, 184, s);

    if (h->kx != 1 && h->kx != -1)
        return "%s: Incorrect KX -- %d\n";
    // With 3 vectors of 5 elements, KX 1 gives 3 lines of 5 cells and KX -1 gives 5 lines of 3
    // cells.
    const bool rows = h->kx == 1;
    h->lines = rows ? h->vectors : h->elements;
    h->cells = rows ? h->elements : h->vectors;
    h->cell_code = cell_code(h->element_size, h->sign);
    if (h->cell_code == 1)
        return "%s: Unknown celltype\n";
    // Every vector of the grid must be in the file after its header.
    if (!cells_fit(h->elements, h->vectors) ||
        int64_t{h->element_size} * h->elements * h->vectors > file_size - 512)
        return "%s: Could not read from input file\n";
    // Success means that KX is 1 or -1 and the cell code is 2 to 9, which place_geosoft_vector
    // relies on without checking.
    return nullptr;
}

// Stores vector v, counted from 0, in a grid of lines x cells floats. Swapped elements are
// reversed in place in e, so a buffer must be freshly read for each call: a second pass would turn
// the bytes back.
void place_geosoft_vector(const GeosoftHeader &h, int32_t v, unsigned char *e, float *grid) {
    const int size = h.element_size;
    if (h.swapped)
        for (int32_t i = 0; i < h.elements; ++i)
            std::reverse(e + int64_t{i} * size, e + int64_t{i + 1} * size);
    const float null = std::bit_cast<float>(kFloatDummy);
    // Storage order 1 fills the lines from the bottom up, -1 the columns, each from the bottom.
    int64_t at =
        h.kx == 1 ? int64_t{h.lines - 1 - v} * h.cells : int64_t{h.lines - 1} * h.cells + v;
    // In a grid of 3 lines by 4 cells, KX 1 puts vector 0 at 8, 9, 10, 11, and KX -1 puts vector 1
    // at 9, 5, 1.
    const int64_t step = h.kx == 1 ? 1 : -int64_t{h.cells};
    for (int32_t i = 0; i < h.elements; ++i, at += step) {
        const unsigned char *p = e + int64_t{i} * size;
        double value = 0;
        bool dummy = false;
        // Each case tests for the dummy on the stored value, before scaling could change it.
        switch (h.cell_code) {
        case 2:
            dummy = *p == 255;
            value = *p;
            break;
        case 3: {
            uint16_t x;
            std::memcpy(&x, p, 2);
            dummy = x == 65535;
            value = x;
            break;
        }
        case 4: {
            uint32_t x;
            std::memcpy(&x, p, 4);
            dummy = x == 0xFFFFFFFFu;
            value = x;
            break;
        }
        case 5: {
            int8_t x;
            std::memcpy(&x, p, 1);
            dummy = x == -127;
            value = x;
            break;
        }
        case 6: {
            int16_t x;
            std::memcpy(&x, p, 2);
            dummy = x == -32767;
            value = x;
            break;
        }
        case 7: {
            int32_t x;
            std::memcpy(&x, p, 4);
            dummy = x == kGeosoftNotAvailable;
            value = x;
            break;
        }
        case 8: {
            uint32_t x;
            std::memcpy(&x, p, 4);
            // Compared as bits, so only this exact pattern counts as a dummy.
            dummy = x == kFloatDummy;
            value = std::bit_cast<float>(x);
            break;
        }
        // Code 9, the 8-byte real, is the only one left for a parsed header.
        default: {
            uint64_t x;
            std::memcpy(&x, p, 8);
            dummy = x == kDoubleDummy;
            value = std::bit_cast<double>(x);
            break;
        }
        }
        // Every cell type ends up with the same 4-byte dummy, so the grid has a single null value;
        // scaling is skipped to keep it exact.
        if (dummy) {
            grid[at] = null;
            continue;
        }
        // Each step is rounded to a 4-byte real.
        const float scaled = to_float(to_float(value) / h.multiplier);
        // The base is added after the division: a stored 50 with multiplier 10 and base 100
        // becomes 105.
        grid[at] = to_float(scaled + h.base);
    }
}

} // namespace kestrum::imp
