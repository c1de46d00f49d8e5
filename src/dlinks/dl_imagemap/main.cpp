// dl_imagemap (dl_gif, dl_xbm, dl_pcx, dl_tiff, dl_mapeps): an image placed in a map item. The
// image is converted to PNM (a netpbm converter of ksm_pbmplus, or the PNM export for a dataset),
// then to a temporary PostScript file, which ksmps_map_eps places in the item's box with the
// other link arguments; its PostScript is the link's standard output.
#include "dlinks/child_link.h"
#include "dlinks/dlink_common.h"
#include "kestrum/vector/dlink.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Role {
    const char *name, *converter;
    const char *open_failure; // with the file's name
};

constexpr Role kRoles[] = {
    {"dl_gif", "giftopnm", "Could not open GIF file: %s"},
    {"dl_xbm", "xbmtopbm", "Could not open XBM file: %s"},
    {"dl_pcx", "pcxtoppm", "Could not open PCX file: %s"},
    {"dl_tiff", "tifftopnm", "Could not open TIF file: %s"},
    {"dl_mapeps", nullptr, "Could not open KSS file: %s"},
};

int fail(const char *format, const char *text = "") {
    std::fprintf(stderr, format, text);
    std::fputc('\n', stderr);
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    const std::string name = dlinks::role_of(argc > 0 ? argv[0] : "dl_gif");
    const Role *role = &kRoles[0];
    for (const Role &r : kRoles)
        if (dlinks::same_word(name, r.name))
            role = &r;
    const bool dataset = role->converter == nullptr;
    dlinkargs a{};
    if (!dlinks::file_link_arguments(argc, argv, &a))
        return 1;
    const char *bin = std::getenv("KSMBIN");
    if (dataset && (bin == nullptr || *bin == '\0'))
        return fail("KSMBIN is not in your environment");
    FILE *f = std::fopen(a.p_fspec, "re");
    if (f == nullptr)
        return fail(role->open_failure, a.p_fspec);
    std::fclose(f);
    if (bin == nullptr || *bin == '\0')
        return fail("KSMBIN is not set in your environment.");
    const char *words[] = {a.p_fspec, "-"};
    char *ps = dataset ? ksm_converttops_program("exp_pnm", words, 2)
                       : ksm_converttops(role->converter, a.p_fspec);
    if (ps == nullptr)
        return fail("Failed to create ps file");
    std::vector<std::string> args(argv + 1, argv + 15);
    args.emplace_back(ps);
    std::string message;
    const bool placed = dlinks::run_link("ksmps_map_eps", args, &message);
    unlink(ps);
    std::free(ps);
    if (!placed) {
        if (!message.empty())
            std::fprintf(stderr, "Failed to execute : %s\n", message.c_str());
        return 1;
    }
    return 0;
}
