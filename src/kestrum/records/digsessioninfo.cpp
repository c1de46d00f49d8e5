// A digitizing session (block DigSessionInfo): its digitizer type and port files and the warp
// control that holds its control points.

#include "dshdr_read_state.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/digitizer.h"
#include "kestrum/records/warp_control.h"

#include <string>

using namespace kestrum::records;

namespace {

// Converts the DigSessionInfo record to and from block text, including a nested warp control that
// has its own reader and writer. The outer reader stores strings itself and hands over to the warp
// control functions when it meets that member. How control points are read depends on a shared
// dataset header version, which eg_digsessioninfo_noalloc sets for the duration of the read and
// then puts back. The record owns its strings and the warp control.
enum {
    DIGSESSIONINFO_NAME = 1,
    DIGSESSIONINFO_COMMENTS = 2,
    DIGSESSIONINFO_TYPEFILE = 3,
    DIGSESSIONINFO_CONFIGFILE = 4,
    DIGSESSIONINFO_WARP = 5
};

const KssMember digsession_table[] = {
    {DIGSESSIONINFO_NAME, "Name", VTYPE_STRING, nullptr},
    {DIGSESSIONINFO_COMMENTS, "Comments", VTYPE_STRING, nullptr},
    {DIGSESSIONINFO_TYPEFILE, "TypeFile", VTYPE_FILENAME, nullptr},
    {DIGSESSIONINFO_CONFIGFILE, "ConfigFile", VTYPE_FILENAME, nullptr},
    {DIGSESSIONINFO_WARP, "WarpControl", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

void read_digsessioninfo_member(void *record, KssMemberValue *v) {
    auto *d = static_cast<DigSessionInfo *>(record);
    switch (v->code) {
    case DIGSESSIONINFO_NAME:
        take_string(&d->Name, v->v.s);
        break;
    case DIGSESSIONINFO_COMMENTS:
        take_string(&d->Comments, v->v.s);
        break;
    case DIGSESSIONINFO_TYPEFILE:
        take_string(&d->TypeFile, v->v.s);
        break;
    case DIGSESSIONINFO_CONFIGFILE:
        take_string(&d->ConfigFile, v->v.s);
        break;
    case DIGSESSIONINFO_WARP:
        // Allocates only when there is no warp control yet, so a record that already has one
        // reuses it instead of losing the pointer. This needs the pointer to be null in a new
        // record.
        if (d->warp_control == nullptr)
            ea_warp_control(&d->warp_control);
        eg_warp_control_noalloc(d->warp_control, nullptr);
        break;
    default:
        free_member_value(v);
        break;
    }
}

void write_digsessioninfo_members(const void *record) {
    const auto *d = static_cast<const DigSessionInfo *>(record);
    ep_line(&d->Name, DIGSESSIONINFO_NAME, digsession_table);
    ep_line(&d->Comments, DIGSESSIONINFO_COMMENTS, digsession_table);
    ep_line(&d->TypeFile, DIGSESSIONINFO_TYPEFILE, digsession_table);
    ep_line(&d->ConfigFile, DIGSESSIONINFO_CONFIGFILE, digsession_table);
    // A warp control without points is left out, so after writing and reading back, a session with
    // zero points has no block to restore it from.
    if (d->warp_control != nullptr && d->warp_control->NrControlPoints > 0)
        ep_warp_control(d->warp_control, nullptr);
}

} // namespace

extern "C" {

int ea_digsessioninfo(DigSessionInfo **info) {
    *info = alloc_record<DigSessionInfo>();
    return 0;
}

// The warp control is a separate allocation with its own release function, so it is freed before
// the record that points to it.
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
    // Session files hold control points with heights, as ep_digsessioninfo writes them, whatever
    // dataset header was read last.
    const char *last = KSS_get_dshdr_read_version();
    // Copies the text, because the pointer may refer to storage that the next set call changes.
    const std::string previous = last ? last : "";
    // Keeps "no version set" apart from an empty version, since both give an empty string in the
    // copy.
    const bool had = last != nullptr;
    KSS_set_dshdr_read_version("7.0");
    const int rc =
        eg_general(info, path, "DigSessionInfo", digsession_table, read_digsessioninfo_member);
    // Runs after a failed read as well, because the result is held in rc first; otherwise later
    // dataset reads would go on using "7.0".
    KSS_set_dshdr_read_version(had ? previous.c_str() : nullptr);
    return rc;
}

int ep_digsessioninfo(DigSessionInfo *info, const char *path) {
    return ep_general(info, path, "DigSessionInfo", write_digsessioninfo_members);
}

} // extern "C"
