// ksm_arccopy: copies an ARC/INFO coverage into another workspace by loading it whole and saving
// it as a new coverage, so that scripts can drive the coverage layer.
//   usage: ksm_arccopy <workspace> <cover> <new workspace> <new cover>
#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"

#include <cstdio>

int main(int argc, char **argv) {
    progname = argc > 0 ? argv[0] : "ksm_arccopy";
    if (argc != 5) {
        fprintf(ksm_ReturnStdErr(), "usage: %s <workspace> <cover> <new workspace> <new cover>\n",
                progname);
        return 2;
    }
    ArcCoverage *coverage = nullptr;
    if (ksmarc_load_cover(argv[1], argv[2], &coverage) != 0) {
        fprintf(ksm_ReturnStdErr(), "%s: %s", progname, KSS_error_text());
        return 1;
    }
    const int result = ksmarc_save_cover(argv[3], argv[4], coverage);
    if (result != 0)
        fprintf(ksm_ReturnStdErr(), "%s: %s", progname, KSS_error_text());
    ksmarc_unload_cover(&coverage);
    return result == 0 ? 0 : 1;
}
