#pragma once
// Chained hash tables over doubly linked circular lists, and null-terminated arrays of strings.
// Tables and lists have no lock of their own.

#include <cstdint>

extern "C" {

// A list is circular with a header element; an empty list's header points to itself both ways.
struct List_Links {
    List_Links *prev;
    List_Links *next;
};

// Stands for "no element", like null.
#define LIST_NIL (reinterpret_cast<List_Links *>(-1))

void List_Init(List_Links *header);
// Links element right after destination (after the header: at the front).
void List_Insert(List_Links *element, List_Links *destination);
void List_Remove(List_Links *element);
// Removes element and inserts it after destination; nothing when they are the same.
void List_Move(List_Links *element, List_Links *destination);

// Key kinds of a hash table. A word is an intptr_t.
enum {
    HASH_STRING_KEYS = 0,   // the key is a C string, copied into the entry
    HASH_ONE_WORD_KEYS = 1, // the key is the pointer value itself
    HASH_TWO_WORD_KEYS = 2  // the key points at 2 words (n >= 2: n words), copied
};

struct Hash_Table {
    List_Links *bucket_ptr; // bucket headers; -1 once the table is deleted
    int size;               // number of buckets, a power of two >= 2
    int num_entries;
    int down_shift;
    int mask;
    int key_type;
};

struct Hash_Entry {
    List_Links links;  // in the list of its bucket
    void *client_data; // the caller's value, null when created
    union {
        void *ptr;                   // one-word keys
        intptr_t words[1];           // n-word keys (the entry holds all n)
        char name[sizeof(intptr_t)]; // string keys (the entry holds the whole string)
    } key;
};

struct Hash_Search {
    Hash_Table *table;
    int next_index;     // next bucket to visit
    List_Links *entry;  // next entry to return
    List_Links *bucket; // header of the bucket being visited
};

// Buckets: the smallest power of two >= num_buckets (16 when num_buckets <= 0), at least 2.
// Returns the number of buckets.
int Hash_InitTable(Hash_Table *table, int num_buckets, int key_type);
// key: the string, the word itself, or a pointer to the words, by the table's key kind.
Hash_Entry *Hash_FindEntry(Hash_Table *table, const void *key);
// The entry of key, created (with a null client value) when absent; *is_new (may be null) tells.
Hash_Entry *Hash_CreateEntry(Hash_Table *table, const void *key, int *is_new);
void Hash_DeleteEntry(Hash_Table *table, Hash_Entry *entry);
void Hash_DeleteTable(Hash_Table *table);
// Enumeration in bucket order; the entry just returned may be deleted before the next call.
Hash_Entry *Hash_EnumFirst(Hash_Table *table, Hash_Search *search);
Hash_Entry *Hash_EnumNext(Hash_Search *search);
// Reports the number of entries and the distribution of chain lengths through print.
void Hash_PrintStats(Hash_Table *table, void (*print)(void *client, const char *text),
                     void *client);

// A null-terminated array of heap strings.
typedef char **string_array;

// A zero-filled array of n strings and the terminator, stored in *out and returned.
string_array malloc_string_array(string_array *out, int n);
int count_string_array(char *const *array);
// Sorts the first n strings in place by their bytes (as strcmp).
void sort_string_array(string_array array, int n);
void free_string_array(string_array array);
void ksm_free_directory_list(string_array array);

void stop_core(void);

} // extern "C"
