#pragma once
// Digitizer set-up files: the serial port (DigConfigInfo, ".dcf"), the layout of the strings a
// digitizer model sends (DigTypeInfo, ".dtp") and a digitizing session with its control points
// (DigSessionInfo, ".dig").

#include <cstdint>

struct WarpControl;

extern "C" {

enum DigParity : int32_t { Parity_None = 0, Parity_Odd = 1, Parity_Even = 2 };

struct DigConfigInfo {
    char *Name;
    char *Comments;
    char *Port;
    int32_t BaudRate;
    int32_t Parity; // DigParity
    int32_t StopBits;
    int32_t DataBits;
};

struct DigTypeInfo {
    char *Comments;
    int32_t DigStringLength;
    char *LastCharacter;
    char *XPosition;
    char *YPosition;
    char *FlagPosition;
    char *StatusPosition;
    char *ButtonDown;
    char *ButtonUp;
};

struct DigSessionInfo {
    char *Name;
    char *Comments;
    char *TypeFile;            // absolute in memory, relative to the session file in it
    char *ConfigFile;          // likewise
    WarpControl *warp_control; // owned, or null (block WarpControl)
};

int ea_digconfiginfo(DigConfigInfo **info);
int ef_digconfiginfo(DigConfigInfo *info);
int eg_digconfiginfo(DigConfigInfo **info, const char *path);
int eg_digconfiginfo_noalloc(DigConfigInfo *info, const char *path);
int ep_digconfiginfo(DigConfigInfo *info, const char *path);

int ea_digtypeinfo(DigTypeInfo **info);
int ef_digtypeinfo(DigTypeInfo *info);
int eg_digtypeinfo(DigTypeInfo **info, const char *path);
int eg_digtypeinfo_noalloc(DigTypeInfo *info, const char *path);
int ep_digtypeinfo(DigTypeInfo *info, const char *path);

int ea_digsessioninfo(DigSessionInfo **info);
int ef_digsessioninfo(DigSessionInfo *info);
int eg_digsessioninfo(DigSessionInfo **info, const char *path);
int eg_digsessioninfo_noalloc(DigSessionInfo *info, const char *path);
// The warp control is written only when it holds at least one control point.
int ep_digsessioninfo(DigSessionInfo *info, const char *path);

} // extern "C"
