// Positions in a layer's kernel chains: previous and next, the current kernel, inserting,
// appending and deleting kernels, and the histograms a kernel change makes stale.
#include "kernel_positions.h"

#include "alg_window.h"
#include "records.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/transform.h"
#include "ksmguig/notices.h"

namespace {

// Steps through and edits the doubly linked kernel chains of a layer, where each input has a chain
// and the layer has its own. A position is a kernel with its input, and a null input stands for
// the layer's own chain. Stepping forward runs from the last input back to the first and then into
// the layer's chain; stepping back reverses this. Appending and inserting share one linking
// routine, which keeps the chain head right, as deletion does.
Kernel *last_of(Kernel *k) {
    while (k && k->next)
        k = k->next;
    return k;
}

// Returns 1 even for a null kernel, which stands for the position in an empty chain; callers must
// go by the return value, not by the kernel.
int found(Kernel *k, StreamInput *in, Kernel **kernel_out, StreamInput **input_out) {
    if (kernel_out)
        *kernel_out = k;
    if (input_out)
        *input_out = in;
    return 1;
}

Kernel **chain_of(StreamInput *input, Stream *layer) {
    return input ? &input->kernels : layer ? &layer->kernels : nullptr;
}

Kernel *made(int32_t size) {
    Kernel *k = nullptr;
    // A failing df_kernel may still have set the pointer, so whatever it left is released and the
    // caller sees only null.
    if (df_kernel(&k, size) != 0 && k) {
        ef_kernel(k);
        k = nullptr;
    }
    return k;
}

void mark(Transform *chain) {
    for (Transform *t = chain; t; t = t->next)
        if (t->histogram)
            t->histogram->out_of_date = 1;
}

bool holds(const Kernel *chain, const Kernel *k) {
    for (const Kernel *c = chain; c; c = c->next)
        if (c == k)
            return true;
    return false;
}

// A new kernel linked next to `kernel` (before it or after it) in its chain, or as the only one
// of an empty chain; a kernel put before the head becomes the head.
Kernel *linked_beside(Kernel *kernel, StreamInput *input, Stream *layer, int32_t size,
                      bool before) {
    Kernel **chain = chain_of(input, layer);
    // A missing kernel is accepted only for an empty chain, since storing a new head would
    // otherwise drop the existing kernels. A given kernel must already belong to this chain; only
    // an empty chain is caught here.
    if (!chain || (!kernel && *chain) || (kernel && !*chain))
        return nullptr;
    Kernel *k = made(size);
    if (!k)
        return nullptr;
    if (!kernel) {
        *chain = k;
        return k;
    }
    // The two member pointers let one sequence serve both directions. Inserting K before B in A, B
    // uses near = prev: K.prev becomes A, A.next K, K.next B and B.prev K.
    Kernel *Kernel::*near = before ? &Kernel::prev : &Kernel::next;
    Kernel *Kernel::*far = before ? &Kernel::next : &Kernel::prev;
    // The old neighbour is read here, before kernel->*near is overwritten below.
    k->*near = kernel->*near;
    if (kernel->*near)
        (kernel->*near)->*far = k;
    k->*far = kernel;
    kernel->*near = k;
    if (before && *chain == kernel)
        *chain = k;
    return k;
}

} // namespace

int kernel_prev(Stream *layer, StreamInput *input, Kernel *kernel, Kernel **kernel_out,
                StreamInput **input_out) {
    if (!layer)
        return 0;
    if (kernel && kernel->prev)
        return found(kernel->prev, input, kernel_out, input_out);
    // Going back from the layer's own chain leads to the end of the first input's chain; from an
    // input it leads to input->next, and 0 means there is no further input.
    if (!input)
        return layer->inputs
                   ? found(last_of(layer->inputs->kernels), layer->inputs, kernel_out, input_out)
                   : 0;
    return input->next ? found(last_of(input->next->kernels), input->next, kernel_out, input_out)
                       : 0;
}

int kernel_next(Stream *layer, StreamInput *input, Kernel *kernel, Kernel **kernel_out,
                StreamInput **input_out) {
    if (!layer)
        return 0;
    if (kernel && kernel->next)
        return found(kernel->next, input, kernel_out, input_out);
    if (!input)
        return 0;
    // The first input is followed by the layer's own chain, reported with a null input even when
    // that chain is empty.
    if (input == layer->inputs)
        return found(layer->kernels, nullptr, kernel_out, input_out);
    return input->previous ? found(input->previous->kernels, input->previous, kernel_out, input_out)
                           : 0;
}

Kernel *flt_current_kernel(int *created) {
    if (created)
        *created = 0;
    Algorithm *a = alg_window_algorithm();
    if (!a || !a->current_layer) {
        g_pop_warning(nullptr, "%s", "Unable to create new filter");
        return nullptr;
    }
    if (a->current_kernel)
        return a->current_kernel;
    // The layer was checked above, so chain_of cannot return null here.
    Kernel **chain = chain_of(a->current_kernel_input, a->current_layer);
    // A chain that has kernels keeps them: the new one goes after its last.
    Kernel *k =
        *chain ? kernel_append_after(last_of(*chain), a->current_kernel_input, a->current_layer, 3)
               : kernel_append_after(nullptr, a->current_kernel_input, a->current_layer, 3);
    if (!k) {
        g_pop_warning(nullptr, "%s", "Unable to create new filter");
        return nullptr;
    }
    a->current_kernel = k;
    if (created)
        *created = 1;
    return k;
}

Kernel *kernel_append_after(Kernel *kernel, StreamInput *input, Stream *layer, int32_t size) {
    return linked_beside(kernel, input, layer, size, false);
}

Kernel *kernel_insert_before(Kernel *kernel, StreamInput *input, Stream *layer, int32_t size) {
    return linked_beside(kernel, input, layer, size, true);
}

int kernel_delete(Kernel *kernel, StreamInput *input, Stream *layer) {
    if (!kernel)
        return -1;
    if (kernel->prev)
        kernel->prev->next = kernel->next;
    if (kernel->next)
        kernel->next->prev = kernel->prev;
    // The head moves to kernel->next, so this must come before the links are cleared. The
    // algorithm's current_kernel is not touched; a caller deleting that kernel has to replace it.
    Kernel **chain = chain_of(input, layer);
    if (chain && *chain == kernel)
        *chain = kernel->next;
    kernel->next = kernel->prev = nullptr;
    ef_kernel(kernel);
    return 0;
}

// Searches every surface for the chain holding this very kernel, compared by address, so it must
// run while the kernel is still linked. A kernel in the layer's own chain makes only the layer's
// transform histograms stale.
void flt_invalidate_histograms(Kernel *kernel) {
    Algorithm *a = alg_window_algorithm();
    if (!kernel || !a)
        return;
    for (Surface *s = a->surfaces; s; s = s->next)
        for (Stream *l = s->streams; l; l = l->next) {
            if (holds(l->kernels, kernel))
                mark(l->transforms);
            for (StreamInput *in = l->inputs; in; in = in->next)
                if (holds(in->kernels, kernel)) {
                    // A kernel of an input affects two sets of histograms, the input's and the
                    // layer's, so both chains are marked.
                    mark(in->transforms);
                    mark(l->transforms);
                }
        }
}
