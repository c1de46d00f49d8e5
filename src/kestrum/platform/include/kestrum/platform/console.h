#pragma once
// The library's own standard streams, the descriptor table of pipes and consoles,
// message boxes for non-GUI code and the system-error report.

#include <cstdint>
#include <cstdio>

extern "C" {

extern const char *progname; // the running program's name, for message prefixes

FILE *ksm_ReturnStdIn(void);
FILE *ksm_ReturnStdOut(void);
FILE *ksm_ReturnStdErr(void);
int ksm_ReturnStdInFd(void);
int ksm_ReturnStdOutFd(void);
int ksm_ReturnStdErrFd(void);
int ksm_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void ksm_no_alloc_console(void);
int ksm_init_io(void);
void ksm_fini_io(void);

// Descriptor table: the system handle behind a descriptor and the process at its other end.
int map_fd2handle(int fd, intptr_t handle, intptr_t process);
intptr_t get_handle_from_fd(int fd);
intptr_t get_pidhandle_from_fd(int fd);
intptr_t get_handle_from_file(FILE *stream);

void win32_error(int show, const char *text);
char *win32_error_txt(int error_number);
int win32_exetype(const char *file);
int IsWin95(void);
int IsNTOS(void);
int IsTerminalServicesEnabled(void);
extern int16_t win32_win95_image_hack;

// Debug output on the library's error stream; the debug flag asks for it everywhere.
extern int ksm_global_debug;
int ksm_dbugprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Message boxes from library code: the text goes to the library's error stream prefixed by
// the program name, or to the hook that a GUI program installs. Never blocks a worker thread.
enum { KSM_MB_OK = 0, KSM_MB_ICONERROR = 0x10, KSM_MB_ICONWARNING = 0x30 };
typedef void (*ksm_message_box_hook)(const char *text, const char *title, int flags);
ksm_message_box_hook ksm_set_message_box_hook(ksm_message_box_hook hook);
void ksm_message_box(const char *text, const char *title, int flags);

} // extern "C"
