#pragma once
// Shared libraries, optionally loaded from a private copy: a copy, when asked for, is made in the
// private temporary directory, loaded, and removed at once: the loaded library stays mapped, and
// no file is left behind.

extern "C" {

void *ksm_dlopen(void *ignored, const char *path, int copy);
void *ksm_dlsym(void *handle, const char *symbol);
int ksm_dlclose(void *handle);
int ksm_symexists_inproc(const char *symbol);
int ksm_symexists(void *ignored, const char *symbol);
int win32_load_library(const char *name, void **handle);
int win32_free_library(void *handle, const char *name);
int win32_copy_file(const char *existing, const char *new_file);

} // extern "C"
