// The hardcopy filter stream: its header and scan lines read from standard input, and each line
// dithered to one byte of ink bits per dot by a threshold, an ordered matrix or error diffusion
// that allows for the ink that spreads beyond a dot (dot gain).
#include "filter_stream.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Order matrices: value k is the k-th dot to be inked.
const uint8_t kOrder2_3[9] = {8, 4, 9, 3, 1, 5, 7, 2, 6};
// Each matrix must hold every number from 1 to its cell count once, because build_thresholds looks
// for the cell whose number equals the current step. In the pattern 2 matrices low numbers touch,
// so the inked dots grow as one cluster.
const uint8_t kOrder2_5[25] = {12, 25, 16, 18, 10, 24, 2,  7,  4,  19, 15, 6, 1,
                               9,  14, 23, 5,  8,  3,  20, 11, 22, 17, 21, 13};
const uint8_t kOrder2_7[49] = {47, 43, 34, 35, 36, 37, 48, 44, 22, 20, 12, 16, 33, 38, 23, 21, 6,
                               5,  7,  15, 27, 24, 17, 4,  1,  8,  13, 28, 25, 18, 3,  2,  9,  14,
                               39, 45, 26, 11, 10, 19, 32, 40, 46, 42, 29, 30, 31, 41, 49};
const uint8_t kOrder3_3[9] = {4, 6, 9, 8, 1, 3, 2, 7, 5};
// Here 1 and 2 do not touch, so the first inked dots lie apart instead of forming a cluster.
const uint8_t kOrder3_5[25] = {16, 6,  15, 3,  20, 12, 25, 9,  19, 4,  24, 10, 1,
                               11, 21, 2,  18, 13, 22, 8,  17, 5,  23, 7,  14};
const uint8_t kOrder3_7[49] = {7,  39, 20, 12, 9,  25, 22, 38, 14, 40, 32, 47, 4,  33, 16, 49, 3,
                               21, 13, 48, 30, 45, 26, 23, 1,  46, 18, 8,  37, 5,  31, 44, 17, 36,
                               29, 11, 41, 19, 2,  28, 6,  34, 42, 10, 27, 43, 15, 35, 24};

// The result is a flat list of rows, to be indexed with the same size that was passed in. A size
// other than 3 or 5 selects the 7 by 7 matrix.
const uint8_t *order_matrix(int pattern, int size) {
    if (pattern == 2)
        return size == 3 ? kOrder2_3 : size == 5 ? kOrder2_5 : kOrder2_7;
    return size == 3 ? kOrder3_3 : size == 5 ? kOrder3_5 : kOrder3_7;
}

FILE *err_stream() {
    FILE *f = ksm_ReturnStdErr();
    return f ? f : stderr;
}

