#pragma once
// Asynchronous file reads: each open file has one reader thread that serves queued reads in the
// order they were queued, so that a caller can overlap computation with input.

#include <cstdint>

extern "C" {

struct KsmAread;

// Opens the file for shared random-access reading; null when it cannot be opened (error 1
// recorded) or the library's thread layer is off.
KsmAread *ksm_aread_open(const char *path);
// Queues a read of count bytes at offset into buffer and returns its id (from 1) at once.
int32_t ksm_aread_read(KsmAread *handle, void *buffer, int64_t offset, int32_t count);
// Waits for the read with that id and returns the bytes read (short at the end of the file, -1
// when the read failed). -1 at once for an id that was never issued or was already waited for.
int32_t ksm_aread_wait(KsmAread *handle, int32_t id);
// Stops the reader (after the read in progress), closes the file and frees the handle.
void ksm_aread_close(KsmAread *handle);

} // extern "C"
