// XYZ text grids. Lines are read up to 512 characters; the rest of a longer line is skipped. A
// file is read whole (mapped when it can be) and its lines shared out among threads in pieces
// that begin at lines; the pieces' results are put together in the order of their lines.

#include "xyz_lines.h"

#include "classic_run.h"
#include "import_common.h"
#include "kestrum/platform/cpu_features.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kestrum::imp {

namespace {

constexpr double kEqual = 1e-7;

// A count from a grid's extent and spacing, 0 when it is not one.
int32_t count(double span, double step) {
    double n = (span + step) / step + 0.5;
    if (!std::isfinite(n) || n < 1 || n > static_cast<double>(kMaxCells))
        return 0;
    return static_cast<int32_t>(n);
}

int64_t whole(double value) {
    return std::isfinite(value) && std::fabs(value) < 9e18 ? static_cast<int64_t>(value) : -1;
}

// The powers of ten a double holds exactly.
constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Whether the C library reads numbers with a decimal point, as the quick reading does.
bool point_is_decimal() {
    const char *point = std::localeconv()->decimal_point;
    return point != nullptr && point[0] == '.' && point[1] == '\0';
}

// strtod's number for a plain decimal such as "-12.25" (blanks other than a newline before it),
// and its end: its digits, at most 2^53 as a whole number, divided by an exact power of ten is
// the nearest double, as strtod's is (one correctly rounded operation on two exact operands).
// Null for anything else (an exponent, hexadecimal, infinity, more digits, another decimal
// point), which is strtod's to read. Bounded, it reads no character at or after `limit`, as if
// the text ended there.
template <bool Bounded> const char *quick_decimal(const char *p, const char *limit, double *value) {
    const auto at = [limit](const char *q) {
        return Bounded && q >= limit ? 0u : static_cast<unsigned>(static_cast<unsigned char>(*q));
    };
    unsigned c = at(p);
    while (c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r')
        c = at(++p);
    const bool negative = c == '-';
    if (c == '-' || c == '+')
        c = at(++p);
    uint64_t digits = 0;
    int count = 0, decimals = 0;
    for (; c - '0' < 10u && count < 19; c = at(++p), ++count)
        digits = digits * 10 + (c - '0');
    const bool whole_digits = count > 0;
    if (c == '.') {
        c = at(++p);
        for (; c - '0' < 10u && count < 19; c = at(++p), ++count, ++decimals)
            digits = digits * 10 + (c - '0');
    }
    if (!(whole_digits || decimals > 0) || c - '0' < 10u || c == '.' || (c | 0x20) - 'a' < 26u ||
        digits > (uint64_t{1} << 53) || decimals > 22)
        return nullptr;
    const double v =
        decimals ? static_cast<double>(digits) / kExactTens[decimals] : static_cast<double>(digits);
    *value = negative ? -v : v;
    return p;
}

// strtod's number and end, `point` saying whether the library's decimal point is ".".
double read_number(const char *text, char **end, bool point) {
    double value;
    const char *after = point ? quick_decimal<false>(text, nullptr, &value) : nullptr;
    if (!after)
        return std::strtod(text, end);
    *end = const_cast<char *>(after);
    return value;
}

// A line's numbers, `point` saying whether the library's decimal point is ".".
XyzLine parse_line(const char *line, double *x, double *y, double *z, bool point) {
    const char *p = line;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)) && *p != '+' && *p != '-' && *p != '.')
        return XyzLine::skipped;
    char *end = nullptr;
    *x = read_number(p, &end, point);
    if (end == p || !*end)
        return XyzLine::bad;
    p = end + 1;
    *y = read_number(p, &end, point);
    if (end == p || !*end)
        return XyzLine::bad;
    p = end + 1;
    *z = read_number(p, &end, point);
    if (end == p)
        return XyzLine::bad;
    return std::isfinite(*x) && std::isfinite(*y) ? XyzLine::triple : XyzLine::bad;
}

unsigned g_xyz_threads = 0;

