#pragma once
// What algorithms ask of the processing engine: opening an algorithm as a virtual dataset, reading
// its lines and the histograms gathered meanwhile, and setting look-up transforms from histograms
// (the engine's own functions). Tests replace the table with an engine of their own.

#include "kestrum/engine/vds.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"

extern "C" {

struct KssEngineServices {
    // Null with a new message in *message (freed by the caller) when it cannot be opened.
    VDataset *(*open_alg_rgbh)(Algorithm *algorithm, char **message);
    // Every surface read as a dataset; each keeps its own colour mode after.
    VDataset *(*open_alg_tods)(Algorithm *algorithm, char **message);
    // 0 after reading the next line of the one band (four bytes a cell for red-green-blue-height).
    int (*read_line)(VDataset *vds, void *line);
    // The histograms gathered while reading, one per transform; owned by the virtual dataset.
    Histogram *(*get_histograms)(VDataset *vds);
    void (*close)(VDataset **vds);
    void (*set_limits_percent)(Transform *transform, Stream *layer, double percent);
    void (*set_limits_actual)(Transform *transform, Stream *layer);
    void (*autoclip)(Transform *transform, double percent);
};

// A null table restores the engine's; the table is copied.
void KSS_register_engine_services(const KssEngineServices *services);
// The table in use, copied.
KssEngineServices KSS_engine_services(void);

} // extern "C"
