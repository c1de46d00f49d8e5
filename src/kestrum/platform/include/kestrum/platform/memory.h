#pragma once
// Allocation that never returns null, null-tolerant frees and string duplicators.
// New strings returned by library functions are freed by the caller with safe_free.

#include <cstddef>
#include <cstdint>

extern "C" {

// Sizes are size_t: a size computed from counts is never cut to 32 bits and then cleared in full.
void *malloc_or_die(size_t count);
void *realloc_or_die(void *block, size_t count);
// The same for `count` items of `size` bytes each: a product that does not fit in size_t is a
// request that cannot be met, and ends the process like any other.
void *malloc_array_or_die(size_t count, size_t size);
void *realloc_array_or_die(void *block, size_t count, size_t size);
// A zero-filled array of `count` items of `size` bytes, or null when it cannot be had: for counts
// read from a file, whose failure is an error of the input, not the end of the process. Large
// arrays come as untouched zero pages, which cost no memory until they are written.
void *calloc_or_null(size_t count, size_t size);
void register_free_func(int (*release)(void));
[[noreturn]] void Fatal(const char *message);
int memory_allocated(void);

void safe_free(void *block);
void KSSfree(void *address_of_pointer);
void safe_KSSfree(void *address_of_pointer);

char *strsave(const char *s);
char *KSM_strsave(const char *s);
char *strsave_cat(const char *first, const char *second);
char *strsave_concat(char **variable, const char *s);
int KSS_strcasecmp(const char *a, const char *b);
int KSS_strncasecmp(const char *a, const char *b, size_t count);

// Prints the memory allocated now and its change since the last call, with a label.
void dump_musage(const char *label);

// Leak-recording variants: each records what passes through it under csect.
void *leak_malloc(const char *file, int line, size_t size);
void *leak_calloc(const char *file, int line, size_t count, size_t size);
void *leak_realloc(const char *file, int line, void *block, size_t size);
int leak_free(const char *file, int line, void *block);
void *leak_malloc_or_die(const char *file, int line, size_t size);
void *leak_realloc_or_die(const char *file, int line, void *block, size_t size);
void leak_safe_free(const char *file, int line, void *block);
void leak_KSSfree(const char *file, int line, void *address_of_pointer);
void leak_safe_KSSfree(const char *file, int line, void *address_of_pointer);
char *leak_strsave(const char *file, int line, const char *s);
void leak_reset(void);
void leak_print(void);

} // extern "C"
