#pragma once
// Reader of the geodetic tables: "<name>.dat" text files in the geodetic data directory
// (GDT_DATA_PATH, else $KESTRUM/GDT_DATA). The header line names the fields of a row, the name
// key's first; each further line is a row whose first field is its name key; lines beginning
// with "#" (sources of the values) are not rows. The reader keeps one process-wide selection
// (table, row); every call takes KSM_GLOBAL_GDT_MUTEX, and a caller that loads values holds it
// around the selection and the loads.

struct struct_desc;

extern "C" {

enum {
    GDB_NAME_SIZE = 20,  // table names and row keys are shorter than this
    GDB_LINE_SIZE = 512, // a table line holds at most GDB_LINE_SIZE - 1 characters
    GDB_MAX_COLUMNS = 40,
    GDB_MAX_TABLES = 6, // tables kept open at once
};

// The data directory, ending in "/"; owned by the library (null on memory shortage).
const char *gdb_path(void);
const char *gdb_grid_path(void);
// 0 files, 1 database server (not present: every selection then fails).
int gdb_set_db(int kind);
int gdb_set_table(const char *table);
int gdb_set_name_key(const char *key);
// key: a buffer of GDB_LINE_SIZE bytes, or null to restart the walk.
int gdb_next_name_key(char *key);
// type "c", "d", "l" (int32_t) or "s" (a buffer of GDB_LINE_SIZE bytes always suffices).
// 0, 1 for an empty value (output untouched), -1 on error.
int gdb_load(const char *column, const char *type, void *out);
// name: a buffer of GDB_LINE_SIZE bytes, or null to restart the walk.
int gdb_next_column_name(char *name);
int gdb_struct_load(struct_desc *desc, void *record);

} // extern "C"
