#pragma once
// Images and cursors. Images are 24-bit (RGB) or 32-bit (ARGB), or 8-bit and 1-bit with a
// palette; pixels are addressed y-up from the image's bottom-left. A mask (a 1-bit image of the
// same size) marks the pixels that are drawn.
#include "rovuzu/vbase.h"

#include <cstdint>

enum : int { vimageDEPTH_1 = 1, vimageDEPTH_8 = 8, vimageDEPTH_24 = 24, vimageDEPTH_32 = 32 };

vimage *vimageCreateSpecific(int width, int height, int depth);
vimage *vimageCreate(int width, int height); // 32-bit
// A 32-bit image without an alpha channel (every pixel opaque, black to begin with), as a display
// driver draws into it (vimageGetQImage).
vimage *vimageCreateOpaque(int width, int height);
void vimageDestroy(vimage *img);
vimage *vimageClone(const vimage *img);
int vimageGetWidth(const vimage *img);
int vimageGetHeight(const vimage *img);
int vimageGetDepth(const vimage *img);
// Palette of 8-bit and 1-bit images: entries of 16-bit RGB (1-bit: 0 white, 1 black).
int vimageGetPaletteSize(const vimage *img);
void vimageSetPaletteEntry(vimage *img, int index, unsigned short r, unsigned short g,
                           unsigned short b);
void vimageGetPaletteEntry(const vimage *img, int index, unsigned short *r, unsigned short *g,
                           unsigned short *b);
// Whole palette access for images made for drawing patterns (alias of the entries above).
vimage *vimageGetPalette(vimage *img);
// Pixels: 8-bit components (x, y from the bottom-left); index images take the index in r.
void vimageSetPixel(vimage *img, int x, int y, unsigned char r, unsigned char g, unsigned char b,
                    unsigned char a = 255);
void vimageGetPixel(const vimage *img, int x, int y, unsigned char *r, unsigned char *g,
                    unsigned char *b, unsigned char *a = nullptr);
void vimageFill(vimage *img, unsigned char r, unsigned char g, unsigned char b,
                unsigned char a = 255);
// The image's pixel rows from the top, packed as vresourceImageData describes.
void vpixmapGetBits(const vimage *img, void *out, std::size_t size);
std::size_t vpixmapGetBitsSize(const vimage *img);
void vimageSetMask(vimage *img, vimage *mask); // the image takes the mask
vimage *vimageGetMask(const vimage *img);
// The complement of a 1-bit or 8-bit image (every index inverted), or of a colour image.
vimage *vimageCreateComplement(const vimage *img);
// Images of resources: an image leaf, or a dictionary entry of that name.
vimage *vimageLoad(vresource *r);
// A 32-bit opaque image from pixels 0x00RRGGBB, rows from the top (width x height of them).
vimage *vimageCreateFromPixels(int width, int height, const std::uint32_t *pixels);
void vimageStore(const vimage *img, vresource *r);
// The Qt image that holds the pixels, for a display driver that draws into it directly; valid
// as long as the image lives (null for a null image).
class QImage;
QImage *vimageGetQImage(vimage *img);
// PNG files, for screenshots and tests.
vbool vimageWritePNG(const vimage *img, const char *path);
vimage *vimageReadPNG(const char *path);

struct vcursor;
vcursor *vcursorLoad(vresource *r);
vcursor *vcursorCreate(vimage *img, int hotX, int hotY); // takes the image
// The toolkit's standard cursors.
enum : int {
    vcursorARROW = 0,
    vcursorBUSY = 1,
    vcursorCROSS = 2,
    vcursorIBEAM = 3,
    vcursorMOVE = 4,
    vcursorRESIZE_V = 5,
    vcursorRESIZE_H = 6,
    vcursorHAND = 7
};
vcursor *vcursorGetStandard(int which);
void vcursorDestroy(vcursor *c);
void vcursorGetHotSpot(const vcursor *c, int *x, int *y);
// The application's cursor over all its windows (null restores each window's own).
void vapplicationSetCursor(vcursor *c);
vcursor *vapplicationGetCursor();
