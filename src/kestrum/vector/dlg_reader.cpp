// DLG headers and data records read into the reader state, and the state's nodes and lines as
// vector objects.

#include "dlg_fields.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/vector/dlg.h"
#include "vector_internal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace kestrum::vector;

namespace {

// Arrays grow by this many entries at a time, so a run of slowly rising ids or counts does not
// copy the array for each one.
constexpr int kStep = 512;
// Ids and counts come from the file: beyond this an array is not grown.
constexpr int kMaxEntries = 10000000;

// One record buffer with room for the closing NUL. Each next() overwrites the text, so a pointer
// from c_str() then shows the new record and fields still needed must be taken out first. The
// length must be above zero, because dlg_gets takes zero or less as the start of a new input.
struct Record {
    std::vector<char> text;
    explicit Record(int length) : text(static_cast<size_t>(length) + 1) {}
    bool next(int fd) { return dlg_gets(text.data(), static_cast<int>(text.size()) - 1, fd); }
    const char *c_str() const { return text.data(); }
};

// Fills exactly width characters with trailing blanks, so out needs width + 1 bytes. A field past
// the record's end becomes all blanks, and a line feed inside the field is blanked by pad along
// with what follows it.
void copy_field(char *out, const char *record, int column, int width) {
    size_t length = strlen(record);
    size_t n = 0;
    if (static_cast<size_t>(column) < length)
        n = std::min(static_cast<size_t>(width), length - column);
    // The offset is held to the record's length so that the source pointer stays inside the record
    // even when nothing is copied.
    memcpy(out, record + std::min(static_cast<size_t>(column), length), n);
    out[n] = '\0';
    pad(out, width);
}

// Blank, absent and non-numeric columns all give 0, because dlg_int then leaves the initial value
// alone. Callers cannot tell these from a written 0.
int int_at(const char *record, int column, int width) {
    int32_t v = 0;
    dlg_int(record, column, width, &v);
    return v;
}

double real_at(const char *record, int column, int width) {
    double v = 0;
    dlg_real(record, column, width, &v);
    return v;
}

// On success the array has more than `needed` entries. On failure check_alloc has reported it, and
// the old array and its capacity stay valid.
template <class T> bool grow(T *&array, int32_t &capacity, int needed) {
    void *a = check_alloc(needed, &capacity, array, sizeof(T));
    if (!a)
        return false;
    array = static_cast<T *>(a);
    return true;
}

// The id arrays are only sized: the largest id seen fits.
void note_id(int32_t id, int32_t *&ids, int32_t &capacity, int32_t &largest) {
    if (id > largest)
        largest = id;
    // A negative id cannot index an array, so it causes no growth. Ids come from at most six
    // columns, so the largest is 999999 and id + 1 cannot overflow.
    if (id >= 0)
        grow(ids, capacity, id + 1);
}

// Reads `count` integers of the continuation records into a grown array; the count is reduced to
// what was found.
void read_ints(int fd, int32_t &count, int32_t *&array, int32_t &capacity, int length,
               const char *what, const char *owner, int32_t id) {
    if (count < 0)
        count = 0;
    // Growth has to come before reading, since read_int writes straight into the array without
    // knowing its capacity. If growth fails the count becomes 0 and no continuation record is
    // read.
    if (count == 0 || !grow(array, capacity, count)) {
        count = 0;
        return;
    }
    int missing = read_int(fd, count, array, length);
    if (missing > 0) {
        dlg_verbose("Error: Missing %d %s for %s %d\n", missing, what, owner, id);
        count -= missing;
    }
}

void read_pairs_of_attributes(int fd, int32_t &pairs, int32_t *&array, int32_t &capacity,
                              int length, const char *owner, int32_t id) {
    if (pairs < 0)
        pairs = 0;
    // Two numbers make a pair. The limit is tested before doubling, so the product cannot
    // overflow; a larger count is treated as no attributes.
    int32_t numbers = pairs > kMaxEntries / 2 ? 0 : pairs * 2;
    read_ints(fd, numbers, array, capacity, length, "attributes", owner, id);
    // Halving drops a number left without its partner: with 3 pairs announced and one of the 6
    // numbers missing, 5 remain and 2 pairs are kept.
    pairs = numbers / 2;
}

// Reads one element with its continuation records and leaves it in the state until the next
// element of that kind. Returns 0 at an E record or the end of the data, 1 for a node, 2 for an
// area, 3 for a line, and 4 for an unknown record or a line with too many coordinates. The
// matching header must be read first, because it supplies the transformation applied here.
int data_record(int fd, DlgInfo *s, int verbosity, bool standard) {
    int length = standard ? 144 : 80;
    Record r(length);
    if (!r.next(fd))
        return 0;
    const char *rec = r.c_str();
    if (verbosity > 1)
        dlg_verbose("DATA: %s\n", rec);
    char kind = rec[0];
    if (kind < 'A' || kind > 'N' || (kind != 'A' && kind != 'E' && kind != 'L' && kind != 'N')) {
        dlg_verbose("unknown line: '%s'\n", rec);
        return 4;
    }
    if (kind == 'E')
        return 0;
    // Nodes and areas share one column layout, so their fields are taken out together and the
    // kinds part only after the position has been transformed.
    if (kind == 'N' || kind == 'A') {
        int32_t id, lines, attrs, pairs = 0;
        double x, y;
        if (standard) {
            id = int_at(rec, 2, 6);
            x = int_at(rec, 8, 6);
            y = int_at(rec, 14, 6);
            lines = int_at(rec, 20, 6);
            attrs = int_at(rec, 26, 6);
        } else {
            id = int_at(rec, 1, 5);
            x = real_at(rec, 6, 12);
            y = real_at(rec, 18, 12);
            lines = int_at(rec, 36, 6);
            attrs = int_at(rec, 48, 6);
            if (kind == 'A') {
                // This count is taken only here; in the standard form it stays 0 and no coordinate
                // record is skipped below. At three pairs to a record, 4 pairs skip (4 + 2) / 3 =
                // 2 records.
                pairs = int_at(rec, 42, 6);
                s->area_extra = int_at(rec, 60, 6);
            }
        }
        double gx, gy;
        if (standard) {
            convert_xy_to_en(s->std_transform, x, y, &gx, &gy);
        } else {
            // Same formula as convert_xy_to_en, with the four parameters from the header's tenth
            // record in place of std_transform.
            gx = s->A1 * x + s->A2 * y + s->A3;
            gy = s->A1 * y - s->A2 * x + s->A4;
        }
        if (kind == 'N') {
            if (verbosity == 1)
                dlg_verbose("Reading Node  num = %d  \n", id);
            note_id(id, s->node_ids, s->node_id_capacity, s->max_node_id);
            s->node_id = id;
            s->node_x = gx;
            s->node_y = gy;
            s->n_node_lines = lines;
            read_ints(fd, s->n_node_lines, s->node_lines, s->node_line_capacity, length, "lines",
                      "node", id);
            // The attribute numbers follow the line numbers in the input, so this call has to come
            // after the one that reads the lines.
            s->n_node_attributes = attrs;
            read_pairs_of_attributes(fd, s->n_node_attributes, s->node_attributes,
                                     s->node_attribute_capacity, length, "node", id);
            return 1;
        }
        if (verbosity == 1)
            dlg_verbose("Reading Area  num = %d  \n", id);
        note_id(id, s->area_ids, s->area_id_capacity, s->max_area_id);
        s->area_id = id;
        s->area_x = gx;
        s->area_y = gy;
        // The area's coordinate records (three pairs each) are passed over.
        for (int skipped = 0; skipped < (pairs + 2) / 3 && r.next(fd); ++skipped) {
        }
        // The skipping loop has overwritten the record buffer by now, which is why the line and
        // attribute counts were taken from it beforehand.
        s->n_area_lines = lines;
        read_ints(fd, s->n_area_lines, s->area_lines, s->area_line_capacity, length, "lines",
                  "area", id);
        s->n_area_attributes = attrs;
        read_pairs_of_attributes(fd, s->n_area_attributes, s->area_attributes,
                                 s->area_attribute_capacity, length, "area", id);
        return 2;
    }
    // A line.
    int32_t id, from, to, left, right, pairs, attrs;
    // The id is the only field whose place and width differ at the start: columns 2 to 7 in the
    // standard form, 1 to 5 otherwise. The next four fields follow it directly from column c,
    // which is 8 or 6.
    int base = standard ? 2 : 1, width = standard ? 6 : 5;
    id = int_at(rec, base, width);
    int c = base + width;
    from = int_at(rec, c, 6);
    to = int_at(rec, c + 6, 6);
    left = int_at(rec, c + 12, 6);
    right = int_at(rec, c + 18, 6);
    // In the standard form the counts follow the right area at once, at column 32. Otherwise they
    // start at column 42, and the twelve columns before them are passed over.
    int counts = standard ? c + 24 : c + 36;
    pairs = int_at(rec, counts, 6);
    attrs = int_at(rec, counts + 6, 6);
    if (verbosity == 1)
        dlg_verbose("Reading Line  num = %d  \n", id);
    // The coordinate buffer has the fixed size given by init_dlg and is not grown, so the count
    // must be checked before any coordinate is read. The state still holds the previous line at
    // this point.
    if (pairs > DLG_MAX_LINE_PAIRS) {
        dlg_error(standard ? "ERROR: Too many coordinates for a single line.L %d\n"
                           : "ERROR: Too many coordinates for a single line.   L %d\n",
                  id);
        return 4;
    }
    if (pairs < 0)
        pairs = 0;
    note_id(id, s->line_ids, s->line_id_capacity, s->max_line_id);
    s->line_id = id;
    s->start_node = from;
    s->end_node = to;
    s->left_area = left;
    s->right_area = right;
    // Both readers store x and y alternately, already transformed, and return how many numbers
    // they did not find.
    int missing = standard ? read_std_int(fd, 2 * pairs, s->coords, s)
                           : read_doubles(fd, 2 * pairs, s->coords, s, length);
    if (missing > 0) {
        dlg_verbose("Error: Missing %d coordinates for line %d\n", missing, id);
        // Rounding up removes a pair of which only x was found. With 5 pairs announced and 3 of
        // the 10 numbers missing, 7 were read, and 5 - 2 leaves the 3 whole pairs.
        pairs -= (missing + 1) / 2;
    }
    s->n_line_pairs = pairs;
    // bound_box reads the first point unconditionally, so a line without points gets a box of
    // zeros instead.
    if (pairs > 0)
        bound_box(s->scale, s->coords, pairs, &s->max_y, &s->min_y, &s->max_x, &s->min_x);
    else
        s->max_y = s->min_y = s->max_x = s->min_x = 0;
    s->n_line_attributes = attrs;
    read_pairs_of_attributes(fd, s->n_line_attributes, s->line_attributes,
                             s->line_attribute_capacity, length, "line", id);
    return 3;
}

// Appends the object to the shared list when link is not zero. The object reaches the caller
// through its out parameter in both cases.
void add_to_list(VectorObject *o, int link) {
    if (link)
        v_add_obj(nullptr, dlg_last_obj, o, &dlg_last_obj, &dlg_first_obj);
}

} // namespace

