// Corner pairs (Extents), read and written under a block name the caller gives, with the
// corners in a coordinate space the caller gives.

#include "kestrum/records/extents.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/util/numbers.h"

using namespace kestrum::records;

namespace {

// Codes shared by the table and the reader. They start at 1, apart from the 0 of the closing row.
enum { EXTENTS_TOPLEFT = 1, EXTENTS_BOTTOMRIGHT = 2 };

const KssMember extents_table[] = {
    {EXTENTS_TOPLEFT, "TopLeftCorner", VTYPE_BLOCK, nullptr},
    {EXTENTS_BOTTOMRIGHT, "BottomRightCorner", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// The block reader and writer pass a single record pointer to their callbacks, so this pairs the
// corners with the coordinate space needed to interpret them. It owns neither.
struct ExtentsIo {
    Extents *extents;
    const CoordSpace *space;
};

// The null path makes each corner read on from the block already open.
void read_extents_member(void *record, KssMemberValue *v) {
    auto *io = static_cast<ExtentsIo *>(record);
    if (v->code == EXTENTS_TOPLEFT)
        eg_dscoord_spec_noalloc(&io->extents->TopLeftCorner, nullptr, io->space);
    else if (v->code == EXTENTS_BOTTOMRIGHT)
        eg_dscoord_spec_noalloc(&io->extents->BottomRightCorner, nullptr, io->space);
}

void write_extents_members(const void *record) {
    const auto *io = static_cast<const ExtentsIo *>(record);
    ep_dscoord_spec(&io->extents->TopLeftCorner, nullptr, "TopLeftCorner", io->space);
    ep_dscoord_spec(&io->extents->BottomRightCorner, nullptr, "BottomRightCorner", io->space);
}

} // namespace

extern "C" {

// The z of both corners starts as ksm_nanval(), so that a height never given is not mistaken for a
// real one such as 0.
int ea_extents(Extents **extents) {
    *extents = alloc_record<Extents>();
    (*extents)->TopLeftCorner.z = ksm_nanval();
    (*extents)->BottomRightCorner.z = ksm_nanval();
    return 0;
}

int ef_extents(Extents *extents) {
    safe_free(extents);
    return 0;
}

int ee_extents(KssMember **table) {
    return copy_member_table(table, extents_table);
}

int eg_extents_spec_noalloc_internal(Extents *extents, const char *path, const CoordSpace *space,
                                     const char *block) {
    // Lives on the stack, which is enough because the callback uses it only while eg_general runs.
    ExtentsIo io{extents, space};
    return eg_general(&io, path, block, extents_table, read_extents_member);
}

int ep_extents_spec_internal(Extents *extents, const char *path, const CoordSpace *space,
                             const char *block) {
    // A null record is passed on as null. Wrapped in an ExtentsIo it would look present, and
    // write_extents_members would then go through the null extents pointer.
    if (extents == nullptr)
        return ep_general(nullptr, path, block, write_extents_members);
    ExtentsIo io{extents, space};
    return ep_general(&io, path, block, write_extents_members);
}

// Copies corner by corner into a record the caller already has; neither pointer may be null.
int cp_extents_noalloc(Extents *destination, const Extents *source) {
    cp_dscoord(&destination->TopLeftCorner, &source->TopLeftCorner);
    cp_dscoord(&destination->BottomRightCorner, &source->BottomRightCorner);
    return 0;
}

} // extern "C"
