// Reader of the geodetic ".dat" tables: six open tables, one process-wide selection of a
// table and a row, values loaded by column name.

#include "kestrum/geo/tables.h"
#include "geo_internal.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Progress of the selection: gdb_set_table leads to kTable, and finding or stepping to a row leads
// to kRow, the one state in which gdb_load answers.
enum { kNothing = 0, kTable = 1, kRow = 2 };

// One open table. An empty name marks the slot as free; the file stays open between uses so that a
// table chosen again needs no new header read.
struct TableSlot {
    std::string name;
    FILE *file = nullptr;
    std::string header;                // the header line; column names point into it
    std::vector<const char *> columns; // at most GDB_MAX_COLUMNS
};

struct Reader {
    int kind = -1; // -1 not chosen, 0 files, 1 database server
    bool path_ready = false;
    std::string path;
    TableSlot slots[GDB_MAX_TABLES];
    // Index into slots, or -1. It may keep an old value after a failed gdb_set_table, so state has
    // to be tested with it.
    int current = -1;
    int state = kNothing;
    // The text that values points into; reading another row overwrites it.
    char row[GDB_LINE_SIZE] = {};
    std::vector<char *> values; // fields of the selected row; values[0] is its key
    int column_walk = 0;
    // Set when a table is chosen, so that the first gdb_next_name_key starts at the top of the
    // file.
    bool restart_rows = true;
};
Reader reader;

void report_table(int severity, const char *text) {
    gdt_combine_error(severity, 0, text);
}

// Reads one line of at most GDB_LINE_SIZE - 1 characters, dropping the rest of a longer one;
// the line ends at a carriage return, a line feed or the end of the file. False at the end.
bool read_line(FILE *f, char *buffer) {
    // The end of the file is seen on the first character only, so an empty line still counts as
    // read and a last line without a line feed is not lost.
    int n = 0;
    int ch = std::getc(f);
    if (ch == EOF)
        return false;
    while (ch != EOF && ch != '\n') {
        if (n < GDB_LINE_SIZE - 1)
            buffer[n++] = static_cast<char>(ch);
        ch = std::getc(f);
    }
    buffer[n] = '\0';
    char *cr = std::strchr(buffer, '\r');
    if (cr)
        *cr = '\0';
    return true;
}

// Comment lines ("#") and empty lines between rows are not rows.
bool is_row(const char *line) {
    return line[0] != '\0' && line[0] != '#';
}

// Splits a line in place at commas; leading blanks and tabs and trailing white space of each
// field are dropped.
void split_fields(char *line, std::vector<char *> &fields, size_t max_fields) {
    // The fields point into the line, which must outlive them. "A1 , 5,,x" gives "A1", "5", "" and
    // "x"; an empty line gives one empty field, so fields[0] exists after a call. Once max_fields
    // is reached the rest of the line is ignored.
    fields.clear();
    char *p = line;
    while (fields.size() < max_fields) {
        while (*p == ' ' || *p == '\t')
            ++p;
        char *start = p;
        char *comma = std::strchr(p, ',');
        char *end = comma ? comma : p + std::strlen(p);
        char *last = end;
        while (last > start && std::isspace(static_cast<unsigned char>(last[-1])))
            --last;
        *last = '\0';
        fields.push_back(start);
        if (!comma)
            break;
        p = comma + 1;
    }
}

// Works out the data directory once and keeps it until tables_reset. GDT_DATA_PATH comes first: a
// "SYBASE/" prefix selects the server and is cut off, and anything else is a directory that gets a
// closing slash if it lacks one. Without it the directory is GDT_DATA below the KESTRUM one.
const char *compute_path() {
    if (reader.path_ready)
        return reader.path.c_str();
    const char *env = std::getenv("GDT_DATA_PATH");
    int kind = 0;
    if (env && std::strncmp(env, "SYBASE/", 7) == 0) {
        kind = 1;
        reader.path = env + 7;
    } else if (env) {
        reader.path = env;
        if (reader.path.empty() || reader.path.back() != '/')
            reader.path += '/';
    } else {
        const char *home = std::getenv("KESTRUM");
        std::string dir;
        if (home && *home) {
            char *d = KSM_get_kestrum_dir();
            dir = d ? d : "";
            safe_free(d);
        }
        reader.path = dir + "/GDT_DATA/";
    }
    // A kind already fixed by gdb_set_db wins over the one the environment implies.
    if (reader.kind < 0)
        reader.kind = kind;
    reader.path_ready = true;
    return reader.path.c_str();
}

// The columns are cleared along with the header because they point into its text.
void close_slot(TableSlot &slot) {
    if (slot.file)
        std::fclose(slot.file);
    slot.file = nullptr;
    slot.name.clear();
    slot.header.clear();
    slot.columns.clear();
}

