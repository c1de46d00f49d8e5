// Grid files of datum changes: the library's own coefficient grids (kinds 0 and 1) and NTv2
// grid-shift files with their ".ind" index, opened as lists, read one block or record at a time
// and kept in a shared cache of the 100 most recently used blocks. All multi-byte values of the
// files are little-endian, whatever the host.

#include "kestrum/platform/fd_io.h"
#include "kestrum/platform/le_bytes.h"

#include "kestrum/geo/datum.h"
#include "kestrum/geo/tables.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"

#include <array>
#include <bitset>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int header_size = 48;
constexpr int ntv2_overview_size = 176;
constexpr int ntv2_record_size = 16;
constexpr int index_record_size = 160;
// The sub-grid bounds of a file are held in a table of 100,000 bytes: 2,083 sub-grids of 48.
constexpr int max_subgrids = 2083;
constexpr int cache_capacity = 100;

using kestrum::le::get32;

int32_t get_i32(const unsigned char *p) {
    return static_cast<int32_t>(get32(p));
}
double get_f64(const unsigned char *p) {
    const uint64_t bits = uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
float get_f32(const unsigned char *p) {
    const uint32_t bits = get32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Reads exactly size bytes at offset; false on a short read or an error.
bool read_at(int fd, void *buffer, size_t size, int64_t offset) {
    return kestrum::fdio::pread_full(fd, buffer, size, static_cast<uint64_t>(offset));
}

struct SubGrid {
    char name[9];
    char parent[9];
    int32_t first_record;
    double s_lat, n_lat, e_long, w_long, lat_inc, long_inc;
    int64_t ncols; // nodes per row
    int64_t nrows;
};

} // namespace

struct GridFile {
    int data = -1;
    int index = -1;
    int kind = GRID_KIND_18;
    int block_length = 0;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0, dx = 0, dy = 0;
    int32_t nx = 0, ny = 0;
    std::vector<SubGrid> subgrids;
};

struct GridFileList {
    std::vector<GridFile *> files;
};

struct GridCacheEntry {
    GridFile *file;
    int32_t block;
    double coeffs[18];
};

namespace {

// The current list and the block cache are process-wide; callers hold KSM_GLOBAL_GDT_MUTEX.
GridFileList *current_list = nullptr;
std::array<GridCacheEntry, cache_capacity> cache_entries;
// Indexes into cache_entries, most recently used first.
std::array<int, cache_capacity> cache_order;
int cache_count = 0;

void close_file(GridFile *f) {
    if (f->data >= 0)
        close(f->data);
    if (f->index >= 0)
        close(f->index);
    delete f;
}

void drop_cached_blocks(const GridFile *f) {
    int kept = 0;
    for (int i = 0; i < cache_count; ++i) {
        GridCacheEntry &e = cache_entries[cache_order[i]];
        if (e.file != f)
            cache_order[kept++] = cache_order[i];
        else
            e.file = nullptr;
    }
    cache_count = kept;
}

bool valid_subgrid(SubGrid &s) {
    const double v[6] = {s.s_lat, s.n_lat, s.e_long, s.w_long, s.lat_inc, s.long_inc};
    for (double x : v)
        if (!std::isfinite(x) || std::fabs(x) > 1e7)
            return false;
    if (s.lat_inc <= 0 || s.long_inc <= 0 || s.s_lat > s.n_lat || s.e_long > s.w_long)
        return false;
    if (s.first_record < 1)
        return false;
    const double cols = std::trunc(std::trunc(s.w_long - s.e_long) / s.long_inc + 1.0);
    const double rows = std::trunc((s.n_lat - s.s_lat) / s.lat_inc + 1.0);
    if (!(cols >= 1 && cols <= 1e8 && rows >= 1 && rows <= 1e8))
        return false;
    s.ncols = static_cast<int64_t>(cols);
    s.nrows = static_cast<int64_t>(rows);
    return true;
}

GridFile *open_grid_file(const std::string &dir, const std::string &name) {
    const std::string path = dir + name;
    auto *f = new (std::nothrow) GridFile;
    if (!f)
        return nullptr;
    f->data = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    unsigned char h[header_size];
    if (f->data < 0 || !read_at(f->data, h, sizeof h, 0)) {
        close_file(f);
        return nullptr;
    }
    const int32_t kind = get_i32(h);
    if (kind == 0 || kind == 1) {
        f->kind = kind == 0 ? GRID_KIND_18 : GRID_KIND_8;
        f->block_length = kind == 0 ? 144 : 64;
        f->xmin = get_f64(h + 8);
        f->ymin = get_f64(h + 16);
        f->dx = get_f64(h + 24);
        f->dy = get_f64(h + 32);
        f->nx = get_i32(h + 40);
        f->ny = get_i32(h + 44);
        f->xmax = f->xmin + f->nx * f->dx;
        f->ymax = f->ymin + f->ny * f->dy;
        const bool sane = std::isfinite(f->xmin) && std::isfinite(f->ymin) &&
                          std::isfinite(f->xmax) && std::isfinite(f->ymax) && f->dx > 0 &&
                          f->dy > 0 && f->nx > 0 && f->ny > 0 &&
                          int64_t(f->nx) * f->ny <= INT32_MAX;
        if (!sane) {
            close_file(f);
            return nullptr;
        }
        return f;
    }
    f->kind = GRID_KIND_NTV2;
    char *index_path = KSM_replace_ext(path.c_str(), ".ind");
    if (index_path) {
        f->index = open(index_path, O_RDONLY | O_CLOEXEC);
        safe_free(index_path);
    }
    unsigned char overview[ntv2_overview_size];
    if (f->index < 0 || !read_at(f->data, overview, sizeof overview, 0)) {
        close_file(f);
        return nullptr;
    }
    const int32_t count = get_i32(overview + 40);
    if (count < 1 || count > max_subgrids) {
        close_file(f);
        return nullptr;
    }
    std::unique_ptr<char[][9]> names(new char[count][9]);
    std::unique_ptr<char[][9]> parents(new char[count][9]);
    std::unique_ptr<int32_t[]> first(new int32_t[count]);
    std::unique_ptr<double[][6]> bounds(new double[count][6]);
    if (read_entire_record(f, count, names.get(), parents.get(), first.get(), bounds.get()) != 0) {
        std::fputs("DEBUG: Could not read entire record from NTv2 index file\n",
                   ksm_ReturnStdOut());
        std::fflush(ksm_ReturnStdOut());
        close_file(f);
        return nullptr;
    }
    f->subgrids.resize(count);
    for (int i = 0; i < count; ++i) {
        SubGrid &s = f->subgrids[i];
        std::memcpy(s.name, names[i], 9);
        std::memcpy(s.parent, parents[i], 9);
        s.first_record = first[i];
        s.s_lat = bounds[i][0];
        s.n_lat = bounds[i][1];
        s.e_long = bounds[i][2];
        s.w_long = bounds[i][3];
        s.lat_inc = bounds[i][4];
        s.long_inc = bounds[i][5];
        if (!valid_subgrid(s)) {
            close_file(f);
            return nullptr;
        }
    }
    return f;
}

// Moves position i of the cache order to the front.
void cache_to_front(int i) {
    const int slot = cache_order[i];
    for (int j = i; j > 0; --j)
        cache_order[j] = cache_order[j - 1];
    cache_order[0] = slot;
}

// Edge classes of a point in a sub-grid: bits for the northern and the western edge.
enum { kInside = 0, kOnNorthEdge = 1, kOnWestEdge = 2, kOnNorthWestCorner = 3 };

// The edge class of a point in a sub-grid, or -1 when the sub-grid does not contain it.
int edge_class(const SubGrid &s, double phis, double lams) {
    if (!(s.s_lat <= phis && phis <= s.n_lat && s.e_long <= lams && lams <= s.w_long))
        return -1;
    return (phis == s.n_lat ? kOnNorthEdge : kInside) + (lams == s.w_long ? kOnWestEdge : kInside);
}

// Chooses the deepest sub-grid containing the point; false when none does, or when two of one
// edge class compete at some level.
bool find_subgrid(const GridFile &f, double phis, double lams, int *chosen, int *cls) {
    const int count = static_cast<int>(f.subgrids.size());
    char parent[9] = "NONE    ";
    int found = -1, found_class = 0;
    // Each level chooses a sub-grid not chosen before, so a file whose parent names loop
    // cannot keep the search going. The set lives on the stack: this runs for every point.
    std::bitset<max_subgrids> used;
    for (int level = 0; level < count; ++level) {
        int by_class[4] = {-1, -1, -1, -1};
        bool clash = false;
        for (int i = 0; i < count; ++i) {
            const SubGrid &s = f.subgrids[i];
            const bool candidate =
                (count == 1 && level == 0) || (!used[i] && std::memcmp(s.parent, parent, 8) == 0);
            if (!candidate)
                continue;
            const int c = edge_class(s, phis, lams);
            if (c < 0)
                continue;
            if (by_class[c] >= 0)
                clash = true;
            by_class[c] = i;
        }
        if (clash)
            return false;
        int next = -1, next_class = 0;
        for (int c = 0; c < 4; ++c)
            if (by_class[c] >= 0) {
                next = by_class[c];
                next_class = c;
                break;
            }
        if (next < 0)
            break;
        found = next;
        found_class = next_class;
        used[next] = true;
        std::memcpy(parent, f.subgrids[next].name, 8);
    }
    if (found < 0)
        return false;
    *chosen = found;
    *cls = found_class;
    return true;
}

// The latitude and longitude shifts of two nodes of a sub-grid. Neighbouring nodes (a and the
// node after it, as most cells have) cost one read, the same node twice costs one.
bool read_shifts(const GridFile &f, const SubGrid &s, int64_t first, int64_t second, double *v1,
                 double *v2) {
    unsigned char r[2 * ntv2_record_size];
    const bool pair = second == first + 1;
    auto offset = [&s](int64_t node) {
        return (int64_t(s.first_record) - 1 + node) * ntv2_record_size;
    };
    if (!read_at(f.data, r, pair ? 2 * ntv2_record_size : ntv2_record_size, offset(first)))
        return false;
    if (!pair && second != first &&
        !read_at(f.data, r + ntv2_record_size, ntv2_record_size, offset(second)))
        return false;
    const unsigned char *r2 = second == first ? r : r + ntv2_record_size;
    v1[0] = get_f32(r);
    v1[1] = get_f32(r + 4);
    v2[0] = get_f32(r2);
    v2[1] = get_f32(r2 + 4);
    return true;
}

bool ntv2_shift_in_file(const GridFile &f, double phis, double lams, double *dlat, double *dlon) {
    int chosen, cls;
    if (!find_subgrid(f, phis, lams, &chosen, &cls))
        return false;
    const SubGrid &s = f.subgrids[chosen];
    const double row_d = std::trunc((phis - s.s_lat) / s.lat_inc);
    const double col_d = std::trunc((lams - s.e_long) / s.long_inc + 1.0);
    if (!(row_d >= 0 && row_d < double(s.nrows)) || !(col_d >= -1 && col_d <= 1e9))
        return false;
    const int64_t row = static_cast<int64_t>(row_d);
    const int64_t col = static_cast<int64_t>(col_d);
    int64_t a, b;
    if (col >= 1 && col <= s.ncols) {
        a = row * s.ncols + col;
        b = a + 1;
    } else {
        a = row * s.ncols + s.ncols;
        b = row * s.ncols + 1;
    }
    int64_t c = a + s.ncols;
    int64_t d = b + s.ncols;
    if (cls == kOnNorthEdge) {
        c = a;
        d = b;
    } else if (cls == kOnWestEdge) {
        b = a;
        d = c;
    } else if (cls == kOnNorthWestCorner) {
        b = c = d = a;
    }
    double va[2], vb[2], vc[2], vd[2];
    if (!read_shifts(f, s, a, b, va, vb))
        return false;
    if (c == a && d == b) { // on the northern edge
        std::memcpy(vc, va, sizeof va);
        std::memcpy(vd, vb, sizeof vb);
    } else if (!read_shifts(f, s, c, d, vc, vd)) {
        return false;
    }
    const double x = (lams - ((col_d - 1.0) * s.long_inc + s.e_long)) / s.long_inc;
    const double y = (phis - (row_d * s.lat_inc + s.s_lat)) / s.lat_inc;
    double v[2];
    for (int i = 0; i < 2; ++i)
        v[i] = va[i] + (vb[i] - va[i]) * x + (vc[i] - va[i]) * y +
               (va[i] - vb[i] - vc[i] + vd[i]) * x * y;
    *dlat = v[0] / 3600.0 * (M_PI / 180.0);
    *dlon = v[1] / 3600.0 * (M_PI / 180.0);
    return true;
}

} // namespace

extern "C" {

GridFileList *grid_access_init(const char *control) {
    if (!control)
        return nullptr;
    const char *dir = gdb_grid_path();
    if (!dir)
        return nullptr;
    auto *list = new (std::nothrow) GridFileList;
    if (!list)
        return nullptr;
    std::string text(control);
    size_t pos = 0;
    bool ok = true;
    while (ok) {
        pos = text.find_first_not_of(" \t", pos);
        if (pos == std::string::npos)
            break;
        const size_t end = text.find_first_of(" \t", pos);
        const std::string name = text.substr(pos, end == std::string::npos ? end : end - pos);
        pos = end;
        GridFile *f = open_grid_file(dir, name);
        if (!f) {
            ok = false;
            break;
        }
        if (!list->files.empty() && f->kind != list->files.front()->kind) {
            close_file(f);
            ok = false;
            break;
        }
        list->files.push_back(f);
        if (end == std::string::npos)
            break;
    }
    if (!ok || list->files.empty()) {
        for (GridFile *f : list->files)
            close_file(f);
        delete list;
        return nullptr;
    }
    return list;
}

void grid_access_set_current_id(GridFileList *list) {
    current_list = list;
}

int grid_access_inq_num_coeffs(void) {
    if (!current_list || current_list->files.empty())
        return -1;
    switch (current_list->files.front()->kind) {
    case GRID_KIND_18:
        return GDT_GRID_COEFFS_18;
    case GRID_KIND_8:
        return GDT_GRID_COEFFS_8;
    default:
        return GDT_GRID_SHIFTS_NTV2;
    }
}

int gridi_read_data_block(GridFile *file, int32_t block, GridCacheEntry *entry) {
    const int n = file->kind == GRID_KIND_18 ? 18 : 8;
    unsigned char raw[18 * 8];
    entry->file = file;
    entry->block = block;
    if (!read_at(file->data, raw, size_t(n) * 8, header_size + int64_t(block) * file->block_length))
        return -1;
    for (int i = 0; i < n; ++i)
        entry->coeffs[i] = get_f64(raw + 8 * i);
    return 0;
}

void gridi_copy_data_block(int kind, const GridCacheEntry *entry, double *coeffs) {
    std::memcpy(coeffs, entry->coeffs, sizeof(double) * (kind == GRID_KIND_18 ? 18 : 8));
}

int grid_access_get_block(double lon, double lat, double *coeffs) {
    if (!current_list)
        return -1;
    GridFile *file = nullptr;
    for (GridFile *f : current_list->files) {
        if (f->kind != GRID_KIND_NTV2 && f->xmin <= lon && lon < f->xmax && f->ymin <= lat &&
            lat < f->ymax) {
            file = f;
            break;
        }
    }
    if (!file)
        return -1;
    // Rounding may put a point just inside the maximum into one cell too many.
    int64_t row = static_cast<int64_t>((lat - file->ymin) / file->dy);
    int64_t col = static_cast<int64_t>((lon - file->xmin) / file->dx);
    row = row < file->ny ? row : file->ny - 1;
    col = col < file->nx ? col : file->nx - 1;
    const auto block = static_cast<int32_t>(row * file->nx + col);
    for (int i = 0; i < cache_count; ++i) {
        const GridCacheEntry &e = cache_entries[cache_order[i]];
        if (e.file == file && e.block == block) {
            cache_to_front(i);
            gridi_copy_data_block(file->kind, &cache_entries[cache_order[0]], coeffs);
            return 0;
        }
    }
    int position;
    if (cache_count < cache_capacity) {
        // Free slots are those not listed in the first cache_count positions of the order.
        bool taken[cache_capacity] = {};
        for (int i = 0; i < cache_count; ++i)
            taken[cache_order[i]] = true;
        int slot = 0;
        while (taken[slot])
            ++slot;
        cache_order[cache_count] = slot;
        position = cache_count++;
    } else {
        position = cache_capacity - 1;
    }
    GridCacheEntry &entry = cache_entries[cache_order[position]];
    if (gridi_read_data_block(file, block, &entry) != 0) {
        // A block that could not be read must not be found later.
        entry.file = nullptr;
        return -1;
    }
    cache_to_front(position);
    gridi_copy_data_block(file->kind, &entry, coeffs);
    return 0;
}

void grid_access_close(GridFileList *list) {
    if (!list)
        return;
    if (current_list == list)
        current_list = nullptr;
    for (GridFile *f : list->files) {
        drop_cached_blocks(f);
        close_file(f);
    }
    delete list;
}

int read_entire_record(GridFile *file, int count, char (*names)[9], char (*parents)[9],
                       int32_t *first_record, double (*bounds)[6]) {
    unsigned char r[index_record_size];
    for (int i = 0; i < count; ++i) {
        if (!read_at(file->index, r, sizeof r, int64_t(i) * index_record_size))
            return -1;
        std::memcpy(names[i], r, 8);
        names[i][8] = '\0';
        std::memcpy(parents[i], r + 9, 8);
        parents[i][8] = '\0';
        first_record[i] = get_i32(r + 27);
        for (int j = 0; j < 6; ++j)
            bounds[i][j] = get_f64(r + 35 + 8 * j);
    }
    return 0;
}

int gdt_ntv2_shift(double lon, double lat, double *dlat, double *dlon) {
    if (!current_list)
        return -1;
    const double phis = lat * 180.0 / M_PI * 3600.0;
    const double lams = -lon * 180.0 / M_PI * 3600.0;
    for (const GridFile *f : current_list->files) {
        if (f->kind == GRID_KIND_NTV2 && ntv2_shift_in_file(*f, phis, lams, dlat, dlon))
            return 0;
    }
    return -1;
}

int grid_access_cached_blocks(void) {
    return cache_count;
}

} // extern "C"
