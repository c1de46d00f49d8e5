#pragma once
// Hardcopy control files (block Hardcopyinfo, files ".hc"): one output device of the hardcopy
// engine with its per-channel gamma (block Gamma); and the lists of PostScript files a legend rule
// includes (blocks PSLibIncludeFiles and PSExecIncludeFiles).

#include "kestrum/records/header_basics.h"

#include <cstdint>

extern "C" {

struct Gamma {
    double Red;
    double Green;
    double Blue;
};

struct Hardcopyinfo {
    char *Name; // native separators in memory, "/" in the file
    char *Comments;
    double DotsPerInchAcross;
    double DotsPerInchDown;
    Gamma gamma;
    int32_t MaximumDotsAcross;
    int32_t MaximumDotsDown;
    // Commands of the hardcopy engine. They come from a file: whoever starts them must start only
    // programs of the installation (KSM_find_installed_program).
    char *FilterProgram;
    char *OutputProgram;
    char *GammaLut;
    RGBcolour BackGroundColour; // every component 65535 when not given
};

int ea_hardcopyinfo(Hardcopyinfo **info);
int ef_hardcopyinfo(Hardcopyinfo *info);
int eg_hardcopyinfo(Hardcopyinfo **info, const char *path);
// Reads into existing storage; after a successful read a missing gamma is 1.0 for each channel
// and a missing background colour 65535 for each component.
int eg_hardcopyinfo_noalloc(Hardcopyinfo *info, const char *path);
int ep_hardcopyinfo(Hardcopyinfo *info, const char *path);

// Values are stored at single precision; written, a value not above 0 or above 5 is 1.0.
int ea_gamma(Gamma **gamma);
int ef_gamma(Gamma *gamma);
int eg_gamma(Gamma **gamma, const char *path);
int eg_gamma_noalloc(Gamma *gamma, const char *path);
int ep_gamma(Gamma *gamma, const char *path);
int ep_gamma_spec(Gamma *gamma, const char *path, const char *block);

// PostScript include lists: an owned array of owned file names (native separators in memory)
// with a separate count; the count is set only when the read succeeds.
int ea_psinclude(char ***files);
int ef_psinclude(char **files, int32_t count);
int eg_pslibinclude_spec(char ***files, const char *path, int32_t *count);
int eg_psexecinclude_spec(char ***files, const char *path, int32_t *count);
int ep_pslibinclude_spec(char **files, const char *path, int32_t count);
int ep_psexecinclude_spec(char **files, const char *path, int32_t count);

} // extern "C"
