#pragma once
// Named shared memory: created exclusively with mode 0600 and removed when its creator closes
// it. Names are given without or with the leading "/".

#include <cstddef>
#include <cstdint>

extern "C" {

struct KsmSharedObject;
KsmSharedObject *win32_create_shared_object(const char *name, uint32_t count);
KsmSharedObject *win32_open_shared_object(const char *name);
void *win32_map_shared_object(KsmSharedObject *object);
int win32_close_shared_object(KsmSharedObject *object, void *view);
// Size in bytes of an object (whole pages).
size_t ksm_shared_object_size(const KsmSharedObject *object);
// What tells this object from a later one made under the same name (0 when unknown): one who
// keeps an object open sees nothing that is written into its successor.
uint64_t ksm_shared_object_identity(const KsmSharedObject *object);
// Removes the names of the objects this process created and has not closed, as its exit does: for
// a program that ends by _exit or a signal of its own, which runs no exit handler.
void ksm_remove_owned_shared_objects(void);

} // extern "C"
