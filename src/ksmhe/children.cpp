// The raster stream's children: the filter stages and the output program of a strip pass, the
// stream written into them, the wait for all of them at the end of the pass, and their end after
// a failure.
//
// In child mode the engine's standard error is the framed channel to the print window, where
// plain text is no message and ends the print; the children write plain text, so their standard
// error is a pipe of the engine's own, and a thread passes each line on as a message.

#include "command.h"
#include "engine.h"

#include "kestrum/hardcopy/output_page.h"
#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/text.h"
#include "kestrum/records/hardcopy.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace ksmhe {

struct ErrorRelay {
    int write_end = -1; // given to each child, closed once all are started
    int read_end = -1;
    std::atomic<bool> stopping{false};
    std::thread thread;

    ~ErrorRelay() {
        stop();
        if (write_end >= 0)
            close(write_end);
        if (read_end >= 0)
            close(read_end);
    }

    // Passes on what the children have written so far and ends the thread.
    void stop() {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    void run(const Engine &e) {
        std::string pending;
        char block[4096];
        for (;;) {
            pollfd p{read_end, POLLIN, 0};
            // Once the children have ended only what they left in the pipe is still read.
            const int ready = poll(&p, 1, stopping ? 0 : 100);
            if (ready < 0 && errno == EINTR)
                continue;
            ssize_t n = 0;
            if (ready > 0 && (n = read(read_end, block, sizeof block)) < 0 && errno == EINTR)
                continue;
            if (n > 0) {
                pending.append(block, static_cast<size_t>(n));
                for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                    message(e, pending.substr(0, end));
                    pending.erase(0, end + 1);
                }
                continue;
            }
            if (ready == 0 && !stopping)
                continue;
            if (!pending.empty())
                message(e, pending);
            return;
        }
    }
};

