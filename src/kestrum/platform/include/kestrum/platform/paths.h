#pragma once
// Paths and file names: separators, splitting and joining with "." and ".." resolved,
// extensions, absolute and relative forms against a parent path and the dataset search path,
// URL recognition, temporary names and the raster/vector clash check.
//
// File names use "/" on this system; "\" from files written elsewhere is read as a separator,
// so Windows drive paths ("C:\x") and UNC names ("\\server\share\x") still split and join.
// Path lists (dataset search path, KSMDSDIR) are separated by ";".
// New strings are freed by the caller with safe_free. Functions that write an output string
// variable free its previous value first. Failures record error 12 (or 24) and return it.

extern "C" {

char KSM_get_native_file_sep(void);  // '/'
char KSM_get_native_path_sep(void);  // ';'
char KSM_get_english_file_sep(void); // separator written into stored files: '/'

int KSM_convert_to_native_sep(char *path);
int KSM_convert_to_english_sep(char *path);
char *reverse_slashes(char *path);
int KSM_convert_to_correct_webpath(char *path);
char KSM_strip_trailing_separators(char *path);
void KSM_strip_leading_separators(char *path);

// Path array: *array holds *count new strings; the previous array (with the previous count)
// is freed, so both variables must start null/0.
int KSM_split_filepath(char ***array, int *count, const char *path);
int KSM_split_path(char ***array, int *count, const char *list);
void KSM_free_patharray(char **array, int count);

int KSM_concat_filepath(char **out, const char *dir, const char *name);
int KSM_concat_path(char **out, const char *first, const char *second);
// Components end with a null pointer.
int KSM_build_filepath(char **out, const char *first, ...);
int KSM_build_path(char **out, const char *first, ...);

char *KSM_get_filename(const char *path);
char *KSM_get_dirname(const char *path);
char *KSM_get_ext(const char *path);
char *KSM_strip_ext(const char *path);
char *KSM_add_ext(const char *path, const char *ext);
char *KSM_replace_ext(const char *path, const char *ext);

bool KSM_path_is_abs(const char *path);
bool KSM_path_is_url(const char *path);
int KSM_get_fspecs_abs(void);
void KSM_set_fspecs_abs(int flag);

int KSM_build_abs_fspec(char **out, const char *parent, const char *path);
int KSM_build_new_abs_fspec(char **out, const char *parent, const char *path, int *exists);
int KSM_build_rel_fspec(char **out, const char *parent, const char *path);

// Whether `path` names an entry directly inside the directory `dir`, both as the system resolves
// them (every symbolic link, "." and ".." on the way; the entry itself may be missing or be a
// link), and its last component is neither empty, "." nor "..". Before a program writes over,
// renames or deletes a file that data names, it asks whether the file lies where it may.
bool KSM_path_in_directory(const char *path, const char *dir);

char *KSM_get_temp_dir(void);
// The user's private temporary directory (mode 0700, where KSM_tempname puts names without a
// directory) as a new string; null, with error 142 recorded, when it cannot be had.
char *KSM_get_private_temp_dir(void);
// The user's private directory under base ("<base>/kestrum-<uid>", mode 0700, made when missing)
// as a new string; null, with error 142 recorded, when it cannot be had.
char *KSM_get_private_temp_dir_under(const char *base);
// A new unique name "<prefix or ksm><counter><6 random characters>" in dir (null: the temporary
// directory). The file is created empty (mode 0600, exclusively) so that no other process can
// take the name; the caller writes to it or removes it. Null when it cannot be created.
char *KSM_tempname(const char *dir, const char *prefix);

} // extern "C"
