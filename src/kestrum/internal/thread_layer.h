#pragma once
// State of the thread layer shared by the lock and thread modules.
#include <atomic>

namespace kestrum {
// False until ksm_thread_init has run: locks do nothing while it is false.
extern std::atomic<bool> thread_layer_on;
} // namespace kestrum
