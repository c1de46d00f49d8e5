// Steps of the classic-frame import programs.

#include "classic_run.h"

#include "import_common.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/replaced_files.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace kestrum::imp {

// Some programs need the kind in place while the arguments are read, and the flag asks for that.
// It is set after the arguments in every case, so later steps see the caller's kind whatever
// import_args did to it.
bool start_classic_import(import_info *info, int argc, char **argv, int kind, unsigned steps) {
    if (steps & kKindBeforeArgs)
        info->kind = kind;
    if (import_args(info, argc, argv) != 0)
        return false;
    info->kind = kind;
    if ((steps & kGuiMessages) && info->gui)
        ix_set_selected_gui();
    // True when skipping was not asked for or there is nothing to skip; otherwise the result
    // depends on do_file_skip, which runs only in that case.
    return !(steps & kSkipFiles) || info->files_to_skip <= 0 || do_file_skip(info) == 0;
}

// An empty handle means failure, and the caller just returns 1. The "e" in the mode keeps the
// descriptor from being inherited by programs that this process starts.
InputFile open_classic_input(import_info *info, int argc, char **argv) {
    if (!start_classic_import(info, argc, argv, DataType_Raster, kSkipFiles))
        return nullptr;
    InputFile in(std::fopen(info->input_name, "re"));
    if (!in)
        import_message(info, "%s: Could not find input dataset '%s'\n", progname, info->input_name);
    return in;
}

// The result is -1 when the import should go on; 0 and 1 are final exit statuses, for a printed
// table of contents and for a failure. Callers must compare with -1 or test the sign, as 0 here
// does not mean that the output is open.
int open_classic_output(import_info *info, const std::function<void()> &contents, Outputs *outputs,
                        bool raster) {
    if (import_setup(info) != 0)
        return 1;
    if (raster)
        null_value_defaults_to_zero(info);
    if (info->toc_only) {
        contents();
        return 0;
    }
    // A vector import only creates the dataset here; opening it for raster lines is left out.
    if (import_create_ds(info) != 0 || (raster && import_open_ds(info) != 0))
        return 1;
    outputs->name(progname, info->output_header_name, info->output_data_name);
    return -1;
}

// kRasterKind repeats the framework's value elsewhere, and this stops the build if the two ever
// differ.
static_assert(kRasterKind == DataType_Raster);

// The joined text is passed as an argument of "%s", so a percent sign in a file name is printed
// and not taken as a format.
void say_contents(std::initializer_list<std::string> lines) {
    std::string all;
    for (const std::string &l : lines)
        all += l;
    ix_verbose_text("%s", all.c_str());
}

// Only fills in the record. The grid importers call it before import_setup, once the size of the
// file is known.
void set_one_band_input(import_info *info, int cell_bytes, int cell_type, int32_t lines,
                        int32_t cells) {
    info->input_bytes_per_cell = cell_bytes;
    info->output_cell_type = cell_type;
    info->input_bands = 1;
    info->input_lines = lines;
    info->input_cells = cells;
}

// A null value that is already set is left alone. The flag is set along with the zero, so later
// readers can use the value without testing it.
void null_value_defaults_to_zero(import_info *info) {
    RasterInfo &r = info->input_header->rasterinfo;
    if (!r.null_value_set) {
        r.NullCellValue = 0;
        r.null_value_set = 1;
    }
}

// The memory is claimed first, so a grid that does not fit fails before any output exists. The
// outputs are named last, once both creating and opening have worked; a caller that gets false
// returns without calling finish_classic_import.
bool start_grid_import(import_info *info, GridImage *grid, int32_t lines, int32_t cells,
                       int cell_bytes, const void *fill, Outputs *outputs) {
    if (!grid->allocate(lines, cells, cell_bytes, fill)) {
        import_message(info, "%s: error - could not malloc room for scanline.\n", progname);
        return false;
    }
    if (allocate_ie_scanline(info) != 0 || import_create_ds(info) != 0 || import_open_ds(info) != 0)
        return false;
    outputs->name(progname, info->output_header_name, info->output_data_name);
    return true;
}

int finish_classic_import(import_info *info, bool ok, const Outputs &outputs,
                          const char *header_failure) {
    if (ok && import_write_dshdr(info) != 0) {
        if (header_failure)
            import_message(info, "%s", header_failure);
        ok = false;
    }
    // The close stands to the left of the && so that it runs even after an earlier failure. Its
    // own failure also makes the import fail, and only then is it decided whether the outputs are
    // removed or kept.
    ok = import_close_ds(info) == 0 && ok;
    if (!ok) {
        outputs.remove();
        return 1;
    }
    return outputs.keep() ? 0 : 1;
}

