// Inputs of algorithm layers (block StreamInput): a number with its chains of transforms and
// kernels.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/transform.h"

#include "layer_chains.h"

using namespace kestrum::records;

namespace {

enum { STREAMINPUT_ID = 1, STREAMINPUT_TRANSFORM = 2, STREAMINPUT_KERNEL = 3 };

const KssMember streaminput_table[] = {
    {STREAMINPUT_ID, "StreamInputID", VTYPE_INT, nullptr},
    {STREAMINPUT_TRANSFORM, "Transform", VTYPE_BLOCK, nullptr},
    {STREAMINPUT_KERNEL, "Kernel", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

void read_streaminput_member(void *record, KssMemberValue *v) {
    auto *in = static_cast<StreamInput *>(record);
    switch (v->code) {
    case STREAMINPUT_ID:
        in->StreamInputID = v->v.i;
        break;
    case STREAMINPUT_TRANSFORM:
        append_transform(&in->transforms, read_transform_block());
        break;
    case STREAMINPUT_KERNEL:
        append_kernel(&in->kernels, read_kernel_block());
        break;
    default:
        free_member_value(v);
        break;
    }
}

void write_streaminput_members(const void *record) {
    auto *in = static_cast<StreamInput *>(const_cast<void *>(record));
    ep_line(&in->StreamInputID, STREAMINPUT_ID, streaminput_table);
    for (Transform *t = in->transforms; t != nullptr; t = t->next)
        ep_transform(t, nullptr);
    for (Kernel *k = in->kernels; k != nullptr; k = k->next)
        ep_kernel(k, nullptr);
}

} // namespace

extern "C" {

int ea_streaminput(StreamInput **input) {
    *input = alloc_record<StreamInput>();
    return 0;
}

int ef_streaminput(StreamInput *input) {
    if (input == nullptr)
        return 0;
    free_transforms(input->transforms);
    free_kernels(input->kernels);
    safe_free(input);
    return 0;
}

int eg_streaminput(StreamInput **input, const char *path) {
    HeaderLock lock;
    ea_streaminput(input);
    return eg_general(*input, path, "StreamInput", streaminput_table, read_streaminput_member);
}

int ep_streaminput(StreamInput *input, const char *path) {
    return ep_general(input, path, "StreamInput", write_streaminput_members);
}

int cp_streaminput(StreamInput **out, const StreamInput *source) {
    if (source == nullptr) {
        *out = nullptr;
        return 0;
    }
    ea_streaminput(out);
    (*out)->StreamInputID = source->StreamInputID;
    (*out)->transforms = copy_transforms(source->transforms);
    (*out)->kernels = copy_kernels(source->kernels);
    return 0;
}

} // extern "C"
