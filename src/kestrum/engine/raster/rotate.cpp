// Quarter-turn rotation of streamed raster images, in memory or through tiles in mapped files.
#include "kestrum/engine/rotate.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/free_space.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/text.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Cell copies of a fixed size, so that the compiler turns each into one load and store.
template <size_t N> void copy_cell(uint8_t *dst, size_t di, const uint8_t *src, size_t si) {
    std::memcpy(dst + di * N, src + si * N, N);
}

// A square of K x K cells turned in registers: src points at input row y, cell x (rows
// src_row bytes apart); dst at output row width - 1 - x, cell y, with the rows of the following
// input cells dst_row bytes before it. K is 1 where no vector form is written.
template <size_t N> struct Square {
    static constexpr int32_t K = 1;
    static void turn(uint8_t *dst, ptrdiff_t, const uint8_t *src, size_t) {
        std::memcpy(dst, src, N);
    }
};

#if defined(__SSE2__)
// Transposes 8 x 8 one-byte cells in three rounds of interleaving: bytes, then pairs, then fours.
// Storing the columns at descending output rows turns the transpose into a quarter turn.
template <> struct Square<1> {
    static constexpr int32_t K = 8;
    static void turn(uint8_t *dst, ptrdiff_t dst_row, const uint8_t *src, size_t src_row) {
        __m128i r[8];
        // Each load takes exactly 8 bytes, the width of the square; a 16-byte load could run past
        // the end of the last input row.
        for (int i = 0; i < 8; ++i)
            r[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src + i * src_row));
        const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpacklo_epi8(r[2], r[3]);
        const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]), a3 = _mm_unpacklo_epi8(r[6], r[7]);
        // b0 has cells 0 to 3 and b1 cells 4 to 7, each as a run of four bytes from rows 0 to 3;
        // b2 and b3 have the same for rows 4 to 7.
        const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
        const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
        const __m128i c[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2),
                              _mm_unpacklo_epi32(b1, b3), _mm_unpackhi_epi32(b1, b3)};
        // c[j] carries input column 2j in its low half and 2j + 1 in its high half. For j = 1
        // these are columns 2 and 3, which go two and three output rows before dst.
        for (int j = 0; j < 4; ++j) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(dst - 2 * j * dst_row), c[j]);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(dst - (2 * j + 1) * dst_row),
                             _mm_unpackhi_epi64(c[j], c[j]));
        }
    }
};

// Here an input row of 8 two-byte cells fills a register, so rows 0 to 3 and rows 4 to 7 are
// interleaved apart and their halves joined at the store.
template <> struct Square<2> {
    static constexpr int32_t K = 8;
    static void turn(uint8_t *dst, ptrdiff_t dst_row, const uint8_t *src, size_t src_row) {
        __m128i r[8];
        for (int i = 0; i < 8; ++i)
            r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i * src_row));
        __m128i a[8], b[8];
        for (int i = 0; i < 4; ++i) {
            a[2 * i] = _mm_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
            a[2 * i + 1] = _mm_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
        }
        // h picks the upper or lower four rows. Within a half, b[4h + j] holds input columns 2j
        // and 2j + 1: b[1] has columns 2 and 3 of rows 0 to 3, b[5] the same columns of rows 4 to
        // 7.
        for (int h = 0; h < 2; ++h)
            for (int i = 0; i < 2; ++i) {
                b[4 * h + 2 * i] = _mm_unpacklo_epi32(a[4 * h + i], a[4 * h + i + 2]);
                b[4 * h + 2 * i + 1] = _mm_unpackhi_epi32(a[4 * h + i], a[4 * h + i + 2]);
            }
        for (int j = 0; j < 4; ++j) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst - 2 * j * dst_row),
                             _mm_unpacklo_epi64(b[j], b[j + 4]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst - (2 * j + 1) * dst_row),
                             _mm_unpackhi_epi64(b[j], b[j + 4]));
        }
    }
};

