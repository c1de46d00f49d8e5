#include "kestrum/platform/memory.h"

#include "alloc_hook.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/threads.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace kestrum {
RawMalloc raw_malloc = &::malloc;
RawCalloc raw_calloc = &::calloc;
} // namespace kestrum

namespace {

using ReleaseFn = int (*)(void);
std::vector<ReleaseFn> &release_functions() {
    static std::vector<ReleaseFn> list;
    return list;
}

struct LeakEntry {
    void *block;
    const char *file;
    int32_t line;
    int32_t size;
    LeakEntry *next;
};
LeakEntry *leak_head = nullptr;

// Ends the process with the fatal message for a failed allocation of count bytes.
[[noreturn]] void out_of_memory(const char *format, size_t count) {
    static char msg[100];
    snprintf(msg, sizeof msg, format, count);
    Fatal(msg);
}

// count × size, or false when the product does not fit.
bool product(size_t count, size_t size, size_t &bytes) {
    return !__builtin_mul_overflow(count, size, &bytes);
}

[[noreturn]] void too_large(size_t count, size_t size) {
    static char msg[100];
    snprintf(msg, sizeof msg, "Could not allocate %zu items of %zu bytes", count, size);
    Fatal(msg);
}

// Allocation with recovery: ask the release functions for memory while they report success.
void *alloc_with_release(size_t count) {
    size_t n = count == 0 ? 1 : count;
    if (void *p = kestrum::raw_malloc(n))
        return p;
    for (ReleaseFn fn : release_functions()) {
        while (fn()) {
            if (void *p = kestrum::raw_malloc(n))
                return p;
        }
    }
    out_of_memory("Could not allocate %zu bytes", n);
}

void leak_record(void *block, const char *file, int line, size_t size) {
    if (!block)
        return;
    auto *e = static_cast<LeakEntry *>(malloc(sizeof(LeakEntry)));
    if (!e)
        return;
    *e = {block, file, line, static_cast<int32_t>(size), nullptr};
    kestrum::MutexGuard g(csect);
    e->next = leak_head;
    leak_head = e;
}

void leak_forget(void *block) {
    if (!block)
        return;
    kestrum::MutexGuard g(csect);
    if (leak_head && leak_head->block == block) {
        LeakEntry *e = leak_head;
        leak_head = e->next;
        free(e);
        return;
    }
    for (LeakEntry **pp = &leak_head; *pp;) {
        if ((*pp)->block == block) {
            LeakEntry *e = *pp;
            *pp = e->next;
            free(e);
        } else {
            pp = &(*pp)->next;
        }
    }
}

// Letters folded as the C locale folds them, whatever locale a program has set: keywords and
// names of the suite's files compare the same everywhere, without a call per character.
inline int fold(char c) {
    const int u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
}

} // namespace

