// Coordinate spaces of HDF products: ASTER scenes and DEMs from their ODL metadata, Landsat 7
// L1G products from their "LPGS_Metadata" record.

#include "hdf_internal.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/geo/foreign_projections.h"
#include "kestrum/geo/geodetic_lookups.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <strings.h>

namespace ksmhdf {

namespace {

// Fills the coordinate space of a DatasetHeader from metadata text. UTM products get a projection
// name from a zone number; others are matched by their parameters against a named projection
// table, and "LOCAL" stands in when no name is found. For ASTER scenes ksm_hdf_aster_get_origin
// has to run before ksm_hdf_aster_setup_cspace, which reads the corner in degrees and replaces it
// with easting and northing. The functions that read the file hold hdf_lock, and some call each
// other while holding it.
constexpr double kRadians = std::numbers::pi / 180.0;

// The old text is freed before the new one is copied, so `value` must not point into the field
// being replaced.
void set_text(char **field, const char *value) {
    safe_free(*field);
    *field = strsave(value);
}

// Without `factor` the unit factor keeps the value it had; the caller then sets it or leaves it.
void set_space(DatasetHeader *h, const char *datum, const char *projection, const char *units,
               bool factor) {
    CoordSpace &s = h->coordspace;
    set_text(&s.datum, datum);
    set_text(&s.projection, projection);
    set_text(&s.units, units);
    s.coordinate_type = CoordSys_EN;
    if (factor)
        s.unit_factor = get_meter_factor_from_datum_proj(datum, projection, units);
}

void local_space(DatasetHeader *h) {
    set_space(h, "WGS84", "LOCAL", "NATURAL", false);
}

// The name of the projection of that table whose parameters match; empty when none does.
std::string find_by_parameters(const char *table, const ProjectionParameters &p) {
    // The message is freed on success and failure alike; its text is not passed on, and an empty
    // name is the one sign of failure.
    char *message = nullptr;
    char name[64] = "";
    const int rc = find_projection_by_parameters(&message, name, sizeof name, table, &p);
    safe_free(message);
    return rc == 0 ? std::string(name) : std::string();
}

// An angle of the ODL metadata, in radians; 0 when it is missing.
double angle_of(const hdfinfo *info, const char *attribute, const char *object) {
    // A missing angle and a true 0 look the same to the caller, which the rotation step uses to
    // decide whether to try another attribute.
    char *value = nullptr;
    double angle = 0;
    if (ksm_hdf_attr_read_meta_object(info, attribute, object, &value, 3) == 0 && value)
        angle = std::atof(value) * kRadians;
    safe_free(value);
    return angle;
}

// When the attribute cannot be read, the search is not attempted and both outputs keep the
// caller's values.
bool read_point(const hdfinfo *info, const char *object, double *latitude, double *longitude) {
    std::string text;
    return read_attribute_text(info->sd_id, "productmetadata.0", &text) &&
           point_value(text, object, latitude, longitude);
}

// The first of the listed objects found in one of the attributes, in the order given.
bool first_object(const hdfinfo *info, std::initializer_list<const char *> attributes,
                  const std::vector<std::string> &objects, std::string *value) {
    // Attributes come before objects: any listed object in the first attribute wins over all those
    // in the second. An attribute that cannot be read is passed over.
    for (const char *a : attributes) {
        std::string text;
        if (!read_attribute_text(info->sd_id, a, &text))
            continue;
        for (const std::string &o : objects)
            if (meta_object_value(text, o.c_str(), 3, value))
                return true;
    }
    return false;
}

// Gives 15 names, from the stem with "1", "2", "3N" and "3B" to the stem with "14", in the order
// in which they are to be tried.
std::vector<std::string> numbered(const char *stem) {
    std::vector<std::string> names;
    for (const char *suffix : {"1", "2", "3N", "3B"})
        names.push_back(std::string(stem) + suffix);
    for (int k = 4; k <= 14; ++k)
        names.push_back(std::string(stem) + std::to_string(k));
    return names;
}

// The bits in `given` mark the members that were filled in, so they must be kept in step with the
// assignments. Angles arrive in degrees and leave in radians; the false origin is passed on
// unchanged.
ProjectionParameters aster_lookup_parameters(const double pp[13], bool lambert) {
    ProjectionParameters p{};
    p.false_north = pp[7];
    p.false_east = pp[6];
    p.given = PROJ_PARAM_FALSE_NORTH | PROJ_PARAM_FALSE_EAST;
    if (lambert) {
        p.centre_lat = pp[5] * kRadians;
        p.centre_long = pp[4] * kRadians;
        p.first_paral = pp[2] * kRadians;
        p.second_paral = pp[3] * kRadians;
        p.given |= PROJ_PARAM_CENTRE_LAT | PROJ_PARAM_CENTRE_LONG | PROJ_PARAM_FIRST_PARAL |
                   PROJ_PARAM_SECOND_PARAL;
    }
    return p;
}

// Expects longitude in x and latitude in y, in degrees, and the datum and projection already set
// in the header. A second call would take the eastings for degrees.
void convert_registration(DatasetHeader *h) {
    Dscoord &r = h->rasterinfo.RegistrationCoord;
    // Start values for a failed conversion, which leaves both outputs alone: the point then stays
    // as it was.
    double e = r.x, n = r.y;
    ksm_hdf_latlong_to_en(r.y, r.x, h->coordspace.datum, h->coordspace.projection, &e, &n);
    r.x = e;
    r.y = n;
}

} // namespace

} // namespace ksmhdf

