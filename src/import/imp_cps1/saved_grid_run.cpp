// The CPS-1 and SVS grid programs: reporting, files, header and data lines.

#include "saved_grid.h"

#include "import_common.h"
#include "ix_run.h"

#include "kestrum/import/import_control.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/import/output_name.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>
#include <cstring>

namespace kestrum::imp {

namespace {

// Both programs at the end of the file pass this same value, so a change alters imp_cps1 and
// imp_svs alike.
constexpr uint32_t kSwitches = 0x20B7;

// Printed with verbose or debug selected, whereas the debug overloads below need debug itself.
void report(const char *program, const char *text) {
    if (ix_selected_verbose() || ix_selected_debug())
        ix_verbose_text("%s: REPORT: %s   \n", program, text);
}
void report(const char *program, const char *text, long value) {
    if (ix_selected_verbose() || ix_selected_debug())
        ix_verbose_text("%s: REPORT: %s%ld\n", program, text, value);
}
void debug(const char *program, const char *text, long value) {
    if (ix_selected_debug())
        ix_verbose_text("%s: DEBUG:  %s%ld\n", program, text, value);
}
void debug(const char *program, const char *text, const char *value) {
    if (ix_selected_debug())
        ix_verbose_text("%s: DEBUG:  %s%s \n", program, text, value);
}

// The exit routine: frees, closes and reports the status it ends with.
int leave(const char *program, int status) {
    // These lines only print. The grid's memory goes, and a file still open is closed, when the
    // locals of run_saved_grid are destroyed after this returns.
    report(program, "Free Memory");
    report(program, "Close Files");
    if (ix_selected_verbose() || ix_selected_debug())
        ix_verbose_text("%s: REPORT: %s%s \n", program, "Exit Program - Status: ",
                        status == 0 ? "Import was successful" : "Abnormal Termination");
    return status;
}

// Closes the file on whichever return path is taken. A null f means nothing is left to close, so
// code that closes the file itself must set f to null afterwards.
struct FileCloser {
    FILE *f = nullptr;
    ~FileCloser() {
        if (f)
            std::fclose(f);
    }
};

// Runs either import from arguments to written cells; cps1 picks the reader and the messages. The
// result is the exit status, and failures after parsing go through leave so that the closing
// messages appear.
int run_saved_grid(IxRun &ix, int argc, char **argv, bool cps1) {
    // A result of 0 or more ends the run with that value; a negative one means carry on.
    const int parsed = ix.parse(argc, argv);
    if (parsed >= 0)
        return parsed;
    const char *program = ix.program;
    DatasetHeader *h = ix.header;
    if (ix_selected_sensor()) {
        report(program, "Loading - Sensor Information");
        debug(program, "Sensor: ", h->SensorName ? h->SensorName : "");
    }
    if (h->SensorName && *h->SensorName) {
        if (!ix.read_sensor())
            return leave(program, 1);
    } else {
        report(program, "No sensor specified");
    }
    // The CPS-1 search is for savefile 1 on every run; the SVS reader takes no number.
    const int number = 1;
    if (cps1) {
        if (ix_selected_verbose())
            ix_verbose_text("CPS-1 Option\n");
        report(program, "CPS-1 Savefile Number: ", number);
    }
    const std::string &header_name = kestrum::import::ix_output_name().header;
    const char *input = ix.control->file_name;
    debug(program, cps1 ? "File Name - Input  CPS   : " : "File Name - Input  SVS   : ", input);
    debug(program, "File Name - Output RASTER: ", h->DataFile);
    debug(program, "File Name - Output HEADER: ", header_name.c_str());
    FileCloser in, out;
    in.f = std::fopen(input, "rbe");
    if (!in.f) {
        ix_error_text("%s: ERROR: Unable to open files\n", program);
        return leave(program, 1);
    }
    report(program, "Loading - Grid Data ");
    SavedGrid g;
    std::string why;
    // The two readers explain a failure differently: the CPS-1 status is turned into text by
    // savefile_status_text, while the SVS reader returns 1 and fills why.
    const int status = cps1 ? read_cps1_grid(in.f, number, &g) : read_svs_grid(in.f, &g, &why);
    if (status != 0) {
        ix_error_text("%s: %s\n", program, cps1 ? savefile_status_text(status) : why.c_str());
        // Rows and columns still show 0 here when the reader failed before it had set the sizes.
        if (ix_selected_debug()) {
            ix_verbose_text("Number of Rows = %ld\n", static_cast<long>(g.rows));
            ix_verbose_text("Number of Cols = %ld\n", static_cast<long>(g.columns));
            ix_verbose_text("Error number   = %ld\n", static_cast<long>(status));
        }
        return leave(program, 1);
    }
    report(program, "Loading - Grid Data ");

    ImportControl *c = ix.control;
    // The grid's own size has to be in the control before the range calls, which take the control
    // as their input. Their results read differently: set_lcb_range fails with 0 or less,
    // check_lcb_range with anything but 0.
    c->input_lines = g.rows;
    c->input_cells = g.columns;
    c->input_bands = 1;
    if (set_lcb_range(c, h) <= 0)
        return leave(program, 1);
    debug(program, "Check data Range", "");
    if (check_lcb_range(c, h, ix.sensor) != 0)
        return leave(program, 1);
    const int32_t l0 = c->first_line, l1 = c->last_line, c0 = c->first_cell, c1 = c->last_cell;
    debug(program, "Starting at Line:  ", l0);
    debug(program, "Ending   at Line:  ", l1);
    debug(program, "Number   of Lines: ", l1 - l0 + 1);
    debug(program, "Starting at Cell:  ", c0);
    debug(program, "Ending   at Cell:  ", c1);
    debug(program, "Number   of Cells: ", c1 - c0 + 1);

    using kestrum::text::set_out;
    // The readers may deliver a fixed 80-byte title. It is cut at the first zero byte and then
    // loses its trailing blanks, in that order, so that blanks standing before the zero byte go
    // too.
    std::string title = g.title;
    title.erase(std::find(title.begin(), title.end(), '\0'), title.end());
    while (!title.empty() && title.back() == ' ')
        title.pop_back();
    set_out(&h->Description, title.c_str());
    h->DataType = DataType_Raster;
    // The cells are later written just as the input holds them, most significant byte first, with
    // no swapping on any host.
    h->ByteOrder = 1;
    RasterInfo &r = h->rasterinfo;
    r.CellType = CellType_IEEE4ByteReal;
    r.CellSize = 4;
    r.NrOfBands = 1;
    r.NrOfLines = l1 - l0 + 1;
    r.NrOfCellsPerLine = c1 - c0 + 1;
    // For SVS this value comes from the file; for CPS-1 the reader sets 1.0e30.
    r.NullCellValue = g.null_value;
    r.null_value_set = 1;
    r.cellinfo.Xdimension = g.x_increment;
    r.cellinfo.Ydimension = g.y_increment;
    // The first cell written: row l0 counted from the northern row, column c0 from the west.
    r.RegistrationCoord.x = static_cast<double>(g.x_min) + c0 * static_cast<double>(g.x_increment);
    // Rows run southward from y_max, so y falls as l0 grows: with y_max 100, an increment of 10
    // and l0 = 3, the first line written lies at 70. Widening to double comes before the
    // multiplication, which keeps float rounding out of it.
    r.RegistrationCoord.y = static_cast<double>(g.y_max) - l0 * static_cast<double>(g.y_increment);
    r.RegistrationCellX = 0;
    r.RegistrationCellY = 0;
    debug(program, "Loading - Header Data", "");
    if (fill_dshdr_import(c, h, ix.sensor) != 0)
        return leave(program, 1);
    // Set again after fill_dshdr_import, so that the header written below carries 1 whatever that
    // call left in the field.
    h->ByteOrder = 1;
    // Must come before the header and data files are opened for writing, or an output named like
    // the input could destroy it.
    if (!output_is_not_input(input, header_name.c_str(), h->DataFile))
        return leave(program, 1);
    // From here on each failure calls outputs.remove() before leaving, and a new error path must
    // do the same.
    Outputs outputs;
    outputs.name(program, header_name, h->DataFile);
    report(program, "Writing - Header File");
    if (put_dshdr_import(h, header_name.c_str()) != 0) {
        outputs.remove();
        return leave(program, 1);
    }
    out.f = open_data_stream(h->DataFile);
    if (!out.f) {
        ix_error_text("%s: ERROR: Unable to open files\n", program);
        outputs.remove();
        return leave(program, 1);
    }
    report(program, "Writing - Grid Data");
    const size_t width = static_cast<size_t>(c1 - c0 + 1);
    long written = 0;
    for (int32_t a = l0; a <= l1; ++a) {
        // The cells lie row after row, 4 bytes each: with 10 columns, a = 2 and c0 = 3 the line
        // starts at cell 23, byte 92. The cast to size_t keeps the product out of 32-bit
        // arithmetic.
        const unsigned char *row = &g.cells[(static_cast<size_t>(a) * g.columns + c0) * 4];
        if (std::fwrite(row, 4, width, out.f) != width) {
            ix_error_text("%s: Error Writing scanline # %d\n", program, a - l0 + 1);
            outputs.remove();
            return leave(program, 1);
        }
        written += static_cast<long>(width);
        if (ix_selected_gui())
            ix_update_gauge(static_cast<int>(int64_t{a - l0 + 1} * 100 / (l1 - l0 + 1)));
    }
    // Buffered cells may reach the disk only at the close, so a full disk can show up here first.
    // Clearing f afterwards keeps FileCloser from closing the stream a second time.
    const bool closed = std::fclose(out.f) == 0;
    out.f = nullptr;
    if (!closed) {
        ix_error_text("%s: Error Writing scanline # %d\n", program, l1 - l0 + 1);
        outputs.remove();
        return leave(program, 1);
    }
    debug(program, "Total Number of Cells: ", written);
    return leave(program, 0);
}

// run_ix_program receives a function without the cps1 flag, so this wrapper and the next one fix
// it.
int run_cps1(IxRun &ix, int argc, char **argv) {
    return run_saved_grid(ix, argc, argv, true);
}
int run_svs(IxRun &ix, int argc, char **argv) {
    return run_saved_grid(ix, argc, argv, false);
}

} // namespace

int imp_cps1_main(int argc, char **argv) {
    return run_ix_program(argc, argv, "imp_cps1", kSwitches, run_cps1);
}

int imp_svs_main(int argc, char **argv) {
    return run_ix_program(argc, argv, "imp_svs", kSwitches, run_svs);
}

} // namespace kestrum::imp
