#pragma once
// The buffer-description record. Nothing in the system reads its fields; its size, defaults and
// ownership are what is kept.

#include "kestrum/platform/threads.h"

#include <cstdint>

extern "C" {

// The two one-word cells, shared between a record and its copies and freed with the last.
struct BufferCells {
    int32_t references;
    int32_t first;  // 1
    int32_t second; // 0
};

struct bufferinfo {
    BufferCells *cells;
    uint16_t *words; // an owned block of 32 bytes (sixteen words)
    ksm_thread thread;
    int32_t word_a; // 8
    int32_t word_b; // 1
    int32_t word_c; // 1
};

// A zero-filled record with its defaults. 0.
int ea_bufferinfo(bufferinfo **info);
// Sets the defaults, with new cells and block. 0.
int df_bufferinfo(bufferinfo *info);
// Copies the scalar fields and the sixteen words of source into destination, which then shares
// the source's cells. 0.
int cp_bufferinfo(bufferinfo *destination, const bufferinfo *source);
// Frees the block, the record, and the cells when no other record shares them. 0.
int ef_bufferinfo(bufferinfo *info);

} // extern "C"
