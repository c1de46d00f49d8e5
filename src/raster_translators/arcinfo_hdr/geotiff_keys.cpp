// GeoTIFF keys and georeferencing tags: read into a dataset header's coordinate space,
// registration, cell sizes and rotation, and written back from a header. Codes go through the
// tables of geotiff_tables.cpp; projections without a code through the geodetic tables.

#include "geotiff_state.h"
#include "geotiff_tables.h"

#include "raster_translators/translator_common.h"

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/geo/geodetic_lookups.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/world_file.h"

#include <geotiff/geo_tiffp.h>
#include <geotiff/geotiff.h>
#include <geotiff/geovalues.h>

#include <cmath>
#include <cstring>
#include <strings.h>

namespace arcinfo_hdr {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr int kUserDefined = 32767;

bool get_short(GTIF *g, geokey_t key, int *value) {
    unsigned short v = 0;
    if (g == nullptr || GTIFKeyGetSHORT(g, key, &v, 0, 1) != 1)
        return false;
    *value = v;
    return true;
}

bool get_double(GTIF *g, geokey_t key, double *value) {
    return g != nullptr && GTIFKeyGetDOUBLE(g, key, value, 0, 1) == 1;
}

bool same(const char *a, const char *b) {
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

using raster_translators::set_text;

std::string take_string(char *s) {
    std::string r = s ? s : "";
    safe_free(s);
    return r;
}

// The projection of a user-defined projected system, by its parameters.
std::string user_defined_projection(GTIF *g) {
    const char *type = nullptr;
    int code = 0;
    if (get_short(g, ProjCoordTransGeoKey, &code))
        type = geotiff_tables::coord_trans_type(code);
    if (type == nullptr)
        return "LOCAL";
    raster_translators::ForeignProjection p;
    get_double(g, ProjFalseEastingGeoKey, &p.false_east);
    get_double(g, ProjFalseNorthingGeoKey, &p.false_north);
    get_double(g, ProjScaleAtNatOriginGeoKey, &p.scale);
    double v = 0;
    if (get_double(g, ProjNatOriginLatGeoKey, &v) || get_double(g, ProjCenterLatGeoKey, &v))
        p.centre_lat = v * kDegreesToRadians;
    v = 0;
    if (get_double(g, ProjCenterLongGeoKey, &v) || get_double(g, ProjNatOriginLongGeoKey, &v))
        p.centre_long = v * kDegreesToRadians;
    const bool one = std::strcmp(type, "lambert1") == 0;
    const bool two = std::strcmp(type, "lamcon2") == 0 || std::strcmp(type, "albersea") == 0;
    if ((one || two) && get_double(g, ProjStdParallel1GeoKey, &v))
        p.first_paral = v * kDegreesToRadians;
    if (two && get_double(g, ProjStdParallel2GeoKey, &v))
        p.second_paral = v * kDegreesToRadians;
    const std::string name = raster_translators::find_projection_name(type, p);
    return name.empty() ? "LOCAL" : name;
}

bool set_tag_doubles(TIFF *t, uint32_t tag, uint16_t count, const double *values) {
    return TIFFSetField(t, tag, count, values) == 1;
}

// The parameters of a projection that no code names, from the definition files, as keys.
bool write_user_defined(GTIF *g, const char *projection) {
    std::string type;
    raster_translators::ForeignProjection p;
    if (!raster_translators::read_projection_definition(projection, &type, &p))
        return false;
    GTIFKeySet(g, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
    GTIFKeySet(g, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeProjected);
    GTIFKeySet(g, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, kUserDefined);
    GTIFKeySet(g, ProjectionGeoKey, TYPE_SHORT, 1, kUserDefined);
    auto set = [&](geokey_t key, double value) { GTIFKeySet(g, key, TYPE_DOUBLE, 1, value); };
    const double lat = p.centre_lat * kRadiansToDegrees, lon = p.centre_long * kRadiansToDegrees;
    const double p1 = p.first_paral * kRadiansToDegrees, p2 = p.second_paral * kRadiansToDegrees;
    auto false_origin = [&] {
        set(ProjFalseNorthingGeoKey, p.false_north);
        set(ProjFalseEastingGeoKey, p.false_east);
    };
    if (type == "tranmerc") {
        GTIFKeySet(g, ProjCoordTransGeoKey, TYPE_SHORT, 1, CT_TransverseMercator);
        false_origin();
        set(ProjScaleAtNatOriginGeoKey, p.scale);
        set(ProjCenterLongGeoKey, lon);
        set(ProjNatOriginLatGeoKey, lat);
    } else if (type == "mercator" || type == "lambazea") {
        GTIFKeySet(g, ProjCoordTransGeoKey, TYPE_SHORT, 1,
                   type == "mercator" ? CT_Mercator : CT_LambertAzimEqualArea);
        false_origin();
        set(ProjScaleAtNatOriginGeoKey, p.scale);
        set(ProjNatOriginLongGeoKey, lon);
        set(ProjNatOriginLatGeoKey, lat);
    } else if (type == "lambert1") {
        GTIFKeySet(g, ProjCoordTransGeoKey, TYPE_SHORT, 1, CT_LambertConfConic_1SP);
        false_origin();
        set(ProjScaleAtNatOriginGeoKey, p.scale);
        set(ProjCenterLongGeoKey, lon);
        // A one-parallel conic's standard parallel is its latitude of origin.
        set(ProjStdParallel1GeoKey, (p.given & PROJ_PARAM_FIRST_PARAL) ? p1 : lat);
    } else if (type == "lambert2") {
        GTIFKeySet(g, ProjCoordTransGeoKey, TYPE_SHORT, 1, CT_LambertConfConic_2SP);
        false_origin();
        set(ProjFalseOriginLatGeoKey, lat);
        set(ProjFalseOriginLongGeoKey, lon);
        set(ProjScaleAtNatOriginGeoKey, p.scale);
        set(ProjNatOriginLongGeoKey, lon);
        set(ProjStdParallel1GeoKey, p1);
        set(ProjStdParallel2GeoKey, p2);
    } else if (type == "albersea") {
        GTIFKeySet(g, ProjCoordTransGeoKey, TYPE_SHORT, 1, CT_AlbersEqualArea);
        false_origin();
        set(ProjStdParallel1GeoKey, p1);
        set(ProjStdParallel2GeoKey, p2);
        set(ProjNatOriginLatGeoKey, lat);
        set(ProjNatOriginLongGeoKey, lon);
    } else if (type == "robinson") {
        GTIFKeySet(g, ProjCoordTransGeoKey, TYPE_SHORT, 1, CT_Robinson);
        false_origin();
        set(ProjNatOriginLongGeoKey, lon);
    }
    return true;
}

} // namespace

void read_keys(GeoTiffState *s) {
    TIFF *t = s->tif;
    GTIF *g = s->gtif;
    int key_count = 0;
    if (g != nullptr)
        GTIFDirectoryInfo(g, s->key_versions, &key_count);
    if (!get_short(g, GTModelTypeGeoKey, &s->model_type))
        s->model_type = ModelTypeProjected;
    if (!get_short(g, GTRasterTypeGeoKey, &s->raster_type))
        s->raster_type = RasterPixelIsArea;
    s->have_pcs = get_short(g, ProjectedCSTypeGeoKey, &s->pcs_code);
    s->have_coord_trans = get_short(g, ProjCoordTransGeoKey, &s->coord_trans);
    s->have_gcs = get_short(g, GeographicTypeGeoKey, &s->gcs_code);

    uint16_t count = 0;
    double *values = nullptr;
    if (TIFFGetField(t, TIFFTAG_GEOPIXELSCALE, &count, &values) && count >= 2) {
        for (int i = 0; i < 3 && i < count; ++i)
            s->pixel_scale[i] = values[i];
        s->have_pixel_scale = true;
    }
    if (TIFFGetField(t, TIFFTAG_GEOTIEPOINTS, &count, &values) && count >= 6) {
        std::memcpy(s->tie_point, values, sizeof s->tie_point);
        s->have_tie_point = true;
    } else if (TIFFGetField(t, TIFFTAG_GEOTRANSMATRIX, &count, &values) && count >= 16) {
        // Raster (i, j) to model: x = m0 i + m1 j + m3, y = m4 i + m5 j + m7.
        const double affine[6] = {values[1], values[4], values[0], values[5], values[3], values[7]};
        double rotation = 0, x = 0, y = 0, sx = 0, sy = 0;
        if (KSM_get_rotation(&rotation, affine) == 0 && KSM_get_cellsize_x(&sx, affine) == 0 &&
            KSM_get_cellsize_y(&sy, affine) == 0 && KSM_get_translation_x(&x, affine) == 0 &&
            KSM_get_translation_y(&y, affine) == 0) {
            s->rotation = rotation * kRadiansToDegrees;
            s->pixel_scale[0] = sx;
            s->pixel_scale[1] = sy;
            s->tie_point[3] = x;
            s->tie_point[4] = y;
            s->have_tie_point = s->have_pixel_scale = true;
        }
    }
}

void georeference_header(GeoTiffState *s, DatasetHeader *h) {
    if (s->key_versions[1] > 1 || !s->have_tie_point)
        return;
    CoordSpace &space = h->coordspace;
    RasterInfo &r = h->rasterinfo;
    std::string projection = "RAW", datum = "RAW";
    if (s->model_type == ModelTypeProjected) {
        const geotiff_tables::PcsRow *row = s->have_pcs && s->pcs_code != kUserDefined
                                                ? geotiff_tables::pcs_by_code(s->pcs_code)
                                                : nullptr;
        if (row != nullptr) {
            projection = row->projection.empty() ? "LOCAL" : row->projection;
            datum = row->datum.empty() ? "WGS84" : row->datum;
        } else if ((!s->have_pcs || s->pcs_code == kUserDefined) && s->have_coord_trans) {
            projection = user_defined_projection(s->gtif);
            const char *d = s->have_gcs ? geotiff_tables::gcs_datum(s->gcs_code) : nullptr;
            datum = d ? d : "WGS84";
        } else if (s->have_pixel_scale) {
            projection = "LOCAL";
            datum = "WGS84";
        }
    } else if (s->model_type == ModelTypeGeographic && s->have_gcs) {
        projection = "GEODETIC";
        const char *d = geotiff_tables::gcs_datum(s->gcs_code);
        datum = d ? d : "WGS84";
    }
    if (projection == "RAW")
        return;
    set_text(&space.projection, projection);
    set_text(&space.datum, datum);
    set_text(&space.units, "natural");
    space.coordinate_type = CoordSys_EN;
    r.RegistrationCoord = {s->tie_point[3], s->tie_point[4], 0};
    r.RegistrationCellX = s->tie_point[0];
    r.RegistrationCellY = s->tie_point[1];
    if (s->raster_type == RasterPixelIsPoint) {
        // The tie point names the centre of its cell.
        r.RegistrationCellX += 0.5;
        r.RegistrationCellY += 0.5;
    }
    r.cellinfo.Xdimension = std::fabs(s->pixel_scale[0]);
    r.cellinfo.Ydimension = std::fabs(s->pixel_scale[1]);
    const std::string units =
        take_string(get_units_from_datum_proj(space.datum, space.projection, ""));
    space.unit_factor =
        get_meter_factor_from_datum_proj(space.datum, space.projection, units.c_str());
    if (space.unit_factor != 1 && space.unit_factor != 0) {
        r.cellinfo.Xdimension *= space.unit_factor;
        r.cellinfo.Ydimension *= space.unit_factor;
    }
    space.rotation = s->rotation * kDegreesToRadians;
}

int write_keys(GeoTiffState *s, DatasetHeader *h, bool georeferencing, std::string *notice) {
    notice->clear();
    TIFF *t = s->tif;
    GTIF *g = s->gtif;
    const CoordSpace &space = h->coordspace;
    const RasterInfo &r = h->rasterinfo;
    const char *projection = space.projection ? space.projection : "";
    const char *datum = space.datum ? space.datum : "";
    if (same(projection, "RAW") && same(datum, "RAW")) {
        *notice = "This algorithm has no projection or datum information. Defaulting to a "
                  "standard TIFF file.";
        return 0;
    }
    const std::string units = take_string(get_units_from_datum_proj(datum, projection, ""));
    const double factor = get_meter_factor_from_datum_proj(datum, projection, units.c_str());
    double scale[3] = {r.cellinfo.Xdimension, r.cellinfo.Ydimension, 0};
    if (factor != 0 && factor != 1) {
        scale[0] /= factor;
        scale[1] /= factor;
    }
    // A header in latitude and longitude holds its positions in radians; a file's positions are
    // in the units of its pixel scale: degrees for "GEODETIC", the projection's EN form for
    // another projection.
    Dscoord origin = r.RegistrationCoord;
    if (space.coordinate_type == CoordSys_LL && same(projection, "GEODETIC")) {
        origin.x *= kRadiansToDegrees;
        origin.y *= kRadiansToDegrees;
    } else if (space.coordinate_type == CoordSys_LL) {
        CoordSpace en = space;
        en.coordinate_type = CoordSys_EN;
        if (int rc = cvt_any_coord_to_coord(&space, &r.RegistrationCoord, &en, &origin))
            return rc;
    }
    const double tie[6] = {r.RegistrationCellX, r.RegistrationCellY, 0, origin.x, origin.y, 0};
    if (same(projection, "LOCAL")) {
        if (space.rotation != 0)
            return 0;
        const double local_scale[3] = {r.cellinfo.Xdimension, r.cellinfo.Ydimension, 0};
        set_tag_doubles(t, TIFFTAG_GEOTIEPOINTS, 6, tie);
        set_tag_doubles(t, TIFFTAG_GEOPIXELSCALE, 3, local_scale);
        GTIFWriteKeys(g);
        return 0;
    }
    if (!georeferencing) {
        *notice = "This algorithm will be saved as a standard TIFF file.\n";
        return 0;
    }
    if (same(projection, "GEODETIC")) {
        const int32_t code = geotiff_tables::gcs_code(datum);
        GTIFKeySet(g, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
        GTIFKeySet(g, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeGeographic);
        GTIFKeySet(g, GeographicTypeGeoKey, TYPE_SHORT, 1, code > 0 ? code : 6326);
    } else {
        const int32_t code = geotiff_tables::pcs_code(projection, datum);
        if (code > 0) {
            GTIFKeySet(g, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
            GTIFKeySet(g, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeProjected);
            GTIFKeySet(g, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, code);
        } else {
            const int32_t gcs = geotiff_tables::gcs_code(datum);
            if (gcs <= 0 || !write_user_defined(g, projection)) {
                // Forget what was set: the file is written without georeferencing.
                GTIFFree(s->gtif);
                s->gtif = GTIFNew(t);
                *notice = "Kestrum failed to find a matching projection/datum pair in the "
                          "GeoTIFF PCS database. Writing standard TIFF file.";
                return 0;
            }
            GTIFKeySet(g, GeographicTypeGeoKey, TYPE_SHORT, 1, gcs);
        }
    }
    if (space.rotation != 0) {
        Dscoord top_left{}, bottom_right{};
        if (space.coordinate_type >= CoordSys_RAW && space.coordinate_type <= CoordSys_LL)
            setup_extents_from_dsh(h, &top_left, &bottom_right);
        else
            top_left = {0, 0, 0};
        double affine[6];
        // The corner in its EN form, the units of the pixel scale.
        if (int rc = KSM_get_affine_transform(scale[0], scale[1], space.rotation, top_left.x,
                                              top_left.y, affine))
            return rc;
        double matrix[16] = {};
        matrix[0] = affine[KSM_AFFINE_A];
        matrix[1] = affine[KSM_AFFINE_B];
        matrix[3] = affine[KSM_AFFINE_C];
        matrix[4] = affine[KSM_AFFINE_D];
        matrix[5] = affine[KSM_AFFINE_E];
        matrix[7] = affine[KSM_AFFINE_F];
        matrix[15] = 1;
        set_tag_doubles(t, TIFFTAG_GEOTRANSMATRIX, 16, matrix);
    } else {
        set_tag_doubles(t, TIFFTAG_GEOTIEPOINTS, 6, tie);
        set_tag_doubles(t, TIFFTAG_GEOPIXELSCALE, 3, scale);
    }
    GTIFWriteKeys(s->gtif);
    return 0;
}

} // namespace arcinfo_hdr
