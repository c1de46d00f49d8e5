#pragma once
// The command-line switch reader of the console programs, and a debugging printer.

extern "C" {

extern char *ksm_optarg; // argument of the last switch (points into argv), or null
extern int ksm_optind;   // index of the next argument to examine; starts at 1
extern int ksm_opterr;   // non-zero (the default): print the messages on standard error
extern int ksm_optopt;   // the last switch character

// Returns the next switch character of argv, '?' for an unknown switch or a switch whose
// argument is missing (after "%s: illegal option -- %c\n" or "%s: option requires an argument
// -- %c\n" on standard error when ksm_opterr is set), or -1 at the end of the switches: an
// argument that does not begin with "-", "-" alone, or "--" (which is skipped). A character of
// options followed by ':' takes an argument, attached ("-bX") or the next argument ("-b X").
// Keeps its position inside a cluster ("-ab") between calls; a program reads its switches once.
int ksm_getopt(int argc, char *const argv[], const char *options);

// Remembers a copy of name as the prefix of dbprintf's lines; a null name is ignored.
void init_dbprintf_progname(const char *name);

// Prints to the process's standard error, prefixed by "name: " once a name is remembered.
void dbprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // extern "C"
