// The DGN program's roles, chosen by the name it runs under.

#include "imp_dgn.h"

#include "dgn_link.h"
#include "dgn_objects.h"
#include "dgn_reader.h"
#include "import_common.h"
#include "ix_run.h"

#include "kestrum/import/import_control.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/import_headers.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/file_io.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace kestrum::imp {

namespace {

using namespace dgn;

// The role is picked once from the program's name; import and the two link roles then run separate
// code.
enum class Program { import, extents, postscript };

// The match is by substring, in all lower or all upper case, so ksmps_dgn64 still draws
// PostScript. The first hit wins, and a null argv[0] or a name with none of the three, such as
// Imp_Dgn, imports.
Program role_of(const char *argv0) {
    char *name = KSM_get_filename(argv0 ? argv0 : "");
    const std::string n = name ? name : "";
    safe_free(name);
    const auto has = [&n](const char *s) { return n.find(s) != std::string::npos; };
    if (has("ksmps_dgn") || has("KSMPS_DGN"))
        return Program::postscript;
    if (has("imp_dgn") || has("IMP_DGN"))
        return Program::import;
    if (has("ksminit_dgn") || has("KSMINIT_DGN"))
        return Program::extents;
    return Program::import;
}

// Owns the input descriptor. FdSource keeps the bare number and does not close it, so an Fd is
// declared before the source and reader that use it. A copy would close the same descriptor twice.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd > 0)
            close(fd);
    }
};

bool open_input(const char *program, const std::string &file, Fd &in) {
    in.fd = open(file.c_str(), O_RDONLY);
    if (in.fd > 0)
        return true;
    std::fprintf(stderr, "%s: Unable to open the VECTOR data file [%s]\n", program, file.c_str());
    std::fprintf(stderr, "Error no %d\n", errno);
    return false;
}

// The header fields every role sets after fill_dshdr_import.
void describe(DatasetHeader *h) {
    // These values are set after fill_dshdr_import so that they replace whatever it left there.
    safe_free(h->Description);
    h->Description = strsave("Obtained from a DGN file");
    h->vectorinfo.Type = VecType_KSVEC;
    h->ByteOrder = ByteOrder_MSBFirst;
}

// The old string is freed first, so value must not point into *field; callers pass a literal or a
// separate std::string.
void set_text(char **field, const char *value) {
    safe_free(*field);
    *field = strsave(value);
}

