// The 3-D view settings of an algorithm (block ThreeDInfo): drawing mode, matrices, flags,
// fly-through, viewing frustum, fog and material.

#include "kestrum/records/d3info.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/util/numbers.h"

#include <cmath>

using namespace kestrum::records;

namespace {

// Reads, writes, allocates and copies the ThreeDInfo record in its block-text form. The codes
// below tie the steps together: d3info_table gives each code a member name and value type,
// eg_general is handed read_d3info_member to store the values by code, and write_d3info_members
// passes the same codes to ep_line. Small lookups turn a code into the address of its field. A
// member missing from the block leaves its field alone, which matters when eg_d3info_noalloc reads
// into a used record. The codes from D3INFO_LEFT to D3INFO_FLYFOV must stay consecutive, because
// the writer loops over that range.
enum {
    D3INFO_DRAWMODE = 0,
    D3INFO_DEGENMODE,
    D3INFO_WIREPERCENT,
    D3INFO_ASPECT,
    D3INFO_FALLBACKRES,
    D3INFO_VIEWMATRIX,
    D3INFO_MODELMATRIX,
    D3INFO_HEADMATRIX,
    D3INFO_LIGHTSOFF,
    D3INFO_ANTIALIAS,
    D3INFO_AXES,
    D3INFO_BBOX,
    D3INFO_AXESROTN,
    D3INFO_POINTSIZE,
    D3INFO_LINEWIDTH,
    D3INFO_ZSCALE,
    D3INFO_FLYTHRU,
    D3INFO_AUTOPILOT,
    D3INFO_FORWARD,
    D3INFO_VELOCITY,
    D3INFO_TURNRATE,
    D3INFO_EYE,
    D3INFO_LEFT,
    D3INFO_RIGHT,
    D3INFO_BOTTOM,
    D3INFO_TOP,
    D3INFO_NEAR,
    D3INFO_FAR,
    D3INFO_FLYNEAR,
    D3INFO_FLYFAR,
    D3INFO_FLYFOV,
    D3INFO_FOG,
    D3INFO_FOGDENSITY,
    D3INFO_FOGCOLOR,
    D3INFO_AMBIENT,
    D3INFO_DIFFUSE,
    D3INFO_SPECULAR,
    D3INFO_SHININESS,
};

// The names cover more modes than a read can yield, since read_draw_mode folds some of them into
// others. The row with the null name ends the list.
const KssEnum draw_modes[] = {
    {DrawMode_Unknown, "Unknown"},
    {DrawMode_Fallback, "Fallback"},
    {DrawMode_Point, "Point"},
    {DrawMode_WireframeHV, "WireframeHV"},
    {DrawMode_WireframeH, "WireframeH"},
    {DrawMode_WireframeV, "WireframeV"},
    {DrawMode_Flatshade, "Flatshade"},
    {DrawMode_Colorfill, "Colorfill"},
    {DrawMode_Textured, "Textured"},
    {DrawMode_Auto, "Auto"},
    {0, nullptr},
};

const KssEnum degen_modes[] = {
    {DegenMode_NoFallback, "NoFallback"},
    {DegenMode_Unknown, "Unknown"},
    {DegenMode_PointFallback, "PointFallback"},
    {DegenMode_WireframeHVFallback, "WireframeHVFallback"},
    {DegenMode_WireframeHFallback, "WireframeHFallback"},
    {DegenMode_WireframeVFallback, "WireframeVFallback"},
    {0, nullptr},
};

// The last row has code 0, which is also the code of DrawMode, so its null name and VTYPE_NONE
// mark the end, not its code. The type in a row must fit the branch of read_d3info_member that
// handles the code: yes/no and enum values are taken from v.i, floats from v.d and lists from
// v.list.
const KssMember d3info_table[] = {
    {D3INFO_DRAWMODE, "DrawMode", VTYPE_ENUM, draw_modes},
    {D3INFO_DEGENMODE, "DegenMode", VTYPE_ENUM, degen_modes},
    {D3INFO_WIREPERCENT, "WirePercentage", VTYPE_FLOAT, nullptr},
    {D3INFO_ASPECT, "WindowAspectRatio", VTYPE_FLOAT, nullptr},
    {D3INFO_FALLBACKRES, "FallbackResolution", VTYPE_INT, nullptr},
    {D3INFO_VIEWMATRIX, "ViewMatrix", VTYPE_LIST, nullptr},
    {D3INFO_MODELMATRIX, "ModelMatrix", VTYPE_LIST, nullptr},
    {D3INFO_HEADMATRIX, "HeadMatrix", VTYPE_LIST, nullptr},
    {D3INFO_LIGHTSOFF, "AllLightsOff", VTYPE_YN, nullptr},
    {D3INFO_ANTIALIAS, "LineAntiAlias", VTYPE_YN, nullptr},
    {D3INFO_AXES, "DisplayAxes", VTYPE_YN, nullptr},
    {D3INFO_BBOX, "DisplayBBox", VTYPE_YN, nullptr},
    {D3INFO_AXESROTN, "ScreenAxesRotn", VTYPE_YN, nullptr},
    {D3INFO_POINTSIZE, "PointSize", VTYPE_FLOAT, nullptr},
    {D3INFO_LINEWIDTH, "LineWidth", VTYPE_FLOAT, nullptr},
    {D3INFO_ZSCALE, "ZScale", VTYPE_FLOAT, nullptr},
    {D3INFO_FLYTHRU, "FlyThruMode", VTYPE_YN, nullptr},
    {D3INFO_AUTOPILOT, "AutoPilot", VTYPE_YN, nullptr},
    {D3INFO_FORWARD, "MoveForward", VTYPE_YN, nullptr},
    {D3INFO_VELOCITY, "Velocity", VTYPE_FLOAT, nullptr},
    {D3INFO_TURNRATE, "TurnRate", VTYPE_FLOAT, nullptr},
    {D3INFO_EYE, "EyeXYZ", VTYPE_LIST, nullptr},
    {D3INFO_LEFT, "Left", VTYPE_FLOAT, nullptr},
    {D3INFO_RIGHT, "Right", VTYPE_FLOAT, nullptr},
    {D3INFO_BOTTOM, "Bottom", VTYPE_FLOAT, nullptr},
    {D3INFO_TOP, "Top", VTYPE_FLOAT, nullptr},
    {D3INFO_NEAR, "Near", VTYPE_FLOAT, nullptr},
    {D3INFO_FAR, "Far", VTYPE_FLOAT, nullptr},
    {D3INFO_FLYNEAR, "FlyNear", VTYPE_FLOAT, nullptr},
    {D3INFO_FLYFAR, "FlyFar", VTYPE_FLOAT, nullptr},
    {D3INFO_FLYFOV, "FlyFOV", VTYPE_FLOAT, nullptr},
    {D3INFO_FOG, "Fog", VTYPE_YN, nullptr},
    {D3INFO_FOGDENSITY, "FogDensity", VTYPE_FLOAT, nullptr},
    {D3INFO_FOGCOLOR, "FogColor", VTYPE_LIST, nullptr},
    {D3INFO_AMBIENT, "MaterialAmbient", VTYPE_LIST, nullptr},
    {D3INFO_DIFFUSE, "MaterialDiffuse", VTYPE_LIST, nullptr},
    {D3INFO_SPECULAR, "MaterialSpecular", VTYPE_LIST, nullptr},
    {D3INFO_SHININESS, "MaterialShininess", VTYPE_FLOAT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// A list of exactly `count` numbers into `target`; another length is reported (the read fails)
// and leaves the target as it was.
void read_values(double *target, KssTextNode *list, int count) {
    double *values = nullptr;
    // The numbers go to a temporary array first, so a matrix given with 15 values instead of 16
    // fails this test before anything in the record is overwritten.
    if (conv_list_to_array(&values, list, count) == count)
        std::memcpy(target, values, static_cast<size_t>(count) * sizeof(double));
    safe_free(values);
}

// Null means that the code is no yes/no member, and the reader then tries the next lookup. The
// writer dereferences the result unchecked, so each code in its flag loop needs a case here.
uint8_t *flag_field(ThreeDInfo *d, int code) {
    switch (code) {
    case D3INFO_LIGHTSOFF:
        return &d->AllLightsOff;
    case D3INFO_ANTIALIAS:
        return &d->LineAntiAlias;
    case D3INFO_AXES:
        return &d->DisplayAxes;
    case D3INFO_BBOX:
        return &d->DisplayBBox;
    case D3INFO_AXESROTN:
        return &d->ScreenAxesRotn;
    case D3INFO_FLYTHRU:
        return &d->FlyThruMode;
    case D3INFO_AUTOPILOT:
        return &d->AutoPilot;
    case D3INFO_FORWARD:
        return &d->MoveForward;
    case D3INFO_FOG:
        return &d->Fog;
    default:
        return nullptr;
    }
}

// MaterialShininess is a float too but has no case here: the reader tries this lookup before its
// shininess branch, so a case would bypass the range check there.
double *real_field(ThreeDInfo *d, int code) {
    switch (code) {
    case D3INFO_WIREPERCENT:
        return &d->WirePercentage;
    case D3INFO_ASPECT:
        return &d->WindowAspectRatio;
    case D3INFO_POINTSIZE:
        return &d->PointSize;
    case D3INFO_LINEWIDTH:
        return &d->LineWidth;
    case D3INFO_ZSCALE:
        return &d->ZScale;
    case D3INFO_VELOCITY:
        return &d->Velocity;
    case D3INFO_TURNRATE:
        return &d->TurnRate;
    case D3INFO_LEFT:
        return &d->Left;
    case D3INFO_RIGHT:
        return &d->Right;
    case D3INFO_BOTTOM:
        return &d->Bottom;
    case D3INFO_TOP:
        return &d->Top;
    case D3INFO_NEAR:
        return &d->Near;
    case D3INFO_FAR:
        return &d->Far;
    case D3INFO_FLYNEAR:
        return &d->FlyNear;
    case D3INFO_FLYFAR:
        return &d->FlyFar;
    case D3INFO_FLYFOV:
        return &d->FlyFOV;
    case D3INFO_FOGDENSITY:
        return &d->FogDensity;
    default:
        return nullptr;
    }
}

// The list members: their field and number of values.
double *list_field(ThreeDInfo *d, int code, int *count) {
    *count = 4;
    // The preset count of 4 fits the colour members, so just the matrices and the eye position set
    // their own. It is also set for an unknown code, so a caller must go by the returned pointer
    // and not by the count.
    switch (code) {
    case D3INFO_VIEWMATRIX:
        *count = 16;
        return d->ViewMatrix;
    case D3INFO_MODELMATRIX:
        *count = 16;
        return d->ModelMatrix;
    case D3INFO_HEADMATRIX:
        *count = 16;
        return d->HeadMatrix;
    case D3INFO_EYE:
        *count = 3;
        return d->EyeXYZ;
    case D3INFO_FOGCOLOR:
        return d->FogColor;
    case D3INFO_AMBIENT:
        return d->MaterialAmbient;
    case D3INFO_DIFFUSE:
        return d->MaterialDiffuse;
    case D3INFO_SPECULAR:
        return d->MaterialSpecular;
    default:
        return nullptr;
    }
}

// Folds modes together on reading: a file with "Point" gives DrawMode_WireframeHV and would be
// written back as "WireframeHV", while "Flatshade" becomes "Colorfill". Other modes, such as
// Textured or Auto, pass unchanged. The writer does not call this, so a mode set directly in the
// record is written as it stands.
int32_t read_draw_mode(int32_t mode) {
    switch (mode) {
    case DrawMode_Fallback:
    case DrawMode_Point:
    case DrawMode_WireframeH:
    case DrawMode_WireframeV:
        return DrawMode_WireframeHV;
    case DrawMode_Flatshade:
        return DrawMode_Colorfill;
    default:
        return mode;
    }
}

// Tries the three lookups in turn. No code has a case in two of them, so at most one branch stores
// the value. DrawMode, DegenMode and MaterialShininess are in none of them and get their own
// branches.
void read_d3info_member(void *record, KssMemberValue *v) {
    auto *d = static_cast<ThreeDInfo *>(record);
    int count = 0;
    if (uint8_t *flag = flag_field(d, v->code)) {
        *flag = static_cast<uint8_t>(v->v.i);
    } else if (double *real = real_field(d, v->code)) {
        *real = v->v.d;
    } else if (double *values = list_field(d, v->code, &count)) {
        read_values(values, v->v.list, count);
    } else if (v->code == D3INFO_DRAWMODE) {
        d->DrawMode = read_draw_mode(v->v.i);
    } else if (v->code == D3INFO_DEGENMODE) {
        d->DegenMode = v->v.i;
    } else if (v->code == D3INFO_SHININESS) {
        // Both limits are included: 128.0 is stored, while 128.5 is dropped without an error and
        // the field keeps its earlier value. A NaN fails the comparisons and is dropped too.
        if (v->v.d >= 0.0 && v->v.d <= 128.0)
            d->MaterialShininess = v->v.d;
    } else {
        free_member_value(v); // FallbackResolution is accepted and ignored
    }
}

// The product of rows and columns must equal the length of the field: 4 by 4 for the 16 values of
// a matrix, 1 by 3 for the eye position, 1 by 4 for a colour.
void write_values(const double *values, int rows, int columns, int code) {
    // ep_line wants the address of a value, but the numbers come from ep_array, so a dummy stands
    // in. The member's line has to come before its numbers.
    int marker = 0;
    ep_line(&marker, code, d3info_table);
    ep_array(values, rows, columns);
}

void write_d3info_members(const void *record) {
    // The field lookups take a non-const record, hence the cast; the function itself assigns
    // nothing to the record.
    auto *d = static_cast<ThreeDInfo *>(const_cast<void *>(record));
    ep_line(&d->DrawMode, D3INFO_DRAWMODE, d3info_table);
    // The percentage goes out with DrawMode_WireframeHV alone; in another mode a nonzero value
    // stays in the record but does not reach the file.
    if (d->WirePercentage != 0.0 && d->DrawMode == DrawMode_WireframeHV)
        ep_line(&d->WirePercentage, D3INFO_WIREPERCENT, d3info_table);
    if (d->WindowAspectRatio != 0.0)
        ep_line(&d->WindowAspectRatio, D3INFO_ASPECT, d3info_table);
    write_values(d->ViewMatrix, 4, 4, D3INFO_VIEWMATRIX);
    write_values(d->ModelMatrix, 4, 4, D3INFO_MODELMATRIX);
    write_values(d->HeadMatrix, 4, 4, D3INFO_HEADMATRIX);
    // A flag gets a line only when it is set, so reading the file into a used record cannot clear
    // a flag that was already on there.
    for (int code : {D3INFO_LIGHTSOFF, D3INFO_ANTIALIAS, D3INFO_AXES, D3INFO_BBOX, D3INFO_AXESROTN,
                     D3INFO_FLYTHRU, D3INFO_FORWARD})
        if (*flag_field(d, code) != 0)
            ep_line(flag_field(d, code), code, d3info_table);
    if (d->Velocity != 0.0)
        ep_line(&d->Velocity, D3INFO_VELOCITY, d3info_table);
    if (d->TurnRate != 0.0)
        ep_line(&d->TurnRate, D3INFO_TURNRATE, d3info_table);
    // The third coordinate alone decides whether an eye position is present. The test needs isnan,
    // because a NaN compares unequal even to itself.
    if (!std::isnan(d->EyeXYZ[2]))
        write_values(d->EyeXYZ, 1, 3, D3INFO_EYE);
    // Runs over nine consecutive codes, all of them known to real_field. A code of another kind
    // put into this range would send a null pointer to ep_line.
    for (int code = D3INFO_LEFT; code <= D3INFO_FLYFOV; ++code)
        ep_line(real_field(d, code), code, d3info_table);
    // Density and colour depend on the flag, so the settings of a fog that is switched off are not
    // kept in the file.
    if (d->Fog != 0) {
        ep_line(&d->Fog, D3INFO_FOG, d3info_table);
        ep_line(&d->FogDensity, D3INFO_FOGDENSITY, d3info_table);
        write_values(d->FogColor, 1, 4, D3INFO_FOGCOLOR);
    }
    write_values(d->MaterialAmbient, 1, 4, D3INFO_AMBIENT);
    write_values(d->MaterialDiffuse, 1, 4, D3INFO_DIFFUSE);
    write_values(d->MaterialSpecular, 1, 4, D3INFO_SPECULAR);
    ep_line(&d->MaterialShininess, D3INFO_SHININESS, d3info_table);
}

} // namespace

extern "C" {

int ea_d3info(ThreeDInfo **info) {
    *info = alloc_record<ThreeDInfo>();
    return 0;
}

// The matrices and lists lie inside the record, so a single free is enough. The caller's own
// pointer is not reset and must not be used afterwards.
int ef_d3info(ThreeDInfo *info) {
    safe_free(info);
    return 0;
}

// The record is allocated before the read, so *info is set even when an error is returned, and the
// caller still has to free it.
int eg_d3info(ThreeDInfo **info, const char *path) {
    ea_d3info(info);
    return eg_general(*info, path, "ThreeDInfo", d3info_table, read_d3info_member);
}

int eg_d3info_noalloc(ThreeDInfo *info, const char *path) {
    // Marks the eye position as not given. If the block has no EyeXYZ member, the NaN remains and
    // write_d3info_members leaves that member out.
    info->EyeXYZ[0] = info->EyeXYZ[1] = info->EyeXYZ[2] = ksm_nanval();
    return eg_general(info, path, "ThreeDInfo", d3info_table, read_d3info_member);
}

int ep_d3info(ThreeDInfo *info, const char *path) {
    return ep_general(info, path, "ThreeDInfo", write_d3info_members);
}

// Plain assignment is a full copy only while the record owns no separate memory; a pointer member
// would end up shared by both records. A null on either side copies nothing and still returns 0.
int cp_d3info_noalloc(ThreeDInfo *destination, const ThreeDInfo *source) {
    if (destination != nullptr && source != nullptr)
        *destination = *source;
    return 0;
}

// A null source counts as success and yields a null result. An earlier record in *out is not
// freed, only its pointer is overwritten.
int cp_d3info(ThreeDInfo **out, const ThreeDInfo *source) {
    if (source == nullptr) {
        *out = nullptr;
        return 0;
    }
    ea_d3info(out);
    return cp_d3info_noalloc(*out, source);
}

} // extern "C"
