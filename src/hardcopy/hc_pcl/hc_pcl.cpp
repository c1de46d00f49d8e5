/*
 * Screens image lines to one-bit dots and sends them in the command forms of four devices. The
 * four filters share one course: start_stream checks the input and fills the header, a preamble
 * may go out, LineReader calls back for the lines, and a closing part follows. Dots come from
 * comparing a colour or grey value with ordered_threshold, a lower value giving ink. Output
 * remembers a failed write while the filter goes on, and its end method turns that into the exit
 * status.
 */
#include "hc_pcl.h"

#include "hc/planes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace kestrum::hc {

namespace {

// Holds 8, 24, 40 and so on to 248, once each. Value 0 lies below them all and gives solid ink,
// 248 and above gives none, and 128 lies below eight of the sixteen, so half the dots print.
constexpr uint8_t kMatrix[16] = {8,  136, 40, 168, 200, 72,  232, 104,
                                 56, 184, 24, 152, 248, 120, 216, 88};

// A filter's output: every write through the write helper; a failed one is remembered.
class Output {
  public:
    // Keeps a reference, so the Io must outlive this object.
    explicit Output(const Io &io) : io_(io) {}
    void send(const void *data, size_t n) {
        if (!write_out(io_, data, n))
            failed_ = true;
    }
    void send(const std::string &s) { send(s.data(), s.size()); }
    // The status to end with: 1 after a failed write, else `status`.
    int end(int status) const { return failed_ ? 1 : status; }

