// World files of dataset headers.

#include "kestrum/coords/world_file_header.h"
#include "space_names.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/util/world_file.h"

#include <cmath>
#include <cstring>
#include <string>

using kestrum::coords::is_raw;

namespace {

__attribute__((constructor)) void register_world_files() {
    KSS_register_world_files(KSM_add_world_file_params_to_dshdr, KSM_write_world_file_for_dshdr);
}

} // namespace

const char *ksm_world_file_image(const DatasetHeader *header) {
    if (header == nullptr)
        return nullptr;
    const char *data = header->DataFile, *name = header->Name;
    if (data == nullptr || name == nullptr)
        return data ? data : name;
    char *stem = KSM_strip_ext(name);
    const bool stem_of_name = stem != nullptr && std::strcmp(stem, data) == 0;
    safe_free(stem);
    return stem_of_name ? name : data;
}

extern "C" {

int KSM_get_affine_transform_from_dshdr(const DatasetHeader *header, double *transform) {
    if (header == nullptr || transform == nullptr)
        return kss_error::null_dataset_header();
    const CoordSpace &cs = header->coordspace;
    const CellInfo &cell = header->rasterinfo.cellinfo;
    double cx = 0.0, cy = 0.0;
    if (cs.coordinate_type == CoordSys_RAW || cs.coordinate_type == CoordSys_EN ||
        cs.coordinate_type == CoordSys_LL) {
        // A header in latitude and longitude holds its positions in radians; the world file
        // takes them in the units of its cell sizes: degrees for "GEODETIC", the projection's
        // EN form otherwise.
        const bool geodetic = cs.projection && KSS_strcasecmp(cs.projection, "GEODETIC") == 0;
        const bool ll = cs.coordinate_type == CoordSys_LL;
        Dscoord centre;
        int result = ll && !geodetic ? cvt_cell_to_nonLL_coord(header, 0.5, 0.5, &centre)
                                     : cvt_cell_to_coord(header, 0.5, 0.5, &centre);
        if (result != 0)
            return result;
        const double angle = ll && geodetic ? 180.0 / kestrum::coords::kPi : 1.0;
        cx = centre.x * angle;
        cy = centre.y * angle;
    }
    const double c = std::cos(cs.rotation), s = std::sin(cs.rotation);
    transform[KSM_AFFINE_A] = cell.Xdimension * c;
    transform[KSM_AFFINE_E] = -cell.Ydimension * c;
    transform[KSM_AFFINE_B] = -cell.Ydimension * s;
    transform[KSM_AFFINE_D] = -cell.Xdimension * s;
    transform[KSM_AFFINE_C] = cx;
    transform[KSM_AFFINE_F] = cy;
    if (KSM_get_transform_type(transform) == KSM_TRANSFORM_INVALID) {
        std::string text = std::string("Invalid affine transformation created from: ") +
                           (header->Name ? header->Name : "");
        return kss_error::internal_error(text.c_str());
    }
    return 0;
}

int KSM_add_world_file_params_to_dshdr(DatasetHeader *header, const char *world_file) {
    if (header == nullptr)
        return kss_error::null_dataset_header();
    double t[6];
    int result = KSM_get_affine_transform_from_world_file(t, world_file);
    if (result != 0)
        return result;
    CoordSpace &cs = header->coordspace;
    char *units = get_units_from_datum_proj(cs.datum, cs.projection, cs.units);
    const double factor = get_meter_factor_from_datum_proj(cs.datum, cs.projection, cs.units);
    double rotation, size_x, size_y, tx, ty;
    if ((result = KSM_get_rotation(&rotation, t)) != 0 ||
        (result = KSM_get_cellsize_x(&size_x, t)) != 0 ||
        (result = KSM_get_cellsize_y(&size_y, t)) != 0 ||
        (result = KSM_get_translation_x(&tx, t)) != 0 ||
        (result = KSM_get_translation_y(&ty, t)) != 0) {
        safe_free(units);
        return result;
    }
    safe_free(cs.units);
    cs.units = units;
    cs.unit_factor = factor;
    cs.rotation = rotation;
    RasterInfo &ri = header->rasterinfo;
    ri.cellinfo.Xdimension = size_x * factor;
    ri.cellinfo.Ydimension = size_y * factor;
    ri.RegistrationCellX = 0.5;
    ri.RegistrationCellY = 0.5;
    ri.RegistrationCoord.x = tx;
    ri.RegistrationCoord.y = ty;
    if (cs.coordinate_type == CoordSys_RAW) {
        cs.coordinate_type = CoordSys_EN;
        safe_free(cs.datum);
        cs.datum = strsave("WGS84");
        safe_free(cs.projection);
        cs.projection = strsave("LOCAL");
    }
    return 0;
}

int KSM_write_world_file_for_dshdr(DatasetHeader *header) {
    if (header == nullptr)
        return kss_error::null_dataset_header();
    const CoordSpace &cs = header->coordspace;
    if (is_raw(cs.projection) || is_raw(cs.datum) || cs.coordinate_type == CoordSys_RAW)
        return 0;
    if (header->DataSetType != DataSetType_Translated) {
        std::string text =
            std::string(header->Name ? header->Name : "") + "\nThis is not a translated dataset.";
        return kss_error::cannot_write_file(text.c_str());
    }
    double t[6];
    int result = KSM_get_affine_transform_from_dshdr(header, t);
    if (result != 0)
        return result;
    const double factor = get_meter_factor_from_datum_proj(cs.datum, cs.projection, cs.units);
    if (factor != 0.0 && factor != 1.0)
        for (int i : {KSM_AFFINE_B, KSM_AFFINE_D, KSM_AFFINE_A, KSM_AFFINE_E})
            t[i] /= factor;
    const char *image = ksm_world_file_image(header);
    const char *extensions = KSS_translator_extensions(header->rasterinfo.translator);
    std::string own;
    if (extensions == nullptr && image != nullptr) {
        char *ext = KSM_get_ext(image);
        if (ext != nullptr && std::strlen(ext) >= 4)
            own = ext;
        safe_free(ext);
        extensions = own.c_str();
    }
    return KSM_write_world_file(t, image, extensions);
}

} // extern "C"
