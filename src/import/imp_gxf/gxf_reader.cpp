// Grid exchange files: keywords recognised by their first five characters in any case, each
// value on the line after its keyword; the values after "#GRID" row by row.

#include "gxf_reader.h"

#include "classic_run.h"
#include "import_common.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace kestrum::imp {

namespace {

std::string trimmed(const char *text) {
    const char *b = text;
    while (*b == ' ' || *b == '\t' || *b == '\r' || *b == '\n')
        ++b;
    const char *e = b + std::strlen(b);
    while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r' || e[-1] == '\n'))
        --e;
    return std::string(b, e);
}

} // namespace

// Stops right after the "#GRID" line, leaving the stream at the first value, where read_gxf_values
// has to start. Keywords that are absent leave the grid's fields as the caller passed them.
GxfStatus read_gxf_keywords(FILE *in, int64_t file_size, GxfGrid *g) {
    char line[257];
    char value[257];
    while (read_text_line(in, line, sizeof line)) {
        if (line[0] != '#')
            continue;
        char key[6] = {};
        // At most five characters are copied into six zeroed ones, so the key is always
        // terminated: "#Points" becomes "#Poin", which matches "#POIN".
        std::memcpy(key, line, strnlen(line, 5));
        if (strcasecmp(key, "#GRID") == 0) {
            g->grid_found = true;
            break;
        }
        static const char *const keys[] = {"#TITL", "#POIN", "#ROWS", "#PTSE", "#RWSE",
                                           "#XORI", "#YORI", "#ROTA", "#DUMM", "#ZMIN",
                                           "#ZMAX", "#TRAN", "#GTYP", "#SENS"};
        int which = -1;
        for (int i = 0; i < 14; ++i)
            if (strcasecmp(key, keys[i]) == 0)
                which = i;
        if (which < 0)
            continue;
        // The next line is taken as the value whatever it holds, even if it starts with "#".
        if (!read_text_line(in, value, sizeof value))
            break;
        const char *v = value;
        switch (which) {
        case 0:
            g->title = trimmed(v);
            break;
        case 1:
            g->points = std::atoi(v);
            break;
        case 2:
            g->rows = std::atoi(v);
            break;
        case 3:
            g->point_separation = std::atof(v);
            break;
        case 4:
            g->row_separation = std::atof(v);
            break;
        case 5:
            g->x_origin = std::atof(v);
            break;
        case 6:
            g->y_origin = std::atof(v);
            break;
        case 7:
            g->rotation = to_float(std::atof(v));
            break;
        case 8:
            g->dummy = std::atof(v);
            break;
        case 9:
            g->z_min = std::atof(v);
            break;
        case 10:
            g->z_max = std::atof(v);
            break;
        case 11: {
            char *end = nullptr;
            // One line carries both numbers: "0.1 100" gives scale 0.1 and offset 100. With "0.1"
            // alone the second conversion finds nothing and the offset is 0.
            g->scale = std::strtod(v, &end);
            g->offset = std::strtod(end, nullptr);
            break;
        }
        case 12:
            g->compression = std::atoi(v);
            break;
        default:
            g->sense = std::atoi(v);
            break;
        }
    }
    // Compression is tested first, so a compressed file is reported as such even when no "#GRID"
    // was found.
    if (g->compression >= 1)
        return GxfStatus::compressed;
    if (!g->grid_found)
        return GxfStatus::no_grid;
    // gxf_line treats every sense it has no case for as -4, so 0 and values out of range must be
    // stopped here.
    if (g->sense < -4 || g->sense > 4 || g->sense == 0)
        return GxfStatus::bad_sense;
    // Each value is a number and a separator: a file too short for them all cannot be read.
    const int64_t here = ftello(in);
    // The last value needs no separator, hence the - 1: 3 rows of 4 points need at least 23 bytes.
    // An unknown file size or position, given as a negative number, skips this test.
    if (!cells_fit(g->rows, g->points) ||
        (file_size >= 0 && here >= 0 && file_size - here < 2 * int64_t{g->rows} * g->points - 1))
        return GxfStatus::too_large;
    return GxfStatus::ok;
}

