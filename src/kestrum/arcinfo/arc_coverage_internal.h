#pragma once
// Helpers of the in-memory coverage shared by loading, editing, saving and conversion.
#include "kestrum/arcinfo/aio.h"
#include "kestrum/arcinfo/arc_coverage.h"

#include <cstring>
#include <malloc.h>

namespace arcinfo {

// A block of at least `need` bytes: the block itself when it is large enough, else the block
// grown to twice its size or more, so that arrays grown one element at a time are copied only a
// logarithmic number of times.
inline void *grow_block(void *block, size_t need) {
    const size_t have = block ? malloc_usable_size(block) : 0;
    if (have >= need)
        return block;
    return aio_realloc_or_die(block, need > 2 * have ? need : 2 * have);
}

// Grows an element array (slot 0 unused) from `count` to `count + 1` elements; the new slot is
// zeroed.
template <class T> T *grow_elements(T *array, int count) {
    auto *a = static_cast<T *>(grow_block(array, sizeof(T) * static_cast<size_t>(count + 2)));
    memset(&a[count + 1], 0, sizeof(T));
    return a;
}

// A new element array of count + 1 zeroed slots.
template <class T> T *new_elements(int count) {
    return static_cast<T *>(aio_malloc_or_die(sizeof(T) * static_cast<size_t>(count + 1)));
}

// Copies item definitions (names duplicated) and gives each a zeroed value array of records + 1
// slots.
ArcInfoField *copy_definitions(const ArcInfoField *items, int count, int records);
// Stores the current values of the handle's items `from` (texts copied, an empty text as null)
// in slot k of the value arrays of `to`.
void store_current_values(ArcInfoField *to, const ArcInfoField *from, int count, int k);
// Grows every item's value array by one slot for record `records` (the new count), zeroed.
void grow_values(ArcInfoField *items, int count, int records);
// Frees and clears the text values of record k.
void clear_record_strings(ArcInfoField *items, int count, int k);
// Item positions from 1 in item order; the record length is the sum of the widths.
void recompute_positions(ArcInfoField *items, int count, int32_t *record_length);
// The standard AAT (7 items) or PAT (4 items) for `records` records, values all zero.
ArcInfoField *standard_items(bool pat, int records, int32_t *count, int32_t *record_length);

inline bool is_text_item(const ArcInfoField &f) {
    return f.type >= 1 && f.type <= 4;
}

} // namespace arcinfo