// Reads exactly n bytes, repeating partial reads; false at the end of the stream or on an error.
bool read_exact(int fd, void *buffer, size_t n) {
    auto *p = static_cast<uint8_t *>(buffer);
    while (n > 0) {
        const ssize_t r = read(fd, p, n);
        // A read interrupted by a signal before it got any data is simply tried again.
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Each byte is widened to unsigned before the shift, so a high top byte does not overflow a signed
// int. Bytes 80 02 00 00 in hexadecimal give 640. A set top bit yields a negative number, which
// the header check rejects.
int32_t le32(const uint8_t *p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

// For each step i, works out how much of the cell is dark once dots 1 to i are inked, spread
// included, and stores that as the threshold of dot i. With size 3, pattern 2 and the default
// pixel size, the first dot covers 1 + 4 * 0.1426 = 1.5703 of 9 cells, so its threshold is 44. The
// gains must be set before this runs.
void build_thresholds(ksmhe_filter_state *s, int n) {
    const uint8_t *order = order_matrix(s->pattern, n);
    const double cells = n * n;
    if (s->verbosity > 2)
        fprintf(err_stream(),
                "Gamma correction table for a matrix dither (size = %d)\nCount  Value "
                "     Dither\n",
                n);
    for (int i = 1; i <= n * n; ++i) {
        double coverage = 0;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                if (order[r * n + c] > i)
                    continue;
                coverage += 1;
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc) {
                        if (!dr && !dc)
                            continue;
                        // The matrix is tiled over the page, so a neighbour beyond one edge is the
                        // cell at the opposite edge.
                        const int nr = (r + dr + n) % n, nc = (c + dc + n) % n;
                        // Spread counts only where it falls on a dot not yet inked; an inked
                        // neighbour is already dark.
                        if (order[nr * n + nc] > i)
                            coverage += (dr && dc) ? s->corner_gain : s->side_gain;
                    }
            }
        // A bare cell beside several inked dots is counted once for each of them, so the sum can
        // exceed the whole area. The cap keeps the threshold at 255 or less.
        if (coverage > cells)
            coverage = cells;
        const int t = static_cast<int>(coverage / cells * 255);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                if (order[r * n + c] == i)
                    s->threshold[r][c] = static_cast<uint8_t>(t);
        if (s->verbosity > 2)
            fprintf(err_stream(), "%d      %lf   %d\n", i, coverage, t);
    }
}

// Error diffusion with dot gain (patterns 4 and 5) of one line.
void diffuse(ksmhe_filter_state *s) {
    const int w = s->width;
    const double S = s->side_gain, C = s->corner_gain;
    for (int ch = 0; ch < 3; ++ch) {
        const uint8_t bit = static_cast<uint8_t>(1 << ch);
        const int shift = ch == 0 ? 16 : ch == 1 ? 8 : 0;
        int32_t carried = 0;
        int32_t *row = s->errors[ch];
        int32_t *next = s->next_errors[ch];
        for (int x = 0; x < w; ++x) {
            const int value = static_cast<int>((s->line[x] >> shift) & 0xFF);
            // d is wanted ink, not brightness: white adds 0 and black adds 255.
            int32_t d = carried + row[x] + 255 - value;
            // f is the area an inked dot would darken, in dots. It starts at 1 and grows for each
            // neighbour already decided and left bare: the one to the left and the three above.
            // Dots to the right and below are still unknown and add nothing.
            double f = 1;
            if (x > 0) {
                f = (s->output[x - 1] & bit) ? 1 : S + 1;
                if (!(s->previous_bits[x - 1] & bit))
                    f += C;
            }
            if (!(s->previous_bits[x] & bit))
                f += S;
            // Past the right edge the missing neighbour counts as bare, while at x = 0 the missing
            // left neighbours add nothing.
            if (x + 1 >= w || !(s->previous_bits[x + 1] & bit))
                f += C;
            // With a side gain of 0.1426, no corner gain and bare neighbours, level is 327. A
            // first black dot has d = 255 and stays bare; in pattern 4 it carries 127, so a black
            // dot after it reaches 382 and is inked, leaving 55.
            const auto level = static_cast<int32_t>(f * 255);
            if (d >= level) {
                s->output[x] |= bit;
                d -= level;
            }
            if (s->pattern == 5) {
                // The division drops fractions, but the dot to the right receives everything the
                // other three do not, so no error is lost to rounding. For d = 160 the shares are
                // 10, 50 and 30, with 70 carried.
                const int32_t a = d / 16, b = 5 * d / 16, c = 3 * d / 16;
                next[x] += a; // next-line rows are offset by one: index x + 1 is dot x
                next[x + 1] += b;
                next[x + 2] += c;
                carried = d - (a + b + c);
            } else {
                // Pattern 4 splits the error between the dot below and the dot to the right. The
                // slot for x has already been read, so it can be reused for the next line. An odd
                // 55 becomes 28 below and 27 carried.
                row[x] = (d + 1) / 2;
                carried = d / 2;
            }
        }
    }
    // This waits until all three channels are done, because they share the bytes of output and
    // each still needs the old line's bits.
    memcpy(s->previous_bits, s->output, static_cast<size_t>(w));
    if (s->pattern == 5)
        for (int ch = 0; ch < 3; ++ch) {
            // Skipping the first entry turns index x + 1 back into dot x. Shares that fell off
            // either edge stay behind in the two end entries and are dropped by the clearing
            // below, which is needed because the next line adds to these rows.
            memcpy(s->errors[ch], s->next_errors[ch] + 1, sizeof(int32_t) * static_cast<size_t>(w));
            memset(s->next_errors[ch], 0, sizeof(int32_t) * static_cast<size_t>(w + 2));
        }
}

} // namespace