// Positions the current table's file on its first row line.
bool rewind_rows(TableSlot &slot) {
    // The header is read into a local buffer, so rewinding leaves the selected row in reader.row
    // intact. std::rewind also clears the end-of-file and error marks of an earlier search.
    char line[GDB_LINE_SIZE];
    std::rewind(slot.file);
    return read_line(slot.file, line);
}

// Reads the next row line into the selection buffer. 0, 1 at the end.
int read_row(TableSlot &slot) {
    // A read error ends the loop like the end of the file does; the callers ask std::ferror to
    // tell them apart.
    while (read_line(slot.file, reader.row)) {
        if (is_row(reader.row))
            return 0;
    }
    return 1;
}

void no_server() {
    ksm_printf("\n NO SYBASE ! ");
}

} // namespace

namespace kestrum::geo {
// Closes every table and forgets the data directory, so that the next call computes it anew.
void tables_reset() {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    for (TableSlot &slot : reader.slots)
        close_slot(slot);
    reader.kind = -1;
    reader.path_ready = false;
    reader.path.clear();
    reader.current = -1;
    reader.state = kNothing;
    reader.values.clear();
    reader.column_walk = 0;
    reader.restart_rows = true;
}
} // namespace kestrum::geo

extern "C" {

// The returned text belongs to the reader and stays valid until tables_reset.
const char *gdb_path(void) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    return compute_path();
}

const char *gdb_grid_path(void) {
    return gdb_path();
}

// The first choice holds: a later call with a valid kind returns 0 and changes nothing. Computing
// the path fixes the kind too, so this has to come before the first path or table call.
int gdb_set_db(int kind) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    if (kind != 0 && kind != 1) {
        report_table(GDT_SEV_P, "GDB:Bad database type");
        return -1;
    }
    if (reader.kind < 0)
        reader.kind = kind;
    return 0;
}

int gdb_set_table(const char *table) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    compute_path();
    // Dropped before the checks, so that after a failure no table counts as selected.
    reader.state = kNothing;
    if (!table || std::strlen(table) >= GDB_NAME_SIZE)
        return -1;
    if (reader.kind == 1) {
        no_server();
        return -1;
    }
    int chosen = -1;
    // Slots fill from the front and just the last one is ever emptied for reuse, so no table can
    // sit behind a free slot and the search may stop at the first free one.
    for (int i = 0; i < GDB_MAX_TABLES; ++i) {
        if (reader.slots[i].name == table || reader.slots[i].name.empty()) {
            chosen = i;
            break;
        }
    }
    // With every slot taken by other tables the last one gives way; the earlier ones stay open
    // until tables_reset.
    if (chosen < 0) {
        chosen = GDB_MAX_TABLES - 1;
        close_slot(reader.slots[chosen]);
    }
    TableSlot &slot = reader.slots[chosen];
    if (!slot.file) {
        std::string file = reader.path + table + ".dat";
        FILE *f = std::fopen(file.c_str(), "rb");
        if (!f) {
            report_table(GDT_SEV_S, "GDB:opening the file");
            return -1;
        }
        char line[GDB_LINE_SIZE];
        if (!read_line(f, line)) {
            std::fclose(f);
            report_table(GDT_SEV_S, "GDB:reading the file");
            return -2;
        }
        // The slot is filled after the header has been read, so a failed opening leaves it free.
        // The split works on the slot's own copy of the header, since the column pointers must
        // outlast the local line.
        slot.name = table;
        slot.file = f;
        slot.header = line;
        std::vector<char *> fields;
        split_fields(slot.header.data(), fields, GDB_MAX_COLUMNS);
        slot.columns.assign(fields.begin(), fields.end());
    }
    reader.current = chosen;
    reader.state = kTable;
    reader.restart_rows = true;
    reader.column_walk = 0;
    return 0;
}

// Selects the row whose key equals the given one, ignoring case, by reading the table from the
// top. Returns 0, -1 when there is no such row, and -2 on a read error.
int gdb_set_name_key(const char *key) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    if (reader.state == kNothing || reader.current < 0) {
        report_table(GDT_SEV_P, "GDB:No table in gdb_set_key");
        return -1;
    }
    reader.state = kTable;
    // A null key is given a length that the next test refuses, so it fails like one that is too
    // long.
    size_t len = key ? std::strlen(key) : static_cast<size_t>(GDB_NAME_SIZE);
    if (len >= GDB_NAME_SIZE)
        return -1;
    char wanted[GDB_NAME_SIZE];
    for (size_t i = 0; i <= len; ++i)
        wanted[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[i])));
    if (reader.kind == 1) {
        no_server();
        return -1;
    }
    TableSlot &slot = reader.slots[reader.current];
    if (!rewind_rows(slot)) {
        report_table(GDT_SEV_S, "GDB:reading the file");
        return -2;
    }
    while (read_row(slot) == 0) {
        char *line = reader.row;
        // A cheap comparison of the first len characters comes before the split. For key "ab" the
        // row "abc,1" passes it, but its key field "ABc" differs from "AB" and the search goes on;
        // "ab ,1" matches once the blank is trimmed. The key of the selected row is left in upper
        // case.
        size_t i = 0;
        for (; i < len && line[i] != '\0'; ++i)
            line[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i])));
        if (i < len || std::strncmp(line, wanted, len) != 0)
            continue;
        split_fields(line, reader.values, GDB_MAX_COLUMNS);
        if (std::strcmp(reader.values[0], wanted) != 0)
            continue;
        reader.state = kRow;
        return 0;
    }
    reader.values.clear();
    return std::ferror(slot.file) ? -2 : -1;
}

