// The processing engine's services as algorithms call them, with stand-ins until the engine
// registers its own.

#include "kestrum/algorithms/engine_services.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"

#include <vector>

namespace {

VdsHandle *no_open(Algorithm *, char **message) {
    if (message != nullptr)
        *message = strsave("The processing engine is not available");
    return nullptr;
}
VdsHandle *no_open_tods(Algorithm *algorithm, char **message, int, int) {
    return no_open(algorithm, message);
}
int no_read(VdsHandle *, void *, void *, int) {
    return 1;
}
Histogram *no_histograms(VdsHandle *) {
    return nullptr;
}
void no_close(VdsHandle **handle) {
    if (handle != nullptr)
        *handle = nullptr;
}
void no_limits_percent(Transform *, Stream *, double) {}
void no_limits_actual(Transform *, Stream *) {}
void no_autoclip(Transform *, double) {}

const KssEngineServices stand_ins{no_open,  no_open_tods,      no_read,          no_histograms,
                                  no_close, no_limits_percent, no_limits_actual, no_autoclip};

// Replaced whole under csect; callers take a copy.
KssEngineServices g_services = stand_ins;

KssEngineServices services() {
    kestrum::MutexGuard guard(csect);
    return g_services;
}

} // namespace

extern "C" {

void KSS_register_engine_services(const KssEngineServices *s) {
    kestrum::MutexGuard guard(csect);
    g_services = s != nullptr ? *s : stand_ins;
}

VdsHandle *vds_open_alg_rgbh(Algorithm *algorithm, char **message) {
    return services().open_alg_rgbh(algorithm, message);
}

VdsHandle *vds_open_alg_tods(Algorithm *algorithm, char **message, int a, int b) {
    // Every surface is read as a dataset for the call; each keeps its own colour mode after.
    std::vector<int32_t> modes;
    for (Surface *s = algorithm ? algorithm->surfaces : nullptr; s != nullptr; s = s->next) {
        modes.push_back(s->ColorMode);
        s->ColorMode = ColorMode_DATASET;
    }
    VdsHandle *h = services().open_alg_tods(algorithm, message, a, b);
    size_t i = 0;
    for (Surface *s = algorithm ? algorithm->surfaces : nullptr; s != nullptr; s = s->next)
        s->ColorMode = modes[i++];
    return h;
}

int vds_read(VdsHandle *handle, void *line, void *extra, int flag) {
    return services().read(handle, line, extra, flag);
}

Histogram *vds_get_histograms(VdsHandle *handle) {
    return services().get_histograms(handle);
}

void vds_close(VdsHandle **handle) {
    if (handle != nullptr && *handle != nullptr)
        services().close(handle);
}

void trans_set_limits_percent(Transform *transform, Stream *layer, double percent) {
    services().set_limits_percent(transform, layer, percent);
}

void trans_set_limits_actual(Transform *transform, Stream *layer) {
    services().set_limits_actual(transform, layer);
}

void autoclip_trans(Transform *transform, double percent) {
    services().autoclip(transform, percent);
}

} // extern "C"
