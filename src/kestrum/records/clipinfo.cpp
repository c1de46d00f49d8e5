// Clip limit records (block ClipInfo).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/header_records.h"

using namespace kestrum::records;

namespace {

const KssMember clipinfo_table[] = {
    {0, "ClipMin", VTYPE_FLOAT, nullptr},
    {1, "ClipMax", VTYPE_FLOAT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

void read_clipinfo_member(void *record, KssMemberValue *v) {
    auto *c = static_cast<ClipInfo *>(record);
    if (v->code == 0)
        c->ClipMin = v->v.d;
    else if (v->code == 1)
        c->ClipMax = v->v.d;
}

void write_clipinfo_members(const void *record) {
    const auto *c = static_cast<const ClipInfo *>(record);
    ep_line(&c->ClipMin, 0, clipinfo_table);
    ep_line(&c->ClipMax, 1, clipinfo_table);
}

} // namespace

extern "C" {

int ea_clipinfo(ClipInfo **clip) {
    *clip = alloc_record<ClipInfo>();
    return 0;
}

int ef_clipinfo(ClipInfo *clip) {
    safe_free(clip);
    return 0;
}

int eg_clipinfo_noalloc(ClipInfo *clip, const char *path) {
    return eg_general(clip, path, "ClipInfo", clipinfo_table, read_clipinfo_member);
}

int eg_clipinfo(ClipInfo **clip, const char *path) {
    ea_clipinfo(clip);
    return eg_clipinfo_noalloc(*clip, path);
}

int ep_clipinfo(ClipInfo *clip, const char *path) {
    return ep_general(clip, path, "ClipInfo", write_clipinfo_members);
}

} // extern "C"