// Steps to the next row and copies its key; a null key just returns to the top. Returns 0, 1 after
// the last row, -1 on failure. The buffer must hold the longest key of the table. After
// gdb_set_name_key a walk already under way goes on behind the row found there.
int gdb_next_name_key(char *key) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    if (reader.state == kNothing || reader.current < 0) {
        report_table(GDT_SEV_P, "GDB:No table in gdb_next_name_key");
        return -1;
    }
    TableSlot &slot = reader.slots[reader.current];
    if (!key || reader.restart_rows) {
        reader.restart_rows = false;
        if (!rewind_rows(slot)) {
            report_table(GDT_SEV_S, "GDB:reading the file");
            return -1;
        }
        if (!key)
            return 0;
    }
    if (read_row(slot) != 0) {
        if (std::ferror(slot.file))
            return -1;
        return 1;
    }
    split_fields(reader.row, reader.values, GDB_MAX_COLUMNS);
    std::strcpy(key, reader.values[0]);
    reader.state = kRow;
    return 0;
}

// Converts one field of the selected row by column name, which is compared with case. Returns 1,
// leaving out untouched, when the field is empty or the row is too short. Text that is not a
// number loads as 0, and out must hold the whole field for type 's'.
int gdb_load(const char *column, const char *type, void *out) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    if (reader.state != kRow) {
        report_table(GDT_SEV_P, "GDB:No key for gdb_load");
        return -1;
    }
    const TableSlot &slot = reader.slots[reader.current];
    size_t index = 0;
    while (index < slot.columns.size() && std::strcmp(slot.columns[index], column) != 0)
        ++index;
    if (index == slot.columns.size()) {
        report_table(GDT_SEV_S, "GDB:Att name not found");
        return -1;
    }
    // The header names every field of a row, the key's included.
    if (index >= reader.values.size() || reader.values[index][0] == '\0')
        return 1;
    const char *value = reader.values[index];
    switch (type ? type[0] : '\0') {
    case 'c':
        *static_cast<char *>(out) = value[0];
        return 0;
    case 'd':
        *static_cast<double *>(out) = std::atof(value);
        return 0;
    case 'l':
        *static_cast<int32_t *>(out) = static_cast<int32_t>(std::atol(value));
        return 0;
    case 's':
        std::strcpy(static_cast<char *>(out), value);
        return 0;
    default:
        report_table(GDT_SEV_P, "GDB:Bad data type");
        return -1;
    }
}

// Walks the header's names independently of the rows. A null name or a new gdb_set_table starts
// again at the first column.
int gdb_next_column_name(char *name) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    if (!name) {
        reader.column_walk = 0;
        return 0;
    }
    if (reader.state == kNothing || reader.current < 0) {
        report_table(GDT_SEV_P, "GDB:No table in gdb_next_column_name");
        return -1;
    }
    const TableSlot &slot = reader.slots[reader.current];
    if (reader.column_walk >= static_cast<int>(slot.columns.size()))
        return 1;
    std::strcpy(name, slot.columns[static_cast<size_t>(reader.column_walk++)]);
    return 0;
}

// Fills a record from the selected row, one column for each plain attribute, with the attribute
// name as column name. An empty field fails the load like a missing column, and the attributes
// before it are already written by then. gdb_load takes the same mutex again while it is held
// here, so the mutex must allow re-entry.
int gdb_struct_load(struct_desc *desc, void *record) {
    kestrum::MutexGuard guard(KSM_GLOBAL_GDT_MUTEX);
    char name[GDB_LINE_SIZE] = "init-.";
    for (;;) {
        // Reset in each round, as struct_inq replaces the "*" with the type it found.
        char type[2] = "*";
        int r = struct_inq(desc, nullptr, name, type, nullptr, 0);
        if (r == 1)
            return 0;
        if (r != 0)
            return -1;
        // Attributes that are only reported are not columns of the table.
        if (desc->attributes[desc->cursor].cls == STRUCT_FIXED) {
            std::strcpy(name, "next");
            continue;
        }
        // Holds whichever type was loaded; the size of a line is enough for the longest text a row
        // can have.
        char value[GDB_LINE_SIZE];
        if (gdb_load(name, type, value) != 0)
            return -1;
        if (struct_mod(desc, record, name, type, value) != 0)
            return -1;
        std::strcpy(name, "next");
    }
}

} // extern "C"