// Two rounds suffice for 4 x 4 cells: a0 and a2 hold input columns 0 and 1, a1 and a3 columns 2
// and 3. Loads and stores are unaligned because row strides need not be multiples of 16 bytes.
template <> struct Square<4> {
    static constexpr int32_t K = 4;
    static void turn(uint8_t *dst, ptrdiff_t dst_row, const uint8_t *src, size_t src_row) {
        const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
        const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + src_row));
        const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 2 * src_row));
        const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 3 * src_row));
        const __m128i a0 = _mm_unpacklo_epi32(r0, r1), a1 = _mm_unpackhi_epi32(r0, r1);
        const __m128i a2 = _mm_unpacklo_epi32(r2, r3), a3 = _mm_unpackhi_epi32(r2, r3);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_unpacklo_epi64(a0, a2));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst - dst_row), _mm_unpackhi_epi64(a0, a2));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst - 2 * dst_row),
                         _mm_unpacklo_epi64(a1, a3));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst - 3 * dst_row),
                         _mm_unpackhi_epi64(a1, a3));
    }
};

// Two cells fill a register, so one round is enough: the low halves of both rows form input column
// 0, the high halves column 1.
template <> struct Square<8> {
    static constexpr int32_t K = 2;
    static void turn(uint8_t *dst, ptrdiff_t dst_row, const uint8_t *src, size_t src_row) {
        const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
        const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + src_row));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_unpacklo_epi64(r0, r1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst - dst_row), _mm_unpackhi_epi64(r0, r1));
    }
};
#endif

// Turns a block of `height` input rows of `width` cells (rows src_stride cells apart) into
// dst, whose rows are dst_stride cells apart: input row y, cell x goes to row (width - 1 - x),
// cell y. Square sub-blocks keep both the reads and the writes within the cache; inside them
// squares of cells are turned in registers, the cells left over at the edges one by one.
template <size_t N>
void turn_block(uint8_t *dst, size_t dst_stride, const uint8_t *src, size_t src_stride,
                int32_t width, int32_t height) {
    // A multiple of each K in use (1, 2, 4 and 8), so cells are left over just in the last
    // sub-block of an axis.
    constexpr int32_t kBlock = 64;
    constexpr int32_t K = Square<N>::K;
    const size_t src_row = src_stride * N;
    // Signed, because Square::turn steps backwards from dst: input cell x + 1 lands one output row
    // before cell x.
    const auto dst_row = static_cast<ptrdiff_t>(dst_stride * N);
    for (int32_t x0 = 0; x0 < width; x0 += kBlock) {
        const int32_t x1 = std::min(width, x0 + kBlock);
        // End of the whole squares on this axis. With width = 100 and K = 8 the second sub-block
        // runs from 64 to 100, xk is 64 + 36 / 8 * 8 = 96, and cells 96 to 99 are left to the edge
        // loop.
        const int32_t xk = x0 + (x1 - x0) / K * K;
        for (int32_t y0 = 0; y0 < height; y0 += kBlock) {
            const int32_t y1 = std::min(height, y0 + kBlock);
            const int32_t yk = y0 + (y1 - y0) / K * K;
            for (int32_t x = x0; x < xk; x += K) {
                // This is the last output row the square writes. Its first is width - x - K, which
                // is at least 0 because x + K <= xk.
                uint8_t *row = dst + static_cast<size_t>(width - 1 - x) * dst_stride * N;
                for (int32_t y = y0; y < yk; y += K)
                    Square<N>::turn(row + static_cast<size_t>(y) * N, dst_row,
                                    src + static_cast<size_t>(y) * src_row + x * N, src_row);
            }
            // The edges: the rows below the last whole square, then the cells right of it.
            for (int32_t x = x0; x < x1; ++x) {
                const size_t row = static_cast<size_t>(width - 1 - x) * dst_stride;
                // Columns that had squares resume at yk, the others start at y0, so each cell is
                // written exactly once.
                for (int32_t y = x < xk ? yk : y0; y < y1; ++y)
                    copy_cell<N>(dst, row + y, src, static_cast<size_t>(y) * src_stride + x);
            }
        }
    }
}

