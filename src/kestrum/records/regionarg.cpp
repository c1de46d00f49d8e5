// Region arguments of formulae (block RegionArg).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/rasterinfo.h"

using namespace kestrum::records;

namespace {

const KssMember regionarg_table[] = {
    {1, "RegionNumber", VTYPE_INT, nullptr},
    {2, "RegionName", VTYPE_STRING, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

void read_regionarg_member(void *record, KssMemberValue *v) {
    auto *a = static_cast<RegionArg *>(record);
    if (v->code == 1)
        a->RegionNumber = v->v.i;
    else if (v->code == 2)
        take_string(&a->RegionName, v->v.s);
}

void write_regionarg_members(const void *record) {
    const auto *a = static_cast<const RegionArg *>(record);
    ep_line(&a->RegionNumber, 1, regionarg_table);
    ep_line(&a->RegionName, 2, regionarg_table);
}

} // namespace

extern "C" {

int ea_regionarg(RegionArg **arg) {
    *arg = alloc_record<RegionArg>();
    return 0;
}

int ef_regionarg_contents(RegionArg *arg) {
    if (arg != nullptr)
        clear_string(&arg->RegionName);
    return 0;
}

int ef_regionarg(RegionArg *arg) {
    ef_regionarg_contents(arg);
    safe_free(arg);
    return 0;
}

int eg_regionarg_noalloc(RegionArg *arg, const char *path) {
    return eg_general(arg, path, "RegionArg", regionarg_table, read_regionarg_member);
}

int eg_regionarg(RegionArg **arg, const char *path) {
    ea_regionarg(arg);
    return eg_regionarg_noalloc(*arg, path);
}

int ep_regionarg(RegionArg *arg, const char *path) {
    return ep_general(arg, path, "RegionArg", write_regionarg_members);
}

int cp_regionarg_noalloc(RegionArg *destination, const RegionArg *source) {
    destination->RegionNumber = source->RegionNumber;
    take_string(&destination->RegionName,
                source->RegionName ? strsave(source->RegionName) : nullptr);
    return 0;
}

} // extern "C"
