// The batch job's memory pool, its values and its variables.
#include "be_values.h"

#include "be_lexer.h"
#include "be_objects.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/system_info.h"
#include "kestrum/platform/text.h"
#include "kestrum/platform/threads.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// The pool's blocks: an open-addressing set of pointers (linear probing, tombstones), so that
// recording and forgetting a block allocate nothing in the common case.
class BlockSet {
  public:
    // The set owns just its slot table. The blocks themselves are freed by be_free_all, which
    // walks them with each() before it deletes the set.
    ~BlockSet() { delete[] slots_; }
    size_t size() const { return count_; }
    // p must be new to the set and neither null nor the tombstone value. No duplicate is looked
    // for, so a pointer inserted twice would take two slots and be counted twice.
    void insert(void *p) {
        // used_ counts live slots and tombstones together and is held to half of cap_ at most.
        // That leaves null slots in the table, without which the probes in erase and count could
        // run round forever.
        if ((used_ + 1) * 2 > cap_)
            grow();
        size_t i = slot_of(p);
        while (slots_[i] != nullptr && slots_[i] != tomb())
            i = (i + 1) & (cap_ - 1);
        // A reused tombstone is already part of used_, so the counter rises only when a null slot
        // is filled.
        if (slots_[i] == nullptr)
            used_++;
        slots_[i] = p;
        count_++;
    }
    bool erase(void *p) {
        if (!cap_)
            return false;
        for (size_t i = slot_of(p);; i = (i + 1) & (cap_ - 1)) {
            if (slots_[i] == nullptr)
                return false;
            if (slots_[i] == p) {
                // A null here would cut the probe chain, and a pointer that had been pushed past
                // this slot could no longer be found. used_ stays as it is until grow() rebuilds
                // the table.
                slots_[i] = tomb();
                count_--;
                return true;
            }
        }
    }
    bool count(void *p) const {
        if (!cap_)
            return false;
        for (size_t i = slot_of(p);; i = (i + 1) & (cap_ - 1)) {
            if (slots_[i] == nullptr)
                return false;
            if (slots_[i] == p)
                return true;
        }
    }
    // f must not insert into the set, as a grow() would replace the table under the loop. It may
    // free the block it is given: only the pointer's value is kept here.
    template <typename F> void each(F f) const {
        for (size_t i = 0; i < cap_; i++)
            if (slots_[i] != nullptr && slots_[i] != tomb())
                f(slots_[i]);
    }

  private:
    // malloc returns aligned addresses, so 1 cannot be the address of a block.
    static void *tomb() { return reinterpret_cast<void *>(1); }
    size_t slot_of(void *p) const {
        // The low four bits of a 16-byte aligned address are zero and are dropped before the
        // multiplication spreads the rest. The mask needs cap_ to be a power of two, which
        // starting at 1024 and doubling keeps.
        return (reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & (cap_ - 1);
    }
    // With cap_ at 1024 and 512 slots used, the next insert comes here. If 200 blocks are live,
    // 201 * 4 = 804 fits and the table is rebuilt at 1024; if 300 are, 301 * 4 = 1204 does not and
    // it becomes 2048.
    void grow() {
        void **old = slots_;
        const size_t old_cap = cap_;
        // Grow only when the live blocks need it; otherwise rebuild to drop the tombstones.
        cap_ = cap_ == 0 ? 1024 : (count_ + 1) * 4 > cap_ ? cap_ * 2 : cap_;
        slots_ = new void *[cap_]();
        // insert() counts the entries again as they move over. The new table ends up at most a
        // quarter full, so these inserts do not call grow() in turn.
        used_ = count_ = 0;
        for (size_t i = 0; i < old_cap; i++)
            if (old[i] != nullptr && old[i] != tomb())
                insert(old[i]);
        delete[] old;
    }
    void **slots_ = nullptr;
    size_t cap_ = 0, used_ = 0, count_ = 0;
};

// The pool is shared with the GUI-thread handlers that store answers into variables.
std::mutex pool_lock;
// Made by record() for the first block and null again after be_free_all, so each user tests it
// first. Read and changed under pool_lock.
BlockSet *pool_blocks;

// The variable list, linked both ways with the oldest entry at the head. Either both ends are null
// or both are set.
BeValue *var_head;
BeValue *var_tail;

// Temporary values given back, kept for reuse: they stay recorded in the pool, which frees them
// with the rest when the job ends. Only the parser thread makes and frees temporaries.
BeValue *spare_values;

be_text_hook output_hook;
be_text_hook error_hook;
be_input_hook input_hook;

// Variable and label names as the scanner reads them: one copy of each distinct name per job,
// in chunks of their own that be_free leaves alone, so that a loop reads its names without
// allocating. Only the parser thread adds names; the chunks go with the rest of the job.
constexpr size_t kNameChunk = 4096;
constexpr long kLongestName = 256;
struct NameStore {
    std::vector<char *> chunks;
    // Starting as if a chunk were full makes the first name allocate one, so chunks.back() is not
    // called on an empty vector.
    size_t used = kNameChunk;
    // The keys are views of the copies inside the chunks, so an entry must not outlive its chunk.
    std::unordered_map<std::string_view, char *> index;
};
NameStore names;

// Names are packed inside a chunk and most have no malloc block of their own to look up, so they
// are recognised by address range.
bool is_name(const void *block) {
    for (char *c : names.chunks)
        if (block >= c && block < c + kNameChunk)
            return true;
    return false;
}

void release_names() {
    for (char *c : names.chunks)
        free(c);
    names.chunks.clear();
    names.index.clear();
    names.used = kNameChunk;
}

// The caller holds pool_lock.
void record(void *block) {
    if (!pool_blocks)
        pool_blocks = new BlockSet;
    pool_blocks->insert(block);
}

} // namespace

