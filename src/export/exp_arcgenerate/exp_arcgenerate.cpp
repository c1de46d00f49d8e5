// exp_arcgenerate: the whole object list read, its top-level lines and polygons written.

#include "exp_arcgenerate.h"

#include "export_file.h"
#include "ix_export.h"

#include "kestrum/import/import_framework.h"
#include "kestrum/platform/console.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_object.h"

#include <cerrno>
#include <cstring>

namespace kestrum::exp {
namespace {

// Names the object types that get a message; nullptr covers both the types written and those
// passed over without a word.
const char *unsupported(int type) {
    switch (type) {
    case VOBJ_BOX:
        return "BOX";
    case VOBJ_OVAL:
        return "OVAL";
    case VOBJ_TEXT:
        return "TEXT";
    case VOBJ_GROUP:
        return "GROUP";
    case VOBJ_SYMBOL:
        return "SYMBOL";
    case VOBJ_ICON:
        return "ICON";
    default:
        return nullptr;
    }
}

// Returns false only when a write fails. A skipped object returns true, so the caller's loop goes
// on, and leaves the number alone: a line, a box and a polygon in the list give blocks 1 and 2.
bool write_object(FILE *f, const VectorObject *o, int *number) {
    const bool polygon = o->type == VOBJ_POLYGON;
    if ((o->type != VOBJ_POLY && !polygon) || o->poly.npts < 2)
        return true;
    const KSVDPoint *p = o->poly.pts;
    const int n = o->poly.npts;
    bool ok = std::fprintf(f, "%d\n", ++*number) >= 0;
    for (int i = 0; i < n && ok; ++i)
        ok = std::fprintf(f, " %lf, %lf\n", p[i].x, p[i].y) >= 0;
    if (ok && polygon && (p[0].x != p[n - 1].x || p[0].y != p[n - 1].y))
        ok = std::fprintf(f, " %lf, %lf\n", p[0].x, p[0].y) >= 0;
    return ok && std::fputs("END\n", f) >= 0;
}

} // namespace

int exp_arcgenerate_main(int argc, char **argv) {
    const char *program = argc > 0 && argv[0] ? argv[0] : "exp_arcgenerate";
    progname = program;
    import_signal_set_trap();
    int first = 1;
    // Leading words that begin with a hyphen are passed over unread; a lone "-" counts as a file
    // name.
    while (first < argc && argv[first][0] == '-' && argv[first][1] != '\0')
        ++first;
    if (argc - first < 2)
        return ksv_usage(program);
    const char *input = argv[first], *output = argv[first + 1];
    KsvRecords r;
    ExportFile out;
    // A result of 0 or more is the exit status; a negative one means carry on.
    if (const int rc = ksv_open(program, input, output, &r.header, out); rc >= 0)
        return rc;
    int seq = 0;
    const int read = eg_ksvec(&r.last, &r.first, r.header, &seq);
    // Both 0 and 140 let the export go on with the list in r.first.
    if (read != 0 && read != 140) {
        std::fprintf(ksm_ReturnStdErr(), "%s: Could not read data file\n", program);
        return 1;
    }
    int number = 0;
    bool ok = true;
    for (const VectorObject *o = r.first; o && ok; o = o->next) {
        if (const char *kind = unsupported(o->type))
            std::fprintf(ksm_ReturnStdErr(), "Encountered %s Object - Unsupported\n", kind);
        ok = write_object(out.stream(), o, &number);
    }
    // The order matters: the END that closes the whole text follows the last block's own END, and
    // only if every block was written. Closing comes last, and its failure counts as a write
    // error.
    if (!ok || std::fputs("END\n", out.stream()) < 0 || !out.close()) {
        std::fprintf(ksm_ReturnStdErr(), "%s: Could not write '%s'\n", program, output);
        return 1;
    }
    return 0;
}

} // namespace kestrum::exp