// Chooses the instance of turn_block at run time. The 8-byte form is the default, which holds
// because ksm_rotate_open refuses sizes other than 1, 2, 4 and 8. dst and src must not overlap.
void turn(int32_t cell_size, uint8_t *dst, size_t dst_stride, const uint8_t *src, size_t src_stride,
          int32_t width, int32_t height) {
    switch (cell_size) {
    case 1:
        return turn_block<1>(dst, dst_stride, src, src_stride, width, height);
    case 2:
        return turn_block<2>(dst, dst_stride, src, src_stride, width, height);
    case 4:
        return turn_block<4>(dst, dst_stride, src, src_stride, width, height);
    default:
        return turn_block<8>(dst, dst_stride, src, src_stride, width, height);
    }
}

void rotate_progress(const KsmRotate *h, bool running, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
void rotate_progress(const KsmRotate *h, bool running, const char *format, ...) {
    if (!h->progress)
        return;
    va_list ap;
    va_start(ap, format);
    std::string text = kestrum::text::vformat_text(format, ap);
    va_end(ap);
    std::FILE *err = ksm_ReturnStdErr();
    const char *name = progname ? progname : "kestrum";
    // A running message ends in a carriage return, so the next one overwrites it, and the padding
    // to 40 columns wipes the tail of a longer predecessor. Other messages bring their own newline
    // in the format.
    if (running)
        std::fprintf(err, "%s: %-40s\r", name, text.c_str());
    else
        std::fprintf(err, "%s: %s", name, text.c_str());
    std::fflush(err);
}

// The short column comes first, not last. Output lines start from the right edge of the input, so
// a short output tile row can occur just at the bottom, and read_from_tiles finds its row by plain
// division. For 10 cells and a tile of 4 the widths are 2, 4 and 4.
int32_t tile_width(const KsmRotate *h, int32_t column) {
    const int32_t rest = h->in_cells % h->tile;
    return column == 0 && rest != 0 ? rest : h->tile;
}

// The short row comes last here, because input lines keep their order as output columns: 9 lines
// with a tile of 4 give heights 4, 4 and 1.
int32_t tile_height(const KsmRotate *h, int32_t row) {
    const int32_t rest = h->in_lines % h->tile;
    return row == h->down - 1 && rest != 0 ? rest : h->tile;
}

// The first input cell of tile column `column`: the first column holds the line's remainder.
int32_t column_start(const KsmRotate *h, int32_t column) {
    return column == 0 ? 0 : tile_width(h, 0) + (column - 1) * h->tile;
}

KsmRotateTile &tile_at(KsmRotate *h, int32_t row, int32_t column) {
    return h->by_input[static_cast<size_t>(row) * h->across + column];
}

// Maps the file of one tile, naming it on first use. The name outlives the mapping: build_tiles
// creates and fills the file, and read_from_tiles maps the same name again with create false.
// After a failed mapping mapped is 0 but the name stays, so delete_tile skips the unmapping and
// still unlinks the file.
int map_tile(KsmRotate *h, KsmRotateTile &t, bool create, int32_t row, int32_t column) {
    rotate_progress(h, true, "Mapping tile %ld,%ld.", static_cast<long>(row),
                    static_cast<long>(column));
    if (t.name == nullptr) {
        t.name = KSM_tempname(nullptr, "ksm_rotate_");
        if (t.name == nullptr)
            return kss_error::internal_error("Cannot create a temporary tile file");
    }
    t.fd = INVALID_FMAP_FD;
    char *error = nullptr;
    t.view = ksm_fmap(t.name, create ? "xc" : "", static_cast<uint32_t>(h->tile_bytes), 0, &t.fd,
                      &error);
    if (t.view == nullptr) {
        int code = kss_error::internal_error(error ? error : t.name);
        safe_free(error);
        return code;
    }
    t.mapped = 1;
    return 0;
}

int unmap_tile(KsmRotate *h, KsmRotateTile &t, int32_t row, int32_t column) {
    if (!t.mapped)
        return 0;
    rotate_progress(h, true, "Unmapping tile %ld,%ld.", static_cast<long>(row),
                    static_cast<long>(column));
    char *error = nullptr;
    // Cleared before the call, so a failed unmapping is not tried again when delete_tile or
    // rotate_free_handle comes to this tile.
    t.mapped = 0;
    int ok = ksm_funmap(t.view, static_cast<uint32_t>(h->tile_bytes), &t.fd, 0, &error);
    t.view = nullptr;
    t.fd = INVALID_FMAP_FD;
    if (!ok) {
        int code = kss_error::internal_error(error ? error : t.name);
        safe_free(error);
        return code;
    }
    return 0;
}

// A second call finds mapped at 0 and no name and does nothing, which lets rotate_free_handle
// sweep the whole table, whatever read_from_tiles has already deleted. The result of the unmapping
// is ignored.
void delete_tile(KsmRotate *h, KsmRotateTile &t, int32_t row, int32_t column) {
    unmap_tile(h, t, row, column);
    if (t.name) {
        unlink(t.name);
        safe_free(t.name);
        t.name = nullptr;
    }
}

// Reads the next input line into buf; 0 or error 13.
int read_line(KsmRotate *h, uint8_t *buf) {
    // read_func counts in cells, not bytes. A count short of a full line is an error; the rest is
    // not asked for.
    const int32_t got = h->read_func(h->read_arg, buf, h->in_cells);
    if (got == 0)
        return kss_error::read_error("broken pipe");
    if (got != h->in_cells)
        return kss_error::read_error("read_func() failed");
    return 0;
}

// Mode 0: the whole image rotated into one block of out_lines rows of out_cells cells.
int build_in_memory(KsmRotate *h) {
    rotate_progress(h, false, "Reading and rotating input image.\n");
    const size_t cs = h->cell_size;
    // Lines are gathered in groups of 64, the height of turn_block's sub-blocks, so that whole
    // squares can be turned; single lines would go cell by cell through the output rows.
    constexpr int32_t kGroup = 64;
    uint8_t *lines =
        static_cast<uint8_t *>(malloc_array_or_die(static_cast<size_t>(h->in_cells) * kGroup, cs));
    int result = 0;
    for (int32_t l0 = 0; l0 < h->in_lines && result == 0; l0 += kGroup) {
        const int32_t count = std::min(kGroup, h->in_lines - l0);
        for (int32_t i = 0; i < count && result == 0; ++i) {
            rotate_progress(h, true, "Reading line %ld.", static_cast<long>(l0 + i));
            result = read_line(h, lines + static_cast<size_t>(i) * h->in_cells * cs);
        }
        // Input line l becomes output column l.
        if (result == 0)
            turn(h->cell_size, h->memory_tile + l0 * cs, h->out_cells, lines, h->in_cells,
                 h->in_cells, count);
    }
    safe_free(lines);
    return result;
}

// Modes 1 and 2: each input tile row is read into its mapped tiles, each tile rotated through
// the scratch tile and unmapped.
int build_tiles(KsmRotate *h) {
    rotate_progress(h, false, "Reading and rotating input image.\n");
    const size_t cs = h->cell_size;
    const size_t t = h->tile;
    uint8_t *line = static_cast<uint8_t *>(malloc_array_or_die(h->in_cells, cs));
    int result = 0;
    int32_t line_number = 0;
    for (int32_t row = 0; row < h->down && result == 0; ++row) {
        // Each input tile row is unmapped before the next is mapped, so at most `across` tiles are
        // mapped at once.
        for (int32_t col = 0; col < h->across && result == 0; ++col)
            result = map_tile(h, tile_at(h, row, col), true, row, col);
        const int32_t height = tile_height(h, row);
        for (int32_t y = 0; y < height && result == 0; ++y) {
            rotate_progress(h, true, "Reading line %ld.", static_cast<long>(line_number++));
            result = read_line(h, line);
            // Cuts the line into its tile columns. Rows inside a tile are t cells apart even in a
            // narrow tile, so the tile files share one layout and size.
            for (int32_t col = 0; col < h->across && result == 0; ++col) {
                KsmRotateTile &tile = tile_at(h, row, col);
                std::memcpy(static_cast<uint8_t *>(tile.view) + y * t * cs,
                            line + column_start(h, col) * cs, tile.width * cs);
            }
        }
        if (result != 0)
            break;
        rotate_progress(h, true, "Rotating tiles row %ld.", static_cast<long>(row));
        for (int32_t col = 0; col < h->across && result == 0; ++col) {
            KsmRotateTile &tile = tile_at(h, row, col);
            uint8_t *view = static_cast<uint8_t *>(tile.view);
            // The turn cannot work in place, hence the scratch tile. Width and height change
            // places: the result has tile.width rows, still t cells apart, and that many are
            // copied back.
            turn(h->cell_size, h->scratch, t, view, t, tile.width, tile.height);
            std::memcpy(view, h->scratch, tile.width * t * cs);
            result = unmap_tile(h, tile, row, col);
        }
    }
    safe_free(line);
    return result;
}

// Copies output line next_line from the tiles of output tile row r, mapping that row on its first
// line and deleting the row before it. This relies on next_line advancing by one per call; a
// skipped first line would leave the row unmapped.
int read_from_tiles(KsmRotate *h, uint8_t *out, int32_t cells) {
    const size_t cs = h->cell_size;
    const int32_t n = h->next_line;
    const int32_t r = n / h->tile;
    KsmRotateTile **row = h->by_output + static_cast<size_t>(r) * h->down;
    if (n % h->tile == 0) {
        if (r > 0) {
            KsmRotateTile **previous = row - h->down;
            for (int32_t i = 0; i < h->down; ++i)
                delete_tile(h, *previous[i], i, h->across - r);
        }
        rotate_progress(h, true, "Outputting tiles row %ld.", static_cast<long>(r));
        for (int32_t i = 0; i < h->down; ++i) {
            int result = map_tile(h, *row[i], false, i, h->across - 1 - r);
            if (result != 0)
                return result;
        }
    }
    rotate_progress(h, true, "Outputting line %ld.", static_cast<long>(n));
    // Start of the line within each rotated tile: for n = 9 and a tile of 4 it is row 1, hence 4
    // cells in.
    const size_t offset = static_cast<size_t>(h->tile) * (n % h->tile) * cs;
    int32_t written = 0;
    // Joins one piece per tile: heights 4, 4 and 1 with cells = 6 yield pieces of 4 and 2, and the
    // third tile is not read.
    for (int32_t i = 0; i < h->down && written < cells; ++i) {
        const int32_t count = std::min(row[i]->height, cells - written);
        std::memcpy(out + written * cs, static_cast<uint8_t *>(row[i]->view) + offset, count * cs);
        written += count;
    }
    // No later line will clear this tile row, so its files go here, without waiting for the handle
    // to be closed.
    if (n == h->out_lines - 1)
        for (int32_t i = 0; i < h->down; ++i)
            delete_tile(h, *row[i], i, h->across - 1 - r);
    return 0;
}

// The image turned in memory: every byte of it is written before it is read, so it is not
// cleared first, and it is asked for in huge pages, which spare the turn most of its page
// faults and address translations.
uint8_t *image_block(size_t bytes) {
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    (void)madvise(p, bytes, MADV_HUGEPAGE); // a hint: without it the block has small pages

    return static_cast<uint8_t *>(p);
}

size_t image_bytes(const KsmRotate *h) {
    // Each factor is widened first, since 65536 cells by 65536 lines already exceed 32 bits.
    // Allocation and munmap both take their length from here and so agree.
    return static_cast<size_t>(h->in_cells) * static_cast<size_t>(h->in_lines) *
           static_cast<size_t>(h->cell_size);
}

// Also serves the failure paths of ksm_rotate_open, where the zeroed handle shows which parts
// exist. The tiles go first, as their names are kept in by_input, and the handle last, as
// image_bytes reads its dimensions.
void rotate_free_handle(KsmRotate *h) {
    if (h->by_input) {
        for (int32_t row = 0; row < h->down; ++row)
            for (int32_t col = 0; col < h->across; ++col)
                delete_tile(h, tile_at(h, row, col), row, col);
    }
    safe_free(h->by_input);
    safe_free(h->by_output);
    safe_free(h->scratch);
    if (h->memory_tile)
        munmap(h->memory_tile, image_bytes(h));
    safe_free(h);
}

} // namespace

