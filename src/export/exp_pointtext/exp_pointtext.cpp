// exp_pointtext: the objects read one at a time from the open vector file.

#include "exp_pointtext.h"

#include "export_file.h"
#include "ix_export.h"

#include "kestrum/import/import_control.h"
#include "kestrum/import/import_framework.h"
#include "kestrum/import/ix_args.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"

namespace kestrum::exp {
namespace {

bool write_vertices(FILE *f, const VectorObject *o, int number) {
    const int n = o->poly.npts;
    const KSVDPoint *p = o->poly.pts;
    auto line = [&](const KSVDPoint &q, int code) {
        return std::fprintf(f, "%12.3f%12.3f            %3d%5d\n", q.x, q.y, code, number) >= 0;
    };
    if (n == 1)
        return line(p[0], 6) && line(p[0], 8);
    for (int i = 0; i < n; ++i)
        if (!line(p[i], i == 0 ? 6 : i + 1 == n ? 8 : 7))
            return false;
    return true;
}

} // namespace

int exp_pointtext_main(int argc, char **argv) {
    const char *program = argc > 0 && argv[0] ? argv[0] : "exp_pointtext";
    progname = program;
    import_signal_set_trap();
    IxExport r;
    if (const int rc = r.parse(argc, argv, 0x2007); rc >= 0)
        return rc;
    if (r.header->DataType != DataType_Vector)
        kss_error::invalid_file_type(r.header->Name ? r.header->Name : "");
    if (r.header->DataType != DataType_Vector || eo_vector(&r.file, r.header, "r") != 0) {
        r.file = nullptr;
        ix_error_text("%s Error: %s\n", program, KSS_error_text());
        return 1;
    }
    if (ix_selected_debug())
        ix_verbose_text("Opened input file %s successfully\n",
                        r.header->Name ? r.header->Name : "");
    const char *name = r.control->file_name ? r.control->file_name : "";
    if (!output_is_not_input(name, r.header->Name, r.header))
        return 1;
    ExportFile out;
    if (!*name || !out.open(name, program)) {
        ix_error_text("Unable to open output file %s\n", name);
        return 1;
    }
    if (ix_selected_debug())
        ix_verbose_text("Opened output file %s successfully\n", name);
    int number = 0;
    VectorObject *o = nullptr;
    int seq = 0, clean = 1;
    char *message = nullptr;
    bool ok = true;
    while (ok && vg_obj(r.file, &o, &seq, &clean, &message) == 1) {
        safe_free(message);
        message = nullptr;
        if ((o->type == VOBJ_POLY || o->type == VOBJ_POLYGON) && o->poly.npts > 0)
            ok = write_vertices(out.stream(), o, ++number);
        vf_obj(o);
        o = nullptr;
    }
    safe_free(message);
    if (!ok || !out.close()) {
        ix_error_text("%s: Error writing output file '%s'\n", program, name);
        return 1;
    }
    ix_update_gauge(100);
    return 0;
}

} // namespace kestrum::exp
