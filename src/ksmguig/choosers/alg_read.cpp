// Reading an algorithm for display.
#include "ksmguig/alg_read.h"

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/lut.h"
#include "ksmguig/load_layer.h"

// Reads the algorithm at path and readies its first surface for display: an out-of-range colour
// mode becomes pseudocolour, a missing or empty lookup table name gets the mode's default, and
// each layer not turned off loads its data. Only a failed read of the algorithm returns an error;
// one without surfaces returns 0 as it was read.
int g_eg_alg_plus(Algorithm **algorithm, const char *path) {
    const int reproject = KSM_get_reproject_on_fly_pref(1);
    if (int rc = eg_algorithm(algorithm, path))
        return rc;
    Algorithm *alg = *algorithm;
    Surface *surface = alg ? alg->surfaces : nullptr;
    if (!surface)
        return 0;
    if (surface->ColorMode < ColorMode_RGB || surface->ColorMode > ColorMode_RTSHADE)
        surface->ColorMode = ColorMode_PSEUDO;
    if (!surface->LookupTable || !*surface->LookupTable) {
        safe_free(surface->LookupTable);
        const char *name = df_lut_name(surface->ColorMode);
        surface->LookupTable = name ? strsave(name) : nullptr;
    }
    if (!surface->next && !surface->streams) {
        Stream *layer = nullptr;
        if (df_stream(&layer, Stream_Pseudo) == 0)
            surface->streams = layer;
    }
    for (Stream *layer = surface->streams; layer; layer = layer->next) {
        if (layer->TurnedOff)
            continue;
        // A layer whose data cannot be loaded is turned off, so the loop goes on and the call
        // still succeeds.
        if (g_load_data_source_into_layer(alg, layer, layer->Dataset,
                                          {.this_layer_only = true,
                                           .reuse_loaded_headers = true,
                                           .reproject = reproject != 0}) != 0)
            layer->TurnedOff = 1;
    }
    alg->current_layer = surface->streams;
    return 0;
}
