// The HP RTL half of the plot writer: raster set-up, rows in the shortest of the four
// compressions, the general row entry with its scaler and ordered dither, and the raster's end.

#include "hpgl2/rtl_encode.h"
#include "writer_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrum::hpgl2::HPGL2_VARIANT {

namespace {

// An alias into the shared writer state, so assigning Raster{} to it in hpb_raster_begin and
// hpb_raster_end resets the state that every function here reads.
Raster &R = g.raster;

// As put for each byte: the writer's block filled and sent whenever it is full.
void put_bytes(const uint8_t *data, size_t count) {
    // Each pass copies what still fits in the block. The block is sent the moment it fills, so a
    // new pass has room and n is at least 1.
    while (count > 0) {
        const size_t n = std::min(count, static_cast<size_t>(kBlock - g.fill));
        memcpy(g.buffer + g.fill, data, n);
        g.fill += static_cast<int>(n);
        data += n;
        count -= n;
        if (g.fill == kBlock)
            write_buffer();
    }
}

// ESC "*b" [method "m"] count letter, then the bytes.
void write_encoded(const rtl::Choice &c, char letter) {
    char text[48];
    // The method stays in force on the device, so it is sent only when it changes. With method 0
    // current, a 12-byte PackBits row goes out as ESC*b2m12W, and a second one as ESC*b12W.
    if (c.method == R.current_method)
        snprintf(text, sizeof text, "\033*b%zu%c", c.count, letter);
    else
        snprintf(text, sizeof text, "\033*b%dm%zu%c", c.method, c.count, letter);
    R.current_method = c.method;
    hpb_raw(text);
    put_bytes(c.data, c.count);
}

// Maps i to 255 * (i / 255) ^ (1 / gamma), rounded. With gamma 2, entry 64 becomes 128. A gamma of
// 0 counts as 1.
void build_i2d(float gamma) {
    const double g_ = gamma == 0 ? 1.0 : gamma;
    R.i2d[0] = 0;
    for (int i = 1; i < 256; ++i)
        R.i2d[i] = static_cast<uint8_t>(
            std::min(255.0, std::trunc(255 * std::pow(i / 255.0, 1 / g_) + 0.5)));
}

void write_output_row(uint8_t *row) {
    const int w = R.out_width;
    if (!R.colour)
        for (int j = 0; j < w; ++j) {
            uint8_t *p = row + 3 * j;
            // The weights 2, 5 and 1 add up to 8, so an equal triple keeps its value, while 255,
            // 0, 0 becomes 63.
            const uint8_t grey = static_cast<uint8_t>((2 * p[0] + 5 * p[1] + p[2]) / 8);
            p[0] = p[1] = p[2] = grey;
        }
    if (kJob) {
        memcpy(R.rgb.data(), row, 3 * static_cast<size_t>(w));
        hpb_raster_row_rgb();
        return;
    }
    // Bits are only ever set below, so the dots of the previous row must be cleared first.
    for (auto &plane : R.planes)
        std::fill(plane.begin(), plane.end(), 0);
    const int size = R.matrix_size;
    const uint8_t *thresholds = R.matrix.data() + (R.rows_written % size) * size;
    for (int j = 0; j < w; ++j) {
        const uint8_t t = thresholds[j % size];
        // A dot is set where the value lies below its threshold: 255 never sets one, and darker
        // values set more. Dot 10 is mask 0x20 of byte 1.
        for (int c = 0; c < 3; ++c)
            if (row[3 * j + c] < t)
                R.planes[c][j / 8] |= static_cast<uint8_t>(0x80 >> (j % 8));
    }
    ++R.rows_written;
    hpb_raster_row_planes();
}

} // namespace

