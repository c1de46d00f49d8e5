#include "kestrum/threads.h"

// Process attach and detach of the core library.
namespace {
__attribute__((constructor)) void kestrum_library_attach() { ksm_thread_init(); }
__attribute__((destructor)) void kestrum_library_detach() {}
} // namespace
