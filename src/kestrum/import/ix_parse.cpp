// The switch parser of the import and export programs.

#include "ix_state.h"
#include "kestrum/import/import_control.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/import/output_name.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/text.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/options.h"
#include "kestrum/util/strings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using kestrum::import::accepted;
using kestrum::import::is_selected;
using kestrum::import::select;

using kestrum::text::set_out;

namespace {

constexpr const char *kOptions = "xvwgtVRo:d:l:c:b:s:C:D:P:r:f:S:i:j:k:n:q?Q:";

const char *name() {
    return kestrum::import::progname().c_str();
}

// A name the user gives, made absolute against the current directory (outputs are never
// looked for along the dataset search path).
char *absolute_here(const char *path) {
    if (KSM_path_is_abs(path))
        return strsave(path);
    char cwd[4096];
    char *out = nullptr;
    if (!getcwd(cwd, sizeof cwd) || KSM_concat_filepath(&out, cwd, path) != 0)
        return strsave(path);
    return out;
}

kestrum::import::OutputName g_output;

// An existing input found as the library finds datasets, else taken from here.
char *absolute_input(const char *path) {
    char *out = nullptr;
    if (KSM_build_abs_fspec(&out, nullptr, path) == 0 && out)
        return out;
    safe_free(out);
    return absolute_here(path);
}

// "a-b" in the user's numbering from 1 (a first number of 0 counts from 0), stored zero-based.
// A range that is malformed, reversed or before the first line is an error.
bool parse_range(const char *text, int32_t *first, int32_t *last) {
    int a = 0, b = 0;
    if (!text || sscanf(text, "%d-%d", &a, &b) != 2)
        return false;
    if (a != 0) {
        --a;
        --b;
    }
    if (a < 0 || b < a)
        return false;
    *first = a;
    *last = b;
    return true;
}

struct Refusal {
    const char *message; // with the program name as its one value, on standard error
    bool fatal;
};

Refusal refusal(int c) {
    switch (c) {
    case 'x':
        return {"%s: -x: Switch not supported\n", true};
    case 't':
        return {"%s: -t: Switch not supported\n", true};
    case 'R':
        return {"%s: -R: Switch not supported\n", true};
    case '?':
        return {"%s: -?: Switch not supported\n", true};
    case 'Q':
        return {"%s: -Q Switch not supported\n", true};
    case 'v':
        return {"%s: -v: Switch not supported\n", false};
    case 'g':
        return {"%s: -g: Switch not supported\n", false};
    case 'o':
        return {"%s: -o: Switch not supported\n", false};
    case 'd':
        return {"%s: -d: Switch not supported\n", false};
    case 'c':
        return {"%s: -c: Cell range option not supported\n", false};
    case 'b':
        return {"%s: -b: Band range option not supported\n", false};
    case 's':
        return {"%s: -s: Switch not supported\n", false};
    case 'C':
        return {"%s: -C: Switch not supported\n", false};
    case 'D':
        return {"%s: -D: Switch not supported\n", false};
    case 'P':
        return {"%s: -P: Switch not supported\n", false};
    case 'r':
        return {"%s: -r: Switch not supported\n", false};
    case 'f':
        return {"%s: -f: Switch not supported\n", false};
    case 'S':
        return {"%s: -S: Switch not supported\n", false};
    case 'i':
        return {"%s: -i: Switch not supported\n", false};
    case 'j':
        return {"%s: -j: Switch not supported\n", false};
    case 'k':
        return {"%s: -k: Switch not supported\n", false};
    case 'n':
        return {"%s: -n: Switch not supported\n", false};
    default: // 'q'
        return {"%s: -q: Switch not supported\n", false};
    }
}

uint32_t bit_of(int c) {
    switch (c) {
    case 'x':
        return IX_GUI;
    case 'v':
        return IX_VERBOSE;
    case 'w':
        return IX_OVERWRITE;
    case 'g':
        return IX_DEBUG;
    case 't':
        return IX_TOC;
    case 'R':
        return IX_REWIND;
    case 'o':
        return IX_BYTE_ORDER;
    case 'd':
        return IX_DATA_TYPE;
    case 'l':
        return IX_LINE_RANGE;
    case 'c':
        return IX_CELL_RANGE;
    case 'b':
        return IX_BAND_RANGE;
    case 's':
        return IX_SENSOR;
    case 'C':
        return IX_CONFIG_FILE;
    case 'D':
        return IX_DATUM;
    case 'P':
        return IX_PROJECTION;
    case 'r':
        return IX_ROTATION;
    case 'f':
        return IX_FILE_SKIP;
    case 'S':
        return IX_HEADER_SKIP;
    case 'i':
        return IX_INPUT_LINES;
    case 'j':
        return IX_INPUT_CELLS;
    case 'k':
        return IX_INPUT_BANDS;
    case 'n':
        return IX_NULL_VALUE;
    case 'q':
        return IX_QUERY;
    case '?':
        return IX_USAGE_AND_EXIT;
    case 'Q':
        return IX_GENERIC_1;
    default:
        return 0;
    }
}

// 0, or 1 on a fatal error. export_name receives the input dataset's absolute name in export
// mode.
int parse(int argc, char **argv, ImportControl *control, DatasetHeader *header,
          char **export_name) {
    kestrum::MutexGuard guard(csect);
    kestrum::import::set_progname(argc > 0 ? argv[0] : "");
    kestrum::import::accept(IX_OVERWRITE);
    FILE *err = ksm_ReturnStdErr();
    const bool export_mode = is_selected(IX_EXPORT);
    g_output = {};

    int c = 0;
    while ((c = ksm_getopt(argc, argv, kOptions)) != -1) {
        if (c == 'V')
            continue;
        // An unknown switch or a missing argument reaches here as '?' with the switch in
        // ksm_optopt (after ksm_getopt's message): an error, unlike the usage request "-?".
        if (c == '?' && ksm_optopt != '?') {
            select(IX_SHOW_USAGE);
            return 1;
        }
        uint32_t bit = bit_of(c);
        if (!(accepted() & bit)) {
            select(IX_SHOW_USAGE);
            if (c == 'l') {
                ix_output_text("-l: Line range option not supported\n");
                continue;
            }
            Refusal r = refusal(c);
            fprintf(err, r.message, name());
            fflush(err);
            if (r.fatal)
                return 1;
            continue;
        }
        select(bit);
        switch (c) {
        case 'g':
            select(IX_VERBOSE);
            break;
        case 'o':
            control->input_byte_order = atoi(ksm_optarg);
            header->ByteOrder =
                control->input_byte_order == 1 ? ByteOrder_MSBFirst : ByteOrder_LSBFirst;
            break;
        case 'd':
            header->rasterinfo.CellType = atoi(ksm_optarg);
            break;
        case 'l':
        case 'c': {
            bool lines = c == 'l';
            int32_t *first = lines ? &control->first_line : &control->first_cell;
            int32_t *last = lines ? &control->last_line : &control->last_cell;
            if (!parse_range(ksm_optarg, first, last)) {
                fprintf(err, lines ? "%s: error in -l switch\n" : "%s: error in -c switch\n",
                        name());
                fflush(err);
                select(IX_SHOW_USAGE);
                return 1;
            }
            if (!export_mode)
                (lines ? header->rasterinfo.NrOfLines : header->rasterinfo.NrOfCellsPerLine) =
                    *last - *first + 1;
            ix_output_text(lines ? "Line range is %d to %d\n" : "Cell range is %d to %d\n", *first,
                           *last);
            break;
        }
        case 'b':
            set_out(&control->band_list, ksm_optarg);
            ix_output_text("Band range is %s\n", ksm_optarg);
            break;
        case 's':
            set_out(&header->SensorName, ksm_optarg);
            break;
        case 'C':
            set_out(&control->config_file, ksm_optarg);
            break;
        case 'D':
            set_out(&header->coordspace.datum, ksm_optarg);
            break;
        case 'P':
            set_out(&header->coordspace.projection, ksm_optarg);
            break;
        case 'r':
            header->coordspace.rotation = atof(ksm_optarg) * std::numbers::pi / 180.0;
            break;
        case 'f':
            control->files_to_skip = atoi(ksm_optarg);
            break;
        case 'S':
            control->header_bytes_to_skip = atoi(ksm_optarg);
            break;
        case 'i':
            control->input_lines = atoi(ksm_optarg);
            break;
        case 'j':
            control->input_cells = atoi(ksm_optarg);
            break;
        case 'k':
            control->input_bands = atoi(ksm_optarg);
            break;
        case 'n':
            header->rasterinfo.NullCellValue = atof(ksm_optarg);
            header->rasterinfo.null_value_set = 1;
            break;
        case '?':
            select(IX_SHOW_USAGE);
            return 0; // the usage text only; later arguments are not read
        case 'Q':
            set_out(&control->import_options, ksm_optarg);
            break;
        default:
            break;
        }
    }

    if (is_selected(IX_DATUM | IX_PROJECTION) && header->coordspace.datum &&
        strcmp(header->coordspace.datum, "RAW") != 0) {
        header->coordspace.coordinate_type = CoordSys_EN;
        set_out(&header->coordspace.units, "natural");
    }

    const int files = argc - ksm_optind;
    const bool toc = is_selected(IX_TOC);
    if (files < 2 && !toc) {
        fprintf(err, "%s: Input and Output filenames must be specified\n", name());
        fflush(err);
        select(IX_SHOW_USAGE);
        return 1;
    }
    if (files < 1) {
        fprintf(err, "%s: Input filename must be specified\n", name());
        fflush(err);
        select(IX_SHOW_USAGE);
        return 1;
    }
    const char *first = argv[ksm_optind];
    const char *second = files > 1 ? argv[ksm_optind + 1] : nullptr;
    if (export_mode) {
        *export_name = absolute_input(first);
        if (!toc) {
            set_out(&control->file_name, second);
            if (fileexists(second) && !is_selected(IX_OVERWRITE)) {
                fprintf(err,
                        "Output dataset file %s already exists, and no overwrite "
                        "switch.\t\nPlease specify overwrite switch -w, and rerun the import.\n",
                        second);
                fflush(err);
                select(IX_SHOW_USAGE);
                return 1;
            }
            ix_verbose_text("set pioc df to %s\n", second);
        }
    } else {
        safe_free(control->file_name);
        control->file_name = absolute_input(first);
        if (!toc) {
            g_output = kestrum::import::output_name_of(second);
            set_out(&header->DataFile, g_output.data.c_str());
            const char *header_file = g_output.header.c_str();
            // Any file under the header's name counts, readable or not: without -w an import
            // never replaces one.
            if (fileexists(header_file) && !is_selected(IX_OVERWRITE)) {
                fprintf(err,
                        "Output dataset header file %s already exists, and no overwrite "
                        "switch.\t\nPlease specify overwrite switch -w, and rerun the import.\n",
                        header_file);
                fflush(err);
                select(IX_SHOW_USAGE);
                return 1;
            }
            // The data file it would replace counts as well (a device written through replaces
            // nothing).
            struct stat st {};
            if (!is_selected(IX_OVERWRITE) && header->DataFile &&
                !import_same_file(control->file_name, header->DataFile) &&
                stat(header->DataFile, &st) == 0 && S_ISREG(st.st_mode)) {
                fprintf(err,
                        "Output dataset file %s already exists, and no overwrite "
                        "switch.\t\nPlease specify overwrite switch -w, and rerun the import.\n",
                        header->DataFile);
                fflush(err);
                select(IX_SHOW_USAGE);
                return 1;
            }
        }
    }

    if (is_selected(IX_REWIND)) {
        ix_verbose_text("Rewinding Tape...\n");
        if (ksm_generic_open_rewind_and_close(control->file_name) != 0)
            ix_error_text("%s\n", KSS_error_text());
    }
    return 0;
}

} // namespace

