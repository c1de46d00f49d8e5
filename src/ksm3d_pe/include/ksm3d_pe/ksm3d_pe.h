#pragma once
// The off-screen 3-D renderer as the processing engine's programs see it. Until the 3-D views
// exist no renderer is registered: an algorithm holding a 3-D view has no output size, and its
// size request fails with a library error naming the missing renderer.

struct Algorithm;
struct DatasetHeader;

extern "C" {

typedef int (*ksm3d_status_func)(const char *format, ...);

// Register the renderer with the processing engine (none is available yet).
void KSM3d_init_pe(void);
void ksm3d_init_pe(void);
// Keeps the function through which rendering reports progress lines; the previous one.
ksm3d_status_func ksm3d_pe_set_status_func(ksm3d_status_func func);
// 0 and the output size of an algorithm that holds a 3-D view; non-zero with the library error
// set.
int ksm3d_calc_alg_output_size(Algorithm *algorithm, DatasetHeader *header, double *width,
                               double *height);

} // extern "C"
