// Reading CPS-1 savefile grids and SVS grid files.

#include "saved_grid.h"

#include "import_common.h"

#include <algorithm>
#include <cstring>

namespace kestrum::imp {

namespace {

int32_t be_int(const unsigned char *b) {
    return static_cast<int32_t>(uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 |
                                uint32_t{b[3]});
}

float be_float(const unsigned char *b) {
    const uint32_t bits = static_cast<uint32_t>(be_int(b));
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

void be_bytes(float v, unsigned char *b) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<unsigned char>(bits >> (24 - 8 * i));
}

// The records of the file: the length words are passed over, never trusted.
class Records {
  public:
    explicit Records(FILE *in) : in_(in), size_(regular_file_size(in)) {}
    // The content of the next record of `bytes` bytes; false when the file ends first.
    bool read(unsigned char *out, int64_t bytes) {
        return skip(4) &&
               std::fread(out, 1, static_cast<size_t>(bytes), in_) == static_cast<size_t>(bytes) &&
               skip(4);
    }
    // Passes over bytes; false when the file ends first.
    bool skip(int64_t bytes) {
        if (bytes < 0)
            return false;
        if (size_ >= 0) {
            const int64_t here = ftello(in_);
            if (here < 0 || bytes > size_ - here)
                return false;
            return fseeko(in_, static_cast<off_t>(bytes), SEEK_CUR) == 0;
        }
        unsigned char scratch[4096];
        while (bytes > 0) {
            const size_t want = static_cast<size_t>(std::min<int64_t>(bytes, sizeof scratch));
            if (std::fread(scratch, 1, want, in_) != want)
                return false;
            bytes -= static_cast<int64_t>(want);
        }
        return true;
    }
    int64_t tell() const { return ftello(in_); }
    bool seek(int64_t at) { return fseeko(in_, static_cast<off_t>(at), SEEK_SET) == 0; }
    // Whether count 4-byte values can still be in the file.
    bool holds(int64_t count) const {
        return size_ < 0 || (count >= 0 && count <= (size_ - ftello(in_)) / 4);
    }

