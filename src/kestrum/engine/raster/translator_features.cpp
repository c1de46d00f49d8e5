// Copying and freeing the feature-query blocks through which a format describes its save
// options. Their words are copied as they are.

#include "kestrum/engine/translator.h"

#include "kestrum/platform/memory.h"

#include <cstring>

namespace {

template <class T> T *new_array(uint8_t count) {
    return count ? static_cast<T *>(malloc_or_die(sizeof(T) * count)) : nullptr;
}

char *copy_text(const char *text) {
    return text ? strsave(text) : nullptr;
}

void copy_entries(raster_feature_entry **target, const raster_feature_entry *source,
                  uint8_t count) {
    *target = source ? new_array<raster_feature_entry>(count) : nullptr;
    for (uint8_t i = 0; *target && i < count; ++i) {
        (*target)[i].word = source[i].word;
        (*target)[i].text = copy_text(source[i].text);
    }
}

void free_entries(raster_feature_entry *entries, uint8_t count) {
    for (uint8_t i = 0; entries && i < count; ++i)
        safe_free(entries[i].text);
    safe_free(entries);
}

} // namespace

extern "C" {

void cp_raster_feature_query_noalloc(raster_feature_query *target,
                                     const raster_feature_query *source) {
    if (target == nullptr || source == nullptr)
        return;
    target->word = source->word;
    std::memcpy(target->bytes, source->bytes, sizeof target->bytes);
    target->first_count = source->first ? source->first_count : 0;
    copy_entries(&target->first, source->first, target->first_count);
    target->second_count = source->second ? source->second_count : 0;
    target->second = new_array<raster_feature_option>(target->second_count);
    for (uint8_t i = 0; i < target->second_count; ++i) {
        const raster_feature_option &s = source->second[i];
        raster_feature_option &t = target->second[i];
        std::memcpy(t.words, s.words, sizeof t.words);
        t.text = copy_text(s.text);
        t.count = s.items ? s.count : 0;
        t.items = new_array<raster_feature_item>(t.count);
        for (uint8_t j = 0; j < t.count; ++j) {
            t.items[j].word = s.items[j].word;
            t.items[j].length = s.items[j].data ? s.items[j].length : 0;
            t.items[j].data = nullptr;
            if (t.items[j].length) {
                t.items[j].data = malloc_or_die(t.items[j].length);
                std::memcpy(t.items[j].data, s.items[j].data, t.items[j].length);
            }
        }
    }
    target->third_count = source->third ? source->third_count : 0;
    copy_entries(&target->third, source->third, target->third_count);
    cp_raster_feature_set_noalloc(&target->set, &source->set);
}

void ef_raster_feature_query_contents(raster_feature_query *query) {
    if (query == nullptr)
        return;
    free_entries(query->first, query->first_count);
    for (uint8_t i = 0; query->second && i < query->second_count; ++i) {
        raster_feature_option &o = query->second[i];
        safe_free(o.text);
        for (uint8_t j = 0; o.items && j < o.count; ++j)
            safe_free(o.items[j].data);
        safe_free(o.items);
    }
    safe_free(query->second);
    free_entries(query->third, query->third_count);
    ef_raster_feature_set_contents(&query->set);
    std::memset(query, 0, sizeof *query);
}

} // extern "C"
