#pragma once
// What algorithms ask of the processing engine: opening an algorithm as a virtual dataset,
// reading its lines and the histograms gathered meanwhile, and setting look-up transforms from
// histograms. The engine registers its functions when it is loaded; until then opening fails with
// a message and the transform operations do nothing.

#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"

extern "C" {

struct VdsHandle; // an open virtual dataset of the engine

struct KssEngineServices {
    VdsHandle *(*open_alg_rgbh)(Algorithm *algorithm, char **message);
    VdsHandle *(*open_alg_tods)(Algorithm *algorithm, char **message, int, int);
    int (*read)(VdsHandle *handle, void *line, void *extra, int);
    Histogram *(*get_histograms)(VdsHandle *handle);
    void (*close)(VdsHandle **handle);
    void (*set_limits_percent)(Transform *transform, Stream *layer, double percent);
    void (*set_limits_actual)(Transform *transform, Stream *layer);
    void (*autoclip)(Transform *transform, double percent);
};

// A null table restores the stand-ins; the table is copied.
void KSS_register_engine_services(const KssEngineServices *services);

// Null with a new message in *message (freed by the caller) when the algorithm cannot be opened.
VdsHandle *vds_open_alg_rgbh(Algorithm *algorithm, char **message);
VdsHandle *vds_open_alg_tods(Algorithm *algorithm, char **message, int, int);
// 0 after reading the next line (four bytes per cell for a red-green-blue-height handle).
int vds_read(VdsHandle *handle, void *line, void *extra, int);
// The histograms gathered while reading, one per transform; owned by the handle.
Histogram *vds_get_histograms(VdsHandle *handle);
void vds_close(VdsHandle **handle);
void trans_set_limits_percent(Transform *transform, Stream *layer, double percent);
void trans_set_limits_actual(Transform *transform, Stream *layer);
void autoclip_trans(Transform *transform, double percent);

} // extern "C"
