// The layer chooser of annotation: attaches to the window's current layer.
#include "annot_state.h"

void annot_open_dialog_show(Algorithm *) {
    annot_open_on_layer();
}
