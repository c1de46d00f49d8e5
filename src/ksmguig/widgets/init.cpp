// Library initialisation: the library's standard classes are registered with the toolkit so
// that dialogs in resource files can name them, its resource names are interned and the shared
// file chooser is made.
#include "ksmguig/dialog_utils.h"
#include "ksmguig/icons.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"
#include "ksmguig/widgets.h"

namespace {
int g_initialised = 0;                   // GUI thread only
void (*g_make_file_chooser)() = nullptr; // set as the library is loaded
} // namespace

void ksmguig::set_file_chooser_maker(void (*make)()) {
    g_make_file_chooser = make;
}

int g_ksmguig_init() {
    if (g_initialised)
        return 1;
    g_autoReposGetClass();
    g_vdialogGetDefaultClass();
    g_select_buttonGetDefaultClass();
    g_opmenu_init();
    g_scont_init();
    g_intern_resource_names();
    init_slider_button_updown_class();
    g_make_file_chooser();
    g_initialised = 1;
    return 1;
}
