#pragma once
// The off-screen 3-D renderer as the processing engine's programs see it: once registered, every
// algorithm with a 3-D view mode that the engine opens as a virtual dataset is drawn off screen
// and read line by line as 0x00RRGGBB pixels.

struct Algorithm;
struct DatasetHeader;

extern "C" {

typedef int (*ksm3d_status_func)(const char *format, ...);

// Registers the renderer with the processing engine, once per process.
void KSM3d_init_pe(void);
void ksm3d_init_pe(void);
// Keeps the function through which rendering reports its progress lines (none: silent); the
// previous one.
ksm3d_status_func ksm3d_pe_set_status_func(ksm3d_status_func func);
// 0 and the output size of an algorithm that holds a 3-D view; 12 with the library error set when
// a corner has no cell.
int ksm3d_calc_alg_output_size(Algorithm *algorithm, DatasetHeader *header, double *width,
                               double *height);
// The side of the square render tiles last chosen.
int ksm3d_pe_tile_size(void);

} // extern "C"
