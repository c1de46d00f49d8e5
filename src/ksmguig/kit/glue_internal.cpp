// Small services the library's modules share.
#include "glue_internal.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/process.h"
#include "ksmguig/resources.h"

#include <cstdarg>
#include <cstdio>
#include <signal.h>
#include <sys/wait.h>

namespace ksmguig {

// Provides process-wide window options, error output, printf-style formatting into a string, and a
// look at a child's exit status that leaves the child to be waited for. The options are one static
// record handed out by reference, so a change is seen by every caller.
WindowOptions &window_options() {
    static WindowOptions options;
    return options;
}

void print_error_stream(const char *text) {
    vconsolePrint(ksm_ReturnStdErr(), text);
}

std::string format_text(const char *format, ...) {
    std::va_list ap, copy;
    va_start(ap, format);
    // The first pass only measures but uses up its list, so it works on a copy. A format error or
    // an empty result gives an empty string.
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string s(n > 0 ? std::size_t(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(s.data(), s.size() + 1, format, ap);
    va_end(ap);
    return s;
}

bool peek_exit_status(int fd, int *status) {
    intptr_t handle = get_pidhandle_from_fd(fd);
    if (handle <= 0)
        return false;
    // Zeroed because waitid also succeeds under WNOHANG while the child still runs; si_pid is then
    // 0 and the pid test returns false.
    siginfo_t info{};
    // WNOWAIT: the process stays for whoever waits for it.
    if (waitid(P_PID, id_t(handle), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != pid_t(handle))
        return false;
    // Deaths by signal become numbers: SIGSEGV (11) gives 139, but SIGTERM gives 15, not 143.
    if (info.si_code == CLD_EXITED)
        *status = info.si_status;
    else if (info.si_status == SIGTERM)
        *status = 15;
    else if (info.si_status == SIGKILL)
        *status = KSM_FORCED_KILL_STATUS;
    else
        *status = 128 + info.si_status;
    return true;
}

} // namespace ksmguig
