// Given exterior orientation of an aerial photograph (block GivenOrthoInfo).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/warp_control.h"

using namespace kestrum::records;

namespace {

enum { ORTHOINFO_COORDSPACE = 7 };

const KssMember orthoinfo_table[] = {
    {0, "AttitudeOmega", VTYPE_FLOAT, nullptr},
    {1, "AttitudePhi", VTYPE_FLOAT, nullptr},
    {2, "AttitudeKappa", VTYPE_FLOAT, nullptr},
    {3, "ExposureCenterX", VTYPE_FLOAT, nullptr},
    {4, "ExposureCenterY", VTYPE_FLOAT, nullptr},
    {5, "ExposureCenterZ", VTYPE_FLOAT, nullptr},
    {6, "SCALE", VTYPE_FLOAT, nullptr},
    {ORTHOINFO_COORDSPACE, "CoordinateSpace", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

double *orthoinfo_value_field(GivenOrthoInfo *o, int code) {
    double *fields[] = {
        &o->AttitudeOmega,   &o->AttitudePhi,     &o->AttitudeKappa, &o->ExposureCenterX,
        &o->ExposureCenterY, &o->ExposureCenterZ, &o->SCALE};
    return code >= 0 && code <= 6 ? fields[code] : nullptr;
}

void read_orthoinfo_member(void *record, KssMemberValue *v) {
    auto *o = static_cast<GivenOrthoInfo *>(record);
    if (double *f = orthoinfo_value_field(o, v->code)) {
        *f = v->v.d;
    } else if (v->code == ORTHOINFO_COORDSPACE) {
        read_nested_coordspace(&o->CoordinateSpace);
    }
}

void write_orthoinfo_members(const void *record) {
    auto *o = static_cast<GivenOrthoInfo *>(const_cast<void *>(record));
    for (int code = 0; code <= 6; ++code)
        if (*orthoinfo_value_field(o, code) != KSS_UNSET_DOUBLE)
            ep_line(orthoinfo_value_field(o, code), code, orthoinfo_table);
    ep_coordspace(&o->CoordinateSpace, nullptr);
}

} // namespace

extern "C" {

int ea_orthoinfo(GivenOrthoInfo **ortho) {
    *ortho = alloc_record<GivenOrthoInfo>();
    (*ortho)->CoordinateSpace.unit_factor = 1.0;
    return 0;
}

int ef_orthoinfo(GivenOrthoInfo *ortho) {
    if (ortho != nullptr)
        ef_coordspace_contents(&ortho->CoordinateSpace);
    safe_free(ortho);
    return 0;
}

int eg_orthoinfo_spec_noalloc(GivenOrthoInfo *ortho, const char *path) {
    return eg_general(ortho, path, "GivenOrthoInfo", orthoinfo_table, read_orthoinfo_member);
}

int eg_orthoinfo_spec(GivenOrthoInfo **ortho, const char *path) {
    ea_orthoinfo(ortho);
    return eg_orthoinfo_spec_noalloc(*ortho, path);
}

int ep_orthoinfo_spec(GivenOrthoInfo *ortho, const char *path) {
    return ep_general(ortho, path, "GivenOrthoInfo", write_orthoinfo_members);
}

int cp_orthoinfo_noalloc(GivenOrthoInfo *destination, const GivenOrthoInfo *source) {
    for (int code = 0; code <= 6; ++code)
        *orthoinfo_value_field(destination, code) =
            *orthoinfo_value_field(const_cast<GivenOrthoInfo *>(source), code);
    return cp_coordspace_noalloc(&destination->CoordinateSpace, &source->CoordinateSpace);
}

} // extern "C"
