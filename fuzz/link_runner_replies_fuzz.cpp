// Feeds arbitrary replies of a window's link runner to the display engine's watcher: whatever
// the runner writes, the watcher reads it in bounded steps and the run ends, at the first
// "LINK_END" or at the end of the runner's output.
#include "ksmde/roam.h"

#include <cstddef>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 60000) // what one pipe holds without a reader
        return 0;
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fds[1], data + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    close(fds[1]);
    auto *rinfo = new KSMroam_info();
    rinfo->runner_pid = -1; // no process to wait for: its output is all there is
    rinfo->runner_in = rinfo->runner_err = -1;
    rinfo->runner_out = fds[0];
    rinfo->runner_started = 1;
    rinfo->links_running = 1;
    // One reply of up to 8 bytes a poll: the run must end within a poll per reply and one more.
    const size_t polls = size / 8 + 2;
    for (size_t i = 0; i < polls && rinfo->links_running; ++i)
        KSMroam_check_links(rinfo);
    if (rinfo->links_running)
        __builtin_trap();
    if (rinfo->runner_out >= 0)
        close(rinfo->runner_out);
    delete rinfo;
    return 0;
}
