// The run-length list operations on the context's recycled segments.

#include "kestrum/engine/pe_rlseg.h"

#include "pe_context.h"
#include "rlseg_ops.h"

namespace {

struct ContextStore {
    pe_context *context;
    RasterLineSeg *make(int32_t start, int32_t end) { return pe_create_rlseg(context, start, end); }
    void drop(RasterLineSeg *s) { pe_free_rlseg(context, &s); }
};

} // namespace

using namespace kestrum::engine;

extern "C" {

RasterLineSeg *pe_and_rlsegs(pe_context *context, const RasterLineSeg *a, const RasterLineSeg *b) {
    ContextStore store{context};
    return and_segs(store, a, b);
}

RasterLineSeg *or_rlsegs(pe_context *context, const RasterLineSeg *a, const RasterLineSeg *b) {
    ContextStore store{context};
    return or_segs(store, a, b);
}

RasterLineSeg *rlseg_diff(pe_context *context, const RasterLineSeg *a, const RasterLineSeg *b) {
    ContextStore store{context};
    return diff_segs(store, a, b);
}

RasterLineSeg *rlseg_complement(pe_context *context, const RasterLineSeg *list, int32_t cells) {
    ContextStore store{context};
    return complement_segs(store, list, cells);
}

RasterLineSeg *dup_rlsegs(pe_context *context, const RasterLineSeg *list) {
    ContextStore store{context};
    return dup_segs(store, list);
}

void combine_rlsegs(pe_context *context, RasterLineSeg *list) {
    ContextStore store{context};
    combine_segs(store, list);
}

void pe_free_rlsegs(pe_context *context, RasterLineSeg **list) {
    if (list == nullptr)
        return;
    ContextStore store{context};
    free_segs(store, list);
}

RasterLineSeg *pe_create_rlseg_fn(void *context, int32_t first, int32_t last) {
    return pe_create_rlseg(static_cast<pe_context *>(context), first, last);
}

} // extern "C"
