// The serial port of a digitizer (block DigConfigInfo).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/digitizer.h"

using namespace kestrum::records;

namespace {

// Converts the DigConfigInfo record to and from block text and manages its memory. The codes link
// the member table with the reader, which stores one value per call, and with the writer, which
// emits the members in code order. Name, Comments and Port are strings owned by the record and
// released with it, while the other members are plain integers.
enum {
    DIGCONFIGINFO_NAME = 1,
    DIGCONFIGINFO_COMMENTS = 2,
    DIGCONFIGINFO_PORT = 3,
    DIGCONFIGINFO_BAUD = 4,
    DIGCONFIGINFO_PARITY = 5,
    DIGCONFIGINFO_STOPBITS = 6,
    DIGCONFIGINFO_DATABITS = 7,
};

const KssEnum parities[] = {
    {Parity_None, "None"}, {Parity_Odd, "Odd"}, {Parity_Even, "Even"}, {0, nullptr}};

// Parity is the one member with a name list: the file holds a word such as "Even", and the record
// holds the matching Parity_ value as an integer.
const KssMember digconfig_table[] = {
    {DIGCONFIGINFO_NAME, "Name", VTYPE_STRING, nullptr},
    {DIGCONFIGINFO_COMMENTS, "Comments", VTYPE_STRING, nullptr},
    {DIGCONFIGINFO_PORT, "Port", VTYPE_STRING, nullptr},
    {DIGCONFIGINFO_BAUD, "BaudRate", VTYPE_INT, nullptr},
    {DIGCONFIGINFO_PARITY, "Parity", VTYPE_ENUM, parities},
    {DIGCONFIGINFO_STOPBITS, "StopBits", VTYPE_INT, nullptr},
    {DIGCONFIGINFO_DATABITS, "DataBits", VTYPE_INT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// Strings go through take_string, since ef_digconfiginfo later frees them as the record's own;
// integers are simply assigned. A value whose code has no case is released.
void read_digconfiginfo_member(void *record, KssMemberValue *v) {
    auto *d = static_cast<DigConfigInfo *>(record);
    switch (v->code) {
    case DIGCONFIGINFO_NAME:
        take_string(&d->Name, v->v.s);
        break;
    case DIGCONFIGINFO_COMMENTS:
        take_string(&d->Comments, v->v.s);
        break;
    case DIGCONFIGINFO_PORT:
        take_string(&d->Port, v->v.s);
        break;
    case DIGCONFIGINFO_BAUD:
        d->BaudRate = v->v.i;
        break;
    case DIGCONFIGINFO_PARITY:
        d->Parity = v->v.i;
        break;
    case DIGCONFIGINFO_STOPBITS:
        d->StopBits = v->v.i;
        break;
    case DIGCONFIGINFO_DATABITS:
        d->DataBits = v->v.i;
        break;
    default:
        free_member_value(v);
        break;
    }
}

// Members go out whatever their value, zeros included. For a string, ep_line gets the address of
// the pointer, not the text itself.
void write_digconfiginfo_members(const void *record) {
    const auto *d = static_cast<const DigConfigInfo *>(record);
    ep_line(&d->Name, DIGCONFIGINFO_NAME, digconfig_table);
    ep_line(&d->Comments, DIGCONFIGINFO_COMMENTS, digconfig_table);
    ep_line(&d->Port, DIGCONFIGINFO_PORT, digconfig_table);
    ep_line(&d->BaudRate, DIGCONFIGINFO_BAUD, digconfig_table);
    ep_line(&d->Parity, DIGCONFIGINFO_PARITY, digconfig_table);
    ep_line(&d->StopBits, DIGCONFIGINFO_STOPBITS, digconfig_table);
    ep_line(&d->DataBits, DIGCONFIGINFO_DATABITS, digconfig_table);
}

} // namespace

extern "C" {

int ea_digconfiginfo(DigConfigInfo **info) {
    *info = alloc_record<DigConfigInfo>();
    return 0;
}

// The strings must go before the record, as their pointers are stored in it. The null test comes
// first because the fields are read next.
int ef_digconfiginfo(DigConfigInfo *info) {
    if (info == nullptr)
        return 0;
    safe_free(info->Name);
    safe_free(info->Comments);
    safe_free(info->Port);
    safe_free(info);
    return 0;
}

// On a failed read *info still points to the new, perhaps partly filled record, which the caller
// has to free.
int eg_digconfiginfo(DigConfigInfo **info, const char *path) {
    ea_digconfiginfo(info);
    return eg_digconfiginfo_noalloc(*info, path);
}

// Members missing from the block keep the values that the record had before.
int eg_digconfiginfo_noalloc(DigConfigInfo *info, const char *path) {
    return eg_general(info, path, "DigConfigInfo", digconfig_table, read_digconfiginfo_member);
}

int ep_digconfiginfo(DigConfigInfo *info, const char *path) {
    return ep_general(info, path, "DigConfigInfo", write_digconfiginfo_members);
}

} // extern "C"
