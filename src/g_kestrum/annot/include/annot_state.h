#pragma once
// The annotation state of an annotated image window and the services of the annotation system
// that the entry, the canvas and the editing code share. GUI thread only.
#include "annot_hit.h"
#include "annot_size.h"
#include "annot_toolbar.h"
#include "records.h"

#include "kestrum/records/coordspace.h"
#include "rovuzu/rovuzu.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

struct Algorithm;
struct Stream;
struct DatasetHeader;
struct VectorObject;
struct ArcCoverage;
struct ArcWorkspace;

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

// What a rotated view's frame was built from: extents (or page corners), the displayed
// bottom-right corner, the canvas size and the coordinate space (owned contents).
struct AnnotFrameKey {
    bool set = false;
    Dscoord top_left{}, bottom_right{}, shown{};
    int width = 0, height = 0;
    CoordSpace space{};
};

// The annotation state of one annotated image window: its algorithm, the edited layer, the
// objects and their canvas items, the current tool and the current drawing style.
struct AnnotDataStruct {
    int kind = 0;         // 0 vector file, 1 raster regions, 2 ARC/INFO coverage, -1 unknown
    int object_count = 0; // canvas items put into the domain
    int modified = 0;
    int close_after_save = 0;
    int domain_change = 1; // 0 while the editor itself moves or re-creates canvas items
    std::atomic<int> loading{0};
    int pending_handle_redraw = 0;
    int announce_deletion = 0; // report "Deleted %d objects" once
    int add_point_op = 0;      // 1 polygon, poly line or map polygon tool; 0 "Polyline Points"
    int pending_action = 0;    // 0 clear selection, 1 nothing, 2 redraw selection, 4 load file
    int page_mode_warned = 0;
    int not_all_shown = 0; // a conversion clamped a coordinate or an item lay off the canvas
    int handle_hit = 0;
    int orphaned = 0;
    int press_x = 0, press_y = 0; // canvas pixels from the left and from the bottom
    int canvas_update = 1;        // 1 normal, 0 suppressed, 2 suppressed once
    int batch_move = 0;
    int drawing_new_line = 0;
    int draw_skip = 0; // 3 skips one draw
    int marquee_suppression = 0;
    int closing = 0;
    Algorithm *algorithm = nullptr;
    Stream *layer = nullptr;     // the edited layer
    CoordSpace *space = nullptr; // owned copy; null when there is none
    char *file_name = nullptr;   // owned
    char *save_target = nullptr; // owned
    int save_target_kind = 0;
    unsigned char cover_save_options[2] = {1, 0}; // precision flag, INFO-layout flag
    DatasetHeader *vector_header = nullptr;       // owned
    DatasetHeader *dshdr = nullptr;               // owned: the algorithm's cell frame
    DatasetHeader *pixel_header = nullptr;        // owned: the window's pixels, rotated views
    DatasetHeader *page_header = nullptr;         // page fractions, rotated views
    DestStruct *dest = nullptr;
    vdialog *window_dialog = nullptr;
    vdialog *palette = nullptr;
    vrect page_rect{0, 0, 0, 0}; // the canvas rectangle: 0, 0 and the canvas's size
    vrect visible_rect{0, 0, 0, 0};
    int canvas_offset_x = 0, canvas_offset_y = 0;
    // Canvas pixel to map, map to canvas pixel, map to page fractions, page fractions to map,
    // each a, b, c, d, tx, ty: x' = a x + c y + tx, y' = b x + d y + ty.
    double view_matrices[4][6] = {};
    double matrices_key[10] = {}; // what the matrices were made from
    bool matrices_set = false;
    double layout_key[10] = {}; // what the canvas objects were last laid out for
    bool layout_set = false;
    AnnotFrameKey pixel_key, page_key;
    vfont *font = nullptr;
    std::vector<AnnotPattern> patterns;
    std::vector<AnnotPen> pens;
    double points_to_pixels = 1.0; // dots per point: the mean of the two resolutions over 72
    vdomain *domain = nullptr;
    vdomainview *view = nullptr;                  // the canvas item
    vdomainSelection *selection = nullptr;        // the canvas item's own selection
    vdomainSelection *second_selection = nullptr; // owned: the drag selection
    vrect drag_start_rect{0, 0, 0, 0};
    vrect selection_rect{0, 0, 0, 0};
    vrect drag_rect{0, 0, 0, 0};
    int16_t locked_width = 0;
    vpalette *mode_palette = nullptr, *object_palette = nullptr, *change_palette = nullptr,
             *special_palette = nullptr;
    // 1 select and edit points, 2 select and move/resize, 3 view tool, 4 create an object,
    // 5 adding points to a poly line, 6 dragging a handle. It is also the canvas's pointer mode,
    // which gates its drag outline and its marquee.
    int16_t tool_class = 0;
    // 1 text, 2 rectangle, 3 oval, 4 polygon, 5 poly line, 6 point, 7 map rectangle,
    // 8 map polygon, 9 polyline points.
    int16_t object_tool = 5;
    int16_t saved_tool_class = 3;
    int16_t edit_submode = 0;
    int view_pointer_mode = 0;
    // The canvas item's pointer behaviour (bit 0: a marquee selects what it encloses, bit 1:
    // the pointer drags the selected objects) and its flags (bit 1: a handle drag runs).
    int canvas_behaviour = 0;
    int canvas_flags = 0;
    int16_t colour[3] = {255, 255, 255};      // the layer colour
    int16_t handle_colour[3] = {255, 255, 0}; // selection handles and placeholder frames
    int page_relative = 0;
    int fill_style = 0; // fill pattern; -1 when a multiple selection differs
    int line_style = 0; // pen; -1 when a multiple selection differs
    int arrowheads = 0;
    int curve = 0;
    float line_width = 1.0f;
    float text_size = 0.0f;
    float text_rotation = 0.0f;
    char *font_name = nullptr; // owned
    int text_justification = 0;
    int16_t style_colour[3] = {-1, -1, -1}; // -1 the layer colour
    VectorObject *first = nullptr;
    VectorObject *last = nullptr;
    VectorObject *current_object = nullptr;
    VectorObject *last_object = nullptr;
    vdomainObject *current_item = nullptr;
    ArcWorkspace *workspace = nullptr;
    ArcCoverage *cover = nullptr;
    void *hit_handle = nullptr;
    void *group_tree = nullptr;
    std::vector<std::pair<VectorObject *, void *>> remembered; // the kept selection
    // The undo record of the last deletion: copies of the objects with their list positions
    // (-1: not in the list), and the entries it holds before it grows.
    std::vector<std::pair<VectorObject *, int>> undo;
    int undo_capacity = 0;
    void *handle_tree = nullptr;
    vobject *observer = nullptr; // of the domain, while the canvas is bound
    unsigned char redraw_on_close = 1;
};

