#pragma once
// Display records of the configuration file: display names (DisplayDef, DisplayInfo) and screen
// layouts (ScreenDef, a list of Windef windows).

#include <cstdint>

extern "C" {

struct DisplayDef {
    char *ControlDisplay;
    char *PrimaryImageDisplay;
    char **SecondaryImageDisplays; // owned, null-terminated, or null; one "a,b,c" text in files
    DisplayDef *next;
};

struct DisplayInfo {
    char *Display;
    int32_t NumberReservedColors;
    DisplayInfo *next;
};

struct Windef {
    int32_t WinPosX;
    int32_t WinPosY;
    int32_t WinSizeX;
    int32_t WinSizeY;
};

struct ScreenDef {
    int32_t NrWindows;
    Windef *windows; // owned, NrWindows windows in file order
};

int ea_displaydef(DisplayDef **def);
int ef_displaydef(DisplayDef *def); // one record, not the rest of its list
int eg_displaydef(DisplayDef **def, const char *path);
int ep_displaydef(DisplayDef *def, const char *path);
// "unix:0.0" for both displays, "unix:0.1" the one secondary display.
int df_displaydef(DisplayDef **def);

int ea_displayinfo(DisplayInfo **info);
int ef_displayinfo(DisplayInfo *info); // one record, not the rest of its list
int eg_displayinfo(DisplayInfo **info, const char *path);
int ep_displayinfo(DisplayInfo *info, const char *path);
// "unix:0.0" with 32 reserved colours.
int df_displayinfo(DisplayInfo **info);

int ea_screendef(ScreenDef **screen);
int ef_screendef(ScreenDef *screen);
int ef_screendef_contents(ScreenDef *screen);
int eg_screendef(ScreenDef **screen, const char *path);
int ep_screendef(ScreenDef *screen, const char *path);

int ea_windef(Windef **window);
int ef_windef(Windef *window);
int eg_windef(Windef **window, const char *path);
int ep_windef(Windef *window, const char *path);

} // extern "C"
