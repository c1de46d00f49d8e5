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
    CONFIG_VERSION = 1,
    CONFIG_UNITS = 3,
    CONFIG_PSEUDOLUT = 4,
    CONFIG_RGBLUT = 5,
    CONFIG_HSILUT = 6,
    CONFIG_RTSHADELUT = 7,
    CONFIG_HARDCOPY = 8,
    CONFIG_HISTSTYLE = 9,
    CONFIG_SCREENDEF = 10,
    CONFIG_DISPLAYDEF = 11,
    CONFIG_DISPLAYINFO = 12,
    CONFIG_LUT = 13,
    CONFIG_ASPECT = 14,
    CONFIG_OPTIMISE = 15,
    CONFIG_CSWITCHES = 16,
    CONFIG_FORTRAN = 17,
    CONFIG_PSPRINTER = 18,
    CONFIG_LINEPRINTER = 19,
    CONFIG_SCREENNR = 20,
    CONFIG_TERSE = 21,
    CONFIG_DONTFILL = 22,
    CONFIG_CACHERATE = 23,
    CONFIG_MINRATE = 24,
};

const KssEnum units[] = {{Units_Metric, "Metric"}, {Units_Imperial, "Imperial"}, {0, nullptr}};

const KssEnum hist_styles[] = {
    {HistStyle_Cumulative, "Cumulative"},
    {HistStyle_NonCumulative, "NonCumulative"},
    {HistStyle_DeQuantised, "DeQuantised"},
    {0, nullptr},
};

