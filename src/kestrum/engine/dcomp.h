#pragma once
// Compiled formula code of one open: started when the set-up begins, its build files removed when
// the set-up ends, the library it loaded released at close. Until the user-code work builds the
// compiler these do nothing and generated code is never used.

#include <cstdint>

struct pe_context;

extern "C" {

// Whether generated formula code can be compiled.
int32_t ksm_can_use_dynamic_compiler(void);
void dcomp_init(pe_context *context);
void dcomp_fini(pe_context *context);
void dcomp_free_dlinked_object(pe_context *context);

} // extern "C"
