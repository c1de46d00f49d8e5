#include "kestrum/platform/console.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/process.h"
#include "kestrum/platform/threads.h"

#include <csignal>

namespace kestrum {
void store_default_dataset_search_path();
}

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
    ksm_fini_io();
    win32_sigkill_cleanup();
}

} // namespace
