#pragma once
// The dataset header that an import of the ix framework writes: completed from the import
// settings and written; sensor headers that describe a known sensor's bands and cells; and the
// names under which the geodetic tables know a datum or projection read from a foreign file.

#include <cstddef>
#include <cstdint>

struct DatasetHeader;
struct ImportControl;

extern "C" {

// Completes the header (input: the sensor's or input's header, or null). 0, or 1 with a message
// on standard error.
int fill_dshdr_import(ImportControl *control, DatasetHeader *header, const DatasetHeader *input);
// 0, or 1 with a message on standard error.
int put_dshdr_import(DatasetHeader *header, const char *file_name);
// The sensor header named (installed under cameras_and_sensors/Sensors unless absolute). 0, or 1
// with a message on standard error.
int get_sensor_dshdr(DatasetHeader **header, const char *name);

// A value of one column of a geodetic table, in the type in which the column is compared.
enum ImportValueType : int32_t {
    ImportValue_Real = 1,
    ImportValue_Integer = 2,
    ImportValue_Text = 3,
};

struct ImportColumnValue {
    int32_t type; // ImportValueType
    double real;
    int32_t integer;
    const char *text;
};

// The first row of the "datum_sp" table whose columns after the name all match the values (one
// value per column, in the table's order): reals within 1e-6, the "radius" column within 0.001,
// integers equal, texts equal in any case. With ignore_last_two the last two columns match
// whatever they hold. 0 with the row's name in name (at most name_size - 1 characters); 1 when no
// row matches or the table cannot be searched. *message is always a new text (the caller frees
// it): empty on a match, else what went wrong, for no match with the line to add to the table.
int find_datum(char **message, char *name, size_t name_size, int ignore_last_two,
               const ImportColumnValue *values, int count);
// The same on the table named (a projection table such as "tranmerc"): reals within 1e-11, and a
// real of 1.0e9 matches any value; with ignore_last_four the last four columns match whatever
// they hold.
int find_projection(char **message, char *name, size_t name_size, const char *table,
                    int ignore_last_four, const ImportColumnValue *values, int count);

} // extern "C"
