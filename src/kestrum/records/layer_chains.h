#pragma once
// The doubly linked chains of kernels and transforms that layers and layer inputs own: reading a
// nested block onto the end of a chain, copying and freeing whole chains.

struct Kernel;
struct Transform;

namespace kestrum::records {

// Reads the nested Transform (Kernel) block just met; the record read, also after a failure.
Transform *read_transform_block();
Kernel *read_kernel_block();
// Links the element at the end of the chain whose head is *head (a null element is ignored).
void append_transform(Transform **head, Transform *t);
void append_kernel(Kernel **head, Kernel *k);
Transform *copy_transforms(const Transform *first);
Kernel *copy_kernels(const Kernel *first);
void free_transforms(Transform *first);
void free_kernels(Kernel *first);

} // namespace kestrum::records
