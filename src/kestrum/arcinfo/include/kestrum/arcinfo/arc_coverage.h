#pragma once
// An ARC/INFO coverage held whole in memory: loaded from its files, made empty, edited element by
// element and attribute by attribute, saved as a new coverage and freed; and deleting a coverage
// from its workspace.
//
// Every element array is indexed from 1 with an unused slot 0; the element count is the highest
// index. Elements are never removed: deleting marks them (vertex count, arc entry count, label
// count or placement point count -1, a deleted byte 1, an empty projection line), and saving
// skips or empties marked elements. An element that cannot be read loads marked.
//
// Editing operations return the index or position they changed, or -1; the others 0 for success
// and 1 for failure after recording the message (AI_setup_error).

#include "kestrum/arcinfo/arc_cover.h"

#include <cstdint>

struct ArcArc {
    double xmin, ymin, xmax, ymax;
    int32_t id, fnode, tnode, lpoly, rpoly;
    int32_t vertex_count; // -1 marked
    double *vertices;     // (x, y) pairs
};

struct ArcPolygon {
    double xmin, ymin, xmax, ymax;
    int32_t arc_count; // -1 marked
    int32_t *arcs;     // three int32 per entry: signed arc number and two further values
};

struct ArcCentroid {
    double x, y;
    int32_t label_count; // -1 marked
    int32_t *labels;
};

struct ArcLabel {
    uint8_t deleted;
    int32_t id, polygon;
    double x, y;
};

struct ArcTic {
    uint8_t deleted;
    int32_t id;
    double x, y;
};

struct ArcTolerance {
    uint8_t deleted;
    int32_t kind, flag;
    double value;
};

struct ArcPrjLine {
    char *bytes; // not terminated, the line feed included; null when empty
    int32_t length;
};

struct ArcText {
    int32_t value_a;
    int32_t placement_count; // -1 marked
    double placement[4][2];
    int32_t leader_count;
    double leader[3][2];
    double height;
    double value_b;
    int32_t value_c;
    int32_t char_count;
    char *chars; // null when the count is 0
};

struct ArcCoverage {
    char *workspace; // null in a new coverage
    char *name;
    double xmin, ymax, xmax, ymin;
    int32_t swap;
    int32_t ext_naming;
    int32_t double_precision;
    int32_t dbase;

    int32_t arc_present;
    int32_t arc_buffer_size;
    int32_t arc_count;
    int32_t arc_attributes;
    ArcArc *arcs;

    int32_t aat_present;
    int32_t aat_count;
    ArcInfoField *aat_items;
    int32_t aat_item_count;
    int32_t aat_record_length;

    int32_t lab_present;
    int32_t lab_count;
    int32_t lab_attributes; // the PAT belongs to the label points
    ArcLabel *labels;

    int32_t pal_present;
    int32_t pal_buffer_size;
    int32_t pal_count;
    int32_t pal_attributes; // the PAT belongs to the polygons
    ArcPolygon *polygons;

    int32_t pat_present;
    int32_t pat_count;
    ArcInfoField *pat_items;
    int32_t pat_item_count;
    int32_t pat_record_length;

    int32_t cnt_present;
    int32_t cnt_buffer_size;
    int32_t cnt_count;
    ArcCentroid *centroids; // indexed like the polygons

    int32_t tic_present;
    int32_t tic_count;
    ArcTic *tics;

    int32_t tol_present;
    int32_t tol_count;
    ArcTolerance *tolerances;

    int32_t prj_present;
    int32_t prj_count;
    ArcPrjLine *prj_lines;

    int32_t txt_present;
    int32_t txt_buffer_size;
    int32_t txt_count;
    ArcText *texts;
};

// Tables of the attribute operations.
enum ArcTable : int { ARC_TABLE_AAT = 0, ARC_TABLE_PAT = 1, ARC_TABLE_PAT_POLYGONS = 2 };

extern "C" {

int ksmarc_load_cover(const char *workspace, const char *cover, ArcCoverage **coverage);
int ksmarc_unload_cover(ArcCoverage **coverage);
int ksmarc_new_cover(ArcCoverage **coverage);

int ksmarc_add_arc(ArcCoverage *c);
int ksmarc_add_polygon(ArcCoverage *c);
int ksmarc_add_text(ArcCoverage *c);
int ksmarc_add_tic(ArcCoverage *c);
int ksmarc_add_point(ArcCoverage *c);

int ksmarc_delete_arc(ArcCoverage *c, int k);
int ksmarc_delete_polygon(ArcCoverage *c, int k);
int ksmarc_delete_text(ArcCoverage *c, int k);
int ksmarc_delete_point(ArcCoverage *c, int k);

int ksmarc_insert_arc_point(ArcCoverage *c, int k, int p, double x, double y,
                            unsigned char recompute);
int ksmarc_delete_arc_point(ArcCoverage *c, int k, int p, unsigned char recompute);
int ksmarc_insert_polygon_arc(ArcCoverage *c, int k, int p, int arc);
int ksmarc_delete_polygon_arc(ArcCoverage *c, int k, int p);
int ksmarc_recompute_arc_bbox(ArcCoverage *c, int k);
int ksmarc_recompute_polygon_bbox(ArcCoverage *c, int k);

int ksmarc_copy_attribute(ArcCoverage *c, int source, int destination, int table);
int ksmarc_insert_info_field(ArcCoverage *c, int table, int position, const char *name, int width,
                             int output_width, int decimals, int type);
int ksmarc_delete_info_field(ArcCoverage *c, int table, int position);
int ksmarc_create_attributes(ArcCoverage *c, int table);

// Writes the coverage as the new coverage `cover` (one path component of at most 12 characters)
// of the workspace, made when it is new or empty; an existing coverage is never overwritten.
int ksmarc_save_cover(const char *workspace, const char *cover, ArcCoverage *c);
int ksmarc_delete_cover(const char *workspace, const char *cover);
// Gives the coverage `from` of the workspace the free name `to`: its directory and its tables in
// the INFO table list; on failure it keeps its name.
int ksmarc_rename_cover(const char *workspace, const char *from, const char *to);
// Writes the coverage as `cover` of the workspace, replacing a coverage of that name only once
// the new one is whole: the new one is saved under a free name of its own, the old one renamed
// away, the new one renamed in, and only then the old one deleted. After a failure the old
// coverage keeps its name and nothing of the new one is left; should the old one not get its
// name back, the error text says where it is.
int ksmarc_replace_cover(const char *workspace, const char *cover, ArcCoverage *c);

} // extern "C"
