#pragma once
// What every filter of the hardcopy stream shares. The engine writes an 8-byte header (dots
// across, dots down: 32-bit integers in the machine's order) and then dots down lines of dots
// across 32-bit pixels 0xHHRRGGBB (H the height value, which filters ignore). A filter reads the
// header, checks both sizes against its own limits before it allocates anything, converts line
// by line and ends with 0; 1 for a short header, 2 for sizes outside its limits, 3 for a line
// that cannot be read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <vector>

namespace kestrum::hc {

// Where a filter reads, writes and reports; a program's main fills it from its standard streams,
// tests and fuzz targets from descriptors of their own.
struct Io {
    int in = 0;
    int out = 1;
    FILE *err = stderr;
    const char *name = "hc"; // argument 0, the head of every message
};

enum Status { kOk = 0, kShortHeader = 1, kBadSize = 2, kShortLine = 3 };

constexpr int64_t kAnySize = INT32_MAX;

// The wording of a filter's header and size messages.
enum class HeaderText {
    Unable,     // "%s: Unable to header info.\n"
    UnableRead, // "%s: Unable to read header info.\n"
    FromKsmhe,  // "%s: Unable to read header info from ksmhe\n"
    ErrorFrom,  // "%s: ERROR: Unable to read header info from ksmhe\n"
};
enum class SizeText {
    Plain,       // "%s: Bad width or height info.\n"
    Values,      // "%s: Bad width (%d) or height (%d) info.\n"
    Or,          // "%s: Bad width or height info (%d or %d).\n"
    ErrorValues, // "%s: ERROR: Bad width (%d) or height (%d) info.\n"
};

struct Header {
    int32_t width = 0;
    int32_t height = 0;
};

void say(const Io &io, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Reads the 8 header bytes (repeating short reads). False at end of input before 8 bytes.
bool read_header(const Io &io, Header &header);
// Reads the header and checks 1 <= width <= max_width, 1 <= height <= max_height, printing the
// message in the filter's wording: kOk, kShortHeader or kBadSize.
int start_stream(const Io &io, Header &header, int64_t max_width, int64_t max_height,
                 HeaderText header_text = HeaderText::Unable, SizeText size_text = SizeText::Plain);

// Reads exactly `bytes` bytes, repeating short and interrupted reads; false at end of input or
// on a read error before they are all there.
bool read_exact(int fd, void *buffer, size_t bytes);

// Reads the stream's lines one after another into a buffer of one line.
class LineReader {
  public:
    LineReader(const Io &io, const Header &header);
    // The next line, or false after "%s: Unable to read scan line #%d.\n".
    bool next();
    // Reads the remaining lines one after another and hands each to convert(pixels, index):
    // kShortLine (after next()'s message) at a line that cannot be read, else kOk. A convert that
    // returns a status stops at the first one other than kOk and gives it.
    template <class Convert> int each(Convert &&convert);
    const uint32_t *pixels() const { return line_.data(); }
    uint32_t *pixels() { return line_.data(); }
    int32_t index() const { return index_; } // of the line last read, from 0
    int64_t bytes_read() const;

  private:
    const Io &io_;
    std::vector<uint32_t> line_;
    int32_t height_;
    int32_t index_ = -1;
};

template <class Convert> int LineReader::each(Convert &&convert) {
    while (index_ + 1 < height_) {
        if (!next())
            return kShortLine;
        if constexpr (std::is_void_v<std::invoke_result_t<Convert &, uint32_t *, int32_t>>) {
            convert(line_.data(), index_);
        } else if (const int status = convert(line_.data(), index_); status != kOk) {
            return status;
        }
    }
    return kOk;
}

// The write helper: nothing for 0 bytes; otherwise writes all bytes (repeating short and
// interrupted writes). On failure "%s: Tried to write %d bytes, return=%d\n", and "Write error"
// with the system's text when nothing could be written; false.
bool write_bytes(const Io &io, int fd, const void *data, size_t bytes);
inline bool write_out(const Io &io, const void *data, size_t bytes) {
    return write_bytes(io, io.out, data, bytes);
}

inline uint8_t red_of(uint32_t p) {
    return static_cast<uint8_t>(p >> 16);
}
inline uint8_t green_of(uint32_t p) {
    return static_cast<uint8_t>(p >> 8);
}
inline uint8_t blue_of(uint32_t p) {
    return static_cast<uint8_t>(p);
}
// A line's dots as red, green, blue bytes, or blue, green, red, three bytes a dot.
inline void pack_rgb(const uint32_t *px, int32_t dots, uint8_t *out) {
    for (int32_t x = 0; x < dots; ++x, out += 3) {
        out[0] = red_of(px[x]);
        out[1] = green_of(px[x]);
        out[2] = blue_of(px[x]);
    }
}
inline void pack_bgr(const uint32_t *px, int32_t dots, uint8_t *out) {
    for (int32_t x = 0; x < dots; ++x, out += 3) {
        out[0] = blue_of(px[x]);
        out[1] = green_of(px[x]);
        out[2] = red_of(px[x]);
    }
}
// (77 red + 150 green + 29 blue) / 256: the grey of every grey output.
inline uint8_t grey_of(uint32_t p) {
    return static_cast<uint8_t>((77u * red_of(p) + 150u * green_of(p) + 29u * blue_of(p)) >> 8);
}

} // namespace kestrum::hc