bool line_written(const import_info *info, int status, int line) {
    if (status == 0)
        return true;
    import_message(info, "\n%s: Unable to write line %d to output (error=%s)\n", progname, line,
                   KSS_error_text());
    return false;
}

// An earlier failure passes through without a second message; a run that went well but wrote
// nothing is turned into a failure.
bool copied_any(const import_info *info, bool ok, int64_t written) {
    if (!ok || written != 0)
        return ok;
    import_message(info, "%s: no record was copied\n", progname);
    return false;
}

void end_output_after(import_info *info, int32_t lines) {
    info->output_header->rasterinfo.NrOfLines = lines;
    info->raster.nr_lines = lines;
    info->output_lines = lines;
    info->output_last_line = info->output_first_line + lines - 1;
}

// On success the caller owns the descriptor and must close it; on failure it is negative. errno is
// passed on at once, before another call can change it.
bool open_input_fd(const import_info *info, int *fd) {
    *fd = open(info->input_name, O_RDONLY | O_CLOEXEC);
    if (*fd >= 0)
        return true;
    report_system_error(info, errno);
    return false;
}

// Error 0 is not looked up, since strerror would describe it as a success; it is reported as
// unknown instead.
void report_system_error(const import_info *info, int error) {
    const char *text = error ? std::strerror(error) : nullptr;
    if (text && *text)
        import_message(info, "%s: System error: '%s'\n", progname, text);
    else
        import_message(info, "%s: System error: 'Unknown: %d'\n", progname, error);
}

// The pointer is cleared even when the close fails, so a second call finds nothing to do and the
// handle is not closed twice.
bool close_vector_output(import_info *info) {
    if (!info->vector)
        return true;
    const int closed = ec_vector(info->vector);
    info->vector = nullptr;
    if (closed == 0)
        return true;
    import_message(info, "%s: %s\n", progname, KSS_error_text());
    return false;
}

// A failed rewind is only reported, because the user may still mount the volume by hand. The input
// is closed again after each failed header, so every attempt starts afresh and close_input has to
// cope with repeated calls. False means that the user gave up.
bool next_tape_volume(import_info *info, const std::function<bool()> &read_header,
                      const std::function<void()> &close_input) {
    close_input();
    if (ksm_generic_open_rewind_and_close(info->input_name) != 0)
        ix_verbose_text("%s\n", KSS_error_text());
    while (tty_get_answer("Please make the I/O device on-line with the new volume.\n"
                          "Enter Y(es) to continue, or N(o) to quit :",
                          info->gui)) {
        if (read_header())
            return true;
        close_input();
        ix_error_text("Problem reading reel. Please try again.\n");
    }
    return false;
}

int run_classic_program(int (*run)(import_info *, int, char **), int argc, char **argv) {
    static import_info info;
    // Every run from a fresh record: a process that runs more than one import (a test, a fuzz
    // target) keeps no switch of an earlier run, such as -t's table of contents only.
    info = import_info{};
    import_signal_set_trap();
    int status = run(&info, argc, argv);
    // The outputs are closed by now: a failed run leaves the old datasets as they were.
    if (!kestrum::settle_replaced_files(status != 0)) {
        ix_error_text("%s: %s\n", progname, KSS_error_text());
        status = 1;
    }
    ef_import_info_contents(&info);
    return status;
}

bool unused_general_switch(int letter) {
    // strchr also finds the terminating null of the string, so without the first test letter 0
    // would count as a switch.
    return letter != 0 && std::strchr("rsflcbq", letter) != nullptr;
}

// For programs that keep their own import record: it sets the signal trap but does not settle
// replaced files, which is left to run.
int run_own_program(int (*run)(int, char **), int argc, char **argv) {
    import_signal_set_trap();
    return run(argc, argv);
}

// The stream is the reading thread's own: it is read without taking its lock for each line.
bool read_text_line(FILE *in, char *line, int size) {
    if (!fgets_unlocked(line, size, in))
        return false;
    // A line longer than the buffer is cut and its rest dropped, so the next call starts on a new
    // line. With size 5, "abcdefg" gives "abcd", and "efg" is read away with the line end. A last
    // line without a line end also comes here and meets the end of the file at once; it still
    // counts as read.
    if (!std::strchr(line, '\n')) {
        int c;
        while ((c = getc_unlocked(in)) != EOF && c != '\n') {
        }
    }
    return true;
}

} // namespace kestrum::imp