namespace kestrum::import {

OutputName output_name_of(const char *given) {
    const std::string name = given ? given : "";
    const size_t start = name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1;
    const size_t dot = name.rfind('.');
    const std::string stem = dot != std::string::npos && dot > start ? name.substr(0, dot) : name;
    char *absolute = absolute_here(stem.c_str());
    OutputName out;
    out.data = absolute ? absolute : stem;
    safe_free(absolute);
    out.header = out.data + ".kss";
    return out;
}

const OutputName &ix_output_name() {
    return g_output;
}

} // namespace kestrum::import

extern "C" {

int ix_parse_args(int argc, char **argv, ImportControl *control, DatasetHeader *header) {
    DatasetHeader *scratch = nullptr;
    if (!header) {
        df_dshdr_import(&scratch);
        header = scratch;
    }
    char *unused = nullptr;
    int rc = parse(argc, argv, control, header, &unused);
    safe_free(unused);
    ef_dshdr(scratch);
    return rc;
}

int ix_parse_export_args(int argc, char **argv, ImportControl *control, DatasetHeader **header) {
    select(IX_EXPORT);
    DatasetHeader *scratch = nullptr;
    DatasetHeader *target = header ? *header : nullptr;
    if (!target) {
        df_dshdr_import(&scratch);
        target = scratch;
    }
    char *input = nullptr;
    int rc = parse(argc, argv, control, target, &input);
    ef_dshdr(scratch);
    if (rc != 0 || is_selected(IX_SHOW_USAGE)) {
        safe_free(input);
        return rc;
    }
    DatasetHeader *read = nullptr;
    if (!header || eg_dshdr_alg_or_kss(&read, input) != 0 || !read) {
        FILE *err = ksm_ReturnStdErr();
        fprintf(err, "Unable to Open : '%s' \n", input ? input : "");
        fflush(err);
        safe_free(input);
        select(IX_SHOW_USAGE);
        return 1;
    }
    safe_free(input);
    ef_dshdr(*header);
    *header = read;
    return 0;
}

int skip_files(ImportControl *control) {
    int rc = ksm_generic_open_fsf_and_close(control->file_name, control->files_to_skip);
    if (rc != 0) {
        ix_verbose_text("%s: Unable to skip %d files on '%s'\n", name(), control->files_to_skip,
                        control->file_name ? control->file_name : "");
        ix_verbose_text("%s\n", KSS_error_text());
    }
    return rc;
}

} // extern "C"
