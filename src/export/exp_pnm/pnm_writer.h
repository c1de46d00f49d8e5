#pragma once
// Writing through the netpbm library, which ends the process on an error unless a jump buffer is
// set: each call here sets one and reports the error as false instead.

#include <cstdint>
#include <cstdio>

namespace kestrum::exp {

void pnm_start();
// A row of `columns` pixels of three samples (red, green, blue); a graymap takes the third.
struct PnmRow {
    void *pixels = nullptr;
};
bool pnm_begin(FILE *out, int columns, int rows, uint32_t maxval, bool pixmap);
PnmRow pnm_row(int columns);
void pnm_free_row(PnmRow row);
void pnm_set(PnmRow row, int i, uint32_t red, uint32_t green, uint32_t blue);
bool pnm_put_row(FILE *out, PnmRow row, int columns, uint32_t maxval, bool pixmap);

} // namespace kestrum::exp
