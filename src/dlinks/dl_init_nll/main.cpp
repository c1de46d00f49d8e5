// ksminit_kss: answers a layer's set-up with the coordinate space and extents of the dataset its
// parameter string names; run as ksminit_kss_no_ll it reports a latitude/longitude dataset in
// easting/northing of its datum and projection. A vector dataset is multi-extent.
#include "dlinks/dlink_common.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/coords/dataset_extents.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/dshdr.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

int fail(const std::string &name) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), KSS_error_text());
    return 1;
}

const char *type_name(int type) {
    return type == CoordSys_EN ? "EN" : type == CoordSys_LL ? "LL" : "RAW";
}

} // namespace

int main(int argc, char **argv) {
    // progname keeps a pointer to these characters, so the string is static and lasts until the
    // program ends.
    static const std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "ksminit_kss";
    progname = name.c_str();
    // The name the program was started under decides whether latitude/longitude is turned into
    // easting/northing.
    const bool no_ll = dlinks::role_of(name.c_str()) == "ksminit_kss_no_ll";
    std::vector<std::string> args;
    if (!dlinks::link_arguments(argc, argv, &args))
        return 1;
    const std::string &datum = args[2], &projection = args[3];
    const double rotation = std::strtod(args[6].c_str(), nullptr);
    DatasetHeader *h = nullptr;
    if (eg_dshdr(&h, args[15].c_str()) != 0)
        return fail(name);
    // This is a reference into the header, so the changes below also affect the later calls that
    // take h.
    CoordSpace &cs = h->coordspace;
    const bool raster = h->DataType == DataType_Raster;
    if (no_ll && cs.coordinate_type == CoordSys_LL) {
        // The target space differs from the source only in type and unit factor. The copy shares
        // the datum, projection and units pointers with the header, so it must not be freed
        // separately.
        CoordSpace en = cs;
        en.coordinate_type = CoordSys_EN;
        en.unit_factor = get_meter_factor_from_datum_proj(en.datum, en.projection, en.units);
        // A raster is placed by its registration coordinate alone, which leaves the second entry
        // null; a vector dataset has two corners to convert.
        Dscoord *points[2] = {&h->rasterinfo.RegistrationCoord, nullptr};
        if (!raster) {
            points[0] = &h->vectorinfo.extents.TopLeftCorner;
            points[1] = &h->vectorinfo.extents.BottomRightCorner;
        }
        for (Dscoord *p : points) {
            if (p == nullptr)
                continue;
            Dscoord out = *p;
            if (cvt_any_coord_to_coord(&cs, p, &en, &out) != 0)
                return fail(name);
            *p = out;
        }
        // The type changes only after the loop because cs is the source space of each conversion;
        // changing it sooner would make the second corner be read as easting/northing.
        cs.coordinate_type = CoordSys_EN;
        cs.unit_factor = en.unit_factor;
    }
    Dscoord tl{}, br{};
    double reported_rotation = cs.rotation;
    if (raster) {
        // The second call names the cell just past the last one in both directions, which gives
        // the outer corner: for 100 cells by 50 lines it asks for (100, 50).
        if (cvt_cell_to_coord(h, 0, 0, &tl) != 0 ||
            cvt_cell_to_coord(h, h->rasterinfo.NrOfCellsPerLine, h->rasterinfo.NrOfLines, &br) != 0)
            return fail(name);
    } else {
        tl = h->vectorinfo.extents.TopLeftCorner;
        br = h->vectorinfo.extents.BottomRightCorner;
        // Names are compared without regard to case, and a missing datum or projection counts as
        // different.
        const bool same_space = cs.datum != nullptr && cs.projection != nullptr &&
                                strcasecmp(cs.datum, datum.c_str()) == 0 &&
                                strcasecmp(cs.projection, projection.c_str()) == 0;
        // Corners are recalculated only if the requested rotation differs within the same space.
        // Otherwise the dataset's own corners go out with its own rotation, so the two always
        // belong together.
        if (same_space && rotation != cs.rotation) {
            if (calc_extents_for_new_rotation(h, rotation, &tl, &br) != 0)
                return fail(name);
            reported_rotation = rotation;
        }
    }
    // Latitude/longitude corners are held in radians and reported in degrees: 0.5 becomes about
    // 28.648. A space already turned into EN skips this.
    if (cs.coordinate_type == CoordSys_LL) {
        for (Dscoord *p : {&tl, &br}) {
            p->x *= 180.0 / M_PI;
            p->y *= 180.0 / M_PI;
        }
    }
    std::string line;
    // A null name is written as an empty pair of quotes, so the fields after it keep their
    // positions.
    for (const char *f : {static_cast<const char *>("mapinfo"), static_cast<const char *>(cs.datum),
                          static_cast<const char *>(cs.projection), type_name(cs.coordinate_type),
                          static_cast<const char *>(cs.units)})
        line += "\"" + std::string(f != nullptr ? f : "") + "\" ";
    for (double v : {reported_rotation, tl.x, tl.y, br.x, br.y})
        line += dlinks::real_text(v) + " ";
    if (!raster)
        line += "\"MULTI\" ";
    // The header can go now because its names have been copied into line.
    ef_dshdr(h);
    std::fputs(line.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
