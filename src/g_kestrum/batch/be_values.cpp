// The batch job's memory pool, its values and its variables.
#include "be_values.h"

#include "be_lexer.h"
#include "be_objects.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/threads.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// The pool's blocks: an open-addressing set of pointers (linear probing, tombstones), so that
// recording and forgetting a block allocate nothing in the common case.
class BlockSet {
  public:
    ~BlockSet() { delete[] slots_; }
    size_t size() const { return count_; }
    void insert(void *p) {
        if ((used_ + 1) * 2 > cap_)
            grow();
        size_t i = slot_of(p);
        while (slots_[i] != nullptr && slots_[i] != tomb())
            i = (i + 1) & (cap_ - 1);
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
    template <typename F> void each(F f) const {
        for (size_t i = 0; i < cap_; i++)
            if (slots_[i] != nullptr && slots_[i] != tomb())
                f(slots_[i]);
    }

  private:
    static void *tomb() { return reinterpret_cast<void *>(1); }
    size_t slot_of(void *p) const {
        return (reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & (cap_ - 1);
    }
    void grow() {
        void **old = slots_;
        const size_t old_cap = cap_;
        // Grow only when the live blocks need it; otherwise rebuild to drop the tombstones.
        cap_ = cap_ == 0 ? 1024 : (count_ + 1) * 4 > cap_ ? cap_ * 2 : cap_;
        slots_ = new void *[cap_]();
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
BlockSet *pool_blocks;

BeValue *var_head;
BeValue *var_tail;

// Temporary values given back, kept for reuse: they stay recorded in the pool, which frees them
// with the rest when the job ends. Only the parser thread makes and frees temporaries.
BeValue *spare_values;

be_text_hook output_hook;
be_text_hook error_hook;

void record(void *block) {
    if (!pool_blocks)
        pool_blocks = new BlockSet;
    pool_blocks->insert(block);
}

} // namespace

// Element kinds by value kind 5..34 (0: no element can hold it).
int32_t be_element_kind_of(int32_t kind) {
    static const int32_t table[] = {1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15,
                                    16, 25, 17, 18, 19, 20, 23, 21, 0, 0,  0,  0,  0,  0,  22};
    if (kind < BE_STRING || kind > BE_HARDCOPY)
        return 0;
    return table[kind - BE_STRING];
}

int32_t be_value_kind_of(int32_t element_kind) {
    for (int32_t k = BE_STRING; k <= BE_HARDCOPY; k++)
        if (be_element_kind_of(k) == element_kind && element_kind != 0)
            return k;
    return -1;
}

void *be_alloc(long size, int zero) {
    if (size < 0)
        return nullptr;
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
    std::lock_guard<std::mutex> guard(pool_lock);
    if (!block || !pool_blocks || !pool_blocks->count(block))
        return nullptr;
    void *grown = realloc(block, size ? static_cast<size_t>(size) : 1);
    if (!grown)
        return nullptr;
    pool_blocks->erase(block);
    record(grown);
    return grown;
}

void be_free(void *block) {
    if (!block)
        return;
    std::lock_guard<std::mutex> guard(pool_lock);
    if (!pool_blocks || !pool_blocks->erase(block))
        return;
    free(block);
}

void be_free_all() {
    be_obj_release_all();
    std::lock_guard<std::mutex> guard(pool_lock);
    if (pool_blocks) {
        pool_blocks->each([](void *b) { free(b); });
        delete pool_blocks;
        pool_blocks = nullptr;
    }
    var_head = var_tail = nullptr;
    spare_values = nullptr;
}

long be_pool_count() {
    std::lock_guard<std::mutex> guard(pool_lock);
    return pool_blocks ? static_cast<long>(pool_blocks->size()) : 0;
}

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
    const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
    return be_strndup(buf, end - buf);
}

uint32_t be_name_sum(const char *text) {
    uint32_t sum = 0;
    if (text)
        for (auto *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
            sum += *p;
    return sum;
}

BeValue *be_value_alloc() {
    if (BeValue *v = spare_values) {
        spare_values = v->next;
        memset(v, 0, sizeof *v);
        return v;
    }
    return static_cast<BeValue *>(be_alloc(sizeof(BeValue), 1));
}

BeValue *be_value_new(int32_t kind) {
    BeValue *v = be_value_alloc();
    if (v)
        v->kind = kind;
    return v;
}

void be_value_free(BeValue *value) {
    if (!value)
        return;
    if (value->kind == BE_STRING)
        be_free(value->v.text);
    value->kind = -1; // a spare, no value
    value->next = spare_values;
    spare_values = value;
}

BeValue *be_value_copy(const BeValue *value) {
    BeValue *copy = be_value_new(value ? value->kind : BE_LABEL);
    if (!copy || !value)
        return copy;
    copy->v = value->v;
    if (value->kind == BE_STRING)
        copy->v.text = be_strdup(value->v.text);
    return copy;
}

BeValue *be_var_list() {
    return var_head;
}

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

BeValue *be_var_set(const char *name, int32_t kind, const BePayload &value) {
    const uint32_t sum = be_name_sum(name);
    for (BeValue *e = var_head; e; e = e->next) {
        if (!e->name || e->kind == BE_LABEL || e->name_sum != sum || strcmp(e->name, name) != 0)
            continue;
        if (e->kind != kind && is_layer_type(e->kind) && !is_layer_type(kind)) {
            be_yyerror("Attempt to change variable type");
            return nullptr;
        }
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
    p.text = be_strdup(text);
    return be_var_set(name, BE_STRING, p);
}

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
    if (kind == BE_STRING) {
        if (e->kind == be_element_kind_of(BE_STRING))
            be_free(e->v.text);
        e->v.text = value.text;
    } else {
        BePayload tmp{};
        store(kind, tmp, value);
        e->v = tmp;
    }
    e->kind = ek;
}

} // namespace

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
        array->v.elements = be_element_alloc();
        be_var_append(array);
    }
    BeElement **level = &array->v.elements;
    for (const BeElement *s = subscripts; s; s = s->next) {
        const bool last = s->next == nullptr;
        BeElement *first = *level;
        BeElement *target;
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
                BeElement *tail = first;
                while (tail->next)
                    tail = tail->next;
                target = element_for(s, !last);
                if (!target)
                    return nullptr;
                tail->next = target;
                target->back = tail;
            } else if (!last && target->kind != BE_ELEMENT_NESTED) {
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

void be_print_value(int precision, BeElement *element) {
    for (BeElement *e = element; e;) {
        if (e->kind == BE_ELEMENT_NESTED) {
            e = e->v.elements;
            continue;
        }
        std::string line;
        char buf[512];
        if (e->kind == be_element_kind_of(BE_STRING)) {
            line = e->v.text ? e->v.text : "";
            if (precision > 0 && line.size() > static_cast<size_t>(precision))
                line.resize(static_cast<size_t>(precision));
        } else if (e->kind == be_element_kind_of(BE_NUMBER)) {
            if (precision > 0)
                snprintf(buf, sizeof buf, "%.*lf", precision, e->v.number);
            else
                snprintf(buf, sizeof buf, "%lf", e->v.number);
            line = buf;
        } else
            return;
        line += '\n';
        be_output(line.c_str());
        e = e->next;
    }
}

void be_set_error(int code, const char *format, ...) {
    if (format) {
        va_list ap;
        va_start(ap, format);
        va_list again;
        va_copy(again, ap);
        const int n = vsnprintf(nullptr, 0, format, ap);
        va_end(ap);
        std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
        if (n > 0)
            vsnprintf(text.data(), text.size() + 1, format, again);
        va_end(again);
        be_var_set_string("$ERROR_TEXT", text.c_str());
    } else if (!be_var_get("$ERROR_TEXT")) {
        be_var_set_string("$ERROR_TEXT", "");
    }
    be_var_set_number("$ERROR", static_cast<double>(static_cast<uint32_t>(code)));
}
