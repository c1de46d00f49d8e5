#pragma once
// The toolkit's file and colour choosers: non-blocking dialogs that report the user's choice
// through an apply function in the GUI thread.
#include "rovuzu/vcolor.h"
#include "rovuzu/vwindow.h"

enum : int { vfilechsrOPEN = 0, vfilechsrSAVE = 1, vfilechsrDIRECTORY = 2 };
struct vfilechsr;
// Returns non-zero to close the chooser.
using vfilechsrApply = vbool (*)(vfilechsr *, const char *path);
// The user chose another file type while the chooser is open.
using vfilechsrFilterNotify = void (*)(vfilechsr *, int index);
struct vfilechsr : vdialog {
    int mode = vfilechsrOPEN;
    std::string directory;
    std::string fileName;
    std::vector<std::pair<std::string, std::string>> filters; // description, patterns
    int filter = 0;
    vfilechsrApply apply = nullptr;
    vfilechsrFilterNotify filterNotify = nullptr;
};
vfilechsr *vfilechsrCreate();
void vfilechsrDestroy(vfilechsr *c);
void vfilechsrSetMode(vfilechsr *c, int mode);
void vfilechsrSetDirectory(vfilechsr *c, const char *dir);
const char *vfilechsrGetDirectory(const vfilechsr *c);
void vfilechsrSetFileName(vfilechsr *c, const char *name);
const char *vfilechsrGetFileName(const vfilechsr *c);
// A filter: a description and patterns separated by blanks ("*.alg *.kss").
void vfilechsrAddFilter(vfilechsr *c, const char *description, const char *patterns);
void vfilechsrSetFilter(vfilechsr *c, int index);
void vfilechsrSetApply(vfilechsr *c, vfilechsrApply apply);
void vfilechsrSetFilterNotify(vfilechsr *c, vfilechsrFilterNotify notify);
// The file type chosen as the user would: the filter becomes current and the notify runs.
void vfilechsrSelectFilter(vfilechsr *c, int index);
// The name typed in the chooser's name field while it is open (the file name otherwise).
std::string vfilechsrGetTypedName(vfilechsr *c);
void vfilechsrSetTypedName(vfilechsr *c, const char *name);
void vfilechsrOpen(vfilechsr *c);
// Chooses a path as the user would.
void vfilechsrChoose(vfilechsr *c, const char *path);

struct vcolorchsr;
using vcolorchsrApply = void (*)(vcolorchsr *, const vcolorSpec *);
struct vcolorchsr : vdialog {
    vcolorSpec color;
    vcolorchsrApply apply = nullptr;
    int selectionMethod = 0;
};
vcolorchsr *vcolorchsrCreate();
void vcolorchsrDestroy(vcolorchsr *c);
void vcolorchsrSetColor(vcolorchsr *c, const vcolorSpec *s);
void vcolorchsrGetColor(const vcolorchsr *c, vcolorSpec *s);
void vcolorchsrSetApply(vcolorchsr *c, vcolorchsrApply apply);
void vcolorchsrSetSelectionMethod(vcolorchsr *c, int method);
void vcolorchsrOpen(vcolorchsr *c);
// Applies a colour as the user would.
void vcolorchsrChoose(vcolorchsr *c, const vcolorSpec *s);
