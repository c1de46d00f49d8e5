#pragma once
// The PostScript interpreter as a child process: the installation's gsnt (GSHOME/bin), started
// from an argument vector to draw into a window's shared bitmap, to compose a map statement by
// statement, or to rasterise a page into a file; the page prologue, the colour set-up of a
// dynamic link and the epilogue it is fed; writing to it, asking whether it has output, and
// stopping it.

#include "kestrum/platform/process.h"

#include <cstddef>

extern "C" {

// One interpreter child. Users allocate it zero-filled and set pid, in_fd, out_fd and err_fd
// to -1; strings are owned (safe_free).
struct KsmGsInfo {
    char *display_name; // first word of the interpreter record
    long window_id;     // first number of the shared bitmap's name
    long backing_id;    // second number of the shared bitmap's name (0: no backing bitmap)
    long extra_id;
    int extra_value;
    int area_x0, area_y0, area_x1, area_y1; // the drawing area's bounds
    double dpi_x, dpi_y;                    // dots per inch
    int width, height;                      // the drawing's size in device units
    ksm_pid pid;                            // -1 when none
    int in_fd, out_fd, err_fd;              // pipes to and from the child, -1 when closed
    int running;
    int stopped;
    int drawn;
    char *saved_text;
    char *output_text;
};

// Size of the program-path and library-switch buffers of ksmgs_startup_gs_common.
enum { KSMGS_PATH_SIZE = 4096 };

int ksmgs_setup_ksm_gs_info(void);
// The step both starts share: GSHOME (error 28 when unset), the old pipes closed, the saved
// and output texts cleared, and GSHOME/bin/gsnt and "-I" GSHOME/lib written into the two
// buffers of KSMGS_PATH_SIZE bytes.
int ksmgs_startup_gs_common(KsmGsInfo *info, char *program, char *library_switch);
// Starts the interpreter for a window: vector drawing from its whole standard input (flag set)
// or map composition, statement by statement with a prompt (flag 0). 0, error 28 or 12.
int ksmgs_startup_gs(KsmGsInfo *info, int vector_drawing);
// Starts the interpreter rasterising its standard input into a file with the device "raw24" or
// "raw1". 0, error 28 or 12.
int ksmgs_startup_ps2rast_gs(KsmGsInfo *info, const char *device, const char *output_file,
                             int width, int height);

// What is sent to the interpreter's input; 0, or the error of the first failed write.
int ksmgs_send_gs_preview(int fd, const KsmGsInfo *info);
int ksmgs_send_link_start(int fd, int true_colour, unsigned char red, unsigned char green,
                          unsigned char blue);
int ksmgs_send_gs_postview(int fd, int quit);
int ksmgs_send_gs_flushpage(int fd);
// Writes all the bytes (continuing after partial writes); 0, or error 5.
int ksmgs_write(int fd, const void *data, size_t count);

// Stops the interpreter: with a kill request first when the flag is set; a child still running
// 15 seconds later is killed. The child is always reaped; always 0.
int ksmgs_kill_gs(KsmGsInfo *info, int send_kill);

// 1 when the pipe has data within that many seconds; 0 at once for a closed (-1) pipe.
int ksmgs_output_to_read(const KsmGsInfo *info, int seconds);
int ksmgs_error_to_read(const KsmGsInfo *info, int seconds);

} // extern "C"
