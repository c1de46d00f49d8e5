// The polygon splitter: a polygon with more vertices than the plotter's polygon buffer holds is
// cut along horizontal lines into bands, each written as one filled polygon-mode instruction of
// the band's part of the polygon (every sub-polygon clipped to the band, the cut-away parts
// folded onto the band's lines, which leaves the even-odd fill unchanged). A band that alone
// would exceed the buffer is written as trapezoids between the levels where edges cross. The
// crossing levels, whose number grows with the square of the edges, are kept in temporary files
// in the user's private directory and sorted there in runs of 5000 values; every file of a
// split is removed when the split ends.

#include "hc/output.h"
#include "hc/private_dir.h"
#include "writer_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace kestrum::hpgl2::HPGL2_VARIANT {

namespace {

constexpr size_t kRun = 5000;

struct Pt {
    int32_t x, y;
};
using Ring = std::vector<Pt>;

// The temporary files of one split, by the names its messages use; removed at the end.
class SplitFiles {
  public:
    ~SplitFiles() {
        for (auto &f : files_)
            if (f.stream) {
                fclose(f.stream);
                unlink(f.path.c_str());
            }
    }
    // A new empty file, or null after its message.
    FILE *open(const char *name) {
        // Without the private directory there is no place for the file (never the working
        // directory).
        std::string path;
        const int fd = dir().empty() ? -1 : hc::make_temp_file(dir(), name, path);
        FILE *f = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
        if (!f) {
            if (fd >= 0) {
                close(fd);
                unlink(path.c_str());
            }
            say("ERROR:  Unable to open the file-%s\n", name);
            return nullptr;
        }
        files_.push_back({path, f});
        return f;
    }

