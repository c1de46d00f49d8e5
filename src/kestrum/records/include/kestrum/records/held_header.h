#pragma once
// A dataset header held for the steps of one open, so that a file read once is not read again
// by the next steps of the same open (File > Open reads a dataset, then the batch script that
// shows it takes the same header).

struct DatasetHeader;

extern "C" {

// eg_dshdr_and_hold reads the header as eg_dshdr does and, when the file stayed the same file
// across the read, holds a copy of it: until the hold is released, eg_dshdr of exactly that path
// gives a copy of the held header instead of reading the file, as long as the file is still the
// same file (device, inode, size and modification time, by one stat per read); a changed or
// vanished file is read afresh. A copy of a held header is not a read: the read hook is not told.
// *hold is null when nothing is held (the read failed, or the file changed during it). A hold
// lasts only as long as its open: the caller releases it when the open ends, also on error.
// Any thread.
typedef struct KssHeldHeader KssHeldHeader;
int eg_dshdr_and_hold(DatasetHeader **header, const char *path, KssHeldHeader **hold);
// Ends the hold (null: nothing).
void KSS_release_held_dshdr(KssHeldHeader *hold);

} // extern "C"
