#pragma once
// Resource files: the toolkit's `.vr` container of named dialogs, dictionaries, images,
// cursors and values.
//
// A resource is a tree. The root of a file is a dictionary; a dictionary keeps its entries in
// order and finds them by name; an array keeps components in order; leaves are integers, reals,
// strings, names, byte strings, colour values, rectangles, images and cursors. A dialog
// is a dictionary whose "Class" entry names its class (see vobjectLoad).
//
// The file starts with the magic bytes 11 15 d0 0b. Reading raises BadArgument for a file that
// is not a resource file, NullResult for a damaged one and TooManyModules when too many
// resource files are open at once.
#include "rovuzu/vbase.h"

#include <string>

enum class vresourceType : unsigned char {
    Nil = 0,
    Integer = 1,
    Real = 2,
    String = 3,
    Name = 4,
    Bytes = 5,
    Color = 6,
    Rect = 7,
    Image = 8,
    Cursor = 9,
    Dict = 10,
    Array = 11
};

// A resource file compiled into a program or library: its bytes and size (the two further
// words are -1).
struct vresourceDescriptor {
    const void *bytes;
    std::uint32_t size;
    std::int32_t reserved1;
    std::int32_t reserved2;
};

inline constexpr int vresourceMAX_OPEN_FILES = 64;
inline constexpr unsigned char vresourceMAGIC[4] = {0x11, 0x15, 0xd0, 0x0b};

// Opens resource files; each returns the root dictionary, which vresourceClose releases.
vresource *vresourceOpenMemory(const void *bytes, std::size_t size);
vresource *vresourceOpenDescriptor(const vresourceDescriptor *descriptor);
vresource *vresourceOpenFile(const char *path);
// A new, empty root dictionary (a file to be written).
vresource *vresourceCreateRoot();
void vresourceClose(vresource *root);
// Number of resource files open now.
int vresourceOpenCount();
// Writes a resource tree as a file, replacing the file whole (a reader sees the old or the new
// one); raises Io when it cannot.
void vresourceWriteFile(const vresource *root, const char *path);
std::string vresourceSerialize(const vresource *root);

// The compiled-in copy of a bundle (`<name>.vr`, built into the program through Qt's resource
// system), or null when the program carries none.
const vresourceDescriptor *vresourceGetCompiledIn(const char *bundle);
// Opens a bundle: the installed file $KESTRUM/bin/lib/<name>.vr when KSM_RESOURCE_FROM_FILE is
// set, else the compiled-in copy (else the installed file).
vresource *vresourceOpenBundle(const char *bundle);
// Searches the resource file `fileName` of the application `appName`: $KESTRUM/bin/lib, the
// directory of the running program, then the current directory. Raises NotFound.
vresource *vinstFindResource(const char *appName, const char *fileName);
// Where vinstFindResource found its file (empty before).
std::string vinstLastFoundPath();

vresourceType vresourceGetType(const vresource *r);
// Dictionaries: the entry under a name (null/false when absent, or when r is no dictionary).
vbool vresourceTestGet(const vresource *dict, const char *name, vresource **out);
vresource *vresourceGet(const vresource *dict, const char *name); // raises NotFound
// Dictionaries and arrays: components in order.
std::size_t vresourceCountComponents(const vresource *r);
vresource *vresourceGetNthComponent(const vresource *r, std::size_t n); // raises NotFound
// The name of a dictionary's n-th entry.
vname vresourceGetNthTag(const vresource *r, std::size_t n);
vname vresourceGetTag(const vresource *r); // the entry's name within its dictionary
vresource *vresourceGetParent(const vresource *r);
vresource *vresourceGetRoot(const vresource *r);

// Leaf values; a wrong type raises BadArgument.
long long vresourceGetInteger(const vresource *r);
double vresourceGetReal(const vresource *r);        // integers are converted
const char *vresourceGetString(const vresource *r); // strings and names
vname vresourceGetName(const vresource *r);
const std::string &vresourceGetBytes(const vresource *r);
vrect vresourceGetRect(const vresource *r);
void vresourceGetColor(const vresource *r, int *model, unsigned short c[3]);
// Integer array: up to `max` elements into out; returns the number of elements.
std::size_t vresourceGetIntegerArray(const vresource *r, long long *out, std::size_t max);
// Convenience: an entry's value or a default when absent or of another type.
long long vresourceGetIntegerOr(const vresource *dict, const char *name, long long dflt);
const char *vresourceGetStringOr(const vresource *dict, const char *name, const char *dflt);

// Building trees: an entry is created (or replaced, keeping its place) in a dictionary, or
// appended to an array; the new node is returned for filling in.
vresource *vresourceMake(vresource *dict, const char *name, vresourceType type);
vresource *vresourceAppend(vresource *array, vresourceType type);
vbool vresourceRemove(vresource *dict, const char *name);
void vresourceSetInteger(vresource *r, long long v);
void vresourceSetReal(vresource *r, double v);
void vresourceSetString(vresource *r, const char *v);
void vresourceSetName(vresource *r, const char *v);
void vresourceSetBytes(vresource *r, const std::string &v);
void vresourceSetRect(vresource *r, const vrect *v);
void vresourceSetColor(vresource *r, int model, const unsigned short c[3]);
// Deep copy of `src` into `dst` (which takes src's type and contents).
void vresourceCopy(const vresource *src, vresource *dst);
// Image and cursor leaves: width, height, depth (1, 8, 24 or 32), palette (RGB triples for
// depths 1 and 8) and rows from the top, each row packed (depth 24: RGB, 32: ARGB, 8: index,
// 1: bits, leftmost pixel in the high bit).
struct vresourceImageData {
    int width = 0, height = 0, depth = 32;
    std::string palette;
    std::string pixels;
    int hotX = 0, hotY = 0; // cursors: the hot spot, y-up from the image's bottom
};
void vresourceSetImage(vresource *r, const vresourceImageData &img);
const vresourceImageData &vresourceGetImageData(const vresource *r);
