// A display and the number of colours reserved on it (block DisplayInfo).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/display.h"

using namespace kestrum::records;

namespace {

// Reads, writes, frees and defaults a small record that holds a display string and a colour count.
// eg_general calls read_displayinfo_member for the members it meets and ep_general calls
// write_displayinfo_members, and both sides go by the codes in displayinfo_table. The record and
// its Display string are heap memory, which the caller gives back through ef_displayinfo.
enum { DISPLAYINFO_DISPLAY = 1, DISPLAYINFO_RESERVED = 2 };

const KssMember displayinfo_table[] = {
    {DISPLAYINFO_DISPLAY, "Display", VTYPE_STRING, nullptr},
    {DISPLAYINFO_RESERVED, "NumberReservedColors", VTYPE_INT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

void read_displayinfo_member(void *record, KssMemberValue *v) {
    auto *d = static_cast<DisplayInfo *>(record);
    switch (v->code) {
    case DISPLAYINFO_DISPLAY:
        // The record takes over the string, so it is not freed here, unlike the value of an
        // unknown code below.
        take_string(&d->Display, v->v.s);
        break;
    case DISPLAYINFO_RESERVED:
        d->NumberReservedColors = v->v.i;
        break;
    default:
        free_member_value(v);
        break;
    }
}

void write_displayinfo_members(const void *record) {
    const auto *d = static_cast<const DisplayInfo *>(record);
    ep_line(&d->Display, DISPLAYINFO_DISPLAY, displayinfo_table);
    ep_line(&d->NumberReservedColors, DISPLAYINFO_RESERVED, displayinfo_table);
}

} // namespace

extern "C" {

int ea_displayinfo(DisplayInfo **info) {
    *info = alloc_record<DisplayInfo>();
    return 0;
}

int ef_displayinfo(DisplayInfo *info) {
    if (info == nullptr)
        return 0;
    safe_free(info->Display);
    safe_free(info);
    return 0;
}

int eg_displayinfo(DisplayInfo **info, const char *path) {
    HeaderLock lock;
    // Allocated before the read, so the caller has a record to free even when the result is not 0.
    ea_displayinfo(info);
    return eg_general(*info, path, "DisplayInfo", displayinfo_table, read_displayinfo_member);
}

int ep_displayinfo(DisplayInfo *info, const char *path) {
    return ep_general(info, path, "DisplayInfo", write_displayinfo_members);
}

int df_displayinfo(DisplayInfo **info) {
    ea_displayinfo(info);
    (*info)->Display = strsave("unix:0.0");
    (*info)->NumberReservedColors = 32;
    return 0;
}

} // extern "C"
