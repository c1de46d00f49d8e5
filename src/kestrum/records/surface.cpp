// Surfaces of algorithms (block Surface): a list of layers drawn together in one colour mode.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/lut.h"
#include "kestrum/util/numbers.h"

#include <cmath>
#include <cstring>

using namespace kestrum::records;

namespace {

enum {
    SURFACE_ID = 1,
    SURFACE_NAME = 2,
    SURFACE_TURNEDOFF = 3,
    SURFACE_ZSCALE = 4,
    SURFACE_ZOFFSET = 5,
    SURFACE_TRANSPARENCY = 6,
    SURFACE_COLORMODE = 7,
    SURFACE_LUT = 8,
    SURFACE_STREAM = 9,
};

const KssEnum colour_modes[] = {
    {ColorMode_Unknown, "Unknown"},   {ColorMode_RGB, "RGB"},
    {ColorMode_HSI, "HSI"},           {ColorMode_PSEUDO, "PSEUDO"},
    {ColorMode_RTSHADE, "RTSHADE"},   {ColorMode_DATASET, "DATASET"},
    {ColorMode_PSEUDO, "COLORDRAPE"}, {ColorMode_HSI, "HSV"},
    {ColorMode_PSEUDO, "SHADE"},      {0, nullptr},
};

const KssMember surface_table[] = {
    {SURFACE_ID, "Id", VTYPE_INT, nullptr},
    {SURFACE_NAME, "Name", VTYPE_STRING, nullptr},
    {SURFACE_TURNEDOFF, "TurnedOff", VTYPE_YN, nullptr},
    {SURFACE_ZSCALE, "ZScale", VTYPE_FLOAT, nullptr},
    {SURFACE_ZOFFSET, "ZOffset", VTYPE_FLOAT, nullptr},
    {SURFACE_TRANSPARENCY, "Transparency", VTYPE_FLOAT, nullptr},
    {SURFACE_COLORMODE, "ColorMode", VTYPE_ENUM, colour_modes},
    {SURFACE_LUT, "LookupTable", VTYPE_STRING, nullptr},
    {SURFACE_STREAM, "Stream", VTYPE_BLOCK, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

struct SurfaceRead {
    Surface *s;
    Stream *last = nullptr;
    int nested_error = 0;
};

void read_surface_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<SurfaceRead *>(record);
    Surface *s = r->s;
    switch (v->code) {
    case SURFACE_NAME:
        take_string(&s->Name, v->v.s);
        break;
    case SURFACE_TURNEDOFF:
        s->TurnedOff = v->v.i ? 1 : 0;
        break;
    case SURFACE_ZSCALE:
        s->ZScale = v->v.d;
        break;
    case SURFACE_ZOFFSET:
        s->ZOffset = v->v.d;
        break;
    case SURFACE_TRANSPARENCY:
        s->Transparency = v->v.d;
        break;
    case SURFACE_COLORMODE:
        s->ColorMode = v->v.i;
        break;
    case SURFACE_LUT:
        take_string(&s->LookupTable, v->v.s);
        break;
    case SURFACE_STREAM: {
        Stream *l = nullptr;
        int rc = eg_stream(&l, nullptr);
        if (r->nested_error == 0)
            r->nested_error = rc;
        l->previous = r->last;
        if (r->last == nullptr)
            s->streams = l;
        else
            r->last->next = l;
        r->last = l;
        break;
    }
    default: // Id: read and discarded
        free_member_value(v);
        break;
    }
}

bool saved_layer(const Stream *l) {
    // An annotation layer never saved to a file is not written.
    return !(l->Type == Stream_DynamicLink && l->FilterProgramName != nullptr &&
             KSS_strcasecmp(l->FilterProgramName, "ksmps_ksvec") == 0 && is_empty(l->Dataset));
}

void write_surface_members(const void *record) {
    auto *s = static_cast<Surface *>(const_cast<void *>(record));
    ep_line(&s->Name, SURFACE_NAME, surface_table);
    if (s->TurnedOff)
        ep_line(&s->TurnedOff, SURFACE_TURNEDOFF, surface_table);
    if (!std::isnan(s->ZScale))
        ep_line(&s->ZScale, SURFACE_ZSCALE, surface_table);
    if (!std::isnan(s->ZOffset))
        ep_line(&s->ZOffset, SURFACE_ZOFFSET, surface_table);
    ep_line(&s->Transparency, SURFACE_TRANSPARENCY, surface_table);
    if (s->ColorMode >= ColorMode_Unknown && s->ColorMode <= ColorMode_DATASET)
        ep_line(&s->ColorMode, SURFACE_COLORMODE, surface_table);
    ep_line(&s->LookupTable, SURFACE_LUT, surface_table);
    for (Stream *l = s->streams; l != nullptr; l = l->next)
        if (saved_layer(l))
            ep_stream(l, nullptr);
}

} // namespace

extern "C" {

int ea_surface(Surface **surface) {
    *surface = alloc_record<Surface>();
    (*surface)->ZScale = ksm_nanval();
    (*surface)->ZOffset = ksm_nanval();
    return 0;
}

int ef_surface_contents(Surface *s) {
    if (s == nullptr)
        return 0;
    clear_string(&s->Name);
    clear_string(&s->LookupTable);
    while (s->streams != nullptr) {
        Stream *next = s->streams->next;
        ef_stream(s->streams);
        s->streams = next;
    }
    ef_lut(s->lut);
    s->lut = nullptr;
    return 0;
}

int ef_surface(Surface *surface) {
    ef_surface_contents(surface);
    safe_free(surface);
    return 0;
}

// Reads into a new surface; its layers are those of the block, each linked both ways.
int eg_surface(Surface **surface, const char *path) {
    HeaderLock lock;
    ea_surface(surface);
    SurfaceRead state{*surface};
    int result = eg_general(&state, path, "Surface", surface_table, read_surface_member);
    return result != 0 ? result : state.nested_error;
}

int ep_surface(Surface *surface, const char *path) {
    if (surface == nullptr)
        return 0;
    return ep_general(surface, path, "Surface", write_surface_members);
}

int df_surface_noalloc(Surface *s) {
    ef_surface_contents(s);
    std::memset(static_cast<void *>(s), 0, sizeof *s);
    s->Name = strsave("Default Surface");
    s->ZScale = ksm_nanval();
    s->ZOffset = ksm_nanval();
    s->ColorMode = ColorMode_PSEUDO;
    s->LookupTable = strsave("pseudocolor");
    df_stream(&s->streams, Stream_Pseudo);
    return 0;
}

int df_surface(Surface **surface) {
    *surface = alloc_record<Surface>();
    return df_surface_noalloc(*surface);
}

int cp_surface_noalloc(Surface *d, const Surface *s) {
    if (d == nullptr || s == nullptr || d == s)
        return 0;
    ef_surface_contents(d);
    *d = *s;
    d->previous = d->next = nullptr;
    d->Name = s->Name ? strsave(s->Name) : nullptr;
    d->LookupTable = s->LookupTable ? strsave(s->LookupTable) : nullptr;
    d->lut = s->lut ? cp_ksm_lut(s->lut) : nullptr;
    d->streams = nullptr;
    Stream *last = nullptr;
    for (const Stream *l = s->streams; l != nullptr; l = l->next) {
        Stream *c = nullptr;
        cp_stream(&c, l);
        c->previous = last;
        if (last == nullptr)
            d->streams = c;
        else
            last->next = c;
        last = c;
    }
    return 0;
}

int cp_surface(Surface **out, const Surface *source) {
    if (source == nullptr) {
        *out = nullptr;
        return 0;
    }
    *out = alloc_record<Surface>();
    return cp_surface_noalloc(*out, source);
}

} // extern "C"
