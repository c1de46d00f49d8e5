#pragma once
// The lists a psinfo record owns: sent PostScript libraries, map items and deferred objects.

#include "kestrum/postscript/ps_writer.h"

namespace kestrum::postscript {

// Whether the library name was already sent (compared without regard to case); adds a copy of
// it when it was not.
bool include_already_sent(psinfo *ps, const char *name);
// Forgets the sent libraries.
void free_includes(psinfo *ps);
// Frees every list of the record.
void free_map_lists(psinfo *ps);

} // namespace kestrum::postscript