// The checks come before the state is reset, so a call that returns 97, 98 or 99 leaves an earlier
// raster untouched. If rasters are not allowed it returns 0 and sends nothing.
int hpb_raster_begin(double x, double y, double height, double width, int resolution, int rows,
                     int pixels, int bits, int colour, double gamma, const uint8_t *methods,
                     int no_negative_motion) {
    x = std::max(x, 0.0);
    y = std::max(y, 0.0);
    if (!g.raster_allowed)
        return 0;
    if (rows <= 0 || pixels <= 0) {
        say("bad no. of rows or pixels/row specified!\n");
        return 99;
    }
    if (bits != 1 && bits != 3 && bits != 8 && bits != 24) {
        say("Input must be either 1, 3, 8, or 24 bits/pixel.\n");
        return 98;
    }
    if (!methods) {
        say("no compression modes designated.\n");
        return 97;
    }
    if (bits == 1 || bits == 8)
        colour = 0;
    R = Raster{};
    R.bits = bits;
    R.width = pixels;
    R.colour = colour > 0;
    // Method 0 needs no flag. The job variant enables the other three whatever the flags say, yet
    // still requires a non-null pointer.
    for (int m = 1; m < 4; ++m)
        R.enabled[m] = kJob || methods[m] != 0;

    // Brings the size to inches, so that resolution * size gives output dots: with units 40, a
    // height of 297 becomes about 11.69. x and y are not converted.
    switch (g.units) {
    case 1:
        height *= 0.000984252;
        width *= 0.000984252;
        break;
    case 40:
        height *= 0.03937008;
        width *= 0.03937008;
        break;
    case 400:
        height *= 0.39370078;
        width *= 0.39370078;
        break;
    case 1016:
        break;
    default:
        say("Error: unknown plotter units. Units defaulted to inches\n");
    }
    float vertical = 1, horizontal = 1;
    // 1500 rows over 10 inches at 300 dots per inch give a factor of 2. Unless both sizes are
    // positive the factors stay 1 and dots map one to one.
    if (height > 0 && width > 0) {
        vertical = static_cast<float>(resolution * height / rows);
        horizontal = static_cast<float>(resolution * width / pixels);
    }
    if (!(vertical == vertical && horizontal == horizontal)) // no resolution and no size
        vertical = horizontal = 1;
    R.scaling = vertical != 1 || horizontal != 1;
    // A factor beyond 256 output dots a dot would only build rows nobody can print.
    vertical = std::clamp(vertical, 0.0f, 256.0f);
    horizontal = std::clamp(horizontal, 0.0f, 256.0f);
    // The factors are kept as 16.16 fixed point, 1.5 being 98304. The products below need 64 bits,
    // since a wide row times a large factor overflows 32.
    R.vertical = static_cast<int32_t>(vertical * 65536);
    R.horizontal = static_cast<int32_t>(horizontal * 65536);
    if (R.scaling) {
        R.out_width = static_cast<int>(static_cast<int64_t>(pixels) * R.horizontal / 65536);
        R.out_rows = static_cast<int>(static_cast<int64_t>(rows) * R.vertical / 65536);
    } else {
        R.out_width = pixels;
        R.out_rows = rows;
    }
    R.gamma = gamma >= 0 ? static_cast<float>(gamma) : 0;
    R.gamma_flag = R.gamma != 1.0f && R.gamma != 0;
    const size_t ow = static_cast<size_t>(R.out_width);
    // The job variant takes three bytes a dot, the other one bit a dot in each plane, rounded up:
    // 1001 dots need 126 bytes and are announced as 1008.
    R.row_size = kJob ? 3 * ow : (ow + 7) / 8;

    hpb_move(x, y, 0, 0);
    hpb_pe_end();
    hpb_raw("\033%1A");
    // This announces six data bytes, so the put_bytes call must follow with exactly six and
    // nothing in between.
    hpb_raw("\033*v6W");
    const uint8_t configure[2][6] = {{0, static_cast<uint8_t>(R.colour ? 3 : 1), 8, 8, 8, 8},
                                     {0, 0, static_cast<uint8_t>(R.colour ? 3 : 1), 8, 8, 8}};
    put_bytes(configure[kJob ? 0 : 1], 6);
    char text[48];
    snprintf(text, sizeof text, "\033*r%zuS", kJob ? ow : (ow + 7) / 8 * 8);
    hpb_raw(text);
    if (no_negative_motion == 1)
        hpb_raw("\033&a1N");
    snprintf(text, sizeof text, "\033*t%dR", resolution);
    hpb_raw(text);
    if (kJob)
        hpb_raw("\033*t13J");
    hpb_raw("\033*r1A");

    if (R.gamma_flag)
        build_i2d(R.gamma);
    R.matrix.assign(kDitherMatrix16, kDitherMatrix16 + 256);
    // Gamma is applied to the thresholds instead of to every dot: each becomes the smallest k
    // whose i2d entry reaches it. With gamma 2, threshold 128 becomes 64, so comparing a raw value
    // with 64 equals comparing its corrected value with 128.
    if (R.gamma_flag)
        for (auto &v : R.matrix) {
            int k = 1;
            while (k < 255 && R.i2d[k] < v)
                ++k;
            v = static_cast<uint8_t>(k);
        }
    const size_t capacity = rtl::encoded_capacity(R.row_size);
    R.tmp_row.assign(3 * static_cast<size_t>(pixels), 0);
    R.out_row.assign(capacity, 0);
    // The seeds start as zeros, the row against which the first delta row is encoded.
    for (auto &s : R.seed)
        s.assign(R.row_size, 0);
    R.seed_rgb.assign(R.row_size, 0);
    // When shrinking, rows are merged by minimum, so the buffer must start at 255.
    R.scaled.assign(3 * ow, R.vertical < 65536 ? 255 : 0);
    R.line.assign(R.scaling ? 3 * ow : 0, 0);
    for (auto &p : R.planes)
        p.assign(kJob ? 0 : R.row_size, 0);
    R.rgb.assign(kJob ? R.row_size : 0, 0);
    R.active = true;
    return 0;
}

