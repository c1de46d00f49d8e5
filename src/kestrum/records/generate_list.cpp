// Generate list of a legend rule (block Generate): an array of item types with a count.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/header_records.h"

using namespace kestrum::records;

namespace {

// Turns repeated Type lines into a growing int32_t array and a count, and writes them back one
// line per item. The eg_general and ep_general callbacks take a single record pointer, so
// GenerateRead and GenerateWrite bundle the array with its count for the length of a call. The
// caller owns the array and releases it with ef_generate.
const KssEnum generate_types[] = {
    {0, "Invalid"},         {1, "ProcessFirst"},      {2, "BoundingBox"},  {3, "LinePath"},
    {4, "ENTickGrid"},      {5, "ENLineGrid"},        {6, "ENTextGrid"},   {7, "LatLongTickGrid"},
    {8, "LatLongLineGrid"}, {9, "LatLongTextGrid"},   {10, "ClassLayers"}, {11, "DLinkLayers"},
    {12, "ZScale"},         {13, "ScaleBar"},         {14, "Projection"},  {15, "Datum"},
    {16, "NorthArrow"},     {17, "AlgorithmImagePS"}, {0, nullptr},
};

const KssMember generate_table[] = {
    {1, "Type", VTYPE_ENUM, generate_types},
    {0, nullptr, VTYPE_NONE, nullptr},
};

struct GenerateRead {
    int32_t **types;
    int32_t count = 0;
};

// Grows the array by one for each Type line, keeping file order and duplicates: ProcessFirst then
// ZScale gives {1, 12} and a count of 2. The first item overwrites the 0 that ea_generate put
// there.
void read_generate_list_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<GenerateRead *>(record);
    if (v->code != 1)
        return;
    *r->types = static_cast<int32_t *>(
        realloc_array_or_die(*r->types, static_cast<size_t>(r->count) + 1, sizeof(int32_t)));
    (*r->types)[r->count++] = v->v.i;
}

struct GenerateWrite {
    int32_t *types;
    int32_t count;
};

void write_generate_list_members(const void *record) {
    const auto *w = static_cast<const GenerateWrite *>(record);
    for (int32_t i = 0; i < w->count; ++i)
        ep_line(&w->types[i], 1, generate_table);
}

} // namespace

extern "C" {

int ea_generate(int32_t **types) {
    *types = static_cast<int32_t *>(malloc_or_die(sizeof(int32_t)));
    (*types)[0] = 0;
    return 0;
}

int eg_generate_spec(int32_t **types, const char *path, int32_t *count) {
    ea_generate(types);
    GenerateRead r{types};
    int result = eg_general(&r, path, "Generate", generate_table, read_generate_list_member);
    // On failure count keeps the caller's old value, yet types still points to an allocated array
    // that has to be freed.
    if (result == 0)
        *count = r.count;
    return result;
}

int ep_generate_spec(int32_t *types, const char *path, int32_t count) {
    GenerateWrite w{types, count};
    return ep_general(&w, path, "Generate", write_generate_list_members);
}

int ef_generate(int32_t *types) {
    safe_free(types);
    return 0;
}

} // extern "C"