  private:
    const Io &io_;
    bool failed_ = false;
};

std::string bytes(std::initializer_list<uint8_t> b) {
    return {b.begin(), b.end()};
}

int escprint2(const Io &io) {
    constexpr int kMaxDots = 2414;
    Header hd;
    if (const int status = start_stream(io, hd, kMaxDots, kAnySize); status != kOk)
        return status;
    Output out(io);
    out.send(bytes({0x1b, 0x23, 0x24, 0x31}));
    const size_t n = plane_size(hd.width);
    // Indexed by 4 * row + plane, which yields the character '0' + row + 4 * plane. Row 2 of the
    // magenta plane (1) reads entry 9, '6'.
    static const char codes[] = "048<159=26:>37;?";
    // The size goes with kMaxDots: 2414 dots at eight a byte fill 302 bytes. Raise one and the
    // other must follow.
    uint8_t planes[4][302]; // black, magenta, yellow, cyan
    int row = 0;
    LineReader lines(io, hd);
    const int status = lines.each([&](const uint32_t *px, int32_t y) {
        memset(planes, 0, sizeof planes);
        for (int32_t x = 0; x < hd.width; ++x) {
            const uint8_t t = ordered_threshold(x, y);
            // One threshold serves all three colours, so a grey dot passes all three tests or none
            // and prints in black ink alone.
            const bool cyan = red_of(px[x]) < t, magenta = green_of(px[x]) < t,
                       yellow = blue_of(px[x]) < t;
            if (cyan && magenta && yellow) {
                set_dot(planes[0], static_cast<size_t>(x));
            } else {
                if (magenta)
                    set_dot(planes[1], static_cast<size_t>(x));
                if (yellow)
                    set_dot(planes[2], static_cast<size_t>(x));
                if (cyan)
                    set_dot(planes[3], static_cast<size_t>(x));
            }
        }
        std::string record;
        for (int p = 0; p < 4; ++p) {
            char head[16];
            // The byte count always has at least three digits: 38 bytes on row 0, black, gives ESC
            // I0038.
            snprintf(head, sizeof head, "\033I%c%03d", codes[4 * row + p], static_cast<int>(n));
            record += head;
            record.append(reinterpret_cast<const char *>(planes[p]), n);
        }
        // After the fourth line the group is closed and the row codes start again.
        if (++row > 3) {
            row = 0;
            record += bytes({0x1b, 0x41});
        }
        out.send(record);
    });
    // Opens with the group-closing pair again, so that a last group of fewer than four lines is
    // closed too: 6 lines leave two in it.
    out.send(bytes({0x1b, 0x41, 0x1b, 0x23, 0x2a, 0x30, 0x0c}));
    return out.end(status);
}

int print5(const Io &io) {
    constexpr int kSlots = 101, kPlane = 432;
    Header hd;
    if (const int status = start_stream(io, hd, 2750, 3500, HeaderText::Unable, SizeText::Values);
        status != kOk)
        return status;
    Output out(io);
    // Slots of three planes: magenta, yellow, cyan.
    std::vector<uint8_t> ring(static_cast<size_t>(kSlots) * 3 * kPlane, 0);
    const auto plane = [&](int slot, int colour) {
        return &ring[(static_cast<size_t>(slot) * 3 + static_cast<size_t>(colour)) * kPlane];
    };
    int write_at = 100, magenta_at = 100, yellow_at = 50, cyan_at = 0;
    std::vector<uint8_t> record(3 * kPlane);
    const auto line = [&](const uint32_t *px, int32_t y) {
        // The slot still holds the line of 101 calls ago, and set_dot is used here just to add
        // dots.
        memset(plane(write_at, 0), 0, 3 * kPlane);
        for (int32_t x = 0; x < hd.width; ++x) {
            const uint8_t t = ordered_threshold(x, y);
            if (green_of(px[x]) < t)
                set_dot(plane(write_at, 0), static_cast<size_t>(x));
            if (blue_of(px[x]) < t)
                set_dot(plane(write_at, 1), static_cast<size_t>(x));
            if (red_of(px[x]) < t)
                set_dot(plane(write_at, 2), static_cast<size_t>(x));
        }
        memcpy(&record[0], plane(magenta_at, 0), kPlane);
        memcpy(&record[kPlane], plane(yellow_at, 1), kPlane);
        memcpy(&record[2 * kPlane], plane(cyan_at, 2), kPlane);
        out.send(record.data(), record.size());
        for (int *i : {&write_at, &magenta_at, &yellow_at, &cyan_at})
            *i = (*i + 1) % kSlots;
    };
    LineReader lines(io, hd);
    const int status = lines.each(line);
    // White lines push the delayed yellow and cyan out.
    const std::vector<uint32_t> white(static_cast<size_t>(hd.width), 0x00ffffff);
    // The last image line's cyan leaves on the hundredth white line. White (255) is above the
    // highest threshold, so these lines add no dots.
    for (int k = 0; k < 100; ++k)
        line(white.data(), hd.height + k);
    return out.end(status);
}

int pcl(const Io &io) {
    Header hd;
    if (const int status = start_stream(io, hd, 4500, kAnySize, HeaderText::UnableRead);
        status != kOk)
        return status;
    Output out(io);
    const size_t n = plane_size(hd.width);
    // Ends raster graphics left open, sets 300 dpi, the row width and uncompressed rows, then
    // starts raster graphics at the left margin.
    out.send("\033*rB\033*t300R\033*r" + std::to_string(hd.width) + "S\033*b0M\033*r0A");
    const std::string command = "\033*b" + std::to_string(n) + "W";
    std::string record(command.size() + n, '\0');
    memcpy(record.data(), command.data(), command.size());
    // Points into record behind the fixed command, so record must not be resized while lines are
    // read.
    auto *plane = reinterpret_cast<uint8_t *>(record.data() + command.size());
    LineReader lines(io, hd);
    const int status = lines.each([&](const uint32_t *px, int32_t y) {
        memset(plane, 0, n);
        for (int32_t x = 0; x < hd.width; ++x) {
            // The lowest bit of the height value selects the fixed threshold.
            const uint8_t t = (px[x] & 0x01000000u) ? 129 : ordered_threshold(x, y);
            // With the fixed threshold grey 128 prints and 129 does not, whatever the dot's
            // position.
            if (grey_of(px[x]) < t)
                set_dot(plane, static_cast<size_t>(x));
        }
        out.send(record);
    });
    out.send("\033*rB\f");
    return out.end(status);
}

// A number argument read as "%d"; false when it is missing or not a number.
bool number_argument(int argc, char **argv, int i, int *value) {
    return i < argc && sscanf(argv[i], "%d", value) == 1;
}

// Low byte first, keeping the low 16 bits: 520 becomes 08 02.
void put_word(std::string &s, int64_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}

int plotter(int argc, char **argv, const Io &io) {
    // The plot width must give a record length that its 16-bit word can carry.
    constexpr int kMaxPlotDots = 8 * (65535 - 8);
    int width = 0, start = 0;
    if (!number_argument(argc, argv, 1, &width) || !number_argument(argc, argv, 2, &start) ||
        width < 1 || width > kMaxPlotDots) {
        say(io, "%s: Usage: %s plot_width start_number\n", io.name, io.name);
        return 10;
    }
    Header hd;
    if (const int status = start_stream(io, hd, 32766, kAnySize); status != kOk)
        return status;
    Output out(io);
    // Rounded up to whole bytes: 2401 dots take 301.
    const int64_t b = (int64_t{width} + 7) / 8;
    std::string head =
        bytes({0x18, 0x01, 0x00, 0x00, 0x18, 0x02, 0x00, 0x00, 0x18, 0x02, 0x24, 0x00, 0xc0, 0x22});
    head += "IDKSM-Versatec version - 1.0!!!!@@";
    out.send(head);
    std::string record;
    try {
        record.reserve(static_cast<size_t>(b) + 14);
    } catch (const std::bad_alloc &) {
        say(io, "Can't get memory for output\n");
        return 1;
    }
    std::vector<uint8_t> line(static_cast<size_t>(b));
    LineReader lines(io, hd);
    const int status = lines.each([&](const uint32_t *px, int32_t y) {
        std::fill(line.begin(), line.end(), 0);
        // A wider image is cut at the plot's edge; a narrower one leaves the rest of the line
        // blank.
        const int64_t dots = std::min<int64_t>(hd.width, 8 * b);
        for (int64_t x = 0; x < dots; ++x)
            if (grey_of(px[x]) < ordered_threshold(x, y))
                set_dot(line.data(), static_cast<size_t>(x));
        const auto data = reinterpret_cast<const char *>(line.data());
        if (y == 0) {
            record = bytes({0x18, 0x02});
            // Counts what follows: four words and b data bytes. At the widest plot, 524216 dots, b
            // is 65527 and this reaches 65535.
            put_word(record, b + 8);
            record += bytes({0x82, 0x00});
            put_word(record, start);
            put_word(record, b);
            put_word(record, b);
            record.append(data, line.size());
            out.send(record);
        }
        record = bytes({0x18, 0x02});
        // Counts the length word below and the b data bytes.
        put_word(record, b + 2);
        put_word(record, b);
        record.append(data, line.size());
        out.send(record);
    });
    out.send(bytes(
        {0x18, 0x02, 0x06, 0x00, 0xff, 0xff, 0xcc, 0x02, 0x0c, 0x00, 0x18, 0x03, 0x00, 0x00}));
    return out.end(status);
}

} // namespace

// x picks a group of four entries and y one within it: x = 1, y = 2 reads entry 6, 232. Neither
// may be negative, since % would then give a negative index.
uint8_t ordered_threshold(int64_t x, int64_t y) {
    return kMatrix[(y % 4) + 4 * (x % 4)];
}

int hc_escprint2_main(int, char **, const Io &io) {
    return escprint2(io);
}

int hc_print5_main(int, char **, const Io &io) {
    return print5(io);
}

int hc_pcl_main(int, char **, const Io &io) {
    return pcl(io);
}

int hc_plotter_main(int argc, char **argv, const Io &io) {
    return plotter(argc, argv, io);
}

} // namespace kestrum::hc