extern "C" {

// The two ends of a single list used by both converters, so linked nodes and lines stand together
// in the order they were converted.
VectorObject *dlg_last_obj = nullptr;
VectorObject *dlg_first_obj = nullptr;

// Returns an array in which index `needed` is valid. If the capacity is already larger, the same
// pointer comes back; otherwise the caller must replace its pointer with the result, because the
// old block is freed. Null means failure, with the old block and capacity unchanged.
void *check_alloc(int needed, int32_t *capacity, void *array, int size) {
    if (needed < *capacity)
        return array;
    int32_t grown = *capacity;
    // The capacity must end up above `needed`, not just equal to it: from 512, a need of 512 gives
    // 1024 and a need of 1300 gives 1536. The second test ends the loop soon after the limit is
    // passed.
    while (grown <= needed && grown <= kMaxEntries)
        grown += kStep;
    void *fresh = grown > kMaxEntries ? nullptr : calloc_or_null(static_cast<size_t>(grown), size);
    if (!fresh) {
        dlg_verbose("DLG check_alloc: ran out of memory [requested (%d %d)]\n", grown, size);
        return nullptr;
    }
    // The whole old capacity is copied, as the number of entries in use is not known here. The old
    // block can be freed only after this.
    if (array)
        memcpy(fresh, array, static_cast<size_t>(*capacity) * static_cast<size_t>(size));
    safe_free(array);
    *capacity = grown;
    return fresh;
}

// Prepares a state for reading. It overwrites all pointers without freeing them, so a state
// already in use must go through free_dlg first.
int init_dlg(DlgInfo *s) {
    // Clearing first also makes the categories pointer null, which the header readers free before
    // they allocate their own table.
    memset(s, 0, sizeof *s);
    auto ints = [](int32_t *&a, int32_t &cap) {
        cap = kStep;
        a = static_cast<int32_t *>(malloc_array_or_die(kStep, sizeof(int32_t)));
    };
    // The coordinates hold the longest line a file may have.
    s->coord_capacity = 2 * DLG_MAX_LINE_PAIRS;
    s->coords = static_cast<double *>(malloc_array_or_die(2 * DLG_MAX_LINE_PAIRS, sizeof(double)));
    ints(s->line_attributes, s->line_attribute_capacity);
    ints(s->area_lines, s->area_line_capacity);
    ints(s->area_attributes, s->area_attribute_capacity);
    ints(s->node_lines, s->node_line_capacity);
    ints(s->node_attributes, s->node_attribute_capacity);
    ints(s->node_ids, s->node_id_capacity);
    ints(s->area_ids, s->area_id_capacity);
    ints(s->line_ids, s->line_id_capacity);
    return 0;
}

// Afterwards all pointers are null and all capacities 0. The coordinate buffer is made only by
// init_dlg, so that must run again before the state is used for reading.
void free_dlg(DlgInfo *s) {
    for (void *p : {static_cast<void *>(s->coords), static_cast<void *>(s->line_attributes),
                    static_cast<void *>(s->area_lines), static_cast<void *>(s->area_attributes),
                    static_cast<void *>(s->node_lines), static_cast<void *>(s->node_attributes),
                    static_cast<void *>(s->node_ids), static_cast<void *>(s->area_ids),
                    static_cast<void *>(s->line_ids), static_cast<void *>(s->categories)})
        safe_free(p);
    memset(s, 0, sizeof *s);
}

// Blanks everything from the first NUL or line feed up to length, then ends the text there, so the
// buffer needs length + 1 bytes. "AB" padded to 5 becomes "AB" and three blanks. The result is 1
// if anything was filled and 0 if the text was already full.
int pad(char *text, int length) {
    int blanks = 0;
    bool filling = false;
    for (int i = 0; i < length; ++i) {
        if (!filling && (text[i] == '\0' || text[i] == '\n'))
            filling = true;
        if (filling) {
            text[i] = ' ';
            blanks = 1;
        }
    }
    text[length] = '\0';
    return blanks;
}

// Returns 0 when a number was found, otherwise 1 with the value set to 0.
int _get_dtype(const char *text, double *value) {
    const char *p = text;
    while (*p == ' ')
        ++p;
    char *end;
    double v = strtod(p, &end);
    if (end == p) {
        *value = 0;
        return 1;
    }
    // strtod stops at a D, so the exponent after it is applied separately: "0.5D+02" is read as
    // 0.5 and multiplied by 10 to the power 2, giving 50. An E exponent has already been handled
    // by strtod. Zero needs no scaling.
    if (v != 0)
        if (const char *d = strpbrk(p, "Dd"))
            v *= std::pow(10.0, std::atoi(d + 1));
    *value = v;
    return 0;
}

// Box around count points stored as x, y, widened where it is smaller than a least size that
// depends on the map scale. At least one point is required.
int bound_box(const char *scale, const double *points, int count, double *max_y, double *min_y,
              double *max_x, double *min_x) {
    double s = scale ? std::atof(scale) : 0;
    // A scale text of "24000" gives 24000 / 16000 * 20 = 30. A missing, unreadable or non-positive
    // scale gives 20.
    double least = s > 0 ? std::trunc(s / 16000.0 * 20) : 20;
    *min_x = *max_x = points[0];
    *min_y = *max_y = points[1];
    for (int i = 1; i < count; ++i) {
        *min_x = std::min(*min_x, points[2 * i]);
        *max_x = std::max(*max_x, points[2 * i]);
        *min_y = std::min(*min_y, points[2 * i + 1]);
        *max_y = std::max(*max_y, points[2 * i + 1]);
    }
    // The shortfall is split over both sides, so the centre stays put. With a least size of 20, a
    // horizontal line at y = 100 gets the range 90 to 110. This also keeps the box from having no
    // height or width.
    if (*max_y - *min_y < least) {
        double half = (least - (*max_y - *min_y)) / 2;
        *max_y += half;
        *min_y -= half;
    }
    if (*max_x - *min_x < least) {
        double half = (least - (*max_x - *min_x)) / 2;
        *max_x += half;
        *min_x -= half;
    }
    return 0;
}

// t[0] and t[1] scale and rotate, t[2] and t[3] shift. With t = {2, 0, 100, 200} the point (3, 4)
// becomes (106, 208); with t = {0, 1, 0, 0} it becomes (4, -3).
void convert_xy_to_en(const double *t, double x, double y, double *x_out, double *y_out) {
    double gx = t[0] * x + t[1] * y + t[2];
    double gy = t[0] * y - t[1] * x + t[3];
    *x_out = gx;
    *y_out = gy;
}

// Reads the header records in file order and leaves the input at the first data record. The result
// is 0, or 1 on failure, when the fields read so far stay in the state. The state must come from
// init_dlg or an earlier read, since its category table is freed here.
int read_dlg_head(int fd, DlgInfo *s) {
    Record r(80);
    // Yields the failure result along with the message, so that each check can return it directly.
    auto missing_line = [](int n) {
        dlg_error("Header data read error - line %d\n", n);
        return 1;
    };
    if (!r.next(fd))
        return missing_line(1);
    copy_field(s->banner, r.c_str(), 0, 72);
    if (!r.next(fd))
        return missing_line(2);
    copy_field(s->name, r.c_str(), 0, 40);
    copy_field(s->date, r.c_str(), 41, 10);
    copy_field(s->scale, r.c_str(), 52, 8);
    if (!r.next(fd))
        return missing_line(3);
    copy_field(s->description, r.c_str(), 0, 72);
    if (!r.next(fd))
        return missing_line(4);
    const char *rec = r.c_str();
    s->level_code = int_at(rec, 0, 6);
    s->reference_system = int_at(rec, 6, 6);
    s->zone = int_at(rec, 12, 6);
    s->units = int_at(rec, 18, 6);
    s->resolution = real_at(rec, 24, 18);
    s->n_transform_params = int_at(rec, 42, 6);
    s->n_accuracy_records = int_at(rec, 48, 6);
    s->n_control_points = int_at(rec, 54, 6);
    s->n_categories = int_at(rec, 60, 6);
    // The loop for records 11 to 14 always takes four control points, so a header announcing fewer
    // is refused, here without a message.
    if (s->n_control_points < 4)
        return 1;
    // Records 5 to 9 hold three reals each, 24 columns wide, which fill projection[0] to
    // projection[14].
    for (int record = 0; record < 5; ++record) {
        if (!r.next(fd))
            return missing_line(5 + record);
        for (int i = 0; i < 3; ++i)
            s->projection[3 * record + i] = real_at(r.c_str(), 24 * i, 24);
    }
    if (!r.next(fd))
        return missing_line(10);
    // Record 10 gives the transformation when it holds more than 53 characters (blanks and
    // the line end not counted).
    std::string ten = r.c_str();
    while (!ten.empty() && (ten.back() == ' ' || ten.back() == '\n' || ten.back() == '\r'))
        ten.pop_back();
    // The fourth parameter may be absent: a record of 54 characters ends with the last column of
    // A3, and A4 is then read as 0.
    if (ten.size() > 53) {
        s->A1 = real_at(r.c_str(), 0, 18);
        s->A2 = real_at(r.c_str(), 18, 18);
        s->A3 = real_at(r.c_str(), 36, 18);
        s->A4 = real_at(r.c_str(), 54, 18);
    } else {
        // These values leave coordinates unchanged, since x * 1 + y * 0 + 0 is x and likewise for
        // y.
        s->A1 = 1;
        s->A2 = s->A3 = s->A4 = 0;
    }
    for (int i = 0; i < 4; ++i) {
        if (!r.next(fd))
            return missing_line(11 + i);
        DlgControlPoint &cp = s->control[i];
        copy_field(cp.label, r.c_str(), 0, 2);
        cp.latitude = real_at(r.c_str(), 6, 12);
        cp.longitude = real_at(r.c_str(), 18, 18);
        cp.x = real_at(r.c_str(), 36, 12);
        cp.y = real_at(r.c_str(), 48, 12);
    }
    // Control points after the fourth are read and dropped, so that the next record is the first
    // category.
    for (int i = 4; i < s->n_control_points; ++i)
        if (!r.next(fd)) {
            dlg_error("Header data read error - control points\n");
            return 1;
        }
    // Set only now, because the loop above needs the count from the file. From here on it tells
    // how many entries of control are filled.
    s->n_control_points = 4;
    // A count outside this range is taken as no categories, which bounds the allocation and the
    // number of records read.
    if (s->n_categories < 0 || s->n_categories > 100000)
        s->n_categories = 0;
    // A state may read several headers in turn, so the table of the previous one is released
    // first.
    safe_free(s->categories);
    // The extra entry keeps the requested size above zero when there are no categories.
    s->categories = static_cast<DlgCategory *>(
        malloc_array_or_die(static_cast<size_t>(s->n_categories) + 1, sizeof(DlgCategory)));
    // Start column and width of each category value. The entry at index 9 is not used for reading:
    // the loop below stores 0 for that value.
    static const int kColumns[DLG_CATEGORY_VALUES][2] = {
        {20, 4}, {24, 6}, {30, 6}, {37, 1}, {38, 1}, {40, 6}, {46, 6},
        {53, 1}, {54, 1}, {55, 1}, {56, 6}, {62, 6}, {71, 1}};
    for (int c = 0; c < s->n_categories; ++c) {
        if (!r.next(fd)) {
            dlg_error("Header data read error - categories\n");
            return 1;
        }
        DlgCategory &cat = s->categories[c];
        copy_field(cat.name, r.c_str(), 0, 20);
        for (int v = 0; v < DLG_CATEGORY_VALUES; ++v)
            cat.values[v] = v == 9 ? 0 : int_at(r.c_str(), kColumns[v][0], kColumns[v][1]);
    }
    s->n_header_records = 14 + s->n_categories;
    return 0;
}

// The counterpart of read_dlg_head for 144-character records: nine fixed records, then one for
// each category. It fills std_transform rather than A1 to A4, so the data must then be read with
// read_std_ascii_dlg.
int read_std_dlg_head(int fd, DlgInfo *s) {
    Record r(144);
    auto missing_line = [](int n) {
        dlg_error("Header data read error - line %d\n", n);
        return 1;
    };
    if (!r.next(fd))
        return missing_line(1);
    copy_field(s->name, r.c_str(), 0, 40);
    copy_field(s->date, r.c_str(), 41, 10);
    copy_field(s->scale, r.c_str(), 52, 8);
    if (!r.next(fd))
        return missing_line(2);
    s->level_code = int_at(r.c_str(), 0, 6);
    s->reference_system = int_at(r.c_str(), 6, 6);
    s->zone = int_at(r.c_str(), 12, 6);
    for (int i = 0; i < 5; ++i)
        s->projection[i] = real_at(r.c_str(), 24 * i, 24);
    if (!r.next(fd))
        return missing_line(3);
    // The projection values run on across records: this one gives indexes 5 to 10, and the next
    // gives 11 to 14 before its other fields.
    for (int i = 0; i < 6; ++i)
        s->projection[5 + i] = real_at(r.c_str(), 24 * i, 24);
    if (!r.next(fd))
        return missing_line(4);
    for (int i = 0; i < 4; ++i)
        s->projection[11 + i] = real_at(r.c_str(), 24 * i, 24);
    s->units = int_at(r.c_str(), 96, 6);
    s->resolution = real_at(r.c_str(), 102, 24);
    s->std_extra = int_at(r.c_str(), 132, 6);
    if (!r.next(fd))
        return missing_line(5);
    for (int i = 0; i < 6; ++i)
        s->std_pairs[i] = real_at(r.c_str(), 24 * i, 24);
    if (!r.next(fd))
        return missing_line(6);
    s->std_reals[0] = real_at(r.c_str(), 0, 24);
    s->std_reals[1] = real_at(r.c_str(), 24, 24);
    if (!r.next(fd))
        return missing_line(7);
    for (int i = 0; i < 4; ++i)
        s->std_transform[i] = real_at(r.c_str(), 24 * i, 24);
    s->std_transform_code = int_at(r.c_str(), 96, 6);
    if (!r.next(fd))
        return missing_line(8);
    // All four control points share one record, 14 columns each: a label of 2, then x and y of 6.
    // Point 2 thus starts at column 28, with x at 30 and y at 36.
    for (int i = 0; i < 4; ++i) {
        DlgControlPoint &cp = s->control[i];
        copy_field(cp.label, r.c_str(), 14 * i, 2);
        double x = int_at(r.c_str(), 14 * i + 2, 6), y = int_at(r.c_str(), 14 * i + 8, 6);
        // The file's coordinates are transformed at once, which works only because std_transform
        // was read from record 7 before.
        convert_xy_to_en(s->std_transform, x, y, &cp.x, &cp.y);
    }
    s->n_control_points = 4;
    if (!r.next(fd))
        return missing_line(9);
    s->n_categories = int_at(r.c_str(), 0, 6);
    if (s->n_categories < 0 || s->n_categories > 100000)
        s->n_categories = 0;
    safe_free(s->categories);
    s->categories = static_cast<DlgCategory *>(
        malloc_array_or_die(static_cast<size_t>(s->n_categories) + 1, sizeof(DlgCategory)));
    for (int c = 0; c < s->n_categories; ++c) {
        if (!r.next(fd)) {
            dlg_error("Header data read error - categories: %d\n", c);
            return 1;
        }
        DlgCategory &cat = s->categories[c];
        copy_field(cat.name, r.c_str(), 0, 20);
        // Value v starts at column 20 + 6 * v, directly after the name, so the last one fills
        // columns 50 to 55.
        for (int v = 0; v < 6; ++v)
            cat.values[v] = int_at(r.c_str(), 20 + 6 * v, 6);
    }
    s->n_header_records = 9 + s->n_categories;
    return 0;
}

// For 80-character records, with positions transformed by A1 to A4 from read_dlg_head. Call it
// repeatedly until it returns 0.
int read_ascii_dlg(int fd, DlgInfo *state, int verbosity) {
    return data_record(fd, state, verbosity, false);
}

// For 144-character records, with integer coordinates transformed by std_transform from
// read_std_dlg_head. The results are those of read_ascii_dlg.
int read_std_ascii_dlg(int fd, DlgInfo *state, int verbosity) {
    return data_record(fd, state, verbosity, true);
}

// Converts the node last read, so it belongs after a read that returned 1, before the next node
// replaces it.
int convert_node2point(VectorObject **out, const DlgInfo *state, int link) {
    VectorObject *o = nullptr;
    vs_point(&o, CoordSys_EN, state->node_x, state->node_y);
    // A point has no extent, so both corners of its box are the point itself.
    o->x1 = o->x2 = o->x;
    o->y1 = o->y2 = o->y;
    o->point.pen = 1;
    std::string text = "Node #" + std::to_string(state->node_id);
    o->attrib = strsave(text.c_str());
    add_to_list(o, link);
    *out = o;
    return 0;
}

// Converts the line last read, so it belongs after a read that returned 3. A line without points
// still gives an object with its label, but its position and box are not set here.
int convert_line2poly(VectorObject **out, const DlgInfo *state, int link) {
    VectorObject *o = nullptr;
    vs_poly(&o);
    VPolyBody &b = o->poly;
    int n = std::max(0, state->n_line_pairs);
    if (n > 0) {
        // The cast relies on KSVDPoint having the layout of two doubles, x then y, as the
        // coordinates are stored. The points must be set before b.pts is read below.
        set_points(o, reinterpret_cast<const KSVDPoint *>(state->coords), static_cast<size_t>(n));
        o->x = b.pts[0].x;
        o->y = b.pts[0].y;
        // The box is taken from the points themselves; the one in the state may have been widened
        // by bound_box.
        PointBox box;
        box.add(b.pts, n);
        o->x1 = box.min_x;
        o->y1 = box.min_y;
        o->x2 = box.max_x;
        o->y2 = box.max_y;
    }
    b.width = 1.0f;
    std::string text = "Line #" + std::to_string(state->line_id) + " - Attributes: ";
    for (int i = 0; i < state->n_line_attributes; ++i)
        text += "(Major: " + std::to_string(state->line_attributes[2 * i]) +
                " Minor: " + std::to_string(state->line_attributes[2 * i + 1]) + "),";
    o->attrib = strsave(text.c_str());
    add_to_list(o, link);
    *out = o;
    return 0;
}

} // extern "C"
