#pragma once
// The radar GUI: the radar menu's callbacks, the services that the radar dialogs share (the
// radar resource, real-number fields, the dataset check of chosen names) and the front ends of
// the radar programs.
#include "rovuzu/rovuzu.h"

#include <vector>

struct g_chsr_info;

// The radar menu's callbacks, bound by name in the main program's callback table.
void speckle_noise_reduction_cb(vobject *);
void anntenna_pattern_correction_cb(vobject *);
void slant_to_ground_conversion_cb(vobject *);
void sar_image_simulator_cb(vobject *);
void layover_and_shadow_map_generation_cb(vobject *);
void polarimportimetric_cb(vobject *);
void texture_analysis_cb(vobject *);
void polarisation_signature_cb(vobject *); // in the main program's shell

// Window services.
void radar_open_dialog(vwindow *main, vdialog **slot, vdialog *(*creator)());
void radar_place_dialog(vwindow *window);
void radar_place_status(vdialog *status, vdialog *dialog);
void radar_set_leader(vdialog *status, vdialog *dialog);
void radar_close_window(vwindow *window);
void radar_register_resource();
// The interned handle of a name of the radar resource's table (every name the dialogs look up).
vname radar_name(const char *text);
int radar_name_count();
const char *radar_name_text(int index);

// A new copy of the named text item's text, environment variables expanded; null when none.
char *radar_get_text(vdialog *dialog, const char *name);
vdialogItem *radar_item(vdialog *dialog, const char *name);
void radar_item_message(vdialogItem *item, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void radar_item_notice(vdialogItem *item, const char *text);
// The notice radar_item_notice shows, once it has been created (null before).
vnotice *radar_shared_notice();

// Real-number fields: a text item holding a range-checked double.
using float_field_check = int (*)(vdialogItem *item, void *data, double value, char **message);
void float_field_create(vdialogItem *item, float_field_check extra, void *data, double minimum,
                        double initial, double maximum);
int float_field_set_value(vdialogItem *item, double value); // non-zero: refused
double float_field_get_value(vdialogItem *item);
void float_field_release(vdialogItem *item);
// What the user typed is checked (the field's commit).
void float_field_validate(vdialogItem *item);

// The chooser check of a chosen name by kind (client data); 1 accepts.
int g_dataset_notify(g_chsr_info *record, const char *name, void *kind, int layer_only);
int radar_dataset_check(const char *name, int kind);

// The front ends: each dialog is built once per process.
vdialog *speckle_create_dialog();
vdialog *antenna_create_dialog();
vdialog *slant_create_dialog();
vdialog *radarsim_create_dialog();
vdialog *shadow_create_dialog();
vdialog *polarimport_create_dialog();
vdialog *texturemeasure_create_dialog();
void texturemeasure_register_draw_class();
void texturemeasure_redraw_diagram(vdialog *dialog);
// The vector diagram: a grid of ws x ws cells in the item's lower-left square, and arrows between
// cell centres (y up; rows counted from the top).
void texturemeasure_draw_diagram(vdialogItem *item);
struct TextureArrow {
    int x0, y0, x1, y1;
};
std::vector<TextureArrow> texturemeasure_arrows(int ws, int vx, int vy, int w, int h);
int shadow_flag_value(int position);

// For the tests and the programs: the front end whose dialog this is, its child's id (0 before
// the first run, -1 after one), and whether a child runs.
struct RadarFrontEnd;
RadarFrontEnd *radar_front_end_of(vdialog *dialog);
int radar_front_end_child(const RadarFrontEnd *front);
vdialog *radar_front_end_status(const RadarFrontEnd *front);
// Runs a radar program's own front end as its main window until Cancel or its close request.
int radar_front_end_main(int argc, char **argv, vdialog *(*creator)());
