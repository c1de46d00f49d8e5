// Stand-ins for the compiler of generated formula code: nothing is compiled, so there is nothing
// to start, clean up or unload. The user-code work replaces this file.

#include "dcomp.h"

extern "C" {

int32_t ksm_can_use_dynamic_compiler(void) {
    return 0;
}

void dcomp_init(pe_context *) {}

void dcomp_fini(pe_context *) {}

void dcomp_free_dlinked_object(pe_context *) {}

} // extern "C"
