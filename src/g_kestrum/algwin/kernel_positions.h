#pragma once
// Positions in a layer's kernel chains, as the filter editor walks them: each input's chain, from
// the last input back to the first, then the layer's own (output) chain; an empty chain is one
// position without a kernel. The operations work on the current image window's algorithm in
// place. GUI thread only.
#include <cstdint>

struct Kernel;
struct Stream;
struct StreamInput;

// 1 when a previous (next) position exists; the outputs are written only when not null.
int kernel_prev(Stream *layer, StreamInput *input, Kernel *kernel, Kernel **kernel_out,
                StreamInput **input_out);
int kernel_next(Stream *layer, StreamInput *input, Kernel *kernel, Kernel **kernel_out,
                StreamInput **input_out);
// The current kernel of the current window's algorithm, made (a default 3 x 3 kernel) when the
// current position has none: first of an empty chain, appended to a chain that has kernels.
// Null, after the notice "Unable to create new filter", without a window, algorithm or layer.
Kernel *flt_current_kernel(int *created);
// A default kernel of size x size values after (before) `kernel` in the chain of the input (the
// layer's output chain for none); null when the kernel is none while the chain has kernels, or
// given while the chain is empty.
Kernel *kernel_append_after(Kernel *kernel, StreamInput *input, Stream *layer, int32_t size);
Kernel *kernel_insert_before(Kernel *kernel, StreamInput *input, Stream *layer, int32_t size);
// Unlinks and frees the kernel: 0, or -1 for none.
int kernel_delete(Kernel *kernel, StreamInput *input, Stream *layer);
// Marks invalid the histograms a change of the kernel affects in the current algorithm: the
// layer's transforms, and for a kernel of an input that input's transforms too.
void flt_invalidate_histograms(Kernel *kernel);
