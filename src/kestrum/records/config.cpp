// The installation's configuration file (block KSMConfig of config/config.ksm): default look-up
// tables and hardcopy device, displays and screens, compiler switches and printers.

#include "kestrum/records/config.h"
#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/threads.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace kestrum::records;

KSMConfig *p_current_config = nullptr;

namespace {

enum {
    M_VERSION = 1,
    M_UNITS = 3,
    M_PSEUDOLUT = 4,
    M_RGBLUT = 5,
    M_HSILUT = 6,
    M_RTSHADELUT = 7,
    M_HARDCOPY = 8,
    M_HISTSTYLE = 9,
    M_SCREENDEF = 10,
    M_DISPLAYDEF = 11,
    M_DISPLAYINFO = 12,
    M_LUT = 13,
    M_ASPECT = 14,
    M_OPTIMISE = 15,
    M_CSWITCHES = 16,
    M_FORTRAN = 17,
    M_PSPRINTER = 18,
    M_LINEPRINTER = 19,
    M_SCREENNR = 20,
    M_TERSE = 21,
    M_DONTFILL = 22,
    M_CACHERATE = 23,
    M_MINRATE = 24,
};

const KssEnum units[] = {{Units_Metric, "Metric"}, {Units_Imperial, "Imperial"}, {0, nullptr}};

const KssEnum hist_styles[] = {
    {HistStyle_Cumulative, "Cumulative"},
    {HistStyle_NonCumulative, "NonCumulative"},
    {HistStyle_DeQuantised, "DeQuantised"},
    {0, nullptr},
};

const KssMember config_table[] = {
    {M_VERSION, "Version", VTYPE_STRING, nullptr},
    {M_UNITS, "Units", VTYPE_ENUM, units},
    {M_PSEUDOLUT, "DefaultPseudoLUT", VTYPE_STRING, nullptr},
    {M_RGBLUT, "DefaultRGBLUT", VTYPE_STRING, nullptr},
    {M_HSILUT, "DefaultHSILUT", VTYPE_STRING, nullptr},
    {M_RTSHADELUT, "DefaultRtShadeLUT", VTYPE_STRING, nullptr},
    {M_HARDCOPY, "DefaultHardcopy", VTYPE_STRING, nullptr},
    {M_HISTSTYLE, "DefaultHistStyle", VTYPE_ENUM, hist_styles},
    {M_LUT, "LookUpTable", VTYPE_BLOCK, nullptr},
    {M_SCREENDEF, "ScreenDef", VTYPE_BLOCK, nullptr},
    {M_DISPLAYDEF, "DisplayDef", VTYPE_BLOCK, nullptr},
    {M_DISPLAYINFO, "DisplayInfo", VTYPE_BLOCK, nullptr},
    {M_ASPECT, "EnforceAspectRatio", VTYPE_YN, nullptr},
    {M_OPTIMISE, "DoOptimisation", VTYPE_YN, nullptr},
    {M_CSWITCHES, "CLibrarySwitches", VTYPE_STRING, nullptr},
    {M_FORTRAN, "FortranLibrarySwitches", VTYPE_STRING, nullptr},
    {M_PSPRINTER, "PostScriptPrinter", VTYPE_STRING, nullptr},
    {M_LINEPRINTER, "LinePrinter", VTYPE_STRING, nullptr},
    {M_SCREENNR, "UserIFScreenNr", VTYPE_INT, nullptr},
    {M_TERSE, "TerseFormula", VTYPE_YN, nullptr},
    {M_MINRATE, "MinimumSamplingRate", VTYPE_INT, nullptr},
    {M_CACHERATE, "CacheSamplingRate", VTYPE_INT, nullptr},
    {M_DONTFILL, "DontFillCache", VTYPE_YN, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// The configuration being read; screen definitions are gathered here and moved into one array
// when the block ends.
struct ConfigRead {
    KSMConfig *config;
    std::vector<ScreenDef> screens;
    DisplayDef **displaydef_tail;
    DisplayInfo **displayinfo_tail;
};

void read_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<ConfigRead *>(record);
    KSMConfig *c = r->config;
    switch (v->code) {
    case M_VERSION:
        take_string(&c->Version, v->v.s);
        break;
    case M_UNITS:
        c->Units = v->v.i;
        break;
    case M_PSEUDOLUT:
        take_string(&c->DefaultPseudoLUT, v->v.s);
        break;
    case M_RGBLUT:
        take_string(&c->DefaultRGBLUT, v->v.s);
        break;
    case M_HSILUT:
        take_string(&c->DefaultHSILUT, v->v.s);
        break;
    case M_RTSHADELUT:
        take_string(&c->DefaultRtShadeLUT, v->v.s);
        break;
    case M_HARDCOPY:
        KSM_convert_to_native_sep(v->v.s);
        take_string(&c->DefaultHardcopy, v->v.s);
        break;
    case M_HISTSTYLE:
        c->DefaultHistStyle = v->v.i;
        break;
    case M_LUT:
        ef_lut(c->lut);
        c->lut = nullptr;
        eg_lut(&c->lut, nullptr);
        break;
    case M_SCREENDEF: {
        ScreenDef *s = nullptr;
        eg_screendef(&s, nullptr);
        r->screens.push_back(*s);
        safe_free(s); // its windows now belong to the copy gathered above
        break;
    }
    case M_DISPLAYDEF: {
        DisplayDef *d = nullptr;
        eg_displaydef(&d, nullptr);
        *r->displaydef_tail = d;
        r->displaydef_tail = &d->next;
        break;
    }
    case M_DISPLAYINFO: {
        DisplayInfo *d = nullptr;
        eg_displayinfo(&d, nullptr);
        *r->displayinfo_tail = d;
        r->displayinfo_tail = &d->next;
        break;
    }
    case M_ASPECT:
        c->EnforceAspectRatio = static_cast<uint8_t>(v->v.i);
        break;
    case M_OPTIMISE:
        c->DoOptimisation = static_cast<uint8_t>(v->v.i);
        break;
    case M_CSWITCHES:
        take_string(&c->CLibrarySwitches, v->v.s);
        break;
    case M_PSPRINTER:
        take_string(&c->PostScriptPrinter, v->v.s);
        break;
    case M_LINEPRINTER:
        take_string(&c->LinePrinter, v->v.s);
        break;
    default: // read and ignored
        free_member_value(v);
        break;
    }
}

// An empty text counts as absent: the writer leaves empty texts out, so that is what a
// written configuration gives back.
void default_string(char **field, const char *value) {
    if (is_empty(*field))
        take_string(field, strsave(value));
}

void apply_defaults(KSMConfig *c) {
    default_string(&c->DefaultPseudoLUT, "pseudocolor");
    default_string(&c->DefaultRGBLUT, "rgb");
    default_string(&c->DefaultHSILUT, "rgb");
    default_string(&c->DefaultRtShadeLUT, "rtshade");
    default_string(&c->DefaultHardcopy, "paintjet");
    default_string(&c->CLibrarySwitches, "-lm -lc");
    if (c->DefaultHistStyle == 0)
        c->DefaultHistStyle = HistStyle_Cumulative;
    if (c->displaydefs == nullptr)
        df_displaydef(&c->displaydefs);
    if (c->displayinfos == nullptr)
        df_displayinfo(&c->displayinfos);
}

void write_members(const void *record) {
    const auto *c = static_cast<const KSMConfig *>(record);
    ep_line(&c->Version, M_VERSION, config_table);
    ep_line(&c->Units, M_UNITS, config_table);
    ep_line(&c->DefaultPseudoLUT, M_PSEUDOLUT, config_table);
    ep_line(&c->DefaultRGBLUT, M_RGBLUT, config_table);
    ep_line(&c->DefaultHSILUT, M_HSILUT, config_table);
    ep_line(&c->DefaultRtShadeLUT, M_RTSHADELUT, config_table);
    ep_line(&c->DefaultHardcopy, M_HARDCOPY, config_table);
    ep_line(&c->DefaultHistStyle, M_HISTSTYLE, config_table);
    ep_line(&c->EnforceAspectRatio, M_ASPECT, config_table);
    ep_line(&c->DoOptimisation, M_OPTIMISE, config_table);
    ep_line(&c->CLibrarySwitches, M_CSWITCHES, config_table);
    ep_line(&c->PostScriptPrinter, M_PSPRINTER, config_table);
    ep_line(&c->LinePrinter, M_LINEPRINTER, config_table);
    for (DisplayDef *d = c->displaydefs; d != nullptr; d = d->next)
        ep_displaydef(d, nullptr);
    for (DisplayInfo *d = c->displayinfos; d != nullptr; d = d->next)
        ep_displayinfo(d, nullptr);
    for (int i = 0; c->screendefs != nullptr && i < c->NrScreenDefs; ++i)
        ep_screendef(&c->screendefs[i], nullptr);
    if (c->lut != nullptr)
        ep_lut(c->lut, nullptr);
}

} // namespace

extern "C" {

int ea_config(KSMConfig **config) {
    *config = alloc_record<KSMConfig>();
    return 0;
}

int ef_config(KSMConfig *config) {
    if (config == nullptr)
        return 0;
    for (char *s : {config->Version, config->DefaultPseudoLUT, config->DefaultRGBLUT,
                    config->DefaultHSILUT, config->DefaultRtShadeLUT, config->DefaultHardcopy,
                    config->CLibrarySwitches, config->PostScriptPrinter, config->LinePrinter})
        safe_free(s);
    ef_lut(config->lut);
    for (int i = 0; config->screendefs != nullptr && i < config->NrScreenDefs; ++i)
        ef_screendef_contents(&config->screendefs[i]);
    safe_free(config->screendefs);
    while (DisplayDef *d = config->displaydefs) {
        config->displaydefs = d->next;
        ef_displaydef(d);
    }
    while (DisplayInfo *d = config->displayinfos) {
        config->displayinfos = d->next;
        ef_displayinfo(d);
    }
    safe_free(config);
    return 0;
}

int eg_config(KSMConfig **config, const char *path) {
    HeaderLock lock;
    ea_config(config);
    KSMConfig *c = *config;
    ConfigRead read{c, {}, &c->displaydefs, &c->displayinfos};
    int result = eg_general(&read, path, "KSMConfig", config_table, read_member);
    c->NrScreenDefs = static_cast<int32_t>(read.screens.size());
    if (!read.screens.empty()) {
        c->screendefs = alloc_array<ScreenDef>(read.screens.size());
        std::memcpy(c->screendefs, read.screens.data(), read.screens.size() * sizeof(ScreenDef));
    }
    apply_defaults(c);
    return result;
}

int KSS_config_fspec(char **path) {
    *path = nullptr;
    const char *home = getenv("KESTRUM");
    if (home == nullptr)
        return kss_error::environment_variable_not_set("KESTRUM");
    *path = strsave((std::string(home) + "/config/config.ksm").c_str());
    return 0;
}

int eg_config_standard(KSMConfig **config) {
    *config = nullptr;
    char *path = nullptr;
    int result = KSS_config_fspec(&path);
    if (result == 0)
        result = eg_config(config, path);
    safe_free(path);
    return result;
}

int load_config_if_none(void) {
    {
        kestrum::MutexGuard guard(csect);
        if (p_current_config != nullptr)
            return 0;
    }
    // Read without csect held: the header lock is always taken first.
    KSMConfig *config = nullptr;
    int result = eg_config_standard(&config);
    if (result == 0) {
        kestrum::MutexGuard guard(csect);
        if (p_current_config == nullptr)
            std::swap(p_current_config, config);
    }
    ef_config(config);
    return result;
}

int ep_config(KSMConfig *config, const char *path) {
    return ep_general(config, path, "KSMConfig", write_members);
}

} // extern "C"
