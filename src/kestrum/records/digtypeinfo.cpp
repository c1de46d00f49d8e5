// The layout of the strings a digitizer model sends (block DigTypeInfo).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/digitizer.h"

using namespace kestrum::records;

namespace {

// Converts the DigTypeInfo record to and from block text and manages its memory. The members are
// strings except for one integer length, so string_field maps codes to fields for the reader, the
// writer and the release function alike. The codes must run without gaps from DIGTYPEINFO_COMMENTS
// to DIGTYPEINFO_UP, because they serve both as loop range and as array index.
enum {
    DIGTYPEINFO_COMMENTS = 1,
    DIGTYPEINFO_LENGTH = 2,
    DIGTYPEINFO_LASTCHAR = 3,
    DIGTYPEINFO_XPOS = 4,
    DIGTYPEINFO_YPOS = 5,
    DIGTYPEINFO_FLAGPOS = 6,
    DIGTYPEINFO_STATUSPOS = 7,
    DIGTYPEINFO_DOWN = 8,
    DIGTYPEINFO_UP = 9,
};

const KssMember digtype_table[] = {
    {DIGTYPEINFO_COMMENTS, "Comments", VTYPE_STRING, nullptr},
    {DIGTYPEINFO_LENGTH, "DigStringLength", VTYPE_INT, nullptr},
    {DIGTYPEINFO_LASTCHAR, "LastCharacter", VTYPE_STRING, nullptr},
    {DIGTYPEINFO_XPOS, "XPosition", VTYPE_STRING, nullptr},
    {DIGTYPEINFO_YPOS, "YPosition", VTYPE_STRING, nullptr},
    {DIGTYPEINFO_FLAGPOS, "FlagPosition", VTYPE_STRING, nullptr},
    {DIGTYPEINFO_STATUSPOS, "StatusPosition", VTYPE_STRING, nullptr},
    {DIGTYPEINFO_DOWN, "ButtonDown", VTYPE_STRING, nullptr},
    {DIGTYPEINFO_UP, "ButtonUp", VTYPE_STRING, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// The string members, by code (the string length has code 2).
char **string_field(DigTypeInfo *d, int code) {
    // The order must follow the codes: DIGTYPEINFO_XPOS is 4, so index 4 - 1 = 3 gives XPosition.
    // The null in slot 1 keeps the place of the integer length, code 2.
    char **fields[] = {&d->Comments,       nullptr,        &d->LastCharacter,
                       &d->XPosition,      &d->YPosition,  &d->FlagPosition,
                       &d->StatusPosition, &d->ButtonDown, &d->ButtonUp};
    // The range test comes before the indexing, so code 0 or 10 gives null instead of an access
    // outside the array.
    return code >= DIGTYPEINFO_COMMENTS && code <= DIGTYPEINFO_UP
               ? fields[code - DIGTYPEINFO_COMMENTS]
               : nullptr;
}

// The length is handled first, as string_field returns null for it and its value would otherwise
// be released unused.
void read_digtypeinfo_member(void *record, KssMemberValue *v) {
    auto *d = static_cast<DigTypeInfo *>(record);
    if (v->code == DIGTYPEINFO_LENGTH)
        d->DigStringLength = v->v.i;
    else if (char **field = string_field(d, v->code))
        take_string(field, v->v.s);
    else
        free_member_value(v);
}

void write_digtypeinfo_members(const void *record) {
    auto *d = static_cast<DigTypeInfo *>(const_cast<void *>(record));
    // Code order is also the order in the file. A member added after DIGTYPEINFO_UP needs this
    // bound, the one in ef_digtypeinfo and the one in string_field moved along.
    for (int code = DIGTYPEINFO_COMMENTS; code <= DIGTYPEINFO_UP; ++code) {
        if (code == DIGTYPEINFO_LENGTH)
            ep_line(&d->DigStringLength, code, digtype_table);
        else
            ep_line(string_field(d, code), code, digtype_table);
    }
}

} // namespace

extern "C" {

int ea_digtypeinfo(DigTypeInfo **info) {
    *info = alloc_record<DigTypeInfo>();
    return 0;
}

int ef_digtypeinfo(DigTypeInfo *info) {
    if (info == nullptr)
        return 0;
    // Goes through the same lookup as the reader, so a string added there is also freed here; the
    // null for the length skips that code.
    for (int code = DIGTYPEINFO_COMMENTS; code <= DIGTYPEINFO_UP; ++code)
        if (char **field = string_field(info, code))
            safe_free(*field);
    safe_free(info);
    return 0;
}

int eg_digtypeinfo(DigTypeInfo **info, const char *path) {
    ea_digtypeinfo(info);
    return eg_digtypeinfo_noalloc(*info, path);
}

int eg_digtypeinfo_noalloc(DigTypeInfo *info, const char *path) {
    return eg_general(info, path, "DigTypeInfo", digtype_table, read_digtypeinfo_member);
}

int ep_digtypeinfo(DigTypeInfo *info, const char *path) {
    return ep_general(info, path, "DigTypeInfo", write_digtypeinfo_members);
}

} // extern "C"
