// exp_arccover: the objects converted into a coverage, which replaces an old coverage of the name
// asked for only once it is whole, so that a failed save never costs the old one.

#include "exp_arccover.h"

#include "ix_export.h"

#include "kestrum/arcconv/arc_ksv.h"
#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"
#include "kestrum/util/options.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace kestrum::exp {
namespace {

std::string owned(char *s) {
    std::string r = s ? s : "";
    safe_free(s);
    return r;
}

const char *order_name(bool most_significant_first) {
    return most_significant_first ? "MSBFIRST" : "LSBFIRST";
}

void ask(ArcCoverSettings *s) {
    char prompt[128];
    std::snprintf(prompt, sizeof prompt,
                  "Enter the version number of the Coverage you would like to create [%d]",
                  s->version7 ? 7 : 6);
    const int version = ix_get_integer(prompt);
    if (version != -1)
        s->version7 = version >= 7;
    s->double_precision = ix_get_answer("Answer <YES> to output the coverage in double precision "
                                        "or <NO> for single precision") != 0;
    const bool msb = byteorder() == 1;
    char question[160];
    std::snprintf(question, sizeof question,
                  "The byteordering of this machine is %s. Answer <YES> to output this or <NO> to "
                  "output %s.",
                  order_name(msb), order_name(!msb));
    if (!ix_get_answer(question))
        s->other_order = true;
}

void print_contents(const ArcCoverSettings &s, const std::string &workspace,
                    const std::string &cover) {
    const bool msb = byteorder() == 1;
    ix_verbose_text("-------Export ARC/INFO Cover-------\n\n");
    ix_verbose_text("Input .ksv file - %s\n", s.input);
    ix_verbose_text("Work Space Name - %s\n", workspace.c_str());
    ix_verbose_text("Cover Name      - %s\n\n", cover.c_str());
    ix_verbose_text("-------Coverage Output Options------\n");
    ix_verbose_text("Output Version\t\t - %s\n", s.version7 ? "7+" : "<= 6");
    ix_verbose_text("Output Precision\t - %s\n", s.double_precision ? "Double" : "Single");
    ix_verbose_text("Output ByteOrdering - %s\n", order_name(msb != s.other_order));
    ix_verbose_text("-------End of Table of Contents--------\n");
}

int failed(const char *format, const char *program, const std::string &a,
           const std::string &b = "") {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    ix_error_text(format, program, a.c_str(), b.c_str());
#pragma GCC diagnostic pop
    ix_error_text("%s\n", KSS_error_text());
    return 1;
}

} // namespace

int exp_arccover_parse(int argc, char **argv, ArcCoverSettings *out) {
    const char *program = argc > 0 && argv[0] ? argv[0] : "exp_arccover";
    ix_set_accepted_inputs(0x2600F);
    ix_set_imp_progname(program);
    ix_set_selected_export();
    ksm_optind = 1;
    ksm_opterr = 0;
    bool failed_parse = false;
    int c;
    while ((c = ksm_getopt(argc, argv, "xvgtVlw:c:b:s:C:D:P:r:f:m:n:o:p:a:q?")) != -1) {
        const char *arg = ksm_optarg ? ksm_optarg : "";
        if (ix_select_by_switch(c)) {
            out->toc = out->toc || c == 't';
            continue;
        }
        switch (c) {
        case 'w':
            break;
        case 'm':
            out->custom = strcasecmp(arg, "custom") == 0;
            break;
        case 'n':
            out->version7 = std::atoi(arg) >= 7;
            break;
        case 'o':
            out->other_order = strcasecmp(arg, "wrong") == 0;
            break;
        case 'p':
            out->double_precision = strcasecmp(arg, "single") != 0;
            break;
        default:
            if (ksm_optopt == '?')
                failed_parse = true;
            else if (!arc_switch_without_use(c))
                arc_unknown_switch(ksm_optopt);
            break;
        }
    }
    const int left = argc - ksm_optind;
    if (!failed_parse && left < 1 && !out->toc) {
        ix_error_text("%s: Input and Output filenames must be specified\n", program);
        failed_parse = true;
    } else if (!failed_parse && left < 1) {
        ix_error_text("%s: Input filename must be specified\n", program);
        failed_parse = true;
    } else if (!failed_parse && std::strlen(argv[ksm_optind]) < 3) {
        ix_error_text("%s: a null .ksv filename was given\n", program);
        failed_parse = true;
    } else if (!failed_parse && left < 2 && !out->toc) {
        ix_error_text("%s: Input and Output filenames must be specified\n", program);
        failed_parse = true;
    }
    if (failed_parse) {
        ix_usage();
        ix_error_text("\t-m (mode) values: custom or default\n");
        ix_error_text("\t-n (coverage version number) values: 6 or 7\n");
        ix_error_text("\t-p (precision) values: single or double\n");
        ix_error_text("\t-o (byte ordering); same or wrong\n");
        ix_error_text("Unable to proceed with export\n");
        return 1;
    }
    out->input = argv[ksm_optind];
    out->output = left >= 2 ? argv[ksm_optind + 1] : "";
    return -1;
}

