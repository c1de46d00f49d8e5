// Statistics files beside dataset headers (block StatsFile): a list of regions.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/region_list.h"

using namespace kestrum::records;

namespace {

// The one named member is a nested block, so the reader tests the value's type rather than its
// code. The entry with the null name ends the table.
const KssMember statsfile_table[] = {
    {0, "RegionInfo", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

struct StatsRead {
    StatsFile *file;
    // Points at the link that the next region fills: first the list head in the record, then the
    // next field of the last region. Appending needs no walk and keeps file order.
    RegionInfo **tail;
    int nested_error = 0;
};

void read_statsfile_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<StatsRead *>(record);
    if (v->type != VTYPE_BLOCK) {
        free_member_value(v);
        return;
    }
    RegionInfo *region = nullptr;
    int rc = eg_regioninfo(&region, nullptr);
    // Only the first nested failure is kept. A region that was created despite the failure is
    // still linked below, so ef_statsfile releases it.
    if (rc != 0 && r->nested_error == 0)
        r->nested_error = rc;
    if (region == nullptr)
        return;
    *r->tail = region;
    r->tail = &region->next;
}

void write_statsfile_members(const void *record) {
    const auto *f = static_cast<const StatsFile *>(record);
    for (RegionInfo *r = f->regions; r != nullptr; r = r->next)
        ep_regioninfo(r, nullptr);
}

} // namespace

extern "C" {

int ea_statsfile(StatsFile **file) {
    *file = alloc_record<StatsFile>();
    return 0;
}

int ef_statsfile(StatsFile *file) {
    if (file == nullptr)
        return 0;
    while (file->regions != nullptr) {
        RegionInfo *next = file->regions->next;
        // The region is cut off before it is freed, so ef_regioninfo receives a single node and
        // the rest of the list stays reachable through next.
        file->regions->next = nullptr;
        ef_regioninfo(file->regions);
        file->regions = next;
    }
    safe_free(file);
    return 0;
}

int eg_statsfile(StatsFile **file, const char *path) {
    HeaderLock lock;
    ea_statsfile(file);
    StatsRead state{*file, &(*file)->regions};
    int result = eg_general(&state, path, "StatsFile", statsfile_table, read_statsfile_member);
    // A failure of the outer block takes precedence over one inside a region. In both cases *file
    // stays set and the caller still has to release it.
    return result != 0 ? result : state.nested_error;
}

int ep_statsfile(StatsFile *file, const char *path) {
    return ep_general(file, path, "StatsFile", write_statsfile_members);
}

int cp_statsfile(StatsFile **out, const StatsFile *source) {
    if (source == nullptr) {
        *out = nullptr;
        return 0;
    }
    ea_statsfile(out);
    RegionInfo **tail = &(*out)->regions;
    for (const RegionInfo *r = source->regions; r != nullptr; r = r->next) {
        RegionInfo *copy = nullptr;
        cp_regioninfo(&copy, r);
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    return 0;
}

} // extern "C"
