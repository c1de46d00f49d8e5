// Waiting for data on the pipes of child processes.
#include "kestrum/platform/process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/stat.h>
#include <vector>

namespace {

// Result of one look at a descriptor. Only "waiting" leaves a reason to look again later.
enum class Look { ready, waiting, gone };

// A descriptor that is not a pipe or socket (a file, a terminal) is always ready; an empty
// pipe whose writers have all gone will never be ready.
Look look(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return Look::gone;
    if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode))
        return Look::ready;
    pollfd p{fd, POLLIN, 0};
    int n = poll(&p, 1, 0);
    if (n < 0)
        return Look::gone;
    // POLLIN is tested before the hang-up flags because a pipe whose writers have gone can report
    // both while bytes are still in it; it stays ready until it has been drained.
    if (p.revents & POLLIN)
        return Look::ready;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
        return Look::gone;
    return Look::waiting;
}

} // namespace

extern "C" {

int ksm_select(int positions, KsmFdSet *readset, KsmFdSet *writeset, KsmFdSet *exceptset,
               const KsmTimeLimit *limit) {
    if (!readset)
        return 0;
    uint32_t count = std::min<uint32_t>(readset->fd_count, 64);
    using clock = std::chrono::steady_clock;
    // Without a limit the deadline is already reached, so one pass is made and the call never
    // blocks. A limit of 2 s and 500000 µs gives 2500 ms; parts below a millisecond are dropped.
    auto deadline = clock::now();
    if (limit)
        deadline += std::chrono::milliseconds(limit->tv_sec * 1000 + limit->tv_usec / 1000);
    std::vector<pollfd> waiting;
    for (;;) {
        KsmFdSet ready{};
        waiting.clear();
        for (uint32_t i = 0; i < count; ++i) {
            switch (look(readset->fd_array[i])) {
            case Look::ready:
                ready.fd_array[ready.fd_count++] = readset->fd_array[i];
                break;
            case Look::gone:
                return 0;
            case Look::waiting:
                waiting.push_back(pollfd{readset->fd_array[i], POLLIN, 0});
                break;
            }
        }
        // The caller's set is overwritten only here; a return of 0 leaves it as it was passed in.
        if (ready.fd_count > 0) {
            *readset = ready;
            return static_cast<int>(ready.fd_count);
        }
        auto now = clock::now();
        // With nothing ready and nothing gone, an empty list means that the set held no
        // descriptors, and waiting could not change that.
        if (now >= deadline || waiting.empty())
            return 0;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // The cast rounds down, so with 0.4 ms left it gives 0; the added 1 keeps poll from
        // returning at once and the loop from spinning. The cap of 100 ms makes every descriptor
        // be looked at afresh at least that often.
        int ms = static_cast<int>(std::min<long long>(left.count() + 1, 100));
        if (poll(waiting.data(), waiting.size(), ms) < 0 && errno != EINTR)
            return 0;
    }
}

int win32_select(int positions, KsmFdSet *readset, KsmFdSet *writeset, KsmFdSet *exceptset,
                 const KsmTimeLimit *limit) {
    return ksm_select(positions, readset, writeset, exceptset, limit);
}

// Waits up to the given seconds for one descriptor; 0 seconds looks once without blocking.
int win32_poll(int fd, int seconds) {
    KsmFdSet set{};
    set.fd_count = 1;
    set.fd_array[0] = fd;
    KsmTimeLimit limit{seconds, 0};
    return ksm_select(1, &set, nullptr, nullptr, &limit) > 0 ? 1 : 0;
}

int something_toread(int fd, int seconds) {
    return win32_poll(fd, seconds);
}

} // extern "C"
