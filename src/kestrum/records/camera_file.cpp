// Camera files: a default raster dataset header for the file, version "7.1", no data set type,
// one band, whose raster information holds a copy of the sensor information.

#include "kestrum/records/camera_file.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"

using namespace kestrum::records;

extern "C" {

int ep_cam_file(const SensorInfo *sensor, const char *path) {
    DatasetHeader *h = nullptr;
    df_raster_dshdr(&h, path, 0, 0, 1, CellType_None);
    take_string(&h->Version, strsave("7.1"));
    h->DataSetType = DataSetType_None;
    h->DataType = DataType_Raster;
    ef_sensorinfo(h->rasterinfo.sensor_info);
    cp_sensorinfo(&h->rasterinfo.sensor_info, sensor);
    int result = ep_dshdr(h, path);
    ef_dshdr(h);
    return result;
}

} // extern "C"
