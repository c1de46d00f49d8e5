#pragma once
// Program start-up on the toolkit. A program calls, in this order: g_separate_zudere_args on its
// own argc and argv; g_vstartup_intern with the toolkit's words, inside a toolkit exception frame
// (vexFrame: an exception means the toolkit refused its words or found no display, and the
// program reports it and ends); g_get_preferences_init (resources.h); and g_vcleanup after the
// event loop. GUI thread only, before the event loop.
#include "rovuzu/rovuzu.h"

// Splits the command line into the program's own words and the toolkit's (new arrays of copies,
// never freed), adding the settings the suite always wants (look and feel, colours, menu bar,
// font). "-name"/"-title" and "-geometry"/"-geom" with their values go to neither list: they
// are applied to the first dialog the program loads.
void g_separate_zudere_args(int argc, char **argv, int *program_argc, char ***program_argv,
                            int *kit_argc, char ***kit_argv);
// The plain split by the toolkit's option table, used when the toolkit's preference defaults
// cannot be opened.
void g_separate_zudere_args_ksm(int argc, char **argv, int *program_argc, char ***program_argv,
                                int *kit_argc, char ***kit_argv);
// Starts the toolkit with its words: interns the resource names, hands the main program's words
// on (KESTRUM_ARGC, KESTRUM_ARGV_<n>; not with G_VSTARTUP_NODUPE), drops the words the toolkit
// must not see, prints the options and exits with 0 for -help or -?, starts the toolkit, adds
// the installation's win32_fonts and makes the core library's message boxes notices. Raises the
// toolkit's exception when the toolkit cannot start.
void g_vstartup_intern(int argc, char **argv);
// g_vstartup_intern inside a toolkit exception frame for the program named `program`, with the
// toolkit's words of its command line (their first, the name it was called by, gives way to
// `program`). False, after "<program>: the window system could not be started" on the library's
// error stream, when the toolkit cannot start.
bool g_start_toolkit(const char *program, int kit_argc, char **kit_argv);
// Removes the fonts again and gives the core library's message boxes back to its error stream.
void g_vcleanup();

// The state dictionary: command and state names to "Enabled" or "Disabled", kept in the
// application command space under "State".
struct g_state_entry {
    vname name; // null ends the table
    short flag; // non-zero: enabled
};
int g_init_state_dict(const g_state_entry *table); // 1
// Stores the value (any name) and propagates it from the object to the items bound to the name.
int g_change_state(vname name, vname value, vobject *object); // 1