// The threads that read `size` bytes: those the process may run on (at most 16), each with at
// least a mebibyte; or the count a caller set.
unsigned reading_threads(size_t size) {
    if (g_xyz_threads > 0)
        return g_xyz_threads;
    unsigned cpus = std::min(cpu::usable_processors(), 16u);
    const size_t by_size = size >> 20;
    if (by_size < cpus)
        cpus = static_cast<unsigned>(by_size);
    return cpus < 1 ? 1 : cpus;
}

// The bytes of a stream from its position to its end: its file mapped when it is a regular
// file, else read through the stream.
class StreamBytes {
  public:
    explicit StreamBytes(FILE *in) {
        struct stat st;
        const int fd = fileno(in);
        const off_t at = ftello(in);
        if (fd >= 0 && at >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= at) {
            size_ = static_cast<size_t>(st.st_size - at);
            if (size_ == 0)
                return;
            const off_t page = sysconf(_SC_PAGESIZE);
            const off_t base = at / page * page;
            view_size_ = size_ + static_cast<size_t>(at - base);
            void *view = mmap(nullptr, view_size_, PROT_READ, MAP_PRIVATE, fd, base);
            if (view != MAP_FAILED) {
                view_ = view;
                data_ = static_cast<const char *>(view) + (at - base);
                madvise(view, view_size_, MADV_SEQUENTIAL);
                return;
            }
        }
        char block[1 << 16];
        size_t n;
        while ((n = std::fread(block, 1, sizeof block, in)) > 0)
            read_.append(block, n);
        data_ = read_.data();
        size_ = read_.size();
    }
    ~StreamBytes() {
        if (view_)
            munmap(view_, view_size_);
    }
    StreamBytes(const StreamBytes &) = delete;
    StreamBytes &operator=(const StreamBytes &) = delete;
    const char *begin() const { return data_; }
    const char *end() const { return data_ + size_; }
    size_t size() const { return size_; }

  private:
    void *view_ = nullptr;
    size_t view_size_ = 0;
    const char *data_ = nullptr;
    size_t size_ = 0;
    std::string read_;
};

constexpr size_t kLineLength = 512;

// The largest file whose triples find_xyz_extent keeps for place_xyz (about as many bytes
// again); a larger one is read again.
constexpr size_t kKeptBytes = size_t{1} << 30;

// The next line from *p (before end) into `line`, as read_text_line reads it from a stream: up to
// its newline or 512 characters; past the rest of a longer line. As there, a line with a NUL
// before its newline shows no newline, and the line after it is passed over as the rest of it.
bool next_line(const char *&p, const char *end, char (&line)[kLineLength + 1]) {
    if (p == end)
        return false;
    const size_t window = std::min(static_cast<size_t>(end - p), kLineLength);
    const char *newline = static_cast<const char *>(std::memchr(p, '\n', window));
    const size_t n = newline ? static_cast<size_t>(newline - p) + 1 : window;
    std::memcpy(line, p, n);
    line[n] = '\0';
    p += n;
    if (!newline || std::memchr(line, '\0', n - 1)) {
        const char *rest = static_cast<const char *>(std::memchr(p, '\n', end - p));
        p = rest ? rest + 1 : end;
    }
    return true;
}

// The triple of the line at *p (the bytes before `end`) read where it lies, as parse_line reads
// it from the line next_line gives, and *p moved past the line; false, with *p as it was, unless
// the line is one of plain decimals (the library's decimal point "."), with no NUL and at most
// 512 characters.
bool quick_triple(const char *&p, const char *end, double *x, double *y, double *z) {
    const char *const limit = end - p > static_cast<ptrdiff_t>(kLineLength) ? p + kLineLength : end;
    const char *q = p;
    while (q < limit && (*q == ' ' || *q == '\t'))
        ++q;
    if (q == limit || !((*q >= '0' && *q <= '9') || *q == '+' || *q == '-' || *q == '.'))
        return false;
    double *const value[] = {x, y, z};
    for (int k = 0; k < 3; ++k) {
        q = quick_decimal<true>(q, limit, value[k]);
        if (!q || q == limit)
            return false;
        if (k < 2) {
            if (*q == '\0' || *q == '\n')
                return false;
            ++q; // the separator
        }
    }
    const char *newline = q;
    if (*q != '\n') {
        newline = static_cast<const char *>(std::memchr(q, '\n', static_cast<size_t>(limit - q)));
        if (!newline || std::memchr(q, '\0', static_cast<size_t>(newline - q)))
            return false;
    }
    p = newline + 1;
    return true;
}

