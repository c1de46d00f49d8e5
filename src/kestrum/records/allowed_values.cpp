// Allowed values of a user parameter (block AllowedValues): an array of strings with a count.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/header_records.h"

#include <vector>

using namespace kestrum::records;

namespace {

const KssMember allowed_table[] = {
    {1, "Item", VTYPE_STRING, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

struct AllowedRead {
    char ***values;
    int32_t count = 0;
};

void read_allowed_values_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<AllowedRead *>(record);
    if (v->code != 1)
        return;
    // One slot more than the items, so the array always ends in a null.
    *r->values = static_cast<char **>(
        realloc_array_or_die(*r->values, static_cast<size_t>(r->count) + 2, sizeof(char *)));
    (*r->values)[r->count++] = v->v.s ? v->v.s : strsave("");
    (*r->values)[r->count] = nullptr;
}

struct AllowedWrite {
    char **values;
    int32_t count;
};

void write_allowed_values_members(const void *record) {
    const auto *w = static_cast<const AllowedWrite *>(record);
    for (int32_t i = 0; i < w->count; ++i)
        ep_line(&w->values[i], 1, allowed_table);
}

} // namespace

extern "C" {

int ea_allowed(char ***values) {
    *values = static_cast<char **>(malloc_or_die(sizeof(char *)));
    (*values)[0] = nullptr;
    return 0;
}

int eg_allowed_spec(char ***values, const char *path, int32_t *count) {
    *count = 0;
    ea_allowed(values);
    AllowedRead r{values};
    int result = eg_general(&r, path, "AllowedValues", allowed_table, read_allowed_values_member);
    if (result == 0) {
        *count = r.count;
    } else {
        // The count stays 0, so the items read so far would never be freed by ef_allowed.
        for (int32_t i = 0; i < r.count; ++i)
            clear_string(&(*values)[i]);
    }
    return result;
}

int ep_allowed_spec(char **values, const char *path, int32_t count) {
    AllowedWrite w{values, count};
    return ep_general(&w, path, "AllowedValues", write_allowed_values_members);
}

int ef_allowed(char **values, int32_t count) {
    if (values == nullptr)
        return 0;
    for (int32_t i = 0; i < count; ++i)
        safe_free(values[i]);
    safe_free(values);
    return 0;
}

} // extern "C"
