#pragma once
// The programs the suite starts, found only in the installation, never through a shell or the
// PATH, so that opening a downloaded algorithm or header cannot run an arbitrary program.
//
// Programs named by data files (a layer's initialisation, filter or edit program, a link
// parameter's program, a chooser or list program) are plain names in KSMBIN that the
// installation declares for that use in its dynamic-link menu (config/dynamiclinks.ksm): the
// link program of each entry, its initialisation and edit programs, and the chooser or list
// program its file-extension field starts. The stages of a hardcopy control file's filter and
// output commands are plain names in KSMBIN that its list of hardcopy programs
// (config/hardcopyprograms.ksm) declares.
//
// Programs the suite starts only for itself (the formula compiler script, the link manager, the
// link runner) live in KSMBIN's folder "private" and are started by their full path: no data
// can name them.

extern "C" {

// The path of a program named by a data file: a plain name (a name holding "/", "\\" or ".."
// is refused) declared by the installation and found, executable, in KSMBIN. 0 and a new
// string, or non-zero with a message in msg.
int KSM_find_installed_program(const char *name, char **path, char *msg, int msglen);

// The path of a stage of a hardcopy control file's filter or output command: a plain name
// declared by the installation's list of hardcopy filter and output programs and found,
// executable, in KSMBIN. 0 and a new string, or non-zero with a message in msg.
int KSM_find_hardcopy_program(const char *name, char **path, char *msg, int msglen);

// The path of a program the installation's menus name (their items start programs of KSMBIN):
// a plain name found, executable, in KSMBIN, declared or not. 0 and a new string, or non-zero
// with a message in msg.
int KSM_find_menu_program(const char *name, char **path, char *msg, int msglen);

// The path of one of the suite's own programs in KSMBIN's private folder. 0 and a new string, or
// non-zero with a message in msg.
int KSM_find_private_program(const char *name, char **path, char *msg, int msglen);

// Whether the installation's dynamic-link menu declares `name` as a program data may start.
int KSM_program_declared(const char *name);

} // extern "C"
