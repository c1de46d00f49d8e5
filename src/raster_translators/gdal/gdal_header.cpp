// The dataset header of a file GDAL reads: size, bands and their names, cell type, null value,
// registration and cell sizes from the affine geotransform, and the datum, projection and units
// of the spatial reference, translated by EPSG code, by UTM zone, by the projection's parameters
// in the geodetic tables, or as a geographic or local system.

#include "gdal_translator.h"

#include "raster_translators/translator_common.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/translator.h"
#include "kestrum/geo/geodetic_lookups.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/numbers.h"
#include "kestrum/util/world_file.h"
#include "wavelet/wvl_geodetic.h"

#include <cstdlib>
#include <cstring>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <strings.h>

namespace gdal_translator {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

using raster_translators::set_text;

std::string band_name(GDALColorInterp interp, int band, int bands) {
    const std::string layer = "Layer " + std::to_string(band);
    switch (interp) {
    case GCI_Undefined:
        return bands > 1 ? layer : "Psuedo Layer";
    case GCI_GrayIndex:
        return bands > 1 ? layer : "Grey Layer";
    case GCI_PaletteIndex:
        return "Psuedo Layer";
    case GCI_RedBand:
    case GCI_YCbCr_YBand:
        return "Red Layer";
    case GCI_GreenBand:
    case GCI_YCbCr_CbBand:
        return "Green Layer";
    case GCI_BlueBand:
    case GCI_YCbCr_CrBand:
        return "Blue Layer";
    case GCI_AlphaBand:
        return "Alpha Layer";
    case GCI_HueBand:
        return "Hue Layer";
    case GCI_SaturationBand:
        return "Saturation Layer";
    case GCI_LightnessBand:
        return "Intensity Layer";
    case GCI_CyanBand:
        return "Cyan Layer";
    case GCI_MagentaBand:
        return "Magenta Layer";
    case GCI_YellowBand:
        return "Yellow Layer";
    case GCI_BlackBand:
        return "Black Layer";
    default:
        return "Pseudo Layer";
    }
}

struct NameRow {
    const char *gdal;
    const char *type;
};

// GDAL projection names and the geodetic tables' projection types; rows without a GDAL name
// never match.
const NameRow kProjectionNames[] = {
    {"Transverse_Mercator", "tranmerc"},
    {"Mercator_1SP", "mercator"},
    {"Lambert_Conformal_Conic_2SP", "lambert2"},
    {"Lambert_Conformal_Conic_1SP", "lambert1"},
    {"Lambert_Azimuthal_Equal_Area", "lambazea"},
    {"Albers_Conic_Equal_Area", "albersea"},
    {"Azimuthal_Equidistant", "azimuted"},
    {"Equidistant_Conic", "coniced"},
    {"Stereographic", "stereo"},
    {"Cassini_Soldner", "cassini"},
    {"Gnomonic", "gnomonic"},
    {"Miller_Cylindrical", "millercy"},
    {"Orthographic", "orthog"},
    {"Robinson", "robinson"},
    {"Sinusoidal", "sinusoid"},
    {"New_Zealand_Map_Grid", "nzmapgrd"},
    {"Transverse_Mercator_South_Orientated", "stm"},
    {"VanDergrinten", "grinten"},
    {"Modified_Polyconic", "modpol"},
    {"MollWeide", "mollweid"},
    {"PolyConic", "regpol"},
    {"Swiss_Oblique_Cyndrical", "swiss"},
    {"", "bioconco"},
    {"", "placaree"},
    {"", "winktrip"},
};

// The geodetic tables' name of a projected reference, by its parameters; empty when none.
std::string projection_by_parameters(const OGRSpatialReference &srs) {
    const char *name = srs.GetAttrValue("PROJECTION");
    if (name == nullptr || std::getenv("KESTRUM") == nullptr)
        return "";
    const char *type = nullptr;
    for (const NameRow &row : kProjectionNames)
        if (*row.gdal != '\0' && strcasecmp(row.gdal, name) == 0) {
            type = row.type;
            break;
        }
    if (type == nullptr)
        return "";
    char *projection = nullptr;
    char *units = nullptr;
    double *pci = nullptr;
    if (srs.exportToPCI(&projection, &units, &pci) != OGRERR_NONE || pci == nullptr) {
        CPLFree(projection);
        CPLFree(units);
        CPLFree(pci);
        return "";
    }
    raster_translators::ForeignProjection p;
    p.centre_long = pci[2] * kDegreesToRadians;
    p.centre_lat = pci[3] * kDegreesToRadians;
    p.first_paral = pci[4] * kDegreesToRadians;
    p.second_paral = pci[5] * kDegreesToRadians;
    p.false_east = pci[6];
    p.false_north = pci[7];
    // The PCI form gives no scale (0) for a projection defined without one, as the Lambert
    // azimuthal equal-area; the tables hold its scale of 1.
    p.scale = pci[8] != 0 ? pci[8] : 1.0;
    CPLFree(projection);
    CPLFree(units);
    CPLFree(pci);
    return raster_translators::find_projection_name(type, p);
}

// The projection and datum names the EPSG table gives the EPSG code of a reference's node
// ("PROJCS" or "GEOGCS"); false when the node has no EPSG code or the table lacks it.
bool epsg_names(const OGRSpatialReference &srs, const char *node, std::string *projection,
                std::string *datum) {
    const char *authority = srs.GetAuthorityName(node);
    const char *code = srs.GetAuthorityCode(node);
    if (authority == nullptr || code == nullptr || strcasecmp(authority, "EPSG") != 0)
        return false;
    char *p = nullptr, *d = nullptr;
    const CWVLError e = CWVLJP2FileView::GetProjectionAndDatum(std::atoi(code), &p, &d);
    const bool named = e.GetErrorNum() == 0 && p != nullptr && d != nullptr;
    if (named) {
        *projection = p;
        *datum = d;
    }
    WVLFree(p);
    WVLFree(d);
    return named;
}

// The geodetic tables' name of the datum of a reference's geographic system when the EPSG table
// knows the system's code; empty when it does not.
std::string table_datum(const OGRSpatialReference &srs) {
    std::string projection, datum;
    if (!epsg_names(srs, "GEOGCS", &projection, &datum) ||
        strcasecmp(projection.c_str(), "GEODETIC") != 0)
        return "";
    return datum;
}

// Datum, projection and units of the file's spatial reference.
void spatial_reference(GDALDataset *d, DatasetHeader *h) {
    CoordSpace &space = h->coordspace;
    std::string datum, projection, units;
    OGRSpatialReference srs;
    const char *wkt = d->GetProjectionRef();
    if (wkt != nullptr && *wkt != '\0' && srs.importFromWkt(wkt) == OGRERR_NONE) {
        srs.AutoIdentifyEPSG();
        int north = 0;
        int zone = 0;
        // A code the EPSG table lacks says nothing against the reference's own parameters: they
        // are translated as those of a reference without a code.
        if (epsg_names(srs, "PROJCS", &projection, &datum)) {
            // The table's names stand.
        } else if (srs.IsProjected() && (zone = srs.GetUTMZone(&north)) != 0) {
            char name[16];
            ksm_utm_projection_name(name, sizeof name, zone, north ? 0 : 1);
            projection = name;
            // The zone's grid on another datum than WGS84 (NAD27, NAD83) lies elsewhere on the
            // ground: the datum is the geographic system's when the tables know it.
            datum = table_datum(srs);
            if (datum.empty())
                datum = "WGS84";
        } else if (srs.IsProjected()) {
            // The tables' name before GDAL's ("WGS 84"), which the tables do not know.
            datum = table_datum(srs);
            if (datum.empty()) {
                const char *name = srs.GetAttrValue("GEOGCS");
                datum = name ? name : "";
            }
            projection = projection_by_parameters(srs);
        } else if (srs.IsGeographic()) {
            projection = "GEODETIC";
            units = "natural";
            // Latitudes and longitudes on another datum than WGS84 lie elsewhere on the ground.
            datum = table_datum(srs);
            if (datum.empty())
                datum = "WGS84";
        } else if (srs.IsLocal()) {
            projection = "LOCAL";
            datum = "WGS84";
        }
    }
    if (datum.empty())
        datum = "WGS84";
    if (projection.empty())
        projection = "LOCAL";
    if (units.empty()) {
        const char *unit = d->GetRasterBand(1)->GetUnitType();
        units = unit && std::strcmp(unit, "m") == 0    ? "meters"
                : unit && std::strcmp(unit, "ft") == 0 ? "feet"
                                                       : "natural";
    }
    set_text(&space.datum, datum);
    set_text(&space.projection, projection);
    set_text(&space.units, units);
    space.coordinate_type = CoordSys_EN;
    char *label = get_units_from_datum_proj(space.datum, space.projection, "");
    space.unit_factor = get_meter_factor_from_datum_proj(space.datum, space.projection, label);
    safe_free(label);
}

// Registration, cell sizes and rotation from the geotransform; false when it is not usable.
bool geotransform(GDALDataset *d, DatasetHeader *h) {
    double gt[6] = {0, 1, 0, 0, 0, 1};
    if (d->GetGeoTransform(gt) != CE_None)
        return false;
    RasterInfo &r = h->rasterinfo;
    if (south_up(d)) {
        // The rows are delivered north first: the first of them is the file's last.
        r.RegistrationCoord = {gt[0], gt[3] + gt[5] * d->GetRasterYSize(), 0};
        r.RegistrationCellX = r.RegistrationCellY = 0;
        r.cellinfo.Xdimension = gt[1];
        r.cellinfo.Ydimension = gt[5];
        h->coordspace.rotation = 0;
        TranslatorSetCaps(h, TRANSLATOR_CAPS_ROWS_TURNED);
        return true;
    }
    // A mirrored grid (lines running north, or cells running west, alone) is no rotation: its
    // positive cell sizes and rotation would put the image where its mirror image lies.
    if (gt[1] * gt[5] - gt[2] * gt[4] > 0)
        return false;
    double affine[6];
    affine[KSM_AFFINE_B] = gt[2];
    affine[KSM_AFFINE_D] = gt[4];
    affine[KSM_AFFINE_A] = gt[1];
    affine[KSM_AFFINE_E] = gt[5];
    affine[KSM_AFFINE_C] = gt[0];
    affine[KSM_AFFINE_F] = gt[3];
    double rotation = 0, sx = 0, sy = 0, tx = 0, ty = 0, shear = 0;
    switch (KSM_get_transform_type(affine)) {
    case KSM_TRANSFORM_ROTATE_SCALE:
        if (KSM_get_rotation(&rotation, affine) != 0 || KSM_get_cellsize_x(&sx, affine) != 0 ||
            KSM_get_cellsize_y(&sy, affine) != 0 || KSM_get_translation_x(&tx, affine) != 0 ||
            KSM_get_translation_y(&ty, affine) != 0)
            return false;
        break;
    case KSM_TRANSFORM_SHEAR:
        if (KSM_decompose_affine_transform(affine, &sx, &sy, &tx, &ty, &rotation, &shear) != 0)
            return false;
        rotation = -rotation;
        break;
    default:
        return false;
    }
    r.RegistrationCoord = {tx, ty, 0};
    r.RegistrationCellX = r.RegistrationCellY = 0;
    r.cellinfo.Xdimension = sx;
    r.cellinfo.Ydimension = sy;
    h->coordspace.rotation = rotation;
    return true;
}

void raw_space(DatasetHeader *h) {
    RasterInfo &r = h->rasterinfo;
    r.RegistrationCoord = {0, 0, 0};
    r.cellinfo.Xdimension = r.cellinfo.Ydimension = 1.0;
    r.RegistrationCellX = r.RegistrationCellY = 0;
    CoordSpace &space = h->coordspace;
    space.rotation = 0;
    set_text(&space.datum, "RAW");
    set_text(&space.projection, "RAW");
    set_text(&space.units, "meters");
    space.coordinate_type = CoordSys_RAW;
    space.unit_factor = 1;
}

int build_header(DatasetHeader *h, const char *file) {
    GDALDataset *d = open_claimed(file);
    if (d == nullptr)
        return kss_error::raster_filetype_unknown();
    struct Closer {
        GDALDataset *d;
        ~Closer() { GDALClose(GDALDataset::ToHandle(d)); }
    } closer{d};
    if (d->GetRasterCount() < 1)
        return kss_error::raster_filetype_unknown();
    raster_translators::start_translated_header(h, file);
    RasterInfo &r = h->rasterinfo;
    r.NrOfCellsPerLine = d->GetRasterXSize();
    r.NrOfLines = d->GetRasterYSize();
    h->ByteOrder = byteorder();
    set_text(&h->Version, "7.1");
    GDALRasterBand *first = d->GetRasterBand(1);
    const bool palette = d->GetRasterCount() == 1 &&
                         first->GetColorInterpretation() == GCI_PaletteIndex &&
                         first->GetColorTable() != nullptr;
    r.NrOfBands = palette ? 3 : d->GetRasterCount();
    if (geotransform(d, h))
        spatial_reference(d, h);
    else
        raw_space(h);
    if (resampling_driver(d)) {
        TranslatorSetCaps(h, TRANSLATOR_CAPS_RESAMPLE);
        ef_algorithm(h->algorithm);
        h->algorithm = nullptr;
    } else {
        TranslatorSetCaps(h, 0);
    }
    int has_null = 0;
    const double null_value = first->GetNoDataValue(&has_null);
    r.null_value_set = has_null == 1 ? 1 : 0;
    r.NullCellValue = has_null == 1 ? null_value : 0;
    r.CellType = cell_type_of(first->GetRasterDataType());
    // GDAL keeps signed bytes as bytes and says so in the image structure.
    const char *pixel_type = first->GetMetadataItem("PIXELTYPE", "IMAGE_STRUCTURE");
    if (r.CellType == CellType_Unsigned8BitInteger && pixel_type != nullptr &&
        std::strcmp(pixel_type, "SIGNEDBYTE") == 0)
        r.CellType = CellType_Signed8BitInteger;
    r.CellSize = celltypesize(r.CellType);
    safe_free(r.bandids);
    r.bandids = static_cast<BandId *>(malloc_or_die(sizeof(BandId) * size_t(r.NrOfBands + 1)));
    for (int b = 0; b < r.NrOfBands; ++b) {
        std::string name;
        if (palette)
            name = b == 0 ? "Red Layer" : b == 1 ? "Green Layer" : "Blue Layer";
        else
            name = band_name(d->GetRasterBand(b + 1)->GetColorInterpretation(), b + 1, r.NrOfBands);
        r.bandids[b].Value = strsave(name.c_str());
    }
    return 0;
}

} // namespace

bool south_up(GDALDataset *d) {
    double gt[6] = {0, 1, 0, 0, 0, -1};
    return d->GetGeoTransform(gt) == CE_None && gt[1] > 0 && gt[5] > 0 && gt[2] == 0 && gt[4] == 0;
}

int GdalTranslator::get_dataset_header(DatasetHeader *h, const char *file) {
    return build_header(h, file);
}

} // namespace gdal_translator
