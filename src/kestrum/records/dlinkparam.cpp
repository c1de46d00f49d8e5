// Dynamic-link parameter records (block DlinkParam).

#include "kestrum/records/dlinkparam.h"
#include "kestrum/blocktext/record_support.h"

using namespace kestrum::records;

namespace {

// Reads, writes, copies and frees a record of four strings, which are handled alike by code. field
// turns a code from 1 to 4 into the address of the matching string, and the reader, writer, copier
// and release all go through it. The order in its array must therefore match the codes in
// dlinkparam_table.
const KssMember dlinkparam_table[] = {
    {1, "DefaultString", VTYPE_STRING, nullptr}, {2, "ChooserString", VTYPE_STRING, nullptr},
    {3, "LinkProgram", VTYPE_STRING, nullptr},   {4, "InitProgram", VTYPE_STRING, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

char **field(DlinkParam *d, int code) {
    char **fields[] = {&d->DefaultString, &d->ChooserString, &d->LinkProgram, &d->InitProgram};
    // Codes start at 1, so code 3 picks fields[2], the LinkProgram string; other codes give null.
    return code >= 1 && code <= 4 ? fields[code - 1] : nullptr;
}

void read_dlinkparam_member(void *record, KssMemberValue *v) {
    if (char **f = field(static_cast<DlinkParam *>(record), v->code))
        take_string(f, v->v.s);
}

void write_dlinkparam_members(const void *record) {
    auto *d = static_cast<DlinkParam *>(const_cast<void *>(record));
    for (int code = 1; code <= 4; ++code)
        ep_line(field(d, code), code, dlinkparam_table);
}

} // namespace

extern "C" {

int ea_dlinkparam(DlinkParam **param) {
    *param = alloc_record<DlinkParam>();
    return 0;
}

// Releases the strings but not the record itself, for records that live inside another object or
// on the stack.
int ef_dlinkparam_contents(DlinkParam *param) {
    if (param != nullptr)
        for (int code = 1; code <= 4; ++code)
            clear_string(field(param, code));
    return 0;
}

int ef_dlinkparam(DlinkParam *param) {
    ef_dlinkparam_contents(param);
    safe_free(param);
    return 0;
}

int eg_dlinkparam_noalloc(DlinkParam *param, const char *path) {
    return eg_general(param, path, "DlinkParam", dlinkparam_table, read_dlinkparam_member);
}

int eg_dlinkparam(DlinkParam **param, const char *path) {
    ea_dlinkparam(param);
    return eg_dlinkparam_noalloc(*param, path);
}

int ep_dlinkparam(DlinkParam *param, const char *path) {
    return ep_general(param, path, "DlinkParam", write_dlinkparam_members);
}

int cp_dlinkparam_noalloc(DlinkParam *destination, const DlinkParam *source) {
    for (int code = 1; code <= 4; ++code) {
        const char *s = *field(const_cast<DlinkParam *>(source), code);
        // The copy is made before take_string replaces the old string, and a null source string
        // makes the destination null too.
        take_string(field(destination, code), s ? strsave(s) : nullptr);
    }
    return 0;
}

} // extern "C"
