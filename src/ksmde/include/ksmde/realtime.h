#pragma once
// Real-time colour: a real-time window keeps, per tile and surface, a run list and packed 8-bit
// values of each layer kind as the worker computed them; when a transform, a sun direction, a
// look-up table or the dither type changes, the window's bins turn those kept values into what
// the changed settings give, and the kernel makes the tile's 0x00RRGGBB pixels from them.
//
// Everything here runs on the GUI thread; the engine-wide tables are unguarded.

#include "ksmde/roam.h"

#include <cstdint>

struct Algorithm;
struct Stream;
struct Surface;
struct Transform;

extern "C" {

// Kind-mask bits of a run (KSMroam_run::mask) and the bytes each adds to a pixel. A pixel's bytes
// follow in the order red, green, blue, intensity (or height), saturation, hue, pseudocolour; a
// shaded kind's two bytes are a normal code (elevation index, then azimuth index).
enum {
    RT_RED = 0x1,
    RT_GREEN = 0x2,
    RT_BLUE = 0x4,
    RT_HUE = 0x8,
    RT_SATURATION = 0x10,
    RT_INTENSITY = 0x20,
    RT_PSEUDO = 0x40,
    RT_HEIGHT = 0x80,
    RT_RGB24 = 0x100,   // three bytes red, green, blue shown as they are
    RT_OUTSIDE = 0x200, // no bytes: outside the rendered area
    RT_RED_SHADED = 0x400,
    RT_GREEN_SHADED = 0x800,
    RT_BLUE_SHADED = 0x1000,
    RT_HUE_SHADED = 0x2000,
    RT_SATURATION_SHADED = 0x4000,
    RT_INTENSITY_SHADED = 0x8000,
    RT_PSEUDO_SHADED = 0x10000,
    RT_HEIGHT_SHADED = 0x20000
};

// The tables of one layer kind in a bin. A value map has 256 bytes; a 16-bit table 65,536 bytes
// indexed by a normal code (first byte x 256 + second byte).
struct KSMrt_kind_maps {
    uint8_t *value;  // kept value to displayed value
    uint8_t *shade;  // normal code to shade 0..255 (only while a shaded layer of the kind exists)
    uint8_t *kernel; // copy of the value map; the kernel reads this one
    uint8_t *shaded; // value map applied to the shade table (only with the shade table)
};

// One surface's bin. Colour tables have 256 entries 0x00RRGGBB. Every table is null until built.
struct KSMrt_rtbin {
    KSMrt_kind_maps red, green, blue;
    uint32_t *base_colours;            // the surface's look-up table as loaded
    uint32_t *mapped_colours;          // base colours through the pseudocolour layer's map
    uint8_t *pseudo_shade;             // 16-bit shade table of the pseudocolour layer
    uint8_t *pseudo_channel[3];        // red, green, blue of the mapped colours (value maps)
    uint8_t *pseudo_shaded_channel[3]; // red, green, blue of the mapped colour of a shade
    KSMrt_kind_maps hue, saturation, intensity; // intensity also serves height
    int32_t buffer_id;                          // the id of the bin's surface
};

// --- Colour tables ------------------------------------------------------------------------------

// Light direction in radians: azimuth counter-clockwise from east, elevation above the horizon.
struct KSMrt_light {
    double azimuth;
    double elevation;
};

// The brightness of every 16-bit normal code under the light (65,536 bytes); 0.
int get_realtime_colors16(uint8_t *table, const KSMrt_light *light);
// The brightness of every 8-bit normal code (azimuth index = code mod 32, elevation index = code
// div 32) under the light (256 bytes).
void get_realtime_colors(uint8_t *table, const KSMrt_light *light);
// The map that turns a value made with the transform's saved copy into the value the transform
// gives now, applied through `in`: out[i] = in[N[U[i]]] with U the inverse of the saved copy and
// N the transform's table over the byte range. `colours` 0: bytes; 1: 32-bit colours. A null
// transform, or one equal to its copy, copies `in`; a copy without inverse leaves `out` as it was.
void get_realtrans_colors(void *out, const void *in, Transform *transform, int colours);
// The transform's 8-bit table over the full byte range whatever its stored bounds (the bounds are
// put back afterwards). Types without a table leave the identity.
void KSMrt_transform_lut(Transform *transform, uint8_t *table);
// 1 when the transform differs from its saved copy in bounds, type or definition, else 0.
int KSMrt_transforms_differ(const Transform *transform, const Transform *copy);
// The unit normal of an 8-bit normal code.
void get_realtime_normal(double *normal, int code);
// 0 when the dot product of the unit vectors is not above 0, else dot x 65,535 truncated.
int get_realtime_shade(const double *a, const double *b);

// The bytes a pixel of a run with this mask holds: 3 with RT_RGB24, else 1 for each plain and 2
// for each shaded kind.
int rt_mask_bytes(uint32_t mask);

// --- The kernel ---------------------------------------------------------------------------------

// Makes the tile's 4,096 pixels 0x00RRGGBB in the bins' composite buffer from its kept values,
// surfaces stacked bottom first with their transparency over the background colour; 0.
int KSMrt_do_xform(KSMroam_info *rinfo, void *device_tables, KSMrt_rtbins *bins, KSMroam_tile *tile,
                   int background_red, int background_green, int background_blue);

// --- Edits and bins -----------------------------------------------------------------------------

// Around an edit: start (stops the window's dynamic links, frees the memory bitmap), apply the
// current transforms, sun angles and look-up tables to every drawn tile (after a new look-up
// table, KSMrt_new_lut first), end (the dynamic links are drawn again). A null window is ignored.
void KSMrt_trans_init(KSMroam_info *rinfo);
void KSMrt_trans_update(KSMroam_info *rinfo);
void KSMrt_trans_fini(KSMroam_info *rinfo);
void KSMrt_new_lut(KSMroam_info *rinfo);
// Recolours a tile from its kept values into the composite buffer: 0 done; 1 not now (kept
// values, output image, algorithm or device colour tables missing); 3 the algorithm has a surface
// the window's set-up did not number.
int KSMrt_trans_go(KSMroam_info *rinfo, KSMroam_tile *tile);
// True when some display device of the engine has 12 bits per pixel or fewer.
bool KSMrt_can_dither(void);

// The window's bins: freed whole; made fresh and empty (one per surface, with its buffer id);
// rebuilt for the edited layer. Bins without maps show the kept values.
void KSMrt_free_rtbins(KSMroam_info *rinfo);
void KSMrt_free_rtbin_tables(KSMrt_rtbins *bins);
void KSMrt_alloc_rtbins(KSMroam_info *rinfo);
void KSMrt_rebuild_rtbins(KSMroam_info *rinfo, Stream *edited);
// One kind's maps in bin `index`; `edited` set: through `transform`'s real-time map. 1 done, 0
// when a table could not be allocated or the kind is not 2 to 8.
int KSMrt_build_rtbin_maps(KSMrt_rtbins *bins, const Surface *surface, int index, int kind,
                           Transform *transform, int edited);
// The shade tables of the shaded layers under their sun (the edited layer's for layers of its
// type): 0 done; 3 when a layer's shading changed since the window's set-up.
int KSMrt_setup_shade_tables(KSMroam_info *rinfo, KSMrt_rtbins *bins, const Stream *edited);
bool KSMrt_layer_shaded(int32_t colour_mode, const Stream *layer);

// Set-up: the transform ids of a copy, the surfaces' buffer ids (1, 2, ... in list order; the
// shaded bytes of their entries cleared), the bins' ids, and the saved copy of every layer's
// last output transform that the kept values were made with.
void KSMrt_clone_transform_ids(Algorithm *from, Algorithm *to);
void KSMrt_setup_surfbuf_ids(KSMroam_info *rinfo, Algorithm *alg);
void KSMrt_setup_rtbin_ids(KSMroam_info *rinfo, Algorithm *alg);
void KSMrt_save_transforms(Algorithm *alg);

} // extern "C"
