// A digitizing session (block DigSessionInfo): its digitizer type and port files and the warp
// control that holds its control points.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/digitizer.h"
#include "kestrum/records/warp_control.h"

using namespace kestrum::records;

namespace {

enum { M_NAME = 1, M_COMMENTS = 2, M_TYPEFILE = 3, M_CONFIGFILE = 4, M_WARP = 5 };

const KssMember digsession_table[] = {
    {M_NAME, "Name", VTYPE_STRING, nullptr},
    {M_COMMENTS, "Comments", VTYPE_STRING, nullptr},
    {M_TYPEFILE, "TypeFile", VTYPE_FILENAME, nullptr},
    {M_CONFIGFILE, "ConfigFile", VTYPE_FILENAME, nullptr},
    {M_WARP, "WarpControl", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

void read_member(void *record, KssMemberValue *v) {
    auto *d = static_cast<DigSessionInfo *>(record);
    switch (v->code) {
    case M_NAME:
        take_string(&d->Name, v->v.s);
        break;
    case M_COMMENTS:
        take_string(&d->Comments, v->v.s);
        break;
    case M_TYPEFILE:
        take_string(&d->TypeFile, v->v.s);
        break;
    case M_CONFIGFILE:
        take_string(&d->ConfigFile, v->v.s);
        break;
    case M_WARP:
        if (d->warp_control == nullptr)
            ea_warp_control(&d->warp_control);
        eg_warp_control_noalloc(d->warp_control, nullptr);
        break;
    default:
        free_member_value(v);
        break;
    }
}

void write_members(const void *record) {
    const auto *d = static_cast<const DigSessionInfo *>(record);
    ep_line(&d->Name, M_NAME, digsession_table);
    ep_line(&d->Comments, M_COMMENTS, digsession_table);
    ep_line(&d->TypeFile, M_TYPEFILE, digsession_table);
    ep_line(&d->ConfigFile, M_CONFIGFILE, digsession_table);
    if (d->warp_control != nullptr && d->warp_control->NrControlPoints > 0)
        ep_warp_control(d->warp_control, nullptr);
}

} // namespace

extern "C" {

int ea_digsessioninfo(DigSessionInfo **info) {
    *info = alloc_record<DigSessionInfo>();
    return 0;
}

int ef_digsessioninfo(DigSessionInfo *info) {
    if (info == nullptr)
        return 0;
    safe_free(info->Name);
    safe_free(info->Comments);
    safe_free(info->TypeFile);
    safe_free(info->ConfigFile);
    ef_warp_control(info->warp_control);
    safe_free(info);
    return 0;
}

int eg_digsessioninfo(DigSessionInfo **info, const char *path) {
    ea_digsessioninfo(info);
    return eg_digsessioninfo_noalloc(*info, path);
}

int eg_digsessioninfo_noalloc(DigSessionInfo *info, const char *path) {
    return eg_general(info, path, "DigSessionInfo", digsession_table, read_member);
}

int ep_digsessioninfo(DigSessionInfo *info, const char *path) {
    return ep_general(info, path, "DigSessionInfo", write_members);
}

} // extern "C"
