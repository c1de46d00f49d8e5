// fake_import: an import program for the front end's tests. It logs its arguments, then does
// what the script named by FAKE_IMPORT_SCRIPT says, one step a line:
//   out TEXT      writes TEXT on standard output (\n, \r, \t and \\ as in C)
//   err TEXT      the same on standard error
//   read          reads one line of standard input and logs it ("answer: <text>", escaped)
//   sleep S       waits S seconds
//   group         starts a second process in its process group that logs a SIGTERM it receives
//                 (one that comes at any time after the step)
//   exit N        ends with status N
// Without an exit step it ends with 0. Like every import it takes a kill request through the
// core library's watcher: it logs "signal: 15" and ends with 15. The log is FAKE_IMPORT_LOG; its
// first line is written once the watcher takes requests, so a test that has seen it may send one.
#include "kestrum/platform/process.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

int g_log = -1;

void log_line(const std::string &line) {
    const std::string text = line + "\n";
    if (g_log >= 0 && write(g_log, text.data(), text.size()) < 0)
        _exit(3);
}

std::string unescape(const std::string &s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}

std::string escape(const std::string &s) {
    std::string out;
    for (char c : s)
        out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    return out;
}

void on_kill(int) {
    log_line("signal: 15");
    _exit(15);
}

extern "C" void group_member_term(int) {
    const char text[] = "group: SIGTERM\n";
    if (write(g_log, text, sizeof text - 1) < 0)
        _exit(3);
    _exit(0);
}

void start_group_member() {
    const pid_t pid = fork();
    if (pid != 0)
        return;
    // The request is blocked as in the parent until the handler is there: one that came
    // meanwhile is then handled, not ended by the default action.
    signal(SIGTERM, &group_member_term);
    sigset_t all;
    sigemptyset(&all);
    pthread_sigmask(SIG_SETMASK, &all, nullptr);
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    for (int i = 0; i < 600; ++i)
        usleep(100000);
    _exit(0);
}

void put(FILE *stream, const std::string &text) {
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char **argv) {
    const char *log_path = std::getenv("FAKE_IMPORT_LOG");
    if (log_path)
        g_log = open(log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ksm_signal(15, &on_kill);
    std::string words;
    for (int i = 0; i < argc; ++i) {
        std::string word = argv[i];
        if (i == 0 && word.rfind('/') != std::string::npos)
            word = word.substr(word.rfind('/') + 1);
        words += (i ? " " : "") + word;
    }
    log_line("argv: " + words);
    const char *script = std::getenv("FAKE_IMPORT_SCRIPT");
    std::ifstream in(script ? script : "");
    std::string line;
    while (std::getline(in, line)) {
        const std::string step = line.substr(0, line.find(' '));
        const std::string rest =
            line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
        if (step == "out") {
            put(stdout, unescape(rest));
        } else if (step == "err") {
            put(stderr, unescape(rest));
        } else if (step == "read") {
            std::string answer;
            int c = 0;
            while ((c = std::getchar()) != EOF) {
                answer += static_cast<char>(c);
                if (c == '\n')
                    break;
            }
            log_line("answer: " + escape(answer));
        } else if (step == "sleep") {
            usleep(static_cast<useconds_t>(std::atof(rest.c_str()) * 1e6));
        } else if (step == "group") {
            start_group_member();
        } else if (step == "exit") {
            std::fflush(nullptr);
            _exit(std::atoi(rest.c_str()));
        }
    }
    std::fflush(nullptr);
    return 0;
}
