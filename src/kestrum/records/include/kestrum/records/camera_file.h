#pragma once
// Camera files (".cam"): a one-band raster dataset header that carries only sensor information.
// They are read as dataset headers (eg_dshdr).

struct SensorInfo;

extern "C" {

// Writes the sensor information as a camera file: the header writer's result.
int ep_cam_file(const SensorInfo *sensor, const char *path);

} // extern "C"
