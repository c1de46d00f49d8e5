#pragma once
// Colours. Components are 16-bit (0 to 65535); an 8-bit value v is v x 257. A colour
// colour value is a value in a colour model; an interned colour is shared, compared by
// identity and never freed.
#include "rovuzu/vbase.h"

enum : int { vcolorMODEL_RGB = 0, vcolorMODEL_HLS = 1, vcolorMODEL_HSV = 2, vcolorMODEL_GRAY = 3 };

struct vcolorSpec {
    int model = vcolorMODEL_RGB;
    unsigned short c[3] = {0, 0, 0}; // RGB: red, green, blue; HLS: hue, lightness, saturation
    int matchDistance = 0;
};
struct vcolor {
    unsigned short r, g, b;
};

vcolorSpec *vcolorCreateSpec();
void vcolorInitSpec(vcolorSpec *s);
void vcolorDestroySpec(vcolorSpec *s);
void vcolorCopySpec(const vcolorSpec *from, vcolorSpec *to);
void vcolorSetSpecRGB(vcolorSpec *s, unsigned short r, unsigned short g, unsigned short b);
// Hue 0 .. 65535 standing for 0 .. 360 degrees; lightness and saturation 0 .. 65535.
void vcolorSetSpecHLS(vcolorSpec *s, unsigned short h, unsigned short l, unsigned short sat);
void vcolorSetSpecMatchDistance(vcolorSpec *s, int distance);
int vcolorGetSpecModel(const vcolorSpec *s);
// Converts a colour value in place into another model.
void vcolorConvertSpec(vcolorSpec *s, int model);
unsigned short vcolorGetSpecRGBRed(const vcolorSpec *s);
unsigned short vcolorGetSpecRGBGreen(const vcolorSpec *s);
unsigned short vcolorGetSpecRGBBlue(const vcolorSpec *s);
// The shared colour of a colour value.
const vcolor *vcolorInternSpec(const vcolorSpec *s);
const vcolor *vcolorInternRGB(unsigned short r, unsigned short g, unsigned short b);
void vcolorGetSpec(const vcolor *c, vcolorSpec *s);
// Releases a colour; interned colours are shared and stay.
void vcolorDestroy(const vcolor *c);
const vcolor *vcolorGetBlack();
const vcolor *vcolorGetWhite();
// A named colour of the toolkit's colour dictionary ("namedcolordict" of the toolkit's
// preferences), compared without regard to case; false when the name is not there.
vbool vcolorFindNamed(const char *name, vcolorSpec *out);
// The names of the colour dictionary, in its order.
int vcolorGetNamedCount();
const char *vcolorGetNamedName(int index);
