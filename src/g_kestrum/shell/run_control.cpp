// Run control: re-running and stopping the current window's processing, and the dynamic compilation
// switch read from the preferences at start-up.
#include "run_control.h"
#include "current_window.h"

#include "canvas.h"
#include "later.h"
#include "preferences.h"
#include "records.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "ksmguig/notices.h"

void refresh_cb(vobject *) {
    if (current_dest && current_dest->canvas)
        canvas_update_algorithm(current_dest->canvas);
}

void stop_cb(vobject *) {
    if (!current_dest || !current_dest->canvas) {
        KSS_setup_error(KSS_ERR_NO_WINDOW);
        g_pop_warning(nullptr, "%s", KSS_error_text());
        return;
    }
    canvas_stop_processing(current_dest->canvas);
}

void processing_init() {
    set_dynamic_compilation_flag(pref_use_dynamic_compilation() ? 1 : 0);
}
