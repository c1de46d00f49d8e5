// Camera description of a raster (block SensorInfo).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/warp_control.h"

using namespace kestrum::records;

namespace {

enum {
    SENSORINFO_MANUFACTURER = 0,
    SENSORINFO_MODEL = 1,
    SENSORINFO_LENS = 2,
    SENSORINFO_CALIBRATION = 3,
    SENSORINFO_SENSORTYPE = 4,
    SENSORINFO_PLATFORM = 5,
    SENSORINFO_FIDUCIAL = 6,
    SENSORINFO_FOCAL = 7,
    SENSORINFO_PPX = 8,
    SENSORINFO_PPY = 9,
};

const KssEnum sensor_types[] = {
    {0, "LineArray"}, {1, "MetricCamera"}, {2, "NonMetricCamera"}, {0, nullptr}};
const KssEnum platform_types[] = {
    {0, "Terrestrial"}, {1, "Aerial"}, {2, "Satellite"}, {0, nullptr}};

const KssMember sensorinfo_table[] = {
    {SENSORINFO_MANUFACTURER, "CameraManufacturer", VTYPE_STRING, nullptr},
    {SENSORINFO_MODEL, "CameraModel", VTYPE_STRING, nullptr},
    {SENSORINFO_LENS, "LensSerialNr", VTYPE_STRING, nullptr},
    {SENSORINFO_CALIBRATION, "CalibrationDate", VTYPE_DATETIME, nullptr},
    {SENSORINFO_SENSORTYPE, "SensorType", VTYPE_ENUM, sensor_types},
    {SENSORINFO_PLATFORM, "PlatformType", VTYPE_ENUM, platform_types},
    {SENSORINFO_FIDUCIAL, "FiducialInfo", VTYPE_BLOCK, nullptr},
    {SENSORINFO_FOCAL, "FocalLength", VTYPE_FLOAT, nullptr},
    {SENSORINFO_PPX, "PrinciplePointX", VTYPE_FLOAT, nullptr},
    {SENSORINFO_PPY, "PrinciplePointY", VTYPE_FLOAT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

char **sensorinfo_string_field(SensorInfo *s, int code) {
    char **fields[] = {&s->CameraManufacturer, &s->CameraModel, &s->LensSerialNr};
    return code >= 0 && code <= 2 ? fields[code] : nullptr;
}

double *double_field(SensorInfo *s, int code) {
    double *fields[] = {&s->FocalLength, &s->PrinciplePointX, &s->PrinciplePointY};
    return code >= SENSORINFO_FOCAL && code <= SENSORINFO_PPY ? fields[code - SENSORINFO_FOCAL]
                                                              : nullptr;
}

void read_sensorinfo_member(void *record, KssMemberValue *v) {
    auto *s = static_cast<SensorInfo *>(record);
    if (char **f = sensorinfo_string_field(s, v->code)) {
        take_string(f, v->v.s);
    } else if (double *d = double_field(s, v->code)) {
        *d = v->v.d;
    } else if (v->code == SENSORINFO_CALIBRATION) {
        s->CalibrationDate = v->v.t;
    } else if (v->code == SENSORINFO_SENSORTYPE) {
        s->SensorType = v->v.i;
    } else if (v->code == SENSORINFO_PLATFORM) {
        s->PlatformType = v->v.i;
    } else if (v->code == SENSORINFO_FIDUCIAL) {
        ef_fiducialinfo(s->fiducial_info);
        s->fiducial_info = nullptr;
        eg_fiducialinfo_spec(&s->fiducial_info, nullptr);
    }
}

void write_sensorinfo_members(const void *record) {
    auto *s = static_cast<SensorInfo *>(const_cast<void *>(record));
    for (int code = SENSORINFO_MANUFACTURER; code <= SENSORINFO_LENS; ++code)
        ep_line(sensorinfo_string_field(s, code), code, sensorinfo_table);
    ep_line(&s->CalibrationDate, SENSORINFO_CALIBRATION, sensorinfo_table);
    ep_line(&s->SensorType, SENSORINFO_SENSORTYPE, sensorinfo_table);
    ep_line(&s->PlatformType, SENSORINFO_PLATFORM, sensorinfo_table);
    if (s->fiducial_info != nullptr)
        ep_fiducialinfo_spec(s->fiducial_info, nullptr);
    for (int code = SENSORINFO_FOCAL; code <= SENSORINFO_PPY; ++code)
        if (*double_field(s, code) != KSS_UNSET_DOUBLE)
            ep_line(double_field(s, code), code, sensorinfo_table);
}

int copy_sensorinfo(SensorInfo *destination, const SensorInfo *source, bool update) {
    for (int code = SENSORINFO_MANUFACTURER; code <= SENSORINFO_LENS; ++code)
        take_string(sensorinfo_string_field(destination, code),
                    dup_or_empty(*sensorinfo_string_field(const_cast<SensorInfo *>(source), code)));
    destination->CalibrationDate = source->CalibrationDate;
    destination->SensorType = source->SensorType;
    destination->PlatformType = source->PlatformType;
    if (source->fiducial_info != nullptr) {
        if (destination->fiducial_info == nullptr)
            cp_fiducialinfo(&destination->fiducial_info, source->fiducial_info);
        else if (update)
            cp_fiducialinfo_update(destination->fiducial_info, source->fiducial_info);
        else
            cp_fiducialinfo_noalloc(destination->fiducial_info, source->fiducial_info);
    }
    destination->FocalLength = source->FocalLength;
    destination->PrinciplePointX = source->PrinciplePointX;
    destination->PrinciplePointY = source->PrinciplePointY;
    return 0;
}

} // namespace

extern "C" {

int ea_sensorinfo(SensorInfo **sensor) {
    *sensor = alloc_record<SensorInfo>();
    SensorInfo *s = *sensor;
    s->SensorType = Sensor_MetricCamera;
    s->PlatformType = Platform_Aerial;
    s->FocalLength = s->PrinciplePointX = s->PrinciplePointY = KSS_UNSET_DOUBLE;
    return 0;
}

int ef_sensorinfo_contents(SensorInfo *sensor) {
    if (sensor != nullptr) {
        for (int code = SENSORINFO_MANUFACTURER; code <= SENSORINFO_LENS; ++code)
            clear_string(sensorinfo_string_field(sensor, code));
        ef_fiducialinfo(sensor->fiducial_info);
        sensor->fiducial_info = nullptr;
    }
    return 0;
}

int ef_sensorinfo(SensorInfo *sensor) {
    ef_sensorinfo_contents(sensor);
    safe_free(sensor);
    return 0;
}

int eg_sensorinfo_noalloc(SensorInfo *sensor, const char *path) {
    return eg_general(sensor, path, "SensorInfo", sensorinfo_table, read_sensorinfo_member);
}

int eg_sensorinfo(SensorInfo **sensor, const char *path) {
    ea_sensorinfo(sensor);
    return eg_sensorinfo_noalloc(*sensor, path);
}

int ep_sensorinfo(SensorInfo *sensor, const char *path) {
    return ep_general(sensor, path, "SensorInfo", write_sensorinfo_members);
}

int df_metric_camera_sensorinfo(SensorInfo **sensor) {
    ea_sensorinfo(sensor);
    (*sensor)->FocalLength = 153.0;
    return 0;
}

int cp_sensorinfo_noalloc(SensorInfo *destination, const SensorInfo *source) {
    return copy_sensorinfo(destination, source, false);
}

int cp_sensorinfo_update(SensorInfo *destination, const SensorInfo *source) {
    return copy_sensorinfo(destination, source, true);
}

int cp_sensorinfo(SensorInfo **out, const SensorInfo *source) {
    if (out == nullptr)
        return 0;
    if (source == nullptr) {
        *out = nullptr;
        return 0;
    }
    *out = alloc_record<SensorInfo>();
    return cp_sensorinfo_noalloc(*out, source);
}

} // extern "C"