using namespace ksmhdf;

extern "C" {

// Takes latitude before longitude, in degrees. It returns 0 even when the conversion fails, and
// the outputs are then not written, so the caller should give them usable values first.
int ksm_hdf_latlong_to_en(double latitude, double longitude, const char *datum,
                          const char *projection, double *easting, double *northing) {
    CoordSpace from{};
    // The two spaces live only for this call and borrow the texts; the casts are needed because
    // the members are plain char pointers.
    from.datum = const_cast<char *>(datum);
    from.projection = const_cast<char *>("GEODETIC");
    from.units = const_cast<char *>("natural");
    from.coordinate_type = CoordSys_LL;
    from.unit_factor = 1;
    CoordSpace to{};
    to.datum = const_cast<char *>(datum);
    to.projection = const_cast<char *>(projection);
    to.units = const_cast<char *>("natural");
    to.coordinate_type = CoordSys_EN;
    to.unit_factor = 1;
    // Here longitude comes first, as x, and both are turned into radians.
    const Dscoord in{longitude * kRadians, latitude * kRadians, 0};
    Dscoord out{0, 0, 0};
    if (cvt_any_coord_to_coord(&from, &in, &to, &out) == 0) {
        *easting = out.x;
        *northing = out.y;
    }
    return 0;
}

int ksm_hdf_attr_read_proj_params(const hdfinfo *info, const char *attribute, const char *object,
                                  double params[13]) {
    // ksm_hdf_aster_setup_cspace calls this with the lock already held, so the mutex has to be one
    // that the same thread can take again.
    std::lock_guard lock(hdf_lock());
    std::string text;
    if (!read_attribute_text(info->sd_id, attribute, &text))
        return -1;
    return projection_values(text, object, params) ? 0 : -1;
}

int ksm_hdf_aster_get_origin(const hdfinfo *info, DatasetHeader *h) {
    std::lock_guard lock(hdf_lock());
    double latitude = 0, longitude = 0;
    RasterInfo &r = h->rasterinfo;
    if (read_point(info, "UPPERLEFT", &latitude, &longitude)) {
        // Stored in degrees for now; the set-up of the coordinate space uses the sign of y for the
        // hemisphere and converts both if it finds a UTM projection. Without an "UPPERLEFT" point
        // the header keeps its earlier values.
        r.RegistrationCoord.x = longitude;
        r.RegistrationCoord.y = latitude;
    }
    r.RegistrationCellX = 0;
    r.RegistrationCellY = 0;
    return 0;
}

// The projection family decides: none gives a local space, "Universal" goes by UTM zone, and the
// rest by projection parameters. The rotation is worked out afterwards in the same way for all
// three.
int ksm_hdf_aster_setup_cspace(const hdfinfo *info, DatasetHeader *h) {
    std::lock_guard lock(hdf_lock());
    const int32_t code = info->product_code;
    std::string core;
    read_attribute_text(info->sd_id, "coremetadata.0", &core);
    const std::string family = projection_family(core);
    if (family.empty()) {
        set_space(h, "WGS84", "LOCAL", "NATURAL", true);
    } else if (family == "Universal") {
        // For these products the zone is looked for in "level_1_carryover" instead of
        // "productmetadata.v"; the other two attributes are the second choice for both kinds.
        const bool carryover = (code >= 1506 && code <= 1509) || code == 1511 ||
                               (code >= 1513 && code <= 1528) || code == 1530;
        std::string zone_text;
        const std::vector<std::string> zones = numbered("UTMZONECODE");
        bool found =
            first_object(info, {carryover ? "level_1_carryover" : "productmetadata.v"}, zones,
                         &zone_text) ||
            first_object(info, {"productmetadata.s", "productmetadata.t"}, zones, &zone_text);
        long zone = found ? std::atol(zone_text.c_str()) : 0;
        // Zone 0 stands for no usable text, as atol also gives 0 for text that is no number. The
        // zone then follows from the longitude of the scene's centre.
        if (zone == 0) {
            double latitude = 0, longitude = 0;
            read_point(info, "SCENECENTER", &latitude, &longitude);
            zone = ksm_calc_utm_zone(longitude);
        }
        char projection[32] = "LOCAL";
        // The last argument is 0 for a corner north of the equator and 1 otherwise, a latitude of
        // exactly 0 included. The corner must still be in degrees here.
        if (ksm_utm_projection_name(projection, sizeof projection, static_cast<int>(zone),
                                    h->rasterinfo.RegistrationCoord.y > 0 ? 0 : 1) != 0)
            std::strcpy(projection, "LOCAL");
        // Must precede the conversion, which takes datum and projection from the header. With
        // "LOCAL" there is nothing to convert to, so the corner stays in degrees.
        set_space(h, "WGS84", projection, "natural", true);
        if (std::strcmp(projection, "LOCAL") != 0)
            convert_registration(h);
    } else {
        double pp[13] = {};
        std::vector<std::string> objects;
        for (const char *suffix : {"1", "2", "3N", "3B"})
            objects.push_back(std::string("PROJECTIONPARAMETERS") + suffix);
        for (int k = 4; k <= 12; ++k)
            objects.push_back("PROJECTIONPARAMETERS" + std::to_string(k));
        // Stops at the first attribute that holds any of the objects, and within it at the first
        // object. If none is found, pp stays all zero and the look-up runs with zeros.
        for (const char *a : {"productmetadata.v", "productmetadata.s", "productmetadata.t"}) {
            bool got = false;
            for (const std::string &o : objects)
                if (ksm_hdf_attr_read_proj_params(info, a, o.c_str(), pp) == 0) {
                    got = true;
                    break;
                }
            if (got)
                break;
        }
        const bool lambert = family == "Equi-Rectangular" || family == "Lambert";
        // The table follows the family: "Equi-Rectangular" and "Lambert" share one, "Polar" has
        // its own, and whatever is left goes to "obmerc_b". Outside the first, only the false
        // origin is compared.
        const char *table = lambert ? "lamcon2" : family == "Polar" ? "stereo" : "obmerc_b";
        std::string name = find_by_parameters(table, aster_lookup_parameters(pp, lambert));
        set_space(h, "WGS84", name.empty() ? "LOCAL" : name.c_str(), "NATURAL", false);
    }
    // Rotation.
    double rotation;
    if (code == HDF_PRODUCT_ASTER_L3A) {
        rotation = angle_of(info, "productmetadata.0", "MAPORIENTATIONANGLE");
    } else {
        // The scene angle is negated except for level 1A: 8.5 degrees becomes about -0.148
        // radians, or +0.148 for level 1A. When it is 0 or missing, the map angle is used with its
        // sign unchanged.
        rotation = angle_of(info, "productmetadata.0", "SCENEORIENTATIONANGLE");
        if (rotation == 0)
            rotation = angle_of(info, "productmetadata.0", "MAPORIENTATIONANGLE");
        else if (code != HDF_PRODUCT_ASTER_L1A)
            rotation = -rotation;
    }
    h->coordspace.rotation = rotation;
    return 0;
}

// Does in one call what takes two for the scenes: it reads the corner, derives zone and hemisphere
// from it, sets the space and converts the corner.
int ksm_hdf_aster_dem_setup_cspace(const hdfinfo *info, DatasetHeader *h) {
    std::lock_guard lock(hdf_lock());
    char *projection_text = nullptr, *datum = nullptr, *lon_text = nullptr, *lat_text = nullptr;
    ksm_hdf_attr_read_meta_object(info, "coremetadata.0", "projection", &projection_text, 0);
    ksm_hdf_attr_read_meta_object(info, "coremetadata.0", "Datum", &datum, 3);
    ksm_hdf_attr_read_meta_object(info, "coremetadata.0", "GRINGPOINTLONGITUDE", &lon_text, 5);
    ksm_hdf_attr_read_meta_object(info, "coremetadata.0", "GRINGPOINTLATITUDE", &lat_text, 5);
    RasterInfo &r = h->rasterinfo;
    // A missing coordinate leaves the header's earlier value in place, and the zone and hemisphere
    // below are then derived from that.
    if (lon_text)
        r.RegistrationCoord.x = std::atof(lon_text);
    if (lat_text)
        r.RegistrationCoord.y = std::atof(lat_text);
    // Has to be done while x is still a longitude in degrees; convert_registration later
    // overwrites it.
    const long zone = ksm_calc_utm_zone(r.RegistrationCoord.x);
    const bool south = !(r.RegistrationCoord.y > 0);
    char projection[32] = "LOCAL";
    // The metadata's projection text names UTM; the zone comes from the corner's longitude.
    if (projection_text && strncasecmp(projection_text, "UTM", 3) == 0)
        ksm_utm_projection_name(projection, sizeof projection, static_cast<int>(zone), south);
    // Covers the case that the naming call left the buffer empty, so that the header does not get
    // an empty projection name.
    if (!*projection)
        std::strcpy(projection, "LOCAL");
    set_space(h, "WGS84", projection, "NATURAL", true);
    r.RegistrationCellX = 0;
    r.RegistrationCellY = 0;
    if (std::strcmp(projection, "LOCAL") != 0)
        convert_registration(h);
    safe_free(projection_text);
    safe_free(datum);
    safe_free(lon_text);
    safe_free(lat_text);
    return 0;
}

// Fields missing from the metadata are not written, so the caller should clear the structure
// beforehand, as the Landsat set-up does. The return value is 0 either way.
int ksm_hdf_landsat_read_projection_params(int32_t file_id, hdf_landsat_projection *p) {
    std::lock_guard lock(hdf_lock());
    struct Field {
        const char *name;
        double *value;
        // True for values in degrees, which are stored in radians: a parallel of 45 becomes about
        // 0.785. Eastings and northings are stored as read.
        bool angle;
    };
    const Field fields[] = {{"FALSE_EASTING", &p->false_easting, false},
                            {"FALSE_NORTHING", &p->false_northing, false},
                            {"STANDARD_PARALLEL_1", &p->first_parallel, true},
                            {"STANDARD_PARALLEL_2", &p->second_parallel, true},
                            {"CENTRAL_MERIDIAN", &p->central_meridian, true},
                            {"ORIGIN_LATITUDE", &p->origin_latitude, true},
                            {"TRUE_SCALE_LATITUDE", &p->true_scale_latitude, true}};
    for (const Field &f : fields)
        if (char *v = ksm_hdf_class_read_meta_object(file_id, "LPGS_Metadata", f.name)) {
            *f.value = std::atof(v) * (f.angle ? kRadians : 1.0);
            safe_free(v);
        }
    return 0;
}

int ksm_hdf_landsat_setup_cspace(const hdfinfo *info, DatasetHeader *h) {
    std::lock_guard lock(hdf_lock());
    RasterInfo &r = h->rasterinfo;
    // Set before any check, so that the early returns leave a defined point at cell position 0.5,
    // 0.5.
    r.RegistrationCoord.x = r.RegistrationCoord.y = 0;
    r.RegistrationCellX = r.RegistrationCellY = 0.5;
    if (info->product_code != HDF_PRODUCT_L7_L1G) {
        local_space(h);
        return 0;
    }
    // Returns presence and text apart, since an absent field leads to a local space while an empty
    // one does not. The text is copied before the original is freed.
    auto field = [&](const char *name) {
        char *v = ksm_hdf_class_read_meta_object(info->file_id, "LPGS_Metadata", name);
        std::string s = v ? v : "";
        const bool present = v != nullptr;
        safe_free(v);
        return std::make_pair(present, s);
    };
    const auto x = field("PRODUCT_UL_CORNER_MAPX");
    const auto y = field("PRODUCT_UL_CORNER_MAPY");
    const auto projection = field("MAP_PROJECTION");
    const auto datum = field("REFERENCE_DATUM");
    if (x.first)
        r.RegistrationCoord.x = std::atof(x.second.c_str());
    if (y.first)
        r.RegistrationCoord.y = std::atof(y.second.c_str());
    // All four fields are needed for a map projection. A corner coordinate that was found has
    // already been stored and stays, even in the local space.
    if (!x.first || !y.first || !projection.first || !datum.first) {
        local_space(h);
        return 0;
    }
    const char *kind = projection.second.c_str();
    if (strcasecmp(kind, "UTM") == 0) {
        const auto zone = field("ZONE_NUMBER");
        const int z = std::atoi(zone.second.c_str());
        char name[32] = "";
        // The sign of the zone number gives the hemisphere and its size the zone: -33 asks for
        // zone 33 with the flag 1, and 33 for the same zone with 0.
        if (ksm_utm_projection_name(name, sizeof name, std::abs(z), z > 0 ? 0 : 1) == 0)
            set_text(&h->coordspace.projection, name);
        else
            set_text(&h->coordspace.projection, "LOCAL");
    } else if (strcasecmp(kind, "LCC") == 0 || strcasecmp(kind, "PC") == 0 ||
               strcasecmp(kind, "TM") == 0 || strcasecmp(kind, "OM") == 0 ||
               strcasecmp(kind, "PS") == 0) {
        // Cleared first, because fields absent from the metadata are left untouched by the read;
        // they count as 0 in the look-up.
        hdf_landsat_projection lp{};
        ksm_hdf_landsat_read_projection_params(info->file_id, &lp);
        ProjectionParameters p{};
        p.false_north = lp.false_northing;
        p.false_east = lp.false_easting;
        p.given = PROJ_PARAM_FALSE_NORTH | PROJ_PARAM_FALSE_EAST;
        // The default serves "LCC" and "PC", which end in the last branch below; the other kinds
        // replace it.
        const char *table = "lamcon2";
        if (strcasecmp(kind, "TM") == 0) {
            table = "tranmerc";
            p.centre_long = lp.central_meridian;
            p.centre_lat = lp.origin_latitude;
            p.given |= PROJ_PARAM_CENTRE_LONG | PROJ_PARAM_CENTRE_LAT;
        } else if (strcasecmp(kind, "OM") == 0) {
            table = "obmerc_b";
            p.centre_lat = lp.origin_latitude;
            p.given |= PROJ_PARAM_CENTRE_LAT;
        } else if (strcasecmp(kind, "PS") == 0) {
            table = "stereo";
            p.true_lat = lp.true_scale_latitude;
            // The kinds differ in what they mark as given: this one passes just the latitude of
            // true scale besides the false origin, while "LCC" and "PC" pass the meridian, the
            // origin latitude and both parallels.
            p.given |= PROJ_PARAM_TRUE_LAT;
        } else {
            p.centre_long = lp.central_meridian;
            p.first_paral = lp.first_parallel;
            p.second_paral = lp.second_parallel;
            p.centre_lat = lp.origin_latitude;
            p.given |= PROJ_PARAM_CENTRE_LONG | PROJ_PARAM_FIRST_PARAL | PROJ_PARAM_SECOND_PARAL |
                       PROJ_PARAM_CENTRE_LAT;
        }
        const std::string name = find_by_parameters(table, p);
        // The datum and units written here are provisional, as the lines after the branches
        // replace them; the projection name is what remains. A kind that matches no branch leaves
        // the header's projection as it was.
        set_space(h, "WGS84", name.empty() ? "LOCAL" : name.c_str(), "NATURAL", false);
    }
    set_text(&h->coordspace.datum, datum.second.c_str());
    set_text(&h->coordspace.units, "natural");
    h->coordspace.coordinate_type = CoordSys_EN;
    // Comes last because it depends on the final datum, projection and units together.
    h->coordspace.unit_factor = get_meter_factor_from_datum_proj(
        h->coordspace.datum, h->coordspace.projection, h->coordspace.units);
    return 0;
}

} // extern "C"
