// The link start record from a dynamic-link program's command line.

#include "kestrum/postscript/link_initdata.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Builds a LinkInitData record from a dynamic link's command line and later releases it. The
// fields are checked and stripped of quotes in place before they are read, then the texts are
// stored as the record's own copies, which free_link_initdata gives back. This string holds the
// program name that progname points into, so it has to outlive the call.
std::string g_program_name;

double real(const char *text) {
    return strtod(text, nullptr);
}

} // namespace

extern "C" {

int grid_get_link_initdata(LinkInitData *link, int argc, char **argv) {
    *link = LinkInitData{};
    // The count includes argv[0], so fifteen fields need 16. The record is already cleared here,
    // so a refused command line leaves it empty.
    if (argc < 16 || argv == nullptr)
        return kss_error::internal_error("A dynamic link needs fifteen fields");
    for (int i = 1; i < 16; ++i)
        if (argv[i] == nullptr)
            return kss_error::internal_error("A dynamic link needs fifteen fields");
    for (int i = 0; i < argc; ++i) {
        char *a = argv[i];
        if (a == nullptr || a[0] != '"')
            continue;
        // Moving strlen(a) bytes takes the terminator along; "EN" in quotes becomes EN with a
        // trailing quote, which the next step cuts off.
        memmove(a, a + 1, strlen(a));
        if (char *q = strchr(a, '"'))
            *q = '\0';
    }
    CoordSpace &cs = link->coordspace;
    cs.datum = strsave(argv[2]);
    cs.projection = strsave(argv[3]);
    if (KSS_strcasecmp(argv[4], "EN") == 0)
        cs.coordinate_type = CoordSys_EN;
    else if (KSS_strcasecmp(argv[4], "LL") == 0)
        cs.coordinate_type = CoordSys_LL;
    else
        cs.coordinate_type = CoordSys_RAW;
    cs.units = strsave(argv[5]);
    cs.rotation = real(argv[6]);
    // The factor is looked up from the datum, projection and units stored above, so it must come
    // after them.
    cs.unit_factor = cs.coordinate_type == CoordSys_EN
                         ? get_meter_factor_from_datum_proj(cs.datum, cs.projection, cs.units)
                         : 1.0;
    link->TopLeftCorner.x = real(argv[7]);
    link->TopLeftCorner.y = real(argv[8]);
    link->BottomRightCorner.x = real(argv[9]);
    link->BottomRightCorner.y = real(argv[10]);
    // A page of no width becomes one unit wide: 500 to 500 is read as 500 to 501.
    if (link->BottomRightCorner.x == link->TopLeftCorner.x)
        link->BottomRightCorner.x = link->TopLeftCorner.x + 1.0;
    if (link->BottomRightCorner.y == link->TopLeftCorner.y)
        link->BottomRightCorner.y = link->TopLeftCorner.y + 1.0;
    link->WidthI = atoi(argv[11]);
    link->HeightI = atoi(argv[12]);
    link->DotsPerInchAcross = real(argv[13]);
    link->DotsPerInchDown = real(argv[14]);
    link->params = strsave(argv[15]);
    if (argv[0] != nullptr) {
        g_program_name = argv[0];
        progname = g_program_name.c_str();
    }
    return 0;
}

void free_link_initdata(LinkInitData *link) {
    if (link == nullptr)
        return;
    ef_coordspace_contents(&link->coordspace);
    safe_free(link->params);
    *link = LinkInitData{};
}

} // extern "C"
