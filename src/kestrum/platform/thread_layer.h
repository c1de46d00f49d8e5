#pragma once
// State of the thread layer shared by the lock and thread modules.
#include "kestrum/platform/threads.h"

#include <atomic>

namespace kestrum {
// False until ksm_thread_init has run: locks do nothing while it is false.
extern std::atomic<bool> thread_layer_on;

// Whole milliseconds that ksm_usleep sleeps for a count of microseconds; 0 means that it
// only gives up the processor.
unsigned long usleep_milliseconds(unsigned long microseconds);

// Whether the background thread that runs the reaper functions exists.
bool reaper_thread_running();

// Real-time signals with which one thread stops and restarts another (see threads.cpp).
int thread_stop_signal();
int thread_restart_signal();

// ksm_thread_resume; with report false a thread that cannot be resumed (it has ended) is not
// reported.
int resume_thread(ksm_thread *record, bool report);
} // namespace kestrum
