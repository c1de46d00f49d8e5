#pragma once
// Tests on files and directories, renaming and deleting files and trees, setting name fields,
// the link manager's directory and searching a path list. Returned strings are new (free with
// safe_free) unless stated.

#include <cstdint>

extern "C" {

int canwrite(const char *file);
int fileexists(const char *path);
int isdirectory(const char *path);
int KSS_is_regular_file(const char *path);
int is_executable(const char *path);
int64_t KSS_filesize_in_bytes(const char *path);
int ksm_rename(const char *old_name, const char *new_name);
int ksm_rmfile(const char *path);
int ksm_rmrfdir(const char *path);
// Takes away what a failed or stopped writer left under `path`, only when that name is a plain
// file: a device, a pipe, a directory or a link written through stays as it was. 1 when a file
// was removed. Safe in a signal handler.
int remove_partial_output(const char *path);
void KSS_setup_name(char **field, const char *path);
void KSS_setup_dir(char **field, const char *path);
char *KSS_linkmgr_tmpdir(int instance);
int find_file_in_pathstring(char **out, const char *name, const char *path_list, int executable);
int find_file_in_pathvar(char **out, const char *name, const char *variable, int executable);
int find_file_in_path(char **out, const char *name);

} // extern "C"
