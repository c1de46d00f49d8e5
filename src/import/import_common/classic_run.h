#pragma once
// The run skeleton of the classic-frame import programs: the program's main, the start of a run
// (switches, kind, GUI messages, file skip), the road from a format's header to its opened output,
// the next tape volume and the end of an import; and the smaller steps they share (a text input,
// text lines, system errors). Each importer calls it with its own specifics.

#include "kestrum/import/line_protocol.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

struct import_info;

namespace kestrum::imp {

class GridImage;
class Outputs;

struct FileCloser {
    void operator()(FILE *file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<FILE, FileCloser>;

// The kind of a raster input (DataType_Raster).
inline constexpr int kRasterKind = 2;

// What the start of a classic import does besides reading the switches (import_args).
enum ClassicStart : unsigned {
    kGuiMessages = 1,    // with -x, messages tagged for the front end (ix_set_selected_gui)
    kSkipFiles = 2,      // -f: the files to skip on a tape are passed over
    kKindBeforeArgs = 4, // the kind is set before the switches are read too
};

// The start of a classic import: the switches read, the input's kind (DataType_Raster or
// DataType_Vector) set, and what `steps` adds. False after a failure (its message said).
bool start_classic_import(import_info *info, int argc, char **argv, int kind, unsigned steps);

// The middle of a classic import whose header was read: import_setup, a missing null value 0,
// -t's table of contents (`contents`; then 0), else the output dataset created and opened and its
// files named to the kill trap. -1 to go on, else the status the program ends with. A vector
// import (not `raster`) keeps its null value and opens its output itself.
int open_classic_output(import_info *info, const std::function<void()> &contents, Outputs *outputs,
                        bool raster = true);

// The lines of a table of contents said as one text.
void say_contents(std::initializer_list<std::string> lines);

// import_args, the raster kind, the -f file skip, then the input opened for reading ("%s:
// Could not find input dataset '%s'\n" when it cannot be). Null after the message.
InputFile open_classic_input(import_info *info, int argc, char **argv);

// The input is one band of lines x cells of `cell_bytes` each, copied as cells of `cell_type`.
void set_one_band_input(import_info *info, int cell_bytes, int cell_type, int32_t lines,
                        int32_t cells);

// The input header's null value becomes 0 when it has none.
void null_value_defaults_to_zero(import_info *info);

// The start of the output of a grid import: the grid in memory (lines x cells of cell_bytes,
// every cell fill), the frame's line buffer, the output dataset created and opened, and its
// files named to the kill trap. False after the message.
bool start_grid_import(import_info *info, GridImage *grid, int32_t lines, int32_t cells,
                       int cell_bytes, const void *fill, Outputs *outputs);

// The end of an import: after a data step that succeeded the header is written (header_failure,
// when given, printed if it cannot be) and the output closed; after any failure both outputs
// are removed, so that nothing is left that reads as a dataset. 0, or 1.
int finish_classic_import(import_info *info, bool ok, const Outputs &outputs,
                          const char *header_failure = nullptr);

// The status of a line's write to the raster output: false after "\n<program>: Unable to write
// line <line> to output (error=<error>)" when it failed.
bool line_written(const import_info *info, int status, int line);

// A copy that went well but wrote no record fails, after "<program>: no record was copied".
bool copied_any(const import_info *info, bool ok, int64_t written);

// The output ends after its first lines: its header and its writer count only those (an input
// whose length only its end tells).
void end_output_after(import_info *info, int32_t lines);

// The import's input opened for reading into `fd`; false after report_system_error.
bool open_input_fd(const import_info *info, int *fd);

// "%s: System error: '%s'\n" with the text of the error number (or "Unknown: %d").
void report_system_error(const import_info *info, int error);

// Closes the vector output that import_open_ds opened; false after the library's error text
// when the data file could not be put in place.
bool close_vector_output(import_info *info);

// The next volume of a tape input: the input closed and its device rewound, then the user asked
// to put the new volume on-line until its header reads (true) or the user quits (false); the
// input is closed again after each volume whose header does not read.
bool next_tape_volume(import_info *info, const std::function<bool()> &read_header,
                      const std::function<void()> &close_input);

// A program's main: the kill trap, run on the program's record, the record's contents freed.
int run_classic_program(int (*run)(import_info *info, int argc, char **argv), int argc,
                        char **argv);

// One of the general import switches (-r -s -f -l -c -b -q) that a program reading its own
// switches accepts without acting on it.
bool unused_general_switch(int letter);

// A program's main for an import that reads its own switches: the kill trap, then `run`.
int run_own_program(int (*run)(int, char **), int argc, char **argv);

// A text line of up to size - 1 characters; the rest of a longer line is passed over. False at
// the end of the input.
bool read_text_line(FILE *in, char *line, int size);

// The start of a classic raster import of a format with a header of its own, up to its opened
// output: start_classic_import (with the GUI's messages), the run's record and program name set,
// its read_header, then open_classic_output with its table_of_contents. -1 to go on, else the
// status the program ends with.
template <class Run>
int open_header_import(import_info *info, int argc, char **argv, Run &run, Outputs *outputs) {
    if (!start_classic_import(info, argc, argv, kRasterKind, kGuiMessages))
        return 1;
    run.info = info;
    run.program = argv[0];
    if (!run.read_header())
        return 1;
    return open_classic_output(
        info, [&run] { run.table_of_contents(); }, outputs);
}

// The next tape volume of such an import (next_tape_volume with the run's read_header and close).
template <class Run> bool next_volume(import_info *info, Run &run) {
    return next_tape_volume(
        info, [&run] { return run.read_header(); }, [&run] { run.close(); });
}

// The end of such an import: its input closed, the gauge full after a copy that succeeded, then
// finish_classic_import.
template <class Run>
int finish_header_import(import_info *info, Run &run, bool ok, const Outputs &outputs) {
    run.close();
    if (ok)
        ix_update_gauge(100);
    return finish_classic_import(info, ok, outputs);
}

} // namespace kestrum::imp
