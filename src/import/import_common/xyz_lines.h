#pragma once
// Regular grids given as "x y z" text lines: the data lines, the grid's extent and spacing found
// from the triples themselves (imp_xyzgrid) or read from descriptive header lines (imp_helava),
// and each triple placed at the cell it falls in.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace kestrum::imp {

class GridImage;

// A data line begins, after white space, with a digit, "+", "-" or "."; x and y are read as
// strtod reads them, each separator one character, then z. A data line without three numbers
// (a file cut short) or with coordinates that are not finite is bad; any other line is skipped.
enum class XyzLine { skipped, triple, bad };
XyzLine parse_xyz_line(const char *line, double *x, double *y, double *z);

// The triples find_xyz_extent read, kept for place_xyz.
struct XyzTriples {
    struct Triple {
        double x, y;
        float z;
    };
    // Those of one piece of the file, in anonymous memory of room for `room` of them, of which
    // the system gives the pages written. (Each of its own cache line, as each is another
    // thread's.)
    class alignas(64) Piece {
      public:
        Piece() = default;
        ~Piece();
        Piece(const Piece &) = delete;
        Piece &operator=(const Piece &) = delete;
        bool reserve(size_t room);
        void add(double x, double y, float z) { data_[size_++] = Triple{x, y, z}; }
        size_t size() const { return size_; }
        const Triple &operator[](size_t k) const { return data_[k]; }

      private:
        Triple *data_ = nullptr;
        size_t size_ = 0, bytes_ = 0;
    };
    std::vector<Piece> pieces; // in the order of their lines
};

struct XyzGrid {
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    double dx = 0, dy = 0;
    int32_t cells = 0, lines = 0;
    bool radians = false; // header lines of a Helava grid said so
    int64_t bad_line = 0;
    std::shared_ptr<const XyzTriples> triples; // see find_xyz_extent
};

enum class XyzStatus { ok, x_step, y_step, zero_step, too_large, no_size, no_origin, bad_line };

// The file read from the stream's position to its end, the extremes of the coordinates and the
// values next to them found, then a rewind; bad_line with the line's number (from 1) in
// grid->bad_line. When the status is ok, the triples of a file of up to a gibibyte are kept in
// grid->triples, and place_xyz places those instead of reading the stream again.
XyzStatus find_xyz_extent(FILE *in, XyzGrid *grid);
// The Helava header lines (until 20 lines without "grid" have been read), then a rewind. A
// missing spacing is only warned of (*spacing_missing set).
XyzStatus read_helava_header(FILE *in, XyzGrid *grid, bool *spacing_missing);

// Places every triple of the file in the window (lines_before and cells_before of the grid
// skipped; the image holds the window) and returns, through the last three, the first placed
// triple that registers the grid (for Helava grids the first placed, else the first with both
// coordinates non-zero) and its cell. False at a bad data line, its number in grid->bad_line
// (the image then holds some of the triples). Where several triples fall in one cell the last
// of them stays.
struct XyzRegistration {
    bool found = false;
    double x = 0, y = 0;
    int32_t line = 0, cell = 0;
};
bool place_xyz(FILE *in, XyzGrid *grid, bool helava, int32_t lines_before, int32_t cells_before,
               GridImage *image, XyzRegistration *registration, void (*progress)(int percent));

// The threads that find_xyz_extent and place_xyz share a file's lines among, whatever its size;
// 0 (the default) for those the process may run on, at most 16, each with at least a mebibyte
// of the file. place_xyz with a progress function reads on the calling thread alone.
void set_xyz_reading_threads(unsigned count);

} // namespace kestrum::imp
