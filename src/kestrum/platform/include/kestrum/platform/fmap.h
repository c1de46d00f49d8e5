#pragma once
// Files mapped into memory.
//
// An FMAP_FD is the handle pair of a mapped file: the open file descriptor, and in `mapping` the
// length in bytes of the view that the last ksm_fmap or ksm_remap made through it (a mapping needs
// no separate object here; the kernel shares the pages of one file between all processes that map
// it shared). A caller starts a new mapping with a pair whose file is -1; NULL_FMAP_FD (both 0)
// means "not mapped", INVALID_FMAP_FD (both -1) "closed or failed".
//
// Error texts are new strings (construct_system_errmsg) that end with the system's description of
// the failure; the caller frees them with safe_free.

#include <cstdint>

extern "C" {

struct FMAP_FD {
    intptr_t file;    // file descriptor, -1 when not open
    intptr_t mapping; // length of the current view, -1 when none
};

extern const FMAP_FD NULL_FMAP_FD;
extern const FMAP_FD INVALID_FMAP_FD;

// Maps size bytes of path from offset (a multiple of ksm_getpagesize()). Mode letters, in any
// order: "w" write access (refused when the file, or the directory of a missing file, is not
// writable), "x" write access without that check, "c" create a new, empty file of size bytes,
// "u" create such a file only when none exists, "s" sequential access unless "n" is also given,
// else random access. Without "w" or "x" the view is read-only. When fd->file is -1 (or the 0 of
// NULL_FMAP_FD) the file is opened and its descriptor stored in *fd; otherwise the open file of
// *fd is mapped.
// Returns the view, or null with *error set.
void *ksm_fmap(const char *path, const char *mode, uint32_t size, uint32_t offset, FMAP_FD *fd,
               char **error);

// Unmaps the view, closes the file and sets both handles of *fd to -1. 1, or 0 with *error set.
int ksm_funmap(void *view, uint32_t size, FMAP_FD *fd, int unused, char **error);

// Moves a read-only mapping: unmaps old_view (may be null), aligns the 64-bit offset
// (offset_high:offset_low) down to a multiple of ksm_getpagesize(), shortens size so that the view
// ends at the end of the file, reports the aligned offset and the size, and maps that view.
// The file is opened read-only when fd->file is -1. Returns the view, or null with *error set.
void *ksm_remap(void *old_view, FMAP_FD *fd, const char *path, const char *mode,
                uint32_t offset_low, uint32_t offset_high, uint32_t size, uint32_t unused,
                uint32_t *actual_offset_low, uint32_t *actual_offset_high, uint32_t *actual_size,
                char **error);

// The allocation granularity of mappings (the page size), fetched once.
uint32_t ksm_getpagesize(void);

// The largest mapping worth trying: half of the free virtual address space of the process, that
// is of the address-space limit (RLIMIT_AS, else the size of the user address space) less what
// /proc/self/maps shows in use. Capped at 0x7FFFF000 bytes, since mapping sizes are 32-bit counts
// that messages print as signed numbers; a multiple of the page size.
uint32_t ksm_calculate_mmmap_size(void);

} // extern "C"
