// Fiducial information of a camera (block FiducialInfo): principal point offsets and eight
// fiducial marks.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/warp_control.h"

using namespace kestrum::records;

namespace {

// The slots' blocks follow the offsets, in the order of FiducialInfo's points.
const KssMember fiducialinfo_table[] = {
    {0, "PrinciplePointOffsetX", VTYPE_FLOAT, nullptr},
    {1, "PrinciplePointOffsetY", VTYPE_FLOAT, nullptr},
    {2, "FiducialPointTopLeft", VTYPE_BLOCK, nullptr},
    {3, "FiducialPointTopRight", VTYPE_BLOCK, nullptr},
    {4, "FiducialPointBottomLeft", VTYPE_BLOCK, nullptr},
    {5, "FiducialPointBottomRight", VTYPE_BLOCK, nullptr},
    {6, "FiducialPointMiddleLeft", VTYPE_BLOCK, nullptr},
    {7, "FiducialPointMiddleRight", VTYPE_BLOCK, nullptr},
    {8, "FiducialPointMiddleTop", VTYPE_BLOCK, nullptr},
    {9, "FiducialPointMiddleBottom", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// Codes 0 and 1 fill the offsets, and the following KSS_FIDUCIAL_SLOTS codes map to points[code -
// 2]: FiducialPointBottomRight has code 5 and lands in points[3]. Other codes are ignored.
void read_fiducialinfo_member(void *record, KssMemberValue *v) {
    auto *f = static_cast<FiducialInfo *>(record);
    if (v->code == 0) {
        f->PrinciplePointOffsetX = v->v.d;
    } else if (v->code == 1) {
        f->PrinciplePointOffsetY = v->v.d;
    } else if (v->code >= 2 && v->code < 2 + KSS_FIDUCIAL_SLOTS) {
        // A reference to the array element, so the point allocated below is stored in the record
        // and not in a local pointer.
        FiducialPoint *&slot = f->points[v->code - 2];
        // The old point is dropped and a fresh one with unset values takes its place before
        // reading. Members missing from the block thus stay unset, and if a slot occurs twice the
        // later block wins.
        ef_fiducialpoint(slot);
        df_fiducialpoint(&slot);
        eg_fiducialpoint_spec_noalloc(slot, nullptr);
    }
}

// Tells whether a point carries no information worth writing. Comparing doubles exactly works here
// because the unset marker is assigned, not computed. A point that is merely switched on, with no
// coordinates, does not count as default.
bool is_default(const FiducialPoint *p) {
    return !p->IsOn && !p->IsLocked && p->CellX == KSS_UNSET_DOUBLE &&
           p->CellY == KSS_UNSET_DOUBLE && p->OffsetX == KSS_UNSET_DOUBLE &&
           p->OffsetY == KSS_UNSET_DOUBLE;
}

void write_fiducialinfo_members(const void *record) {
    auto *f = static_cast<FiducialInfo *>(const_cast<void *>(record));
    if (f->PrinciplePointOffsetX != KSS_UNSET_DOUBLE)
        ep_line(&f->PrinciplePointOffsetX, 0, fiducialinfo_table);
    if (f->PrinciplePointOffsetY != KSS_UNSET_DOUBLE)
        ep_line(&f->PrinciplePointOffsetY, 1, fiducialinfo_table);
    // Slot i takes its block name from table row 2 + i, so i = 0 is written as
    // FiducialPointTopLeft. The table rows and the points array must therefore keep the same
    // order.
    for (int i = 0; i < KSS_FIDUCIAL_SLOTS; ++i)
        if (f->points[i] != nullptr && !is_default(f->points[i]))
            ep_fiducialpoint_type_spec(f->points[i], fiducialinfo_table[2 + i].keyword, nullptr);
}

} // namespace

extern "C" {

int ea_fiducialinfo(FiducialInfo **info) {
    *info = alloc_record<FiducialInfo>();
    return 0;
}

// Slots are set to null after freeing, so the record can be filled again or cleared twice. The two
// offsets keep their values.
int ef_fiducialinfo_contents(FiducialInfo *info) {
    if (info != nullptr)
        for (FiducialPoint *&p : info->points) {
            ef_fiducialpoint(p);
            p = nullptr;
        }
    return 0;
}

int ef_fiducialinfo(FiducialInfo *info) {
    ef_fiducialinfo_contents(info);
    safe_free(info);
    return 0;
}

// Gives each slot a point of its own with unset values. cp_fiducialinfo_update depends on such
// points being present, as it skips null slots.
int df_fiducialinfo(FiducialInfo **info) {
    ea_fiducialinfo(info);
    for (FiducialPoint *&p : (*info)->points)
        df_fiducialpoint(&p);
    return 0;
}

// The record must be initialised, since the callback frees whatever point a slot holds. Slots
// without a block in the input keep their earlier point.
int eg_fiducialinfo_spec_noalloc(FiducialInfo *info, const char *path) {
    return eg_general(info, path, "FiducialInfo", fiducialinfo_table, read_fiducialinfo_member);
}

int eg_fiducialinfo_spec(FiducialInfo **info, const char *path) {
    ea_fiducialinfo(info);
    return eg_fiducialinfo_spec_noalloc(*info, path);
}

int ep_fiducialinfo_spec(FiducialInfo *info, const char *path) {
    return ep_general(info, path, "FiducialInfo", write_fiducialinfo_members);
}

// A slot that is null in the source is skipped, so a point the destination already has there
// survives. The result is an exact copy only if the destination started without points.
int cp_fiducialinfo_noalloc(FiducialInfo *destination, const FiducialInfo *source) {
    destination->PrinciplePointOffsetX = source->PrinciplePointOffsetX;
    destination->PrinciplePointOffsetY = source->PrinciplePointOffsetY;
    for (int i = 0; i < KSS_FIDUCIAL_SLOTS; ++i) {
        if (source->points[i] == nullptr)
            continue;
        // An existing point is overwritten in place, so pointers to it stay valid; a new one is
        // allocated just for an empty slot.
        if (destination->points[i] == nullptr)
            ea_fiducialpoint(&destination->points[i]);
        cp_fiducialpoint_noalloc(destination->points[i], source->points[i]);
    }
    return 0;
}

// Refreshes an existing record without adding points: a slot is touched only if both sides have
// one, and then just its OffsetX and OffsetY change. Flags and cell positions of the destination
// stay as they are.
int cp_fiducialinfo_update(FiducialInfo *destination, const FiducialInfo *source) {
    destination->PrinciplePointOffsetX = source->PrinciplePointOffsetX;
    destination->PrinciplePointOffsetY = source->PrinciplePointOffsetY;
    for (int i = 0; i < KSS_FIDUCIAL_SLOTS; ++i)
        if (source->points[i] != nullptr && destination->points[i] != nullptr)
            cp_fiducialpoint_update(destination->points[i], source->points[i]);
    return 0;
}

// A null source counts as success and yields a null result, unlike cp_fiducialpoint, which returns
// 1 for it.
int cp_fiducialinfo(FiducialInfo **out, const FiducialInfo *source) {
    if (source == nullptr) {
        *out = nullptr;
        return 0;
    }
    ea_fiducialinfo(out);
    return cp_fiducialinfo_noalloc(*out, source);
}

} // extern "C"
