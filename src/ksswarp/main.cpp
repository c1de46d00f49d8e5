// ksswarp: rectifies one raster dataset into a new, geocoded dataset.

#include "warp_run.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/process.h"
#include "kestrum/platform/threads.h"
#include "ksmguig/startup.h"
#include "ksmguig/status.h"

#include <cstdio>
#include <cstdlib>

namespace {

// After a failure the program waits before it ends, so that a console shows its messages.
void pause_after_failure() {
    const char *given = std::getenv("KSSWARP_FAIL_PAUSE");
    const long seconds = given ? std::strtol(given, nullptr, 10) : 5;
    if (seconds > 0)
        ksm_sleep(static_cast<unsigned>(seconds));
}

// The split command line stays reachable for the life of the process.
int g_program_argc = 0, g_kit_argc = 0;
char **g_program_argv = nullptr, **g_kit_argv = nullptr;

} // namespace

int main(int argc, char **argv) {
    // Before any thread exists, so that every thread leaves the kill request to the watcher.
    for (int signal_number : {15, 1, 13, 12, 2})
        ksm_signal(signal_number, ksswarp::warp_kill_handler);
    g_separate_zudere_args(argc, argv, &g_program_argc, &g_program_argv, &g_kit_argc, &g_kit_argv);
    ksswarp::set_toolkit_arguments(g_kit_argc, g_kit_argv);
    ksswarp::WarpOutcome outcome;
    {
        ksswarp::WarpRun run;
        outcome = ksswarp::run_ksswarp(run, g_program_argc, g_program_argv);
    }
    if (outcome.pause)
        pause_after_failure();
    if (outcome.final_percent >= 0)
        g_status_update_gauge(outcome.final_percent);
    std::fflush(ksm_ReturnStdOut());
    std::fflush(ksm_ReturnStdErr());
    return outcome.status;
}