  private:
    const std::string &dir() {
        if (dir_.empty())
            dir_ = hc::private_temp_dir();
        return dir_;
    }
    struct File {
        std::string path;
        FILE *stream;
    };
    std::vector<File> files_;
    std::string dir_;
};

bool read_values(FILE *f, int32_t *v, size_t n) {
    return fread(v, sizeof *v, n, f) == n;
}
bool write_values(FILE *f, const int32_t *v, size_t n) {
    return fwrite(v, sizeof *v, n, f) == n;
}

// Sorts the n values of `target` in descending order: in memory up to one run, otherwise runs
// of 5000 merged through four run files, doubling the run length each pass.
bool sort_descending(SplitFiles &files, FILE *target, size_t n) {
    std::vector<int32_t> run;
    rewind(target);
    if (n <= kRun) {
        run.resize(n);
        if (!read_values(target, run.data(), n))
            return false;
        std::sort(run.begin(), run.end(), std::greater<>());
        rewind(target);
        return write_values(target, run.data(), n) && fflush(target) == 0;
    }
    FILE *t[4] = {files.open("rrtemp1"), files.open("rrtemp2"), files.open("rrtemp3"),
                  files.open("rrtemp4")};
    if (!t[0] || !t[1] || !t[2] || !t[3])
        return false;
    for (size_t done = 0, k = 0; done < n; done += kRun, ++k) {
        run.resize(std::min(kRun, n - done));
        if (!read_values(target, run.data(), run.size()))
            return false;
        std::sort(run.begin(), run.end(), std::greater<>());
        if (!write_values(t[k % 2], run.data(), run.size()))
            return false;
    }
    FILE **in = t, **out = t + 2;
    for (size_t length = kRun; length < n; length *= 2) {
        for (int i = 0; i < 2; ++i) {
            fflush(in[i]);
            rewind(in[i]);
            fflush(out[i]);
            if (ftruncate(fileno(out[i]), 0) != 0)
                return false;
            rewind(out[i]);
        }
        // Run k of the sequence lies in in[k % 2]; merged pairs go alternately to the outputs.
        for (size_t start = 0, pair = 0; start < n; start += 2 * length, ++pair) {
            size_t left = std::min(length, n - start);
            size_t right = start + length < n ? std::min(length, n - start - length) : 0;
            int32_t a = 0, b = 0;
            bool have_a = left && read_values(in[0], &a, 1),
                 have_b = right && read_values(in[1], &b, 1);
            while (have_a || have_b) {
                const bool take_a = have_a && (!have_b || a >= b);
                if (!write_values(out[pair % 2], take_a ? &a : &b, 1))
                    return false;
                if (take_a)
                    have_a = --left && read_values(in[0], &a, 1);
                else
                    have_b = --right && read_values(in[1], &b, 1);
            }
        }
        std::swap(in, out);
    }
    fflush(in[0]);
    rewind(in[0]);
    rewind(target);
    run.resize(kRun);
    for (size_t done = 0; done < n; done += kRun) {
        const size_t m = std::min(kRun, n - done);
        if (!read_values(in[0], run.data(), m) || !write_values(target, run.data(), m))
            return false;
    }
    return fflush(target) == 0;
}

struct Edge {
    Pt a, b;
    int32_t ymin() const { return std::min(a.y, b.y); }
    int32_t ymax() const { return std::max(a.y, b.y); }
    // x where the edge meets the line at y (single precision, truncated).
    int32_t x_at(double y) const {
        if (a.y == b.y)
            return a.x;
        const float t = static_cast<float>((y - a.y) / (static_cast<double>(b.y) - a.y));
        return static_cast<int32_t>(a.x + t * (static_cast<float>(b.x) - a.x));
    }
};

// The distinct levels, in descending order, at which two edges cross; false on a file error.
bool crossing_levels(SplitFiles &files, const std::vector<Edge> &edges,
                     std::vector<int32_t> &levels) {
    FILE *found = files.open("rrtemp5");
    if (!found)
        return false;
    size_t n = 0;
    for (size_t i = 0; i < edges.size(); ++i) {
        const Edge &e = edges[i];
        if (e.a.y == e.b.y)
            continue;
        const float s1 = static_cast<float>(e.b.x - e.a.x) / static_cast<float>(e.b.y - e.a.y);
        for (size_t j = i + 1; j < edges.size(); ++j) {
            const Edge &f = edges[j];
            if (f.a.y == f.b.y || std::max(e.a.x, e.b.x) < std::min(f.a.x, f.b.x) ||
                std::max(f.a.x, f.b.x) < std::min(e.a.x, e.b.x))
                continue;
            const float s2 = static_cast<float>(f.b.x - f.a.x) / static_cast<float>(f.b.y - f.a.y);
            if (std::fabs(s1 - s2) < 0.00001f)
                continue;
            const float y = (static_cast<float>(f.a.x - e.a.x) + s1 * static_cast<float>(e.a.y) -
                             s2 * static_cast<float>(f.a.y)) /
                            (s1 - s2);
            if (!(std::fabs(y) < 2e9f))
                continue;
            const auto yc = static_cast<int32_t>(y);
            if (yc <= e.ymin() || yc >= e.ymax() || yc <= f.ymin() || yc >= f.ymax())
                continue;
            if (!write_values(found, &yc, 1))
                return false;
            ++n;
        }
    }
    if (fflush(found) != 0 || !sort_descending(files, found, n))
        return false;
    FILE *table = files.open("rryitbl");
    if (!table)
        return false;
    rewind(found);
    for (size_t i = 0, have = 0; i < n; ++i) {
        int32_t y;
        if (!read_values(found, &y, 1))
            return false;
        if (have && y == levels.back())
            continue;
        if (!write_values(table, &y, 1))
            return false;
        levels.push_back(y);
        have = 1;
    }
    return fflush(table) == 0;
}

// A point of a piece: "PD" and its absolute values for the first, pen-down PE moves after.
void write_piece(const Ring &piece) {
    hpb_pe_end();
    put_text("PM1PD");
    const long ox = static_cast<long>(std::trunc(g.origin_x)),
               oy = static_cast<long>(std::trunc(g.origin_y));
    hpb_put_int(piece[0].x + ox);
    put(',');
    hpb_put_int(piece[0].y + oy);
    g.pen_x = static_cast<int32_t>(piece[0].x + ox);
    g.pen_y = static_cast<int32_t>(piece[0].y + oy);
    g.absolute_next = false;
    for (size_t i = 1; i < piece.size(); ++i)
        hpb_move_units(piece[i].x, piece[i].y, 1, 0);
    hpb_pe_end();
}

// The part of a closed ring between the lines lo and hi; what lies outside is folded onto the
// nearer line.
Ring clip_ring(const Ring &ring, int32_t lo, int32_t hi) {
    Ring out;
    const auto inside = [&](const Pt &p) { return p.y >= lo && p.y <= hi; };
    const auto push = [&](Pt p) {
        if (out.empty() || out.back().x != p.x || out.back().y != p.y)
            out.push_back(p);
    };
    for (size_t i = 0; i + 1 < ring.size(); ++i) {
        const Edge e{ring[i], ring[i + 1]};
        if (inside(e.a))
            push(e.a);
        // The lines the edge crosses on its way, in order.
        int32_t lines[2];
        int n = 0;
        if (e.a.y < e.b.y) {
            if (e.a.y < lo && e.b.y > lo)
                lines[n++] = lo;
            if (e.a.y < hi && e.b.y > hi)
                lines[n++] = hi;
        } else {
            if (e.a.y > hi && e.b.y < hi)
                lines[n++] = hi;
            if (e.a.y > lo && e.b.y < lo)
                lines[n++] = lo;
        }
        for (int k = 0; k < n; ++k)
            push({e.x_at(lines[k]), lines[k]});
    }
    if (!out.empty() && (out.front().x != out.back().x || out.front().y != out.back().y))
        out.push_back(out.front());
    return out.size() >= 4 ? out : Ring{};
}

void write_band(const std::vector<Ring> &rings, int32_t lo, int32_t hi) {
    std::vector<Ring> pieces;
    for (const Ring &r : rings)
        if (Ring p = clip_ring(r, lo, hi); !p.empty())
            pieces.push_back(std::move(p));
    if (pieces.empty())
        return;
    hpb_pe_end();
    put_text("PUPAPM0");
    for (const Ring &p : pieces)
        write_piece(p);
    put_text("PUPM2FP");
}

void write_quad(const Pt (&q)[4]) {
    hpb_move_units(q[0].x, q[0].y, 0, 0);
    hpb_pe_end();
    put_text("PM0");
    for (int i = 1; i < 4; ++i)
        hpb_move_units(q[i].x, q[i].y, 1, 0);
    hpb_pe_end();
    put_text("PUPM2FP");
}

// Trapezoids between the lines y1 > y2 (no vertex or crossing strictly between them): the
// edges that span the interval, ordered by x, paired from the left.
void write_trapezoids(const std::vector<Edge> &edges, int32_t y1, int32_t y2) {
    std::vector<const Edge *> span;
    for (const Edge &e : edges)
        if (e.a.y != e.b.y && e.ymin() <= y2 && e.ymax() >= y1)
            span.push_back(&e);
    const double mid = (static_cast<double>(y1) + y2) / 2;
    std::sort(span.begin(), span.end(),
              [&](const Edge *a, const Edge *b) { return a->x_at(mid) < b->x_at(mid); });
    for (size_t i = 0; i + 1 < span.size(); i += 2) {
        const Pt q[4] = {{span[i]->x_at(y1), y1},
                         {span[i + 1]->x_at(y1), y1},
                         {span[i + 1]->x_at(y2), y2},
                         {span[i]->x_at(y2), y2}};
        write_quad(q);
    }
}

void write_flat(const std::vector<Ring> &rings, int32_t y) {
    std::vector<int32_t> xs;
    for (const Ring &r : rings) {
        const auto [lo, hi] =
            std::minmax_element(r.begin(), r.end(), [](Pt a, Pt b) { return a.x < b.x; });
        if (lo->x != hi->x) {
            xs.push_back(lo->x);
            xs.push_back(hi->x);
        }
    }
    const int32_t first = xs.empty() ? rings[0][0].x : xs[0];
    std::sort(xs.begin(), xs.end(), std::greater<>());
    std::vector<int32_t> kept;
    for (size_t i = 0; i < xs.size(); ++i) {
        if (i + 1 < xs.size() && xs[i] == xs[i + 1]) {
            ++i;
            continue;
        }
        kept.push_back(xs[i]);
    }
    if (kept.empty())
        kept = {first, first};
    for (size_t i = 0; i + 1 < kept.size(); i += 2) {
        hpb_move_units(kept[i], y, 0, 0);
        hpb_pe_end();
        put_text("PUPAPM0");
        hpb_move_units(kept[i + 1], y, 1, 0);
        hpb_pe_end();
        put_text("PUPM2FP");
    }
}

} // namespace

