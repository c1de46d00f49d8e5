// Chains of kernels and transforms of layers and layer inputs.

#include "layer_chains.h"

#include "kestrum/records/kernel.h"
#include "kestrum/records/transform.h"

namespace kestrum::records {

// Builds, copies and frees the chains linked by prev and next, with parallel code for transforms
// and kernels. Copying duplicates one element at a time and links it through the append function,
// which keeps the order and sets both links.
Transform *read_transform_block() {
    Transform *t = nullptr;
    eg_transform(&t, nullptr);
    return t;
}

// eg_kernel allocates before it reads, so a failed read still yields a record; its result code is
// not passed on.
Kernel *read_kernel_block() {
    Kernel *k = nullptr;
    eg_kernel(&k, nullptr);
    return k;
}

void append_transform(Transform **head, Transform *t) {
    if (t == nullptr)
        return;
    Transform *last = *head;
    while (last != nullptr && last->next != nullptr)
        last = last->next;
    t->prev = last;
    // Cuts off any followers the element brought along, so elements have to be appended one by
    // one.
    t->next = nullptr;
    if (last == nullptr)
        *head = t;
    else
        last->next = t;
}

void append_kernel(Kernel **head, Kernel *k) {
    if (k == nullptr)
        return;
    Kernel *last = *head;
    while (last != nullptr && last->next != nullptr)
        last = last->next;
    k->prev = last;
    k->next = nullptr;
    if (last == nullptr)
        *head = k;
    else
        last->next = k;
}

Transform *copy_transforms(const Transform *first) {
    Transform *head = nullptr;
    for (const Transform *t = first; t != nullptr; t = t->next) {
        Transform *c = nullptr;
        cp_transform(&c, t);
        append_transform(&head, c);
    }
    return head;
}

Kernel *copy_kernels(const Kernel *first) {
    Kernel *head = nullptr;
    for (const Kernel *k = first; k != nullptr; k = k->next) {
        Kernel *c = nullptr;
        // cp_kernel leaves the links alone; append_kernel sets them.
        cp_kernel(&c, k);
        append_kernel(&head, c);
    }
    return head;
}

void free_transforms(Transform *first) {
    while (first != nullptr) {
        Transform *next = first->next;
        ef_transform(first);
        first = next;
    }
}

void free_kernels(Kernel *first) {
    while (first != nullptr) {
        // ef_kernel frees the element itself, so its successor must be fetched first.
        Kernel *next = first->next;
        ef_kernel(first);
        first = next;
    }
}

} // namespace kestrum::records
