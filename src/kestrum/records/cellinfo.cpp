// Cell size and overlap records (block CellInfo).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/header_basics.h"

#include <cmath>
#include <initializer_list>

using namespace kestrum::records;

namespace {

const KssMember cellinfo_table[] = {
    {0, "Xdimension", VTYPE_FLOAT, nullptr}, {1, "Ydimension", VTYPE_FLOAT, nullptr},
    {2, "Zdimension", VTYPE_FLOAT, nullptr}, {3, "Xoverlap", VTYPE_FLOAT, nullptr},
    {4, "Yoverlap", VTYPE_FLOAT, nullptr},   {5, "Zoverlap", VTYPE_FLOAT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

double *cellinfo_field(CellInfo *c, int code) {
    double *fields[] = {&c->Xdimension, &c->Ydimension, &c->Zdimension,
                        &c->Xoverlap,   &c->Yoverlap,   &c->Zoverlap};
    return code >= 0 && code < 6 ? fields[code] : nullptr;
}

void read_cellinfo_member(void *record, KssMemberValue *v) {
    if (double *f = cellinfo_field(static_cast<CellInfo *>(record), v->code))
        *f = v->v.d;
}

bool unset(double d) {
    return d == 0.0 || std::isnan(d);
}
bool default_dimension(double d) {
    return unset(d) || d == 1.0;
}

void write_cellinfo_members(const void *record) {
    const auto *c = static_cast<const CellInfo *>(record);
    if (!default_dimension(c->Xdimension))
        ep_line(&c->Xdimension, 0, cellinfo_table);
    if (!default_dimension(c->Ydimension))
        ep_line(&c->Ydimension, 1, cellinfo_table);
    if (!default_dimension(c->Zdimension) && !std::isinf(c->Zdimension))
        ep_line(&c->Zdimension, 2, cellinfo_table);
    if (!unset(c->Xoverlap))
        ep_line(&c->Xoverlap, 3, cellinfo_table);
    if (!unset(c->Yoverlap))
        ep_line(&c->Yoverlap, 4, cellinfo_table);
    if (!unset(c->Zoverlap))
        ep_line(&c->Zoverlap, 5, cellinfo_table);
}

} // namespace

extern "C" {

int ea_cellinfo(CellInfo **cell) {
    *cell = alloc_record<CellInfo>();
    return 0;
}

int ee_cellinfo(KssMember **table) {
    return copy_member_table(table, cellinfo_table);
}

int ef_cellinfo(CellInfo *cell) {
    safe_free(cell);
    return 0;
}

int setup_cellinfo_defaults(CellInfo *cell) {
    for (double *d : {&cell->Xdimension, &cell->Ydimension, &cell->Zdimension})
        if (unset(*d))
            *d = 1.0;
    return 0;
}

int eg_cellinfo_noalloc(CellInfo *cell, const char *path) {
    setup_cellinfo_defaults(cell);
    return eg_general(cell, path, "CellInfo", cellinfo_table, read_cellinfo_member);
}

int eg_cellinfo(CellInfo **cell, const char *path) {
    ea_cellinfo(cell);
    return eg_cellinfo_noalloc(*cell, path);
}

int ep_cellinfo(CellInfo *cell, const char *path) {
    if (cell == nullptr)
        return ep_general(cell, path, "CellInfo", write_cellinfo_members);
    bool all_default = default_dimension(cell->Xdimension) && default_dimension(cell->Ydimension) &&
                       default_dimension(cell->Zdimension) && unset(cell->Xoverlap) &&
                       unset(cell->Yoverlap) && unset(cell->Zoverlap);
    if (all_default)
        return 0;
    return ep_general(cell, path, "CellInfo", write_cellinfo_members);
}

int cp_cellinfo_noalloc(CellInfo *destination, const CellInfo *source) {
    *destination = *source;
    return 0;
}

int df_cellinfo(CellInfo **cell) {
    ea_cellinfo(cell);
    setup_cellinfo_defaults(*cell);
    return 0;
}

} // extern "C"
