// The dataset header of an ix-framework import: completed from the import settings, written,
// and sensor headers read.

#include "kestrum/import/import_headers.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/import/import_control.h"
#include "kestrum/import/line_protocol.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/dshdr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

using kestrum::text::set_out;

namespace {

bool is_raw(const char *text) {
    return text && strcmp(text, "RAW") == 0;
}

} // namespace

extern "C" {

int fill_dshdr_import(ImportControl *control, DatasetHeader *header, const DatasetHeader *input) {
    if (input && !header->Name && input->Name)
        header->Name = strsave(input->Name);
    header->LastUpdated = time(nullptr);
    header->DataSetType = DataSetType_KSStorage;
    CoordSpace &cs = header->coordspace;
    if (!cs.projection)
        cs.projection = strsave("RAW");
    if (!cs.datum)
        cs.datum = strsave("RAW");
    if (!is_raw(cs.datum) && cs.coordinate_type == CoordSys_None)
        cs.coordinate_type = CoordSys_EN;

    if (header->DataType == DataType_Raster) {
        RasterInfo &r = header->rasterinfo;
        if (input && coordspaces_equal(&cs, &input->coordspace)) {
            r.RegistrationCoord = input->rasterinfo.RegistrationCoord;
            r.RegistrationCellX = input->rasterinfo.RegistrationCellX;
            r.RegistrationCellY = input->rasterinfo.RegistrationCellY;
        }
        if (r.RegistrationCoord.x != 0 && r.RegistrationCoord.y != 0) {
            if (is_raw(cs.datum))
                set_out(&cs.datum, "USINT24");
            if (is_raw(cs.projection))
                set_out(&cs.projection, "LOCAL");
            if (cs.coordinate_type == CoordSys_None)
                cs.coordinate_type = CoordSys_EN;
            if (!cs.units || !*cs.units)
                set_out(&cs.units, "natural");
        }
        if (input) {
            if (r.cellinfo.Xdimension == 0 && r.cellinfo.Ydimension == 0)
                r.cellinfo = input->rasterinfo.cellinfo;
            if (!r.null_value_set && input->rasterinfo.null_value_set) {
                r.NullCellValue = input->rasterinfo.NullCellValue;
                r.null_value_set = 1;
            }
        }
        if (r.CellType < 2 || r.CellType > 9) {
            ix_error_text("ERROR: Bad cell type\n");
            return 1;
        }
        r.CellSize = celltypesize(r.CellType);
        if (!r.bandids && r.NrOfBands > 0) {
            r.bandids = static_cast<BandId *>(
                malloc_or_die(static_cast<uint32_t>(r.NrOfBands) * sizeof(BandId)));
            const RasterInfo *in = input ? &input->rasterinfo : nullptr;
            for (int32_t i = 0; i < r.NrOfBands; ++i) {
                if (control && control->bandid_filler) {
                    control->bandid_filler(r.bandids, i);
                    continue;
                }
                int32_t from = -1; // the input band that describes output band i
                if (in && in->bandids) {
                    if (in->NrOfBands == r.NrOfBands)
                        from = i;
                    else if (control && control->band_indexes && i < control->band_index_count)
                        from = control->band_indexes[i];
                    else
                        from = i;
                    if (from < 0 || from >= in->NrOfBands)
                        from = -1; // the input describes no such band
                }
                if (from >= 0) {
                    cp_bandid_noalloc(&r.bandids[i], &in->bandids[from]);
                } else {
                    char value[32];
                    snprintf(value, sizeof value, "band %d", i + 1);
                    r.bandids[i].Value = strsave(value);
                }
            }
        }
    } else if (header->DataType == DataType_Vector) {
        header->vectorinfo.Type = VecType_KSVEC;
        if (header->vectorinfo.FileFormat == VecFormat_NONE)
            header->vectorinfo.FileFormat = VecFormat_ASCII;
        header->vectorinfo.extents.TopLeftCorner = Dscoord{0, 0, 0};
        header->vectorinfo.extents.BottomRightCorner = Dscoord{1, 1, 0};
    } else {
        ix_error_text("ERROR: Only Vector & Raster datasets can be imported\n");
        return 1;
    }
    return 0;
}

int put_dshdr_import(DatasetHeader *header, const char *file_name) {
    if (ep_dshdr(header, file_name) == 0)
        return 0;
    ix_error_text("ERROR: Unable to open dshdr '%s' for writing\n", file_name ? file_name : "");
    KSS_output_error();
    return 1;
}

int get_sensor_dshdr(DatasetHeader **header, const char *name) {
    *header = nullptr;
    std::string path;
    if (name && KSM_path_is_abs(name)) {
        path = name;
    } else {
        const char *base = getenv("KESTRUM");
        if (!base || !*base) {
            ix_error_text("ERROR: Could not find sensor path '$%s/%s'\n", "KESTRUM",
                          "cameras_and_sensors/Sensors");
            return 1;
        }
        char *dir = KSM_get_kestrum_dir();
        char *file = KSM_replace_ext(name ? name : "", ".kss");
        char *joined = nullptr;
        KSM_build_filepath(&joined, dir, "cameras_and_sensors", "Sensors", file, nullptr);
        path = joined ? joined : "";
        safe_free(joined);
        safe_free(file);
        safe_free(dir);
    }
    if (eg_dshdr(header, path.c_str()) != 0 || !*header) {
        ix_error_text("ERROR: Unable to open sensor '%s'.\n", path.c_str());
        ix_error_text("Message: %s\n", KSS_error_text());
        return 1;
    }
    return 0;
}

} // extern "C"