namespace {

// The relay of a pass in child mode; null otherwise, or when it cannot be had (the children
// then write to the engine's own standard error).
std::shared_ptr<ErrorRelay> start_relay(const Engine &e) {
    int ends[2];
    if (!e.child_mode || pipe2(ends, O_CLOEXEC) != 0)
        return nullptr;
    auto relay = std::make_shared<ErrorRelay>();
    relay->read_end = ends[0];
    relay->write_end = ends[1];
    try {
        relay->thread = std::thread([&e, r = relay.get()] { r->run(e); });
    } catch (const std::system_error &) {
        return nullptr;
    }
    return relay;
}

// The standard error a child is started with: the relay's pipe, else the engine's own.
int *child_error(Children &c) {
    return c.relay != nullptr ? &c.relay->write_end : nullptr;
}

const Engine *reporting = nullptr;

int report_to_engine(const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string line = kestrum::text::vformat_text(format, ap);
    va_end(ap);
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (reporting != nullptr)
        message(*reporting, line);
    return 0;
}

// The status text of a child that ended with a status other than 0.
void report_status(const Engine &e, int status, const std::string &label) {
    reporting = &e;
    report_child_error2(nullptr, status, label.c_str(), report_to_engine);
    reporting = nullptr;
}

std::string system_text() {
    char text[512] = "";
    append_system_error(text, sizeof text);
    return text;
}

void close_fd(int &fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// The engine's environment for a child: for the output program the page it carries, in place
// of any page the engine itself was given; none for a filter or a print of one page.
std::vector<std::string> child_environment(int page = 0, int pages = 0) {
    std::vector<std::string> entries;
    const std::string name = std::string(kestrum::kOutputPageVariable) + "=";
    for (char **v = environ; *v != nullptr; ++v)
        if (std::strncmp(*v, name.c_str(), name.size()) != 0)
            entries.emplace_back(*v);
    if (pages > 1)
        entries.push_back(kestrum::output_page_entry(page, pages));
    return entries;
}

// Starts one program from its words, the first already its path, in the environment given; the
// descriptors as ksm_forkexecvp takes them.
bool start_program(std::vector<std::string> words, ksm_pid &pid, int *in, int *out, int *err,
                   std::string &why, std::vector<std::string> &environment) {
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (auto &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char msg[1024] = "";
    if (ksm_forkexecvpe(&pid, in, out, err, msg, sizeof msg, argv.data(), envp.data()) != 0) {
        why = msg;
        pid = -1;
        return false;
    }
    return true;
}

// Waits for a child that has not been reaped yet; its status, or 0 when there is none.
int wait_child(ksm_pid &pid) {
    if (pid <= 0)
        return 0;
    int status = 0;
    if (KSM_waitpid(pid, &status, -1) != pid)
        status = 0;
    pid = -1;
    return status;
}

// After a write failed: the last stage's status once it has ended (0 when it ended well).
int last_stage_status(Engine &e, std::string &label) {
    Children &c = e.children;
    if (!c.stages.empty()) {
        label = c.labels.back();
        return wait_child(c.stages.back());
    }
    label = c.output_label;
    return wait_child(c.output);
}

// The program of a stage found (its path replaces the first word) and, for a command of the
// control file, every other word checked; false with the reason in `why`.
bool check_stage(std::vector<std::string> &words, bool from_control_file,
                 const std::vector<std::string> &folder, std::string &why) {
    const std::string program = words[0];
    if (!program_path(program, words[0], why))
        return false;
    for (size_t i = 1; from_control_file && i < words.size(); ++i) {
        why = refused_word(words[i], folder);
        if (!why.empty()) {
            why = program + " " + why;
            return false;
        }
    }
    return true;
}

} // namespace

int plan_children(const Engine &e, Plan &plan) {
    plan = Plan{};
    const char *filter = e.device->FilterProgram;
    const char *output = e.device->OutputProgram;
    const bool has_filter = !names_no_program(filter);
    const bool has_output = !names_no_program(output);
    if (!has_filter && !has_output) {
        messagef(e, "%s: The hardcopy file names neither a filter nor an output program\n",
                 e.program.c_str());
        return kNoChildren;
    }
    const std::vector<std::string> folder = output_folder_names();
    if (has_filter) {
        for (const std::string &stage : cut_stages(unwrap_sh(filter))) {
            std::vector<std::string> words;
            if (!stage_words(stage, words)) {
                kss_error::command_argument_error(stage.c_str());
                message(e, KSS_error_text());
                return kNoChildren;
            }
            plan.labels.push_back(words[0]);
            std::string why;
            if (!check_stage(words, !e.filter_given, folder, why)) {
                kss_error::pipe_command_error(why.c_str());
                message(e, KSS_error_text());
                return kNoChildren;
            }
            plan.stages.push_back(std::move(words));
        }
    }
    if (has_output && !stage_words(output, plan.output))
        messagef(e, "%s: Bad output name or arguments\n", e.program.c_str());
    if (!plan.output.empty()) {
        plan.output_label = plan.output[0];
        std::string why;
        if (!check_stage(plan.output, !e.output_given, folder, why)) {
            message(e, why);
            return kNoChildren;
        }
    } else if (!has_filter) {
        messagef(e, "%s: The hardcopy file names neither a filter nor an output program\n",
                 e.program.c_str());
        return kNoChildren;
    }
    return kOk;
}

int start_children(Engine &e, int page, int pages) {
    Children &c = e.children;
    if (c.relay != nullptr)
        c.relay->stop();
    c = Children{};
    Plan plan;
    const int code = plan_children(e, plan);
    if (code != kOk)
        return code;
    c.relay = start_relay(e);
    int previous_out = -1; // read end of the last stage's output
    std::vector<std::string> environment = child_environment();
    for (size_t i = 0; i < plan.stages.size(); ++i) {
        int in = c.stages.empty() ? -1 : previous_out;
        int out = -1;
        ksm_pid pid = -1;
        std::string why;
        if (!start_program(plan.stages[i], pid, &in, &out, child_error(c), why, environment)) {
            kss_error::pipe_command_error(why.c_str());
            message(e, KSS_error_text());
            close_fd(previous_out);
            return kNoChildren;
        }
        if (c.stages.empty())
            c.stream = in;
        else
            close(in); // the parent's copy of the previous stage's output
        previous_out = out;
        c.stages.push_back(pid);
        c.labels.push_back(plan.labels[i]);
    }
    const bool has_filter = !plan.stages.empty();
    if (!plan.output.empty()) {
        int in = has_filter ? previous_out : -1;
        ksm_pid pid = -1;
        std::string why;
        std::vector<std::string> output_environment = child_environment(page, pages);
        if (!start_program(plan.output, pid, &in, nullptr, child_error(c), why,
                           output_environment)) {
            message(e, why);
            close_fd(previous_out);
            return kNoChildren;
        }
        if (has_filter)
            close(in);
        else
            c.stream = in;
        previous_out = -1;
        c.output = pid;
        c.output_label = plan.output_label;
    }
    // Without an output program nothing reads the last stage's output: it goes nowhere rather
    // than into a pipe that fills up and stops the filter.
    if (previous_out >= 0) {
        close_fd(previous_out);
    }
    // The children hold the pipe now: its end comes with theirs.
    if (c.relay != nullptr)
        close_fd(c.relay->write_end);
    if (e.debug > 0)
        messagef(e, "output pid = %d, filter pid = %d\n", static_cast<int>(c.output),
                 static_cast<int>(c.stages.empty() ? -1 : c.stages.back()));
    return kOk;
}

namespace {

// Writes all bytes; interrupted calls are repeated up to three times in a row. 0, or the errno
// of the failure.
int write_all(const Engine &e, int fd, const unsigned char *bytes, size_t size) {
    int interrupted = 0;
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR && ++interrupted <= 3)
                continue;
            return errno == EINTR ? EINTR : errno;
        }
        interrupted = 0;
        if (static_cast<size_t>(n) < size && e.debug >= 2)
            messagef(e, "Warning! write has %d more bytes to send (sent %d) \n",
                     static_cast<int>(size - static_cast<size_t>(n)), static_cast<int>(n));
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// A write that failed: a child that has ended badly is the cause to report.
int failed_write(Engine &e, const std::string &what, int error) {
    std::string label;
    const int status = last_stage_status(e, label);
    if (status != 0) {
        report_status(e, status, label);
        return kStreamFailed;
    }
    errno = error;
    message(e, what + system_text());
    return -1;
}

} // namespace

int write_header(Engine &e, int32_t across, int32_t down) {
    int32_t header[2] = {across, down};
    const int error =
        write_all(e, e.children.stream, reinterpret_cast<unsigned char *>(header), sizeof header);
    if (error == 0)
        return kOk;
    failed_write(e, e.program + ": Error while writing filter header to output.\n", error);
    return kStreamFailed;
}

int write_line(Engine &e, int32_t index, const uint32_t *pixels, int32_t count) {
    Children &c = e.children;
    if (!c.stages.empty() && c.stages.back() > 0) {
        int status = 0;
        const ksm_pid done = KSM_waitpid(c.stages.back(), &status, 0);
        if (done == c.stages.back()) {
            c.stages.back() = -1;
            if (status == 99) {
                message(e, "Filter process may have terminated");
                return kStreamFailed;
            }
            if (status != 0) {
                report_status(e, status, c.labels.back());
                return kStreamFailed;
            }
        }
    }
    const int error = write_all(e, c.stream, reinterpret_cast<const unsigned char *>(pixels),
                                static_cast<size_t>(count) * sizeof(uint32_t));
    if (error == 0)
        return kOk;
    const int code = failed_write(e, "Error writing line " + std::to_string(index) + "...", error);
    return code == kStreamFailed ? kStreamFailed : kFailed;
}

int end_children(Engine &e) {
    Children &c = e.children;
    if (c.stream >= 0 && close(c.stream) != 0)
        std::perror("Error closing filter");
    c.stream = -1;
    if (e.debug > 0)
        message(e, "Debug: waiting for child processes to finish\n");
    std::vector<int> statuses;
    for (ksm_pid &pid : c.stages)
        statuses.push_back(wait_child(pid));
    statuses.push_back(wait_child(c.output));
    // The children's own messages come before the engine's about them.
    if (c.relay != nullptr)
        c.relay->stop();
    int code = kOk;
    for (size_t i = 0; i < statuses.size() && code == kOk; ++i)
        if (statuses[i] != 0) {
            report_status(e, statuses[i], i < c.labels.size() ? c.labels[i] : c.output_label);
            code = kStreamFailed;
        }
    if (e.debug > 0)
        message(e, "Debug: All child processes have finished...\n");
    return code;
}

void kill_children(Engine &e) {
    Children &c = e.children;
    if (c.stream >= 0)
        close_fd(c.stream);
    auto end = [&](ksm_pid &pid) {
        if (pid <= 0)
            return;
        int status = 0;
        if (KSM_waitpid(pid, &status, 0) == 0) {
            messagef(e, "Killing process %d", static_cast<int>(pid));
            ksm_kill(pid, 15);
        }
        pid = -1;
    };
    for (ksm_pid &pid : c.stages)
        end(pid);
    end(c.output);
    if (c.relay != nullptr)
        c.relay->stop();
}

} // namespace ksmhe