extern "C" {

void *malloc_or_die(size_t count) {
    void *p = alloc_with_release(count);
    memset(p, 0, count == 0 ? 1 : count);
    return p;
}

void *realloc_or_die(void *block, size_t count) {
    if (!block)
        return malloc_or_die(count);
    size_t n = count == 0 ? 1 : count;
    void *p = realloc(block, n);
    if (!p) {
        out_of_memory("Could not reallocate %zu bytes", count);
    }
    return p;
}

void *malloc_array_or_die(size_t count, size_t size) {
    size_t bytes = 0;
    if (!product(count, size, bytes))
        too_large(count, size);
    return malloc_or_die(bytes);
}

void *realloc_array_or_die(void *block, size_t count, size_t size) {
    size_t bytes = 0;
    if (!product(count, size, bytes))
        too_large(count, size);
    return realloc_or_die(block, bytes);
}

void *calloc_or_null(size_t count, size_t size) {
    return kestrum::raw_calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
}

void register_free_func(int (*release)(void)) {
    try {
        release_functions().push_back(release);
    } catch (...) {
        // A list that cannot grow stays as it was; the registration is dropped.
    }
}

// Out of memory ends the whole process: ending only the calling thread would leave the
// locks it holds taken and the rest of the process deadlocked.
void Fatal(const char *message) {
    FILE *err = ksm_ReturnStdErr();
    if (!err)
        err = stderr;
    fprintf(err, "FATAL: %s\n", message ? message : "");
    fflush(err);
    fflush(stderr);
    _exit(1);
}

int memory_allocated(void) {
    return 0;
}

void safe_free(void *block) {
    free(block);
}

void KSSfree(void *address_of_pointer) {
    void **pp = static_cast<void **>(address_of_pointer);
    free(*pp);
    *pp = nullptr;
}

void safe_KSSfree(void *address_of_pointer) {
    if (address_of_pointer)
        KSSfree(address_of_pointer);
}

char *strsave(const char *s) {
    if (!s)
        s = "";
    size_t n = strlen(s) + 1;
    auto *p = static_cast<char *>(alloc_with_release(n));
    memcpy(p, s, n);
    return p;
}

char *KSM_strsave(const char *s) {
    return strsave(s);
}

char *strsave_cat(const char *first, const char *second) {
    if (!first)
        first = "";
    if (!second)
        second = "";
    size_t a = strlen(first), b = strlen(second);
    auto *p = static_cast<char *>(malloc_or_die(a + b + 1));
    memcpy(p, first, a);
    memcpy(p + a, second, b + 1);
    return p;
}

char *strsave_concat(char **variable, const char *s) {
    if (!s)
        return *variable;
    if (!*variable) {
        *variable = strsave(s);
        return *variable;
    }
    size_t a = strlen(*variable), b = strlen(s);
    // The text may be (part of) the variable's own, which the growth may move.
    const auto start = reinterpret_cast<uintptr_t>(*variable), at = reinterpret_cast<uintptr_t>(s);
    const bool own = at >= start && at <= start + a;
    *variable = static_cast<char *>(realloc_or_die(*variable, a + b + 2));
    memmove(*variable + a, own ? *variable + (at - start) : s, b + 1);
    return *variable;
}

int KSS_strcasecmp(const char *a, const char *b) {
    if (!a || !b)
        return a ? 1 : (b ? -1 : 0);
    for (;; ++a, ++b) {
        int ca = fold(*a);
        int cb = fold(*b);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

int KSS_strncasecmp(const char *a, const char *b, size_t count) {
    if (!a || !b)
        return a ? 1 : (b ? -1 : 0);
    for (size_t i = 0; i < count; ++i) {
        int ca = fold(a[i]);
        int cb = fold(b[i]);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

void *leak_malloc(const char *file, int line, size_t size) {
    if (size == 0)
        size = 1;
    void *p = malloc(size);
    leak_record(p, file, line, size);
    return p;
}

void *leak_calloc(const char *file, int line, size_t count, size_t size) {
    if (count == 0)
        count = 1;
    if (size == 0)
        size = 1;
    void *p = calloc(count, size);
    leak_record(p, file, line, count);
    return p;
}

void *leak_realloc(const char *file, int line, void *block, size_t size) {
    if (!block)
        return leak_malloc(file, line, size);
    leak_forget(block);
    void *p = realloc(block, size == 0 ? 1 : size);
    leak_record(p, file, line, size);
    return p;
}

int leak_free(const char *file, int line, void *block) {
    leak_forget(block);
    free(block);
    return 0;
}

void *leak_malloc_or_die(const char *file, int line, size_t size) {
    void *p = leak_calloc(file, line, size, 1);
    if (!p) {
        out_of_memory("Could not allocate %zu bytes", size);
    }
    return p;
}

void *leak_realloc_or_die(const char *file, int line, void *block, size_t size) {
    void *p = realloc_or_die(block, size);
    leak_forget(block);
    leak_record(p, file, line, size);
    return p;
}

void leak_safe_free(const char *file, int line, void *block) {
    leak_free(file, line, block);
}

void leak_KSSfree(const char *file, int line, void *address_of_pointer) {
    void **pp = static_cast<void **>(address_of_pointer);
    leak_free(file, line, *pp);
    *pp = nullptr;
}

void leak_safe_KSSfree(const char *file, int line, void *address_of_pointer) {
    if (address_of_pointer)
        leak_KSSfree(file, line, address_of_pointer);
}

char *leak_strsave(const char *file, int line, const char *s) {
    if (!s)
        return strsave("");
    size_t n = strlen(s) + 1;
    auto *p = static_cast<char *>(leak_malloc_or_die(file, line, n));
    memcpy(p, s, n);
    return p;
}

void leak_reset(void) {
    kestrum::MutexGuard g(csect);
    while (leak_head) {
        LeakEntry *e = leak_head;
        leak_head = e->next;
        free(e);
    }
}

void leak_print(void) {
    kestrum::MutexGuard g(csect);
    for (LeakEntry *e = leak_head; e; e = e->next)
        ksm_printf("%s:%d (%d bytes)\n", e->file, e->line, e->size);
}

void dump_musage(const char *label) {
    static int previous = 0;
    int now = memory_allocated();
    int change = now - previous;
    previous = now;
    FILE *out = ksm_ReturnStdOut();
    if (!out)
        return;
    fprintf(out, "%15.15s: memory allocated = %d (", label ? label : "", now);
    fprintf(out, "%c%d)\n", change < 0 ? '-' : '+', change < 0 ? -change : change);
    fflush(out);
}

} // extern "C"
