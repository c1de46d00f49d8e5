#pragma once
// The command line of map-composition dynamic links and the reply of their set-up role. A link
// program is started with its name and fifteen fields: the role ("mapinfo" or "POSTSCRIPT"),
// datum, projection, coordinate type ("EN", "LL" or "RAW"), units, rotation in degrees, top-left
// and bottom-right points (for "LL" latitude first, in degrees), canvas width and height,
// dots per inch across and down, and the link's parameter string. Numbers are written in the C
// locale whatever the process's locale.

#include "kestrum/platform/process.h"
#include "kestrum/records/coordspace.h"

#include <cstdint>

extern "C" {

// Starts the link in the given role with the caller's standard input, the two given descriptor
// pointers for its standard output and error (a pointer to -1 asks for a new pipe). Only a bare
// program name found in the installation's KSMBIN is started. 0 when it was started, nonzero
// with the reason in the error buffer.
int forkexec_linkprog(const char *program, const char *command, const CoordSpace *space,
                      const Dscoord *top_left, const Dscoord *bottom_right, int canvas_w,
                      int canvas_h, double xdpi, double ydpi, const char *parameters,
                      ksm_pid *child, int *out_fd, int *err_fd, char *error, int error_length);

// The fields of a set-up reply: "mapinfo" (or any word), datum, projection, coordinate type,
// units, rotation, top-left and bottom-right points (first and second number each), and up to
// six more; a last field of an eleven-field reply or longer that begins with "MULTI" marks a
// layer that adapts to the other layers' coordinate space.
struct DlinkReply {
    char *datum; // owned, as are the other texts
    char *projection;
    int32_t coordsystype; // CoordSys_EN, CoordSys_LL or CoordSys_RAW
    char *units;
    double rotation;
    double top_left[2]; // first and second number: for LL latitude and longitude in degrees
    double bottom_right[2];
    int32_t multi;
    int32_t nfields;
};

// Parses the reply: fields separated by white space, a field that begins with a double quote
// running to the next one. 0, or error 61 (fewer than 10 fields) with the count and the reply.
int ksm_parse_dlink_reply(const char *reply, DlinkReply *out);
void ef_dlink_reply_contents(DlinkReply *reply);
// The reply's corners as points of its coordinate space (LL: longitude and latitude in radians).
void dlink_reply_corners(const DlinkReply *reply, Dscoord *top_left, Dscoord *bottom_right);

} // extern "C"
