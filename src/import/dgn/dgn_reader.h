#pragma once
// MicroStation design files (DGN, the element stream of 2-D and 3-D files): elements read one
// after another in two passes, their bodies decoded and converted to master units, and handed to
// the converter of the program's role. Every count a body holds is bounded by the element's own
// length: a count that runs past the element loses that element only.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kestrum::imp::dgn {

// Where the elements come from: a file descriptor or bytes in memory.
class Source {
  public:
    virtual ~Source() = default;
    // 0, 14 at the end of the input, or another error code; exactly `size` bytes or a failure.
    virtual int read(void *buffer, uint32_t size) = 0;
    // Moves the position by `offset` bytes; false when that fails.
    virtual bool skip(int64_t offset) = 0;
    virtual bool rewind() = 0;
};

class FdSource final : public Source {
  public:
    explicit FdSource(int fd) : fd_(fd) {}
    int read(void *buffer, uint32_t size) override;
    bool skip(int64_t offset) override;
    bool rewind() override;

  private:
    int fd_;
};

class MemorySource final : public Source {
  public:
    MemorySource(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    int read(void *buffer, uint32_t size) override;
    bool skip(int64_t offset) override;
    bool rewind() override;

  private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

struct Rgb {
    int r, g, b;
};

// The colour of index c: file entry c + 1 of the table when there is one (the last entry for
// 255), else entry c of the default table.
Rgb colour_of(const std::vector<Rgb> &table, int c);
Rgb default_colour(int c);

struct Display {
    int style = 0, weight = 0, colour = 0;
    bool solid = false;
};

struct Element {
    int type = 0, level = 0;
    bool complex = false, deleted = false;
    uint32_t words = 0;
    Display display;
};

enum class Kind {
    line,
    line_string,
    shape,
    curve,
    point_string,
    pole,
    ellipse,
    arc,
    text,
    complex_chain,
    complex_shape,
};

// One element decoded, in master units.
struct Decoded {
    Kind kind = Kind::line;
    std::vector<double> points; // x, y pairs
    bool closed = false;        // poles: the closed flag of the last B-spline header
    // Texts.
    std::string text;
    int count = 0; // characters as the element says
    int just = 0;
    double size = 0;
    // Texts, ellipses, arcs: the raw angles (1/360000 degree) and the origin.
    int32_t rotation = 0, start = 0, sweep = 0;
    bool clockwise = false;
    double x = 0, y = 0;
    double a = 0, b = 0; // axes of ellipses and arcs
};

// What the role does with the elements of the second pass.
class Converter {
  public:
    virtual ~Converter() = default;
    // Every element of the second pass that is not deleted, before its body is read.
    virtual void begin(const Element &element) = 0;
    // The element's decoded body, or null when it yields nothing.
    virtual void element(const Element &element, const Decoded *decoded) = 0;
    // A deleted element of the second pass.
    virtual void deleted() {}
    // After the last element.
    virtual void end() = 0;
};

struct Options {
    const char *program = "imp_dgn";
    bool debug = false;
    bool verbose = false;
    FILE *element_errors = stdout;  // where the body-read failure lines go
    bool warn_colour_table = false; // the first pass's warning when the table cannot be read
};

class Reader {
  public:
    Reader(Source &source, const Options &options) : in_(source), o_(options) {}
    // Counts the elements and takes the colour table; false after a failure's message.
    bool first_pass();
    // Hands every element to the converter; false after a failure's message.
    bool second_pass(Converter &converter);

    int elements_counted() const { return first_count_; }
    bool three_d() const { return three_d_; }
    const std::vector<Rgb> &colour_table() const { return colours_; }

  private:
    enum class Header { element, end, failure };
    Header read_header(Element &e);
    bool read_display(Element &e);
    // Reads the body bytes, counting them against the element; false after the failure lines.
    bool body(void *buffer, uint32_t size, const char *failure);
    bool fits(uint32_t size) const { return int64_t(size) <= remaining_; }
    void skip_rest();
    void failure_line(const char *format, const char *what = nullptr);
    double position_x(double v) const { return (v - origin_x_) / factor_; }
    double position_y(double v) const { return (v - origin_y_) / factor_; }
    bool decode(const Element &e, Decoded &d);
    bool vertices(int count, Decoded &d, bool drop_leading);
    void list_points(const Decoded &d) const;
    bool read_colour_table();
    void read_design_header();

    Source &in_;
    Options o_;
    int64_t remaining_ = 0;
    bool three_d_ = false;
    double factor_ = 1, origin_x_ = 0, origin_y_ = 0;
    std::vector<Rgb> colours_;
    bool closed_ = false;
    int first_count_ = 0;
};

// Decoders of the file's numbers.
int32_t middle_endian(const uint8_t *p);
int32_t word(const uint8_t *p);

} // namespace kestrum::imp::dgn