// The caller fills this buffer, then calls hpb_raster_row_rgb. Beginning or ending a raster
// replaces the buffer, so the pointer must be fetched again.
uint8_t *hpb_rgb_row() {
    return R.rgb.data();
}

// Planes are numbered from 1 here, but from 0 in R.planes.
uint8_t *hpb_plane_row(int plane) {
    return plane >= 1 && plane <= 3 ? R.planes[plane - 1].data() : nullptr;
}

void hpb_raster_row_rgb() {
    if (!R.active || !kJob)
        return;
    const rtl::Choice c = rtl::choose_method(R.rgb.data(), R.seed_rgb.data(), R.row_size, R.enabled,
                                             R.current_method, R.out_row.data());
    write_encoded(c, 'W');
    // The seed follows every row, whichever method won, because a later delta row refers to the
    // row just sent.
    if (R.enabled[3])
        std::copy(R.rgb.begin(), R.rgb.end(), R.seed_rgb.begin());
}

void hpb_raster_row_planes() {
    if (!R.active || kJob)
        return;
    // V sends a plane and stays on the row, W sends the last plane and moves on. The planes share
    // out_row, so each must be written before the next is encoded.
    for (int p = 0; p < 3; ++p) {
        const rtl::Choice c = rtl::choose_method(R.planes[p].data(), R.seed[p].data(), R.row_size,
                                                 R.enabled, R.current_method, R.out_row.data());
        write_encoded(c, p < 2 ? 'V' : 'W');
    }
    if (R.enabled[3])
        for (int p = 0; p < 3; ++p)
            std::copy(R.planes[p].begin(), R.planes[p].end(), R.seed[p].begin());
}

