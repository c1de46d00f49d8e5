#pragma once
// Starting the dynamic-link programs of map composition.

#include "kestrum/platform/process.h"
#include "kestrum/records/coordspace.h"

#include <cstdint>

extern "C" {

// Starts the link program with the argument list: command, datum, projection, coordinate type,
// units, rotation (radians), top-left x and y, bottom-right x and y, width, height, the two
// resolutions and the parameter string, with pipes on its standard output and error stream.
// The program is named by data files, so only a plain program name found in the installation's
// KSMBIN directory is started (by its path, never through a shell or the search path); a name
// holding "/" or ".." is refused. 0, or non-zero with a message in msg.
int forkexec_linkprog(const char *program, const char *command, const CoordSpace *space,
                      const Dscoord *top_left, const Dscoord *bottom_right, int32_t width,
                      int32_t height, double dpi_across, double dpi_down, const char *parameters,
                      ksm_pid *pid, int *out_fd, int *err_fd, char *msg, int msglen);

// The path of a program named by a data file: a plain name found, executable, in KSMBIN. 0 and a
// new string, or non-zero with a message in msg.
int KSM_find_installed_program(const char *name, char **path, char *msg, int msglen);

} // extern "C"
