// The output features a save chooses for a raster translator: copying and freeing the set that a
// dataset header and a translator's feature query carry.

#include "kestrum/platform/memory.h"
#include "kestrum/records/rasterinfo.h"

#include <cstring>

extern "C" {

void cp_raster_feature_set_noalloc(raster_feature_set *target, const raster_feature_set *source) {
    if (target == nullptr || source == nullptr)
        return;
    std::memcpy(target->words, source->words, sizeof target->words);
    target->block = nullptr;
    if (source->block != nullptr) {
        target->block = malloc_or_die(RASTER_FEATURE_BLOCK_SIZE);
        std::memcpy(target->block, source->block, sizeof(int32_t));
    }
    target->count = source->items ? source->count : 0;
    target->items = nullptr;
    if (target->count) {
        target->items = static_cast<raster_feature_quad *>(
            malloc_or_die(sizeof(raster_feature_quad) * target->count));
        std::memcpy(target->items, source->items, sizeof(raster_feature_quad) * target->count);
    }
}

void ef_raster_feature_set_contents(raster_feature_set *set) {
    if (set == nullptr)
        return;
    safe_free(set->block);
    safe_free(set->items);
    std::memset(set, 0, sizeof *set);
}

} // extern "C"
