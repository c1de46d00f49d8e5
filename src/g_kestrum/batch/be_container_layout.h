#pragma once
// The layout of the dialogs scripts build: the item settings that every dialog item carries, the
// pending description of the container being built, the routines that apply container options
// to them, and the file-chooser item of the hardcopy choice.

#include "be_values.h"

// Value kinds of the container options, between an option and the statement that takes it.
enum BeLayoutKind : int32_t {
    BE_ITEMS_KEYWORD = 28,
    BE_ITEM_POSITION = 29,      // 0 horizontal, 1 vertical, 2 newline
    BE_JUSTIFICATION = 30,      // 0 left, 1 right, 2 centre
    BE_LABEL_PLACEMENT = 31,    // 0 labels left, 1 labels above
    BE_CONTAINER_POSITION = 32, // 0 above, 1 below, 2 left, 3 right
    BE_CONTAINER_SIZE = 33,     // 0 width_pct, 1 width_pixels, 2 height_pct, 3 height_pixels
};

// The dialog state of the parser thread: process-wide, kept from one script to the next.
struct BeDialogState {
    bool in_ask = false;
    bool in_wizard = false;
    bool in_container = false;
    int item_position = 1;
    int saved_item_position = 1;
    int justification = 0;
    int label_placement = 1;
    int path_mode = 0; // 0 absolute, 1 relative
    // The pending container: its name and neighbours (none: null; strsave copies), width and
    // height (-1 none).
    char *container_name = nullptr;
    char *above = nullptr;
    char *below = nullptr;
    char *left = nullptr;
    char *right = nullptr;
    double width = -1;
    double height = -1;
};
extern BeDialogState be_dialog;

// Applies one option (count and index: the list's length and the option's place, from 1).
void be_container_param(int count, int index, BeValue *param);
void be_container_params(BeValue *p1, BeValue *p2);
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3);
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3, BeValue *p4);
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3, BeValue *p4, BeValue *p5);
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3, BeValue *p4, BeValue *p5,
                         BeValue *p6);
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3, BeValue *p4, BeValue *p5,
                         BeValue *p6, BeValue *p7);
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3, BeValue *p4, BeValue *p5,
                         BeValue *p6, BeValue *p7, BeValue *p8);
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3, BeValue *p4, BeValue *p5,
                         BeValue *p6, BeValue *p7, BeValue *p8, BeValue *p9);
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3, BeValue *p4, BeValue *p5,
                         BeValue *p6, BeValue *p7, BeValue *p8, BeValue *p9, BeValue *p10);
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3, BeValue *p4, BeValue *p5,
                         BeValue *p6, BeValue *p7, BeValue *p8, BeValue *p9, BeValue *p10,
                         BeValue *p11);
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3, BeValue *p4, BeValue *p5,
                         BeValue *p6, BeValue *p7, BeValue *p8, BeValue *p9, BeValue *p10,
                         BeValue *p11, BeValue *p12);
// A misplaced layout word, by the kind of the value found: resets the pending container and
// stops the script (justification and label placement: nothing).
void be_container_error(int kind);
// Empties the pending container description.
void be_container_reset();
// After every item: a newline position holds for one item only.
void be_item_placed();
// The hardcopy chooser item of the dialog being built (mode 0 the system printer, else a
// hardcopy control file), titled with the label.
void be_filechooser_label(BeValue *mode, BeValue *label);

// How the file-chooser item reaches the GUI thread (null: it is not posted): the wizard flag,
// the label, the mode value and the item settings in force.
extern void (*be_filechooser_item_hook)(bool wizard, const char *label, const BeValue *mode,
                                        const BeDialogState &layout);
