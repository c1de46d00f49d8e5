// Zycor grid exchange files. "!" lines are comments, "+" lines history; the header block lies
// between two lines beginning with "@", its fields separated by commas.

#include "zycor_reader.h"

#include "classic_run.h"
#include "import_common.h"

#include <cstdlib>
#include <cstring>

namespace kestrum::imp {

namespace {

// An empty string counts as blank too. Carriage returns are included so that an empty line of a
// file with CR LF line ends is skipped as well.
bool blank(const char *line) {
    for (; *line; ++line)
        if (*line != ' ' && *line != '\t' && *line != '\r' && *line != '\n')
            return false;
    return true;
}

// The result has one item more than the line has commas and is never empty: "a,,b" gives "a", ""
// and "b", and an empty line gives one empty item. Spaces around an item are kept, which the
// number conversions tolerate only in front of the digits.
std::vector<std::string> fields(const char *line) {
    std::vector<std::string> out;
    std::string item;
    for (const char *p = line; *p && *p != '\n' && *p != '\r'; ++p) {
        if (*p == ',') {
            out.push_back(item);
            item.clear();
        } else {
            item.push_back(*p);
        }
    }
    out.push_back(item);
    return out;
}

// A field that is absent and one that is not a number both give 0, so callers cannot tell them
// from a written zero.
double real(const std::vector<std::string> &f, size_t i) {
    return i < f.size() ? std::atof(f[i].c_str()) : 0;
}
int32_t integer(const std::vector<std::string> &f, size_t i) {
    return i < f.size() ? std::atoi(f[i].c_str()) : 0;
}

} // namespace

// Works as a small state machine on header_line: history is gathered before the block, the first
// "@" opens it, numbered lines fill the fields, and the second "@" ends the loop. It leaves the
// stream just after the first data line, whose values it keeps in first_line, so read_zycor_values
// must follow on the same stream and with the same ZycorGrid.
bool read_zycor_header(FILE *in, ZycorGrid *g) {
    char line[513];
    int header_line = -1; // -1 before the block, then the line's number in it
    bool done = false;
    while (read_text_line(in, line, sizeof line)) {
        if (line[0] == '!' || blank(line))
            continue;
        if (header_line < 0 && line[0] == '+') {
            g->history += line;
            continue;
        }
        if (line[0] == '@') {
            if (header_line >= 0) {
                done = true;
                break;
            }
            header_line = 0;
            // The "@" itself is skipped before splitting: "@ab,GRID,5" gives group "ab", type
            // "GRID" and 5 values per line.
            std::vector<std::string> f = fields(line + 1);
            if (f.size() >= 3) {
                g->group = f[0];
                g->type = f[1];
                g->values_per_line = integer(f, 2);
            }
            continue;
        }
        if (header_line < 0)
            continue;
        // Comments and blank lines were passed over above and do not count, so the position alone
        // decides what a line means. Lines after the third are counted but not used.
        ++header_line;
        std::vector<std::string> f = fields(line);
        if (header_line == 1) {
            g->field_width = integer(f, 0);
            g->null_value = real(f, 1);
            g->null_text = f.size() > 2 ? f[2] : "";
            g->decimals = integer(f, 3);
            g->start_column = integer(f, 4);
        } else if (header_line == 2) {
            g->rows = integer(f, 0);
            g->columns = integer(f, 1);
            g->min_x = real(f, 2);
            g->max_x = real(f, 3);
            g->min_y = real(f, 4);
            g->max_y = real(f, 5);
        } else if (header_line == 3) {
            g->reach = real(f, 0);
            g->beyond_x = real(f, 1);
            g->beyond_y = real(f, 2);
        }
    }
    // The file ended before the closing "@", even if all three lines were read.
    if (!done)
        return false;
    // History lines after the block, then the first data line.
    while (read_text_line(in, line, sizeof line)) {
        if (line[0] == '!' || blank(line))
            continue;
        if (line[0] == '+') {
            g->history += line;
            continue;
        }
        // Only after reading this line is it known not to be history, and by then the stream has
        // moved past it. Its numbers are therefore stored for read_zycor_values, up to
        // values_per_line of them or until strtod finds no further number.
        const char *p = line;
        for (int32_t i = 0; i < g->values_per_line; ++i) {
            char *end = nullptr;
            double v = std::strtod(p, &end);
            if (end == p)
                break;
            g->first_line.push_back(v);
            p = end;
        }
        return true;
    }
    return false;
}

bool read_zycor_values(FILE *in, const ZycorGrid &g, GridImage *image, int32_t *row,
                       int32_t *column, void (*progress)(int32_t)) {
    size_t kept = 0;
    for (int32_t c = 1; c <= g.columns; ++c) {
        if (progress)
            progress(c);
        for (int32_t r = 0; r < g.rows; ++r) {
            double v = 0;
            // The stored values come first, then the stream goes on from the second data line.
            // With 5 values per line and 12 rows, rows 0 to 4 of column 1 come from first_line and
            // row 5 is the first one scanned. As fscanf skips line ends, the later line lengths do
            // not matter.
            if (c == 1 && r < g.values_per_line && kept < g.first_line.size()) {
                v = g.first_line[kept++];
            } else if (std::fscanf(in, "%lf", &v) != 1) {
                *row = r;
                *column = c;
                return false;
            }
            const float f = to_float(v);
            // c counts from 1 for the messages and the image from 0. The four bytes are copied
            // because the image is raw storage with no type of its own.
            std::memcpy(image->at(r, c - 1), &f, 4);
        }
    }
    return true;
}

} // namespace kestrum::imp