// Whether the text line that ends with the newline at `newline` (the bytes beginning at `first`
// with a line) passes over the line after it: at most 512 characters with a NUL before its
// newline.
bool passes_over_next(const char *first, const char *newline) {
    // The earliest start of a line short enough.
    const char *earliest = newline - first >= static_cast<ptrdiff_t>(kLineLength)
                               ? newline - (kLineLength - 1)
                               : first;
    const char *start = nullptr;
    for (const char *q = newline; q > earliest && !start;)
        if (*--q == '\n')
            start = q + 1;
    if (!start) {
        if (earliest != first && earliest[-1] != '\n')
            return false; // longer than 512 characters
        start = earliest;
    }
    return std::memchr(start, '\0', static_cast<size_t>(newline - start)) != nullptr;
}

// The starts of `count` pieces of the bytes, then their end: each piece after the first begins
// after a newline whose line passes over none, where a line that read_text_line reads begins.
std::vector<const char *> line_pieces(const StreamBytes &bytes, unsigned count) {
    const char *const first = bytes.begin(), *const end = bytes.end();
    std::vector<const char *> starts{first};
    size_t start = 0;
    for (unsigned k = 1; k < count; ++k) {
        size_t from = std::max(bytes.size() / count * k, start + 1) - 1;
        start = bytes.size();
        while (from < bytes.size()) {
            const char *newline =
                static_cast<const char *>(std::memchr(first + from, '\n', bytes.size() - from));
            if (!newline)
                break;
            from = static_cast<size_t>(newline - first) + 1;
            if (!passes_over_next(first, newline)) {
                start = from;
                break;
            }
        }
        starts.push_back(first + start);
    }
    starts.push_back(end);
    return starts;
}

// run(k) for each piece k: pieces after the first on threads of their own, the first on the
// calling thread (and any whose thread cannot be had).
template <class Run> void run_pieces(size_t count, const Run &run) {
    std::vector<std::thread> threads;
    for (size_t k = 1; k < count; ++k) {
        try {
            threads.emplace_back([&run, k] { run(k); });
        } catch (const std::system_error &) {
            run(k);
        }
    }
    run(0);
    for (std::thread &t : threads)
        t.join();
}

// The least and greatest of some values, and the next to them: the least greater than the
// least, the greatest less than the greatest (DBL_MAX and -DBL_MAX while there is none).
struct CoordinateExtremes {
    double least = DBL_MAX, above_least = DBL_MAX;
    double most = -DBL_MAX, below_most = -DBL_MAX;

    void add(double v) {
        if (v < least)
            above_least = least;
        else if (v > least && v < above_least)
            above_least = v;
        least = std::fmin(least, v);
        if (v > most)
            below_most = most;
        else if (v < most && v > below_most)
            below_most = v;
        most = std::fmax(most, v);
    }
    // Those of the values of both.
    void merge(const CoordinateExtremes &o) {
        const double l = std::fmin(least, o.least), m = std::fmax(most, o.most);
        above_least =
            std::min(least > l ? least : above_least, o.least > l ? o.least : o.above_least);
        below_most = std::max(most < m ? most : below_most, o.most < m ? o.most : o.below_most);
        least = l;
        most = m;
    }
};

// What one piece's lines give the extent: their count (up to the first bad one, its number
// in the piece in `bad`) and the extremes of the triples' coordinates.
// (Each of its own cache line, as each is another thread's.)
struct alignas(64) PieceExtent {
    int64_t lines = 0, bad = 0;
    bool any = false, unkept = false; // unkept: no memory to keep the triples in
    CoordinateExtremes x, y;
};