  private:
    FILE *in_;
    int64_t size_;
};

bool allocate(SavedGrid *g) {
    if (!cells_fit(g->rows, g->columns))
        return false;
    try {
        g->cells.assign(static_cast<size_t>(int64_t{g->rows} * g->columns * 4), 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// The reals at 16 to 36 of a 1024-byte record: x minimum, x maximum, y minimum, y maximum, x
// increment and y increment.
void read_extent(const unsigned char *values, SavedGrid *g) {
    float *fields[] = {&g->x_min, &g->x_max,       &g->y_min,
                       &g->y_max, &g->x_increment, &g->y_increment};
    for (int i = 0; i < 6; ++i)
        *fields[i] = be_float(values + 16 + 4 * i);
}

// The extended header's two records: the title, and the reals at 16 to 36 of 1024 bytes.
bool read_extended(Records &r, SavedGrid *g) {
    unsigned char title[80], values[1024];
    if (!r.read(title, 80) || !r.read(values, 1024))
        return false;
    g->title.assign(reinterpret_cast<const char *>(title), 80);
    read_extent(values, g);
    return true;
}

} // namespace

const char *savefile_status_text(int status) {
    static const char *const texts[] = {
        "Savefile Successfully Located",  "Savefile Is Not a Grid",
        "Next Available Savefile Number", "Invalid Savefile Number",
        "Unknown Savefile Type",          "Unexpected Savefile END-OF-FILE"};
    return status >= 0 && status <= 5 ? texts[status] : "";
}

int read_cps1_grid(FILE *in, int number, SavedGrid *g) {
    if (number < 0)
        return kSavefileInvalid;
    if (number == 0)
        number = 999;
    Records r(in);
    if (!r.seek(0))
        return kSavefileEnd;
    bool restarted = false;
    unsigned char head[16];
    for (;;) {
        if (!r.read(head, 16))
            return kSavefileEnd;
        const int32_t saved = be_int(head), rows = be_int(head + 4), columns = be_int(head + 8),
                      type = be_int(head + 12);
        if (saved == number) {
            if (type != 1 && type != -1)
                return kSavefileNotGrid;
            // A grid of no rows or columns holds no cells, as allocate finds later; its extent
            // is never worked out from sizes below 1.
            if (rows < 1 || columns < 1)
                return kSavefileEnd;
            g->rows = rows;
            g->columns = columns;
            break;
        }
        if (number < saved) {
            // The numbers of a savefile rise: the one sought lies before, so the search starts
            // again once from the beginning.
            if (restarted || !r.seek(0))
                return kSavefileEnd;
            restarted = true;
            continue;
        }
        if (type < 0 && !r.skip(1120))
            return kSavefileEnd;
        // A size no file holds (its product beyond 64 bits) ends the search as the file's end.
        int64_t skip = 0;
        bool beyond = false;
        const int64_t n = rows, m = columns;
        switch (type < 0 ? -int64_t{type} : type) {
        case 0:
            return kSavefileNextFree;
        case 1: // one record of rows reals for each column
            beyond = __builtin_mul_overflow(m, n * 4 + 8, &skip);
            break;
        case 2:
            beyond = __builtin_mul_overflow((m * 3 - 2) * 4, n, &skip) ||
                     __builtin_add_overflow(skip, 8, &skip);
            break;
        case 3:
            skip = n * 80 + 8;
            break;
        default:
            return kSavefileUnknownType;
        }
        if (rows < 0 || columns < 0 || beyond || !r.skip(skip))
            return kSavefileEnd;
    }
    const bool extended = be_int(head + 12) < 0;
    if (extended) {
        if (!read_extended(r, g))
            return kSavefileEnd;
    } else {
        g->title = "The Savefile Has No Extended Header";
        g->x_min = 0;
        g->x_max = static_cast<float>(g->columns - 1);
        g->y_min = 0;
        g->y_max = static_cast<float>(g->rows - 1);
        g->x_increment = g->y_increment = 1;
    }
    g->null_value = 1.0e30f;
    if (!r.holds(int64_t{g->rows} * g->columns) || !allocate(g))
        return kSavefileEnd;
    std::vector<unsigned char> column(static_cast<size_t>(g->rows) * 4);
    for (int32_t c = 0; c < g->columns; ++c) {
        if (!r.read(column.data(), static_cast<int64_t>(column.size())))
            return kSavefileEnd;
        for (int32_t row = 0; row < g->rows; ++row)
            std::memcpy(&g->cells[(static_cast<size_t>(row) * g->columns + c) * 4],
                        &column[static_cast<size_t>(row) * 4], 4);
    }
    return kSavefileFound;
}

int read_svs_grid(FILE *in, SavedGrid *g, std::string *why) {
    Records r(in);
    unsigned char head[16], title[80], values[1024], word[4];
    if (!r.read(head, 16)) {
        *why = "Unexpected end of file";
        return 1;
    }
    if (be_int(head + 12) != -6) {
        *why = "The file is not a grid";
        return 1;
    }
    if (!r.read(title, 80) || !r.read(values, 1024)) {
        *why = "Unexpected end of file";
        return 1;
    }
    g->title.assign(reinterpret_cast<const char *>(title), 80);
    g->rows = be_int(values);
    g->columns = be_int(values + 4);
    read_extent(values, g);
    g->null_value = be_float(values + 96);
    // Each column needs at least its two records of one word.
    if (!r.holds(int64_t{g->columns} * 5) || !allocate(g)) {
        *why = "The grid does not fit the file";
        return 1;
    }
    if (!r.read(word, 4) || !r.skip(int64_t{be_int(word)} * 4 + 8)) {
        *why = "Unexpected end of file";
        return 1;
    }
    unsigned char null[4];
    be_bytes(g->null_value, null);
    const float marker = -g->null_value;
    std::vector<unsigned char> record;
    for (int32_t c = 0; c < g->columns; ++c) {
        if (!r.read(word, 4)) {
            *why = "Unexpected end of file";
            return 1;
        }
        const int32_t words = be_int(word);
        if (words < 0 || !r.holds(words)) {
            *why = "Unexpected end of file";
            return 1;
        }
        record.resize(static_cast<size_t>(words) * 4);
        if (!r.read(record.data(), static_cast<int64_t>(record.size()))) {
            *why = "Unexpected end of file";
            return 1;
        }
        int32_t row = 0;
        const auto cell = [&](int32_t at) {
            return &g->cells[(static_cast<size_t>(at) * g->columns + c) * 4];
        };
        for (int32_t w = 0; w < words && row < g->rows; ++w) {
            const unsigned char *v = &record[static_cast<size_t>(w) * 4];
            if (be_float(v) == marker && w + 1 < words) {
                const float count = be_float(v + 4);
                ++w;
                // A run longer than the rows left stops at the column's end.
                const int64_t run = count >= static_cast<float>(g->rows - row)
                                        ? g->rows - row
                                        : (count > 0 ? static_cast<int64_t>(count) : 0);
                for (int64_t k = 0; k < run; ++k)
                    std::memcpy(cell(row++), null, 4);
            } else {
                std::memcpy(cell(row++), v, 4);
            }
        }
        // Rows that the column's words did not reach are null.
        while (row < g->rows)
            std::memcpy(cell(row++), null, 4);
    }
    return 0;
}

} // namespace kestrum::imp