// The palette window (created on first use and kept; null before) and the x and y the last
// opening was given (-1: none).
vdialog *annot_palette_dialog();
extern double annot_palette_position[2];

// The palette's current state; null without palette or state.
AnnotDataStruct *annot_current();
// 1 when the palette exists and is open.
int annot_is_open();
// Makes the state (or none) the palette's current state; nothing without palette.
void annot_palette_set_state(AnnotDataStruct *state);
// The state of a window (null when it is not annotated).
AnnotDataStruct *annot_state_of(const DestStruct *dest);
AnnotDataStruct *annot_state_new();
// 1 while the state exists (a question's answer may come after it was freed).
int annot_state_alive(const AnnotDataStruct *state);
void annot_state_forget(const AnnotDataStruct *state);
// Takes the state off its window, canvas and palette; frees it (with its objects).
void annot_state_detach(AnnotDataStruct *state);
void annot_state_free(AnnotDataStruct *state);
// States taken off their windows that wait for the answer to the save question.
extern std::vector<AnnotDataStruct *> annot_awaiting;
// Binds the state to the window; with full 1 also resets the style and binds the window's canvas
// item.
void annot_state_bind_window(AnnotDataStruct *state, DestStruct *window, int full);
void annot_state_first_init(AnnotDataStruct *state, DestStruct *window);
// Full binding of the new state to the window, then the drawing style and tool of the other.
void annot_state_copy_style(AnnotDataStruct *state, AnnotDataStruct *other, DestStruct *window);

