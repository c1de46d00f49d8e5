#pragma once
// The link program's side of the dynamic-link command line, and small services of the link
// programs: copying a file to a stream, joining arguments, turning an image into PostScript
// through the netpbm converters, and printing a text file.

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" {

// The fifteen fields of the command line; the texts point into the argument vector.
struct dlinkargs {
    char *command;
    char *datum;
    char *projection;
    char *coordsystype;
    char *units;
    char *rotation;
    float tlx, tly, brx, bry;
    int32_t canvas_w, canvas_h;
    float xdpi, ydpi;
    char *p_fspec;
};

// 1 when the record was filled; 0 when argc is below 16 (a message on the error stream).
int ksm_initdlinkargs(int argc, char **argv, dlinkargs *args);
// 1 after copying the whole file to the stream, 0 when it cannot be opened.
int ksm_catfile(FILE *out, const char *path);
// argv[1] to argv[argc - 1], each followed by a blank, in a destination of `size` bytes (a line
// that does not fit is cut).
void ksm_concatargs(char *destination, size_t size, char **argv, int argc);
// The image converted by the netpbm converter of that bare name (found in $KSMBIN/ksm_pbmplus)
// and then by pnmtops, as a new temporary PostScript file that the caller removes and frees; null
// on failure, with no file left.
char *ksm_converttops(const char *converter, const char *image);
// The same for a program of that bare name in $KSMBIN itself, started with the `count` words of
// `arguments`, that writes PNM on its standard output (the PNM export with "-").
char *ksm_converttops_program(const char *program, const char *const *arguments, int count);
// True when the file was printed on the default printer; otherwise false with a new message.
bool KSM_printfile(const char *path, const char *unused, char **message);

} // extern "C"
