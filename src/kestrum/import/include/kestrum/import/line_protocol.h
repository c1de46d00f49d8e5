#pragma once
// The conversation between an import or export program and a front end that drives it (switch
// -x): tagged lines on the program's standard output, answers on its standard input. Without a
// front end the same operations talk to a terminal. The streams are the library's own
// (console.h).
//
// Tags, each at the start of a line: "MESSAGE:" ... "ENDMSG:", "\nSTARTGETYN:" question
// "ENDGETYN:" and "GETYN: " (answered "YES" or "NO"), "\nGETVAL:" (one value), "\nGETLCB:\n"
// (answered "%d,%d,%d\n": lines, cells, bands), and "COMPLETE: %d\r" for progress.
//
// The readers discard unread buffered input before each prompt and flush standard output after
// it. When standard input ends (the front end has gone) no reader waits or loops: a question
// counts as answered "no", a value as not entered.

#include <cstdint>

struct DatasetHeader;
struct ImportControl;

extern "C" {

// Standard output, flushed; the flush's result.
int ix_verbose_text(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Standard error, flushed; the flush's result.
int ix_error_text(const char *format, ...) __attribute__((format(printf, 1, 2)));
// At most 2047 characters on standard output, after "MESSAGE:" in GUI mode; not flushed.
int ix_output_text(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Ends a message in GUI mode.
void ix_show_text(void);
// "COMPLETE: %d\r" when the value differs from the last one written.
void ix_update_gauge(int percent);

// 1 for yes (a word beginning with Y or y, or an empty line), 0 for no or end of input.
int ix_get_answer(const char *question);
// -1 when nothing was entered; text without leading digits gives 0.
int ix_get_integer(const char *prompt);
float ix_get_float(const char *prompt);
double ix_get_double(const char *prompt);
// The first word of the answer as a new string; null when nothing was entered.
char *ix_get_string(const char *prompt);
// The whole answer line as a new string; null for an empty line or end of input.
char *ix_get_line(const char *prompt);
// Asks until all three are greater than 0 (nothing when they already are). 0 when they are; 1
// when standard input ended or ten answers in a row were unusable.
int ix_get_lcb_input(const char *prompt1, int32_t *lines, const char *prompt2, int32_t *cells,
                     const char *prompt3, int32_t *bands);
// The header length in bytes that the user gives, 0 when none.
int ix_get_header_offset(void);
// One word; 1 when it begins with y or Y, 0 otherwise and at end of input.
int tty_get_answer(const char *question, int gui);
// Each prompt as it stands, then one integer; 0.
int tty_get_all_input(const char *prompt1, int32_t *lines, const char *prompt2, int32_t *cells,
                      const char *prompt3, int32_t *bands);

// Asks for unknown input sizes and fills the unset limits of the request; the number of bands
// to write, or 0 when the sizes could not be obtained.
int set_lcb_range(ImportControl *control, DatasetHeader *header);
// 0 when the request fits the input (input_header, when given, supplies unknown sizes); 1 with
// a message on standard error when not.
int check_lcb_range(ImportControl *control, DatasetHeader *header,
                    const DatasetHeader *input_header);

} // extern "C"
