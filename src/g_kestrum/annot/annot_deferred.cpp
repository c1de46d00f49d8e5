// What the tool palette starts that the editor does not do yet (annot_deferred.h).
#include "annot_deferred.h"

#include "annot_entry.h"
#include "annot_items.h"
#include "annot_palette.h"
#include "later.h"
#include "notify.h"

#include "kestrum/vector/vector_object.h"

#include <algorithm>

void annot_save_as_dialog_open(int) {
    not_yet_implemented();
}

void annot_text_dialog_show(AnnotDataStruct *, VectorObject *, int, int) {}

void annot_text_dialogs_close() {}
void annot_save_dialog_enable(int) {}
void annot_text_dialog_enable(int) {}