const KssMember config_table[] = {
    {CONFIG_VERSION, "Version", VTYPE_STRING, nullptr},
    {CONFIG_UNITS, "Units", VTYPE_ENUM, units},
    {CONFIG_PSEUDOLUT, "DefaultPseudoLUT", VTYPE_STRING, nullptr},
    {CONFIG_RGBLUT, "DefaultRGBLUT", VTYPE_STRING, nullptr},
    {CONFIG_HSILUT, "DefaultHSILUT", VTYPE_STRING, nullptr},
    {CONFIG_RTSHADELUT, "DefaultRtShadeLUT", VTYPE_STRING, nullptr},
    {CONFIG_HARDCOPY, "DefaultHardcopy", VTYPE_STRING, nullptr},
    {CONFIG_HISTSTYLE, "DefaultHistStyle", VTYPE_ENUM, hist_styles},
    {CONFIG_LUT, "LookUpTable", VTYPE_BLOCK, nullptr},
    {CONFIG_SCREENDEF, "ScreenDef", VTYPE_BLOCK, nullptr},
    {CONFIG_DISPLAYDEF, "DisplayDef", VTYPE_BLOCK, nullptr},
    {CONFIG_DISPLAYINFO, "DisplayInfo", VTYPE_BLOCK, nullptr},
    {CONFIG_ASPECT, "EnforceAspectRatio", VTYPE_YN, nullptr},
    {CONFIG_OPTIMISE, "DoOptimisation", VTYPE_YN, nullptr},
    {CONFIG_CSWITCHES, "CLibrarySwitches", VTYPE_STRING, nullptr},
    {CONFIG_FORTRAN, "FortranLibrarySwitches", VTYPE_STRING, nullptr},
    {CONFIG_PSPRINTER, "PostScriptPrinter", VTYPE_STRING, nullptr},
    {CONFIG_LINEPRINTER, "LinePrinter", VTYPE_STRING, nullptr},
    {CONFIG_SCREENNR, "UserIFScreenNr", VTYPE_INT, nullptr},
    {CONFIG_TERSE, "TerseFormula", VTYPE_YN, nullptr},
    {CONFIG_MINRATE, "MinimumSamplingRate", VTYPE_INT, nullptr},
    {CONFIG_CACHERATE, "CacheSamplingRate", VTYPE_INT, nullptr},
    {CONFIG_DONTFILL, "DontFillCache", VTYPE_YN, nullptr},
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

void read_config_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<ConfigRead *>(record);
    KSMConfig *c = r->config;
    switch (v->code) {
    case CONFIG_VERSION:
        take_string(&c->Version, v->v.s);
        break;
    case CONFIG_UNITS:
        c->Units = v->v.i;
        break;
    case CONFIG_PSEUDOLUT:
        take_string(&c->DefaultPseudoLUT, v->v.s);
        break;
    case CONFIG_RGBLUT:
        take_string(&c->DefaultRGBLUT, v->v.s);
        break;
    case CONFIG_HSILUT:
        take_string(&c->DefaultHSILUT, v->v.s);
        break;
    case CONFIG_RTSHADELUT:
        take_string(&c->DefaultRtShadeLUT, v->v.s);
        break;
    case CONFIG_HARDCOPY:
        KSM_convert_to_native_sep(v->v.s);
        take_string(&c->DefaultHardcopy, v->v.s);
        break;
    case CONFIG_HISTSTYLE:
        c->DefaultHistStyle = v->v.i;
        break;
    case CONFIG_LUT:
        ef_lut(c->lut);
        c->lut = nullptr;
        eg_lut(&c->lut, nullptr);
        break;
    case CONFIG_SCREENDEF: {
        ScreenDef *s = nullptr;
        eg_screendef(&s, nullptr);
        r->screens.push_back(*s);
        safe_free(s); // its windows now belong to the copy gathered above
        break;
    }
    case CONFIG_DISPLAYDEF: {
        DisplayDef *d = nullptr;
        eg_displaydef(&d, nullptr);
        *r->displaydef_tail = d;
        r->displaydef_tail = &d->next;
        break;
    }
    case CONFIG_DISPLAYINFO: {
        DisplayInfo *d = nullptr;
        eg_displayinfo(&d, nullptr);
        *r->displayinfo_tail = d;
        r->displayinfo_tail = &d->next;
        break;
    }
    case CONFIG_ASPECT:
        c->EnforceAspectRatio = static_cast<uint8_t>(v->v.i);
        break;
    case CONFIG_OPTIMISE:
        c->DoOptimisation = static_cast<uint8_t>(v->v.i);
        break;
    case CONFIG_CSWITCHES:
        take_string(&c->CLibrarySwitches, v->v.s);
        break;
    case CONFIG_PSPRINTER:
        take_string(&c->PostScriptPrinter, v->v.s);
        break;
    case CONFIG_LINEPRINTER:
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

void write_config_members(const void *record) {
    const auto *c = static_cast<const KSMConfig *>(record);
    ep_line(&c->Version, CONFIG_VERSION, config_table);
    ep_line(&c->Units, CONFIG_UNITS, config_table);
    ep_line(&c->DefaultPseudoLUT, CONFIG_PSEUDOLUT, config_table);
    ep_line(&c->DefaultRGBLUT, CONFIG_RGBLUT, config_table);
    ep_line(&c->DefaultHSILUT, CONFIG_HSILUT, config_table);
    ep_line(&c->DefaultRtShadeLUT, CONFIG_RTSHADELUT, config_table);
    ep_line(&c->DefaultHardcopy, CONFIG_HARDCOPY, config_table);
    ep_line(&c->DefaultHistStyle, CONFIG_HISTSTYLE, config_table);
    ep_line(&c->EnforceAspectRatio, CONFIG_ASPECT, config_table);
    ep_line(&c->DoOptimisation, CONFIG_OPTIMISE, config_table);
    ep_line(&c->CLibrarySwitches, CONFIG_CSWITCHES, config_table);
    ep_line(&c->PostScriptPrinter, CONFIG_PSPRINTER, config_table);
    ep_line(&c->LinePrinter, CONFIG_LINEPRINTER, config_table);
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
    int result = eg_general(&read, path, "KSMConfig", config_table, read_config_member);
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
    return ep_general(config, path, "KSMConfig", write_config_members);
}

} // extern "C"