// Element kinds by value kind 5..34 (0: no element can hold it).
int32_t be_element_kind_of(int32_t kind) {
    // Indexed by kind minus 5: BE_NUMBER, 6, reads index 1 and gives 2. Element kind 24 is missing
    // because it is BE_ELEMENT_NESTED, so BE_SURFACE takes 25. Kinds 28 to 33 give 0.
    static const int32_t table[] = {1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15,
                                    16, 25, 17, 18, 19, 20, 23, 21, 0, 0,  0,  0,  0,  0,  22};
    if (kind < BE_STRING || kind > BE_HARDCOPY)
        return 0;
    return table[kind - BE_STRING];
}

// Searches the table backwards, so the two directions cannot drift apart. 0 and BE_ELEMENT_NESTED
// belong to no value kind and give -1.
int32_t be_value_kind_of(int32_t element_kind) {
    for (int32_t k = BE_STRING; k <= BE_HARDCOPY; k++)
        if (be_element_kind_of(k) == element_kind && element_kind != 0)
            return k;
    return -1;
}

void *be_alloc(long size, int zero) {
    if (size < 0)
        return nullptr;
    // A size of 0 still takes one byte, so that a null result means failure and not an empty
    // block.
    void *block = zero ? calloc(1, size ? static_cast<size_t>(size) : 1)
                       : malloc(size ? static_cast<size_t>(size) : 1);
    if (!block)
        return nullptr;
    std::lock_guard<std::mutex> guard(pool_lock);
    record(block);
    return block;
}

void *be_realloc(void *block, long size) {
    if (size < 0)
        return nullptr;
    // The lock is held across realloc. Once realloc has released the old address, another thread's
    // be_alloc could be given it and record it, and the erase below would then remove that
    // thread's entry.
    std::lock_guard<std::mutex> guard(pool_lock);
    if (!block || !pool_blocks || !pool_blocks->count(block))
        return nullptr;
    // A size of 0 is raised to 1 because realloc with 0 may free the block and return null. Bytes
    // added by growing are not cleared, whatever be_alloc was told.
    void *grown = realloc(block, size ? static_cast<size_t>(size) : 1);
    // The old block is still valid and still recorded, so the caller keeps it.
    if (!grown)
        return nullptr;
    pool_blocks->erase(block);
    record(grown);
    return grown;
}

void be_free(void *block) {
    // Names live in chunks outside the pool, so callers may pass one here like any other text and
    // it stays.
    if (!block || is_name(block))
        return;
    std::lock_guard<std::mutex> guard(pool_lock);
    // erase doubles as the ownership test: a pointer the pool does not hold is left alone, so
    // texts from elsewhere may be passed too.
    if (!pool_blocks || !pool_blocks->erase(block))
        return;
    free(block);
}

