#pragma once
// The contour link's own work: its parameter string, the grid size it reads, the choice of the
// contour levels, the following of every contour line through the grid with the direction
// merging and the value labels, and the two writers (PostScript and a vector dataset's points).

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace contour {

// A grid value whose bits equal those of the largest finite double is null.
constexpr double kNull = DBL_MAX;
constexpr int kMaxLevels = 1000;

struct Params {
    std::string file;
    int band = 1;
    double first = 0, last = 0, step = 0;
    bool first_given = false, last_given = false;
    bool multicolour = false, labels = true;
    double line_width = 0.5;
    int second_style = 0; // pen pattern 0..21 (the parameter minus one)
    int primary_nth = 1, label_nth = 1;
    bool wide_primary = false;
    double line_colour[3] = {0, 0, 0};
    double text_colour[3] = {0, 0, 0};
    bool text_colour_given = false;
    std::string lut = "pseudocolor";
    int text_size = 10;
    std::string text_font = "Helvetica";
    std::string vector_file;
};

// Fills the record from the parameter string and the overlay colour (null when
// KSM_OVERLAY_COLOR is unset); false with the message when a value cannot be used.
bool parse_params(const char *spec, const char *overlay_colour, Params *p, std::string *message);

// The grid read for a canvas: either side 0 or above 2000 makes the longer side 2000.
void grid_size(int canvas_w, int canvas_h, int *width, int *height);

// One significant digit.
double nice(double v);

struct Levels {
    double first = 0, step = 0;
    int count = 0;
    bool contour_nothing = false; // a given step had to be replaced
};

// The levels of a range: false with the messages (the last one the fatal one) when the range or
// the step cannot give 1 to 1000 levels.
bool choose_levels(double zmin, double zmax, const Params &p, Levels *levels,
                   std::string *messages);

// The label text of a level: its value with four decimals as the library writes reals.
std::string level_text(double value);

// Where the drawn points go: grid cell coordinates.
class Output {
  public:
    virtual ~Output() = default;
    virtual bool begin_level(int index, double value, int pen, double width,
                             const uint16_t *colour) = 0;
    virtual bool start_line(double x, double y) = 0;
    virtual bool add_point(double x, double y) = 0;
    virtual bool end_line() = 0;
    virtual bool label(double x, double y, int angle, double value) = 0;
};

struct Label {
    double x0, y0, x1, y1;
    double value;
    int angle;
};

struct Grid {
    int width = 0, height = 0;
    const double *values = nullptr; // row by row, row 0 at the top
    double value(int c, int r) const { return values[static_cast<size_t>(r) * width + c]; }
};

// The drawing state of a run: merges straight runs, chooses the label places and hands the points
// to the output.
class Drawer {
  public:
    Drawer(const Params &p, double inches_per_column, Output *out)
        : p_(p), inches_per_column_(inches_per_column), out_(out) {}
    bool begin_level(int index, double value, int level_count, const std::vector<uint16_t> &lut);
    bool move(double x, double y);
    bool draw(double x, double y);
    bool end_line();
    // The labels, turned to read upright, after the last level.
    bool write_labels();
    const std::vector<Label> &labels() const { return labels_; }

  private:
    bool collides(double ax, double ay, double x, double y) const;
    const Params &p_;
    double inches_per_column_;
    Output *out_;
    double value_ = 0;
    bool labelled_ = false;
    bool open_ = false, pending_ = false;
    double lx_ = 0, ly_ = 0;
    int last_dir_ = 1000;
    double ax_ = 0, ay_ = 0, turn_ = 0, length_ = 0, countdown_ = 0, half_width_ = 0;
    std::vector<Label> labels_;
};

// Follows every contour line of each level within zmin..zmax through the grid. False with the
// message when the grid is too small or the work area cannot hold the pending starts.
bool contour_grid(const Grid &g, const Levels &levels, double zmin, double zmax, Drawer *drawer,
                  int level_count, const std::vector<uint16_t> &lut, std::string *message);

// The PostScript writer: the prologue, the levels' lines as merged relative moves, the labels.
class PostScriptOutput : public Output {
  public:
    PostScriptOutput(FILE *out, const Params &p, int canvas_w, int canvas_h, int width, int height)
        : out_(out), p_(p), cw_(canvas_w), ch_(canvas_h), w_(width), h_(height) {}
    bool header();
    bool begin_level(int index, double value, int pen, double width,
                     const uint16_t *colour) override;
    bool start_line(double x, double y) override;
    bool add_point(double x, double y) override;
    bool end_line() override;
    bool label(double x, double y, int angle, double value) override;
    bool text_colour();
    bool trailer();

  private:
    void device(double x, double y, int *X, int *Y) const;
    void flush_pending();
    FILE *out_;
    const Params &p_;
    int cw_, ch_, w_, h_;
    int px_ = 0, py_ = 0; // last emitted device point
    int rx_ = 0, ry_ = 0; // pending relative move
    bool has_pending_ = false;
};

// The PostScript prologue of the contour file.
extern const char *const kPrologue;

} // namespace contour