void piece_extent(const char *p, const char *end, bool point, PieceExtent *out,
                  XyzTriples::Piece *kept) {
    // At most as many triples as there are lines of the shortest ("1 2 3\n").
    if (kept && !kept->reserve(static_cast<size_t>(end - p) / 6 + 1))
        out->unkept = true;
    char line[kLineLength + 1];
    double x, y, z;
    for (;;) {
        XyzLine kind = XyzLine::triple;
        if (!point || !quick_triple(p, end, &x, &y, &z)) {
            if (!next_line(p, end, line))
                break;
            kind = parse_line(line, &x, &y, &z, point);
        }
        ++out->lines;
        if (kind == XyzLine::bad) {
            out->bad = out->lines;
            return;
        }
        if (kind == XyzLine::skipped)
            continue;
        out->any = true;
        out->x.add(x);
        out->y.add(y);
        if (kept && !out->unkept)
            kept->add(x, y, to_float(z));
    }
}

// What one piece's placing gave: the count of its lines (up to the first bad one, its number in
// the piece in `bad`), its first triple that registers the grid, and the bounds of the places
// of the cells it wrote, counted along the lines and down the columns.
struct alignas(64) PiecePlacing {
    int64_t lines = 0, bad = 0;
    XyzRegistration reg;
    int64_t first_along = INT64_MAX, last_along = -1, first_down = INT64_MAX, last_down = -1;

    void wrote(int64_t l, int64_t c, int64_t lines, int64_t cells) {
        first_along = std::min(first_along, l * cells + c);
        last_along = std::max(last_along, l * cells + c);
        first_down = std::min(first_down, c * lines + l);
        last_down = std::max(last_down, c * lines + l);
    }
    // Whether both may have written one cell: within both bounds of the one and of the other.
    bool meets(const PiecePlacing &o) const {
        const auto overlap = [](int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
            return a1 >= 0 && b1 >= 0 && a0 <= b1 && b0 <= a1;
        };
        return overlap(first_along, last_along, o.first_along, o.last_along) &&
               overlap(first_down, last_down, o.first_down, o.last_down);
    }
};

struct PlacingRun {
    const XyzGrid *grid;
    bool helava, point;
    int32_t lines_before, cells_before;
    GridImage *image;
    void (*progress)(int);
};

// Puts z in the cell of x and y, when it is in the window.
inline void put_triple(const PlacingRun &run, double x, double y, float z, PiecePlacing *out) {
    const XyzGrid &g = *run.grid;
    const bool helava = run.helava;
    const int64_t row =
        helava ? whole(g.lines - ((y - g.y_min) / g.dy + 0.5)) : whole((g.y_max - y) / g.dy + 0.5);
    const int64_t cell = whole((x - g.x_min) / g.dx + 0.5);
    if (row < 0 || cell < 0)
        return;
    const int64_t l = row - run.lines_before, c = cell - run.cells_before;
    if (!run.image->contains(l, c))
        return;
    if (helava && run.progress)
        run.progress(static_cast<int>((g.lines - row + 1) * 100 / g.lines));
    uint32_t bits;
    std::memcpy(&bits, &z, 4);
    // Pieces whose cells may meet can write a cell at once; they are placed again in turn.
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t *>(
                                  run.image->at(static_cast<int32_t>(l), static_cast<int32_t>(c))))
        .store(bits, std::memory_order_relaxed);
    out->wrote(l, c, run.image->lines(), run.image->cells());
    XyzRegistration &reg = out->reg;
    if (!reg.found && (helava || (x != 0 && y != 0))) {
        reg.found = true;
        reg.x = x;
        reg.y = y;
        reg.line = static_cast<int32_t>(l);
        reg.cell = static_cast<int32_t>(c);
    }
}

