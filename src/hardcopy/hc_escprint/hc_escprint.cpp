#include "hc_escprint.h"

#include "hc/planes.h"
#include "hc/switches.h"
#include "kestrum/hardcopy/ksmhe_filter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kestrum::hc {

namespace {

constexpr int kMaxDots = 5950;

constexpr char kUsage[] =
    "%s: Correct Usage is: \n%s -M <mode {A,B,C,D or E} = print mode> " HC_DITHER_GAMMA_USAGE
    "V perform vector-pass filtering\n";

struct Settings {
    int mode = 0; // A to E as 0 to 4
    int reduction = 0;
    bool vector_pass = false;
    double gamma[3] = {1.0, 1.0, 1.0};
};

// 0, or the usage's status.
int read_switches(int argc, char **argv, const Io &io, Settings &s) {
    Switches sw(argc, argv, "M:D:g:R:G:B:g:V");
    for (int c; (c = sw.next()) != -1;) {
        const char *a = Switches::arg();
        if (gamma_switch(c, a, s.gamma))
            continue;
        switch (c) {
        case 'M': {
            const int letter = a[0] | 0x20;
            if (letter >= 'a' && letter <= 'e')
                s.mode = letter - 'a';
            break;
        }
        case 'D':
            s.reduction = atoi(a);
            break;
        case 'V':
            s.vector_pass = true;
            break;
        default:
            say(io, kUsage, io.name, io.name);
            return 10;
        }
    }
    return 0;
}

// The same rule as the dither library's table, kept here for the program that has its own
// error diffusion.
void own_gamma_table(uint8_t table[256], double gamma) {
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(
            std::min(255.0, std::floor(255 * std::pow(i / 255.0, 1 / gamma) + 0.5)));
}

// Ink values (cyan, magenta, yellow) of a dot: 255 minus the channel's table entry.
void to_ink(uint32_t dot, const uint8_t tables[3][256], int16_t *ink) {
    ink[0] = static_cast<int16_t>(255 - tables[0][red_of(dot)]);
    ink[1] = static_cast<int16_t>(255 - tables[1][green_of(dot)]);
    ink[2] = static_cast<int16_t>(255 - tables[2][blue_of(dot)]);
}

int16_t round_share(float share) {
    return static_cast<int16_t>(share < 0 ? -std::floor(-share + 0.5f) : std::floor(share + 0.5f));
}

void add_share(int16_t &to, float share, bool vector_pass) {
    if (!vector_pass || (to >= 6 && to <= 249))
        to = static_cast<int16_t>(to + round_share(share));
}

void set_bit(uint8_t *plane, int32_t index) {
    plane[index / 8] |= static_cast<uint8_t>(0x80 >> (index % 8));
}

// Planes: 0 yellow, 1 magenta, 2 cyan, 3 black.
void own_dither(int direction, int16_t *current, int16_t *next, int32_t dots, int reduction,
                bool vector_pass, uint8_t *planes[4]) {
    static const float divisors[3] = {2, 3, 4};
    for (int32_t i = 1; i <= dots; ++i) {
        const int32_t d = direction > 0 ? i : dots - i + 1;
        bool on[3];
        for (int ch = 0; ch < 3; ++ch) {
            const int16_t v = current[3 * d + ch];
            on[ch] = v > 127;
            float e = on[ch] ? static_cast<float>(v - 255) : static_cast<float>(v);
            if (reduction != 0) {
                if (e > static_cast<float>(-reduction) && e < static_cast<float>(reduction))
                    e /= divisors[ch];
                const float t = static_cast<float>(6 * (-32 - reduction)),
                            u = static_cast<float>(6 * (32 - reduction));
                if (e < t || e > u)
                    e /= divisors[ch];
            }
            const float q = e / 16, w7 = 7 * q, w3 = 3 * q, w5 = 5 * q, w1 = e - (w5 + w3 + w7);
            add_share(current[3 * (d + direction) + ch], w7, vector_pass);
            add_share(next[3 * (d - direction) + ch], w3, vector_pass);
            add_share(next[3 * d + ch], w5, vector_pass);
            add_share(next[3 * (d + direction) + ch], w1, vector_pass);
        }
        if (on[0] && on[1] && on[2]) {
            set_bit(planes[3], d - 1);
        } else {
            if (on[0])
                set_bit(planes[2], d - 1);
            if (on[1])
                set_bit(planes[1], d - 1);
            if (on[2])
                set_bit(planes[0], d - 1);
        }
    }
}

void append(std::vector<uint8_t> &out, std::initializer_list<uint8_t> bytes) {
    out.insert(out.end(), bytes);
}

int esc_main(int argc, char **argv, const Io &io, bool library) {
    Settings s;
    s.mode = library ? 3 : 0;
    if (const int status = read_switches(argc, argv, io, s))
        return status;
    uint8_t tables[3][256];
    for (int ch = 0; ch < 3; ++ch)
        if (library)
            buildgamma(tables[ch], 255, s.gamma[ch]);
        else
            own_gamma_table(tables[ch], s.gamma[ch]);

    Header hd;
    if (const int status = start_stream(io, hd, kMaxDots, kAnySize); status != kOk)
        return status;
    const int32_t dots = hd.width;
    bool failed = false;
    const auto send = [&](const std::vector<uint8_t> &bytes) {
        if (!write_out(io, bytes.data(), bytes.size()))
            failed = true;
    };
    std::vector<uint8_t> out;
    const auto tenths = [](int32_t n) { return static_cast<uint8_t>(int64_t{n} * 10 / 360); };
    append(out, {0x1b,
                 0x5b,
                 0x4b,
                 0x02,
                 0x00,
                 0x00,
                 0x0f,
                 0x1b,
                 0x28,
                 0x61,
                 0x01,
                 0x00,
                 0x01,
                 0x1b,
                 0x28,
                 0x67,
                 0x03,
                 0x00,
                 tenths(hd.height),
                 0x00,
                 tenths(dots)});
    if (library)
        append(out, {0x1b, 0x28, 0x62, 0x01, 0x00, 0x01});
    append(out, {0x1b, 0x28, 0x63, 0x01, 0x00, static_cast<uint8_t>(s.mode), 0x1b, 0x28, 0x64, 0x02,
                 0x00, 0x01, 0x68});
    send(out);
    say(io, "%s: Generating output image of %d width and %d height.\n", io.name, dots, hd.height);
    const auto trailer = [&](int status) {
        send({0x0c, 0x1b, 0x28, 0x61, 0x01, 0x00, 0x00, 0x1b, 0x40});
        return failed ? 1 : status;
    };

    const auto w = static_cast<size_t>(dots);
    const size_t plane_bytes = (w + 7) / 8;
    // A line with a zero dot before it (the guard); ink lines of three values a dot with a guard
    // entry on each side.
    std::vector<uint32_t> line(w + 2, 0);
    std::vector<int16_t> current(3 * (w + 2)), next(3 * (w + 2));
    std::vector<uint8_t> planes(4 * plane_bytes), packed(2 * plane_bytes + 2);
    const auto read_into = [&](std::vector<int16_t> &ink) {
        if (!read_exact(io.in, line.data() + 1, 4 * w))
            return false;
        if (library) {
            strip_n_store(line.data(), ink.data(), tables[0], tables[1], tables[2], dots, 1);
        } else {
            for (size_t d = 0; d <= w; ++d)
                to_ink(line[d], tables, &ink[3 * d]);
        }
        ink[3 * (w + 1)] = ink[3 * (w + 1) + 1] = ink[3 * (w + 1) + 2] = 0;
        return true;
    };
    if (!read_into(current)) {
        say(io, "%s: Unable to read first scan line \n", io.name);
        return trailer(kShortLine);
    }
    int direction = 1;
    static const char letters[4] = {'Y', 'M', 'C', 'K'};
    for (int32_t y = 1; y < hd.height; ++y) {
        if (!read_into(next)) {
            say(io, "%s: Unable to read scan line #%d.\n", io.name, y);
            return trailer(kShortLine);
        }
        uint8_t *p[4] = {&planes[0], &planes[plane_bytes], &planes[2 * plane_bytes],
                         &planes[3 * plane_bytes]};
        if (library) {
            dither_scanline(direction, current.data(), next.data(), dots, p[2], p[1], p[0], p[3],
                            nullptr, s.reduction, s.vector_pass, 1, 0, 127, 0);
        } else {
            std::fill(planes.begin(), planes.end(), 0);
            own_dither(direction, current.data(), next.data(), dots, s.reduction, s.vector_pass, p);
        }
        out.clear();
        for (int k = 0; k < 4; ++k) {
            const uint8_t *data = p[k];
            size_t n = plane_bytes;
            if (library) {
                n = esc_compress_plane(p[k], plane_bytes, packed.data());
                data = packed.data();
            }
            append(out, {0x1b, 0x28, 0x41, static_cast<uint8_t>((n + 1) >> 8),
                         static_cast<uint8_t>(n + 1), static_cast<uint8_t>(letters[k])});
            out.insert(out.end(), data, data + n);
            if (k < 3)
                out.push_back(0x0d);
            else
                append(out, {0x1b, 0x28, 0x65, 0x02, 0x00, 0x00, 0x01});
        }
        send(out);
        current.swap(next);
        direction = -direction;
    }
    const long long total = 4LL * dots * hd.height;
    say(io, "%s: A total of %lld bytes (%lldK) of input was processed.\n", io.name, total,
        total / 1024);
    return trailer(kOk);
}

} // namespace

size_t esc_compress_plane(const uint8_t *p, size_t size, uint8_t *out) {
    size_t n = 0;
    const auto literal = [&](size_t from, size_t to) { put_literal(p, from, to, out, n); };
    size_t pending = 0; // start of the literal run not yet written
    for (size_t i = 0; i < size;) {
        if (i + 1 < size && p[i + 1] == p[i]) {
            literal(pending, i);
            size_t run = 2;
            while (i + run < size && p[i + run] == p[i])
                ++run;
            const uint8_t b = p[i];
            i += run;
            for (; run > 128; run -= 128) {
                out[n++] = 0x81;
                out[n++] = b;
            }
            out[n++] = static_cast<uint8_t>(1 - static_cast<int>(run)); // 00 for a single byte
            out[n++] = b;
            pending = i;
        } else {
            ++i;
        }
    }
    literal(pending, size);
    return n;
}

int hc_escprint_main(int argc, char **argv, const Io &io) {
    return esc_main(argc, argv, io, false);
}

int hc_escprint3_main(int argc, char **argv, const Io &io) {
    return esc_main(argc, argv, io, true);
}

} // namespace kestrum::hc
