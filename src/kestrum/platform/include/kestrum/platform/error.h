#pragma once
// The process-wide error state and the numbered message table (codes 1 to 196).

#include <cstddef>

extern "C" {

struct KSS_error_record {
    int code;   // last recorded code, 0 before the first error
    char *text; // the message buffer once an error was recorded, null before
};
extern KSS_error_record KSS_error;

constexpr int KSS_ERRMSG_COUNT = 199;
extern const char *const KSS_errmsg[KSS_ERRMSG_COUNT];

// Size of the message buffer; a message holds at most KSS_ERRTEXT_SIZE - 1 characters.
constexpr size_t KSS_ERRTEXT_SIZE = 1024;

// The named codes (KSS_ERR_...) and the typed recorders that check each message's arguments are
// in kestrum/platform/error_codes.h: the library records errors through those, never with a bare
// number (tests/build_checks/ checks the tree). These two take the arguments unchecked, for
// callers that choose the code at run time.
int KSS_setup_error(int code, ...);
int KSS_setup_system_error(int code, ...);
int KSS_setup_vds_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Records a text that a layer with a message set of its own has formatted, under that set's code
// (the coverage layer's AI_setup_error): the same locked state as every other record.
int KSS_setup_error_text(int code, const char *text);
const char *KSS_error_text(void);
void KSS_output_error(void);
int KSS_error_vprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
char *construct_errmsg(char **variable, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
char *construct_system_errmsg(char **variable, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void append_system_error(char *buffer, size_t size);

} // extern "C"
