// The names under which the geodetic tables know a datum or a projection whose parameters an
// import read from a foreign file. The values come typed, one per column, so that a caller and
// the table can never disagree about how many there are or what they are.

#include "kestrum/geo/geodetic_lookups.h"
#include "kestrum/geo/tables.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/platform/threads.h"
#include "kestrum/util/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using kestrum::text::format_text;

namespace {

struct Search {
    const char *table;    // without ".dat"
    const char *kind;     // "Projection" or "Datum", in the messages
    const char *key_kind; // "projection" or "datum"
    const char *placeholder;
    int ignored_last; // columns at the end that match unread when the flag is set
    bool wildcard;    // a real of 1.0e9 matches anything
    double tolerance;
    double radius_tolerance; // of the "radius" column
};

// 1 matches, 0 does not, -1 the value could not be loaded.
int column_matches(const Search &s, const char *column, const ImportColumnValue &v) {
    switch (v.type) {
    case ImportValue_Real: {
        double d = 0;
        int rc = gdb_load(column, "d", &d);
        if (rc != 0)
            return rc > 0 ? 0 : -1;
        if (s.wildcard && v.real == 1.0e9)
            return 1;
        double tolerance = strcmp(column, "radius") == 0 ? s.radius_tolerance : s.tolerance;
        return std::fabs(d - v.real) <= tolerance ? 1 : 0;
    }
    case ImportValue_Integer: {
        int32_t i = 0;
        int rc = gdb_load(column, "l", &i);
        if (rc != 0)
            return rc > 0 ? 0 : -1;
        return i == v.integer ? 1 : 0;
    }
    default: {
        char text[GDB_LINE_SIZE] = "";
        int rc = gdb_load(column, "s", text);
        if (rc != 0)
            return rc > 0 ? 0 : -1;
        return KSS_strcasecmp(text, v.text ? v.text : "") == 0 ? 1 : 0;
    }
    }
}

std::string line_to_add(const Search &s, const ImportColumnValue *values, int count) {
    std::string line = s.placeholder;
    for (int i = 0; i < count; ++i) {
        const ImportColumnValue &v = values[i];
        if (v.type == ImportValue_Real) {
            char number[KSM_FLOAT_TEXT_SIZE];
            format_float2_G(number, v.real, 13);
            line += format_text(", %s", number);
        } else if (v.type == ImportValue_Integer) {
            line += format_text(", %d", v.integer);
        } else {
            line += format_text(", %s", v.text ? v.text : "");
        }
    }
    return line;
}

int find(const Search &s, char **message, char *name, size_t name_size, int ignore_last,
         const ImportColumnValue *values, int count) {
    std::string text;
    auto finish = [&](int rc) {
        *message = strsave(text.c_str());
        return rc;
    };
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    if (!s.table || gdb_set_table(s.table) != 0) {
        text =
            format_text("ERROR: %s file %s.dat does not exist\n", s.kind, s.table ? s.table : "");
        return finish(1);
    }
    std::vector<std::string> columns;
    char column[GDB_LINE_SIZE];
    gdb_next_column_name(nullptr);
    for (int rc = 0; (rc = gdb_next_column_name(column)) != 1;) {
        if (rc != 0) {
            text = "ERROR: Could not set attribute name\n";
            return finish(1);
        }
        columns.emplace_back(column);
    }
    if (!columns.empty())
        columns.erase(columns.begin()); // the name key's column
    const int n = static_cast<int>(columns.size());
    if (count != n || (count > 0 && !values)) {
        text =
            format_text("ERROR: %d values given for the %d columns of %s.dat\n", count, n, s.table);
        return finish(1);
    }
    for (int i = 0; i < count; ++i) {
        if (values[i].type < ImportValue_Real || values[i].type > ImportValue_Text) {
            text = format_text("ERROR: Bad value type for column %s\n", columns[size_t(i)].c_str());
            return finish(1);
        }
    }
    const int compared = ignore_last ? std::max(0, n - s.ignored_last) : n;

    char key[GDB_LINE_SIZE];
    if (gdb_next_name_key(nullptr) != 0) {
        text = format_text("ERROR: Could not get next %s key\n", s.key_kind);
        return finish(1);
    }
    for (;;) {
        int rc = gdb_next_name_key(key);
        if (rc == 1)
            break;
        if (rc != 0) {
            text = format_text("ERROR: Could not get next %s key\n", s.key_kind);
            return finish(1);
        }
        bool all = true;
        for (int i = 0; i < compared && all; ++i) {
            int m = column_matches(s, columns[size_t(i)].c_str(), values[i]);
            if (m < 0) {
                text = "ERROR: Could not find attribute\n";
                return finish(1);
            }
            all = m == 1;
        }
        if (all) {
            if (name && name_size > 0)
                snprintf(name, name_size, "%s", key);
            return finish(0);
        }
    }
    text = format_text("ERROR: Could not find a match in %s.dat\n", s.table);
    text += "Please put the following line into the file\n";
    if (ignore_last)
        text += format_text("NOTE: Set last %d parameters the same as those existing in the file\n",
                            s.ignored_last);
    text += "-----------------------------CUT HERE----------------------------\n";
    text += line_to_add(s, values, count) + "\n";
    text += "-----------------------------END HERE----------------------------\n";
    return finish(1);
}

} // namespace

extern "C" {

int find_datum(char **message, char *name, size_t name_size, int ignore_last_two,
               const ImportColumnValue *values, int count) {
    // The semi-major axis is compared to the millimetre.
    const Search s{"datum_sp", "Datum", "datum", "<DATUM_NAME>", 2, false, 1e-6, 0.001};
    return find(s, message, name, name_size, ignore_last_two, values, count);
}

int find_projection(char **message, char *name, size_t name_size, const char *table,
                    int ignore_last_four, const ImportColumnValue *values, int count) {
    const Search s{table, "Projection", "projection", "<PROJECTION_NAME>", 4, true, 1e-11, 1e-11};
    return find(s, message, name, name_size, ignore_last_four, values, count);
}

} // extern "C"