void gxf_size(const GxfGrid &g, int32_t *lines, int32_t *cells) {
    // For these senses a row of the file runs vertically, so rows and points change places: 10
    // rows of 20 points become 20 lines of 10 cells.
    const bool columns = g.sense == 2 || g.sense == 4 || g.sense == -3 || g.sense == -1;
    *lines = columns ? g.points : g.rows;
    *cells = columns ? g.rows : g.points;
}

void gxf_origin_cell(const GxfGrid &g, double *cell_x, double *cell_y) {
    int32_t lines = 0, cells = 0;
    // Works on the size after that exchange. The halves point to cell centres: in a grid of 20
    // lines and 10 cells, sense 1 gives (0.5, 19.5) and sense 3 gives (9.5, 0.5).
    gxf_size(g, &lines, &cells);
    // The sense's magnitude names the corner of the first value: 1 lower left, 2 upper left,
    // 3 upper right, 4 lower right (its sign only turns the direction of the rows).
    const int corner = g.sense < 0 ? -g.sense : g.sense;
    *cell_x = corner >= 3 ? cells - 0.5 : 0.5;
    *cell_y = corner == 2 || corner == 3 ? 0.5 : lines - 0.5;
}

bool read_gxf_values(FILE *in, const GxfGrid &g, float null, std::vector<float> *values,
                     void (*progress)(int)) {
    values->resize(static_cast<size_t>(int64_t{g.rows} * g.points));
    // Narrowed to float like the values read, since a dummy such as -99.99 kept as a double would
    // never equal its float form. The comparison is with the raw value, before scale and offset.
    const float dummy = to_float(g.dummy);
    float *v = values->data();
    for (int32_t r = 0; r < g.rows; ++r) {
        for (int32_t p = 0; p < g.points; ++p, ++v) {
            float x = 0;
            // A short or unreadable file fails the whole read; values then holds only part of the
            // grid.
            if (!scan_float(in, &x))
                return false;
            *v = x == dummy ? null : to_float(x * g.scale + g.offset);
        }
        if (progress)
            progress(static_cast<int>(int64_t{r} * 100 / g.rows));
    }
    if (progress)
        progress(100);
    return true;
}

// Builds output line k, counted from the top, out of values kept in file order. The line buffer
// needs room for the cell count of gxf_size, and k must stay below its line count.
void gxf_line(const GxfGrid &g, const std::vector<float> &values, int32_t k, float *line) {
    const int32_t R = g.rows, P = g.points;
    auto at = [&](int32_t r, int32_t p) { return values[static_cast<size_t>(int64_t{r} * P + p)]; };
    switch (g.sense) {
    case 1:
        for (int32_t p = 0; p < P; ++p)
            line[p] = at(R - 1 - k, p);
        break;
    case 2:
        for (int32_t r = 0; r < R; ++r)
            line[r] = at(r, k);
        break;
    case 3:
        for (int32_t p = 0; p < P; ++p)
            line[p] = at(k, P - 1 - p);
        break;
    case 4:
        for (int32_t r = 0; r < R; ++r)
            line[r] = at(R - 1 - r, P - 1 - k);
        break;
    case -1:
        for (int32_t r = 0; r < R; ++r)
            line[r] = at(r, P - 1 - k);
        break;
    case -2:
        for (int32_t p = 0; p < P; ++p)
            line[p] = at(k, p);
        break;
    case -3:
        for (int32_t r = 0; r < R; ++r)
            line[r] = at(R - 1 - r, k);
        break;
    default: // -4
        for (int32_t p = 0; p < P; ++p)
            line[p] = at(R - 1 - k, P - 1 - p);
        break;
    }
}

} // namespace kestrum::imp
