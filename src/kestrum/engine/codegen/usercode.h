#pragma once
// Installed user-code libraries (user kernels, user functions of formulae): where they may be
// found, and loading them with their entry points. A library that does not declare itself
// thread-safe (no "<name>_mtsafe" symbol) is loaded as a private copy per use.

#include <string>

struct pe_context;

extern "C" {

// One entry point: its name and address (null until bound, or when the library lacks it).
struct UserSymbol {
    const char *name;
    void *address;
};

// Four entries for base name N: N_init, N, N_final and N_mtsafe, then an empty terminator (pool
// memory of the context).
UserSymbol *setup_k_or_f_symtab(pe_context *context, UserSymbol **table, const char *base);
// Loads the library and binds every entry (a missing one stays null). 0, or 1 with "dlopen()
// failed for <path>" and the system's text in the error buffer.
int link_usercode_dl(pe_context *context, void **handle, const char *path, UserSymbol *table,
                     char *error, int length);

} // extern "C"

namespace kestrum::engine {

// Finds a user-code library named in an algorithm in the directories of `search_path` (";"
// separated, as the engine's user-code paths are) only, never in the dataset's or the working
// directory. The extension becomes
// ".so"; a relative name "c/<file>" is looked up as "<file>"; other names holding "/" or ".."
// are refused, and an absolute name is honoured only when it lies in one of those directories.
// True with the full path when found.
bool find_usercode_library(const char *search_path, const char *name, std::string &found);

} // namespace kestrum::engine
