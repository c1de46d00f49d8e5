#pragma once
// The annotation state of an annotated image window and the services of the annotation system
// that the entry, the canvas and the editing code share. GUI thread only.
#include "records.h"

#include "kestrum/records/coordspace.h"
#include "rovuzu/rovuzu.h"

#include <cstdint>
#include <utility>
#include <vector>

struct Algorithm;
struct Stream;
struct DatasetHeader;
struct VectorObject;
struct ArcCoverage;
struct ArcWorkspace;

// What a new annotation is stored in: 0 a vector file, 1 raster regions, 2 an ARC/INFO coverage.
extern int annot_kind;

// The record of a canvas-domain object: its vector object, or a coverage feature (the second
// word) for the coverage kinds 12, 13 and 16.
struct AnnotItemData {
    VectorObject *object;
    void *feature;
};

// Canvas-domain object kinds beyond the vector-object types 0 to 11.
enum : int {
    ANNOT_ITEM_ARC = 12,
    ANNOT_ITEM_LABEL = 13,
    ANNOT_ITEM_TIC = 16,
    ANNOT_ITEM_PLACEHOLDER_FIRST = 17,
};

struct AnnotPattern {
    unsigned char rows[8]; // from the top; bit 0 is the leftmost pixel, set bits are painted
};

struct AnnotPen {
    int count; // up to 6 dash lengths; 0 solid
    float lengths[6];
};

struct AnnotState {
    int kind = 0;
    int object_count = 0;
    int modified = 0;
    int canvas_update = 1; // 1 normal, 0 suppressed, 2 suppressed once
    int batch_move = 0;
    int announce_deletion = 0;
    int drawing_new_line = 0;
    int not_all_shown = 0;
    int draw_skip = 0;      // 3 skips one draw
    int pending_action = 0; // 0 none, 1 swallow one change, 2 redraw all, 4 load the file
    int marquee_suppression = 0;
    int closing = 0;
    Algorithm *algorithm = nullptr;
    Stream *layer = nullptr;
    CoordSpace *space = nullptr; // owned copy; null when there is none
    char *file_name = nullptr;   // owned
    DatasetHeader *dshdr = nullptr;
    DestStruct *dest = nullptr;
    vdialog *window_dialog = nullptr;
    void *palette = nullptr;
    vrect page_rect{0, 0, 0, 0};
    vrect visible_rect{0, 0, 0, 0};
    double line_width_scale = 1.0;
    std::vector<AnnotPattern> patterns;
    std::vector<AnnotPen> pens;
    double points_to_pixels = 1.0;
    vdomain *domain = nullptr;
    vdomainview *view = nullptr;
    vdomainSelection *selection = nullptr;
    vdomainSelection *second_selection = nullptr; // owned
    vrect selection_rect{0, 0, 0, 0};
    int16_t pointer_mode = 0;
    int16_t mode = 0; // 4 tool armed, 5 line or points in progress
    int16_t tool = 0;
    int page_relative = 0;
    int fill_style = 0;
    int line_style = 0;
    int arrowheads = 0;
    int curve = 0;
    float line_width = 1.0f;
    int16_t colour[3] = {255, 255, 255};
    int16_t placeholder_colour[3] = {255, 255, 0};
    VectorObject *first = nullptr;
    VectorObject *last = nullptr;
    VectorObject *current_object = nullptr;
    VectorObject *last_object = nullptr;
    vdomainObject *current_item = nullptr;
    ArcWorkspace *workspace = nullptr;
    ArcCoverage *cover = nullptr;
    void *group_tree = nullptr;
    std::vector<std::pair<VectorObject *, void *>> remembered;
    // The undo record of the last deletion: copies of the objects with their list positions.
    bool undo_open = false;
    std::vector<std::pair<VectorObject *, int>> undo;
};

// The state the open palette shows, or null while annotation is closed.
AnnotState *annot_current();
// The state of a window (null when it is not annotated).
AnnotState *annot_state_of(const DestStruct *dest);

void annot_open(int palette_x, int palette_y, int ask_for_layer);
void annot_follow_current_window(int palette_x, int palette_y);
void annot_close_window(int reason, AnnotState *state);
void annot_close_with_save_prompt(AnnotState *state, int flag);
void annot_palette_update(AnnotState *state, int flag);
void annot_palette_refresh_tools(AnnotState *state);
void annot_check_page_mode(AnnotState *state, Algorithm *algorithm);
void annot_update_page_transform(DestStruct *dest);
void annot_post_redraw_rect(AnnotState *state, const vrect *rect);
void annot_load_file(const char *name, int flag);
void annot_reset_groups(AnnotState *state);
void annot_status_line(const char *text);
void annot_group_highlight(AnnotState *state, const vrect *rect, int pass);
vrect annot_object_rect(vdomain *domain, vdomainObject *object);
void annot_refresh_object_rect(AnnotState *state, vdomainObject *object, int flag);
void annot_selection_frame_clear(AnnotState *state);
void annot_selection_frame_show(AnnotState *state, const vrect *rect);
void annot_update_extents(AnnotState *state);
void annot_undo_begin(AnnotState *state);
void annot_undo_add(AnnotState *state, const VectorObject *object);
void annot_undo_discard(AnnotState *state);
void annot_rect_of_set(vdomain *domain, vrect *out, const vdomainObjectSet *set);
void annot_rect_grow8(vrect *rect);
void annot_refresh_cursor_bounds(vdialogItem *item, vdomainview *view);
void rwl_window_draw_rect(DestStruct *dest, const vrect *rect);
// Draws the ground-control points of the window's rectification over its picture.
void gcp_draw_overlay(DestStruct *dest);
// The refresh hooks of the open annotation dialogs, each given the announcement's source code.
void annot_point_style_refresh(int code);
void annot_line_style_refresh(int code);
void annot_text_style_refresh(int code);
void annot_info_refresh(int code);
void annot_extent_refresh(int code);
void annot_map_item_refresh(int code);
// The four pointer handlers, by event kind 0 to 3.
void annot_pointer_handler(int kind, CanvasPointerEvent *event);
void annot_set_current_colour(const vcolor *colour);

// Object coordinates to window pixels (direction 0; window y grows upward) or back
// (direction 1). Window values beyond +-16000 are clamped and set the not-all-shown flag.
// 0, or 1 when the position could not be converted.
int annot_point_to_window(AnnotState *state, double x, double y, double *out_x, double *out_y,
                          int direction, int page_flag);
// The window rectangle of a vector object's bounding box (0 when it could be converted).
int annot_object_window_rect(AnnotState *state, const VectorObject *object, vrect *out);

// Text and vertical text in the current colour (the text library draws them).
void annot_draw_text(AnnotState *state, VectorObject *object, vrect *scratch, int flag);
void annot_draw_vtext(AnnotState *state, VectorObject *object, vrect *scratch, int flag);
