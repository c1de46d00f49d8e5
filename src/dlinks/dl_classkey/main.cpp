// dl_classkey: the key of a classified image: the class names and colours of the dataset
// header the parameter string names, followed by the PostScript program that lays one box a
// class out in columns filling the item's box, with the names beside and the title.
#include "dlinks/dlink_common.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/vector/dlink.h"

#include <cstdio>
#include <string>

namespace {

const char kKeyProgram[] =
#include "key_program.inc"
    ;

} // namespace

int main(int argc, char **argv) {
    progname = argc > 0 ? argv[0] : "dl_classkey";
    dlinkargs a{};
    if (!ksm_initdlinkargs(argc, argv, &a))
        return 1;
    if (a.p_fspec == nullptr || *a.p_fspec == '\0') {
        std::fprintf(stderr, "Parameter FILESPEC invalid\n");
        return 1;
    }
    char *path = nullptr;
    if (KSM_build_abs_fspec(&path, nullptr, a.p_fspec) != 0 || path == nullptr) {
        std::fprintf(stderr, "%s Error: Unable to get dataset: %s\n", progname, KSS_error_text());
        return 1;
    }
    DatasetHeader *h = nullptr;
    if (eg_dshdr_alg_or_kss(&h, path) != 0 || h == nullptr) {
        std::fprintf(stderr, "%s Error: Unable to open dataset: %s\n", progname, KSS_error_text());
        safe_free(path);
        return 1;
    }
    safe_free(path);
    if (h->rasterinfo.CellType != CellType_Unsigned8BitInteger) {
        std::fprintf(stderr,
                     "%s Error: Unable to create classification key for datafile, incorrect "
                     "type:\n",
                     progname);
        ef_dshdr(h);
        return 1;
    }
    std::string out;
    int classes = 0;
    char line[200];
    for (const RegionInfo *r = h->rasterinfo.regions; r != nullptr; r = r->next) {
        if (r->Type != Region_Class)
            continue;
        out += "(\"" + dlinks::ps_escape(r->RegionName != nullptr ? r->RegionName : "") + "\")\n";
        std::snprintf(line, sizeof line, "{ %d %d %d }\n", r->colour.Red, r->colour.Green,
                      r->colour.Blue);
        out += line;
        ++classes;
    }
    ef_dshdr(h);
    std::snprintf(line, sizeof line, "/Classes %d def\n", classes);
    out += line;
    out += kKeyProgram;
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
