// SYSTEM ... STATUS on the GUI thread: the child's channel into the status window, and the
// answer of the waiting script when the child has ended.
#include "be_gui.h"
#include "be_relay.h"

#include "ksmguig/status.h"
#include "ksmguig/vcomm.h"

#include <string>
#include <vector>

namespace {

// The command the status window follows (one at a time: its script waits for it).
struct Relay {
    BeRequestPtr request;
    int last_percent = -1;
};
Relay *running = nullptr;

int relay_message(vcomm *channel, int kind, char *data, int) {
    Relay *relay = running;
    if (!relay)
        return 1;
    switch (kind) {
    case 1:
        be_status_append("Connection opened...\n");
        break;
    case 3:
    case 4: {
        std::string line = data ? data : "";
        if (line.empty() || line.back() != '\n')
            line += '\n';
        be_status_append(line.c_str());
        if (data && g_status_is_percent_complete(data)) {
            relay->last_percent = g_status_extract_percent_complete(data);
            be_status_set_gauge(relay->last_percent);
        }
        break;
    }
    case 5: {
        be_status_append("Connection closed...\n");
        be_status_watch(-1);
        const int exit_status = g_vcomm_get_exit_status(channel);
        const bool success = relay->last_percent == 100 && exit_status == 0;
        const BeRelayOutcome outcome =
            be_relay_outcome(relay->last_percent, exit_status, !success && be_status_take_kill());
        be_status_append(outcome.text);
        relay->request->status = outcome.rcode;
        running = nullptr;
        be_request_answered(relay->request);
        delete relay;
        break;
    }
    default:
        break;
    }
    return 1;
}

void fail(const BeRequestPtr &request, const std::string &why) {
    request->err = why;
    request->status = 1;
    be_request_answered(request);
}

} // namespace

void be_relay_start(const BeRequestPtr &request) {
    const std::string line = request->text.empty() ? "" : request->text[0];
    BeCommandWords words = be_relay_split(line.c_str());
    if (!words.error.empty()) {
        fail(request, words.error);
        return;
    }
    if (words.words.empty() || running) {
        fail(request, words.words.empty() ? "" : "A command is already running");
        return;
    }
    be_status_open();
    if (request->number.size() > 0 && request->number[0] != 0 && request->text.size() > 1)
        be_status_set_title(request->text[1].c_str());
    std::vector<char *> argv;
    for (std::string &w : words.words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    running = new Relay{request, -1};
    char error[1024] = "";
    ksm_pid pid = -1;
    if (g_vcomm_forkexecvp_multi(&pid, nullptr, nullptr, &relay_message, error, sizeof error,
                                 argv.data()) != 0) {
        delete running;
        running = nullptr;
        fail(request, error);
        return;
    }
    be_status_watch(pid);
}
