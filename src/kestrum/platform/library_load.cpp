#include "kestrum/platform/console.h"
#include "kestrum/platform/environment.h"
#include "kestrum/platform/library_detach.h"
#include "kestrum/platform/process.h"
#include "kestrum/platform/threads.h"

#include <csignal>

namespace kestrum {
void store_default_dataset_search_path();
}

// Process attach and detach of the core library.
namespace {

// Written by static initialisers of the library's own layers at load, read once at detach.
int (*g_detach_steps[KSM_DETACH_STEPS])(void) = {};

__attribute__((constructor)) void kestrum_library_attach() {
    if (win32_reg_set_ksm_env() == 0)
        kestrum::store_default_dataset_search_path();
    ksm_thread_init();
}

__attribute__((destructor)) void kestrum_library_detach() {
    for (auto *step : g_detach_steps)
        if (step != nullptr)
            step();
    ksm_mutex_clean();
    ksm_thread_fini();
    ksm_fini_io();
    win32_sigkill_cleanup();
}

} // namespace

extern "C" void ksm_register_detach_step(int slot, int (*step)(void)) {
    if (slot >= 0 && slot < KSM_DETACH_STEPS)
        g_detach_steps[slot] = step;
}
