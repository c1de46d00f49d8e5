#pragma once
// Start-up and small services: the toolkit's start and shut-down, preference arguments, comm
// handles, directory listing, number, date and character helpers, console output.
#include "rovuzu/vbase.h"
#include "rovuzu/vresource.h"

#include <cstdio>
#include <string>
#include <vector>

// Starts the toolkit on the calling thread, which becomes the GUI thread. The arguments are
// those left after vprefReadArgs (or the program's own). Raises BadArgument for a display that
// cannot be opened.
void vstartup(int argc, char **argv);
void _vstartupAll(int argc, char **argv); // every module (the same here)
vbool vstartupDone();
// Runs the functions registered for client shut-down (last registered first).
void vclientShutdown();
void vclientRegisterShutdown(void (*fn)());
const char *vapplicationGetName();
void vapplicationSetName(const char *name);
// Ends the process through the toolkit (shut-down functions run first).
[[noreturn]] void vexit(int status);

// Preference arguments: the toolkit takes its own options (-laf, -font, -display, ...) from the
// list and leaves the program's.
void vprefSetArgs(int argc, char **argv);
// Reads the toolkit's options from the list set with vprefSetArgs into the root preferences.
void vprefReadArgs();
// The words left for the program (pointers into the toolkit's own array).
void vprefGetArgs(int *argc, char ***argv);
// The root preference dictionary (a resource dictionary; "Preferences" of a resource file can
// be merged into it).
vresource *vprefGetRootDict();
void vprefMergeDict(const vresource *from);
const char *vprefLoadString(const char *name); // null when not set
void vprefStoreString(const char *name, const char *value);
// The toolkit's compiled-in preference defaults: a resource file holding "Preferences" with
// the named-colour dictionary "namedcolordict".
const vresourceDescriptor *vprefGetDefaultsDescriptor();

// Comm objects: handles with a client-data slot.
struct vcomm;
vcomm *vcommCreate();
void vcommDestroyLater(vcomm *c);
void vcommSetData(vcomm *c, void *data);
void *vcommGetData(const vcomm *c);

// Directory listing: names in a directory (not "." and ".."), sorted.
struct vfsDir;
vfsDir *vfsOpenDir(const char *path); // null when it cannot be read
const char *vfsReadDir(vfsDir *d);    // null at the end
void vfsCloseDir(vfsDir *d);
vbool vfsIsDirectory(const char *path);

// Numbers: the normal format of the C locale ("." decimal point, "," thousands separator).
struct vnumFormat {
    char decimal = '.';
    char thousands = ',';
    int grouping = 3;
};
const vnumFormat *vnumGetNormalFormat();
// The digits '0' to '9' of the format.
const char *vnumGetDecimalDigitSet(const vnumFormat *f);
// A long as text with the format's thousands separators.
std::string vnumScribeLongFormatted(long value, const vnumFormat *f);
// Reads numbers; raises BadArgument when the text is not (only) a number.
long vnumParseLong(const char *text);
double vnumParseFloat(const char *text);

// Dates: day 1..31, month 1..12, year with century.
struct vdate {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
};
vdate vdateGetCurrent();
// Reads "d/m/y", "y-m-d" or "d month-name y" (month names in English, any case, abbreviated
// to three letters or more); false when the text is none of them.
vbool vdateParse(const char *text, vdate *out);
std::string vdateFormat(const vdate *d, const char *pattern); // strftime patterns
vbool vdateIsValid(const vdate *d);

// Character classes of the toolkit's character set (ASCII and Latin-1 as bytes).
vbool vcharIsDigit(int c);
vbool vcharIsAlpha(int c);
vbool vcharIsSpace(int c);
vbool vcharIsPunct(int c);
vbool vcharIsUpper(int c);
vbool vcharIsLower(int c);
int vcharToUpper(int c);
int vcharToLower(int c);
int vcharCompareInsensitive(const char *a, const char *b);
// Text from ASCII to the Windows character set; the same bytes here (a new copy).
std::string _vcharScribeASCIIToWindows(const char *text);

// The toolkit's console output: print operations on an output stream.
void vconsolePrint(std::FILE *stream, const char *text);
