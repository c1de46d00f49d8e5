// Files of a computer-compatible-tape import (block CctConfigInfo).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/header_records.h"

using namespace kestrum::records;

namespace {

const KssEnum formats[] = {{0, "general"}, {1, "vez1"}, {2, "spot"}, {3, "amira"}, {0, nullptr}};

const KssMember cct_table[] = {
    {0, "Format", VTYPE_ENUM, formats},          {1, "VolumeDirectoryFile", VTYPE_STRING, nullptr},
    {2, "LeaderFile", VTYPE_STRING, nullptr},    {3, "ImageFileOne", VTYPE_STRING, nullptr},
    {4, "ImageFileTwo", VTYPE_STRING, nullptr},  {5, "ImageFileThree", VTYPE_STRING, nullptr},
    {6, "ImageFileFour", VTYPE_STRING, nullptr}, {7, "TrailerFile", VTYPE_STRING, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// The seven file fields in member-code order (codes 1 to 7).
char **file_field(CctConfigInfo *c, int code) {
    char **fields[] = {&c->VolumeDirectoryFile, &c->LeaderFile,     &c->ImageFileOne,
                       &c->ImageFileTwo,        &c->ImageFileThree, &c->ImageFileFour,
                       &c->TrailerFile};
    return code >= 1 && code <= 7 ? fields[code - 1] : nullptr;
}

void read_cctconfiginfo_member(void *record, KssMemberValue *v) {
    auto *c = static_cast<CctConfigInfo *>(record);
    if (v->code == 0)
        c->Format = v->v.i;
    else if (char **f = file_field(c, v->code))
        take_string(f, v->v.s);
}

void write_cctconfiginfo_members(const void *record) {
    auto *c = static_cast<CctConfigInfo *>(const_cast<void *>(record));
    ep_line(&c->Format, 0, cct_table);
    for (int code = 1; code <= 7; ++code)
        ep_line(file_field(c, code), code, cct_table);
}

} // namespace

extern "C" {

int ea_cctconfiginfo(CctConfigInfo **cct) {
    *cct = alloc_record<CctConfigInfo>();
    return 0;
}

int ef_cctconfiginfo(CctConfigInfo *cct) {
    if (cct != nullptr)
        for (int code = 1; code <= 7; ++code)
            clear_string(file_field(cct, code));
    safe_free(cct);
    return 0;
}

int eg_cctconfiginfo_noalloc(CctConfigInfo *cct, const char *path) {
    return eg_general(cct, path, "CctConfigInfo", cct_table, read_cctconfiginfo_member);
}

int eg_cctconfiginfo(CctConfigInfo **cct, const char *path) {
    ea_cctconfiginfo(cct);
    return eg_cctconfiginfo_noalloc(*cct, path);
}

int ep_cctconfiginfo(CctConfigInfo *cct, const char *path) {
    return ep_general(cct, path, "CctConfigInfo", write_cctconfiginfo_members);
}

} // extern "C"
