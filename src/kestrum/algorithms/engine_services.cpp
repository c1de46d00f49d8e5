// The processing engine's services as algorithms call them.

#include "kestrum/algorithms/engine_services.h"

#include "kestrum/engine/transforms.h"
#include "kestrum/platform/threads.h"

namespace {

// Adapts the engine's functions to the signatures of the service table and keeps the table in use.
// Callers fetch a copy and call through it, so a replacement table can stand in for the engine.
// Registration and fetching share one lock.
VDataset *open_rgbh(Algorithm *algorithm, char **message) {
    return vds_open_alg_rgbh(algorithm, message);
}
VDataset *open_tods(Algorithm *algorithm, char **message) {
    return vds_open_alg_tods(algorithm, message, nullptr, nullptr);
}
int read_line(VDataset *vds, void *line) {
    // The engine takes an array of line pointers, one per band; here there is a single band.
    void *buffers[1] = {line};
    return vds_read(vds, buffers, nullptr, 0);
}
void close_vds(VDataset **vds) {
    // A null or already cleared handle is ignored.
    if (vds != nullptr && *vds != nullptr)
        vds_close(vds);
}
void limits_percent(Transform *transform, Stream *layer, double percent) {
    trans_set_limits_percent(transform, layer, percent);
}
void limits_actual(Transform *transform, Stream *layer) {
    trans_set_limits_actual(transform, layer);
}
void autoclip(Transform *transform, double percent) {
    autoclip_trans(transform, percent);
}

// The order must follow the struct's fields: the two open functions share a signature, so swapping
// them would still compile.
const KssEngineServices engine{open_rgbh, open_tods,      read_line,     vds_get_histograms,
                               close_vds, limits_percent, limits_actual, autoclip};

// Replaced whole under csect; callers take a copy.
KssEngineServices g_services = engine;

} // namespace

extern "C" {

void KSS_register_engine_services(const KssEngineServices *s) {
    kestrum::MutexGuard guard(csect);
    // Copies made earlier keep the table they were taken from.
    g_services = s != nullptr ? *s : engine;
}

KssEngineServices KSS_engine_services(void) {
    kestrum::MutexGuard guard(csect);
    return g_services;
}

} // extern "C"
