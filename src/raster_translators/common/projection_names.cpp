// Projection names found in the geodetic tables by the parameters a foreign file gives, and the
// parameters of a named projection read back from the definition files. Each projection type
// compares the parameters that define it; the tables' columns are matched by name.

#include "raster_translators/translator_common.h"

#include "kestrum/geo/geodetic_lookups.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"

#include <cstdlib>
#include <strings.h>

namespace raster_translators {

namespace {

constexpr uint32_t FE = PROJ_PARAM_FALSE_EAST, FN = PROJ_PARAM_FALSE_NORTH, K = PROJ_PARAM_SCALE,
                   LONG = PROJ_PARAM_CENTRE_LONG, LAT = PROJ_PARAM_CENTRE_LAT,
                   P1 = PROJ_PARAM_FIRST_PARAL, P2 = PROJ_PARAM_SECOND_PARAL,
                   TRUE_LAT = PROJ_PARAM_TRUE_LAT;

struct TypeRow {
    const char *type;
    uint32_t compared; // the parameters that define a projection of the type
};

// "lamcon2" is the type of a two-parallel Lambert conic as GeoTIFF names it: looked up as
// "lambert2". A stereographic projection's true-scale latitude is its latitude of origin.
const TypeRow kTypes[] = {
    {"tranmerc", FE | FN | K | LONG | LAT},
    {"mercator", FE | FN | K | LONG | LAT},
    {"lambazea", FE | FN | K | LONG | LAT},
    {"regpol", FE | FN | K | LONG | LAT},
    {"winktrip", FE | FN | K | LONG | LAT},
    {"stm", FE | FN | K | LONG | LAT},
    {"cassini", FE | FN | LONG | LAT},
    {"swiss", FE | FN | LONG | LAT},
    {"placaree", FE | FN | LONG | LAT},
    {"nzmapgrd", FE | FN | LONG | LAT},
    {"lambert2", FE | FN | LONG | P1 | P2},
    {"lamcon2", FE | FN | LONG | P1 | P2},
    {"sinusoid", FE | FN | LONG},
    {"robinson", FE | FN | LONG},
    {"grinten", FE | FN | LONG},
    {"mollweid", FE | FN | LONG},
    {"bioconco", FE | FN | LONG},
    {"lambert1", FE | FN | K | LONG | P1},
    {"albersea", FE | FN | P1 | P2 | LAT | LONG},
    {"coniced", FE | FN | LONG | LAT | P1 | P2},
    {"stereo", FE | FN | K | LONG | LAT | TRUE_LAT},
    {"azimuted", FE | FN | LONG | LAT | P1},
    {"orthog", FE | FN | LAT | LONG},
    {"modpol", LONG | LAT | P1 | P2},
};

std::string lookup(const char *table, const ProjectionParameters &wanted) {
    char name[64] = "";
    char *message = nullptr;
    const int rc = find_projection_by_parameters(&message, name, sizeof name, table, &wanted);
    safe_free(message);
    return rc == 0 ? std::string(name) : std::string();
}

} // namespace

const ProjectionFile kProjectionFiles[] = {
    {"albersea", "albersea"},
    {"azimuted", "azimuted"},
    {"bioconco", ""},
    {"bonne", ""},
    {"borneo", ""},
    {"cassini", "cassini"},
    {"coniced", "coniced"},
    {"dutch", ""},
    {"eckertiv", ""},
    {"eckertvi", ""},
    {"gnomonic", "gnomonic"},
    {"grinten", ""},
    {"labordom", ""},
    {"lambazea", "lambazea"},
    {"lambert1", "lambert1"},
    {"lambert2", "lambert2"},
    {"lamcon2", "lambert2"},
    {"mercator", "mercator"},
    {"meridian", ""},
    {"millercy", "millercy"},
    {"modpol", ""},
    {"modstero", ""},
    {"mollweid", ""},
    {"obmerc_b", "obmerc_b"},
    {"obmerc_c", "obmerc_c"},
    {"orthog", "orthog"},
    {"placaree", ""},
    {"regpol", ""},
    {"robinson", "robinson"},
    {"sinusoid", "sinusoid"},
    {"stereo", "stereo"},
    {"stm", "stm"},
    {"swiss", ""},
    {"tranmerc", "tranmerc"},
    {"utm", "utm"},
};
const int kProjectionFileCount = sizeof kProjectionFiles / sizeof kProjectionFiles[0];

std::string find_projection_name(const char *type, const ForeignProjection &p) {
    if (type == nullptr)
        return "";
    for (const TypeRow &row : kTypes) {
        if (strcasecmp(row.type, type) != 0)
            continue;
        ProjectionParameters wanted{};
        wanted.given = row.compared;
        wanted.false_east = p.false_east;
        wanted.false_north = p.false_north;
        wanted.scale_factor = p.scale;
        wanted.centre_long = p.centre_long;
        wanted.centre_lat = p.centre_lat;
        wanted.first_paral = p.first_paral;
        wanted.second_paral = p.second_paral;
        wanted.true_lat = p.centre_lat;
        if (strcasecmp(row.type, "lambert2") == 0 || strcasecmp(row.type, "lamcon2") == 0) {
            std::string name = lookup("lambert2", wanted);
            if (!name.empty())
                return name;
            // "lamcon2" rows hold the latitude of the false origin, from which their northings
            // count: grids that differ in it alone lie apart. ("lambert2" holds the central
            // parallel of its series form there, which a file does not give.)
            wanted.given |= LAT;
            return lookup("lamcon2", wanted);
        }
        return lookup(row.type, wanted);
    }
    return "";
}

bool read_projection_definition(const char *projection, std::string *type, ForeignProjection *p) {
    const char *home = std::getenv("KESTRUM");
    if (home == nullptr || *home == '\0') {
        kss_error::environment_variable_not_set("KESTRUM");
        return false;
    }
    for (int i = 0; i < kProjectionFileCount; ++i) {
        ProjectionParameters read{};
        if (get_projection_parameters(kProjectionFiles[i].table, projection, &read) != 0)
            continue;
        *type = kProjectionFiles[i].type;
        ForeignProjection f;
        f.given = read.given;
        auto take = [&](uint32_t bit, double value, double *to) {
            if (read.given & bit)
                *to = value;
        };
        take(FE, read.false_east, &f.false_east);
        take(FN, read.false_north, &f.false_north);
        take(K, read.scale_factor, &f.scale);
        take(LONG, read.centre_long, &f.centre_long);
        take(LAT, read.centre_lat, &f.centre_lat);
        take(P1, read.first_paral, &f.first_paral);
        take(P2, read.second_paral, &f.second_paral);
        *p = f;
        return true;
    }
    return false;
}

} // namespace raster_translators
