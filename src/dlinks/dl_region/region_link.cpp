// dl_region (ksmps_region_fill, ksmps_region_outline): draws the regions of a raster dataset's
// header over the algorithm's map, each polygon with the region's name at its first vertex,
// filled in the item's RegionFill or outlined. The parameter string is the dataset header.
#include "region_link.h"

#include "dlinks/dlink_common.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/rasterinfo.h"
#include "kestrum/util/install_dirs.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>

namespace {

std::string g_name;

int fail(const std::string &message) {
    std::fprintf(stderr, "%s: %s\n", g_name.c_str(), message.c_str());
    return 1;
}

} // namespace

int dl_region_main(int argc, char **argv) {
    g_name = dlinks::role_of(argc > 0 ? argv[0] : "ksmps_region_outline");
    const bool fill = dlinks::same_word(g_name, "ksmps_region_fill");
    std::vector<std::string> a;
    if (!dlinks::link_arguments(argc, argv, &a))
        return 1;
    CoordSpace space{};
    space.datum = a[2].data();
    space.projection = a[3].data();
    space.units = a[5].data();
    space.rotation = std::strtod(a[6].c_str(), nullptr);
    space.coordinate_type = dlinks::same_word(a[4], "EN")   ? CoordSys_EN
                            : dlinks::same_word(a[4], "LL") ? CoordSys_LL
                                                            : CoordSys_RAW;
    Dscoord tl{std::strtod(a[7].c_str(), nullptr), std::strtod(a[8].c_str(), nullptr), 0};
    Dscoord br{std::strtod(a[9].c_str(), nullptr), std::strtod(a[10].c_str(), nullptr), 0};
    int canvas[4];
    if (!dlinks::canvas_arguments(a, g_name, canvas))
        return 1;
    const int w = canvas[0], h = canvas[1];
    if (space.coordinate_type == CoordSys_LL && strcasecmp(space.projection, "GEODETIC") != 0) {
        CoordSpace en = space;
        en.coordinate_type = CoordSys_EN;
        en.unit_factor = get_meter_factor_from_datum_proj(en.datum, en.projection, en.units);
        for (Dscoord *p : {&tl, &br}) {
            Dscoord in{p->x * M_PI / 180, p->y * M_PI / 180, 0};
            if (cvt_any_coord_to_coord(&space, &in, &en, p) != 0)
                return fail("Cannot convert header coordinates from Lat-Long to Easting-Northing");
        }
        space = en;
    }
    if (space.coordinate_type == CoordSys_EN)
        space.unit_factor =
            get_meter_factor_from_datum_proj(space.datum, space.projection, space.units);
    else
        space.unit_factor = 1.0;
    if (!dlinks::same_word(a[1], "postscript"))
        return fail("Layer must be of type POSTSCRIPT");
    DatasetHeader *hd = nullptr;
    if (eg_dshdr(&hd, a[15].c_str()) != 0) {
        std::fprintf(stderr, "%s: %d could NOT load dataset header - %s \"%s\"\n", g_name.c_str(),
                     errno, KSS_error_text(), a[15].c_str());
        return 1;
    }
    if (w <= 0 || h <= 0 || tl.x == br.x || tl.y == br.y) {
        ef_dshdr(hd);
        return fail("The canvas and the corners must not be empty");
    }
    const double sx = w / (br.x - tl.x), sy = h / (tl.y - br.y);
    const double c = std::cos(space.rotation), s = std::sin(space.rotation);
    char macros[KSM_INSTALL_PATH_SIZE + 1] = "";
    KSM_get_psmac_file_name(macros);
    FILE *mac = std::fopen(macros, "re");
    if (mac == nullptr) {
        ef_dshdr(hd);
        std::fprintf(stderr, "Can not find %s, print aborted.\n", macros);
        return 1;
    }
    std::string out = "%%!\n";
    char line[4096];
    while (std::fgets(line, sizeof line, mac) != nullptr)
        out += line;
    std::fclose(mac);
    out += "GS\nRegionLineWidth SL\n";
    int rc = 0;
    for (RegionInfo *r = hd->rasterinfo.regions; r != nullptr && rc == 0; r = r->next) {
        if (r->subregions == nullptr)
            continue;
        std::snprintf(line, sizeof line, "%1.3lf %1.3lf %1.3lf setrgbcolor\n",
                      r->colour.Red / 65535.0, r->colour.Green / 65535.0, r->colour.Blue / 65535.0);
        out += line;
        const std::string name = r->RegionName != nullptr ? r->RegionName : "";
        if (dlinks::same_word(name, "ALL"))
            continue;
        for (SubRegion *p = r->subregions; p != nullptr && rc == 0; p = p->next) {
            out += "NP\n";
            bool first = true;
            for (RegionPoint *v = p->points; v != nullptr; v = v->next) {
                Dscoord m{};
                if (cvt_cell_to_any_coord(hd, v->x, v->y, &space, &m) != 0) {
                    rc = fail(std::string("failure in coord -> coord conversion : ") +
                              KSS_error_text());
                    break;
                }
                double X = (m.x - tl.x) * sx, Y = (m.y - br.y) * sy;
                if (space.rotation != 0) {
                    const double rx = X * c - Y * s, ry = Y * c + X * s;
                    X = rx;
                    Y = ry;
                }
                std::snprintf(line, sizeof line, "%d %d %s\n", dlinks::page_int(X),
                              dlinks::page_int(Y), first ? "MT" : "LT");
                out += line;
                if (first) {
                    out += "RegionFont\n(" + dlinks::ps_escape(name) + ") show\n";
                    std::snprintf(line, sizeof line, "%d %d MT\n", dlinks::page_int(X),
                                  dlinks::page_int(Y));
                    out += line;
                }
                first = false;
            }
            out += fill ? "RegionFill SG\nCP fill\n0 SG\n" : "CP ST\n";
        }
    }
    ef_dshdr(hd);
    if (rc != 0)
        return rc;
    out += "GR\nshowpage\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
