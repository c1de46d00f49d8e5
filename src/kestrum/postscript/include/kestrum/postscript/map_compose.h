#pragma once
// Map compositions: map boxes and map polygons whose attribute text names a legend rule become
// PostScript items. Each item is wrapped in "GS" and "GR", its user parameters written as
// definitions, its Generate entries run in order (bounding box, line path, grids, scale bar,
// z-scale, north arrow, algorithm image, dynamic link) and its PostScript files copied from the
// installation's "legendps" folder. Every definition a generator writes begins with KSM_.
//
// Functions take the psinfo record of the generation first and return 0 or an error code.
#include "kestrum/platform/process.h"
#include "kestrum/postscript/ps_writer.h"
#include "kestrum/records/coordspace.h"
#include "kestrum/records/legendrule.h"

#include <cstdint>

extern "C" {

// Collects a map object: one without a map item text waits in the deferred objects (drawn after
// the items), one with a text becomes a legend item. The record takes the object (*object
// becomes null) unless the text names no readable rule, whose error is returned.
int put_obj_in_map(psinfo *ps, VectorObject **object, int kind, double tlx, double tly, double brx,
                   double bry);
// Writes every collected legend item, those whose Generate list has ProcessFirst first, after
// the PostScript libraries they include (each once per map).
int process_map(psinfo *ps, double tlx, double tly, double brx, double bry, const char *parent);
// Copies the rule's libraries that the current map has not had yet; free_map_pslibincludes
// forgets them.
int output_map_pslibinclude(psinfo *ps, const LegendRule *rule, const VectorObject *object);
void free_map_pslibincludes(psinfo *ps);
// Copies "<KESTRUM>/legendps/<name>" (else its "rel4" folder) into the output.
int output_map_psfile(psinfo *ps, const char *name);
// One item: "GS", its parameters, its Generate entries, its exec files, "GR".
int process_map_item(psinfo *ps, const LegendRule *rule, const VectorObject *object, double tlx,
                     double tly, double brx, double bry, const char *parent);
// One user parameter as "/<name> <value> def".
int output_map_user_param(psinfo *ps, const UserParameter *param);
// The item's corners in map coordinates (page positions converted for page-relative objects):
// c1 top-left, c2 bottom-right.
int get_map_item_corners(psinfo *ps, const VectorObject *object, Dscoord *c1, Dscoord *c2);
// The item's box in device units.
int get_map_item_bbox(psinfo *ps, const VectorObject *object, int *blx, int *bly, int *trx,
                      int *try_);

// Generators.
int gen_bbox(psinfo *ps, const LegendRule *rule, const VectorObject *object);
int gen_linepath(psinfo *ps, const LegendRule *rule, const VectorObject *object);
int gen_scalebar(psinfo *ps, const LegendRule *rule, const VectorObject *object);
int gen_zscale(psinfo *ps, const LegendRule *rule, const VectorObject *object);
int gen_northarrow(psinfo *ps, const LegendRule *rule, const VectorObject *object);
int gen_grid(psinfo *ps, const LegendRule *rule, const VectorObject *object, int generate);
int gen_alg_image_ps(psinfo *ps, const LegendRule *rule, const VectorObject *object, double tlx,
                     double tly, double brx, double bry, const char *parent);
int gen_dlink(psinfo *ps, const LegendRule *rule, const VectorObject *object, const char *parent);

// Algorithm image steps.
int GetAlgParameters(const LegendRule *rule, const char *parent, int *grey, char **path);
int calculate_alg_size(psinfo *ps, const VectorObject *object, Algorithm *algorithm, int *width,
                       int *height);
int SendPreGS(psinfo *ps, const VectorObject *object, int grey, const Algorithm *algorithm);
int process_alg_to_gs(psinfo *ps, Algorithm *algorithm, int grey);
int SendPostGS(psinfo *ps);
// One line of 0x00RRGGBB cells as lowercase hexadecimal: grey one byte a cell
// ((77 R + 150 G + 29 B) >> 8), colour three; 255 is written as 254. `out` holds 2 (grey) or 6
// characters a cell; returns the number written.
int alg_image_hex_line(const uint32_t *cells, int count, int grey, char *out);

// Dynamic-link helpers. The wait ends the program when it outlives `seconds`.
int dlink_wait(ksm_pid process, int error_fd, const char *program, int seconds);
int dlink_read(int fd, void *buffer, int size);
// Seconds gen_dlink waits for output and for the end of its program (86400 unless changed).
void set_dlink_wait_seconds(int seconds);

} // extern "C"
