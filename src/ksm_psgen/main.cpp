// ksm_psgen: writes the PostScript of a vector dataset to standard output, called as a dynamic
// link is:
//   ksm_psgen POSTSCRIPT <datum> <projection> <type> <units> <rotation> <top-left x> <y>
//             <bottom-right x> <y> <width> <height> <dpi across> <dpi down> <parameters>
// where the parameters name the vector dataset and its algorithm ("<dataset>|<algorithm>" or
// two quoted names). Exit status 0 on success; otherwise the error's text goes to standard error
// and the status is the error's code.
#include "kestrum/platform/error.h"
#include "kestrum/postscript/link_initdata.h"
#include "kestrum/postscript/vector_ps.h"

#include <cstdio>

int main(int argc, char **argv) {
    LinkInitData link{};
    int rc = grid_get_link_initdata(&link, argc, argv);
    if (rc == 0) {
        int out = 1;
        rc = ksvec_to_ps(nullptr, nullptr, &link, &out, 1);
    }
    free_link_initdata(&link);
    if (rc != 0) {
        std::fprintf(stderr, "%s\n", KSS_error_text());
        return rc > 0 && rc < 256 ? rc : 1;
    }
    return 0;
}
