#pragma once
// Programs named by data files (a layer's initialisation, filter or edit program, a link
// parameter's program, a hardcopy filter or output command) start only from the installation's
// KSMBIN directory, never through a shell or the PATH: opening a downloaded algorithm or header
// must not run an arbitrary program.

extern "C" {

// The path of a program named by a data file: a plain name found, executable, in KSMBIN (a name
// holding "/", "\\" or ".." is refused). 0 and a new string, or non-zero with a message in msg.
int KSM_find_installed_program(const char *name, char **path, char *msg, int msglen);

} // extern "C"
