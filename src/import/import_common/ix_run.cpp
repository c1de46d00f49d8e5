// The framework's steps of an ix-framework import run.

#include "ix_run.h"

#include "import_common.h"

#include "kestrum/engine/raster.h"
#include "kestrum/import/import_framework.h"

#include "kestrum/import/import_control.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/import/output_name.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/replaced_files.h"
#include "kestrum/records/dshdr.h"

#include <algorithm>

namespace kestrum::imp {

// Takes one import from the command line to a finished or withdrawn output. run_ix_program sets
// the signal trap, builds an IxRun and passes it to the program's own function, whose status
// decides what becomes of replaced files. The control and header records made here are the shared
// state: parse fills them from the arguments, and settle, open_output and write_header work on
// them. The sensor record stays null until read_sensor loads one, so read_sensor has to come
// before settle, which passes that record on.
IxRun::IxRun(const char *name, uint32_t accepted) : program(name) {
    progname = name;
    control = df_ioc_import();
    df_dshdr_import(&header);
    ix_set_accepted_inputs(accepted);
}

IxRun::~IxRun() {
    ef_dshdr(sensor);
    ef_dshdr(header);
    ef_ioc(control);
}

// Callers must compare with -1, since a plain test for nonzero would also stop a good run. A parse
// failure gives 1 even when the usage text was shown; 0 needs both a clean parse and the
// usage-and-exit choice.
int IxRun::parse(int argc, char **argv) {
    int rc = ix_parse_args(argc, argv, control, header);
    if (ix_selected_show_usage()) {
        ix_usage();
        if (ix_selected_usage_and_exit() && rc == 0)
            return 0;
    }
    return rc != 0 ? 1 : -1;
}

bool IxRun::read_sensor() {
    // Having no sensor name is a success: the record stays null and settle passes that null on.
    if (!header->SensorName || !*header->SensorName)
        return true;
    return get_sensor_dshdr(&sensor, header->SensorName) == 0;
}

bool IxRun::settle() {
    // The return conventions differ: set_lcb_range must give a positive number, so 0 is a failure
    // here, while the next two calls report success with 0.
    if (set_lcb_range(control, header) <= 0)
        return false;
    if (check_lcb_range(control, header, sensor) != 0)
        return false;
    return fill_dshdr_import(control, header, sensor) == 0;
}

bool IxRun::open_output(RasterHandle *out, const std::string &header_name, Outputs *outputs,
                        const char *failure, const char *data_file) {
    // This test comes before the open because opening creates the data file, which would destroy
    // an input of the same path.
    if (!output_is_not_input(control->file_name, header_name.c_str(), header->DataFile))
        return false;
    if (im_eow_raster(out, header, nullptr) != 0) {
        ix_error_text("%s: Unable to open %s [%s]\n", program, data_file, header->DataFile);
        if (!failure)
            ix_error_text("%s: ERROR: Unable to open files\n", program);
        else if (*failure)
            ix_error_text("%s", failure);
        return false;
    }
    // Named only once the open has succeeded, so after a failed open this call has added nothing
    // for outputs to remove.
    outputs->name(program, header_name, header->DataFile);
    if (ix_selected_debug())
        ix_verbose_text("Debug: Opened files OK\n");
    return true;
}

IxFiles::~IxFiles() {
    // fclose must not be given a null pointer, and in is null until a program opens its input.
    if (in)
        std::fclose(in);
    ec_raster(&out);
}

std::string IxRun::output_header_name() const {
    const std::string &name = kestrum::import::ix_output_name().header;
    if (ix_selected_debug()) {
        ix_verbose_text("Debug: Output BIL file name is %s\n", header->DataFile);
        ix_verbose_text("Debug: Output kss file name is %s\n", name.c_str());
    }
    return name;
}

bool IxRun::write_header(const std::string &header_name) const {
    if (ix_selected_debug())
        ix_verbose_text("Debug: Writing %s header\n", ".kss");
    return put_dshdr_import(header, header_name.c_str()) == 0;
}

void IxRun::say_success(bool closing) const {
    if (!ix_selected_debug())
        return;
    ix_verbose_text("Debug: Import was successful\n");
    if (closing)
        ix_verbose_text("Debug: closing files\n");
}

int finish_raw_copy(const IxRun &run, bool copied, const std::string &header_name,
                    ksm_generic_file **in, RasterHandle *out, const Outputs &outputs) {
    // The header is written only after a good copy. On this early return neither file is closed,
    // so both remain the caller's to close.
    if (!copied || put_dshdr_import(run.header, header_name.c_str()) != 0) {
        outputs.remove();
        return 1;
    }
    int status = 0;
    // Both closes are attempted even if the first fails; status gathers the result, and removal
    // waits until after both.
    if (ksm_generic_close(*in) != 0) {
        ix_error_text("%s: %s\n", run.program, KSS_error_text());
        status = 1;
    }
    *in = nullptr;
    if (ec_raster(out) != 0) {
        ix_error_text("Can't close output data file\n");
        status = 1;
    }
    if (status != 0)
        outputs.remove();
    return status;
}

RawWindow raw_window(const ImportControl *c, int cell_bytes) {
    RawWindow w;
    // A negative skip becomes 0: -4 gives 0, while 128 stays 128.
    w.header_skip = std::max(0, c->header_bytes_to_skip);
    w.lines = c->input_lines;
    w.cells = c->input_cells;
    w.bands = c->input_bands;
    w.cell_bytes = cell_bytes;
    w.first_line = c->first_line;
    w.last_line = c->last_line;
    w.first_cell = c->first_cell;
    w.last_cell = c->last_cell;
    return w;
}

void print_contents_sizes(const DatasetHeader *h, int32_t lines, int32_t cells, int32_t bands,
                          int cell_bytes) {
    ix_verbose_text("Number of Lines\t\t: %d\n", lines);
    ix_verbose_text("Number of Cells\t\t: %d\n", cells);
    ix_verbose_text("Number of Bands\t\t: %d\n", bands);
    ix_verbose_text("Cell size (bytes)\t\t: %d\n", cell_bytes);
    const CoordSpace &cs = h->coordspace;
    // Units and sensor are left out when null or empty; projection and datum are tested for null
    // only.
    if (cs.units && *cs.units)
        ix_verbose_text("Units\t\t\t\t: %s\n", cs.units);
    if (h->SensorName && *h->SensorName)
        ix_verbose_text("Sensor\t\t\t\t: %s\n", h->SensorName);
    if (cs.projection)
        ix_verbose_text("Projection\t\t\t: %s\n", cs.projection);
    if (cs.datum)
        ix_verbose_text("Datum\t\t\t\t: %s\n", cs.datum);
    ix_verbose_text("-------------------------------------------------------------\n");
}

int run_ix_program(int argc, char **argv, const char *name, uint32_t accepted,
                   int (*run)(IxRun &, int, char **)) {
    import_signal_set_trap();
    IxRun ix(argc > 0 ? argv[0] : name, accepted);
    int status = run(ix, argc, argv);
    // The outputs are closed by now: a failed run leaves the old datasets as they were.
    if (!kestrum::settle_replaced_files(status != 0)) {
        // A run that returned 0 still ends with 1 when settling the replaced files fails.
        ix_error_text("%s: %s\n", argc > 0 ? argv[0] : name, KSS_error_text());
        status = 1;
    }
    return status;
}

} // namespace kestrum::imp
