// The records and parse of the export programs on the import and export switches.

#include "ix_export.h"

#include "export_file.h"

#include "kestrum/import/import_control.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace kestrum::exp {

// Holds what the export programs need to take their arguments and open their input and output, and
// releases it when the records go out of scope. Both parse and ksv_open return -1 to go on, while
// any other value is the status to end with. A control record is made before any parsing, so parse
// can fill it straight away.
IxExport::IxExport() : control(df_ioc_import()) {}

// The vector file is closed before the header is released.
IxExport::~IxExport() {
    if (file)
        ec_vector(file);
    ef_dshdr(header);
    ef_ioc(control);
}

int IxExport::parse(int argc, char **argv, uint32_t accepted) {
    ix_set_accepted_inputs(accepted);
    const int parsed = ix_parse_export_args(argc, argv, control, &header);
    // Usage text ends the run with 0 only if the arguments also parsed; a failed parse gives 1
    // either way.
    if (ix_selected_show_usage()) {
        ix_usage();
        if (ix_selected_usage_and_exit() && parsed == 0)
            return 0;
    }
    return parsed != 0 ? 1 : -1;
}

bool arc_switch_without_use(int letter) {
    if (letter == 'V')
        return true;
    // strchr also finds the terminating zero, so letter 0 must be excluded separately.
    if (!std::strchr("lcbsCDPrfq", letter) || letter == 0)
        return false;
    ix_verbose_text("-%c: Switch not supported\n", letter);
    return true;
}

void arc_unknown_switch(int letter) {
    ix_verbose_text("WARNING: Switch -%s is unknown may not be supported\n",
                    std::string(1, static_cast<char>(letter)).c_str());
}

// Returns 1 for an unreadable header or an output that is the input, and 2 when the output cannot
// be opened. The header stays with the caller, even after a failure.
int ksv_open(const char *program, const char *input, const char *output, DatasetHeader **header,
             ExportFile &out) {
    if (eg_dshdr(header, input) != 0) {
        std::fprintf(ksm_ReturnStdErr(), "%s: could NOT load dataset header: %s\n", program, input);
        return 1;
    }
    if (!output_is_not_input(output, input, *header))
        return 1;
    if (!out.open(output, program)) {
        std::fprintf(ksm_ReturnStdErr(), "%s: Could not open file '%s' for writing: %s\n", program,
                     output, std::strerror(errno));
        return 2;
    }
    return -1;
}

KsvRecords::~KsvRecords() {
    if (file)
        ec_vector(file);
    ef_ksvec(&last, &first);
    ef_dshdr(header);
}

int ksv_usage(const char *program) {
    std::fprintf(ksm_ReturnStdErr(),
                 "%s: USAGE: %s input_filename.ksv output_filename\n   If output_filename is "
                 "\"-\", use stdout\n",
                 program, program);
    return 1;
}

} // namespace kestrum::exp
