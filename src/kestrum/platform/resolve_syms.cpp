// Late-bound entry points of the processing engine's back end: stubs that report the call, and
// the resolution of the select emulation's address.
#include "kestrum/platform/resolve_syms.h"

#include "kestrum/platform/process.h"

#include <cstdio>

namespace {

void stub_called(const char *name) {
    printf("Break at unresolved symbol: %s\n", name);
    printf("In STUB function not doing anything except crashing\n");
    fflush(stdout);
}

} // namespace

extern "C" {

int (*ksm_select_address)(int, KsmFdSet *, KsmFdSet *, KsmFdSet *, const KsmTimeLimit *) = nullptr;

int be_pe_init(void) {
    stub_called("be_pe_init");
    return 0;
}

int be_pe_intr(void) {
    stub_called("be_pe_intr");
    return 0;
}

int get_symbol_addresses(void) {
    stub_called("get_symbol_addresses");
    return 0;
}

void ksm_resolve_syms(void) {
    ksm_select_address = ksm_select;
}

} // extern "C"
