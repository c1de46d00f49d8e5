// Pipes polled from the GUI thread: g_add_input and g_remove_input.
#include "glue_internal.h"
#include "kestrum/platform/process.h"
#include "ksmguig/mtclient.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::size_t kMaxInputs = 20;

struct Input {
    int fd;
    g_input_func fn;
};
std::vector<Input> g_inputs;
int g_largest = 0;
vtimer *g_poll_timer = nullptr;

bool registered(int fd, g_input_func fn) {
    return std::any_of(g_inputs.begin(), g_inputs.end(),
                       [&](const Input &i) { return i.fd == fd && i.fn == fn; });
}

void poll_tick(vtimer *) {
    KsmFdSet read_set{}, write_set{};
    for (const Input &i : g_inputs) {
        if (read_set.fd_count == 64)
            break;
        read_set.fd_array[read_set.fd_count++] = i.fd;
        write_set.fd_array[write_set.fd_count++] = i.fd;
    }
    KsmTimeLimit now{0, 0};
    int ready = ksm_select(g_largest + 1, &read_set, &write_set, nullptr, &now);
    // A function may add or remove inputs: go through a copy, skipping entries removed meanwhile.
    std::vector<Input> inputs = g_inputs;
    if (ready > 0) {
        int calls = 0;
        for (const Input &i : inputs) {
            if (calls == ready)
                break;
            bool is_ready = std::find(read_set.fd_array, read_set.fd_array + read_set.fd_count,
                                      i.fd) != read_set.fd_array + read_set.fd_count;
            if (is_ready && registered(i.fd, i.fn)) {
                ++calls;
                i.fn(i.fd);
            }
        }
        return;
    }
    // Nothing to read: the first input whose process ended, other than killed, is told once.
    for (const Input &i : inputs) {
        int status = KSM_STILL_ACTIVE;
        if (!ksmguig::peek_exit_status(i.fd, &status))
            continue;
        if (status == KSM_STILL_ACTIVE || status == KSM_FORCED_KILL_STATUS || status == 15)
            continue;
        if (registered(i.fd, i.fn))
            i.fn(i.fd);
        return;
    }
}

} // namespace

int g_add_input(int fd, void *, g_input_func fn) {
    if (g_inputs.size() >= kMaxInputs) {
        ksmguig::print_error_stream("Too many fd's added via g_add_input() - exiting\n");
        return -1;
    }
    g_largest = std::max(g_largest, fd);
    g_inputs.push_back({fd, fn});
    if (!g_poll_timer) {
        g_poll_timer = vtimerCreate();
        vtimerSetPeriod(g_poll_timer, 0, 100000000);
        vtimerSetNotify(g_poll_timer, &poll_tick);
    }
    if (!vtimerIsActive(g_poll_timer))
        vtimerStart(g_poll_timer);
    return fd;
}

int g_remove_input(int fd) {
    auto it =
        std::find_if(g_inputs.begin(), g_inputs.end(), [&](const Input &i) { return i.fd == fd; });
    if (it == g_inputs.end()) {
        ksmguig::print_error_stream(
            ksmguig::format_text("Cant remove non-existant input %d\n", fd).c_str());
        return -1;
    }
    g_inputs.erase(it);
    g_largest = 0;
    for (const Input &i : g_inputs)
        g_largest = std::max(g_largest, i.fd);
    if (g_inputs.empty() && g_poll_timer)
        vtimerStop(g_poll_timer);
    return 1;
}
