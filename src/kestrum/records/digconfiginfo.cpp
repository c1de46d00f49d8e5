// The serial port of a digitizer (block DigConfigInfo).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/digitizer.h"

using namespace kestrum::records;

namespace {

enum {
    M_NAME = 1,
    M_COMMENTS = 2,
    M_PORT = 3,
    M_BAUD = 4,
    M_PARITY = 5,
    M_STOPBITS = 6,
    M_DATABITS = 7,
};

const KssEnum parities[] = {
    {Parity_None, "None"}, {Parity_Odd, "Odd"}, {Parity_Even, "Even"}, {0, nullptr}};

const KssMember digconfig_table[] = {
    {M_NAME, "Name", VTYPE_STRING, nullptr},      {M_COMMENTS, "Comments", VTYPE_STRING, nullptr},
    {M_PORT, "Port", VTYPE_STRING, nullptr},      {M_BAUD, "BaudRate", VTYPE_INT, nullptr},
    {M_PARITY, "Parity", VTYPE_ENUM, parities},   {M_STOPBITS, "StopBits", VTYPE_INT, nullptr},
    {M_DATABITS, "DataBits", VTYPE_INT, nullptr}, {0, nullptr, VTYPE_NONE, nullptr},
};

void read_member(void *record, KssMemberValue *v) {
    auto *d = static_cast<DigConfigInfo *>(record);
    switch (v->code) {
    case M_NAME:
        take_string(&d->Name, v->v.s);
        break;
    case M_COMMENTS:
        take_string(&d->Comments, v->v.s);
        break;
    case M_PORT:
        take_string(&d->Port, v->v.s);
        break;
    case M_BAUD:
        d->BaudRate = v->v.i;
        break;
    case M_PARITY:
        d->Parity = v->v.i;
        break;
    case M_STOPBITS:
        d->StopBits = v->v.i;
        break;
    case M_DATABITS:
        d->DataBits = v->v.i;
        break;
    default:
        free_member_value(v);
        break;
    }
}

void write_members(const void *record) {
    const auto *d = static_cast<const DigConfigInfo *>(record);
    ep_line(&d->Name, M_NAME, digconfig_table);
    ep_line(&d->Comments, M_COMMENTS, digconfig_table);
    ep_line(&d->Port, M_PORT, digconfig_table);
    ep_line(&d->BaudRate, M_BAUD, digconfig_table);
    ep_line(&d->Parity, M_PARITY, digconfig_table);
    ep_line(&d->StopBits, M_STOPBITS, digconfig_table);
    ep_line(&d->DataBits, M_DATABITS, digconfig_table);
}

} // namespace

extern "C" {

int ea_digconfiginfo(DigConfigInfo **info) {
    *info = alloc_record<DigConfigInfo>();
    return 0;
}

int ef_digconfiginfo(DigConfigInfo *info) {
    if (info == nullptr)
        return 0;
    safe_free(info->Name);
    safe_free(info->Comments);
    safe_free(info->Port);
    safe_free(info);
    return 0;
}

int eg_digconfiginfo(DigConfigInfo **info, const char *path) {
    ea_digconfiginfo(info);
    return eg_digconfiginfo_noalloc(*info, path);
}

int eg_digconfiginfo_noalloc(DigConfigInfo *info, const char *path) {
    return eg_general(info, path, "DigConfigInfo", digconfig_table, read_member);
}

int ep_digconfiginfo(DigConfigInfo *info, const char *path) {
    return ep_general(info, path, "DigConfigInfo", write_members);
}

} // extern "C"