int rasrow(const uint8_t *row) {
    if (!row) {
        say("Error: NULL pointer passed to rasrow.\n");
        return 55;
    }
    if (!g.raster_allowed || !R.active)
        return 0;
    const int w = R.width;
    uint8_t *t = R.tmp_row.data();
    // Input of 3 bits a dot is three whole bit planes one after another, each padded to a full
    // byte.
    const size_t plane_bytes = (static_cast<size_t>(w) + 7) / 8;
    const auto bit = [](const uint8_t *plane, int i) -> uint8_t {
        return (plane[i / 8] & (0x80 >> (i % 8))) ? 255 : 0;
    };
    for (int i = 0; i < w; ++i) {
        uint8_t *p = t + 3 * i;
        switch (R.bits) {
        case 24:
            memcpy(p, row + 3 * i, 3);
            break;
        case 8:
            p[0] = p[1] = p[2] = row[i];
            break;
        case 3:
            for (int c = 0; c < 3; ++c)
                p[c] = bit(row + c * plane_bytes, i);
            break;
        default:
            p[0] = p[1] = p[2] = bit(row, i);
        }
    }
    if (!R.scaling) {
        write_output_row(t);
        return 0;
    }
    // Horizontally: each input dot adds the factor; every whole unit passed emits the darkest
    // value of the dots since the last emission (the dot itself when enlarging).
    std::vector<uint8_t> &line = R.line;
    // With factor 0.5, dots 10, 200, 30, 40 become 10, 30. With factor 2.5, the dots are repeated
    // 2, 3, 2, 3 times.
    int32_t acc = 0;
    int o = 0;
    uint8_t darkest[3] = {255, 255, 255};
    for (int i = 0; i < w; ++i) {
        for (int c = 0; c < 3; ++c)
            darkest[c] = std::min(darkest[c], t[3 * i + c]);
        acc += R.horizontal;
        bool emitted = false;
        for (; acc >= 65536; acc -= 65536, emitted = true)
            if (o < R.out_width)
                memcpy(line.data() + 3 * o++, darkest, 3);
        if (emitted)
            darkest[0] = darkest[1] = darkest[2] = 255;
    }
    uint8_t *scaled = R.scaled.data();
    const size_t bytes = 3 * static_cast<size_t>(R.out_width);
    // This remainder lives on between calls: at factor 1.5, successive input rows are written
    // once, twice, once, twice.
    R.vertical_acc += R.vertical;
    if (R.vertical >= 65536) {
        for (; R.vertical_acc >= 65536; R.vertical_acc -= 65536) {
            memcpy(scaled, line.data(), bytes);
            write_output_row(scaled);
        }
        return 0;
    }
    // At factor 0.5 two input rows merge into one output row, keeping the darker value of each
    // byte. A last group that never reaches a whole unit is not written, which agrees with
    // out_rows.
    for (size_t k = 0; k < bytes; ++k)
        scaled[k] = std::min(scaled[k], line[k]);
    if (R.vertical_acc >= 65536) {
        R.vertical_acc -= 65536;
        write_output_row(scaled);
        std::fill(R.scaled.begin(), R.scaled.end(), 255);
    }
    return 0;
}

// Leaves raster mode and returns to HP-GL/2; the job variant also ejects the page, resets the
// printer and closes the PJL job. Output sizes must be read before this call, as it resets them.
void hpb_raster_end() {
    if (!g.raster_allowed)
        return;
    hpb_raw("\n\033*rC");
    hpb_raw("\033%0B;");
    if (kJob) {
        hpb_raw("PG;");
        hpb_raw("\033E");
        hpb_raw("\033%-12345X@PJL EOJ");
    }
    R = Raster{};
}

int hpb_raster_output_width() {
    return R.out_width;
}

int hpb_raster_output_rows() {
    return R.out_rows;
}

// Once a raster has begun, this is its own copy with gamma worked in, valid until the next begin
// or end; otherwise it is the built-in matrix.
const uint8_t *hpb_dither_matrix(int *size) {
    *size = R.matrix_size;
    return R.matrix.empty() ? kDitherMatrix16 : R.matrix.data();
}

} // namespace kestrum::hpgl2::HPGL2_VARIANT
