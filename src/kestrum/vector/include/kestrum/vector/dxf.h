#pragma once
// Drawing interchange files (DXF, the ASCII form) read section by section into vector objects,
// handed one at a time to a callback of the calling program. The reader's state is in the
// exported variables below, which the calling programs set up and read themselves: they open
// dxf_file, give the reader a line buffer in dxf_buffer, find the sections (find_SECTION) and call
// the section readers as the sections come. One DXF file is read at a time in a process.

#include "kestrum/vector/vector_object.h"

#include <cstdint>
#include <cstdio>

extern "C" {

enum { DXF_LINE_SIZE = 1024, DXF_MAX_POLYLINE_POINTS = 100000, DXF_MAX_ACTIVE_LAYERS = 1024 };

struct DxfGroup {
    int32_t code;
    char value[DXF_LINE_SIZE];
};

// The drawing header, widened by the entities read.
struct DxfHeader {
    double min_x, min_y;
    double max_x, max_y;
    double text_size;
    char *text_font; // owned
    int32_t fill_mode;
    int32_t extents_found; // 1 when both corners were in the header
    // Placement on the page, filled and read by the drawing link.
    double scale;
    double x_offset, y_offset;
    double page_width, page_height;
    double text_slant; // radians, for the box of a text; 0: upright
    double dots_per_inch;
    double flip_reference; // the maximum y before flipping
    int32_t flip;          // 1: every y becomes flip_reference - y
};

struct DxfBlock {
    char *name;
    double base_x, base_y;
    VectorObject *last, *first;           // its entities
    VectorObject *attr_last, *attr_first; // its attribute definitions, as texts
    char **attr_tags;                     // the tag of each attribute definition, in list order
    int32_t count;
    int32_t attr_count;
};

struct DxfLayer {
    char *name;
    int32_t active;
    int32_t colour;
    char *line_type;
    int32_t flags;
};

// An ARC entity, which becomes no object.
struct DxfArc {
    double x, y, radius;
    double start, end; // degrees
    int32_t red, green, blue;
};

extern FILE *dxf_file;
extern char *dxf_buffer; // the caller's line buffer of DXF_LINE_SIZE bytes
extern DxfGroup dxf_group;
extern int stall_flag;
extern int dxf_verbose;
extern int dxf_debug;
extern int have_entities;
extern int have_spline;
extern int doing_blocks;
extern int br_index;
extern DxfBlock *dxfblk;
extern DxfHeader hdr;

// The callback receives an object (arc null) or an arc (object null). The object belongs to the
// reader and is freed when the callback returns: the callback copies what it keeps.
typedef void (*dxf_entity_callback)(VectorObject *object, const DxfArc *arc);

int next_group(void);
int find_something(const char *text, int code, int count);
int find_SECTION(int count);
int proc_HEADER(void);
int proc_TABLES(int select_all);
int proc_BLOCK(void);
// 0 at the end of the section or the file, 1 on an error. Mode 2 makes objects only for the
// extents: the callback is not called and INSERT is passed over.
int proc_ENTITIES(dxf_entity_callback callback, int mode);
// 0, or an error when more layers are chosen than the drawing has.
int SelectLayers(int select_all);
DxfLayer *Is_Layer_Active(const char *name);
int get_extents(const double *box);
int scale_obj(VectorObject *object, double base_x, double base_y, double x_scale, double y_scale,
              double insert_x, double insert_y, double rotation);
void acad_to_rgb(int colour, int *red, int *green, int *blue);
void xy_to_coord(double x, double y, KSVDPoint *point);
// Frees the blocks and layers read, and empties the header and the reader's state.
void dxf_reset(void);

// The reader's state serves one pass at a time: a user that may run beside another (on another
// thread) holds this lock from opening dxf_file to closing it.
void dxf_lock(void);
void dxf_unlock(void);

// The layer question is asked through this function (the import framework installs its own);
// the answer is a new string, or null.
typedef char *(*dxf_question_fn)(const char *question);
void dxf_set_question(dxf_question_fn ask);

} // extern "C"
