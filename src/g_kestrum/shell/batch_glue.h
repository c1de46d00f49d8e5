#pragma once
// Start-up of the batch engine's side in the main program.

// Registers the engine's road to the GUI thread and gives the dynamic-link chooser its run and
// cancel; `job_spooled` (may be null) is told of every spooled job.
void batch_engine_init(void (*job_spooled)(int job, int argc, char **argv) = nullptr);

// Registers the batch engine's requests to the GUI thread, its layer loading and window titles.
void batch_requests_init();
