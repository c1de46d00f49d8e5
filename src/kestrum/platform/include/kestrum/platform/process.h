#pragma once
// Child processes and their pipes, the process table, waiting and reporting, a select over
// pipes, a framed message transport, and kill requests between processes.
//
// Children are started from an argument vector, never through a shell. The library ignores
// SIGPIPE, so a write to a pipe whose reader has gone fails with EPIPE instead of ending the
// process; children start with every signal at its default action and none blocked.
//
// Exit statuses: a normal exit gives its code; a child ended by SIGTERM (a kill request it did
// not handle) gives 15, one ended by SIGKILL (a forced kill) gives 99, one ended by any other
// signal 128 plus the signal number. 259 means "still running".

#include <cstddef>
#include <cstdint>

extern "C" {

// A child is identified by its process handle; on this platform the handle is its process id.
typedef int32_t ksm_pid;

enum { KSM_STILL_ACTIVE = 259, KSM_FORCED_KILL_STATUS = 99, KSM_PROCESS_TABLE_SIZE = 500 };

// Starting children: 0 on success, non-zero with a message in msg on failure.
// For each stream: a null address inherits the parent's stream; a descriptor of -1 asks for a
// new pipe (the parent's end is handed back); any other descriptor is given to the child and
// replaced by a new descriptor of the same file (the old one is closed).
unsigned char ksm_forkexecvp(ksm_pid *pid, int *in, int *out, int *err, char *msg, int msglen,
                             char *const *argv);
// As ksm_forkexecvp, with the child's environment given ("NAME=value" entries, null-terminated;
// null: the process's own), so that a child can be told something the process is not.
unsigned char ksm_forkexecvpe(ksm_pid *pid, int *in, int *out, int *err, char *msg, int msglen,
                              char *const *argv, char *const *envp);
unsigned char ksm_forkexecvp_hidden(ksm_pid *pid, int *in, int *out, int *err, char *msg,
                                    int msglen, char *const *argv);
unsigned char ksm_forkexecvp_newgroup(ksm_pid *pid, int *in, int *out, int *err, char *msg,
                                      int msglen, char *const *argv);
unsigned char ksm_forkexec(ksm_pid *pid, int *in, int *out, int *err, char *msg, int msglen,
                           ...); // words, then a null pointer

// Start-up information of a child: the descriptors of its three standard streams and the
// flags that say which are given.
struct KsmStartupInfo {
    uint32_t flags; // 0x100: standard handles given, 0x1: show state given
    uint16_t show;  // 0 hidden, 1 normal, 5 shown
    int32_t std_input;
    int32_t std_output;
    int32_t std_error;
};
struct KsmProcessInfo {
    ksm_pid process;
    int32_t process_id;
};
ksm_pid win32_exec(const char *label, char *const *argv, KsmStartupInfo *startup,
                   KsmProcessInfo *info);
int win32_fork(KsmStartupInfo *startup);
int win32_pipe(int *handles);
int win32_dup2(int handle);

// Waiting and reporting.
ksm_pid KSM_waitpid(ksm_pid pid, int *status, int seconds);
// As KSM_waitpid, telling a signal from an exit: an ended child's *signal is the signal that
// ended it (0 for an exit, whose *status is then the program's own code).
ksm_pid KSM_waitpid_signal(ksm_pid pid, int *status, int *signal, int seconds);
bool child_done(ksm_pid pid, int *status, int seconds);
typedef int (*ksm_report_func)(const char *format, ...);
typedef int (*ksm_pe_report_func)(void *user, const char *format, ...);
int report_child_error2(int *err_fd, int status, const char *label, ksm_report_func report);
// A reporter for report_child_error2 that records the formatted report as an internal error
// (error 12); its code.
int report_as_internal_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
int PE_report_child_error2(int *err_fd, int status, const char *label, ksm_pe_report_func report,
                           void *user);
int ksm_run_cmd(char *msg, int msglen, ...); // words, then a null pointer
int ksm_system(const char *command, char *msg, int msglen, int nowait);
[[noreturn]] void ksm_kill_current_process(int exit_code);
int debug_rlimit(void);

// Process table.
int win32_handle2pid(ksm_pid pid);
void free_pid_table_entry(ksm_pid pid);

// Select over pipes: only the read set is looked at; it is rewritten to the ready descriptors.
struct KsmFdSet {
    uint32_t fd_count; // at most 64
    int32_t fd_array[64];
};
struct KsmTimeLimit {
    long tv_sec;
    long tv_usec;
};
int ksm_select(int positions, KsmFdSet *readset, KsmFdSet *writeset, KsmFdSet *exceptset,
               const KsmTimeLimit *limit);
int win32_select(int positions, KsmFdSet *readset, KsmFdSet *writeset, KsmFdSet *exceptset,
                 const KsmTimeLimit *limit);
int win32_poll(int fd, int seconds);

// Framed messages over a pair of descriptors: a 4-byte length, then that many bytes.
enum { KSM_TRANS_MAX_MESSAGE = 16372 };
struct ksm_transport {
    int32_t read_fd;
    int32_t write_fd;
    int32_t unused;
    char *read_path;
    char *write_path;
    int32_t remove_paths;
};
struct ksm_trans_recv_args {
    ksm_transport *transport;
    char **message;
    int32_t *length;
    const char *reply;
    int32_t reply_length;
    int32_t tries;
};
ksm_transport *ksm_trans_open(void);
int ksm_trans_init(void);
int ksm_trans_close(ksm_transport *transport);
int ksm_trans_send(ksm_transport *transport, const char *data, int32_t length, char **reply,
                   int32_t *reply_length, int tries);
int ksm_trans_recv(ksm_trans_recv_args args);

// Command-line words: at most 24 words split at blanks and tabs; quotes keep blanks; a word
// that begins with "$" is replaced by that environment variable's value, and dropped when the
// variable is unset or empty. -1 when the line holds &, ;, <, > or | outside quotes (no shell
// runs here, so those are refused).
enum { KSM_MAX_ARGS = 24 };
int ksm_build_args(int *argc, char ***argv, const char *line);
void ksm_free_args(int argc, char **argv);
int something_toread(int fd, int seconds);

// Kill requests. A process that wants an orderly end installs a handler; the library then
// blocks SIGTERM and SIGUSR1 in the calling thread and starts a watcher thread that waits for
// them with sigwait. Install the handler before creating any other thread, so that every
// thread inherits the blocked signals. A kill request passes on to the process's children
// first, then the handler runs (with 10) in the watcher thread.
typedef void (*ksm_kill_handler)(int);
int ksm_kill(ksm_pid pid, int signal_number);
int win32_kill(ksm_pid pid);
int win32_force_kill(ksm_pid pid);
ksm_kill_handler win32_sigkill(ksm_kill_handler handler);
intptr_t ksm_signal(int signal_number, ksm_kill_handler handler);
// 1 once a kill request has reached the watcher (its children may already be ending), else 0.
int ksm_kill_requested(void);
void win32_setrovuzuflag(void);
int win32_getrovuzuclose(void);
int win32_setrovuzuclose(void);
int win32_sigkill_cleanup(void);
void *win32_winkill(ksm_kill_handler handler, void *instance);
int win32_winkill_remove(void);

} // extern "C"