namespace {
// An image of 100000 x 100000 cells with a tile size of 64 would need 1563 x 1563 = 2442969 tiles,
// more than these 1048576, and is refused.
constexpr int64_t kMaxTiles = int64_t{1} << 20;
} // namespace

extern "C" {

// Checks the request, chooses between memory and tile files, and prepares the handle; no input is
// read yet. *handle is filled in as the last step, so it stays null after a failure.
int ksm_rotate_open(KsmRotate **handle, int32_t in_cells, int32_t in_lines, int32_t cell_size,
                    KsmRotateReadFn read_func, void *read_arg, int32_t tile_size, void *value1,
                    void *value2, int32_t file_mode_2, int32_t progress_switch) {
    if (handle == nullptr)
        return kss_error::internal_error("No handle for the rotation");
    *handle = nullptr;
    const char *tmp = getenv("KSMTMP");
    if (tmp == nullptr || *tmp == '\0')
        return kss_error::internal_error("$KSMTMP not set");
    if (in_cells <= 0 || in_lines <= 0 || tile_size <= 0 || read_func == nullptr ||
        (cell_size != 1 && cell_size != 2 && cell_size != 4 && cell_size != 8))
        return kss_error::internal_error("Invalid image, cell or tile size for rotation");
    // Rounds up, in 64 bits so that the sum cannot overflow: 10 cells with a tile of 4 give 13 / 4
    // = 3 columns.
    const int32_t across =
        static_cast<int32_t>((static_cast<int64_t>(in_cells) + tile_size - 1) / tile_size);
    const int32_t down =
        static_cast<int32_t>((static_cast<int64_t>(in_lines) + tile_size - 1) / tile_size);
    // Size of a full tile, which short edge tiles take up too. Four-byte cells with a tile size of
    // 32768 give 4294967296 bytes, one more than the limit for file tiles below; two-byte cells
    // give half of that and pass.
    const uint64_t tile_bytes =
        static_cast<uint64_t>(cell_size) * static_cast<uint64_t>(tile_size) * tile_size;
    const bool in_memory = across == 1 && down == 1;
    // The tile table holds an entry (and each tile a file) per tile: a count beyond the cap
    // (tiles far smaller than the image, or an image beyond any disk) is refused before any
    // memory is taken for it.
    if (static_cast<int64_t>(across) * down > kMaxTiles)
        return kss_error::internal_error("Too many tiles for rotation: choose a larger tile size");
    // A tile is one mapping, whose size is a 32-bit count.
    if (!in_memory && tile_bytes > 0xFFFFFFFFull)
        return kss_error::internal_error("Rotation tile too large");

    KsmRotate *h = static_cast<KsmRotate *>(malloc_or_die(sizeof(KsmRotate)));
    std::memset(h, 0, sizeof *h);
    h->in_cells = in_cells;
    h->in_lines = in_lines;
    h->out_cells = in_lines;
    h->out_lines = in_cells;
    h->cell_size = cell_size;
    h->read_func = read_func;
    h->read_arg = read_arg;
    h->tile = tile_size;
    h->value1 = value1;
    h->value2 = value2;
    h->tile_bytes = tile_bytes;
    h->across = across;
    h->down = down;
    h->progress = progress_switch;
    h->mode = in_memory ? 0 : file_mode_2 ? 2 : 1;
    if (in_memory) {
        rotate_progress(h, false, "Single tile memory rotate.\n");
        h->memory_tile = image_block(image_bytes(h));
        if (h->memory_tile == nullptr) {
            rotate_free_handle(h);
            return kss_error::internal_error("Not enough memory to rotate the image");
        }
        *handle = h;
        return 0;
    }
    rotate_progress(h, false, "Multi-tile file rotate.\n");
    const size_t count = static_cast<size_t>(across) * down;
    h->by_input = static_cast<KsmRotateTile *>(malloc_array_or_die(count, sizeof(KsmRotateTile)));
    std::memset(h->by_input, 0, count * sizeof(KsmRotateTile));
    h->by_output =
        static_cast<KsmRotateTile **>(malloc_array_or_die(count, sizeof(KsmRotateTile *)));
    for (int32_t row = 0; row < down; ++row) {
        for (int32_t col = 0; col < across; ++col) {
            // With 3 columns and 2 rows, the tile in row 1 of column 2 goes to by_output entry (3
            // - 1 - 2) * 2 + 1 = 1, and the one in row 1 of column 0 to entry 5.
            KsmRotateTile &t = tile_at(h, row, col);
            t.fd = INVALID_FMAP_FD;
            t.width = tile_width(h, col);
            t.height = tile_height(h, row);
            // Output tile row r lists input tile column across - 1 - r, top to bottom.
            h->by_output[static_cast<size_t>(across - 1 - col) * down + row] = &t;
        }
    }
    // The free space of the directory that the tile files go to.
    KsmRotateTile &first = tile_at(h, 0, 0);
    // Naming the first tile now tells where the files will go; map_tile later finds this name and
    // keeps it.
    first.name = KSM_tempname(nullptr, "ksm_rotate_");
    if (first.name == nullptr) {
        rotate_free_handle(h);
        return kss_error::internal_error("Cannot create a temporary tile file");
    }
    std::string directory(first.name);
    directory.erase(directory.find_last_of('/'));
    uint64_t free_blocks = 0, block_bytes = 0;
    if (ksm_statfs(directory.c_str(), &free_blocks, &block_bytes) != 0) {
        rotate_free_handle(h);
        return KSS_ERR_STATFS_FAILED;
    }
    const double available = static_cast<double>(free_blocks) * static_cast<double>(block_bytes);
    // Counts full tiles because each file has tile_bytes: 10 x 9 one-byte cells with a tile of 4
    // need 9 * 16 = 144 bytes, not 90. Both products are taken in double, where they cannot wrap.
    const double required = static_cast<double>(count) * static_cast<double>(tile_bytes);
    if (available < required) {
        int code = kss_error::internal_error(
            kestrum::text::format_text(
                "Not enough space in %s for temp files: %.0lf bytes available, %.0lf "
                "bytes required",
                directory.c_str(), available, required)
                .c_str());
        rotate_free_handle(h);
        return code;
    }
    h->scratch = static_cast<uint8_t *>(malloc_or_die(tile_bytes));
    *handle = h;
    return 0;
}

int ksm_rotate_read(KsmRotate *h, void *out, int32_t out_cells) {
    if (h == nullptr)
        return kss_error::internal_error("No rotation handle");
    // An error sticks: the input has already advanced, so a retry could not rebuild the image.
    if (h->failure != 0)
        return h->failure;
    if (h->next_line >= h->out_lines)
        return 0;
    // A narrower buffer gets the start of the line, a negative count gets nothing, and a larger
    // one no more than out_cells cells.
    const int32_t cells = std::min(std::max(out_cells, 0), h->out_cells);
    uint8_t *dst = static_cast<uint8_t *>(out);
    int result = 0;
    switch (h->mode) {
    case 0:
        if (!h->built)
            result = build_in_memory(h);
        if (result == 0)
            std::memcpy(dst,
                        h->memory_tile +
                            static_cast<size_t>(h->next_line) * h->out_cells * h->cell_size,
                        static_cast<size_t>(cells) * h->cell_size);
        break;
    case 1:
    case 2:
        if (!h->built)
            result = build_tiles(h);
        if (result == 0) {
            h->built = 1;
            result = read_from_tiles(h, dst, cells);
        }
        break;
    default:
        std::fprintf(ksm_ReturnStdErr(), "%s: Invalid rotation algorithm\n",
                     progname ? progname : "kestrum");
        return 0;
    }
    if (result != 0) {
        h->failure = result;
        return result;
    }
    h->built = 1;
    // Advances after a successful copy, as read_from_tiles derives its tile row and offset from
    // it.
    h->next_line += 1;
    return 0;
}

// May come before all lines are read; the remaining tile files are then deleted here. A null
// handle is accepted.
int ksm_rotate_close(KsmRotate *h) {
    if (h != nullptr)
        rotate_free_handle(h);
    return 0;
}

} // extern "C"
