#include "kestrum/platform/memory.h"
#include "kestrum/util/lists.h"

#include "test_support.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<Hash_Entry *> enumerate(Hash_Table *t) {
    std::vector<Hash_Entry *> out;
    Hash_Search s;
    for (Hash_Entry *e = Hash_EnumFirst(t, &s); e; e = Hash_EnumNext(&s))
        out.push_back(e);
    return out;
}

TEST(HashTable, BucketCounts) {
    struct Case {
        int hint, buckets, shift;
    } cases[] = {{0, 16, 26}, {-5, 16, 26}, {16, 16, 26}, {3, 4, 28},
                 {1, 2, 29},  {2, 2, 29},   {17, 32, 25}, {100, 128, 23}};
    for (const Case &c : cases) {
        Hash_Table t;
        EXPECT_EQ(Hash_InitTable(&t, c.hint, HASH_STRING_KEYS), c.buckets) << c.hint;
        EXPECT_EQ(t.size, c.buckets);
        EXPECT_EQ(t.mask, c.buckets - 1);
        EXPECT_EQ(t.down_shift, c.shift);
        EXPECT_EQ(t.num_entries, 0);
        Hash_DeleteTable(&t);
        EXPECT_EQ(t.bucket_ptr, LIST_NIL);
    }
}

TEST(HashTable, StringKeysGrowAndStayFindable) {
    Hash_Table t;
    Hash_InitTable(&t, 16, HASH_STRING_KEYS);
    std::vector<std::string> keys;
    for (int i = 0; i < 49; ++i)
        keys.push_back("name" + std::to_string(i * 37));
    for (int i = 0; i < 48; ++i) {
        int is_new = -1;
        Hash_Entry *e = Hash_CreateEntry(&t, keys[i].c_str(), &is_new);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(is_new, 1);
        EXPECT_EQ(e->client_data, nullptr);
        e->client_data = reinterpret_cast<void *>(static_cast<intptr_t>(i + 1));
    }
    EXPECT_EQ(t.size, 16);
    Hash_CreateEntry(&t, keys[48].c_str(), nullptr)->client_data = reinterpret_cast<void *>(49);
    EXPECT_EQ(t.size, 64);
    EXPECT_EQ(t.down_shift, 24);
    EXPECT_EQ(t.num_entries, 49);
    for (int i = 0; i < 49; ++i) {
        Hash_Entry *e = Hash_FindEntry(&t, keys[i].c_str());
        ASSERT_NE(e, nullptr) << keys[i];
        EXPECT_STREQ(e->key.name, keys[i].c_str());
        EXPECT_EQ(e->client_data, reinterpret_cast<void *>(static_cast<intptr_t>(i + 1)));
    }
    // A key is copied: a caller's buffer may change afterwards.
    std::string temp = "transient";
    Hash_CreateEntry(&t, temp.c_str(), nullptr);
    temp[0] = 'X';
    EXPECT_NE(Hash_FindEntry(&t, "transient"), nullptr);

    int is_new = -1;
    Hash_Entry *again = Hash_CreateEntry(&t, keys[5].c_str(), &is_new);
    EXPECT_EQ(is_new, 0);
    EXPECT_EQ(again, Hash_FindEntry(&t, keys[5].c_str()));
    EXPECT_EQ(t.num_entries, 50);

    Hash_DeleteEntry(&t, again);
    Hash_DeleteEntry(&t, nullptr);
    EXPECT_EQ(Hash_FindEntry(&t, keys[5].c_str()), nullptr);
    EXPECT_EQ(Hash_FindEntry(&t, "absent"), nullptr);
    EXPECT_EQ(t.num_entries, 49);
    Hash_DeleteTable(&t);
}

