#pragma once
// The PostScript filters' output: text lines, hex image data and binary data, gathered in a
// buffer and written through the write helper.

#include "hc/stream.h"

#include <string>

namespace kestrum::hc {

class PsWriter {
  public:
    PsWriter(const Io &io, int fd) : io_(io), fd_(fd) {}
    ~PsWriter() { flush(); }
    PsWriter(const PsWriter &) = delete;
    PsWriter &operator=(const PsWriter &) = delete;

    void text(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void raw(const void *data, size_t size);
    void put(char c) {
        buffer_ += c;
        if (buffer_.size() >= kChunk)
            flush();
    }
    // One data byte as two lower-case hex digits; a newline after every `per_line` data bytes
    // (0: never).
    void hex(uint8_t value) {
        static const char digits[] = "0123456789abcdef";
        put(digits[value >> 4]);
        put(digits[value & 15]);
        if (per_line_ && ++count_ % per_line_ == 0)
            put('\n');
        else if (!per_line_)
            ++count_;
    }
    void set_hex_line(int per_line) { per_line_ = per_line; }
    // "00" data bytes until the data count is a multiple of `multiple`.
    void pad_hex(int multiple) {
        while (count_ % multiple != 0)
            hex(0);
    }
    void flush();
    // Writes what is gathered: false when any write of this document failed (its messages were
    // given then, and writing went on).
    bool finish() {
        flush();
        return !failed_;
    }
    // The status a filter ends with: 1 when a write failed and the stream itself was whole.
    int end(int status) { return !finish() && status == kOk ? 1 : status; }

  private:
    static constexpr size_t kChunk = 64 * 1024;
    const Io &io_;
    int fd_;
    std::string buffer_;
    int per_line_ = 0;
    int64_t count_ = 0;
    bool failed_ = false;
};

// Where a picture of width x height dots goes on the page of the colour filters: w and h in
// points (width x 0.72 + 0.5, single precision), (x, y) from the paper size (its letters: A4,
// A3, 8x11, LEGAL), replaced by the dots themselves when the device's maximum dots are given, and
// scaled to the device's resolution when that is given as well.
struct Placement {
    double x = 0, y = 0, w = 0, h = 0;
    bool too_large = false;
};
enum PaperFlags { kPaperLegal = 1, kPaperA4 = 2, kPaperA3 = 4, kPaper8x11 = 8 };
// The paper flag of a -s argument (its first characters without regard to case), 0 for none.
int paper_flag(const char *argument, bool letter_8x11);
Placement place_on_paper(int32_t width, int32_t height, int papers, bool max_dots_given, int dpi);

// The page switches of the colour documents: -n (no final showpage), -d dpi, -m "left bottom" in
// points and -s paper; then, unless a paper was given, the device's maximum dots across and down.
struct PageOptions {
    bool showpage = true;
    int dpi = 0, left = 0, bottom = 0, papers = 0, max_x = 0, max_y = 0;
    // Takes one of the four switches; false for another. 8x11 paper only where `letter_8x11`.
    bool set(int option, const char *arg, bool letter_8x11);
    // The maximum dots from argv[first] on when no paper was given; false when they are missing.
    bool read_max_dots(int argc, char **argv, int first);
    Placement place(int32_t width, int32_t height) const {
        return place_on_paper(width, height, papers, max_x != 0 && max_y != 0, dpi);
    }
};

// The comments of a level-2 EPS document: the header line, creator, title ("<argv0>.ps"), one
// page and the bounding box, up to "%%EndComments".
void write_eps2_comments(PsWriter &ps, const char *creator, const char *argv0, int64_t x0,
                         int64_t y0, int64_t x1, int64_t y1);
// The head of a level-3 colour document up to its image matrix: comments, the string of
// `string_size` bytes, the placement and the sizes.
void write_colour_head(PsWriter &ps, const char *argv0, const Placement &p, const PageOptions &page,
                       const Header &hd, int string_size);
// The arguments <resolution> <left-margin> <bottom-margin> (inches) of the grey EPS filters.
struct EpsArguments {
    double resolution = 0, left = 0, bottom = 0;
    // False after `usage` (a format that takes the program's name twice) unless there are
    // exactly three; a resolution below 1 becomes `fallback` after a warning that names `unit`.
    bool read(const Io &io, int argc, char **argv, const char *usage, const char *unit,
              const char *unit_lower, double fallback);
    // The EPS comments of the picture at the resolution, whose size in points (w, h) it gives,
    // with its box where the margins put it; the end of the prolog and the page.
    void write_head(PsWriter &ps, const char *creator, const char *argv0, const Header &hd, int &w,
                    int &h) const;
    // "<left> <bottom> translate" and "<w> <h> scale" in whole points.
    void write_placement(PsWriter &ps, int w, int h) const;
};
// "\ngrestore\n", "showpage\n" unless left out, "%%Trailer\n".
void write_trailer(PsWriter &ps, bool showpage);

} // namespace kestrum::hc