// Opens the input and, unless a table of contents is asked for, the output; counts the elements in
// one pass, converts them in a second, and writes the header last, after the data file has closed
// without error. Returns the exit status.
int import_role(int argc, char **argv) {
    import_signal_set_trap();
    IxRun run(argv[0], IX_GUI | IX_VERBOSE | IX_DEBUG | IX_TOC | IX_DATUM | IX_PROJECTION |
                           IX_ROTATION | IX_USAGE_AND_EXIT | IX_OVERWRITE);
    const char *program = run.program;
    const int parsed = run.parse(argc, argv);
    // Zero or more is a final exit status; a negative result means go on.
    if (parsed >= 0)
        return parsed;
    DatasetHeader *h = run.header;
    const bool toc = ix_selected_toc() != 0;
    const std::string input = run.control->file_name ? run.control->file_name : "";
    Fd in;
    VectorFile *out = nullptr;
    std::string output;
    // The header and data file, replaced as a pair: an import that does not finish leaves the
    // old dataset as it was.
    Outputs outputs;
    bool named = false, done = false;
    // Runs at every return from here on. It holds references and so sees the flags as they stand
    // then: an import that named its outputs and failed has them removed, while a table of
    // contents or a refused output name removes nothing.
    struct Settle {
        Outputs &outputs;
        const bool &named, &done;
        ~Settle() {
            if (named && !done)
                outputs.remove();
        }
    } settle{outputs, named, done};
    bool opened = open_input(program, input, in);
    if (opened && !toc) {
        char *stripped = KSM_strip_ext(h->DataFile ? h->DataFile : "");
        output = stripped ? stripped : "";
        safe_free(stripped);
        set_text(&h->DataFile, output.c_str());
        h->vectorinfo.Type = VecType_KSVEC;
        // Both names are checked before outputs learns them. With input plan and output plan.ksv
        // the data file would be plan, the input itself; named then stays false and Settle does
        // not remove it.
        if (!output_is_not_input(input.c_str(), (output + ".ksv").c_str(), output.c_str())) {
            opened = false;
        } else {
            outputs.name(program, output + ".ksv", output);
            // Set before the open, so that a failed im_eow_vector is cleaned up as well.
            named = true;
            if (im_eow_vector(&out, h) != 0) {
                std::fprintf(stderr, "%s: Unable to open the VECTOR data file [%s]\n%s\n", program,
                             output.c_str(), KSS_error_text() ? KSS_error_text() : "");
                opened = false;
            }
        }
    }
    if (!opened) {
        std::fprintf(stderr, "%s: ERROR: Unable to open files\n", program);
        return 1;
    }
    const bool verbose = ix_selected_verbose() != 0;
    if (verbose) {
        std::printf("Opened files OK\nInput file name is %s\n", input.c_str());
        if (!toc)
            std::printf("Output file name is %s\nOutput Kestrum header file name will be %s%s\n",
                        output.c_str(), output.c_str(), ".ksv");
    }
    // False when the data file could not be put in place.
    const auto close_output = [&] {
        bool closed = true;
        if (out != nullptr) {
            if (verbose)
                std::printf("Closing files\n");
            closed = ec_vector(out) == 0;
            // Makes a later call do nothing and return true, so the file is closed once whichever
            // path gets there.
            out = nullptr;
        }
        return closed;
    };
    h->DataType = DataType_Vector;
    if (fill_dshdr_import(run.control, h, nullptr) != 0) {
        close_output();
        return 1;
    }
    // Only the exact value RAW is replaced; a null projection compares as an empty string and is
    // left alone. The datum below follows the same rule, with WGS84.
    if (std::strcmp(h->coordspace.projection ? h->coordspace.projection : "", "RAW") == 0) {
        set_text(&h->coordspace.projection, "LOCAL");
        std::printf("Warning: Defaulting to a 'LOCAL' Projection\n");
    }
    if (std::strcmp(h->coordspace.datum ? h->coordspace.datum : "", "RAW") == 0) {
        set_text(&h->coordspace.datum, "WGS84");
        std::printf("Warning: Defaulting to a 'WGS84' Datum\n");
    }
    h->coordspace.coordinate_type = CoordSys_EN;
    describe(h);

    Options options;
    options.program = program;
    options.debug = ix_selected_debug() != 0;
    options.verbose = verbose;
    options.warn_colour_table = true;
    FdSource source(in.fd);
    Reader reader(source, options);
    // The count from this pass serves both the table of contents and the converter's constructor,
    // so it comes before them.
    if (!reader.first_pass()) {
        close_output();
        return 1;
    }
    if (toc) {
        std::printf("---- MicroStation DGN Format Table of Contents----\n");
        std::printf("File name            - %s\n", input.c_str());
        std::printf("Number of Elements   - %d\n", reader.elements_counted());
        std::printf("--------------------------------------------------\n");
        return 0;
    }
    if (reader.three_d())
        std::printf("\n%s: Warning: 3D files not fully supported.\nUsing 0 for all height "
                    "values\n",
                    program);
    // The converter gets a pointer to the extents inside h, so what it stores there goes out with
    // the header in im_ep_dshdr.
    ObjectConverter converter(Role::import, h->coordspace.coordinate_type, options, out,
                              &h->vectorinfo.extents, reader, reader.elements_counted());
    // The Converter calls return nothing, so a failure while converting shows in ok(), not
    // necessarily in the reader's result.
    if (!reader.second_pass(converter) || !converter.ok()) {
        std::fprintf(stderr, "%s: ERROR: Error occurred during import\n", program);
        close_output();
        return 1;
    }
    if (verbose)
        std::printf("Writing Kestrum vector file header\n");
    // Closing can fail on the last writes, so the header waits until the data file has closed
    // without error.
    if (!close_output()) {
        std::fprintf(stderr, "%s: ERROR: Could not write to the vector file\n%s\n", program,
                     KSS_error_text() ? KSS_error_text() : "");
        return 1;
    }
    if (im_ep_dshdr(h) != 0) {
        std::fprintf(stderr, "%s: ERROR: Could not write to the dataset header\n%s\n", program,
                     KSS_error_text() ? KSS_error_text() : "");
        return 1;
    }
    // From here on Settle stands back; if keep() fails, the exit status is 1 and remove() is not
    // called.
    done = true;
    if (!outputs.keep())
        return 1;
    if (verbose)
        std::printf("Import was successful\n");
    return 0;
}

