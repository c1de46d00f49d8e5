#pragma once
// What the sources of a window's link run share: the argument line of one dynamic-link layer,
// the file argument with its refusals, and the numbers that name the window to the runner.

#include "ksmde/roam.h"

#include <string>

struct Algorithm;
struct Surface;
struct Stream;

// The largest argument line (with its end) and file argument the runner is sent; a layer whose
// line or file argument would not fit is refused, never cut.
enum { KSMDE_LINK_LINE_SIZE = 4096, KSMDE_LINK_ARG_SIZE = 1024 };

// A layer qualifies as a drawable dynamic-link layer, or as one except for being edited.
bool ksmde_link_layer(const Surface *surface, const Stream *layer, bool editing);

enum KsmdeFileArg { KSMDE_ARG_OK = 0, KSMDE_ARG_NO_ALG = 1, KSMDE_ARG_TOO_LONG = 2 };
// The file argument of a layer (see KSMroam_link_file_arg) into out; KSMDE_ARG_NO_ALG when the
// algorithm file was needed and could not be written, KSMDE_ARG_TOO_LONG when it would pass
// KSMDE_LINK_ARG_SIZE bytes.
KsmdeFileArg ksmde_link_file_arg(Algorithm *alg, char **alg_file, const char *text, bool needs_alg,
                                 std::string &out);

// Why the argument line of a layer cannot be sent as one record the runner reads back field by
// field (a control character in any field, a blank or double quote in a field the runner splits
// at blanks, a double quote in the algorithm's name); null when it can.
const char *ksmde_link_line_refusal(const KSMroam_info *rinfo, const Stream *layer,
                                    const std::string &file_arg);

// The 22-field argument line of a layer (newline included) for the window; false when it
// would pass KSMDE_LINK_LINE_SIZE bytes.
bool ksmde_link_line(const KSMroam_info *rinfo, const Stream *layer, const std::string &file_arg,
                     std::string &line);

// The numbers of the window's shared bitmap name "DIB<window>_<roam>": the canvas id and a
// 31-bit number of the roam info that no other process gives (its process id, 22 bits, above
// the roam info's number within the process, 9 bits).
long ksmde_link_window_id(const KSMroam_info *rinfo);
long ksmde_link_roam_id(const KSMroam_info *rinfo);
