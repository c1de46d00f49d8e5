// Positions in a layer's kernel chains: the walk from the last input back to the first and on to
// the layer's own chain (an empty chain a stop of its own), appending, inserting and deleting
// kernels, the current kernel made where there is none, and the histograms a kernel change makes
// stale.
#include "current_window.h"
#include "kernel_positions.h"
#include "records.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/transform.h"

#include <gtest/gtest.h>

namespace {

// Inputs A (first in the list, kernels a1 a2), B (empty), C (c1); the layer's own chain o1.
struct Layer {
    Kernel a1{}, a2{}, c1{}, o1{};
    StreamInput A{}, B{}, C{};
    Stream layer{};
    Layer() {
        a1.next = &a2, a2.prev = &a1;
        A.kernels = &a1;
        C.kernels = &c1;
        A.next = &B, B.previous = &A, B.next = &C, C.previous = &B;
        layer.inputs = &A;
        layer.kernels = &o1;
    }
};

// With this layer the forward order is c1, the empty B, a1, a2, o1. The inputs are taken from last
// to first, but the kernels inside one chain from first to last.
TEST(KernelPositions, NextAndPreviousWalkTheInputsBackwardsThenTheOwnChain) {
    Layer l;
    struct Step {
        const char *name;
        bool next;
        Kernel *from;
        // A null input stands for the layer's own chain, and a null kernel together with an input
        // for the stop at that input's empty chain.
        StreamInput *from_input;
        int result;
        Kernel *to;
        StreamInput *to_input;
    };
    const Step steps[] = {
        {"next from C's last lands on the empty B", true, &l.c1, &l.C, 1, nullptr, &l.B},
        {"next from the empty B to A's first", true, nullptr, &l.B, 1, &l.a1, &l.A},
        {"next within a chain", true, &l.a1, &l.A, 1, &l.a2, &l.A},
        {"next from A's last to the first output kernel", true, &l.a2, &l.A, 1, &l.o1, nullptr},
        {"next from the last output kernel: none", true, &l.o1, nullptr, 0, nullptr, nullptr},
        {"previous from the first output kernel to A's last", false, &l.o1, nullptr, 1, &l.a2,
         &l.A},
        {"previous from A's first to the empty B", false, &l.a1, &l.A, 1, nullptr, &l.B},
        {"previous from the empty B to C's last", false, nullptr, &l.B, 1, &l.c1, &l.C},
        {"previous from C's first: none", false, &l.c1, &l.C, 0, nullptr, nullptr},
    };
    for (const Step &s : steps) {
        // The outputs start non-null, so a step that expects null passes only if the call wrote
        // it.
        Kernel *k = &l.o1;
        StreamInput *in = &l.C;
        const int r = s.next ? kernel_next(&l.layer, s.from_input, s.from, &k, &in)
                             : kernel_prev(&l.layer, s.from_input, s.from, &k, &in);
        EXPECT_EQ(r, s.result) << s.name;
        // The outputs are compared only when a step was found.
        if (r) {
            EXPECT_EQ(k, s.to) << s.name;
            EXPECT_EQ(in, s.to_input) << s.name;
        }
    }
    Stream bare{};
    Kernel only{};
    bare.kernels = &only;
    // The output pointers may be null when there is nothing to step to; a null layer also gives 0.
    EXPECT_EQ(kernel_prev(&bare, nullptr, &only, nullptr, nullptr), 0) << "no inputs";
    EXPECT_EQ(kernel_next(&bare, nullptr, &only, nullptr, nullptr), 0);
    EXPECT_EQ(kernel_next(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(KernelPositions, AppendInsertAndDeleteKeepTheChainLinked) {
    Stream layer{};
    // A null kernel asks for the first one of an empty chain, here the layer's own because the
    // input is null. The last argument sets both rows and columns.
    Kernel *first = kernel_append_after(nullptr, nullptr, &layer, 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(layer.kernels, first);
    EXPECT_EQ(first->Rows, 3);
    EXPECT_EQ(first->Columns, 3);
    EXPECT_EQ(kernel_append_after(nullptr, nullptr, &layer, 3), nullptr)
        << "no kernel on a chain that has kernels";
    Stream empty{};
    // The reverse mismatch is refused too: a kernel is named, but the chain it should be on is
    // empty.
    EXPECT_EQ(kernel_append_after(first, nullptr, &empty, 3), nullptr)
        << "a kernel on an empty chain";
    EXPECT_EQ(kernel_insert_before(first, nullptr, &empty, 3), nullptr);
    Kernel *after = kernel_append_after(first, nullptr, &layer, 3);
    // The chain is now before, first, after, with the layer's head moved to the new kernel.
    Kernel *before = kernel_insert_before(first, nullptr, &layer, 3);
    ASSERT_NE(after, nullptr);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(layer.kernels, before) << "inserting before the first makes a new first";
    EXPECT_EQ(before->next, first);
    EXPECT_EQ(first->prev, before);
    EXPECT_EQ(first->next, after);
    EXPECT_EQ(after->prev, first);
    EXPECT_EQ(kernel_delete(nullptr, nullptr, &layer), -1);
    // Deleting the head must move the layer's pointer on to the next kernel and clear that
    // kernel's prev.
    EXPECT_EQ(kernel_delete(before, nullptr, &layer), 0);
    EXPECT_EQ(layer.kernels, first);
    EXPECT_EQ(first->prev, nullptr);
    EXPECT_EQ(kernel_delete(after, nullptr, &layer), 0);
    EXPECT_EQ(first->next, nullptr);
    // Removing the last kernel leaves a null head, the state from which a first kernel can be
    // appended again.
    EXPECT_EQ(kernel_delete(first, nullptr, &layer), 0);
    EXPECT_EQ(layer.kernels, nullptr);
}

TEST(KernelPositions, CurrentKernelIsMadeWhereThereIsNoneAndHistogramsGoStale) {
    Layer l;
    Transform own{}, of_a{}, of_c{};
    Histogram h_own{}, h_a{}, h_c{};
    own.histogram = &h_own, of_a.histogram = &h_a, of_c.histogram = &h_c;
    l.layer.transforms = &own;
    l.A.transforms = &of_a;
    l.C.transforms = &of_c;
    Surface s{};
    s.streams = &l.layer;
    Algorithm a{};
    a.surfaces = &s;
    a.current_layer = &l.layer;
    // The flt_ calls take neither a layer nor an input, so the test supplies them through the
    // global current_dest and the algorithm it points to. The old value is put back at the end,
    // since these records live on the stack.
    DestStruct dest{};
    dest.algorithm = &a;
    DestStruct *saved = current_dest;
    current_dest = &dest;

    // current_kernel_input is still null, so the input that owns a1 is found from the kernel
    // itself. A change there reaches A's transforms and the layer's own, but not those of C.
    flt_invalidate_histograms(&l.a1);
    EXPECT_EQ(h_a.out_of_date, 1) << "the input's transforms";
    EXPECT_EQ(h_own.out_of_date, 1) << "the layer's transforms";
    EXPECT_EQ(h_c.out_of_date, 0) << "not another input's";
    h_a.out_of_date = h_own.out_of_date = 0;
    // A kernel on the layer's own chain affects the layer's transforms only; A's flag was cleared
    // above so that this shows.
    flt_invalidate_histograms(&l.o1);
    EXPECT_EQ(h_own.out_of_date, 1);
    EXPECT_EQ(h_a.out_of_date, 0);

    // The empty B: a new kernel is its only one.
    a.current_kernel_input = &l.B;
    int created = 0;
    Kernel *k = flt_current_kernel(&created);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(l.B.kernels, k);
    EXPECT_EQ(a.current_kernel, k);
    // The first call made its kernel current, so the second finds it and clears the created flag
    // instead of adding another.
    EXPECT_EQ(flt_current_kernel(&created), k);
    EXPECT_EQ(created, 0);
    // No current kernel on A, which has kernels: the new one is appended, A's stay.
    a.current_kernel = nullptr;
    a.current_kernel_input = &l.A;
    Kernel *appended = flt_current_kernel(&created);
    ASSERT_NE(appended, nullptr);
    EXPECT_EQ(l.A.kernels, &l.a1);
    EXPECT_EQ(l.a2.next, appended);
    EXPECT_EQ(appended->prev, &l.a2);

    // Only the two kernels made by the calls are deleted; the others are members of the Layer
    // above.
    kernel_delete(appended, &l.A, &l.layer);
    kernel_delete(k, &l.B, &l.layer);
    current_dest = nullptr;
    EXPECT_EQ(flt_current_kernel(&created), nullptr) << "no window";
    current_dest = saved;
}

} // namespace
