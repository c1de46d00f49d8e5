#pragma once
// Values and variables of batch jobs: the job's memory pool, the value record and its kinds, plain
// and array variables, script output and the error variables.

#include <cstdarg>
#include <cstdint>

enum BeKind : int32_t {
    BE_LABEL = 0, // a label entry in the variable list; a value of no kind as a temporary
    BE_ARRAY = 4,
    BE_STRING = 5,
    BE_NUMBER = 6,
    BE_LAYER_TYPE = 7,
    BE_COLOUR_MODE = 8,
    BE_VIEW_MODE = 9,
    BE_PAGE_VIEW_MODE = 10,
    BE_COORD_TYPE = 11,
    BE_MOSAIC_TYPE = 12,
    BE_CELL_TYPE = 13,
    BE_TRANSFORM_TYPE = 14,
    BE_SUPERSAMPLE_TYPE = 15,
    BE_FILTER_TYPE = 16,
    BE_PSEUDO_LAYER_TYPE = 17,
    BE_HEIGHT_LAYER_TYPE = 18,
    BE_WINDOW = 19,
    BE_ALGORITHM = 20,
    BE_SURFACE = 21,
    BE_LAYER = 22,
    BE_FORMULA = 23,
    BE_TRANSFORM = 24,
    BE_FILTER = 25,
    BE_COLOUR = 26,
    BE_PAGE_CONSTRAINTS = 27,
    BE_HARDCOPY = 34,
};

struct BeElement;

union BePayload {
    char *text;
    double number;
    int32_t code;
    void *object;
    unsigned char colour[3];
    unsigned char block[160];
    BeElement *elements;
    struct {
        int32_t line;
        int32_t source;
    } label;
};

struct BeValue {
    BeValue *next;
    BeValue *prev;
    int32_t kind;
    char *name;
    uint32_t name_sum;
    BePayload v;
};

// An element of an array level; also a node of a subscript list.
struct BeElement {
    BeElement *back;
    BeElement *next;
    int32_t kind; // 0 empty, 24 nested level, else the element kind of the stored value
    BePayload v;
    char *subscript;
    uint32_t subscript_sum;
};

// The element kind that stores a value kind, 0 when no element can hold it; and back.
int32_t be_element_kind_of(int32_t value_kind);
int32_t be_value_kind_of(int32_t element_kind);
constexpr int32_t BE_ELEMENT_NESTED = 24;

// Memory pool of the running job.
void *be_alloc(long size, int zero);
void *be_realloc(void *block, long size);
void be_free(void *block);
void be_free_all();
char *be_strdup(const char *text);
char *be_strndup(const char *text, long length);
char *be_ltoa(long n);
// A variable or label name as the scanner reads it: the job's one copy of that name, which
// be_free leaves alone and the job's end releases. Never written to.
char *be_name_text(const char *text, long length);
uint32_t be_name_sum(const char *text);
// The number of blocks the pool holds (tests).
long be_pool_count();

BeValue *be_value_alloc();
BeValue *be_value_new(int32_t kind);
void be_value_free(BeValue *value);
// A new temporary value with a copy of the value's kind and payload (texts copied again).
BeValue *be_value_copy(const BeValue *value);

// Stores the payload of `value` under the name by the kind of `value` (its text is taken over for
// a string). Null after an error report or when nothing is stored.
BeValue *be_var_set(const char *name, int32_t kind, const BePayload &value);
BeValue *be_var_set_number(const char *name, double number);
BeValue *be_var_set_string(const char *name, const char *text); // copies the text
BeValue *be_var_get(const char *name);
BeValue *be_array_set(const char *name, BeElement *subscripts, int32_t kind,
                      const BePayload &value);
BeElement *be_array_get(const char *name, BeElement *subscripts);
BeElement *be_element_alloc();
void be_subscripts_free(BeElement *list);
// The variable list (labels included), oldest first.
BeValue *be_var_list();
void be_var_append(BeValue *entry);

// Script output: the output hook, else the error hook, else the library's standard output.
using be_text_hook = void (*)(const char *text);
void be_output(const char *text);
void be_error_output(const char *text);
void be_set_output_hook(be_text_hook hook);
be_text_hook be_output_hook();
void be_set_error_hook(be_text_hook hook);
void be_print_value(int precision, BeElement *element);
// The most decimals a printed number is written with: a double's exact decimal expansion has at
// most 1074 of them, so further ones are zeros only, and a line of a billion of them would take
// gigabytes to build.
constexpr int BE_PRINT_MAX_DECIMALS = 1100;
// Script input: the input hook's answer (a pool text), else one word read from the library's
// standard input after the prompt; null at the end of the input.
using be_input_hook = char *(*)(const char *prompt);
void be_set_input_hook(be_input_hook hook);
char *be_input(const char *prompt);
// Text files of scripts: written with a carriage return before every line feed (0, or 3 when the
// file cannot be opened, 2 when the write fails); read whole into a pool block (0; 3 no size or
// no open, 4 no memory, 2 a failed read).
int be_write_text_file(const char *path, const char *text);
int be_read_text_file(const char *path, char **text, long *length);

// $ERROR and $ERROR_TEXT: with a format the text is replaced; the code is taken as unsigned.
void be_set_error(int code, const char *format, ...) __attribute__((format(printf, 2, 3)));
