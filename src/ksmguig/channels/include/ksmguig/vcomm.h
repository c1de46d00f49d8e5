#pragma once
// Child-process channels. The parent starts a back end with new pipes on its standard output and
// error; a 0.1 s timer of the GUI thread reads both, cuts them into messages and hands each to
// the caller's handler: kind 1 (started, on the first tick), 3 (a message of the child's
// standard output), 4 (of its standard error), 5 (the child ended or a pipe failed; the last
// call). The child writes each report as one message: a 4-byte big-endian length, then the
// payload (a text and its NUL). The back end is started with "-X dummyport" after its name.
#include "kestrum/platform/process.h"

#include <cstdio>

struct vcomm;

// Handlers; their result is not used. The payload belongs to the channel (it is NUL-terminated
// one byte past its length) and is valid during the call only.
using g_vcomm_handler = int (*)(int kind, char *data, int length);
using g_vcomm_multi_handler = int (*)(vcomm *channel, int kind, char *data, int length);

// Parent side, GUI thread. 0 when the program runs and its channel is polled, 1 on failure (the
// reason in the error buffer, which is required). process, channel and port may be null. The
// argument vector (program first, null-terminated) holds at most 97 words.
int g_vcomm_forkexecvp(ksm_pid *process, vcomm **channel, const char **port,
                       g_vcomm_handler handler, char *errbuf, int errsize, char *const *argv);
int g_vcomm_forkexecvp_multi(ksm_pid *process, vcomm **channel, const char **port,
                             g_vcomm_multi_handler handler, char *errbuf, int errsize,
                             char *const *argv);
// The words up to a null pointer.
int g_vcomm_forkexec(ksm_pid *process, vcomm **channel, const char **port, g_vcomm_handler handler,
                     char *errbuf, int errsize, ...);
void g_vcomm_set_channel_data(vcomm *channel, void *datum);
void *g_vcomm_get_channel_data(vcomm *channel); // null once the channel has ended
// The program's exit code once it has ended by itself (known in the kind-5 call); -1 while it
// runs, when a signal ended it, or once the channel has gone.
int g_vcomm_get_exit_status(vcomm *channel);
// Does nothing: a channel ends when its program does (stop one with ksm_kill).
void g_vcomm_close(vcomm *channel);

// Child side.
int g_vcomm_init();   // every locale category "C", the toolkit's library messages framed; 1
int g_vcomm_windup(); // the toolkit's library messages plain again; 1
// Whether g_vcomm_fprintf and g_vcomm_printf frame what they write on the standard streams (the
// default) or write it plainly, as for a program run without a front end's channel.
void g_vcomm_set_framed(int framed);
// One message of `length` payload bytes; the payload byte count written, or -1.
int g_vcomm_write(int fd, const void *buffer, int length);
// One message of the formatted text and its NUL on the library's standard output or error
// stream; any other stream gets the plain text.
int g_vcomm_fprintf(std::FILE *stream, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
int g_vcomm_vfprintf(std::FILE *stream, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
int g_vcomm_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Reading from the parent is not provided: a notice says so; -1.
int g_vcomm_read(int fd, void *buffer, int size);
// At most 10 conversions (counted as '%' characters; more: a message and -1). On the library's
// standard input they read nothing (g_vcomm_read); on other streams they are fscanf.
int g_vcomm_fscanf(std::FILE *stream, const char *format, ...) __attribute__((format(scanf, 2, 3)));
int g_vcomm_scanf(const char *format, ...) __attribute__((format(scanf, 1, 2)));
