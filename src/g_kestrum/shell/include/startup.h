#pragma once
// Start-up and exit of the main program.

#include <cstdint>

// How the shell starts: the program shows the splash window and the tip of the day; the test
// probe starts the same way without them and drives the program by its own steps.
struct ShellOptions {
    bool probe = false;
    // The probe's steps, run from the event loop once the main window is built (null: none).
    void (*after_startup)() = nullptr;
    // Told of every batch job spooled (null: nobody).
    void (*batch_job_spooled)(int job, int argc, char **argv) = nullptr;
};

// The main function of the program: the exit code.
int shell_main(int argc, char **argv, const ShellOptions &options);

void main_startup_cb();
void exit_cb();
void exit_confirmed_cb();
[[noreturn]] void app_exit();
[[noreturn]] void kill_request_handler(int signal_number);
// Ends the batch jobs still running before an exit: spooled ones are dropped and the running one
// ends at its next line end, while the GUI thread goes on answering its calls (at most a minute).
void end_running_jobs();
// Closes every window of every device before an exit; closing a window ends its display engine's
// worker first, which the exit would otherwise leave reading what the exit destroys.
void close_all_windows();
// The completion of the -b script: a status other than 0 ends the program with that status.
void batch_mode_done_cb(int job, int status, const char *message, void *client_data);
void main_window_show();
void intern_gui_names();
// The names intern_gui_names interns (for tests).
int gui_name_count();
const char *gui_name_at(int index);

// Whether the free memory and swap, `available` bytes, fall short of what a process of
// `working` bytes is recommended to have (twice its working set and 32 MB).
bool memory_short_of_swap(uint64_t available, uint64_t working);