void be_free_all() {
    // Called before the lock is taken: pool_lock is not recursive, and a be_free from inside this
    // call would otherwise block forever.
    be_obj_release_all();
    std::lock_guard<std::mutex> guard(pool_lock);
    if (pool_blocks) {
        pool_blocks->each([](void *b) { free(b); });
        delete pool_blocks;
        pool_blocks = nullptr;
    }
    // The list entries and spares were pool blocks and are gone by now. The pointers must be
    // reset, or the next job would start on freed memory.
    var_head = var_tail = nullptr;
    spare_values = nullptr;
    release_names();
}

// The result is shared by all readers of the same name, so two lookups of one name give the same
// pointer. Names over kLongestName, and names for which no chunk can be had, become ordinary pool
// texts instead.
char *be_name_text(const char *text, long length) {
    if (length < 0 || length > kLongestName)
        return be_strndup(text, length);
    const auto found = names.index.find(std::string_view(text, static_cast<size_t>(length)));
    if (found != names.index.end())
        return found->second;
    const size_t need = static_cast<size_t>(length) + 1;
    // A name is not split over two chunks; what is left of the old chunk stays unused. With 4090
    // bytes used, a 9-letter name needs 10, and 4100 is over 4096, so it opens a new chunk. The
    // longest name needs 257 bytes and so fits an empty one.
    if (names.used + need > kNameChunk) {
        auto *chunk = static_cast<char *>(malloc(kNameChunk));
        if (!chunk)
            return be_strndup(text, length);
        names.chunks.push_back(chunk);
        names.used = 0;
    }
    char *copy = names.chunks.back() + names.used;
    memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    names.used += need;
    // The key must view the copy and not the caller's text, which may change or go away after the
    // call.
    names.index.emplace(std::string_view(copy, static_cast<size_t>(length)), copy);
    return copy;
}

long be_pool_count() {
    std::lock_guard<std::mutex> guard(pool_lock);
    return pool_blocks ? static_cast<long>(pool_blocks->size()) : 0;
}

// Copies length bytes without looking for a terminator among them, then adds one. A null text
// gives an empty string whatever the length, so a null result means that no memory was had.
char *be_strndup(const char *text, long length) {
    if (!text)
        length = 0;
    auto *copy = static_cast<char *>(be_alloc(length + 1, 0));
    if (!copy)
        return nullptr;
    if (length)
        memcpy(copy, text, static_cast<size_t>(length));
    copy[length] = '\0';
    return copy;
}

char *be_strdup(const char *text) {
    return be_strndup(text, text ? static_cast<long>(strlen(text)) : 0);
}

char *be_ltoa(long n) {
    char buf[32];
    // to_chars writes no terminator, so the length is passed on and be_strndup adds one. 32 bytes
    // are ample for a 64-bit long, which takes 20 characters at most.
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    return be_strndup(buf, end - buf);
}

