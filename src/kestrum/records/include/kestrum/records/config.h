#pragma once
// The installation's configuration file "config/config.ksm" (block KSMConfig).

#include "kestrum/records/display.h"
#include "kestrum/records/lut.h"

#include <cstdint>

extern "C" {

enum ConfigUnits : int32_t { Units_Metric = 0, Units_Imperial = 1 };
enum HistStyle : int32_t {
    HistStyle_Cumulative = 1,
    HistStyle_NonCumulative = 2,
    HistStyle_DeQuantised = 3
};

struct KSMConfig {
    char *Version;
    int32_t Units; // ConfigUnits
    char *DefaultPseudoLUT;
    char *DefaultRGBLUT;
    char *DefaultHSILUT;
    char *DefaultRtShadeLUT;
    char *DefaultHardcopy;    // native separators
    int32_t DefaultHistStyle; // HistStyle
    LookUpTable *lut;         // owned, or null
    int32_t NrScreenDefs;
    ScreenDef *screendefs;     // owned array of NrScreenDefs, in file order
    DisplayDef *displaydefs;   // owned list, in file order
    DisplayInfo *displayinfos; // owned list, in file order
    uint8_t EnforceAspectRatio;
    uint8_t DoOptimisation;
    char *CLibrarySwitches;
    char *PostScriptPrinter;
    char *LinePrinter;
};

// The configuration the main program read at start-up; read it under csect.
extern KSMConfig *p_current_config;

int ea_config(KSMConfig **config);
int ef_config(KSMConfig *config);
// Reads a KSMConfig block; members the file leaves out get their defaults, even when the read
// fails (the reader's error is still returned).
int eg_config(KSMConfig **config, const char *path);
int eg_config_standard(KSMConfig **config);
int ep_config(KSMConfig *config, const char *path);
// Reads the installation's configuration into p_current_config when none is loaded yet: 0, or
// the error that kept it from being loaded (28 when the file cannot be named); a configuration
// that cannot be read leaves none loaded.
int load_config_if_none(void);
// A new "<KESTRUM>/config/config.ksm", or 28 with *path null when KESTRUM is not set.
int KSS_config_fspec(char **path);

} // extern "C"
