// Hardcopy control files (block Hardcopyinfo).

#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/hardcopy.h"

using namespace kestrum::records;

namespace {

// Moves a hardcopy record between memory and a text block, with these codes as the link between
// the member table, the read switch and the write calls. Reading goes through eg_general, which
// calls back with one member at a time; nested Gamma and BackGroundColour blocks are handed on to
// their own readers. Defaults for those two blocks are filled in after the read, once it is known
// whether they were present. The record owns its five strings, while the gamma and colour live
// inside it.
enum {
    HARDCOPYINFO_NAME = 1,
    HARDCOPYINFO_COMMENTS = 2,
    HARDCOPYINFO_DPI_ACROSS = 3,
    HARDCOPYINFO_DPI_DOWN = 4,
    HARDCOPYINFO_MAX_ACROSS = 5,
    HARDCOPYINFO_MAX_DOWN = 6,
    HARDCOPYINFO_FILTER = 7,
    HARDCOPYINFO_OUTPUT = 8,
    HARDCOPYINFO_GAMMALUT = 9,
    HARDCOPYINFO_GAMMA = 10,
    HARDCOPYINFO_BACKGROUND = 11,
};

const KssMember hardcopy_table[] = {
    {HARDCOPYINFO_NAME, "Name", VTYPE_STRING, nullptr},
    {HARDCOPYINFO_COMMENTS, "Comments", VTYPE_STRING, nullptr},
    {HARDCOPYINFO_DPI_ACROSS, "DotsPerInchAcross", VTYPE_FLOAT, nullptr},
    {HARDCOPYINFO_DPI_DOWN, "DotsPerInchDown", VTYPE_FLOAT, nullptr},
    {HARDCOPYINFO_MAX_ACROSS, "MaximumDotsAcross", VTYPE_INT, nullptr},
    {HARDCOPYINFO_MAX_DOWN, "MaximumDotsDown", VTYPE_INT, nullptr},
    {HARDCOPYINFO_FILTER, "FilterProgram", VTYPE_STRING, nullptr},
    {HARDCOPYINFO_OUTPUT, "OutputProgram", VTYPE_STRING, nullptr},
    {HARDCOPYINFO_GAMMALUT, "GammaLut", VTYPE_STRING, nullptr},
    {HARDCOPYINFO_GAMMA, "Gamma", VTYPE_BLOCK, nullptr},
    {HARDCOPYINFO_BACKGROUND, "BackGroundColour", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// Carries the record plus two flags noting which nested blocks were met, since the values alone
// couldn't show whether the file gave them.
struct HardcopyRead {
    Hardcopyinfo *h;
    bool gamma = false;
    bool background = false;
};

void read_hardcopyinfo_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<HardcopyRead *>(record);
    Hardcopyinfo *h = r->h;
    switch (v->code) {
    case HARDCOPYINFO_NAME:
        // The separators are changed in place, so this has to come before take_string passes the
        // text to the record; a member without text skips it.
        if (v->v.s != nullptr)
            KSM_convert_to_native_sep(v->v.s);
        take_string(&h->Name, v->v.s);
        break;
    case HARDCOPYINFO_COMMENTS:
        take_string(&h->Comments, v->v.s);
        break;
    case HARDCOPYINFO_DPI_ACROSS:
        h->DotsPerInchAcross = v->v.d;
        break;
    case HARDCOPYINFO_DPI_DOWN:
        h->DotsPerInchDown = v->v.d;
        break;
    case HARDCOPYINFO_MAX_ACROSS:
        h->MaximumDotsAcross = v->v.i;
        break;
    case HARDCOPYINFO_MAX_DOWN:
        h->MaximumDotsDown = v->v.i;
        break;
    case HARDCOPYINFO_FILTER:
        take_string(&h->FilterProgram, v->v.s);
        break;
    case HARDCOPYINFO_OUTPUT:
        take_string(&h->OutputProgram, v->v.s);
        break;
    case HARDCOPYINFO_GAMMALUT:
        take_string(&h->GammaLut, v->v.s);
        break;
    case HARDCOPYINFO_GAMMA:
        // The record's own gamma is filled in place, so channels the block leaves out keep what
        // they held; the 1.0 defaults apply only when the whole block is absent.
        eg_gamma_noalloc(&h->gamma, nullptr);
        r->gamma = true;
        break;
    case HARDCOPYINFO_BACKGROUND:
        eg_rgbcolour_noalloc(&h->BackGroundColour, nullptr);
        r->background = true;
        break;
    default:
        free_member_value(v);
        break;
    }
}

void write_hardcopyinfo_members(const void *record) {
    auto *h = static_cast<Hardcopyinfo *>(const_cast<void *>(record));
    write_stored_name(h->Name, HARDCOPYINFO_NAME, hardcopy_table);
    ep_line(&h->Comments, HARDCOPYINFO_COMMENTS, hardcopy_table);
    ep_line(&h->DotsPerInchAcross, HARDCOPYINFO_DPI_ACROSS, hardcopy_table);
    ep_line(&h->DotsPerInchDown, HARDCOPYINFO_DPI_DOWN, hardcopy_table);
    ep_line(&h->MaximumDotsAcross, HARDCOPYINFO_MAX_ACROSS, hardcopy_table);
    ep_line(&h->MaximumDotsDown, HARDCOPYINFO_MAX_DOWN, hardcopy_table);
    ep_line(&h->FilterProgram, HARDCOPYINFO_FILTER, hardcopy_table);
    ep_line(&h->OutputProgram, HARDCOPYINFO_OUTPUT, hardcopy_table);
    ep_line(&h->GammaLut, HARDCOPYINFO_GAMMALUT, hardcopy_table);
    // A gamma that isn't above 0 and at most 5 goes out as 1.0 here, so the file can differ from
    // the record.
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
    // Each owned string has to be listed here or it would leak when the record goes; the null test
    // above is needed because these addresses are taken through h.
    for (char **text : {&h->Name, &h->Comments, &h->FilterProgram, &h->OutputProgram, &h->GammaLut})
        clear_string(text);
    safe_free(h);
    return 0;
}

int eg_hardcopyinfo_noalloc(Hardcopyinfo *h, const char *path) {
    HeaderLock lock;
    HardcopyRead state{h};
    int result = eg_general(&state, path, "Hardcopyinfo", hardcopy_table, read_hardcopyinfo_member);
    // A failed read returns before the defaults are applied, and members read so far stay in the
    // record, which the caller still owns.
    if (result != 0)
        return result;
    if (!state.gamma)
        h->gamma = Gamma{1.0, 1.0, 1.0};
    // Without a background block the colour becomes white, 65535 in each channel.
    if (!state.background)
        h->BackGroundColour = RGBcolour{65535, 65535, 65535};
    return 0;
}

int eg_hardcopyinfo(Hardcopyinfo **info, const char *path) {
    ea_hardcopyinfo(info);
    return eg_hardcopyinfo_noalloc(*info, path);
}

int ep_hardcopyinfo(Hardcopyinfo *info, const char *path) {
    return ep_general(info, path, "Hardcopyinfo", write_hardcopyinfo_members);
}

} // extern "C"
