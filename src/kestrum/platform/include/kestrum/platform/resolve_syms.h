#pragma once
// Late-bound entry points of the processing engine's back end.

extern "C" {

int be_pe_init(void);
int be_pe_intr(void);
int get_symbol_addresses(void);
void ksm_resolve_syms(void);

} // extern "C"
