#pragma once
// SYSTEM: runs a program from a script and hands back its output, error output and status.

#include "be_values.h"

constexpr int BE_SYSTEM_MAX_WORDS = 40;

// Splits a command copy into words in place (at most 40, words[count] null): blanks before the
// first word skipped, a double-quoted word without its quotes, any other word up to the next
// blank (so two blanks give an empty word); -1 when a quote has no match. quoted[i], when
// given, tells whether word i was written in quotes.
int be_system_words(char *command, char **words, bool *quoted = nullptr);
// Runs the command line (a last word holding "&" runs it in the background) and sets $SYS_STDOUT,
// $SYS_STDERR and $SYS_RCODE; a program ended by a signal stops the script.
void be_system(const char *command);
// The same with the words given (argv[0] the program, null-terminated), so that a word may hold
// blanks; always in the foreground.
void be_system_argv(char *const *argv);
// The statement: the value must be a string.
void be_system_statement(BeValue *command);
