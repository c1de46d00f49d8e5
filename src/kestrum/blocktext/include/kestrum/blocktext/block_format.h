#pragma once
// The nested block text format shared by dataset headers, algorithms, look-up tables and the
// other records: value types, member tables, the statement parser, the table-driven reader
// (eg_general) and writer (ep_general).
//
// Lexer, parser, writer and the parent-path stack keep process-wide state, so every read and
// write runs under the header lock (kss_mutex_on/off, recursive). Lock order: the header lock
// is always taken before csect.

#include <cstdint>

extern "C" {

// Value types of member table rows and of delivered member values.
enum {
    VTYPE_NONE = 0,     // ends a member table
    VTYPE_UNKNOWN = 1,  // form of a bare word; no member has this type
    VTYPE_DATETIME = 2, // int64 seconds since 1970-01-01 GMT
    VTYPE_YN = 3,       // int32 1/0 on reading; one byte (non-zero = Yes) on writing
    VTYPE_STRING = 4,   // char *
    VTYPE_INT = 5,      // int32
    VTYPE_FLOAT = 6,    // double
    VTYPE_ENUM = 7,     // int32, named by the row's enumeration
    VTYPE_BLOCK = 8,    // a nested block; the callback reads it with a null path
    VTYPE_LIST = 9,     // KssTextNode list
    VTYPE_BANDID = 11,  // char *, written without quotes
    VTYPE_DMS = 12,     // double degrees, written as d:m:s
    VTYPE_C24 = 13,     // uint8_t[3] red, green, blue
    VTYPE_FILENAME = 14 // char *, absolute on reading, relative on writing
};

// Enumeration table: ended by a row with a null name. Several names may share a value: all are
// accepted on reading; the first row with the value names it on writing.
struct KssEnum {
    int32_t value;
    const char *name;
};

// Member table: ended by a row of zeros (null keyword, VTYPE_NONE). Two rows may share a code
// (a second keyword accepted for the same member); the first row with a keyword wins.
struct KssMember {
    int32_t code;
    const char *keyword;
    int32_t type;
    const KssEnum *enumeration;
};

// The items of a list member, in file order. The reader stores each item's text in the same
// allocation as its node: free lists with KSS_free_textnodes and copy a text to keep it. Lists
// built elsewhere with separately allocated texts are freed correctly too.
struct KssTextNode {
    KssTextNode *next;
    char *text;
};

// What a reader callback receives for one statement. Strings, file names, band identifiers and
// lists become the callback's: it keeps them or frees them (safe_free, KSS_free_textnodes).
struct KssMemberValue {
    int32_t code;
    int32_t type; // the row's type, VTYPE_BLOCK for a Begin statement
    union {
        int32_t i;         // yes/no, integer, enumeration
        int64_t t;         // date
        double d;          // real, angle (degrees)
        char *s;           // string, band identifier, file name
        KssTextNode *list; // list
        uint8_t rgb[3];    // 24-bit colour
    } v;
};

// Reader callback: stores one member into the record; for VTYPE_BLOCK it reads the nested block
// by calling the nested record's reader with a null path.
typedef void (*KSS_eg_callback)(void *record, KssMemberValue *value);
// Writer callback: writes the record's members with ep_line, the element writers and nested
// ep_general calls. A failing write unwinds through it by a C++ exception that ep_general catches;
// callbacks must be C++ code of this library and must not catch it.
typedef void (*KSS_ep_callback)(const void *record);
// A record reader (eg_X) as run by eg_from_buffer: (record out, null path).
typedef int (*KSS_eg_reader)(void *record_out, const char *path);
// A record writer (ep_X) as run by ep_to_buffer: (record, null path).
typedef int (*KSS_ep_writer)(const void *record, const char *path);

// Name of a value type in parser messages ("VTYPE_INT", ..., "VTYPE_???").
const char *KSS_vtype_name(int type);

// ---- Header lock ----
void kss_mutex_on(void);
void kss_mutex_off(void);

// Set by the _with_transients readers and writers: keep/write the run-time members too.
extern int read_transients;
extern int write_transients;

// ---- Lexer and statement parser (callers hold the header lock from init to finalise) ----
enum { KSS_LEX_STREAM = 0, KSS_LEX_MEMORY = 1, KSS_LEX_MAPPED = 2 };
// 1 when the input is set. Stream: the named file, or standard input for "-". Memory: text up
// to its NUL. Mapped: the named file, read whole into memory before it is parsed (an empty file
// or one that changes size while it is read cannot be).
int KSS_init_lexer(int mode, int *error_count, const char *name, const char *text);
void KSS_finalise_lexer(void);
int rf_check_file(void);
// Parses the first statement: only "<block> Begin" is accepted; errors are counted and reported.
void rf_init_parser(const char *block);
// 1 when a member statement or a nested Begin was delivered; 0 at the block's End, at the end
// of the input and after a failed statement.
int rf_get_stmeminfo(KssMemberValue *value, const KssMember *table);
void rf_finalise_parser(int error_count);
// Reads and drops the statements of the nested block whose Begin was just delivered, up to and
// including its End, without a member table (values are checked for form only). 1 when its End
// was met; 0 at the end of the input or when nesting grows too deep.
int rf_skip_block(void);
// Counts one error and appends its report (message, source, line, near) to the parse messages.
void rf_report_error(const char *message);
void append_parser_error_to_KSS_error(void);

// ---- Generic reader ----
// Reads the block named by keyword from path, or with a null path the next block of the parse
// under way (or the text set by eg_from_buffer). 0, 1 (cannot open), 9 (nothing to read) or 7
// (bad format, with the parse messages appended to the error text).
int eg_general(void *record, const char *path, const char *keyword, const KssMember *table,
               KSS_eg_callback callback);
// Runs reader(record_out, NULL) over a NUL-terminated text; the reader's result.
int eg_from_buffer(const char *text, KSS_eg_reader reader, void *record_out);

// Directory of the file being read or written (null when none); entries are copied.
void KSS_push_parent_path(const char *directory);
void KSS_pop_parent_path(const char *directory);
const char *KSS_get_parent_path(void);

// List conversions; each frees the list. A wrong count (expected != -1) is reported as a parse
// error. Results are malloc'ed (null for an empty list).
int conv_list_to_array(double **out, KssTextNode *list, int expected);
int conv_list_to_INT32_array(int32_t **out, KssTextNode *list, int expected);
// *rows: array of `nrows` row pointers, each of `ncolumns` doubles (free each row, then the
// array); null when the item count is not nrows * ncolumns.
void conv_list_to_2Darray(double ***rows, KssTextNode *list, int nrows, int ncolumns);
void KSS_free_textnodes(KssTextNode *list);

// ---- Generic writer ----
// Writes the record as a block: to path through a temporary file renamed over it, to standard
// output for "-", or with a null path into the write under way or the ep_to_buffer text. A null
// keyword writes the members only. 0 or the error code; on failure the target is unchanged.
int ep_general(const void *record, const char *path, const char *keyword, KSS_ep_callback callback);
// Writes one member line. `value` points at the record's field: int64 for dates; int32 for
// integers and enumerations; a byte (or little-endian flag) for yes/no; double for reals and
// angles; char * for strings, band identifiers and file names; uint8_t[3] for colours. For a list
// it writes "{"; the element writer follows.
void ep_line(const void *value, int32_t code, const KssMember *table);
// Runs writer(record, NULL) into a new text; the caller frees *text_out (also after a failure).
int ep_to_buffer(const void *record, KSS_ep_writer writer, char **text_out);

// Element writers: element lines of the list just opened by ep_line, then the closing "}".
void ep_array(const double *values, int rows, int columns); // rows x columns, row order
void ep_text_array(char *const *strings);                   // null-terminated array
void ep_rgb_colours(const uint16_t *rgb, int count);        // count triples
void ep_c24_colours(const uint8_t *rgb, int count);         // count triples
void ep_c8_colours(const uint8_t *colours, int count);
void ep_trxyval_entries(const double *xy, int count); // count (x, y) pairs
void ep_rescol_entries(const uint8_t *colours, int count);
void ep_rescol24_entries(const uint8_t *rgb, int count); // count triples
void ep_hist_entries(const int32_t *counts, int count);
// A whole member line: the value rounded to 4 decimals, trailing zeros dropped.
void ep_bandwidth(double value, int32_t code, const KssMember *table);

} // extern "C"

namespace kestrum {
// Typed adapters, so that eg_X/ep_X functions are never called through a mismatched pointer:
//   kestrum::eg_from_buffer_of<eg_coordspace>(text, &space);
//   kestrum::ep_to_buffer_of<ep_coordspace>(space, &text);
template <auto Reader, class P> int eg_from_buffer_of(const char *text, P record_out) {
    return eg_from_buffer(
        text, [](void *out, const char *path) { return Reader(static_cast<P>(out), path); },
        static_cast<void *>(record_out));
}
template <auto Writer, class P> int ep_to_buffer_of(P record, char **text_out) {
    return ep_to_buffer(
        record,
        [](const void *r, const char *path) {
            return Writer(static_cast<P>(const_cast<void *>(r)), path);
        },
        text_out);
}
} // namespace kestrum
