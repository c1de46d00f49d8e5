#pragma once
// The map composition's link roles of the DGN program: the arguments of the link command line,
// and the PostScript drawing of the design file's elements.

#include "dgn_reader.h"

#include <string>

namespace kestrum::imp::dgn {

struct Link {
    std::string datum, projection, units, file;
    int coordtype = 0;
    double rotation = 0;
    double tl_x = 0, tl_y = 0, br_x = 0, br_y = 0;
    int width = 0, height = 0;
    double x_dpi = 0, y_dpi = 0;
    double x_scale = 0, y_scale = 0;
};

// Parses argv (argument 0 the program, then 15) for the role ("mapinfo" or "postscript"):
// 0, or the error code recorded with its text.
int parse_link(int argc, char **argv, const char *command, Link &link);
// Degrees from "D", "D:M" or "D:M:S", a leading "-" making the whole value negative; false when
// the text is not such a value.
bool parse_rotation(const std::string &text, double &degrees);

// Draws each element as PostScript on `out`.
class PostScriptConverter final : public Converter {
  public:
    PostScriptConverter(const Link &link, const Reader &reader, FILE *out)
        : link_(link), reader_(reader), out_(out) {}
    void begin(const Element &) override {}
    void element(const Element &element, const Decoded *decoded) override;
    void end() override {}

  private:
    struct Point {
        long x, y;
    };
    Point canvas(double x, double y) const;
    bool in_window(const std::vector<double> &points) const;
    void style(const Display &display);
    void open_spline(const std::vector<Point> &p);
    void closed_spline(const std::vector<Point> &p);

    const Link &link_;
    const Reader &reader_;
    FILE *out_;
    int pen_ = -1, weight_ = -1;
};

// The prologue of the drawing.
void write_prologue(FILE *out);

} // namespace kestrum::imp::dgn