TEST(HashTable, EnumerationVisitsEveryEntryOnceAndSurvivesDeletion) {
    Hash_Table t;
    Hash_InitTable(&t, 4, HASH_ONE_WORD_KEYS);
    EXPECT_TRUE(enumerate(&t).empty());
    std::set<intptr_t> keys;
    for (intptr_t k = 0; k < 300; ++k) {
        keys.insert(k * 4096 + 3);
        Hash_CreateEntry(&t, reinterpret_cast<void *>(k * 4096 + 3), nullptr);
    }
    std::vector<Hash_Entry *> all = enumerate(&t);
    std::set<intptr_t> seen;
    for (Hash_Entry *e : all)
        seen.insert(reinterpret_cast<intptr_t>(e->key.ptr));
    EXPECT_EQ(all.size(), 300u);
    EXPECT_EQ(seen, keys);

    // Deleting the entry just returned is allowed during an enumeration.
    Hash_Search s;
    int deleted = 0;
    for (Hash_Entry *e = Hash_EnumFirst(&t, &s); e; e = Hash_EnumNext(&s))
        if (reinterpret_cast<intptr_t>(e->key.ptr) % 3 == 0) {
            Hash_DeleteEntry(&t, e);
            ++deleted;
        }
    EXPECT_EQ(t.num_entries, 300 - deleted);
    EXPECT_EQ(enumerate(&t).size(), static_cast<size_t>(300 - deleted));
    Hash_DeleteTable(&t);
}

TEST(HashTable, MultiWordKeysCompareEveryWord) {
    Hash_Table t;
    Hash_InitTable(&t, 0, 3);
    intptr_t a[3] = {1, 2, 3}, b[3] = {3, 2, 1}, c[3] = {1, 2, 3};
    Hash_CreateEntry(&t, a, nullptr)->client_data = a;
    Hash_CreateEntry(&t, b, nullptr)->client_data = b;
    // Equal sums land in one bucket, yet the keys differ.
    EXPECT_EQ(t.num_entries, 2);
    EXPECT_EQ(Hash_FindEntry(&t, c)->client_data, a);
    a[0] = 9; // the table holds its own copy
    EXPECT_EQ(Hash_FindEntry(&t, c)->client_data, static_cast<void *>(a));
    Hash_DeleteTable(&t);

    Hash_InitTable(&t, 0, HASH_TWO_WORD_KEYS);
    intptr_t p[2] = {5, 7}, q[2] = {5, 8};
    Hash_CreateEntry(&t, p, nullptr);
    EXPECT_NE(Hash_FindEntry(&t, p), nullptr);
    EXPECT_EQ(Hash_FindEntry(&t, q), nullptr);
    Hash_DeleteTable(&t);
}

TEST(HashTable, PrintStats) {
    Hash_Table t;
    Hash_InitTable(&t, 2, HASH_ONE_WORD_KEYS);
    for (intptr_t k = 1; k <= 5; ++k)
        Hash_CreateEntry(&t, reinterpret_cast<void *>(k), nullptr);
    std::string out;
    Hash_PrintStats(
        &t, [](void *client, const char *text) { *static_cast<std::string *>(client) += text; },
        &out);
    std::map<int, int> lengths;
    for (int i = 0; i < t.size; ++i) {
        int n = 0;
        for (List_Links *l = t.bucket_ptr[i].next; l != &t.bucket_ptr[i]; l = l->next)
            ++n;
        ++lengths[n];
    }
    std::string expect = "Entries in table 5 number of buckets 2\n";
    for (int k = 0; k < 10; ++k)
        expect += "Number of buckets with " + std::to_string(k) +
                  " entries: " + std::to_string(lengths[k]) + ".\n";
    expect += "Number of buckets with > 9 entries: 0.\n";
    EXPECT_EQ(out, expect);
    Hash_DeleteTable(&t);
}

struct Item {
    List_Links links;
    int value;
};

