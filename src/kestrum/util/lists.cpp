// Chained hash tables over circular lists, and null-terminated string arrays.
#include "kestrum/util/lists.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/memory.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// -1 as "no element" is part of the list interface.
bool is_nil(const List_Links *l) {
    return l == nullptr || l == LIST_NIL; // NOLINT(performance-no-int-to-ptr)
}

// Beyond this the bucket array would pass the 32-bit allocation size; a table this large keeps
// working, only with longer chains.
constexpr int max_buckets = 1 << 26;

List_Links *const deleted_buckets = LIST_NIL; // NOLINT(performance-no-int-to-ptr)

// A table that was initialised and not deleted since.
bool has_buckets(const Hash_Table *t) {
    return t && t->bucket_ptr && t->bucket_ptr != deleted_buckets;
}

// A key that the table's functions can look up: only one-word keys may be null.
bool usable(const Hash_Table *t, const void *key) {
    return has_buckets(t) && (key || t->key_type == HASH_ONE_WORD_KEYS);
}

char *key_bytes(Hash_Entry *e) {
    return reinterpret_cast<char *>(&e->key);
}

intptr_t key_word(const void *words, int i) {
    intptr_t w;
    memcpy(&w, static_cast<const char *>(words) + i * sizeof(intptr_t), sizeof w);
    return w;
}

int32_t key_value(const Hash_Table *t, const void *key) {
    uint32_t v = 0;
    if (t->key_type == HASH_STRING_KEYS) {
        for (const char *p = static_cast<const char *>(key); *p; ++p)
            v = v * 10 +
                static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)) - 48);
    } else if (t->key_type == HASH_ONE_WORD_KEYS) {
        v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
    } else {
        for (int i = 0; i < t->key_type; ++i)
            v += static_cast<uint32_t>(key_word(key, i));
    }
    return static_cast<int32_t>(v);
}

int bucket_of(const Hash_Table *t, const void *key) {
    int32_t h =
        static_cast<int32_t>(static_cast<uint32_t>(key_value(t, key)) * 1103515245u + 12345u);
    return (h >> t->down_shift) & t->mask;
}

bool key_matches(const Hash_Table *t, Hash_Entry *e, const void *key) {
    if (t->key_type == HASH_STRING_KEYS)
        return strcmp(key_bytes(e), static_cast<const char *>(key)) == 0;
    if (t->key_type == HASH_ONE_WORD_KEYS)
        return e->key.ptr == key;
    return memcmp(key_bytes(e), key, static_cast<size_t>(t->key_type) * sizeof(intptr_t)) == 0;
}

Hash_Entry *entry_of(List_Links *l) {
    return reinterpret_cast<Hash_Entry *>(l);
}

// The key of an entry, in the form that the table's functions take.
const void *stored_key(const Hash_Table *t, Hash_Entry *e) {
    return t->key_type == HASH_ONE_WORD_KEYS ? e->key.ptr : key_bytes(e);
}

void rebuild(Hash_Table *t) {
    List_Links *old = t->bucket_ptr;
    int old_size = t->size;
    Hash_InitTable(t, old_size * 4, t->key_type);
    for (int i = 0; i < old_size; ++i) {
        List_Links *header = &old[i];
        while (header->next != header) {
            List_Links *l = header->next;
            List_Remove(l);
            List_Insert(l, &t->bucket_ptr[bucket_of(t, stored_key(t, entry_of(l)))]);
            ++t->num_entries;
        }
    }
    safe_free(old);
}

} // namespace

