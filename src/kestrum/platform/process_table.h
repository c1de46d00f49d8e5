#pragma once
// The table of started children, shared by the start, wait and kill modules.
#include "kestrum/platform/process.h"
#include "kestrum/platform/threads.h"

#include <sys/types.h>

namespace kestrum {

struct ProcessSlot {
    uint32_t pid;   // 0 when free
    ksm_pid handle; // 0 when free
};

// Guards process_slots; may be held when csect is entered.
extern ksm_mutex process_table_mutex;
extern ProcessSlot process_slots[KSM_PROCESS_TABLE_SIZE];

// Records a newly started child; false when the table is full.
bool process_table_add(pid_t pid);
// Index of the child's slot, or -1.
int process_table_find(ksm_pid handle);

// Exit status of a reaped child in the system's conventions (see process.h).
int exit_status_from_wait(int wait_status);

// Whether the process pid runs a kill watcher: it blocks the kill-request signal.
bool process_runs_watcher(pid_t pid);
// Whether the process pid blocks the toolkit close signal (it has a "ZUDERE" event).
bool process_has_close_event(pid_t pid);

// Signals the library blocks in watcher processes; children start with them unblocked and at
// their default action.
void reset_child_signals_attr(void *posix_spawnattr);

} // namespace kestrum
