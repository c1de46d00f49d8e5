#pragma once
// The small portability layer under the ARC/INFO coverage access: memory that cannot fail,
// read-only file views, string copies, path pieces, existence and directory tests, sorted
// directory listings with a simple pattern matcher, recursive removal that never follows a
// symbolic link, free space, case conversion, byte order, and AI_setup_error, through which every
// failure of the coverage layer becomes the library's last error.
//
// New strings and string arrays are owned by the caller (aio_safe_free, aio_free_string_array).

#include "kestrum/platform/fmap.h"

#include <cstddef>
#include <cstdint>

extern "C" {

// Memory. Exhaustion prints a message on the standard error stream and ends the process (1).
void *aio_malloc_or_die(size_t size); // zero-filled; size 0 gives one byte
void *aio_realloc_or_die(void *block, size_t size);
void *aio_safe_free(void *block);            // frees a non-null block, returns its argument
void aio_safe_p_p_free(void *block_pointer); // frees *(void **)block_pointer and clears it
void aio_free_string_array(char **array);    // each string up to the first null, then the array

// Strings and paths.
char *aio_strsave(const char *s); // a null s gives ""
char *aio_strsave_cat(const char *a, const char *b);
char *aio_strsave_concat(char **variable, const char *s);
char *aio_get_dirname(const char *path);  // "./" without separator; "" when it is the first
char *aio_dir_basename(const char *path); // null for null, empty or a trailing separator
char *aio_make_unix_path(char *path);
char *aio_forwardslash_to_backslash(char *path);
char *aio_make_upper_case(char *s);
char *aio_make_lower_case(char *s);
char *aio_truncate_string(char *s); // trailing blanks removed in place

// File system. Names may use "\" as separator (files written elsewhere); it is read as "/".
int aio_fileexists(const char *name);
int aio_isdirectory(const char *name);
int aio_canwrite(const char *name);
int64_t aio_filesize_in_bytes(const char *path); // -1 when the file cannot be examined
int aio_is_empty_directory(const char *path);    // names beginning with "." do not count
// Removes a file, or a directory with everything in it. A symbolic link is removed itself and its
// target left alone, wherever it lies in the tree. 0; 2 for a null path; 3 when something cannot
// be removed (recorded through AI_setup_error).
int aio_rmrfdir(const char *path);
// Free space of the file system holding the path: 0, or 4 (recorded) when it cannot be had; 5
// for a null path.
int aio_statfs(const char *path, uint64_t *free_clusters, uint64_t *bytes_per_cluster);

// Directory lists: the entries of the directory whose names end in the pattern ("*" any run,
// "?" any one character, letters compared ignoring case), names beginning with "." skipped,
// sorted by name ignoring case. With directories_only the pattern is not applied and only
// directories are listed; with strip_pattern (and a pattern) a name longer than the pattern loses
// its matching ending. A null-terminated array of new strings, the count in *count; null for a
// null or empty directory.
char **aio_get_directory_list(const char *directory, const char *pattern, int *count,
                              int directories_only, int strip_pattern);
char **aio_win32_get_directory_list(const char *directory, const char *pattern, int *count,
                                    int directories_only, int strip_pattern);
// The 1-based position of the first place at or after `start` in the text where the whole pattern
// matches ("!" a letter, "#" a digit, "?" any character, anything else itself ignoring case); 0.
int aio_match(const char *pattern, const char *text, int start);

// Byte order: 2 (little-endian) on this platform.
int aio_byteorder(void);
int aio_swap_bytes(void *data, int count, int size);

// File views. Options: bit 28 read, 29 write (the file, or its directory, must be writable), 30
// shared read-write, 31 create replacing an existing file, 24 create a file that must not exist,
// 25 sequential and 26 random access hints. `handles` holds the file descriptor and view length
// (FMAP_FD); the caller sets both to -1 before the first call. A view of `size` bytes at
// `offset`; null with a new message in *message on failure.
constexpr uint32_t AIO_FMAP_READ = 1u << 28;
constexpr uint32_t AIO_FMAP_WRITE = 1u << 29;
constexpr uint32_t AIO_FMAP_SHARED = 1u << 30;
constexpr uint32_t AIO_FMAP_CREATE = 1u << 31;
constexpr uint32_t AIO_FMAP_CREATE_NEW = 1u << 24;
constexpr uint32_t AIO_FMAP_SEQUENTIAL = 1u << 25;
constexpr uint32_t AIO_FMAP_RANDOM = 1u << 26;
void *aio_fmap(const char *path, uint32_t options, size_t size, size_t offset, FMAP_FD *handles,
               char **message);
// Releases the view and closes the handles (both set to -1): 1, or 0 with *message set.
int aio_funmap(void *view, size_t size, FMAP_FD *handles, int flag, char **message);

// Error recording. Codes of the coverage layer's own message set; the message becomes the
// library's last error (KSS_error and KSS_error_text) and the code is returned.
enum AiErrorCode : int {
    AI_ERR_MESSAGE = 1,          // "%s": the caller's text
    AI_ERR_NULL_SPEC = 2,        // "Null file or device specification"
    AI_ERR_INTERNAL = 3,         // "Internal error: \"%s\""
    AI_ERR_STATFS_FAILED = 4,    // "statfs() failed on %s"
    AI_ERR_NULL_STATFS_SPEC = 5, // "NULL file specification passed to statfs()"
};
int AI_setup_error(int code, ...);

} // extern "C"

// Typed recorders of the codes above; the layer records through these.
namespace ai_error {
int message(const char *format, ...) __attribute__((format(printf, 1, 2)));
int null_spec();
int internal(const char *text);
int statfs_failed(const char *path);
int null_statfs_spec();
} // namespace ai_error