namespace hardcopy {

// Settings left at 0 take their defaults, and bad ones are reported and replaced; only a missing
// or invalid header makes this fail, with 2. That return comes before any buffer is allocated. On
// success the stream stands at the first scan line.
int filter_init_from(int fd, int argc, char **argv, ksmhe_filter_state *s) {
    // Later messages print this pointer, so argv[0] must stay valid as long as the state is in
    // use.
    s->program = argc > 0 && argv && argv[0] ? argv[0] : "ksmhe filter";
    FILE *err = err_stream();
    if (s->pattern == 0)
        s->pattern = 4;
    if (s->dpi == 0)
        s->dpi = 300;
    if (s->pixel_size == 0)
        s->pixel_size = 1.414;
    if (s->pattern < 1 || s->pattern > 5) {
        fprintf(err, "ksmhe filter: Invalid dither pattern set using -p switch. Using default.\n");
        s->pattern = 4;
    }
    const bool matrix = s->pattern == 2 || s->pattern == 3;
    // This has to be tested before a default size is filled in below, or the message would appear
    // for users who set no size.
    if (s->dither_size != 0 && !matrix)
        fprintf(err, "ksmhe filter: Dither size set but will be ignored as it is not used for "
                     "this dither pattern\n");
    if (s->dither_size != 3 && s->dither_size != 5 && s->dither_size != 7) {
        if (s->dither_size != 0)
            fprintf(err, "ksmhe filter: Invalid dither size set. Must be one of 3, 5 or 7. Using "
                         "default.\n");
        // The size follows the resolution: 300 or 400 dpi gives 5, and 401 gives 7.
        s->dither_size = s->dpi < 150 ? 3 : s->dpi <= 400 ? 5 : 7;
    }
    if (s->verbosity > 1 && matrix)
        fprintf(err, "ksmhe filter: Dither size has been set to %d\n", s->dither_size);
    if (s->pixel_size < 0.5 || s->pixel_size > 3.0) {
        fprintf(err,
                "ksmhe filter: Unreasonable pixel size of %lf set with the -g switch\nUse a number "
                "between 1.414 and 2.0. Larger numbers result in brighter images\nThe pixel size "
                "has been reset to a default of 1.414\n",
                s->pixel_size);
        s->pixel_size = 1.414;
    }
    const double r = s->pixel_size / 2;
    // The inked dot is taken as a circle of diameter pixel_size on a square of side 1, and gain is
    // the area by which it exceeds the square. The default 1.414 gives about 0.570.
    const double gain = M_PI * r * r - 1;
    if (gain < 0.001) {
        s->side_gain = s->corner_gain = 0;
    } else {
        // What the corners do not take is shared equally among the four sides, so four sides and
        // four corners add up to gain. At 1.414 the corners get nothing and each side about
        // 0.1426; at 2.0 a corner gets about 0.086 and a side about 0.45.
        s->corner_gain = (r - 0.707) * (r - 0.707);
        s->side_gain = (gain - 4 * s->corner_gain) / 4;
    }
    if (s->verbosity)
        fprintf(err,
                "ksmhe filter: pixel ink bleed dot gain is %lf.\nSide pixel gain is %lf. Corner "
                "pixel gain is %lf\n",
                gain, s->side_gain, s->corner_gain);
    uint8_t header[8];
    if (!read_exact(fd, header, sizeof header)) {
        fprintf(err, "%s: Unable to find header info.\n", s->program);
        return 2;
    }
    s->width = le32(header);
    s->height = le32(header + 4);
    // The size comes from the input, so it is checked before any buffer is sized from it.
    if (s->width < 1 || s->width > 32767 || s->height < 1 || s->height > 32767) {
        fprintf(err, "%s: Invalid image size of %d width and %d height in the header.\n",
                s->program, s->width, s->height);
        return 2;
    }
    if (s->verbosity)
        fprintf(err, "%s: Generating output image of %d width and %d height.\n", s->program,
                s->width, s->height);
    const auto w = static_cast<size_t>(s->width);
    s->line = static_cast<uint32_t *>(malloc_array_or_die(w, sizeof(uint32_t)));
    s->output = static_cast<uint8_t *>(malloc_or_die(w));
    // Only error diffusion looks back at the line before, so the other patterns get none of these
    // buffers.
    if (s->pattern == 4 || s->pattern == 5) {
        s->previous_bits = static_cast<uint8_t *>(malloc_or_die(w));
        for (int ch = 0; ch < 3; ++ch) {
            s->errors[ch] = static_cast<int32_t *>(malloc_array_or_die(w, sizeof(int32_t)));
            // Pattern 5 gathers the next line's error apart from the row it is reading. The two
            // extra entries catch shares that fall past the left and right edges.
            if (s->pattern == 5)
                s->next_errors[ch] =
                    static_cast<int32_t *>(malloc_array_or_die(w + 2, sizeof(int32_t)));
        }
    }
    if (matrix)
        build_thresholds(s, s->dither_size);
    return 0;
}

// Call this once per scan line after a successful filter_init_from. A short read returns 1 and
// leaves output and line_counter as they were; the message counts lines from 1.
int filter_line_from(int fd, ksmhe_filter_state *s) {
    const auto w = static_cast<size_t>(s->width);
    if (!s->line || !read_exact(fd, s->line, w * 4)) {
        fprintf(err_stream(), "%s: Unable to read scan line #%d.\n", s->program,
                s->line_counter + 1);
        return 1;
    }
    // The pixels arrive in the machine's order, which is little-endian here.
    for (size_t x = 0; x < w; ++x)
        s->line[x] = static_cast<uint32_t>(le32(reinterpret_cast<const uint8_t *>(&s->line[x])));
    // Every pattern only adds bits to output, so ink from the previous line would otherwise
    // remain.
    memset(s->output, 0, w);
    switch (s->pattern) {
    // A channel value of 128 or less is inked. Red sets bit 0, green bit 1 and blue bit 2, as in
    // the other patterns.
    case 1:
        for (size_t x = 0; x < w; ++x)
            for (int ch = 0; ch < 3; ++ch)
                if (((s->line[x] >> (16 - 8 * ch)) & 0xFF) <= 128)
                    s->output[x] |= static_cast<uint8_t>(1 << ch);
        break;
    case 2:
    case 3: {
        const int n = s->dither_size;
        for (size_t x = 0; x < w; ++x) {
            // Line and dot numbers wrap at n, which repeats the matrix across and down the page.
            const int t = s->threshold[s->line_counter % n][x % static_cast<size_t>(n)];
            // The channel is inverted to wanted ink. Black gives 255 and reaches every threshold;
            // white gives 0 and reaches none, as even the first dot of a 7 by 7 matrix has a
            // threshold of at least 5.
            for (int ch = 0; ch < 3; ++ch)
                if (255 - static_cast<int>((s->line[x] >> (16 - 8 * ch)) & 0xFF) >= t)
                    s->output[x] |= static_cast<uint8_t>(1 << ch);
        }
        break;
    }
    // filter_init_from lets only patterns 1 to 5 through, so this handles 4 and 5.
    default:
        diffuse(s);
        break;
    }
    // The count also picks the matrix row, so it must advance once for each line dithered.
    ++s->line_counter;
    return 0;
}

} // namespace hardcopy

extern "C" {

int ksmhe_filter_init(int argc, char **argv, ksmhe_filter_state *state) {
    return hardcopy::filter_init_from(ksm_ReturnStdInFd(), argc, argv, state);
}

int ksmhe_filter_line(ksmhe_filter_state *state) {
    return hardcopy::filter_line_from(ksm_ReturnStdInFd(), state);
}

// Releases the buffers but not the state itself, which stays with the caller.
void ksmhe_filter_free(ksmhe_filter_state *s) {
    if (!s)
        return;
    safe_free(s->line);
    safe_free(s->output);
    safe_free(s->previous_bits);
    for (int ch = 0; ch < 3; ++ch) {
        safe_free(s->errors[ch]);
        safe_free(s->next_errors[ch]);
        s->errors[ch] = s->next_errors[ch] = nullptr;
    }
    // With line null, a later call to filter_line_from reports an error instead of reading into
    // freed memory.
    s->line = nullptr;
    s->output = s->previous_bits = nullptr;
}

} // extern "C"
