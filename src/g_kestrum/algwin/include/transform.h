#pragma once
// The Transform dialog ("Transform"): the look-up transforms of the current layer of the current
// image window's algorithm, one at a time, drawn over their input histograms with their limits,
// shaped with the pointer and by commands. One per process, built on first use from the dialog
// "transform_dialog" and only hidden when closed. GUI thread only.
#include "ksmguig/notices.h"
#include "rovuzu/rovuzu.h"

struct Stream;
struct StreamInput;
struct Transform;

// 0 when the dialog is shown, -1 when it cannot be built.
int transform_open_cb();
// Opens and raises the dialog (which must have been built).
void transform_dialog_raise();
// The colour strip for the shown layer; nothing until the dialog is built.
void transform_dialog_update_lut();
// Registers the tips of the editors' layer-type buttons and their previous, next and refresh
// buttons.
void init_layer_button_tips();
// The change listener of the open dialog.
void transform_logic_notify(int flag, void *data);

// The walk through a layer's transforms: its inputs' chains from the last input back to the
// first, then its own chain. True when a transform (or an input's chain) was found.
bool transform_prev(Stream *layer, StreamInput *input, Transform *transform, Transform **found,
                    StreamInput **found_input);
bool transform_next(Stream *layer, StreamInput *input, Transform *transform, Transform **found,
                    StreamInput **found_input);

// How the dialog asks its yes-or-no question (g_getyn; tests answer it themselves).
extern void (*transform_ask)(vwindow *parent, const char *text, g_answer_func callback, void *data);

// What the test probe reads of the dialog.
vdialog *transform_dialog();
struct TransformWindowStruct;
TransformWindowStruct *transform_window();
