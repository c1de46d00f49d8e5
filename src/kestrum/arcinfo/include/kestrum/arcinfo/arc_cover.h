#pragma once
// Reading ARC/INFO workspaces and coverages: a workspace with the INFO table definitions of its
// coverages, one coverage of it opened as a handle, its files opened one kind at a time and read
// record by record into the handle, whose current values callers read directly; the dBASE
// attribute files of dBASE workspaces; and the coverage name string
// "dir=" workspace "|" cover "|" third.
//
// Functions return 0 for success and 1 for failure after recording the message (AI_setup_error)
// unless stated. Every file is mapped read-only and whole; a record is copied out of its view only
// after its bounds were checked against the file, so no read leaves its file. A record that
// cannot be read whole fails its read (the loader keeps it as a marked element).

#include "kestrum/platform/fmap.h"

#include <cstdint>

struct ArcCoverHandle;

// One value of an INFO item: text for types 1 to 4 (owned, null when empty), an integer for type
// 5, a real for type 6.
union ArcInfoValue {
    char *text;
    int32_t integer;
    double real;
};

// One INFO item. The same record describes the items of an open table and of a coverage in
// memory, where `values` holds one value per record, indexed from 1.
struct ArcInfoField {
    char *name; // upper case as stored, trailing blanks removed
    int32_t width;
    int32_t position; // 1-based byte position in the record
    int32_t output_width;
    int32_t decimals;   // -1 for integer items
    int32_t type;       // 1 to 6
    ArcInfoValue value; // current value; a text item owns a buffer of width + 1 characters
    ArcInfoValue *values;
};

// The INFO tables of one coverage of a workspace; a count of 0 means the table does not exist.
struct ArcInfoTables {
    char *cover; // lower case
    ArcInfoField *pat_items;
    int32_t pat_item_count;
    int32_t pat_record_length;
    ArcInfoField *aat_items;
    int32_t aat_item_count;
    int32_t aat_record_length;
};

struct ArcWorkspace {
    char *path;
    int32_t cover_count;
    char **cover_names; // filled by ksmarc_get_cover_name_list
    ArcCoverHandle *first_cover;
    int32_t has_info;
    int32_t dbase;
    int32_t swap;       // the table list is big-endian
    int32_t ext_naming; // "arc.dir" and ".adf" names
    int32_t info_count;
    ArcInfoTables *info;
};

// Layouts of coverage files.
enum ArcFileLayout : int32_t {
    ARC_LAYOUT_FIXED = 1,        // fixed records, no header
    ARC_LAYOUT_HEADER_FIXED = 2, // header and fixed records
    ARC_LAYOUT_INDEXED = 3,      // variable records through an index file
    ARC_LAYOUT_LINES = 4,        // text lines
    ARC_LAYOUT_DBASE = 5,
};

// The state of one file of a handle.
struct ArcCoverFile {
    int32_t present;
    int32_t layout;
    int32_t open;
    int32_t swap;  // big-endian data
    int32_t dbase; // dBASE flavour: a 256-byte prefix in front of every main header
    int32_t header_kind;
    FMAP_FD data_handles;
    FMAP_FD index_handles;
    uint8_t *buffer; // the record buffer
    int32_t buffer_size;
    const uint8_t *data;
    int64_t data_size;
    const uint8_t *index;
    int64_t index_size;
    int64_t line_count; // text lines: the start of every line, for constant-time access
    int64_t *line_starts;
};

// File kinds of ksmarc_open_cover_file, ksmarc_close_cover_file and ksmarc_read.
enum ArcFileKind : int {
    ARC_KIND_ARC = 1,
    ARC_KIND_LAB = 2,
    ARC_KIND_PAL = 3,
    ARC_KIND_CNT = 4,
    ARC_KIND_TIC = 5,
    ARC_KIND_TOL = 6,
    ARC_KIND_AAT = 7,
    ARC_KIND_PAT = 8,
    ARC_KIND_PRJ = 9,
    ARC_KIND_TXT = 10,
    ARC_KIND_BND = 11,
    ARC_KIND_ALL = 12,
};

constexpr int ARC_MAX_VERTICES = 500;
constexpr int ARC_TEXT_CHARS = 696;
constexpr int ARC_PRJ_LINE = 1000;

struct ArcCoverHandle {
    char *name;
    ArcWorkspace *workspace;
    ArcCoverHandle *next;
    double xmin, ymax, xmax, ymin;
    int32_t swap;
    int32_t ext_naming;
    int32_t double_precision;
    int32_t dbase;

    ArcCoverFile arc_file;
    int32_t arc_count;
    int32_t arc_attributes_open;
    double arc_xmin, arc_ymin, arc_xmax, arc_ymax;
    int32_t arc_id, arc_fnode, arc_tnode, arc_lpoly, arc_rpoly;
    int32_t arc_vertex_count;
    double *arc_vertices; // room for 500 (x, y) pairs