int exp_arccover_main(int argc, char **argv) {
    const char *program = argc > 0 && argv[0] ? argv[0] : "exp_arccover";
    progname = program;
    import_signal_set_trap();
    ArcCoverSettings s;
    if (int rc = exp_arccover_parse(argc, argv, &s); rc >= 0)
        return rc;
    if (s.custom)
        ask(&s);
    std::string workspace = owned(KSM_get_dirname(s.output));
    if (workspace.empty())
        workspace = ".";
    const std::string cover = owned(KSM_get_filename(s.output));
    struct Records {
        DatasetHeader *header = nullptr;
        VectorFile *file = nullptr;
        VectorObject *last = nullptr, *first = nullptr;
        ArcCoverage *coverage = nullptr;
        ~Records() {
            ksmarc_unload_cover(&coverage);
            if (file)
                ec_vector(file);
            ef_ksvec(&last, &first);
            ef_dshdr(header);
        }
    } r;
    if (eg_dshdr(&r.header, s.input) != 0) {
        ix_error_text("%s: Unable to get dataset header: %s\n%s\n", program, s.input,
                      KSS_error_text());
        return 1;
    }
    if (r.header->DataType != DataType_Vector) {
        ix_error_text("%s: %s is not a vector dataset header: %s\n", program, s.input,
                      KSS_error_text());
        return 1;
    }
    if (s.toc) {
        print_contents(s, workspace, cover);
        return 0;
    }
    const std::string name = owned(KSM_strip_ext(s.input));
    safe_free(r.header->Name);
    r.header->Name = strsave(name.c_str());
    int seq = 0;
    const int read = eg_ksvec(&r.last, &r.first, r.header, &seq);
    if ((read != 0 && read != 140) || eo_vector(&r.file, r.header, "r") != 0) {
        ix_error_text("%s: unable to get vector data file %s, %s\n", program, name.c_str(),
                      KSS_error_text());
        return 1;
    }
    if (ksmarc_ksv_to_arc_cover(r.header, r.file, r.first, &r.coverage) != 0 || !r.coverage)
        return failed("%s: converting the cover '%s' has failed\n", program, cover);
    ix_update_gauge(50);
    r.coverage->swap = s.other_order ? 1 : 0;
    r.coverage->ext_naming = s.version7 ? 1 : 0;
    r.coverage->double_precision = s.double_precision ? 1 : 0;
    // The new coverage is whole before it takes the old one's name; a failed save leaves the
    // old coverage as it was.
    if (ksmarc_replace_cover(workspace.c_str(), cover.c_str(), r.coverage) != 0)
        return failed("%s: saving the cover '%s' has failed\n", program, cover);
    ix_update_gauge(100);
    return 0;
}

} // namespace kestrum::exp
