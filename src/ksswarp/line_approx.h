#pragma once
// The line approximator of the fast map-to-map mode: the input positions of the cells of one
// output line of a block, from a few exact transformations (the line's ends, and middles where
// the straight line between exact points strays beyond the tolerance) and linear interpolation
// between them.

#include <vector>

namespace ksswarp {

// A point transformation with the geodetic library's contract: 0 on success.
using PointTransform = int (*)(double *x, double *y, double *z, double *x_out, double *y_out,
                               double *z_out);

// An estimate of where the transformation carries two points of one line (y), to within *bound
// in each coordinate: false when there is none. Where it gives one, the transformation carries
// both points.
using PointEstimate = bool (*)(const double x[2], double y, double x_out[2], double y_out[2],
                               double *bound);

class LineApproximator {
  public:
    LineApproximator();
    // The output grid: top-left corner and cell size (y grows down the lines).
    void set_geometry(double origin_x, double origin_y, double cell_w, double cell_h);
    // No function disables the approximator.
    void approx_set_transform(PointTransform fn);
    // Estimates that settle a test of the tolerance wherever they are far enough from it to
    // decide it as the exact point would, so that a point that is only tested is transformed
    // only where its estimate does not settle the test: the positions are those of exact
    // transformations throughout. None (the default) transforms every point tested.
    void approx_set_estimate(PointEstimate fn) { estimate_ = fn; }
    // Columns and lines of the window, each pair in any order; the next line is its first.
    void approx_set_window(int first_column, int last_column, int first_line, int last_line);
    int approx_current_line() const { return next_line_; }
    // The transformed positions of the window's cells on the next line: 0, -1 when not ready or
    // a transformation failed, 1 when no line is left (the arrays are then zeros).
    int approx_next_line(double *xs, double *ys, double tolerance);

    // The number of exact transformations made so far (for tests).
    int transformations() const { return transformations_; }

  private:
    bool approx_line(double first_x, double first_y, double last_x, double last_y, int n);
    bool approx_subdivide(int a, int b);
    bool approx_needs_split(int a, int b, int *middle, bool *split);
    bool approx_quarter_check(int a, int m, bool *split);
    bool transform(int k, double *x, double *y);

    PointTransform fn_ = nullptr;
    PointEstimate estimate_ = nullptr;
    bool window_set_ = false;
    double origin_x_ = 0, origin_y_ = 0, cell_w_ = 1, cell_h_ = 1;
    int first_column_ = 0, last_column_ = 0, first_line_ = 0, last_line_ = 0, n_ = 0;
    int next_line_ = 0;
    double tolerance_ = 0;
    double x0_ = 0, y0_ = 0, dx_ = 0, dy_ = 0;
    double *xs_ = nullptr, *ys_ = nullptr;
    int depth_ = 0;
    void (*interpolate_)(double *xs, double *ys, int a, int b);
    int transformations_ = 0;
};

} // namespace ksswarp