bool split_polygon(const float *x, const float *y, const int *counts, int subs) {
    const double m = static_cast<double>(g.factor) * static_cast<double>(g.scale);
    const auto units = [&](float v) {
        const double p = std::trunc(v * m);
        return static_cast<int32_t>(std::clamp(p, -1e9, 1e9));
    };
    std::vector<Ring> rings;
    for (int s = 0, at = 0; s < subs; at += std::max(counts[s], 0), ++s) {
        if (counts[s] <= 0)
            continue;
        Ring r;
        for (int i = 0; i < counts[s]; ++i)
            r.push_back({units(x[at + i]), units(y[at + i])});
        if (r.size() < 2 || (r.size() == 2 && r[0].x == r[1].x && r[0].y == r[1].y))
            continue;
        if (r.front().x != r.back().x || r.front().y != r.back().y)
            r.push_back(r.front());
        rings.push_back(std::move(r));
    }
    if (rings.empty())
        return true;
    std::vector<Edge> edges;
    std::vector<int32_t> levels;
    for (const Ring &r : rings)
        for (size_t i = 0; i + 1 < r.size(); ++i) {
            edges.push_back({r[i], r[i + 1]});
            levels.push_back(r[i].y);
        }
    std::sort(levels.begin(), levels.end(), std::greater<>());
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    if (levels.size() == 1) {
        write_flat(rings, levels[0]);
        return true;
    }
    // A band from `hi` down to `lo` holds at most two vertices for every edge that reaches it and
    // a closing one for every ring.
    std::vector<int32_t> tops, bottoms;
    for (const Edge &e : edges) {
        tops.push_back(e.ymax());
        bottoms.push_back(e.ymin());
    }
    std::sort(tops.begin(), tops.end());
    std::sort(bottoms.begin(), bottoms.end());
    const auto bound = [&](int32_t lo, int32_t hi) {
        const auto reaching = tops.end() - std::lower_bound(tops.begin(), tops.end(), lo);
        const auto above = bottoms.end() - std::upper_bound(bottoms.begin(), bottoms.end(), hi);
        return 2 * static_cast<long>(reaching - above) + static_cast<long>(rings.size());
    };
    const long limit = g.polygon_limit;
    SplitFiles files;
    std::vector<int32_t> crossings;
    bool have_crossings = false;
    const auto trapezoids = [&](int32_t hi, int32_t lo) {
        if (!have_crossings) {
            if (!crossing_levels(files, edges, crossings))
                return false;
            have_crossings = true;
        }
        std::vector<int32_t> lines{hi};
        for (int32_t c : crossings)
            if (c < hi && c > lo)
                lines.push_back(c);
        lines.push_back(lo);
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            write_trapezoids(edges, lines[i], lines[i + 1]);
        return true;
    };
    size_t cut = 0;
    while (cut + 1 < levels.size()) {
        size_t end = cut + 1;
        if (bound(levels[end], levels[cut]) > limit) {
            if (!trapezoids(levels[cut], levels[end]))
                return false;
        } else {
            while (end + 1 < levels.size() && bound(levels[end + 1], levels[cut]) <= limit)
                ++end;
            write_band(rings, levels[end], levels[cut]);
        }
        cut = end;
    }
    return true;
}

} // namespace kestrum::hpgl2::HPGL2_VARIANT
