#pragma once
// What the grammar's actions call: the value forms, the program structure and the statements.
// Every function takes over the temporaries and texts it is given.

#include "be_values.h"

#include <string>

// Value forms.
BeValue *be_num(double number);
BeValue *be_str(char *text);
BeValue *be_code(int32_t kind, int32_t code);
BeValue *be_nokind();
BeValue *be_arith(int op, BeValue *a, BeValue *b);
BeValue *be_compare(int op, BeValue *a, BeValue *b);
BeValue *be_equal(bool negate, BeValue *a, BeValue *b);
BeValue *be_logic_and(BeValue *a, BeValue *b);
BeValue *be_logic_or(BeValue *a, BeValue *b);
BeValue *be_logic_not(BeValue *a);
BeValue *be_colour3(BeValue *r, BeValue *g, BeValue *b);
BeValue *be_colour1(BeValue *v);
BeValue *be_current_object(int32_t kind);
BeValue *be_var_value(char *name);
BeValue *be_element_value(char *name, BeElement *subscripts);
BeElement *be_subscript_of(BeValue *v);
BeElement *be_subscript_ident(char *text);
BeElement *be_subscripts_append(BeElement *list, BeElement *node);
BeValue *be_timestamp();
BeValue *be_tempname();
BeValue *be_active(BeValue *v);
BeValue *be_getenv(BeValue *name);
BeValue *be_build_filespec(bool absolute, BeValue *parent, BeValue *path);
BeValue *be_build_file_path(int count, BeValue *a, BeValue *b, BeValue *c, BeValue *d);
BeValue *be_file_part(int which, BeValue *path); // 0 FILENAME, 1 DIRNAME, 2 FILEEXT
BeValue *be_format_value(BeValue *number, BeValue *decimals);
// The function of the index (0 sine ... 13 exponential) of a number, into the result value.
void be_math_function(BeValue *result, int index, BeValue *a, BeValue *b);
BeValue *be_min_max(bool max, BeValue *a, BeValue *b);
BeValue *be_get_colour_component(BeValue *colour, int which);
BeValue *be_get_version(bool number);
BeValue *be_get_screen(bool height);
BeValue *be_get_separator(int which); // 0 native file, 1 native path, 2 English file
BeValue *be_get_file_size(BeValue *path);
BeValue *be_get_free_space(BeValue *path);
// The text a value gives as a subscript.
char *be_value_text(const BeValue *v);
// How a list item shows a listed value (false: the value gets no entry), and whether two values
// are the same entry (same kind; texts and names without case, numbers as 4-byte reals).
bool be_list_label(const BeValue *v, std::string &label);
bool be_list_same(const BeValue *a, const BeValue *b);

// Program structure.
void be_line_end();
void be_do_goto(char *label);
void be_skipped_label(char *label);
void be_include(BeValue *file);
void be_exit(BeValue *a, BeValue *b);
void be_if(BeValue *condition, char *then_label, char *else_label);
void be_if_exists(BeValue *file, char *then_label, char *else_label);
void be_if_object(BeValue *query, char *then_label, char *else_label);

// Assignment.
void be_assign(char *name, BeValue *v);
void be_assign_element(char *name, BeElement *subscripts, BeValue *v);

// Preferences: type 0 by the value's kind, 1 boolean, 2 integer, 3 double, 4 colour; a colour
// given as three numbers in r, g, b.
void be_set_preference(BeValue *key, BeValue *value, int type, BeValue *r, BeValue *g, BeValue *b);
BeValue *be_get_preference(BeValue *key, BeValue *dflt, int type, BeValue *r, BeValue *g,
                           BeValue *b);

// Directory listings into the array elements "1", "2", ... and an empty end element: the
// entries' names, or recursively the paths of the tree (a directory's entries before those of
// its subdirectories). The statement checks its operands are strings.
void be_list_directory(const char *array, const char *directory, const char *pattern);
void be_list_directory_recursive(const char *array, const char *directory, const char *pattern,
                                 long *next);
void be_listdir_statement(char *array, BeValue *directory, BeValue *pattern, bool recursive);

// Environment.
void be_setenv(BeValue *name, BeValue *value);

// Told of every line end and jump of the running script (null: nobody); it may stop the run
// with be_yyerror, so that a caller can give a script a budget.
extern void (*be_step_observer)();

// The abort flag of the running job (set by a cancel from any thread).
void be_request_abort();
bool be_abort_pending();
void be_clear_abort();
