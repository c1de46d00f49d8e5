// Printing a scattergram: its picture and algorithm written to temporary files and the hardcopy
// engine "ksmhe" of KSMBIN started on them. Every started engine is kept as a job until the
// program ends, when the engines still running are stopped and the files deleted.
#include "scatter.h"
#include "scatter_internal.h"

#include "kestrum/platform/installed_program.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/config.h"
#include "ksmguig/notices.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char **environ;

namespace {

struct ScatterPrintJob {
    ScatterPrintJob *prev = nullptr, *next = nullptr;
    std::string dataset_file, algorithm_file, vector_file;
    pid_t pid = 0; // a child of ours, reaped only at the clean-up
};

ScatterPrintJob *scatter_print_jobs = nullptr;

ScatterPrintJob *scatter_print_job_add(const std::string &algorithm, const std::string &dataset,
                                       const std::string &vectors) {
    auto *job = new ScatterPrintJob;
    job->algorithm_file = algorithm, job->dataset_file = dataset, job->vector_file = vectors;
    ScatterPrintJob **end = &scatter_print_jobs;
    while (*end) {
        job->prev = *end;
        end = &(*end)->next;
    }
    *end = job;
    return job;
}

std::string without_extension(const std::string &path) {
    const size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
    return dot == std::string::npos || (slash != std::string::npos && dot < slash)
               ? path
               : path.substr(0, dot);
}

void scatter_print_job_free(ScatterPrintJob *job) {
    for (const std::string *file : {&job->dataset_file, &job->vector_file})
        if (!file->empty()) {
            unlink(without_extension(*file).c_str());
            unlink(file->c_str());
        }
    if (!job->algorithm_file.empty())
        unlink(job->algorithm_file.c_str());
    if (job->prev)
        job->prev->next = job->next;
    else
        scatter_print_jobs = job->next;
    if (job->next)
        job->next->prev = job->prev;
    delete job;
}

// Ends a child of ours: asked first, forced when it has not gone after two seconds. The child is
// not reaped before, so its id cannot name another process.
void stop_child(pid_t pid) {
    if (pid <= 0)
        return;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; i++) {
        if (waitpid(pid, &status, WNOHANG) != 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// A name made exclusively in the private temporary directory, with the extension. The data file
// of a dataset is the reserved name itself; for the others the reserved name is given up.
std::string temp_name(const char *prefix, const char *extension, bool keep_reserved) {
    char *reserved = KSM_tempname(nullptr, prefix);
    if (!reserved)
        return {};
    std::string name = std::string(reserved) + extension;
    if (!keep_reserved)
        unlink(reserved);
    safe_free(reserved);
    return name;
}

// The engine's standard output and error go nowhere: nothing reads them, and a full pipe would
// block it.
int start_engine(ScatterPrintJob *job, char *msg, int msglen) {
    const char *hardcopy = p_current_config ? p_current_config->DefaultHardcopy : nullptr;
    std::vector<std::string> words{"ksmhe", "-x"};
    if (p_current_config)
        words.insert(words.end(), {"-h", hardcopy ? hardcopy : ""});
    words.insert(words.end(), {"-a", job->algorithm_file});
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    char *path = nullptr;
    if (KSM_find_menu_program("ksmhe", &path, msg, msglen) != 0 || !path)
        return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with the signals the program blocks for its kill watcher unblocked.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const int rc = posix_spawn(&job->pid, path, &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    free(path);
    if (rc != 0) {
        job->pid = 0;
        std::snprintf(msg, static_cast<size_t>(msglen), "%s", std::strerror(rc));
        return 1;
    }
    return 0;
}

} // namespace

void scatter_save_for_print(ScatterInfo *si) {
    si->out_dataset_name = temp_name("scatter_data", ".kss", true);
    si->out_algorithm_name = temp_name("scatter_alg", ".alg", false);
    si->out_vector_name = temp_name("scatter_vec", ".ksv", false);
    std::string error;
    if (scatter_write_outputs(si, &error) != 0)
        g_pop_warning(si->p_dialog, "%s", error.c_str());
}

void scatter_print(ScatterInfo *si) {
    if (!si)
        return;
    ScatterPrintJob *job =
        scatter_print_job_add(si->out_algorithm_name, si->out_dataset_name, si->out_vector_name);
    char msg[1024] = "";
    if (start_engine(job, msg, sizeof msg) != 0)
        g_pop_warning(nullptr, "Unable to print, %s\n", msg);
}

void scatter_print_cleanup() {
    while (ScatterPrintJob *job = scatter_print_jobs) {
        stop_child(job->pid);
        scatter_print_job_free(job);
    }
}