// A quick filter ahead of strcmp, not an identity: "ab" and "ba" both sum to 195. An entry's
// stored sum must be updated with its name, or lookups will pass it by.
uint32_t be_name_sum(const char *text) {
    uint32_t sum = 0;
    if (text)
        for (auto *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
            sum += *p;
    return sum;
}

// The part of a payload that every kind but the two block kinds uses.
constexpr size_t kSmallPayload = 16;
// The short clears and copies below touch 16 bytes only. A new payload member larger than that
// must be handled by block_kind, or its tail would be stale or lost.
static_assert(sizeof(double) <= kSmallPayload && sizeof(void *) <= kSmallPayload);

bool block_kind(int32_t kind) {
    return kind == BE_PAGE_CONSTRAINTS || kind == BE_HARDCOPY;
}

// Takes a spare first and goes to the pool when there is none. Either way the value comes back
// unlinked, unnamed and with kind 0.
BeValue *be_value_alloc() {
    if (BeValue *v = spare_values) {
        // A spare is cleared as far as a value is read before it is written: the record and the
        // payload's first bytes (be_value_new clears the whole payload of a block kind).
        spare_values = v->next;
        v->next = v->prev = nullptr;
        v->kind = 0;
        v->name = nullptr;
        v->name_sum = 0;
        memset(&v->v, 0, kSmallPayload);
        return v;
    }
    return static_cast<BeValue *>(be_alloc(sizeof(BeValue), 1));
}

BeValue *be_value_new(int32_t kind) {
    BeValue *v = be_value_alloc();
    if (v) {
        v->kind = kind;
        if (block_kind(kind))
            memset(&v->v, 0, sizeof v->v);
    }
    return v;
}

// The value must not be linked in the variable list, since next is reused to chain the spares.
// Only a string's text is given back with it; object pointers are left as they are.
void be_value_free(BeValue *value) {
    if (!value)
        return;
    if (value->kind == BE_STRING)
        be_free(value->v.text);
    value->kind = -1; // a spare, no value
    value->next = spare_values;
    spare_values = value;
}

// The new value has no name and no links. Objects are shared by pointer while a text is
// duplicated, so freeing one of the two strings leaves the other intact. A null value gives a
// BE_LABEL temporary.
BeValue *be_value_copy(const BeValue *value) {
    BeValue *copy = be_value_new(value ? value->kind : BE_LABEL);
    if (!copy || !value)
        return copy;
    if (block_kind(value->kind))
        copy->v = value->v;
    else
        memcpy(&copy->v, &value->v, kSmallPayload);
    // Replaces the pointer just copied, which would otherwise be freed once for each value. A null
    // text becomes an empty one.
    if (value->kind == BE_STRING)
        copy->v.text = be_strdup(value->v.text);
    return copy;
}

BeValue *be_var_list() {
    return var_head;
}

// The entry is linked in, not copied, and must not be in the list already.
void be_var_append(BeValue *entry) {
    entry->next = nullptr;
    entry->prev = var_tail;
    if (var_tail)
        var_tail->next = entry;
    else
        var_head = entry;
    var_tail = entry;
}

namespace {

bool is_layer_type(int32_t kind) {
    return kind == BE_LAYER_TYPE || kind == BE_PSEUDO_LAYER_TYPE || kind == BE_HEIGHT_LAYER_TYPE;
}

// Stores by kind; false for kinds that store nothing.
bool store(int32_t kind, BePayload &to, const BePayload &from) {
    switch (kind) {
    case BE_STRING:
        // The text changes hands: the old one is freed and the new pointer kept. A null text
        // counts as stored but leaves the old one in place.
        if (from.text) {
            be_free(to.text);
            to.text = from.text;
        }
        return true;
    case BE_NUMBER:
        to.number = from.number;
        return true;
    case BE_COLOUR:
        memcpy(to.colour, from.colour, 3);
        return true;
    case BE_PAGE_CONSTRAINTS:
        memcpy(to.block, from.block, sizeof to.block);
        return true;
    default:
        if ((kind >= BE_LAYER_TYPE && kind <= BE_FILTER) || kind == BE_HARDCOPY) {
            // Kinds 19 to 25 keep an object pointer, and the kinds below them a plain code. Only
            // the pointer is stored, not the object behind it.
            if ((kind >= BE_WINDOW && kind <= BE_FILTER) || kind == BE_HARDCOPY)
                to.object = from.object;
            else
                to.code = from.code;
            return true;
        }
        return false;
    }
}

} // namespace

// Looks for an entry of that name that is no label and overwrites it, changing its kind if need
// be; without one it appends a new entry. The sums are compared first so that strcmp runs on
// likely matches only.
BeValue *be_var_set(const char *name, int32_t kind, const BePayload &value) {
    const uint32_t sum = be_name_sum(name);
    for (BeValue *e = var_head; e; e = e->next) {
        if (!e->name || e->kind == BE_LABEL || e->name_sum != sum || strcmp(e->name, name) != 0)
            continue;
        // A layer type may be replaced by another of the three layer kinds but by nothing else.
        // Other variables may change kind freely.
        if (e->kind != kind && is_layer_type(e->kind) && !is_layer_type(kind)) {
            be_yyerror("Attempt to change variable type");
            return nullptr;
        }
        // store() frees the old text first. Left as it was, the payload of another kind would be
        // taken for a text pointer, and an array's element list, being a pool block, would really
        // be freed.
        if (e->kind != BE_STRING && kind == BE_STRING)
            e->v.text = nullptr; // the old payload was no text
        if (!store(kind, e->v, value))
            continue;
        e->kind = kind;
        return e;
    }
    BeValue *e = be_value_alloc();
    if (!e)
        return nullptr;
    e->name = be_strdup(name);
    e->name_sum = sum;
    e->kind = kind;
    store(kind, e->v, value);
    be_var_append(e);
    return e;
}

BeValue *be_var_set_number(const char *name, double number) {
    BePayload p{};
    p.number = number;
    return be_var_set(name, BE_NUMBER, p);
}

BeValue *be_var_set_string(const char *name, const char *text) {
    BePayload p{};
    // be_var_set takes the text over, so it must be given a pool copy. A null text arrives there
    // as an empty string, which does replace the old value.
    p.text = be_strdup(text);
    return be_var_set(name, BE_STRING, p);
}

// Labels share the list and may bear the same name, so the kind is tested too and the search goes
// on past them. Arrays are found as well.
BeValue *be_var_get(const char *name) {
    const uint32_t sum = be_name_sum(name);
    for (BeValue *e = var_head; e; e = e->next) {
        if (!e->name || e->name_sum != sum || strcmp(e->name, name) != 0)
            continue;
        if ((e->kind >= 3 && e->kind <= BE_PAGE_CONSTRAINTS) || e->kind == BE_HARDCOPY)
            return e;
    }
    return nullptr;
}

BeElement *be_element_alloc() {
    return static_cast<BeElement *>(be_alloc(sizeof(BeElement), 1));
}

// next is read before the node is freed. Payloads are not freed, so this is for subscript lists
// and not for array levels that hold values.
void be_subscripts_free(BeElement *list) {
    while (list) {
        BeElement *next = list->next;
        be_free(list->subscript);
        be_free(list);
        list = next;
    }
}

namespace {

BeValue *find_array(const char *name, uint32_t sum) {
    for (BeValue *e = var_head; e; e = e->next)
        if (e->kind == BE_ARRAY && e->name && e->name_sum == sum && strcmp(e->name, name) == 0)
            return e;
    return nullptr;
}

// The subscript is copied, so the caller may free its own list afterwards. A nested element starts
// with a null level below it, which be_array_set fills on its next step.
BeElement *element_for(const BeElement *subscript, bool nested) {
    BeElement *e = be_element_alloc();
    if (!e)
        return nullptr;
    e->subscript = be_strdup(subscript->subscript);
    e->subscript_sum = subscript->subscript_sum;
    if (nested)
        e->kind = BE_ELEMENT_NESTED;
    return e;
}

// Subscripts are compared as text, so "1" and "01" are different elements. A null subscript
// matches an empty one, as both sum to 0.
BeElement *find_in_level(BeElement *level, const BeElement *subscript) {
    for (BeElement *e = level; e; e = e->next)
        if (e->subscript_sum == subscript->subscript_sum && e->subscript &&
            strcmp(e->subscript, subscript->subscript ? subscript->subscript : "") == 0)
            return e;
    return nullptr;
}

void element_put(BeElement *e, int32_t kind, const BePayload &value) {
    const int32_t ek = be_element_kind_of(kind);
    if (!ek)
        return;
    // Strings do not go through store(), which would free whatever the payload holds; here the old
    // text is freed only if the element did hold a string. The new text is taken over.
    if (kind == BE_STRING) {
        if (e->kind == be_element_kind_of(BE_STRING))
            be_free(e->v.text);
        e->v.text = value.text;
    } else {
        // Storing into a zeroed payload first leaves no bytes of the old value behind a short one
        // such as a colour.
        BePayload tmp{};
        store(kind, tmp, value);
        e->v = tmp;
    }
    e->kind = ek;
}

} // namespace

// Walks one level per subscript and makes what is missing. For a[1][2] = 5 on a new name, the
// empty first element becomes "1" and nested, its null level gets an element "2", and that one
// takes the number. Without subscripts the array is merely created.
BeValue *be_array_set(const char *name, BeElement *subscripts, int32_t kind,
                      const BePayload &value) {
    for (BeElement *s = subscripts; s; s = s->next)
        s->subscript_sum = be_name_sum(s->subscript);
    const uint32_t sum = be_name_sum(name);
    BeValue *array = find_array(name, sum);
    if (!array) {
        array = be_value_alloc();
        if (!array)
            return nullptr;
        array->kind = BE_ARRAY;
        array->name = be_strdup(name);
        array->name_sum = sum;
        // A new array starts with one empty element, without subscript or kind, which the first
        // subscript takes over below.
        array->v.elements = be_element_alloc();
        be_var_append(array);
    }
    BeElement **level = &array->v.elements;
    for (const BeElement *s = subscripts; s; s = s->next) {
        const bool last = s->next == nullptr;
        BeElement *first = *level;
        BeElement *target;
        // A null level belongs to a nested element just made or just converted.
        if (!first) {
            first = *level = element_for(s, !last);
            target = first;
        } else if (first->kind == 0 && !first->subscript) {
            first->subscript = be_strdup(s->subscript);
            first->subscript_sum = s->subscript_sum;
            if (!last)
                first->kind = BE_ELEMENT_NESTED;
            target = first;
        } else {
            target = find_in_level(first, s);
            if (!target) {
                // New elements go to the end, so a level keeps the order in which its subscripts
                // were first used.
                BeElement *tail = first;
                while (tail->next)
                    tail = tail->next;
                target = element_for(s, !last);
                if (!target)
                    return nullptr;
                tail->next = target;
                target->back = tail;
            } else if (!last && target->kind != BE_ELEMENT_NESTED) {
                // The path goes on below an element that holds a plain value, so the value gives
                // way: after a[1] = "x", setting a[1][2] frees "x" and turns "1" into a level.
                if (target->kind == be_element_kind_of(BE_STRING))
                    be_free(target->v.text);
                target->kind = BE_ELEMENT_NESTED;
                target->v.elements = nullptr;
            }
        }
        if (!target)
            return nullptr;
        if (last) {
            element_put(target, kind, value);
            return array;
        }
        level = &target->v.elements;
    }
    return array;
}

// Makes nothing: a missing array, a missing subscript or a plain value halfway along the path
// gives null. The sums are written into the caller's list on the way. The element found may itself
// be nested.
BeElement *be_array_get(const char *name, BeElement *subscripts) {
    BeValue *array = find_array(name, be_name_sum(name));
    if (!array)
        return nullptr;
    BeElement *level = array->v.elements;
    for (BeElement *s = subscripts; s; s = s->next) {
        s->subscript_sum = be_name_sum(s->subscript);
        BeElement *e = find_in_level(level, s);
        if (!e)
            return nullptr;
        if (!s->next)
            return e;
        if (e->kind != BE_ELEMENT_NESTED || !e->v.elements)
            return nullptr;
        level = e->v.elements;
    }
    return nullptr;
}

void be_set_output_hook(be_text_hook hook) {
    output_hook = hook;
}
be_text_hook be_output_hook() {
    return output_hook;
}
void be_set_error_hook(be_text_hook hook) {
    error_hook = hook;
}

void be_output(const char *text) {
    if (!text)
        return;
    if (output_hook)
        output_hook(text);
    else if (error_hook)
        error_hook(text);
    else {
        ksm_printf("%s", text);
        fflush(nullptr);
    }
}

void be_error_output(const char *text) {
    if (!text)
        return;
    if (error_hook)
        error_hook(text);
    else
        fprintf(stderr, "%s", text);
}

// Prints the element and those after it in its level, one line each, and stops at the first kind
// that is neither string nor number. With precision 2, 3.14159 prints as 3.14 and "abcdef" as
// "ab". With 0 or less, strings stay whole and numbers get the six decimals of %lf.
void be_print_value(int precision, BeElement *element) {
    const int decimals = precision < BE_PRINT_MAX_DECIMALS ? precision : BE_PRINT_MAX_DECIMALS;
    for (BeElement *e = element; e;) {
        if (e->kind == BE_ELEMENT_NESTED) {
            e = e->v.elements;
            continue;
        }
        std::string line;
        if (e->kind == be_element_kind_of(BE_STRING)) {
            line = e->v.text ? e->v.text : "";
            if (precision > 0 && line.size() > static_cast<size_t>(precision))
                line.resize(static_cast<size_t>(precision));
        } else if (e->kind == be_element_kind_of(BE_NUMBER)) {
            // A line of any length: a number's digits are never cut.
            const int n = decimals > 0 ? snprintf(nullptr, 0, "%.*lf", decimals, e->v.number)
                                       : snprintf(nullptr, 0, "%lf", e->v.number);
            // The first snprintf only measured. The second is given size() + 1 so that its
            // terminator falls on the string's own and the last digit is kept.
            line.assign(n > 0 ? static_cast<size_t>(n) : 0, '\0');
            if (n > 0) {
                if (decimals > 0)
                    snprintf(line.data(), line.size() + 1, "%.*lf", decimals, e->v.number);
                else
                    snprintf(line.data(), line.size() + 1, "%lf", e->v.number);
            }
        } else
            return;
        line += '\n';
        be_output(line.c_str());
        e = e->next;
    }
}

void be_set_input_hook(be_input_hook hook) {
    input_hook = hook;
}

char *be_input(const char *prompt) {
    // The hook's answer is returned as it is, null included, and standard input is not touched.
    if (input_hook)
        return input_hook(prompt ? prompt : "");
    ksm_init_io();
    FILE *in = ksm_ReturnStdIn();
    if (!in)
        return nullptr;
    if (prompt && *prompt) {
        ksm_printf("%s", prompt);
        fflush(nullptr);
    }
    // One word: blanks before it skipped, the first blank after it ends it.
    std::string word;
    // An int, so that EOF stays distinct from every byte and isspace gets a value it accepts.
    int c;
    while ((c = fgetc(in)) != EOF && isspace(c))
        ;
    // The blank that ends the word is consumed with it. From "  12 34" the first call returns "12"
    // and the next "34".
    for (; c != EOF && !isspace(c); c = fgetc(in))
        word += static_cast<char>(c);
    // A word cut short by the end of the input is still returned; null comes only when nothing was
    // read.
    if (word.empty() && c == EOF)
        return nullptr;
    return be_strdup(word.c_str());
}

int be_write_text_file(const char *path, const char *text) {
    int fd;
    do
        fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return 3;
    // Every line feed gets a carriage return before it.
    std::string out;
    for (const char *p = text ? text : ""; *p; ++p) {
        // "a\nb" goes out as four bytes, a, \r, \n and b.
        if (*p == '\n')
            out += '\r';
        out += *p;
    }
    int rc = 0;
    for (size_t done = 0; done < out.size();) {
        // write may take only part of the bytes, so the loop goes on from what was done. An
        // interrupted call is repeated.
        const ssize_t n = write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 counts as a failure too, as the loop would otherwise spin without progress. What was
        // written before stays in the file.
        if (n <= 0) {
            rc = 2;
            break;
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
    return rc;
}

int be_read_text_file(const char *path, char **text, long *length) {
    // The results are cleared before any check, so on every failure the caller finds a null text
    // and length 0.
    if (text)
        *text = nullptr;
    if (length)
        *length = 0;
    if (!path || !text || !length)
        return 3;
    const int64_t size = KSS_filesize_in_bytes64(path);
    if (size < 0)
        return 3;
    int fd;
    do
        fd = open(path, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return 3;
    // One byte more than the file, for the terminator that lets the block be used as a string.
    auto *block = static_cast<char *>(be_alloc(static_cast<long>(size) + 1, 0));
    if (!block) {
        close(fd);
        return 4;
    }
    int64_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, block + got, static_cast<size_t>(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    close(fd);
    // A file that ends before the size asked for counts as a failed read, and the partial block is
    // given back. Of one that has grown since, only the first size bytes are read.
    if (got != size) {
        be_free(block);
        return 2;
    }
    block[size] = '\0';
    *text = block;
    *length = static_cast<long>(size);
    return 0;
}

void be_set_error(int code, const char *format, ...) {
    if (format) {
        va_list ap;
        va_start(ap, format);
        // Formatted in full before the variable is set, so an argument may point at the old
        // $ERROR_TEXT, which be_var_set_string frees.
        const std::string text = kestrum::text::vformat_text(format, ap);
        va_end(ap);
        be_var_set_string("$ERROR_TEXT", text.c_str());
    } else if (!be_var_get("$ERROR_TEXT")) {
        // Without a format an existing text stays as it is; an empty one is made only so that a
        // script can read the variable at all.
        be_var_set_string("$ERROR_TEXT", "");
    }
    // By way of uint32_t, -1 is stored as 4294967295.
    be_var_set_number("$ERROR", static_cast<double>(static_cast<uint32_t>(code)));
}
