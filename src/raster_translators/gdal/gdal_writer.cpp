// Writing GeoTIFF and NITF through GDAL, with the output's georeferencing carried into the
// format where its datum and projection allow it; what cannot be carried is told in a notice,
// except in quiet runs. A NITF is compressed with JPEG 2000, which GDAL writes only by copying a
// whole image: its lines go to a temporary raster that is copied into the NITF at the close.

#include "gdal_translator.h"

#include "raster_translators/translator_common.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/engine/raster.h"
#include "kestrum/engine/translator.h"
#include "kestrum/geo/tables.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/util/world_file.h"
#include "wavelet/wvl_geodetic.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gdal_priv.h>
#include <memory>
#include <ogr_spatialref.h>
#include <strings.h>
#include <unistd.h>

namespace gdal_translator {

namespace {

constexpr double kRadiansToDegrees = 57.29577951308232;

bool nitf_holds(int32_t cell_type) {
    return cell_type == CellType_Unsigned8BitInteger ||
           cell_type == CellType_Unsigned16BitInteger || cell_type == CellType_Signed16BitInteger;
}

bool same(const char *a, const char *b) {
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

std::string trimmed(const char *text) {
    std::string s = text ? text : "";
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The zone of a UTM projection name ("NUTM5", "SUTM33": "N" or "S", "UTM", 1 to 60), else 0.
int utm_zone(const char *projection, char hemisphere) {
    if (projection == nullptr ||
        std::toupper(static_cast<unsigned char>(projection[0])) != hemisphere ||
        strncasecmp(projection + 1, "UTM", 3) != 0)
        return 0;
    const char *digits = projection + 4;
    const size_t n = std::strlen(digits);
    if (n < 1 || n > 2 || std::strspn(digits, "0123456789") != n)
        return 0;
    const int zone = std::atoi(digits);
    return zone >= 1 && zone <= 60 ? zone : 0;
}

const char *const kNoGeoreferencingTiff = "This algorithm will be saved as a TIFF file without "
                                          "georeferencing.";
const char *const kNoGeoreferencingNitf = "This algorithm will be saved as a NITF file without "
                                          "georeferencing.";

// The semi-major axis and first eccentricity of a datum's ellipsoid in the geodetic tables, and
// the ellipsoid's name when the datum table gives one; false when the tables lack the datum.
bool datum_ellipsoid(const char *datum, double *radius, double *eccentricity,
                     std::string *spheroid) {
    if (datum == nullptr || *datum == '\0' || std::strlen(datum) >= GDB_NAME_SIZE)
        return false;
    kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
    if (gdb_set_table("datum_sp") != 0 || gdb_set_name_key(datum) != 0 ||
        gdb_load("radius", "d", radius) != 0 || gdb_load("eccentricity", "d", eccentricity) != 0)
        return false;
    char name[GDB_LINE_SIZE] = "";
    if (gdb_set_table("datum") == 0 && gdb_set_name_key(datum) == 0 &&
        gdb_load("spheroid_name", "s", name) == 0)
        *spheroid = name;
    return *radius > 0 && *eccentricity >= 0 && *eccentricity < 1;
}

// The geographic system of a datum. A datum that is neither one of GDAL's well-known systems nor
// in the geodetic tables has no ellipsoid to give: it fails, as a reference on an ellipsoid of
// no size cannot be written.
OGRErr set_geographic(OGRSpatialReference *srs, const char *datum) {
    for (const char *known : {"WGS84", "WGS72", "NAD27", "NAD83"})
        if (same(datum, known))
            return srs->SetWellKnownGeogCS(known);
    double radius = 0, eccentricity = 0;
    std::string spheroid = "unknown";
    if (!datum_ellipsoid(datum, &radius, &eccentricity, &spheroid))
        return OGRERR_FAILURE;
    // GDAL's inverse flattening; 0 stands for a sphere.
    const double flattening = 1 - std::sqrt(1 - eccentricity * eccentricity);
    return srs->SetGeogCS(datum, datum, spheroid.c_str(), radius,
                          flattening > 0 ? 1 / flattening : 0);
}

// The projection's parameters from the installation's definition files; false when no file
// defines it or its type is none of those set here.
bool projection_from_files(OGRSpatialReference *srs, const char *projection) {
    std::string type;
    raster_translators::ForeignProjection p;
    if (!raster_translators::read_projection_definition(projection, &type, &p))
        return false;
    const double lat = p.centre_lat * kRadiansToDegrees, lon = p.centre_long * kRadiansToDegrees;
    const double p1 = p.first_paral * kRadiansToDegrees, p2 = p.second_paral * kRadiansToDegrees;
    if (type == "tranmerc")
        srs->SetTM(lat, lon, p.scale, p.false_east, p.false_north);
    else if (type == "mercator")
        srs->SetMercator(lat, lon, p.scale, p.false_east, p.false_north);
    else if (type == "lambert1")
        srs->SetLCC1SP(lat, lon, p.scale, p.false_east, p.false_north);
    else if (type == "lambert2")
        srs->SetLCC(p1, p2, lat, lon, p.false_east, p.false_north);
    else if (type == "lambazea")
        srs->SetLAEA(lat, lon, p.false_east, p.false_north);
    else if (type == "albersea")
        srs->SetACEA(p1, p2, lat, lon, p.false_east, p.false_north);
    else if (type == "robinson")
        srs->SetRobinson(lon, p.false_east, p.false_north);
    else
        return false;
    return true;
}

const char *const kNoInformation = "This algorithm has no datum or projection information";

// The GeoTIFF's spatial reference; *message tells why it is not carried.
void tiff_reference(const DatasetHeader *h, OGRSpatialReference *srs, std::string *message) {
    const char *projection = h->coordspace.projection ? h->coordspace.projection : "";
    const char *datum = h->coordspace.datum ? h->coordspace.datum : "";
    bool local = false;
    OGRErr rc = OGRERR_NONE;
    if (same(projection, "GEODETIC")) {
        // A geographic system: nothing to project.
    } else if (int zone = utm_zone(projection, 'N')) {
        srs->SetUTM(zone, TRUE);
    } else if (int south = utm_zone(projection, 'S')) {
        srs->SetUTM(south, FALSE);
    } else if (same(projection, "LOCAL")) {
        local = true;
        rc = srs->SetLocalCS("LOCAL");
    } else {
        int code = 0;
        if (CWVLJP2FileView::GetEPSGCode(projection, datum, &code).GetErrorNum() == 0) {
            if (srs->importFromEPSG(code) != OGRERR_NONE) {
                *message = std::string(kNoInformation) + "\n" + kNoGeoreferencingTiff;
                return;
            }
            return;
        }
        // Eastings and northings of a projection without parameters are no geographic system.
        if (!projection_from_files(srs, projection))
            rc = OGRERR_FAILURE;
    }
    if (!local && rc == OGRERR_NONE)
        rc = set_geographic(srs, datum);
    // A reference that could not be completed is not written.
    if (rc != OGRERR_NONE)
        srs->Clear();
    if (same(projection, "RAW") || same(datum, "RAW"))
        *message = std::string(kNoInformation) + "\n" + kNoGeoreferencingTiff;
    else if (rc != OGRERR_NONE)
        *message = kNoGeoreferencingTiff;
}

// Degrees as "%2d%2d%2d%c" (latitude) or "%3d%2d%2d%c" (longitude).
std::string dms(double value, bool latitude) {
    if (latitude && std::fabs(value) > 90)
        value = std::asin(std::sin(value / kRadiansToDegrees)) * kRadiansToDegrees;
    // A longitude of many turns loses its turns at once: subtracting 360 at a time would never
    // move a value whose last digit is worth more than 360.
    if (!latitude)
        value = std::fmod(value, 360.0);
    if (!latitude)
        while (value > 180)
            value -= 360;
    if (!latitude)
        while (value < -180)
            value += 360;
    const double v = std::fabs(value);
    int d = int(v);
    int m = int((v - d) * 60);
    int s = int(((v - d) * 60 - m) * 60 + 0.5);
    if (s >= 60) {
        s = 0;
        if (++m >= 60) {
            m = 0;
            ++d;
        }
    }
    const char hemisphere = latitude ? (value < 0 ? 'S' : 'N') : (value < 0 ? 'W' : 'E');
    char text[16];
    std::snprintf(text, sizeof text, latitude ? "%2d%2d%2d%c" : "%3d%2d%2d%c", d, m, s, hemisphere);
    return text;
}

// The coordinate of a cell in the units of the header's cell sizes: degrees for "GEODETIC",
// eastings and northings for a projection, also for a header in latitude and longitude, which
// holds its positions in radians.
int en_form_of_cell(const DatasetHeader *h, double cell_x, double cell_y, Dscoord *c) {
    const char *projection = h->coordspace.projection ? h->coordspace.projection : "";
    if (h->coordspace.coordinate_type != CoordSys_LL || !same(projection, "GEODETIC"))
        return cvt_cell_to_nonLL_coord(h, cell_x, cell_y, c);
    const int rc = cvt_cell_to_coord(h, cell_x, cell_y, c);
    c->x *= kRadiansToDegrees;
    c->y *= kRadiansToDegrees;
    return rc;
}

// The NITF's corner coordinates as creation options; *message tells why they are not carried.
// Without `georeferencing` (the program's "NITFSaveGeo" choice) none are.
void nitf_corners(DatasetHeader *h, bool georeferencing, std::vector<std::string> *options,
                  std::string *message) {
    if (!georeferencing) {
        *message = kNoGeoreferencingNitf;
        return;
    }
    const RasterInfo &r = h->rasterinfo;
    const double cells = r.NrOfCellsPerLine, lines = r.NrOfLines;
    const double at[4][2] = {
        {0.5, 0.5}, {cells - 0.5, 0.5}, {cells - 0.5, lines - 0.5}, {0.5, lines - 0.5}};
    Dscoord corner[4];
    for (int i = 0; i < 4; ++i)
        if (en_form_of_cell(h, at[i][0], at[i][1], &corner[i]) != 0) {
            *message = std::string(KSS_error_text()) + "\n" + kNoGeoreferencingNitf;
            return;
        }
    const std::string outside =
        "The image corners do not fit the NITF's corner coordinate fields.\n" +
        std::string(kNoGeoreferencingNitf);
    for (const Dscoord &c : corner)
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) {
            *message = outside;
            return;
        }
    const char *projection = h->coordspace.projection ? h->coordspace.projection : "";
    const char *datum = h->coordspace.datum ? h->coordspace.datum : "";
    const std::string unsupported =
        "NITF translator will only output georeferencing information when input datum is WGS84 "
        "and input projection is either UTM or GEODETIC.\n" +
        std::string(kNoGeoreferencingNitf);
    if (same(projection, "RAW") || same(datum, "RAW")) {
        *message = std::string(kNoInformation) + "\n" + kNoGeoreferencingNitf;
        return;
    }
    if (!same(datum, "WGS84") && !same(datum, "GDA94")) {
        *message = unsupported;
        return;
    }
    std::string igeolo, icords;
    const int north = utm_zone(projection, 'N'), south = utm_zone(projection, 'S');
    if (same(projection, "GEODETIC")) {
        icords = "G";
        for (const Dscoord &c : corner)
            igeolo += dms(c.y, true) + dms(c.x, false);
    } else if (north || south) {
        icords = north ? "N" : "S";
        for (const Dscoord &c : corner) {
            // Six digits of eastings and seven of northings.
            const double e = std::trunc(c.x + 0.5), n = std::trunc(c.y + 0.5);
            if (!(e >= 0 && e <= 999999 && n >= 0 && n <= 9999999)) {
                *message = outside;
                return;
            }
            char text[32];
            std::snprintf(text, sizeof text, "%2d%6d%7d", north ? north : south, int(e), int(n));
            igeolo += text;
        }
    } else {
        *message = unsupported;
        return;
    }
    options->push_back("ICORDS=" + icords);
    options->push_back("IGEOLO=" + igeolo);
}

std::vector<const char *> option_list(const std::vector<std::string> &options) {
    std::vector<const char *> list;
    for (const std::string &o : options)
        list.push_back(o.c_str());
    list.push_back(nullptr);
    return list;
}

int open_write(RasterHandle *h, DatasetHeader *header) {
    const RasterTranslator *t = h ? h->translator : nullptr;
    const std::string description = trimmed(t ? t->description : nullptr);
    if (header == nullptr || (description != kGeoTiff && description != kNitf))
        return kss_error::raster_error("Null pointer passed to GDAL TranslatorOpenDatasetWrite.");
    const bool nitf = description == kNitf;
    set_up();
    const char *name = header->Name ? header->Name : "";
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName(nitf ? "NITF" : "GTiff");
    const char *can_create = driver ? driver->GetMetadataItem(GDAL_DCAP_CREATE) : nullptr;
    if (can_create == nullptr || !same(can_create, "YES"))
        return kss_error::cannot_write_file(name);
    // The state goes into the handle only when the output is open.
    auto state = std::make_unique<CKSMGDALDataset>();
    CKSMGDALDataset *s = state.get();
    s->byte_order = header->ByteOrder;
    s->band_order = nitf ? 0 : 1;
    const raster_feature_set &features = header->rasterinfo.feature_set;
    const GDALDataType type = gdal_type(header->rasterinfo.CellType);
    int bands = 0;
    std::string irep;
    switch (features.words[4]) {
    case 1:
        bands = 3;
        s->write_mode = kBandByBand;
        irep = "RGB";
        break;
    case 2:
        if (!nitf) {
            bands = 1;
            s->write_mode = kBandByBand;
            irep = "MONO";
        }
        break;
    case 3:
        bands = h->nr_bands;
        s->write_mode = kBandsInOrder;
        irep = "MULTI";
        break;
    case 4:
        bands = 1;
        s->write_mode = kAllBands;
        irep = "MONO";
        break;
    default:
        break;
    }
    if (bands <= 0)
        return kss_error::raster_error(
            "GDAL translator only supports output to Greyscale, RGB or Multiband images.");
    // Red, green and blue are the first three of the lines handed over: with fewer there is no
    // colour to write.
    if (features.words[4] == 1 && h->nr_bands < 3)
        return kss_error::raster_error("GDAL translator needs three bands for an RGB image.");
    std::vector<std::string> options;
    std::vector<GDALColorInterp> interp(size_t(bands), GCI_GrayIndex);
    std::string message;
    OGRSpatialReference srs;
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (nitf) {
        const int ratio = features.words[0];
        const double target = std::max(0.0, 100.0 - 100.0 / (ratio > 0 ? ratio : 1));
        char text[64];
        std::snprintf(text, sizeof text, "TARGET=%f", target);
        const uint8_t profile = static_cast<uint8_t>(features.words[8] & 0xFF);
        options.push_back(text);
        // GDAL's NITF driver asks its JPEG 2000 coder for reversible coding through this profile.
        options.push_back(ratio <= 1 ? "PROFILE=NPJE_NUMERICALLY_LOSSLESS"
                                     : std::string("PROFILE=") + (profile == 0 ? "EPJE" : "NPJE"));
        options.push_back("IC=C8");
        options.push_back("IREP=" + irep);
        if (ratio <= 1) {
            options.push_back("QUALITY=100");
            options.push_back("REVERSIBLE=YES");
        }
        if (features.words[4] == 1) {
            // The driver copies the bands' representations from this list, not from the colour
            // interpretation of the raster it copies.
            if (s->byte_order == 1)
                interp = {GCI_RedBand, GCI_GreenBand, GCI_BlueBand};
            else if (s->byte_order == 2)
                interp = {GCI_BlueBand, GCI_GreenBand, GCI_RedBand};
            else
                return kss_error::raster_error("Error writing to file, unknown byte order");
            options.push_back(s->byte_order == 1 ? "IREPBAND=R,G,B" : "IREPBAND=B,G,R");
        }
        nitf_corners(header, h->write_options.no_nitf_georeferencing == 0, &options, &message);
    } else {
        options.push_back("IREP=" + irep);
        // Signed bytes are GDAL bytes marked as signed (the TIFF's sample format).
        if (header->rasterinfo.CellType == CellType_Signed8BitInteger)
            options.push_back("PIXELTYPE=SIGNEDBYTE");
        if ((features.words[8] & 0xFF) == 1)
            options.push_back("COMPRESS=LZW");
        tiff_reference(header, &srs, &message);
    }
    raster_translators::notify(message, kModuleFailure);
    QuietErrors quiet;
    CPLErrorReset();
    if (nitf) {
        // The JPEG 2000 coding holds unsigned bytes and 16-bit integers; any other cells fail
        // only when the image is copied into the NITF, after every line, or (signed bytes) come
        // back as unsigned ones.
        if (!nitf_holds(header->rasterinfo.CellType))
            return kss_error::cannot_write_file(name);
        // The lines go to an uncompressed temporary raster in the private temporary directory.
        char *dir = KSM_get_private_temp_dir();
        if (dir == nullptr)
            return kss_error::cannot_write_file(name);
        std::string path = std::string(dir) + "/nitfXXXXXX";
        safe_free(dir);
        const int fd = mkstemp(path.data());
        if (fd < 0)
            return kss_error::cannot_write_file(name);
        close(fd);
        s->temporary = path;
        s->nitf_name = name;
        s->nitf_options = options;
        driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        s->dataset =
            driver ? driver->Create(path.c_str(), h->nr_cells, h->nr_lines, bands, type, nullptr)
                   : nullptr;
    } else {
        const std::vector<const char *> list = option_list(options);
        s->dataset = driver->Create(name, h->nr_cells, h->nr_lines, bands, type,
                                    const_cast<char **>(list.data()));
    }
    if (s->dataset == nullptr)
        return kss_error::cannot_write_file(name);
    if (nitf) {
        for (int b = 0; b < bands; ++b)
            if (s->dataset->GetRasterBand(b + 1)->SetColorInterpretation(interp[size_t(b)]) !=
                CE_None)
                return kss_error::raster_error("Error setting color interpretation");
        h->translator_data = state.release();
        return 0;
    }
    // The geotransform of the top-left corner of the first cell, with the header's cell sizes
    // and rotation.
    const RasterInfo &r = header->rasterinfo;
    Dscoord corner{};
    double affine[6] = {};
    if (en_form_of_cell(header, 0, 0, &corner) == 0 &&
        KSM_get_affine_transform(r.cellinfo.Xdimension, r.cellinfo.Ydimension,
                                 header->coordspace.rotation, corner.x, corner.y, affine) == 0) {
        double gt[6] = {affine[KSM_AFFINE_C], affine[KSM_AFFINE_A], affine[KSM_AFFINE_B],
                        affine[KSM_AFFINE_F], affine[KSM_AFFINE_D], affine[KSM_AFFINE_E]};
        s->dataset->SetGeoTransform(gt);
    }
    char *wkt = nullptr;
    if (!srs.IsEmpty() && srs.exportToWkt(&wkt) == OGRERR_NONE && wkt != nullptr)
        s->dataset->SetProjection(wkt);
    CPLFree(wkt);
    h->translator_data = state.release();
    return 0;
}

int write_lines(RasterHandle *h, void **buffers, int32_t count) {
    auto *s = static_cast<CKSMGDALDataset *>(h->translator_data);
    if (s == nullptr || s->dataset == nullptr)
        return kss_error::raster_error("NULL pointer to GDAL handle in dataset structure.");
    GDALDataset *d = s->dataset;
    const int bands = d->GetRasterCount();
    const GDALDataType type = d->GetRasterBand(1)->GetRasterDataType();
    QuietErrors quiet;
    CPLErrorReset();
    auto write_band = [&](int band, void *buffer) {
        return d->GetRasterBand(band)->RasterIO(GF_Write, h->first_cell_nr, s->line_index,
                                                h->nr_cells, count, buffer, h->nr_cells, count,
                                                type, 0, 0, nullptr) == CE_None;
    };
    bool ok = true;
    if (s->write_mode == kAllBands) {
        ok = d->RasterIO(GF_Write, h->first_cell_nr, s->line_index, h->nr_cells, count, buffers[0],
                         h->nr_cells, count, type, bands, nullptr, 0, 0, 0, nullptr) == CE_None;
    } else {
        for (int k = 1; k <= bands && ok; ++k) {
            const int buffer = s->write_mode == kBandsInOrder || s->band_order ? k - 1 : bands - k;
            if (buffer >= h->nr_bands)
                return kss_error::raster_error("The output has more bands than the lines written.");
            ok = write_band(k, buffers[buffer]);
        }
    }
    // A block written out of the cache meanwhile fails without failing the call that wrote it.
    if (!ok || CPLGetLastErrorType() == CE_Failure)
        return kss_error::raster_error(last_gdal_error().c_str());
    s->line_index += count;
    return 0;
}

// Copies the temporary raster into the NITF; no NITF is left when it fails.
int finish_nitf(CKSMGDALDataset *s) {
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("NITF");
    const std::vector<const char *> list = option_list(s->nitf_options);
    QuietErrors quiet;
    CPLErrorReset();
    GDALDataset *out = driver
                           ? driver->CreateCopy(s->nitf_name.c_str(), s->dataset, FALSE,
                                                const_cast<char **>(list.data()), nullptr, nullptr)
                           : nullptr;
    bool ok = out != nullptr;
    if (out != nullptr) {
        CPLErrorReset();
        GDALClose(GDALDataset::ToHandle(out));
        ok = CPLGetLastErrorType() != CE_Failure;
    }
    if (!ok) {
        // Only a plain file goes: never a device, a pipe or a link written through.
        remove_partial_output(s->nitf_name.c_str());
        return kss_error::cannot_write_file(s->nitf_name.c_str());
    }
    return 0;
}

} // namespace

int GdalTranslator::open_dataset_write(RasterHandle *h, DatasetHeader *header) {
    return open_write(h, header);
}

int GdalTranslator::write_lines(RasterHandle *h, void **buffers, int32_t count) {
    return gdal_translator::write_lines(h, buffers, count);
}

int GdalTranslator::close_dataset(RasterHandle *h) {
    std::unique_ptr<CKSMGDALDataset> s(static_cast<CKSMGDALDataset *>(h->translator_data));
    h->translator_data = nullptr;
    if (s == nullptr)
        return 0;
    int rc = 0;
    if (!s->nitf_name.empty() && s->dataset != nullptr) {
        s->dataset->FlushCache();
        rc = finish_nitf(s.get());
    }
    if (s->dataset != nullptr) {
        QuietErrors quiet;
        CPLErrorReset();
        GDALClose(GDALDataset::ToHandle(s->dataset));
        const bool closed = CPLGetLastErrorType() != CE_Failure;
        s->dataset = nullptr;
        if (!closed && rc == 0 && s->nitf_name.empty())
            rc = kss_error::cannot_write_file(h->file_name ? h->file_name : "");
    }
    return rc;
}

} // namespace gdal_translator
