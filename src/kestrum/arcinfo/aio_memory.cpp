// Memory and strings of the coverage layer: allocation that ends the process rather than fail,
// null-tolerant frees, copies, path pieces and in-place edits.
#include "kestrum/arcinfo/aio.h"

#include "kestrum/platform/console.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// format must hold one %d, which receives size. Falls back to stderr when ksm_ReturnStdErr gives
// no stream.
[[noreturn]] void die(const char *format, size_t size) {
    FILE *err = ksm_ReturnStdErr();
    if (!err)
        err = stderr;
    fprintf(err, format, static_cast<int>(size));
    fflush(err);
    exit(1);
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}
} // namespace

extern "C" {

// The block is zero-filled, and callers build on that: aio_strsave writes no terminator, and a new
// ArcCoverHandle starts with null pointers and zero counts. Size 0 becomes 1, so that a null
// result can only mean failure.
void *aio_malloc_or_die(size_t size) {
    void *p = calloc(size ? size : 1, 1);
    if (!p)
        die("FATAL ERROR:Could not allocate %d bytes\n", size);
    return p;
}

// Bytes gained by growing a block are not zeroed, unlike those of a fresh one. Size 0 becomes 1
// because realloc() may free the block and return null for 0.
void *aio_realloc_or_die(void *block, size_t size) {
    if (!block)
        return aio_malloc_or_die(size);
    void *p = realloc(block, size ? size : 1);
    if (!p)
        die("Could not reallocate %d bytes", size);
    return p;
}

// Returns the old address, which must not be read any more; aio_safe_p_p_free is the one that
// clears the caller's pointer.
void *aio_safe_free(void *block) {
    if (block)
        free(block);
    return block;
}

// Takes the address of a pointer. As the parameter is void *, the compiler also accepts the
// pointer itself by mistake.
void aio_safe_p_p_free(void *block_pointer) {
    auto **pp = static_cast<void **>(block_pointer);
    if (pp && *pp) {
        free(*pp);
        *pp = nullptr;
    }
}

// The array must end with a null entry, and each string must be a heap block of its own.
void aio_free_string_array(char **array) {
    if (!array)
        return;
    for (char **p = array; *p; ++p)
        free(*p);
    free(array);
}

// A null s gives an empty string, so the caller gets a block to free in either case.
char *aio_strsave(const char *s) {
    if (!s)
        s = "";
    size_t n = strlen(s);
    auto *copy = static_cast<char *>(aio_malloc_or_die(n + 1));
    memcpy(copy, s, n);
    return copy;
}

char *aio_strsave_cat(const char *a, const char *b) {
    size_t na = a ? strlen(a) : 0, nb = b ? strlen(b) : 0;
    auto *out = static_cast<char *>(aio_malloc_or_die(na + nb + 1));
    if (na)
        memcpy(out, a, na);
    if (nb)
        memcpy(out + na, b, nb);
    return out;
}

// s must not point into *variable, since realloc may move and free that block before s is copied.
// A null s leaves an existing string as it is.
char *aio_strsave_concat(char **variable, const char *s) {
    if (!variable)
        return nullptr;
    if (!*variable) {
        *variable = aio_strsave(s);
        return *variable;
    }
    if (!s)
        return *variable;
    size_t na = strlen(*variable), nb = strlen(s);
    *variable = static_cast<char *>(aio_realloc_or_die(*variable, na + nb + 1));
    // The terminator is copied too, because the grown block is not zeroed.
    memcpy(*variable + na, s, nb + 1);
    return *variable;
}

// The last separator is dropped: "a/b" gives "a" and "a/b/" gives "a/b". Without a separator the
// result is "./", with its slash.
char *aio_get_dirname(const char *path) {
    if (!path || !*path)
        return aio_strsave("./");
    const char *last = nullptr;
    for (const char *p = path; *p; ++p)
        if (is_separator(*p))
            last = p;
    if (!last)
        return aio_strsave("./");
    size_t n = static_cast<size_t>(last - path);
    auto *out = static_cast<char *>(aio_malloc_or_die(n + 1));
    memcpy(out, path, n);
    return out;
}

// Returns null when nothing follows the last separator, so "a/b/" has no base name. Otherwise the
// caller frees the copy.
char *aio_dir_basename(const char *path) {
    if (!path || !*path)
        return nullptr;
    const char *base = path;
    for (const char *p = path; *p; ++p)
        if (is_separator(*p))
            base = p + 1;
    if (!*base)
        return nullptr;
    return aio_strsave(base);
}

char *aio_make_unix_path(char *path) {
    for (char *p = path; p && *p; ++p)
        if (*p == '\\')
            *p = '/';
    return path;
}

char *aio_forwardslash_to_backslash(char *path) {
    for (char *p = path; p && *p; ++p)
        if (*p == '/')
            *p = '\\';
    return path;
}

char *aio_make_upper_case(char *s) {
    // The cast matters: toupper() is undefined for negative char values, which bytes above 127 can
    // be.
    for (char *p = s; p && *p; ++p)
        *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    return s;
}

char *aio_make_lower_case(char *s) {
    for (char *p = s; p && *p; ++p)
        *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    return s;
}

char *aio_truncate_string(char *s) {
    if (!s)
        return s;
    size_t n = strlen(s);
    while (n > 0 && s[n - 1] == ' ')
        s[--n] = '\0';
    return s;
}

// ksmarc_open_cover compares this with 2 and then leaves swap at 0 for dBASE coverages, which
// makes their numbers read as little-endian.
int aio_byteorder(void) {
    return 2;
}

// Reverses each item in place, so the 4-byte item 01 02 03 04 becomes 04 03 02 01. Returns 0 in
// every case, also when there is nothing to do.
int aio_swap_bytes(void *data, int count, int size) {
    auto *b = static_cast<unsigned char *>(data);
    if (!b || count <= 0 || size <= 1)
        return 0;
    for (int i = 0; i < count; ++i) {
        unsigned char *item = b + static_cast<size_t>(i) * static_cast<size_t>(size);
        for (int lo = 0, hi = size - 1; lo < hi; ++lo, --hi) {
            unsigned char t = item[lo];
            item[lo] = item[hi];
            item[hi] = t;
        }
    }
    return 0;
}

} // extern "C"
