// Container options and the item settings of script dialogs: applied in the order given, reset
// after each container and each misplaced word.
#include "be_container_layout.h"

#include "be_lexer.h"

#include "kestrum/platform/memory.h"

#include <initializer_list>

// Keeps the settings that script dialogs are built with, all in be_dialog. Options arrive as
// values that be_container_param stores and frees; the be_container_params overloads feed it whole
// lists. The item settings stay in force from item to item, except that be_item_placed ends a
// newline position, while the pending container's names and sizes last until be_container_reset.
// be_filechooser_label passes an item with these settings to a hook.
BeDialogState be_dialog;
// The hook must copy what it needs before it returns: the caller then frees the mode and label,
// and `layout` is be_dialog itself, which goes on changing.
void (*be_filechooser_item_hook)(bool wizard, const char *label, const BeValue *mode,
                                 const BeDialogState &layout) = nullptr;

namespace {

// Options are applied from left to right, so of two of the same kind the later one wins. Null
// entries count towards the list's length and places.
void apply(std::initializer_list<BeValue *> params) {
    const int count = static_cast<int>(params.size());
    int index = 1;
    for (BeValue *p : params)
        be_container_param(count, index++, p);
}

} // namespace

// Takes ownership of the value and frees it whatever its kind. The count and index have no effect
// here, and codes are stored without a range check.
void be_container_param(int, int, BeValue *param) {
    if (!param)
        return;
    switch (param->kind) {
    case BE_ITEM_POSITION:
        be_dialog.item_position = param->v.code;
        break;
    case BE_JUSTIFICATION:
        be_dialog.justification = param->v.code;
        break;
    case BE_LABEL_PLACEMENT:
        be_dialog.label_placement = param->v.code;
        break;
    default: // the items keyword, positions and sizes were taken by the grammar
        break;
    }
    be_value_free(param);
}

// There is one overload for each list length from two to twelve; each passes its values on in the
// order given, and all of them are used up.
void be_container_params(BeValue *p1, BeValue *p2) {
    apply({p1, p2});
}
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3) {
    apply({p1, p2, p3});
}
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3, BeValue *p4) {
    apply({p1, p2, p3, p4});
}
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3, BeValue *p4, BeValue *p5) {
    apply({p1, p2, p3, p4, p5});
}
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3, BeValue *p4, BeValue *p5,
                         BeValue *p6) {
    apply({p1, p2, p3, p4, p5, p6});
}
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3, BeValue *p4, BeValue *p5,
                         BeValue *p6, BeValue *p7) {
    apply({p1, p2, p3, p4, p5, p6, p7});
}
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3, BeValue *p4, BeValue *p5,
                         BeValue *p6, BeValue *p7, BeValue *p8) {
    apply({p1, p2, p3, p4, p5, p6, p7, p8});
}
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3, BeValue *p4, BeValue *p5,
                         BeValue *p6, BeValue *p7, BeValue *p8, BeValue *p9) {
    apply({p1, p2, p3, p4, p5, p6, p7, p8, p9});
}
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3, BeValue *p4, BeValue *p5,
                         BeValue *p6, BeValue *p7, BeValue *p8, BeValue *p9, BeValue *p10) {
    apply({p1, p2, p3, p4, p5, p6, p7, p8, p9, p10});
}
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3, BeValue *p4, BeValue *p5,
                         BeValue *p6, BeValue *p7, BeValue *p8, BeValue *p9, BeValue *p10,
                         BeValue *p11) {
    apply({p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11});
}
void be_container_params(BeValue *p1, BeValue *p2, BeValue *p3, BeValue *p4, BeValue *p5,
                         BeValue *p6, BeValue *p7, BeValue *p8, BeValue *p9, BeValue *p10,
                         BeValue *p11, BeValue *p12) {
    apply({p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12});
}

// Takes the kind and not the value, so freeing the value remains with the caller.
void be_container_error(int kind) {
    // These two are item settings and need no container, so the pending description is kept as
    // well.
    if (kind == BE_JUSTIFICATION || kind == BE_LABEL_PLACEMENT)
        return;
    // Must come before be_yyerror, which stops the script: be_dialog outlives the script, and a
    // leftover name or size would reach the next one's container.
    be_container_reset();
    switch (kind) {
    case BE_STRING:
        be_yyerror("Container string keyword must be preceded by container position keyword "
                   "(above, below, left, or right).");
        break;
    case BE_NUMBER:
        be_yyerror("Container number must be preceded by container size keyword (width_pct, "
                   "width_pixels, height_pct, or height_pixels).");
        break;
    case BE_ITEMS_KEYWORD:
        be_yyerror("Keyword \"item\" must be followed by an item position keyword (horizontal, "
                   "vertical, or newline).");
        break;
    case BE_ITEM_POSITION:
        be_yyerror("Item position keyword (horizontal, vertical, or newline) must be preceded by "
                   "keyword \"items\".");
        break;
    case BE_CONTAINER_POSITION:
        be_yyerror("Container position keyword (above, below, left, or right) must be followed "
                   "by a container name");
        break;
    case BE_CONTAINER_SIZE:
        be_yyerror("Container size keyword (width_pct, width_pixels, height_pct, or "
                   "height_pixels) must be followed by a number.");
        break;
    default:
        be_yyerror("Incorrect container parameter type.");
    }
}

void be_container_reset() {
    // Only the container description is emptied; item position, justification, label placement and
    // the in_ask, in_wizard and in_container flags stay as they are.
    be_dialog.width = be_dialog.height = -1;
    for (char **name : {&be_dialog.container_name, &be_dialog.above, &be_dialog.below,
                        &be_dialog.left, &be_dialog.right}) {
        // The names are owned copies. Setting them to null keeps a second reset from freeing them
        // again.
        safe_free(*name);
        *name = nullptr;
    }
}

void be_item_placed() {
    // Position 2 is newline and is never saved. After an item placed vertically (1), a newline
    // item uses 2 and then the position returns to 1. It returns to what the last item without
    // newline used, or to the initial 1 if there was none.
    if (be_dialog.item_position == 2)
        be_dialog.item_position = be_dialog.saved_item_position;
    else
        be_dialog.saved_item_position = be_dialog.item_position;
}

void be_filechooser_label(BeValue *mode, BeValue *label) {
    if (!label || label->kind != BE_STRING) {
        // Done before the error for the same reason as in be_container_error.
        be_container_reset();
        be_yyerror("Filechooser label must be a string");
        return;
    }
    // Outside an ask dialog and a wizard the item does nothing.
    const bool placed = be_dialog.in_ask || be_dialog.in_wizard;
    // The first argument is the wizard flag: when in_ask and in_wizard are both set, the item
    // counts as one of the ask dialog.
    if (placed && be_filechooser_item_hook)
        be_filechooser_item_hook(!be_dialog.in_ask, label->v.text ? label->v.text : "", mode,
                                 be_dialog);
    // Freed only after the hook has run, since it reads both, and also when the item was not
    // placed.
    be_value_free(mode);
    be_value_free(label);
    // Depends on the dialog and not on the hook, so a newline position is used up even when no
    // hook is installed.
    if (placed)
        be_item_placed();
}