// Opening: on the window (x, y: palette position, -1 default; show_chooser 1 lets the layer
// chooser decide the layer), attaching to an editable layer (made when there is none), the
// palette following the window made current, another layer's state, the page-mode warning.
void annot_open(DestStruct *window, int x, int y, int show_chooser);
void annot_open_on_layer(DestStruct *window);
void annot_palette_retarget(DestStruct *window, int x, int y);
void annot_retarget_layer(AnnotDataStruct *old, DestStruct *window);
void annot_page_mode_warning(AnnotDataStruct *state, Algorithm *algorithm, DestStruct *window);
AnnotDataStruct *annot_palette_prepare(DestStruct *window, int x, int y, int *status);
// Places the palette at x, y (-1, -1: beside the window's image).
void annot_palette_place(vdialog *palette, DestStruct *window, int x, int y);
// 0 vector file, 1 regions, 2 coverage, -1 other, by the layer's PostScript program.
int annot_kind_of_layer(const Stream *layer);
// A DynamicLink layer, not turned off, edited by "ksm_vec" (or unnamed, drawn by "ksmps_ksvec").
int annot_layer_is_editable(const Stream *layer);
// The layer chooser for the window's algorithm (the palette when the window is annotated).
void annot_open_dialog_show(DestStruct *window);

// The palette: entries enabled for the state (flag 1) or all disabled, the state's tool chosen
// again, tooltips, notifies, pointer motion over the palette.
void annot_palette_enable(AnnotDataStruct *state, int flag);
void annot_palette_restore_tool(AnnotDataStruct *state);
void annot_palette_tooltips_init(vdialog *palette);
void annot_palette_install_notifies(AnnotDataStruct *state);

// Closing: one state (answer 1: save first), asking first when it holds changes (clear_mark 1
// also clears the layer's mark), the palette's Close, the end of annotation everywhere.
void annot_close_state(int answer, AnnotDataStruct *state);
void annot_close_ask(AnnotDataStruct *state, int clear_mark);
void annot_close_request();
void annot_shutdown();
void annot_update_page_transform(DestStruct *dest);
void annot_post_redraw_rect(AnnotDataStruct *state, const vrect *rect);
// Loads the file (or the edited layer's) into the current state; 0 without one, else 1.
int annot_load_file(const char *name, int keep);
void annot_reset_groups(AnnotDataStruct *state);
void annot_group_highlight(AnnotDataStruct *state, const vrect *rect, int pass);
void annot_refresh_object_rect(AnnotDataStruct *state, vdomainObject *object, int flag);
void annot_selection_frame_clear(AnnotDataStruct *state);
void annot_selection_frame_show(AnnotDataStruct *state, const vrect *rect);
void annot_refresh_cursor_bounds(vdialogItem *item, vdomainview *view);
// Draws the ground-control points of the window's rectification over its picture.
void gcp_draw_overlay(DestStruct *dest);
void annot_set_current_colour(const vcolor *colour);
void annot_set_layer_colour(AnnotDataStruct *state, const vcolor *colour);

// Map coordinates (page fractions with page_relative) to canvas pixels (to_map 0; canvas y
// grows upward) or back (to_map 1). Canvas values beyond +-16000 are pulled in and set the
// not-all-shown flag. 0, or 1 when nothing was converted (the outputs are then untouched).
int annot_point_convert(AnnotDataStruct *state, double x, double y, double *out_x, double *out_y,
                        int to_map, int page_relative);
// The selected objects of the state's canvas (the caller destroys the set); null without a
// state, a canvas or a selection.
vdomainObjectSet *annot_selection_set(AnnotDataStruct *state);
// A map point (page fractions with page_relative) in canvas pixels; (0, 0) when it cannot be
// converted.
struct AnnotCanvasPoint {
    double x, y;
};
AnnotCanvasPoint annot_canvas_point(AnnotDataStruct *state, double x, double y, int page_relative);
// Page fractions to map coordinates (to_page 0) or back (to_page 1); 0, or 1 as above.
int annot_page_convert(AnnotDataStruct *state, double x, double y, double *out_x, double *out_y,
                       int to_page);
// The canvas size of the state's window (without a window: its canvas rectangle's).
int annot_canvas_width(const AnnotDataStruct *state);
int annot_canvas_height(const AnnotDataStruct *state);
// Forgets the frames of rotated views (the state's headers and what they were built from).
void annot_frames_free(AnnotDataStruct *state);
// The window rectangle of a vector object's bounding box, in the object's own form (0 when it could
// be converted).
int annot_object_window_rect(AnnotDataStruct *state, const VectorObject *object, vrect *out);

// Text and vertical text in the current colour (the text library draws them).