// Places the triples of the lines of a piece.
void place_piece(const PlacingRun &run, const char *p, const char *end, PiecePlacing *out) {
    char line[kLineLength + 1];
    double x, y, z;
    for (;;) {
        XyzLine kind = XyzLine::triple;
        if (!run.point || !quick_triple(p, end, &x, &y, &z)) {
            if (!next_line(p, end, line))
                break;
            kind = parse_line(line, &x, &y, &z, run.point);
        }
        ++out->lines;
        if (kind == XyzLine::bad) {
            out->bad = out->lines;
            return;
        }
        if (kind == XyzLine::triple)
            put_triple(run, x, y, to_float(z), out);
    }
}

// Places the triples that find_xyz_extent kept of a piece.
void place_kept(const PlacingRun &run, const XyzTriples::Piece &kept, PiecePlacing *out) {
    for (size_t k = 0; k < kept.size(); ++k)
        put_triple(run, kept[k].x, kept[k].y, kept[k].z, out);
}

// Places the triples of every piece, on threads, each by `place`; false at the first bad line.
template <class Place>
bool place_pieces(size_t count, XyzGrid *grid, XyzRegistration *reg, const Place &place) {
    std::vector<PiecePlacing> placed(count);
    run_pieces(count, [&](size_t k) { place(k, &placed[k]); });
    int64_t lines = 0;
    for (const PiecePlacing &piece : placed) {
        if (!reg->found && piece.reg.found)
            *reg = piece.reg;
        if (piece.bad) {
            grid->bad_line = lines + piece.bad;
            return false;
        }
        lines += piece.lines;
    }
    // A cell that the triples of more than one piece give holds the last of them.
    std::vector<bool> again(count);
    for (size_t j = 0; j < count; ++j)
        for (size_t k = j + 1; k < count; ++k)
            if (placed[j].meets(placed[k]))
                again[j] = again[k] = true;
    for (size_t k = 0; k < count; ++k)
        if (again[k]) {
            PiecePlacing repeat;
            place(k, &repeat);
        }
    return true;
}

} // namespace

XyzTriples::Piece::~Piece() {
    if (data_)
        munmap(data_, bytes_);
}

bool XyzTriples::Piece::reserve(size_t room) {
    bytes_ = std::max<size_t>(room * sizeof(Triple), 1);
    void *view = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (view == MAP_FAILED)
        return false;
    data_ = static_cast<Triple *>(view);
    return true;
}

void set_xyz_reading_threads(unsigned count) {
    g_xyz_threads = count;
}

XyzLine parse_xyz_line(const char *line, double *x, double *y, double *z) {
    return parse_line(line, x, y, z, point_is_decimal());
}

XyzStatus find_xyz_extent(FILE *in, XyzGrid *g) {
    const bool point = point_is_decimal();
    std::vector<PieceExtent> found;
    auto triples = std::make_shared<XyzTriples>();
    g->triples.reset();
    {
        const StreamBytes bytes(in);
        const std::vector<const char *> starts = line_pieces(bytes, reading_threads(bytes.size()));
        found.resize(starts.size() - 1);
        const bool keep = bytes.size() <= kKeptBytes;
        if (keep)
            triples->pieces = std::vector<XyzTriples::Piece>(found.size());
        run_pieces(found.size(), [&](size_t k) {
            piece_extent(starts[k], starts[k + 1], point, &found[k],
                         keep ? &triples->pieces[k] : nullptr);
        });
        if (!keep || std::any_of(found.begin(), found.end(),
                                 [](const PieceExtent &piece) { return piece.unkept; }))
            triples.reset();
    }
    std::rewind(in);
    CoordinateExtremes x, y;
    bool any = false;
    int64_t lines = 0, bad = 0;
    for (const PieceExtent &piece : found) {
        x.merge(piece.x);
        y.merge(piece.y);
        any = any || piece.any;
        if (piece.bad) {
            bad = lines + piece.bad;
            break;
        }
        lines += piece.lines;
    }
    g->x_min = x.least;
    g->x_max = x.most;
    g->y_min = y.least;
    g->y_max = y.most;
    if (bad) {
        g->bad_line = bad;
        return XyzStatus::bad_line;
    }
    if (!any)
        return XyzStatus::zero_step;
    g->dx = x.above_least - g->x_min;
    g->dy = y.above_least - g->y_min;
    // One column or row has no neighbour: its spacing is zero.
    if (x.above_least == DBL_MAX || y.above_least == DBL_MAX || std::fabs(g->dx) < kEqual ||
        std::fabs(g->dy) < kEqual)
        return XyzStatus::zero_step;
    if (!(std::fabs(g->dx - (g->x_max - x.below_most)) <= kEqual))
        return XyzStatus::x_step;
    if (!(std::fabs(g->dy - (g->y_max - y.below_most)) <= kEqual))
        return XyzStatus::y_step;
    g->cells = count(g->x_max - g->x_min, g->dx);
    g->lines = count(g->y_max - g->y_min, g->dy);
    if (!cells_fit(g->lines, g->cells))
        return XyzStatus::too_large;
    g->triples = std::move(triples);
    return XyzStatus::ok;
}

