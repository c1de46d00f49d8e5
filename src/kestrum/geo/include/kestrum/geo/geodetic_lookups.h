#pragma once
// The names under which the geodetic tables know a datum or projection whose parameters were read
// from a foreign file, and the parameters of a named projection read back: shared by the import
// programs and the raster translators.

#include <cstddef>
#include <cstdint>

extern "C" {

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

// The name of a UTM zone as the geodetic tables spell it: "N" or "S", "UTM" and the zone 1 to 60
// in decimal without padding ("NUTM5", "SUTM33"). 0 with the name; -1 with an empty name for any
// other zone or a buffer too small.
int ksm_utm_projection_name(char *name, size_t name_size, int zone, int south);

// Parameters of a projection by their meaning: angles in radians, lengths in the table's units.
// `given` says which hold a value (the others are not compared, or were not in the table).
enum ProjectionParameterBits : uint32_t {
    PROJ_PARAM_FALSE_EAST = 0x1,
    PROJ_PARAM_FALSE_NORTH = 0x2,
    PROJ_PARAM_SCALE = 0x4,
    PROJ_PARAM_CENTRE_LONG = 0x8, // "centre_merid" or "origin_long"
    PROJ_PARAM_CENTRE_LAT = 0x10, // "centre_lat" or "origin_lat"
    PROJ_PARAM_FIRST_PARAL = 0x20,
    PROJ_PARAM_SECOND_PARAL = 0x40,
    PROJ_PARAM_TRUE_LAT = 0x80,
};

struct ProjectionParameters {
    uint32_t given; // ProjectionParameterBits
    double false_east, false_north, scale_factor;
    double centre_long, centre_lat, first_paral, second_paral, true_lat;
};

// The first row of the projection table whose columns of those meanings ("false_east",
// "false_north", "scale_factor", "centre_merid" or "origin_long", "centre_lat" or "origin_lat",
// "first_paral", "second_paral", "true_lat") match every given parameter within 1e-11; other
// columns, and parameters the table has no column for, are not compared. Results as
// find_projection.
int find_projection_by_parameters(char **message, char *name, size_t name_size, const char *table,
                                  const ProjectionParameters *parameters);
// The parameters of the projection named (any case) in the table, read by the same column names.
// 0, or 1 when the table or the row does not exist.
int get_projection_parameters(const char *table, const char *projection,
                              ProjectionParameters *parameters);

} // extern "C"
