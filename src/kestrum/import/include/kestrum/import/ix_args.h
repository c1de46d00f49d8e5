#pragma once
// The common command-line switches of the import and export programs. A program declares the
// switches it accepts, hands its arguments to the parser, and then asks which were given. The
// values land in its ImportControl record and in the DatasetHeader being written (import) or
// read (export).

#include <cstdint>

struct DatasetHeader;
struct ImportControl;

extern "C" {

// One bit per switch, in the accepted and the selected set.
enum : uint32_t {
    IX_GUI = 0x1,               // -x: a front end drives the program (line_protocol.h)
    IX_VERBOSE = 0x2,           // -v
    IX_DEBUG = 0x4,             // -g (selects IX_VERBOSE too)
    IX_TOC = 0x8,               // -t: table of contents only; no output file needed
    IX_LINE_RANGE = 0x10,       // -l
    IX_CELL_RANGE = 0x20,       // -c
    IX_BAND_RANGE = 0x40,       // -b
    IX_SENSOR = 0x80,           // -s
    IX_DATUM = 0x100,           // -D
    IX_PROJECTION = 0x200,      // -P
    IX_ROTATION = 0x400,        // -r
    IX_FILE_SKIP = 0x800,       // -f
    IX_QUERY = 0x1000,          // -q
    IX_USAGE_AND_EXIT = 0x2000, // -?
    IX_SHOW_USAGE = 0x4000,     // set by -? and by every switch error
    IX_CONFIG_FILE = 0x8000,    // -C
    IX_OVERWRITE = 0x40000,     // -w, always accepted
    IX_EXPORT = 0x80000,        // export mode
    IX_REWIND = 0x100000,       // -R
    IX_DATA_TYPE = 0x200000,    // -d
    IX_BYTE_ORDER = 0x400000,   // -o
    IX_HEADER_SKIP = 0x800000,  // -S
    IX_INPUT_LINES = 0x1000000, // -i
    IX_INPUT_CELLS = 0x2000000, // -j
    IX_INPUT_BANDS = 0x4000000, // -k
    IX_NULL_VALUE = 0x8000000,  // -n
    IX_GENERIC_1 = 0x10000000,  // -Q
};

void ix_set_accepted_inputs(uint32_t mask);
void ix_accept_all_inputs_r(void); // every switch of raster imports: 0x1010ffff
void ix_accept_all_inputs_v(void); // vector imports: the same without -l, -c, -b and -s

// 0, or 1 on a fatal switch or file-name error (messages on the standard streams). With a null
// header the switches go into a default import header that the caller does not receive.
int ix_parse_args(int argc, char **argv, ImportControl *control, DatasetHeader *header);
// Export mode: unless the usage text is wanted, also reads the header of the dataset named by
// the first file argument into *header. 0, or 1.
int ix_parse_export_args(int argc, char **argv, ImportControl *control, DatasetHeader **header);
// The usage text of the accepted switches on standard output; 0.
int ix_usage(void);
// The program name of the messages until the next parse; returns the framework's copy.
const char *ix_set_imp_progname(const char *name);
// Skips control->files_to_skip tape files on control->file_name; the skip's result.
int skip_files(ImportControl *control);

// Readers of the selected set (non-zero when set) and setters (OR the bit in).
uint32_t ix_selected_gui(void);
uint32_t ix_selected_verbose(void);
uint32_t ix_selected_debug(void);
uint32_t ix_selected_toc(void);
uint32_t ix_selected_line_range(void);
uint32_t ix_selected_cell_range(void);
uint32_t ix_selected_band_range(void);
uint32_t ix_selected_sensor(void);
uint32_t ix_selected_datum(void);
uint32_t ix_selected_projection(void);
uint32_t ix_selected_rotation(void);
uint32_t ix_selected_file_skip(void);
uint32_t ix_selected_query(void);
uint32_t ix_selected_usage_and_exit(void);
uint32_t ix_selected_show_usage(void);
uint32_t ix_selected_overwrite(void);
uint32_t ix_selected_export(void);
uint32_t ix_selected_rewind(void);
uint32_t ix_selected_data_type(void);
uint32_t ix_selected_byte_order(void);
uint32_t ix_selected_header_skip(void);
uint32_t ix_selected_generic_1(void);
void ix_set_selected_gui(void);
void ix_set_selected_verbose(void);
void ix_set_selected_debug(void);
void ix_set_selected_toc(void);
void ix_set_selected_datum(void);
void ix_set_selected_proj(void);
void ix_set_selected_rot(void);
void ix_set_selected_export(void);
// -x, -v, -g or -t as the ARC/INFO programs read them: the GUI, verbose, debug or table-of-contents
// selection set; 0 for any other letter.
int ix_select_by_switch(int letter);

} // extern "C"
