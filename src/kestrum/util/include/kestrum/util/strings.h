#pragma once
// String copies and edits, quoting, environment-variable expansion, file types of extensions and
// dynamic-link arguments. Returned strings are new (free with safe_free) unless stated.

#include <cstddef>

extern "C" {

char *strsaveplus(const char *s, int extra);
char *strsave_strip_ext(const char *name);
int string_is_blank(const char *s);
char *strcpylint(char *target, const char *source);
char *strip_whitespace(char *s);
int strip_whitespace2(char *s);
char *KSS_stripblanks(char *s);
const char *safe_strcat(char *buffer, const char *source, size_t size);
char *convert_backquoted_chars(char *s);
char *strsave_backquote_chars(const char *s);
char *strsave_strip_cr(const char *s);
char *quote_string(const char *s);
char *unquote_string(const char *s);
char *KSS_toupper(char *s);
char *KSS_tolower(char *s);
char *KSS_strchar_convert(char *s, char from, char to);
int KSS_strstr_convert(char **variable, const char *pattern, const char *replacement);
// Process-wide position: one tokenisation at a time.
char *KSS_expanded_strtok(char *s, const char *delimiters);
char *KSS_expand_env_vars(const char *s);

// ".alg" 0, ".frm" 1, ".ker" 2, ".lut" 3, ".kss" 4, ".ksv" 5, ".hc" 6, ".ps" 8, ".stats" 9,
// ".map" 10, ".ldd" 11, ".sym" 12, ".dtp" 13, ".dcf" 14, ".dig" 15, anything else 16.
int KSS_filetype_from_ext(const char *ext);

// Splits the two file arguments of a dynamic link: two quoted names, two names with drive
// letters, or two absolute paths joined by "|"; error 160 otherwise.
int KSS_dlink_separate_arguments(const char *text, char **first, char **second);

} // extern "C"
