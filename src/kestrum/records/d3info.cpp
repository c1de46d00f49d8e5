// The 3-D view settings of an algorithm (block ThreeDInfo): drawing mode, matrices, flags,
// fly-through, viewing frustum, fog and material.

#include "kestrum/records/d3info.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/util/numbers.h"

#include <cmath>

using namespace kestrum::records;

namespace {

enum {
    M_DRAWMODE = 0,
    M_DEGENMODE,
    M_WIREPERCENT,
    M_ASPECT,
    M_FALLBACKRES,
    M_VIEWMATRIX,
    M_MODELMATRIX,
    M_HEADMATRIX,
    M_LIGHTSOFF,
    M_ANTIALIAS,
    M_AXES,
    M_BBOX,
    M_AXESROTN,
    M_POINTSIZE,
    M_LINEWIDTH,
    M_ZSCALE,
    M_FLYTHRU,
    M_AUTOPILOT,
    M_FORWARD,
    M_VELOCITY,
    M_TURNRATE,
    M_EYE,
    M_LEFT,
    M_RIGHT,
    M_BOTTOM,
    M_TOP,
    M_NEAR,
    M_FAR,
    M_FLYNEAR,
    M_FLYFAR,
    M_FLYFOV,
    M_FOG,
    M_FOGDENSITY,
    M_FOGCOLOR,
    M_AMBIENT,
    M_DIFFUSE,
    M_SPECULAR,
    M_SHININESS,
};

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

const KssMember d3info_table[] = {
    {M_DRAWMODE, "DrawMode", VTYPE_ENUM, draw_modes},
    {M_DEGENMODE, "DegenMode", VTYPE_ENUM, degen_modes},
    {M_WIREPERCENT, "WirePercentage", VTYPE_FLOAT, nullptr},
    {M_ASPECT, "WindowAspectRatio", VTYPE_FLOAT, nullptr},
    {M_FALLBACKRES, "FallbackResolution", VTYPE_INT, nullptr},
    {M_VIEWMATRIX, "ViewMatrix", VTYPE_LIST, nullptr},
    {M_MODELMATRIX, "ModelMatrix", VTYPE_LIST, nullptr},
    {M_HEADMATRIX, "HeadMatrix", VTYPE_LIST, nullptr},
    {M_LIGHTSOFF, "AllLightsOff", VTYPE_YN, nullptr},
    {M_ANTIALIAS, "LineAntiAlias", VTYPE_YN, nullptr},
    {M_AXES, "DisplayAxes", VTYPE_YN, nullptr},
    {M_BBOX, "DisplayBBox", VTYPE_YN, nullptr},
    {M_AXESROTN, "ScreenAxesRotn", VTYPE_YN, nullptr},
    {M_POINTSIZE, "PointSize", VTYPE_FLOAT, nullptr},
    {M_LINEWIDTH, "LineWidth", VTYPE_FLOAT, nullptr},
    {M_ZSCALE, "ZScale", VTYPE_FLOAT, nullptr},
    {M_FLYTHRU, "FlyThruMode", VTYPE_YN, nullptr},
    {M_AUTOPILOT, "AutoPilot", VTYPE_YN, nullptr},
    {M_FORWARD, "MoveForward", VTYPE_YN, nullptr},
    {M_VELOCITY, "Velocity", VTYPE_FLOAT, nullptr},
    {M_TURNRATE, "TurnRate", VTYPE_FLOAT, nullptr},
    {M_EYE, "EyeXYZ", VTYPE_LIST, nullptr},
    {M_LEFT, "Left", VTYPE_FLOAT, nullptr},
    {M_RIGHT, "Right", VTYPE_FLOAT, nullptr},
    {M_BOTTOM, "Bottom", VTYPE_FLOAT, nullptr},
    {M_TOP, "Top", VTYPE_FLOAT, nullptr},
    {M_NEAR, "Near", VTYPE_FLOAT, nullptr},
    {M_FAR, "Far", VTYPE_FLOAT, nullptr},
    {M_FLYNEAR, "FlyNear", VTYPE_FLOAT, nullptr},
    {M_FLYFAR, "FlyFar", VTYPE_FLOAT, nullptr},
    {M_FLYFOV, "FlyFOV", VTYPE_FLOAT, nullptr},
    {M_FOG, "Fog", VTYPE_YN, nullptr},
    {M_FOGDENSITY, "FogDensity", VTYPE_FLOAT, nullptr},
    {M_FOGCOLOR, "FogColor", VTYPE_LIST, nullptr},
    {M_AMBIENT, "MaterialAmbient", VTYPE_LIST, nullptr},
    {M_DIFFUSE, "MaterialDiffuse", VTYPE_LIST, nullptr},
    {M_SPECULAR, "MaterialSpecular", VTYPE_LIST, nullptr},
    {M_SHININESS, "MaterialShininess", VTYPE_FLOAT, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// A list of exactly `count` numbers into `target`; another length is reported (the read fails)
// and leaves the target as it was.
void read_values(double *target, KssTextNode *list, int count) {
    double *values = nullptr;
    if (conv_list_to_array(&values, list, count) == count)
        std::memcpy(target, values, static_cast<size_t>(count) * sizeof(double));
    safe_free(values);
}

uint8_t *flag_field(ThreeDInfo *d, int code) {
    switch (code) {
    case M_LIGHTSOFF:
        return &d->AllLightsOff;
    case M_ANTIALIAS:
        return &d->LineAntiAlias;
    case M_AXES:
        return &d->DisplayAxes;
    case M_BBOX:
        return &d->DisplayBBox;
    case M_AXESROTN:
        return &d->ScreenAxesRotn;
    case M_FLYTHRU:
        return &d->FlyThruMode;
    case M_AUTOPILOT:
        return &d->AutoPilot;
    case M_FORWARD:
        return &d->MoveForward;
    case M_FOG:
        return &d->Fog;
    default:
        return nullptr;
    }
}

double *real_field(ThreeDInfo *d, int code) {
    switch (code) {
    case M_WIREPERCENT:
        return &d->WirePercentage;
    case M_ASPECT:
        return &d->WindowAspectRatio;
    case M_POINTSIZE:
        return &d->PointSize;
    case M_LINEWIDTH:
        return &d->LineWidth;
    case M_ZSCALE:
        return &d->ZScale;
    case M_VELOCITY:
        return &d->Velocity;
    case M_TURNRATE:
        return &d->TurnRate;
    case M_LEFT:
        return &d->Left;
    case M_RIGHT:
        return &d->Right;
    case M_BOTTOM:
        return &d->Bottom;
    case M_TOP:
        return &d->Top;
    case M_NEAR:
        return &d->Near;
    case M_FAR:
        return &d->Far;
    case M_FLYNEAR:
        return &d->FlyNear;
    case M_FLYFAR:
        return &d->FlyFar;
    case M_FLYFOV:
        return &d->FlyFOV;
    case M_FOGDENSITY:
        return &d->FogDensity;
    default:
        return nullptr;
    }
}

// The list members: their field and number of values.
double *list_field(ThreeDInfo *d, int code, int *count) {
    *count = 4;
    switch (code) {
    case M_VIEWMATRIX:
        *count = 16;
        return d->ViewMatrix;
    case M_MODELMATRIX:
        *count = 16;
        return d->ModelMatrix;
    case M_HEADMATRIX:
        *count = 16;
        return d->HeadMatrix;
    case M_EYE:
        *count = 3;
        return d->EyeXYZ;
    case M_FOGCOLOR:
        return d->FogColor;
    case M_AMBIENT:
        return d->MaterialAmbient;
    case M_DIFFUSE:
        return d->MaterialDiffuse;
    case M_SPECULAR:
        return d->MaterialSpecular;
    default:
        return nullptr;
    }
}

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

void read_member(void *record, KssMemberValue *v) {
    auto *d = static_cast<ThreeDInfo *>(record);
    int count = 0;
    if (uint8_t *flag = flag_field(d, v->code)) {
        *flag = static_cast<uint8_t>(v->v.i);
    } else if (double *real = real_field(d, v->code)) {
        *real = v->v.d;
    } else if (double *values = list_field(d, v->code, &count)) {
        read_values(values, v->v.list, count);
    } else if (v->code == M_DRAWMODE) {
        d->DrawMode = read_draw_mode(v->v.i);
    } else if (v->code == M_DEGENMODE) {
        d->DegenMode = v->v.i;
    } else if (v->code == M_SHININESS) {
        if (v->v.d >= 0.0 && v->v.d <= 128.0)
            d->MaterialShininess = v->v.d;
    } else {
        free_member_value(v); // FallbackResolution is accepted and ignored
    }
}

void write_values(const double *values, int rows, int columns, int code) {
    int marker = 0;
    ep_line(&marker, code, d3info_table);
    ep_array(values, rows, columns);
}

void write_members(const void *record) {
    auto *d = static_cast<ThreeDInfo *>(const_cast<void *>(record));
    ep_line(&d->DrawMode, M_DRAWMODE, d3info_table);
    if (d->WirePercentage != 0.0 && d->DrawMode == DrawMode_WireframeHV)
        ep_line(&d->WirePercentage, M_WIREPERCENT, d3info_table);
    if (d->WindowAspectRatio != 0.0)
        ep_line(&d->WindowAspectRatio, M_ASPECT, d3info_table);
    write_values(d->ViewMatrix, 4, 4, M_VIEWMATRIX);
    write_values(d->ModelMatrix, 4, 4, M_MODELMATRIX);
    write_values(d->HeadMatrix, 4, 4, M_HEADMATRIX);
    for (int code : {M_LIGHTSOFF, M_ANTIALIAS, M_AXES, M_BBOX, M_AXESROTN, M_FLYTHRU, M_FORWARD})
        if (*flag_field(d, code) != 0)
            ep_line(flag_field(d, code), code, d3info_table);
    if (d->Velocity != 0.0)
        ep_line(&d->Velocity, M_VELOCITY, d3info_table);
    if (d->TurnRate != 0.0)
        ep_line(&d->TurnRate, M_TURNRATE, d3info_table);
    if (!std::isnan(d->EyeXYZ[2]))
        write_values(d->EyeXYZ, 1, 3, M_EYE);
    for (int code = M_LEFT; code <= M_FLYFOV; ++code)
        ep_line(real_field(d, code), code, d3info_table);
    if (d->Fog != 0) {
        ep_line(&d->Fog, M_FOG, d3info_table);
        ep_line(&d->FogDensity, M_FOGDENSITY, d3info_table);
        write_values(d->FogColor, 1, 4, M_FOGCOLOR);
    }
    write_values(d->MaterialAmbient, 1, 4, M_AMBIENT);
    write_values(d->MaterialDiffuse, 1, 4, M_DIFFUSE);
    write_values(d->MaterialSpecular, 1, 4, M_SPECULAR);
    ep_line(&d->MaterialShininess, M_SHININESS, d3info_table);
}

} // namespace

extern "C" {

int ea_d3info(ThreeDInfo **info) {
    *info = alloc_record<ThreeDInfo>();
    return 0;
}

int ef_d3info(ThreeDInfo *info) {
    safe_free(info);
    return 0;
}

int eg_d3info(ThreeDInfo **info, const char *path) {
    ea_d3info(info);
    return eg_general(*info, path, "ThreeDInfo", d3info_table, read_member);
}

int eg_d3info_noalloc(ThreeDInfo *info, const char *path) {
    info->EyeXYZ[0] = info->EyeXYZ[1] = info->EyeXYZ[2] = ksm_nanval();
    return eg_general(info, path, "ThreeDInfo", d3info_table, read_member);
}

int ep_d3info(ThreeDInfo *info, const char *path) {
    return ep_general(info, path, "ThreeDInfo", write_members);
}

int cp_d3info_noalloc(ThreeDInfo *destination, const ThreeDInfo *source) {
    if (destination != nullptr && source != nullptr)
        *destination = *source;
    return 0;
}

int cp_d3info(ThreeDInfo **out, const ThreeDInfo *source) {
    if (source == nullptr) {
        *out = nullptr;
        return 0;
    }
    ea_d3info(out);
    return cp_d3info_noalloc(*out, source);
}

} // extern "C"
