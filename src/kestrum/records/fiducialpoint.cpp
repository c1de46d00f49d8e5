// Fiducial marks of a camera (block FiducialPoint, written under the name of its slot).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/warp_control.h"

using namespace kestrum::records;

namespace {

// Codes shared by the table, the reader and the writer. The four from CELLX to OFFSETY must stay
// consecutive and in this order, because value_field turns them into an array index and the writer
// loops over them.
enum {
    FIDUCIALPOINT_ISON = 0,
    FIDUCIALPOINT_ISLOCKED = 1,
    FIDUCIALPOINT_CELLX = 2,
    FIDUCIALPOINT_CELLY = 3,
    FIDUCIALPOINT_OFFSETX = 4,
    FIDUCIALPOINT_OFFSETY = 5
};

const KssMember fiducialpoint_table[] = {
    {FIDUCIALPOINT_ISON, "IsOn", VTYPE_YN, nullptr},
    {FIDUCIALPOINT_ISLOCKED, "IsLocked", VTYPE_YN, nullptr},
    {FIDUCIALPOINT_CELLX, "CellX", VTYPE_FLOAT, nullptr},
    {FIDUCIALPOINT_CELLY, "CellY", VTYPE_FLOAT, nullptr},
    {FIDUCIALPOINT_OFFSETX, "OffsetX", VTYPE_FLOAT, nullptr},
    {FIDUCIALPOINT_OFFSETY, "OffsetY", VTYPE_FLOAT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// Maps a code to the address of its double: code 4 gives index 4 - 2 = 2, which is OffsetX. Codes
// outside the range, such as the two flags, give null.
double *value_field(FiducialPoint *p, int code) {
    double *fields[] = {&p->CellX, &p->CellY, &p->OffsetX, &p->OffsetY};
    return code >= FIDUCIALPOINT_CELLX && code <= FIDUCIALPOINT_OFFSETY
               ? fields[code - FIDUCIALPOINT_CELLX]
               : nullptr;
}

// Flags arrive as integers and any non-zero value means true. A code that value_field does not
// know yields null and is ignored.
void read_fiducialpoint_member(void *record, KssMemberValue *v) {
    auto *p = static_cast<FiducialPoint *>(record);
    if (v->code == FIDUCIALPOINT_ISON)
        p->IsOn = v->v.i != 0;
    else if (v->code == FIDUCIALPOINT_ISLOCKED)
        p->IsLocked = v->v.i != 0;
    else if (double *f = value_field(p, v->code))
        *f = v->v.d;
}

// Both flags are written every time, the coordinates only when set. A coordinate left out reads
// back as unset, provided the point was prepared by df_fiducialpoint.
void write_fiducialpoint_members(const void *record) {
    auto *p = static_cast<FiducialPoint *>(const_cast<void *>(record));
    ep_line(&p->IsOn, FIDUCIALPOINT_ISON, fiducialpoint_table);
    ep_line(&p->IsLocked, FIDUCIALPOINT_ISLOCKED, fiducialpoint_table);
    for (int code = FIDUCIALPOINT_CELLX; code <= FIDUCIALPOINT_OFFSETY; ++code)
        if (*value_field(p, code) != KSS_UNSET_DOUBLE)
            ep_line(value_field(p, code), code, fiducialpoint_table);
}

} // namespace

extern "C" {

int ea_fiducialpoint(FiducialPoint **point) {
    *point = alloc_record<FiducialPoint>();
    return 0;
}

int ef_fiducialpoint(FiducialPoint *point) {
    safe_free(point);
    return 0;
}

// Marks the four coordinates as unset, so that after reading a block a missing value can be told
// from a real 0.0.
int df_fiducialpoint(FiducialPoint **point) {
    ea_fiducialpoint(point);
    FiducialPoint *p = *point;
    p->CellX = p->CellY = p->OffsetX = p->OffsetY = KSS_UNSET_DOUBLE;
    return 0;
}

// Fills only the members found in the block; the caller has to prepare the point first, as
// eg_fiducialpoint_spec does with df_fiducialpoint.
int eg_fiducialpoint_spec_noalloc(FiducialPoint *point, const char *path) {
    return eg_general(point, path, "FiducialPoint", fiducialpoint_table, read_fiducialpoint_member);
}

int eg_fiducialpoint_spec(FiducialPoint **point, const char *path) {
    df_fiducialpoint(point);
    return eg_fiducialpoint_spec_noalloc(*point, path);
}

int eg_fiducialpoint(FiducialPoint **point, const char *path) {
    return eg_fiducialpoint_spec(point, path);
}

// The caller supplies the block name, because a point inside FiducialInfo is written under the
// name of its slot.
int ep_fiducialpoint_type_spec(FiducialPoint *point, const char *block, const char *path) {
    return ep_general(point, path, block, write_fiducialpoint_members);
}

// Plain assignment is enough, as a point owns no further memory: ef_fiducialpoint frees just the
// record.
int cp_fiducialpoint_noalloc(FiducialPoint *destination, const FiducialPoint *source) {
    if (destination == nullptr || source == nullptr)
        return 1;
    *destination = *source;
    return 0;
}

// Takes over only the two offsets, so the flags and the cell position of the destination survive
// an update.
int cp_fiducialpoint_update(FiducialPoint *destination, const FiducialPoint *source) {
    if (destination == nullptr || source == nullptr)
        return 1;
    destination->OffsetX = source->OffsetX;
    destination->OffsetY = source->OffsetY;
    return 0;
}

// With a null source the output is set to null and 1 is returned, so the caller never sees a stale
// pointer.
int cp_fiducialpoint(FiducialPoint **out, const FiducialPoint *source) {
    if (source == nullptr) {
        *out = nullptr;
        return 1;
    }
    ea_fiducialpoint(out);
    return cp_fiducialpoint_noalloc(*out, source);
}

} // extern "C"
