// CHARISMA records, the configuration file and the orientation codes.

#include "charisma_records.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kestrum::imp {

namespace {

// The number at from (leading blanks skipped); false when there is none, or "nan" (which no grid
// node is placed by). from may be the end.
bool number_at(const char *from, const char *end, double *value, const char **after) {
    // On a short line a fixed offset can lead past the terminator, where strtod must not read.
    if (from > end)
        return false;
    char *stop = nullptr;
    *value = std::strtod(from, &stop);
    // strtod leaves stop at from when it converts nothing. Infinity passes this test, so a caller
    // has to bound the value before casting it to an integer.
    if (stop == from || std::isnan(*value))
        return false;
    *after = stop;
    return true;
}

std::string trimmed(const std::string &s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return "";
    const size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

} // namespace

// Each call leaves p just past its number and the next offset counts from there, so the order of
// the chain matters: when the in-line number leaves p at index 15, the cross-line search starts at
// index 23. A false result can leave earlier fields overwritten.
bool parse_charisma_record(const char *line, CharismaRecord *r) {
    if (!line || line[0] != 'I')
        return false;
    const char *end = line + std::strlen(line);
    const char *p = nullptr;
    // In-line from the 9th character, cross-line 8 characters after it, x and y 2 characters
    // after the number before them, the value directly after y.
    return number_at(line + 8, end, &r->inline_number, &p) &&
           number_at(p + 8, end, &r->xline_number, &p) && number_at(p + 2, end, &r->x, &p) &&
           number_at(p + 2, end, &r->y, &p) && number_at(p, end, &r->value, &p);
}

void read_charisma_config(FILE *in, CharismaConfig *c) {
    // A key's position here is its case number in the switch, and the loop below is bounded by the
    // table's length, so the three change together. When a line holds two keys, the earlier entry
    // wins.
    static const char *const keys[] = {
        "INPUT_FILE",     "OUTPUT_FILE",      "PROJECTION",      "DATUM",
        "UNITS",          "ORIENTATION",      "ROTATION",        "INLINE_INTERVAL",
        "XLINE_INTERVAL", "INLINE_INCREMENT", "XLINE_INCREMENT", "NULL_CELL_VALUE"};
    char line[512];
    while (std::fgets(line, sizeof line, in)) {
        int key = -1;
        // A key may be part of a longer word: ORIENTATION also matches the ORIENTATION_CODE that
        // write_charisma_config puts out.
        for (int k = 0; k < 12 && key < 0; ++k)
            if (std::strstr(line, keys[k]))
                key = k;
        if (key < 0)
            continue;
        char first[512], second[512];
        // A key without a value gives one token, and its setting stays as it was.
        if (std::sscanf(line, "%511s %511s", first, second) != 2)
            continue;
        const std::string value = second;
        switch (key) {
        case 0:
            c->input_file = value;
            break;
        case 1:
            c->output_file = value;
            break;
        case 2:
            c->projection = trimmed(value);
            break;
        case 3:
            c->datum = trimmed(value);
            break;
        case 4:
            // The test is for the longer word because "meters" is also part of "decimeters". The
            // match is case-sensitive, and a value without it means metres.
            c->divisor = value.find("decimeters") != std::string::npos ? 10 : 1;
            break;
        case 5:
            // sscanf stores nothing when the text is no number, so this and the numeric cases
            // below then keep the old value.
            std::sscanf(second, "%d", &c->orientation);
            break;
        case 6:
            std::sscanf(second, "%lf", &c->rotation);
            break;
        case 7:
            std::sscanf(second, "%lf", &c->inline_interval);
            break;
        case 8:
            std::sscanf(second, "%lf", &c->xline_interval);
            break;
        case 9:
            std::sscanf(second, "%d", &c->inline_increment);
            break;
        case 10:
            std::sscanf(second, "%d", &c->xline_increment);
            break;
        default:
            std::sscanf(second, "%lf", &c->null_value);
            break;
        }
    }
}

// The names have to stay findable by the table in read_charisma_config. An empty file name leaves
// a line with one token, which the reader passes over.
void write_charisma_config(FILE *out, const CharismaConfig &c) {
    std::fputs("###########################################################\n"
               "# This is the configuration file for the imp_charisma #\n"
               "# default values.                                         #\n"
               "#                                                         #\n"
               "# This file can be edited with any text editor. The only  #\n"
               "# rules are that the names appear as below and have one   #\n"
               "# space separating the name from the value.               #\n"
               "#                                                         #\n"
               "###########################################################\n",
               out);
    std::fprintf(out, "INPUT_FILE %s\n", c.input_file.c_str());
    std::fprintf(out, "OUTPUT_FILE %s\n", c.output_file.c_str());
    std::fprintf(out, "PROJECTION %s\n", c.projection.c_str());
    std::fprintf(out, "DATUM %s\n", c.datum.c_str());
    std::fprintf(out, "UNITS %s\n", c.divisor == 1 ? "meters" : "decimeters");
    std::fprintf(out, "ORIENTATION_CODE %d\n", c.orientation);
    std::fprintf(out, "ROTATION %f\n", c.rotation);
    std::fprintf(out, "INLINE_INTERVAL %f\n", c.inline_interval);
    std::fprintf(out, "XLINE_INTERVAL %f\n", c.xline_interval);
    std::fprintf(out, "INLINE_INCREMENT %d\n", c.inline_increment);
    std::fprintf(out, "XLINE_INCREMENT %d\n", c.xline_increment);
    std::fprintf(out, "NULL_CELL_VALUE %f\n", c.null_value);
}

// rows and columns must already suit the code, with the cross-line count as rows for codes 0 to 3.
// Steps are not checked against the grid, so a result can lie outside it.
bool charisma_place(int orientation, long i, long x, long rows, long columns, long *row,
                    long *column) {
    switch (orientation) {
    // Codes 0 to 3 run cross-lines down the rows and in-lines along the columns. With 100 rows,
    // code 0 puts cross-line step 0 in row 99.
    case 0:
        *row = rows - 1 - x;
        *column = i;
        return true;
    case 1:
        *row = x;
        *column = i;
        return true;
    case 2:
        *row = x;
        *column = columns - 1 - i;
        return true;
    case 3:
        *row = rows - 1 - x;
        *column = columns - 1 - i;
        return true;
    // Codes 4 to 7 run in-lines down the rows. With 50 columns, code 6 puts cross-line step 3 in
    // column 46.
    case 4:
        *row = rows - 1 - i;
        *column = x;
        return true;
    case 5:
        *row = i;
        *column = x;
        return true;
    case 6:
        *row = i;
        *column = columns - 1 - x;
        return true;
    case 7:
        *row = rows - 1 - i;
        *column = columns - 1 - x;
        return true;
    default:
        return false;
    }
}

} // namespace kestrum::imp
