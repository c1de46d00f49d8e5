#pragma once
// Generated code of one open built into a shared library with the outside compiler (the command
// ksm_compile_so of the installation's private program folder), and the switch that says whether a
// compiler may be used at all. Within a process a library built from byte-identical source is
// shared, and built libraries are kept in the user's private cache (compiled_cache.h): reopening an
// unchanged algorithm, in this process or a later one, runs no compiler. A library that the cache
// could not take is deleted after its last user closes.

#include <cstdint>

struct pe_context;

extern "C" {

// 1 when KSM_NO_DYNAMIC_COMPILER is unset or empty, the process has not switched the compiler
// off, and "gcc" is found in a directory of PATH.
int32_t ksm_can_use_dynamic_compiler(void);
// Switches the compiler on or off for this process (the environment is left alone); 0.
int set_use_dynamic_compiler(int on);

// At the start of an open's set-up: no library yet, no source file.
void dcomp_init(pe_context *context);
// The address of a generated function; the first request of an open builds and loads its library.
// A failure is a fatal algorithm error.
void *dcomp_get_symbol_address(pe_context *context, const char *symbol);
// At the end of set-up: the source file is closed and the source and object files are deleted.
void dcomp_fini(pe_context *context);
// At close: the library is released (and deleted after its last user).
void dcomp_free_dlinked_object(pe_context *context);

// Runs ksm_compile_so (when `source` is given) and loads `library`. 0, or 1 with the message.
int compile_link_and_load_dl(void **handle, const char *source, const char *object,
                             const char *library, char *error, int length);
// A pool copy of the configuration's C library switches ("-lm -lc" when it leaves them out); a
// configuration that cannot be read is a fatal set-up error. Only the build road without
// loadable libraries takes them.
char *get_lib_switches(pe_context *context);
// The build road without loadable libraries, which this system does not have: always 1.
int compile_link_and_load(pe_context *context, void **handle, const char *source,
                          const char *object, const char *library, char *error, int length);

} // extern "C"