XyzStatus read_helava_header(FILE *in, XyzGrid *g, bool *spacing_missing) {
    char line[513];
    int without_grid = 0;
    while (without_grid < 20 && read_text_line(in, line, sizeof line)) {
        const bool grid = std::strstr(line, "grid") != nullptr;
        if (!grid)
            ++without_grid;
        if (std::strstr(line, "radians"))
            g->radians = true;
        const char *equals = std::strchr(line, '=');
        const bool has_x = std::strchr(line, 'X') != nullptr;
        const bool has_y = std::strchr(line, 'Y') != nullptr;
        if (grid && equals) {
            if (has_x)
                g->dx = std::atof(equals + 1);
            else if (has_y)
                g->dy = std::atof(equals + 1);
        } else if (!grid && std::strstr(line, "or") && equals) {
            if (has_x)
                g->x_min = std::atof(equals + 1);
            else if (has_y)
                g->y_min = std::atof(equals + 1);
        }
        if (!grid && std::strstr(line, "For")) {
            const char *of = std::strstr(line, "of");
            const char *by = std::strchr(line, 'x');
            if (of && by) {
                g->cells = std::atoi(of + 2);
                g->lines = std::atoi(by + 1);
            }
        }
    }
    std::rewind(in);
    *spacing_missing = g->dx == 0 || g->dy == 0 || !std::isfinite(g->dx) || !std::isfinite(g->dy);
    if (g->lines <= 0 || g->cells <= 0)
        return XyzStatus::no_size;
    if (!cells_fit(g->lines, g->cells))
        return XyzStatus::too_large;
    if (g->x_min == 0 || g->y_min == 0 || !std::isfinite(g->x_min) || !std::isfinite(g->y_min))
        return XyzStatus::no_origin;
    return XyzStatus::ok;
}

bool place_xyz(FILE *in, XyzGrid *grid, bool helava, int32_t lines_before, int32_t cells_before,
               GridImage *image, XyzRegistration *reg, void (*progress)(int)) {
    const PlacingRun run{grid,  helava,  point_is_decimal(), lines_before, cells_before,
                         image, progress};
    if (const std::shared_ptr<const XyzTriples> kept = grid->triples; kept && !progress) {
        grid->triples.reset();
        return place_pieces(kept->pieces.size(), grid, reg, [&](size_t k, PiecePlacing *out) {
            place_kept(run, kept->pieces[k], out);
        });
    }
    grid->triples.reset();
    const StreamBytes bytes(in);
    // The progress is told in the order of the lines, on the calling thread.
    const std::vector<const char *> starts =
        line_pieces(bytes, progress ? 1 : reading_threads(bytes.size()));
    return place_pieces(starts.size() - 1, grid, reg, [&](size_t k, PiecePlacing *out) {
        place_piece(run, starts[k], starts[k + 1], out);
    });
}

} // namespace kestrum::imp
