// The buffer-description record.
#include "kestrum/engine/bufferinfo.h"

#include "kestrum/platform/memory.h"

#include <cstring>

namespace {

// Buffer descriptions are created, reset, copied and freed here. Each record owns its 32 bytes of
// words, but a copy shares its cells with the source through a reference count, and the last
// record to let go frees them. A record must have null or valid pointers before it is reset or
// copied into, because the old cells are released first.
void release_cells(BufferCells *cells) {
    if (cells && --cells->references == 0)
        safe_free(cells);
}

} // namespace

extern "C" {

int df_bufferinfo(bufferinfo *info) {
    release_cells(info->cells);
    info->cells = static_cast<BufferCells *>(malloc_or_die(sizeof(BufferCells)));
    *info->cells = BufferCells{1, 1, 0};
    if (info->words == nullptr)
        info->words = static_cast<uint16_t *>(malloc_or_die(32));
    std::memset(info->words, 0, 32);
    info->thread = _null_thread_id;
    info->word_a = 8;
    info->word_b = 1;
    info->word_c = 1;
    return 0;
}

int ea_bufferinfo(bufferinfo **info) {
    *info = static_cast<bufferinfo *>(malloc_or_die(sizeof(bufferinfo)));
    // The reset that follows releases old cells and reuses existing words, so both pointers must
    // be null in fresh memory.
    std::memset(*info, 0, sizeof(bufferinfo));
    return df_bufferinfo(*info);
}

int cp_bufferinfo(bufferinfo *destination, const bufferinfo *source) {
    if (destination == source)
        return 0;
    if (destination->words == nullptr)
        destination->words = static_cast<uint16_t *>(malloc_or_die(32));
    if (source->words)
        std::memcpy(destination->words, source->words, 32);
    destination->thread = source->thread;
    destination->word_a = source->word_a;
    destination->word_b = source->word_b;
    destination->word_c = source->word_c;
    // If both records already share these cells, a count of 2 goes to 3 here and back to 2 in the
    // release below.
    if (source->cells)
        source->cells->references += 1;
    release_cells(destination->cells);
    destination->cells = source->cells;
    return 0;
}

int ef_bufferinfo(bufferinfo *info) {
    if (info == nullptr)
        return 0;
    release_cells(info->cells);
    safe_free(info->words);
    safe_free(info);
    return 0;
}

} // extern "C"
