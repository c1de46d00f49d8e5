// Hardcopy control files (block Hardcopyinfo).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/hardcopy.h"

using namespace kestrum::records;

namespace {

enum {
    M_NAME = 1,
    M_COMMENTS = 2,
    M_DPI_ACROSS = 3,
    M_DPI_DOWN = 4,
    M_MAX_ACROSS = 5,
    M_MAX_DOWN = 6,
    M_FILTER = 7,
    M_OUTPUT = 8,
    M_GAMMALUT = 9,
    M_GAMMA = 10,
    M_BACKGROUND = 11,
};

const KssMember hardcopy_table[] = {
    {M_NAME, "Name", VTYPE_STRING, nullptr},
    {M_COMMENTS, "Comments", VTYPE_STRING, nullptr},
    {M_DPI_ACROSS, "DotsPerInchAcross", VTYPE_FLOAT, nullptr},
    {M_DPI_DOWN, "DotsPerInchDown", VTYPE_FLOAT, nullptr},
    {M_MAX_ACROSS, "MaximumDotsAcross", VTYPE_INT, nullptr},
    {M_MAX_DOWN, "MaximumDotsDown", VTYPE_INT, nullptr},
    {M_FILTER, "FilterProgram", VTYPE_STRING, nullptr},
    {M_OUTPUT, "OutputProgram", VTYPE_STRING, nullptr},
    {M_GAMMALUT, "GammaLut", VTYPE_STRING, nullptr},
    {M_GAMMA, "Gamma", VTYPE_BLOCK, nullptr},
    {M_BACKGROUND, "BackGroundColour", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

struct HardcopyRead {
    Hardcopyinfo *h;
    bool gamma = false;
    bool background = false;
};

void read_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<HardcopyRead *>(record);
    Hardcopyinfo *h = r->h;
    switch (v->code) {
    case M_NAME:
        if (v->v.s != nullptr)
            KSM_convert_to_native_sep(v->v.s);
        take_string(&h->Name, v->v.s);
        break;
    case M_COMMENTS:
        take_string(&h->Comments, v->v.s);
        break;
    case M_DPI_ACROSS:
        h->DotsPerInchAcross = v->v.d;
        break;
    case M_DPI_DOWN:
        h->DotsPerInchDown = v->v.d;
        break;
    case M_MAX_ACROSS:
        h->MaximumDotsAcross = v->v.i;
        break;
    case M_MAX_DOWN:
        h->MaximumDotsDown = v->v.i;
        break;
    case M_FILTER:
        take_string(&h->FilterProgram, v->v.s);
        break;
    case M_OUTPUT:
        take_string(&h->OutputProgram, v->v.s);
        break;
    case M_GAMMALUT:
        take_string(&h->GammaLut, v->v.s);
        break;
    case M_GAMMA:
        eg_gamma_noalloc(&h->gamma, nullptr);
        r->gamma = true;
        break;
    case M_BACKGROUND:
        eg_rgbcolour_noalloc(&h->BackGroundColour, nullptr);
        r->background = true;
        break;
    default:
        free_member_value(v);
        break;
    }
}

void write_members(const void *record) {
    auto *h = static_cast<Hardcopyinfo *>(const_cast<void *>(record));
    write_stored_name(h->Name, M_NAME, hardcopy_table);
    ep_line(&h->Comments, M_COMMENTS, hardcopy_table);
    ep_line(&h->DotsPerInchAcross, M_DPI_ACROSS, hardcopy_table);
    ep_line(&h->DotsPerInchDown, M_DPI_DOWN, hardcopy_table);
    ep_line(&h->MaximumDotsAcross, M_MAX_ACROSS, hardcopy_table);
    ep_line(&h->MaximumDotsDown, M_MAX_DOWN, hardcopy_table);
    ep_line(&h->FilterProgram, M_FILTER, hardcopy_table);
    ep_line(&h->OutputProgram, M_OUTPUT, hardcopy_table);
    ep_line(&h->GammaLut, M_GAMMALUT, hardcopy_table);
    ep_gamma(&h->gamma, nullptr);
    ep_rgbcolour_spec(&h->BackGroundColour, nullptr, "BackGroundColour");
}

} // namespace

extern "C" {

int ea_hardcopyinfo(Hardcopyinfo **info) {
    *info = alloc_record<Hardcopyinfo>();
    return 0;
}

int ef_hardcopyinfo(Hardcopyinfo *h) {
    if (h == nullptr)
        return 0;
    for (char **text : {&h->Name, &h->Comments, &h->FilterProgram, &h->OutputProgram, &h->GammaLut})
        clear_string(text);
    safe_free(h);
    return 0;
}

int eg_hardcopyinfo_noalloc(Hardcopyinfo *h, const char *path) {
    HeaderLock lock;
    HardcopyRead state{h};
    int result = eg_general(&state, path, "Hardcopyinfo", hardcopy_table, read_member);
    if (result != 0)
        return result;
    if (!state.gamma)
        h->gamma = Gamma{1.0, 1.0, 1.0};
    if (!state.background)
        h->BackGroundColour = RGBcolour{65535, 65535, 65535};
    return 0;
}

int eg_hardcopyinfo(Hardcopyinfo **info, const char *path) {
    ea_hardcopyinfo(info);
    return eg_hardcopyinfo_noalloc(*info, path);
}

int ep_hardcopyinfo(Hardcopyinfo *info, const char *path) {
    return ep_general(info, path, "Hardcopyinfo", write_members);
}

} // extern "C"
