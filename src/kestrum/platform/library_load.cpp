#include "kestrum/environment.h"
#include "kestrum/console.h"
#include "kestrum/threads.h"

#include <csignal>

namespace kestrum {
void store_default_dataset_search_path();
}

// Releases the kill-request watcher's resources; absent until the process layer is linked in.
extern "C" void win32_sigkill_cleanup(void) __attribute__((weak));
extern "C" void ksm_fini_io(void) __attribute__((weak));

// Process attach and detach of the core library.
namespace {

__attribute__((constructor)) void kestrum_library_attach() {
    if (win32_reg_set_ksm_env() == 0)
        kestrum::store_default_dataset_search_path();
    ksm_thread_init();
}

__attribute__((destructor)) void kestrum_library_detach() {
    ksm_mutex_clean();
    ksm_thread_fini();
    if (ksm_fini_io)
        ksm_fini_io();
    if (win32_sigkill_cleanup)
        win32_sigkill_cleanup();
}

} // namespace
