#pragma once
// USGS Digital Line Graph files (DLG-3) in their three layouts: the standard format (records of
// 144 characters), the optional format (records of 80 characters) and the optional format with
// line ends. dlg_gets cuts the input into records and publishes the layout it found in haveSTD;
// the header and data readers fill one reader state per file, whose current node and line convert
// to vector objects. One DLG file is read at a time in a process.

#include "kestrum/vector/vector_object.h"

#include <cstdint>

extern "C" {

// Layout of the input found by dlg_gets: 1 standard format, 2 optional format with line ends,
// 0 optional format in fixed records.
extern int haveSTD;

enum { DLG_MAX_LINE_PAIRS = 5000, DLG_CATEGORY_VALUES = 13 };

struct DlgCategory {
    char name[21];
    int32_t values[DLG_CATEGORY_VALUES];
};

struct DlgControlPoint {
    char label[3];
    double latitude, longitude;
    double x, y;
};

struct DlgInfo {
    // Header texts.
    char banner[73];
    char name[41];
    char date[11];
    char scale[9];
    char description[73];
    // Header numbers.
    int32_t level_code;
    int32_t reference_system;
    int32_t zone;
    int32_t units;
    double resolution;
    int32_t n_transform_params;
    int32_t n_accuracy_records;
    int32_t n_control_points; // 4 after reading
    int32_t n_categories;
    int32_t n_header_records;
    DlgCategory *categories; // n_categories, owned
    DlgControlPoint control[4];
    double projection[15];
    // File coordinates to ground: x' = A1 x + A2 y + A3, y' = A1 y - A2 x + A4.
    double A1, A2, A3, A4;
    double std_transform[4]; // the standard format's own set, with its further integer
    int32_t std_transform_code;
    double std_pairs[6];
    double std_reals[2];
    int32_t std_extra;
    // The current line.
    int32_t line_id, start_node, end_node, left_area, right_area;
    int32_t n_line_pairs;
    int32_t n_line_attributes;
    int32_t coord_capacity; // doubles
    int32_t line_attribute_capacity;
    int32_t *line_attributes; // major, minor pairs
    double *coords;           // x, y pairs
    double max_y, min_y, max_x, min_x;
    // The current area.
    double area_x, area_y;
    int32_t area_id, n_area_lines, n_area_attributes, area_extra;
    int32_t area_line_capacity, area_attribute_capacity;
    int32_t *area_lines;
    int32_t *area_attributes;
    // The current node.
    double node_x, node_y;
    int32_t node_id, n_node_lines, n_node_attributes;
    int32_t node_line_capacity, node_attribute_capacity;
    int32_t *node_lines;
    int32_t *node_attributes;
    // Id arrays, sized so that the largest id seen fits.
    int32_t node_id_capacity, area_id_capacity, line_id_capacity;
    int32_t *node_ids;
    int32_t *area_ids;
    int32_t *line_ids;
    int32_t max_node_id, max_area_id, max_line_id;
};

// Objects converted with the link flag set, the newest at the front (last).
extern VectorObject *dlg_last_obj;
extern VectorObject *dlg_first_obj;

int init_dlg(DlgInfo *state);
// Frees the arrays of the state (not the state).
void free_dlg(DlgInfo *state);
// The array to use for `needed` entries of `size` bytes: grown in steps of 512 entries past the
// need, contents kept; null when it cannot grow (reported).
void *check_alloc(int needed, int32_t *capacity, void *array, int size);
int pad(char *text, int length);
int _get_dtype(const char *text, double *value);
int bound_box(const char *scale, const double *points, int count, double *max_y, double *min_y,
              double *max_x, double *min_x);
void convert_xy_to_en(const double *transform, double x, double y, double *x_out, double *y_out);

// Headers: 0, or 1 with a message on the error stream.
int read_dlg_head(int fd, DlgInfo *state);
int read_std_dlg_head(int fd, DlgInfo *state);
// Data records: 0 end of data, 1 node, 2 area, 3 line, 4 anything else (also a refused line).
int read_ascii_dlg(int fd, DlgInfo *state, int verbosity);
int read_std_ascii_dlg(int fd, DlgInfo *state, int verbosity);

int convert_node2point(VectorObject **out, const DlgInfo *state, int link);
int convert_line2poly(VectorObject **out, const DlgInfo *state, int link);

// Records: the next record of `length` characters (80 or 144; a record with a line end in
// layout 2 ends there), NUL-ended in a buffer of length + 1; null at the end of the data or on a
// read error. A length of 0 starts a new input and decides its layout.
char *dlg_gets(char *buffer, int length, int fd);
int dlg_fileread(int fd, char *buffer, int size);
// Whether one of the first 81 characters of the text is a line feed.
int contains_line_feeds(const char *text);
// A real in the D-exponent notation of DLG files: "%<width>.<precision>le" with "e" turned into
// "D"; zero as "%6.1lf". The text must hold the width (at least 6) plus one characters.
int _put_dtype(char *text, double value, int width, int precision);
// Numeric continuation records; each returns the count still missing (0 when all were read).
int read_int(int fd, int count, int32_t *values, int length);
int read_doubles(int fd, int count, double *values, const DlgInfo *state, int length);
int read_std_int(int fd, int count, double *points, const DlgInfo *state);

} // extern "C"
