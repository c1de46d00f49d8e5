#pragma once
// Map-composition items: map rectangles and map polygons whose attribute text names a legend
// rule and the values that differ from it. Their creation and redraw, the rule being edited with
// its parameter rows, the map item attribute dialog and the category chooser of rules. GUI
// thread only; results are 0 or the library error recorded.
#include "annot_state.h"

#include "rovuzu/rovuzu.h"

#include <string>
#include <vector>

struct LegendRule;
struct UserParameter;
struct VectorObject;
struct g_chsr_info;
struct g_dlink_chsr_info;
struct g_colorchooser_info;

// --- the objects -----------------------------------------------------------------------------
// The object of the only selected canvas item (null unless exactly one is selected).
VectorObject *annot_selected_object();
vdomainObject *annot_selected_item(vdomain **domain);
int map_item_is_selected();
// A new map item of the rule at a canvas position (x, y from the canvas's left and bottom); from
// the dialog's values with from_dialog 1, else the rule's defaults.
int create_new_map_comp_object(int type, int x, int y, const char *rule, int from_dialog);
void map_item_redraw();
// The window's picture processed again and every item drawn anew over it: a rendered item's
// drawing is part of the picture, so a changed one would leave its old drawing behind.
void map_item_redraw_picture();
void map_item_fit_grid();
// The page box of a new item: its top-left corner (x0, y0) in page fractions and the rule's
// size, scaled to fit and then shifted onto the page [0, 1] x [0, 1]. Corners out.
void map_item_fit_page(double x0, double y0, double width, double height, double *out_x0,
                       double *out_y0, double *out_x1, double *out_y1);
// The fast-preview flag of a map item.
int map_item_fast_preview(const VectorObject *object);
void map_item_set_fast_preview(VectorObject *object, int on);
// Turns a rectangle into a map rectangle and a polygon into a map polygon (fast preview on);
// 0, or 1 for any other object.
int map_item_make(AnnotDataStruct *state, vdomainObject *item, VectorObject *object);

// --- the rule being edited --------------------------------------------------------------------
struct MapParamRow {
    UserParameter *parameter = nullptr; // inside the rule being edited
    vdialogItem *label = nullptr;
    vdialogItem *value = nullptr;
    vtoggle *value_no = nullptr;
    vbutton *button = nullptr;
    vcontainer *container = nullptr;
    g_chsr_info *file_chooser = nullptr;
    g_dlink_chsr_info *dlink_chooser = nullptr;
    vdialog *chooser = nullptr; // symbol chooser (String) or font chooser (Font)
    char *font_name = nullptr;
    g_colorchooser_info *colour = nullptr;
};
// The rows shown and their count; the rule being edited, the rule as loaded, and the copy the
// values of a rule switch come from.
extern MapParamRow *map_param_rows;
extern int map_param_row_count;
extern LegendRule *p_lr;
extern LegendRule *p_orig_lr;
extern LegendRule *previous_lr;

int update_map_item_widget(VectorObject *item);
int new_legend_rule(LegendRule *rule);
void carry_over_param_values(LegendRule *rule, const LegendRule *previous);
int update_lr_from_gui(LegendRule *rule);
// The row's value as stored text; valid until the next call, never null.
const char *param_row_value(const MapParamRow *row);
int map_item_store_gui(VectorObject *item, int keep_flags);
int map_item_apply_gui(int keep_flags);
int apply_legend_rule_by_name(const char *name);
void map_item_save_rule(vwindow *parent);
// The stored text of one value as param_row_value makes it from a field's text (Color,
// Algorithm and DynamicLink rows convert; other types keep the text).
std::string map_param_stored_text(const UserParameter *parameter, const char *field_text);
// $NAME and ${NAME} replaced from the environment (unset names by nothing); nothing is run.
std::string map_expand_environment(const char *text);

// --- the parameter rows -----------------------------------------------------------------------
void build_param_rows(LegendRule *rule);
void create_param_row(int index, UserParameter *parameter);
void destroy_param_rows();
// The title of a dynamic-link chooser for its ChooserString.
const char *map_dlink_chooser_title(const char *chooser_string);
// 1 for a YesNo default that reads as yes.
int map_yes_default(const char *text);

// --- the dialogs ------------------------------------------------------------------------------
// The attribute dialog and the category chooser (null before they are made) and whether both were
// made.
vdialog *map_attr_dialog();
vdialog *map_select_dlg();
extern int map_comp_dialogs_exist;
void show_map_comp_dialogs(VectorObject *item);
void close_map_comp_dialogs();
void refresh_map_item_widget(int flag);
void map_comp_dialogs_set_active(int active);
void map_item_sync_fast_preview(VectorObject *item);
vdialog *map_attr_dialog_create();
vdialogItem *map_attr_item(const char *name);
// The attribute dialog's toggles (0 when absent).
int map_attr_toggle(const char *name);
void map_attr_set_toggle(const char *name, int value);
// The image box: the rule's image and its drag payload; null clears it.
void map_attr_show_rule_image(const char *rule);

vdialog *map_select_dialog_create();
void fill_category_palette(vdialog *dialog, const char *category);
vimage *rule_icon_image(const char *rule);
void map_item_drop(const char *rule, vwindow *target, int x, int y, int from_dialog);
// The drag hooks of a rule's image (the chooser's entries, the attribute dialog's image box): it
// may be dropped on the attribute dialog or on the current image window's canvas, whose window
// coordinates become canvas pixels.
vwindow *map_canvas_window();
int map_rule_ok_to_drop(vdialogItem *, vwindow *target, int, int);
vimage *map_rule_drag_image(vdialogItem *, const char *name);
void map_rule_dropped(const char *rule, vwindow *target, int x, int y, int from_dialog);
void set_chooser_status(const char *text);
void map_select_dialog_enable(int enable);
void show_rule_category(const char *rule);
// The image size of a palette of n rules.
int map_palette_cell_size(int count);
// The categories: the sub-folders of the legend rule folder, sorted, none beginning with ".".
std::vector<std::string> map_rule_categories(const char *directory);
// The rules of a category: its ".ldd" files, sorted, without the extension.
std::vector<std::string> map_category_rules(const char *directory, const char *category);
// A copy of the image scaled to w by h (the image itself when it already is); the old image is
// destroyed.
vimage *map_scale_image(vimage *image, int w, int h);
