#pragma once
// The signature window's view: its canvas class with mouse rotation, zoom, twist and pan, the
// set-up dialog's controls, the records' list, the blocking of the windows, the start of each
// drawing and the plot of the signature (drawn row by row from posted events).
#include "polsig_record.h"

// Creates the canvas class "3D_image_domain" and the slider class "slider_button_up_class"
// (once per process; before the dialogs are loaded).
void polsig_register_classes();
// Hooks the set-up dialog's z-scale slider and field.
void polsig_hook_z_scale(vdialog *setup);
// A record for the window, appended to the list and made current; null when it cannot be had.
polsig_record *polsig_create_record(vdialog *window);
void polsig_make_current(polsig_record *r);
void polsig_block_windows();
void polsig_unblock_windows();
void polsig_reset_controls();
int polsig_get_draw_mode();
int polsig_get_fallback_mode();
int polsig_get_show_bound_box();
int polsig_get_show_axes();
float polsig_read_z_scale();
// Asks for a new drawing of the record's canvas.
void polsig_invalidate(polsig_record *r);
void polsig_post_draw(polsig_record *r);
// The view commands of the set-up dialog (by item name); 1 when handled.
int polsig_view_command(const char *selector);
// out = transpose(inverse(in)), row-major.
void polsig_inverse_transpose(const float in[16], float out[16]);
// The drawing start (what the posted draw event runs); public for the tests.
void polsig_start_drawing(polsig_record *r);
// The mouse on the record's canvas (positions in the canvas's y-up pixels; button 1 primary).
void polsig_mouse_press(polsig_record *r, int button, int x, int y);
void polsig_mouse_drag(polsig_record *r, int x, int y);
void polsig_mouse_release(polsig_record *r, int button, int x, int y);

// The plot (drawing primitives and the three-dimensional plot).
void polsig_set_scales(const polsig_record *r);
// The projection of a grid point (X column, Y row, Z height times z scale) onto the canvas.
void polsig_project(const polsig_record *r, const float *model, float x, float y, float z,
                    float *sx, float *sy, float *sz);
void polsig_draw_sample(polsig_record *r, const float *model, int mode, int draw, int col, int row,
                        uint32_t word, double z_scale, int col_step, int row_step, int index,
                        int prev_row_offset, float px, float py, float pz, float *ox, float *oy,
                        float *oz, int corner);
void polsig_draw_line(polsig_record *r, const float *model, int row, int col_step, int row_step,
                      int mode, int corner);
void polsig_post_line_event(polsig_plot_block *plot);
int polsig_line_event(vevent *event);
void polsig_draw_frame(polsig_record *r, const float *model, int part);
