// The raster layer of the current image window for programs started from user menus. The entry
// travels in the started program's own environment: changing the main program's environment
// around a start would race the threads that read it.
#include "raster_layer_info.h"

#include "records.h"

#include "kestrum/records/algorithm.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr char kName[] = "KSM_RASTER_LAYER_INFO=";
constexpr int kDynamicLinkLayer = 12;

// Staged in the GUI thread; a program started from another thread may read it meanwhile.
std::mutex staged_lock;
std::string staged_entry;

} // namespace

bool layer_is_raster_source(const Stream *layer) {
    return layer && !layer->TurnedOff && layer->Type != kDynamicLinkLayer && layer->Dataset &&
           layer->Dataset[0];
}

bool raster_layer_of_window(const DestStruct *window, const char **dataset, int *band) {
    *dataset = nullptr;
    *band = 0;
    const Algorithm *a = window ? window->algorithm : nullptr;
    if (!a || !a->current_layer)
        return false;
    const Stream *taken = layer_is_raster_source(a->current_layer) ? a->current_layer : nullptr;
    for (const Surface *s = a->surfaces; s && !taken; s = s->next)
        for (const Stream *l = s->streams; l && !taken; l = l->next)
            if (layer_is_raster_source(l))
                taken = l;
    if (!taken)
        return false;
    *dataset = taken->Dataset;
    *band = 1;
    if (taken->formula.nr_args >= 1 && taken->formula.args[0].BandNumber)
        *band = std::atoi(taken->formula.args[0].BandNumber);
    return true;
}

char *raster_layer_info_text(const DestStruct *window) {
    const char *dataset = nullptr;
    int band = 0;
    if (!raster_layer_of_window(window, &dataset, &band))
        return nullptr;
    const std::string value = std::string(dataset) + '|' + std::to_string(band);
    return strdup(value.c_str());
}

void set_raster_layer_info_env(const DestStruct *window) {
    char *value = raster_layer_info_text(window);
    std::lock_guard<std::mutex> hold(staged_lock);
    staged_entry = value ? std::string(kName) + value : std::string();
    std::free(value);
}

void clear_raster_layer_info_env() {
    std::lock_guard<std::mutex> hold(staged_lock);
    staged_entry.clear();
}

std::string raster_layer_info_entry() {
    std::lock_guard<std::mutex> hold(staged_lock);
    return staged_entry;
}
