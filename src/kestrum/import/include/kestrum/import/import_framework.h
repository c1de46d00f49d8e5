#pragma once
// The classic import framework: a program keeps its run state in one import_info record, lets the
// framework fill it from the command line, settle the input and output sizes, build, open and
// describe the output dataset, writes its lines itself, and closes. Usual order:
// import_signal_set_trap; import_args; the kind of data and what is known of the input;
// import_setup; import_create_ds; import_open_ds; import_signal_set_filenames;
// import_write_dshdr; the line loop; import_close_ds.
//
// Line and cell numbers of the record count from 1; -1 means not set. Functions give 0, or 1
// after a message through import_message.

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_control.h"

#include <cstdint>

struct DatasetHeader;
struct VectorFile;

extern "C" {

struct import_info {
    const char *front_end;       // -e (borrowed from argv)
    const char *sensor_name;     // -s (borrowed from argv)
    DatasetHeader *input_header; // owned; its DataType equals kind
    int32_t kind;                // DataType_Raster (2) or DataType_Vector (3); -V sets 3
    int32_t toc_only;            // -t
    int32_t verbose;             // number of -v
    int32_t rewind;              // number of -R
    int32_t query;               // -q
    int32_t gui;                 // -x
    int32_t debug;               // number of -g
    int32_t datum_or_projection_given;
    char *input_name;  // owned
    char *config_file; // owned, -C
    int32_t files_to_skip;
    char *datum;      // owned; "RAW" unless -D
    char *projection; // owned; "RAW" unless -P
    int32_t input_bytes_per_cell;
    int32_t input_first_line, input_last_line, input_lines;
    int32_t input_first_cell, input_last_cell, input_cells;
    int32_t input_bands;
    char *title;                     // owned; the output's Description when not empty
    double cell_size_x, cell_size_y; // used when both are non-zero
    double registration_cell_x, registration_cell_y;
    double registration_eastings, registration_northings;
    double registration_latitude, registration_longitude; // radians
    double rotation;                                      // degrees, -r
    int32_t rotation_given;
    ImportBandIdFiller bandid_filler;
    char *output_header_name; // owned
    char *output_data_name;   // owned
    RasterHandle raster;
    VectorFile *vector;
    DatasetHeader *output_header; // owned
    int32_t output_cell_type;     // CellType 2 to 9
    int32_t output_first_line, output_last_line, output_lines;
    int32_t output_first_cell, output_last_cell, output_cells;
    int32_t output_bands;          // bands to write
    int32_t *band_list;            // owned; selected input bands from 1, strictly ascending (-b)
    int32_t band_count;            // entries of band_list
    int64_t line_buffer_size;      // bytes
    unsigned char *line_buffer;    // owned
    unsigned char **band_pointers; // owned
    int32_t lines_skipped_before, lines_skipped_after;
    int32_t cells_skipped_before, cells_skipped_after;
};

int import_args(import_info *info, int argc, char **argv);
int import_setup(import_info *info);
int import_create_ds(import_info *info);
int import_open_ds(import_info *info);
int import_write_dshdr(import_info *info);
int import_close_ds(import_info *info);
// The line buffer for one input line of all bands, and a pointer to each selected band's first
// output cell in it.
int allocate_ie_scanline(import_info *info);
// Bytes of the raster output; 0 for vector data.
int64_t calc_output_len(const import_info *info);
int do_file_skip(import_info *info);
// The settings, as one message.
void import_dump(import_info *info);
// Non-zero on success.
int fill_band_list(const char *text, import_info *info);
// The usage text, in one static buffer.
const char *show_import_usage(void);
int load_sensor(import_info *info, const char *name);
// Frees what the record owns (texts, headers, band list, buffers); the record itself is the
// program's.
void ef_import_info_contents(import_info *info);

// An integer from a field of fixed width: digits accumulate, a "-" anywhere negates, blanks are
// skipped, anything else ends the number.
int get_int(const char *text, int width);
// Appends text to the framework's accumulated text with a blank between; the accumulated text.
const char *build_str(const char *text);
// Removes the first character of text in place.
char *shuffle(char *text);

// Messages of the classic framework: framed for a front end in GUI mode, flushed.
int import_message(const import_info *info, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// The kill trap: a kill request removes the output header and data file named by
// import_signal_set_filenames (its second and third names; the first is the program's name) when
// they name plain files, never a device, a pipe or a link written through, and ends the process
// with status 15.
void import_signal_set_trap(void);
void import_signal_set_filenames(const char *first, const char *second, const char *third);

// Output helpers shared with the ix imports: an open that retries a relative "dir/file" data
// file against the parent path; a header written beside its data file.
int im_eow_raster(RasterHandle *handle, DatasetHeader *header, const char *parent);
int im_eor_vector(VectorFile **file, DatasetHeader *header);
int im_eow_vector(VectorFile **file, DatasetHeader *header);
int im_ep_dshdr(DatasetHeader *header);

// Non-zero when both names are given and name one file: the same text, or the same file reached
// by another path or a link. An import whose output would be its own input reads what it is
// overwriting.
int import_same_file(const char *a, const char *b);

} // extern "C"