// Serves both map composition roles. Their result goes to standard output, so the messages here go
// to standard error. The extents role makes the second pass alone, with an element count of 0;
// PostScript needs the first pass too, for the colour table.
int link_role(int argc, char **argv, Program role) {
    const char *program = argv[0];
    const bool extents = role == Program::extents;
    Link link;
    if (const int rc = parse_link(argc, argv, extents ? "mapinfo" : "postscript", link)) {
        std::fprintf(stderr, "%s: ERROR: Occurred during parse of arguments\n%s\n", program,
                     KSS_error_text() ? KSS_error_text() : "");
        return rc;
    }
    ImportControl *control = df_ioc_import();
    DatasetHeader *h = nullptr;
    df_dshdr_import(&h);
    // Frees the header and the control, then hands the status through. h is gone afterwards, so
    // the extents line is printed before the call.
    const auto done = [&](int status) {
        ef_dshdr(h);
        ef_ioc(control);
        return status;
    };
    Fd in;
    if (!open_input(program, link.file, in)) {
        std::fprintf(stderr, "%s: ERROR: Unable to open files\n", program);
        return done(1);
    }
    h->DataType = DataType_Vector;
    if (fill_dshdr_import(control, h, nullptr) != 0)
        return done(1);
    describe(h);
    Options options;
    options.program = program;
    // The drawing goes to standard output: what an element's failure says goes elsewhere.
    options.element_errors = stderr;
    FdSource source(in.fd);
    Reader reader(source, options);
    if (extents) {
        ObjectConverter converter(Role::extents, h->coordspace.coordinate_type, options, nullptr,
                                  &h->vectorinfo.extents, reader, 0);
        if (!reader.second_pass(converter) || !converter.ok()) {
            std::fprintf(stderr, "%s: ERROR: Error occurred during import\n", program);
            return done(1);
        }
        const Extents &e = h->vectorinfo.extents;
        std::printf("\"mapinfo\" \"%s\" \"%s\" \"EN\" \"%s\" %lf %lf %lf %lf %lf \"%s\" MULTI\n",
                    link.datum.c_str(), link.projection.c_str(), link.units.c_str(), link.rotation,
                    e.TopLeftCorner.x, e.TopLeftCorner.y, e.BottomRightCorner.x,
                    e.BottomRightCorner.y, link.file.c_str());
        return done(0);
    }
    write_prologue(stdout);
    std::fflush(stdout);
    PostScriptConverter converter(link, reader, stdout);
    // The order matters: the second pass draws with the table the first one took, and || skips it
    // when the first fails. The prologue is already written by then.
    if (!reader.first_pass() || !reader.second_pass(converter)) {
        std::fprintf(stderr, "%s: ERROR: Error occurred during import\n", program);
        return done(1);
    }
    std::fflush(stdout);
    return done(0);
}

} // namespace

int imp_dgn_main(int argc, char **argv) {
    const Program role = role_of(argc > 0 ? argv[0] : nullptr);
    if (role == Program::import)
        return import_role(argc, argv);
    return link_role(argc, argv, role);
}

} // namespace kestrum::imp
