#pragma once
// The batch lexer's side: script sources, labels and jumps, and the error report that stops a
// script.

#include <cstdio>
#include <string>

struct BeValue;

// One script text on the source stack.
struct BeSource {
    char *text; // the whole file and one blank
    long pos;
    long end;
    long line;
    // The line on which the last token scanned from this source began: where a stop is reported,
    // so that a statement that ends at a line end is named by its own line, not the next one.
    long token_line;
    int id;
    char *name;
    FILE *stream;
};

// A stop of the running script: thrown by be_yyerror and by a cancel after the report, caught by
// the runner. `silent` marks an abandonment without a message.
struct BeStop {
    bool silent;
};

int be_yylex();
void be_yyreset();
// Reports an error of the running script and stops it (throws BeStop) when called on the thread
// that runs the script; elsewhere (answers stored by the GUI thread) it reports and returns.
void be_yyerror(const char *message);
// Abandons the running script without a message.
[[noreturn]] void be_abandon();
// The text of the last stop's report (the run's failure message).
const std::string &be_last_report();

// Opens a script (the run's own) or an include (confined under the script root when one is set).
int be_source_open(const char *name, bool include = false);
int be_source_push(const char *name, FILE *stream);
void be_source_pop();
void be_sources_close();
BeSource *be_source_current();
int be_source_depth();

void be_label_define(const char *name);
BeValue *be_label_find(const char *name);
char *be_goto(const char *name);

// The scanner's view of the source stack.
int be_source_read(char *buffer, int max);
void be_lexer_flush();
// Characters the scanner holds that the parser has not yet been given.
long be_lexer_unread();
const char *be_lexer_text();

// Statement-engine state of the running script.
extern char *be_goto_label;
extern long be_goto_line;
extern int be_exit_code;
extern char *be_exit_message; // a heap copy, not in the pool
extern bool be_exit_ran;      // an EXIT statement ended the run

// Where relative script names and INCLUDE resolve: the installation's batch directory unless a
// caller (the fuzz target) confines them elsewhere; an empty root refuses every name that is not
// absolute.
std::string be_script_path(const char *name, bool include = false);
void be_set_script_root(const char *directory); // null: the installation's
// The thread that runs scripts, for be_yyerror's choice.
void be_set_parser_thread_here(bool on);
bool be_on_parser_thread();
