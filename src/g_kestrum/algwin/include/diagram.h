#pragma once
// The process diagram of the algorithm window: one row per layer shown (the layers whose
// diagram flag the algorithm tree sets), with buttons for the layer's dataset, formula, bands,
// filters, transforms, sun shade and colour joined by arrows. The buttons open their editors;
// the buttons of the filter and transform being edited are marked. GUI thread only.
#include "rovuzu/rovuzu.h"

struct Stream;

// Object kinds (also the buttons' kinds).
enum DiagramKind : int {
    DIAG_ANNOTATE = 1,
    DIAG_BAND = 2,
    DIAG_DATASET = 4,
    DIAG_FORMULA = 5,
    DIAG_HISTONLY = 6,
    DIAG_HOTLINKS = 7,
    DIAG_KERNEL = 8,
    DIAG_NOFORMULA = 9,
    DIAG_NOKERNEL = 10,
    DIAG_NOSHADE = 11,
    DIAG_NOTRANSFORM = 12,
    DIAG_SHADE = 13,
    DIAG_TRANSFORM = 14,
    DIAG_VECTOR = 15,
    DIAG_LINK_DATA = 16,
    DIAG_COLOR = 17,
    DIAG_ARROW_TRANSFORM_GAP = 18,
    DIAG_ARROW_FILTER_GAP = 19,
    DIAG_ARROW_INPUT = 20,
    DIAG_FILENAME = 22,
};

// The record every diagram button carries as its item data.
struct DiagramObjectData {
    int kind;
    void *item;  // the transform or filter, the layer's formula or its dataset header
    void *extra; // the formula input that owns the transform or filter (select buttons)
    Stream *layer;
};

void diagram_init_classes();
// Registers the diagram's listener and sets the diagram up in the window's "diagram_container".
void diagram_attach(vdialog *alg_window);
void diagram_setup(vdialog *alg_window);
void diagram_rebuild(int keep_top, int leave_empty);
void diagram_show_transform_selection();
void diagram_clear_transform_selection();
void diagram_show_filter_selection();
void diagram_clear_filter_selection();
void diagram_show_formula_selection();
// Red, green and blue from 0.0 to 1.0 into the current layer's colour.
void set_current_layer_color(double red, double green, double blue);
void diagram_set_layer_color_chooser();
void handle_button_down(vdialogItem *button, vevent *event, int code);
// Set while the diagram announces a change it made itself (the algorithm window's listeners
// read it).
extern int diagram_own_change;

// For tests: the diagram's items in row order.
vcontainer *diagram_area();