    ArcCoverFile aat_file;
    int32_t aat_count;
    ArcInfoField *aat_items; // borrowed from the workspace
    int32_t aat_item_count;
    int32_t aat_record_length;

    ArcCoverFile bnd_file;
    int32_t bnd_count;
    double bnd_xmin, bnd_ymin, bnd_xmax, bnd_ymax;

    ArcCoverFile lab_file;
    int32_t lab_count;
    int32_t lab_attributes_open;
    int32_t lab_id, lab_polygon;
    double lab_x, lab_y;

    ArcCoverFile pal_file;
    int32_t pal_count;
    int32_t pal_attributes_open;
    double pal_xmin, pal_ymin, pal_xmax, pal_ymax;
    int32_t pal_arc_count;
    int32_t *pal_arcs; // three int32 per entry, inside the record buffer

    ArcCoverFile pat_file;
    int32_t pat_count;
    ArcInfoField *pat_items; // borrowed from the workspace
    int32_t pat_item_count;
    int32_t pat_record_length;

    ArcCoverFile cnt_file;
    int32_t cnt_count;
    double cnt_x, cnt_y;
    int32_t cnt_label_count;
    int32_t *cnt_labels; // inside the record buffer

    ArcCoverFile tic_file;
    int32_t tic_count;
    int32_t tic_id;
    double tic_x, tic_y;

    ArcCoverFile tol_file;
    int32_t tol_count;
    int32_t tol_kind, tol_flag;
    double tol_value;

    ArcCoverFile prj_file;
    int32_t prj_count;
    const char *prj_line; // inside the record buffer, not terminated
    int32_t prj_length;

    ArcCoverFile txt_file;
    int32_t txt_count;
    int32_t txt_value_a;
    int32_t txt_placement_count;
    double txt_placement[4][2];
    int32_t txt_leader_count;
    double txt_leader[3][2];
    double txt_height;
    double txt_value_b;
    int32_t txt_value_c;
    int32_t txt_char_count;
    char *txt_chars; // 696 bytes, terminated
};

extern "C" {

// 1 when workspace/cover/file (plus ".adf" with the suffix flag) exists, which then becomes the
// last made name; a file name beginning with "*" matches the first entry of the coverage
// directory, in name order ignoring case, that ends in the rest (plus the suffix).
int make_full_name(const char *workspace, const char *cover, const char *file, int suffix);
// The last made name and its size in bytes (null and -1 when cleared).
const char *arc_last_made_name(void);
int64_t arc_last_made_size(void);

int ksmarc_check_valid_cover(const char *workspace, const char *cover, int suffix);
int ksmarc_open_ws(const char *path, ArcWorkspace **workspace);
int ksmarc_close_ws(ArcWorkspace **workspace);
int ksmarc_get_cover_name_list(ArcWorkspace *workspace);
int ksmarc_open_cover(const char *cover, ArcWorkspace *workspace, ArcCoverHandle **handle);
int ksmarc_close_cover(ArcCoverHandle **handle);
int ksmarc_open_cover_file(ArcCoverHandle *handle, int kind, int attributes);
int ksmarc_close_cover_file(ArcCoverHandle *handle, int kind);
int ksmarc_read(ArcCoverHandle *handle, int kind, int n);
int ksmarc_ws_cover_type(const char *workspace, const char *cover, int *swap, int *ext_naming,
                         int *double_precision);

// Reads the item definitions of an INFO table (base name as in the table list).
int read_info_items(const char *workspace, ArcInfoField **items, int item_count,
                    const char *base_name, int swap, int ext_naming);
// Frees item definitions with their current text buffers (and value arrays of `records` + 1).
void arc_free_items(ArcInfoField *items, int item_count, int records);

int arcinfo_pack_fspec(char **out, const char *workspace, const char *cover, const char *third);
int arcinfo_unpack_fspec(const char *spec, char **workspace, char **cover, char **third);
int arcinfo_split_covername(const char *path, char **workspace, char **cover);

// dBASE files of dBASE workspaces (layout 5).
int ksmarc_open_dbf_file(ArcCoverHandle *handle, ArcCoverFile *file, int layout, const char *name,
                         int32_t *records, int32_t *fields);
int ksmarc_close_dbf_file(ArcCoverFile *file);
int ksmarc_get_dbf_file_info(ArcCoverFile *file, int32_t *records, int32_t *fields);
int ksmarc_dbf_get_string_field(ArcCoverFile *file, int n, int m, char **text);
int ksmarc_dbf_write_header(int fd, int records, int fields, int record_length, int swap);
int ksmarc_dbf_write_field_descriptor(int fd, const char *name, int width, int decimals);

} // extern "C"
