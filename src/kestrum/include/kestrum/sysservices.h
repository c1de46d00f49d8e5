#pragma once
// Shared libraries (optionally loaded from a private copy), named shared memory, the trace
// log, a fast microsecond clock, 64-bit file positions and queries of memory and platform.

#include <cstddef>
#include <cstdint>

extern "C" {

// Shared libraries. A copy, when asked for, is made in the private temporary directory,
// loaded, and removed at once: the loaded library stays mapped, and no file is left behind.
void *ksm_dlopen(void *ignored, const char *path, int copy);
void *ksm_dlsym(void *handle, const char *symbol);
int ksm_dlclose(void *handle);
int ksm_symexists_inproc(const char *symbol);
int ksm_symexists(void *ignored, const char *symbol);
int win32_load_library(const char *name, void **handle);
int win32_free_library(void *handle, const char *name);
int win32_copy_file(const char *existing, const char *new_file);

// Named shared memory: created exclusively with mode 0600 and removed when its creator
// closes it. Names are given without or with the leading "/".
struct KsmSharedObject;
KsmSharedObject *win32_create_shared_object(const char *name, uint32_t count);
KsmSharedObject *win32_open_shared_object(const char *name);
void *win32_map_shared_object(KsmSharedObject *object);
int win32_close_shared_object(KsmSharedObject *object, void *view);
// Size in bytes of an object (whole pages).
size_t ksm_shared_object_size(const KsmSharedObject *object);

// Trace log in $KSMTMP/tracelog, written only when TRACE is set.
int tracelog(const char *format, ...) __attribute__((format(printf, 1, 2)));
int trace_header(const char *file, int line);
void win32_lock_trace(int a, int b);
void win32_unlock_trace(int a, int b);

// Fast clock: microseconds from the millisecond clock modulo 2^22, wrapping at 4,194,304,000.
void fast_time_init(void);
uint32_t fast_time(void);
uint32_t time_to_now(uint32_t earlier);
// The same arithmetic for a given clock value.
uint32_t ksm_fast_time_difference(uint32_t earlier, uint32_t now);

int64_t ksm_lseek64(int fd, uint32_t low, int32_t high, int origin);
int64_t ksm_tell64(int fd);
int64_t KSS_filesize_in_bytes64(const char *path);

int win32_get_platform(void);
int win32_mmx_cpu(void);
uint64_t _ksm_procmem(void);
uint64_t ksm_availmem(void);
uint64_t ksm_availpmem(void);
// Physical memory rounded up to a multiple of 4 MB.
uint64_t ksm_round_physical_memory(uint64_t bytes);

int win32_get_temp_path(char *buffer, uint32_t length);
void win32_get_min_dialog_x_y(int *width, int *height);
int win32_get_default_font(char *name, int *height);
void win32_showpid(const char *program);
int win32_copy_image_to_clipboard(void *window, void *ignored, int width, int height);
void *setup_always_on_top_menu(void *window);
void set_stay_on_top(void *window, int flag);
int win32_get_raster_savefilename(char **name);
// The window toolkit installs the save dialog; it returns 0 with a new name or null.
typedef int (*ksm_save_dialog_hook)(char **name);
ksm_save_dialog_hook ksm_set_save_dialog_hook(ksm_save_dialog_hook hook);

int be_pe_init(void);
int be_pe_intr(void);
int get_symbol_addresses(void);
void ksm_resolve_syms(void);

} // extern "C"