std::vector<int> values(List_Links *header) {
    std::vector<int> out;
    for (List_Links *l = header->next; l != header; l = l->next)
        out.push_back(reinterpret_cast<Item *>(l)->value);
    // The backward links must tell the same story.
    std::vector<int> back;
    for (List_Links *l = header->prev; l != header; l = l->prev)
        back.insert(back.begin(), reinterpret_cast<Item *>(l)->value);
    EXPECT_EQ(out, back);
    return out;
}

TEST(List, InsertRemoveMoveAndMisuse) {
    List_Links header;
    List_Init(&header);
    EXPECT_EQ(header.next, &header);
    EXPECT_EQ(header.prev, &header);
    Item items[4] = {{{}, 1}, {{}, 2}, {{}, 3}, {{}, 4}};
    List_Insert(&items[0].links, &header);         // 1
    List_Insert(&items[1].links, &header);         // 2 1
    List_Insert(&items[2].links, &items[0].links); // 2 1 3
    EXPECT_EQ(values(&header), (std::vector<int>{2, 1, 3}));
    List_Move(&items[1].links, &items[2].links); // 1 3 2
    EXPECT_EQ(values(&header), (std::vector<int>{1, 3, 2}));
    List_Move(&items[1].links, &items[1].links);
    EXPECT_EQ(values(&header), (std::vector<int>{1, 3, 2}));
    List_Remove(&items[2].links);
    EXPECT_EQ(values(&header), (std::vector<int>{1, 2}));

    struct Misuse {
        std::function<void()> call;
        const char *message;
    };
    List_Links empty;
    List_Init(&empty);
    Misuse misuse[] = {
        {[&] { List_Init(nullptr); }, "List_Init: invalid header pointer.\n"},
        {[&] { List_Init(LIST_NIL); }, "List_Init: invalid header pointer.\n"},
        {[&] { List_Insert(&items[0].links, &items[0].links); },
         "List_Insert: inserting this item would create a loop.\n"},
        {[&] { List_Insert(&items[3].links, LIST_NIL); },
         "List_Insert: inserting this item would create a loop.\n"},
        {[&] { List_Remove(&empty); }, "List_Remove: invalid item to remove.\n"},
        {[&] { List_Remove(nullptr); }, "List_Remove: invalid item to remove.\n"},
        {[&] { List_Move(nullptr, &header); }, "List_Move: One of the list items is NIL.\n"},
        {[&] { List_Move(&items[0].links, LIST_NIL); },
         "List_Move: One of the list items is NIL.\n"},
    };
    for (const Misuse &m : misuse) {
        EXPECT_EQ(kestrum_test::capture_library_output(m.call), m.message);
        EXPECT_EQ(values(&header), (std::vector<int>{1, 2}));
    }
    EXPECT_EQ(empty.next, &empty);
}

TEST(StringArray, MakeCountSortFree) {
    string_array out = nullptr;
    string_array a = malloc_string_array(&out, 5);
    EXPECT_EQ(a, out);
    EXPECT_EQ(count_string_array(a), 0);
    EXPECT_EQ(count_string_array(nullptr), 0);
    const char *words[] = {"beta", "Zeta", "alpha", "\xe9t\xe9", "Beta"};
    for (int i = 0; i < 5; ++i)
        a[i] = strsave(words[i]);
    EXPECT_EQ(count_string_array(a), 5);
    sort_string_array(a, 4); // the last stays where it is
    std::vector<std::string> got(a, a + 5);
    EXPECT_EQ(got, (std::vector<std::string>{"Zeta", "alpha", "beta", "\xe9t\xe9", "Beta"}));
    // A count beyond the strings never moves the terminator.
    sort_string_array(a, 50);
    EXPECT_EQ(a[5], nullptr);
    EXPECT_STREQ(a[0], "Beta");
    EXPECT_STREQ(a[4], "\xe9t\xe9");
    free_string_array(a);
    free_string_array(nullptr);
    ksm_free_directory_list(malloc_string_array(nullptr, 0));
    stop_core();
}

} // namespace
