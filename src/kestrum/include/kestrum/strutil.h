#pragma once
// Small helpers of the core library: rounding and number formatting, string copies and edits,
// tests on files and directories, deleting files and trees, searching a path list, expanding
// environment variables, file types of extensions, dynamic-link arguments and VAX numbers.
// Returned strings are new (free with safe_free) unless stated.

#include <cstddef>
#include <cstdint>

extern "C" {

// Numbers.
int ksm_nint(double x);
double ksm_anint(double x);
double ksm_exp10(double x);
// The format_float family writes into a caller's buffer of at least KSM_FLOAT_TEXT_SIZE bytes.
constexpr size_t KSM_FLOAT_TEXT_SIZE = 512;
char *format_float(char *buffer, double value);
char *format_float3(char *buffer, double value, int decimals);
int format_float2(char *buffer, double value, int decimals);
char *format_float2_G(char *buffer, double value, int digits);
double ksm_nanval(void);
double ksm_infval(void);
int KSS_float_isvalue(double value); // 1 for NaN or infinity
int byteorder(void);                 // 2: least significant byte first
int ksm_sumstring(const char *s);

// Strings.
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

// Files and directories.
int canwrite(const char *file);
int fileexists(const char *path);
int isdirectory(const char *path);
int KSS_is_regular_file(const char *path);
int is_executable(const char *path);
int64_t KSS_filesize_in_bytes(const char *path);
int ksm_rename(const char *old_name, const char *new_name);
int ksm_rmfile(const char *path);
int ksm_rmrfdir(const char *path);
void KSS_setup_name(char **field, const char *path);
void KSS_setup_dir(char **field, const char *path);
char *KSS_linkmgr_tmpdir(int instance);
int find_file_in_pathstring(char **out, const char *name, const char *path_list, int executable);
int find_file_in_pathvar(char **out, const char *name, const char *variable, int executable);
int find_file_in_path(char **out, const char *name);
// ".alg" 0, ".frm" 1, ".ker" 2, ".lut" 3, ".kss" 4, ".ksv" 5, ".hc" 6, ".ps" 8, ".stats" 9,
// ".map" 10, ".ldd" 11, ".sym" 12, ".dtp" 13, ".dcf" 14, ".dig" 15, anything else 16.
int KSS_filetype_from_ext(const char *ext);
void dump_musage(const char *label);

int KSS_dlink_separate_arguments(const char *text, char **first, char **second);

int ksm_dbugprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// VAX numbers, bytes in file order.
int32_t convert_int(unsigned char *bytes); // also reverses the four bytes in place
float convert_float(const unsigned char *bytes);
double convert_D_double(const unsigned char *bytes);
double convert_G_double(const unsigned char *bytes);

} // extern "C"
