#pragma once
// Fonts. A font is found from a name "family:<family>-face:<face>-size:<points>"
// (each part optional); faces are words such as "bold", "italic", "bold italic", "sans bold".
// Widths of the sized string functions are 16.16 fixed point pixels.
#include "rovuzu/vbase.h"

struct vfont;
vfont *vfontFindScribed(const char *spec);
vfont *vfontGetDefault();
const char *vfontGetSpec(const vfont *f); // "family:...-face:...-size:..."
const char *vfontGetFamilyName(const vfont *f);
const char *vfontGetFaceName(const vfont *f);
int vfontGetSize(const vfont *f);
vfont *vfontResize(const vfont *f, int size);
// Advance width of a string, 16.16 fixed point.
long vfontSizedStringWidth(const vfont *f, const char *s);
long vfontStringWidth(const vfont *f, const char *s); // whole pixels
// Ink bounds of a string drawn at (0, 0) on its baseline, y-up.
void vfontSizedStringBounds(const vfont *f, const char *s, vrect *bounds);
int vfontGetAscent(const vfont *f);
int vfontGetDescent(const vfont *f);
int vfontGetHeight(const vfont *f);
// The font families and faces installed, with the aliases of the installation's font
// configuration ($KESTRUM/win32_fonts/fonts.conf) whose target is installed.
int vfontGetFamilyCount();
const char *vfontGetFamilyAt(int index);
int vfontGetFamilyFaceCount(int family);
const char *vfontGetFamilyFaceAt(int family, int face);
int vfontGetFaceCount(); // total number of faces of all families
// The family of the font a name found (an alias of the font configuration when it was found
// through one), the file it draws with, and whether that file is a TrueType font.
const char *vfontGetFoundFamilyName(const vfont *f);
const char *vfontGetFile(const vfont *f);
vbool vfontIsTrueType(const vfont *f);
// Adds (or removes) a font file for the life of the process; returns whether it worked.
vbool vfontsysLoadMSW(const char *path);
vbool vfontsysUnloadMSW(const char *path);
