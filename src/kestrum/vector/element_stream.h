#pragma once
// Inside the old element format: a handle over a stream that is already open, for the fuzz
// target and tests, which work in memory.

#include "kestrum/vector/old_vector.h"

#include <cstdio>

namespace kestrum::vector {

// A handle of that mode and type over the stream (closed with the handle) for a dataset of that
// coordinate type.
EioHandle *eio_over_stream(FILE *stream, int mode, int type, int coordtype);

} // namespace kestrum::vector