extern "C" {

void List_Init(List_Links *header) {
    if (is_nil(header)) {
        ksm_printf("List_Init: invalid header pointer.\n");
        return;
    }
    header->prev = header;
    header->next = header;
}

void List_Insert(List_Links *element, List_Links *destination) {
    if (is_nil(element) || is_nil(destination) || element == destination) {
        ksm_printf("List_Insert: inserting this item would create a loop.\n");
        return;
    }
    element->next = destination->next;
    element->prev = destination;
    destination->next->prev = element;
    destination->next = element;
}

void List_Remove(List_Links *element) {
    if (is_nil(element) || element->next == element) {
        ksm_printf("List_Remove: invalid item to remove.\n");
        return;
    }
    element->prev->next = element->next;
    element->next->prev = element->prev;
}

void List_Move(List_Links *element, List_Links *destination) {
    if (is_nil(element) || is_nil(destination)) {
        ksm_printf("List_Move: One of the list items is NIL.\n");
        return;
    }
    if (element == destination)
        return;
    List_Remove(element);
    List_Insert(element, destination);
}

int Hash_InitTable(Hash_Table *table, int num_buckets, int key_type) {
    if (num_buckets <= 0)
        num_buckets = 16;
    int size = 2;
    int shift = 29;
    while (size < num_buckets && size < max_buckets) {
        size <<= 1;
        --shift;
    }
    table->size = size;
    table->mask = size - 1;
    table->down_shift = shift;
    table->num_entries = 0;
    table->key_type = key_type < 0 ? HASH_STRING_KEYS : key_type;
    table->bucket_ptr = static_cast<List_Links *>(
        malloc_array_or_die(static_cast<size_t>(size), sizeof(List_Links)));
    for (int i = 0; i < size; ++i)
        List_Init(&table->bucket_ptr[i]);
    return size;
}

Hash_Entry *Hash_FindEntry(Hash_Table *table, const void *key) {
    if (!usable(table, key))
        return nullptr;
    List_Links *header = &table->bucket_ptr[bucket_of(table, key)];
    for (List_Links *l = header->next; l != header; l = l->next)
        if (key_matches(table, entry_of(l), key))
            return entry_of(l);
    return nullptr;
}

Hash_Entry *Hash_CreateEntry(Hash_Table *table, const void *key, int *is_new) {
    Hash_Entry *found = Hash_FindEntry(table, key);
    if (found || !usable(table, key)) {
        if (is_new)
            *is_new = 0;
        return found;
    }
    if (table->num_entries >= 3 * table->size && table->size < max_buckets)
        rebuild(table);
    size_t key_size = table->key_type == HASH_STRING_KEYS
                          ? strlen(static_cast<const char *>(key)) + 1
                      : table->key_type == HASH_ONE_WORD_KEYS
                          ? sizeof(void *)
                          : static_cast<size_t>(table->key_type) * sizeof(intptr_t);
    size_t bytes = offsetof(Hash_Entry, key) + std::max(key_size, sizeof(Hash_Entry::key));
    auto *e = static_cast<Hash_Entry *>(malloc_or_die(bytes));
    e->client_data = nullptr;
    if (table->key_type == HASH_ONE_WORD_KEYS)
        e->key.ptr = const_cast<void *>(key);
    else
        memcpy(key_bytes(e), key, key_size);
    List_Insert(&e->links, &table->bucket_ptr[bucket_of(table, key)]);
    ++table->num_entries;
    if (is_new)
        *is_new = 1;
    return e;
}

void Hash_DeleteEntry(Hash_Table *table, Hash_Entry *entry) {
    if (!entry)
        return;
    List_Remove(&entry->links);
    safe_free(entry);
    if (table)
        --table->num_entries;
}

void Hash_DeleteTable(Hash_Table *table) {
    if (!has_buckets(table))
        return;
    for (int i = 0; i < table->size; ++i) {
        List_Links *header = &table->bucket_ptr[i];
        while (header->next != header) {
            List_Links *l = header->next;
            List_Remove(l);
            safe_free(entry_of(l));
        }
    }
    safe_free(table->bucket_ptr);
    table->bucket_ptr = deleted_buckets;
    table->num_entries = 0;
}

Hash_Entry *Hash_EnumFirst(Hash_Table *table, Hash_Search *search) {
    search->table = table;
    search->next_index = 0;
    search->bucket = nullptr;
    search->entry = nullptr;
    return Hash_EnumNext(search);
}

Hash_Entry *Hash_EnumNext(Hash_Search *search) {
    Hash_Table *t = search->table;
    if (!has_buckets(t))
        return nullptr;
    while (search->entry == nullptr || search->entry == search->bucket) {
        if (search->next_index >= t->size)
            return nullptr;
        search->bucket = &t->bucket_ptr[search->next_index++];
        search->entry = search->bucket->next;
    }
    List_Links *l = search->entry;
    search->entry = l->next;
    return entry_of(l);
}

void Hash_PrintStats(Hash_Table *table, void (*print)(void *client, const char *text),
                     void *client) {
    if (!print || !has_buckets(table))
        return;
    int counts[10] = {0};
    int overflow = 0;
    for (int i = 0; i < table->size; ++i) {
        int n = 0;
        List_Links *header = &table->bucket_ptr[i];
        for (List_Links *l = header->next; l != header; l = l->next)
            ++n;
        if (n < 10)
            ++counts[n];
        else
            ++overflow;
    }
    char text[128];
    snprintf(text, sizeof text, "Entries in table %d number of buckets %d\n", table->num_entries,
             table->size);
    print(client, text);
    for (int k = 0; k < 10; ++k) {
        snprintf(text, sizeof text, "Number of buckets with %d entries: %d.\n", k, counts[k]);
        print(client, text);
    }
    snprintf(text, sizeof text, "Number of buckets with > 9 entries: %d.\n", overflow);
    print(client, text);
}

string_array malloc_string_array(string_array *out, int n) {
    size_t count = static_cast<size_t>(n > 0 ? n : 0) + 1;
    auto array = static_cast<string_array>(malloc_array_or_die(count, sizeof(char *)));
    for (size_t i = 0; i < count; ++i)
        array[i] = nullptr;
    if (out)
        *out = array;
    return array;
}

int count_string_array(char *const *array) {
    int n = 0;
    if (array)
        while (array[n])
            ++n;
    return n;
}

void sort_string_array(string_array array, int n) {
    // Sorting past the terminator would move it among the strings.
    n = std::min(n, count_string_array(array));
    if (n < 2)
        return;
    std::sort(array, array + n, [](const char *a, const char *b) { return strcmp(a, b) < 0; });
}

void free_string_array(string_array array) {
    if (!array)
        return;
    for (char **p = array; *p; ++p)
        safe_free(*p);
    safe_free(array);
}

void ksm_free_directory_list(string_array array) {
    free_string_array(array);
}

void stop_core(void) {}

} // extern "C"
