// The GUI side of the raster translator plug-ins: the common save-as dialog opened with a
// plug-in's block, the plug-ins' dialog resources, and the modal run of their options dialogs.

#include "translator_dialogs/translator_dialogs.h"

#include "raster_translators/translator_common.h"

#include "ksmguig/icons.h"
#include "ksmguig/resources.h"
#include "ksmguig/saveas.h"
#include "rovuzu/rovuzu.h"

#include <map>
#include <string>
#include <vector>

namespace raster_translators {

int open_saveas(const SaveAsMode *modes, int32_t cell_types) {
    // The dialog keeps the list it is given: each plug-in's list is copied once and kept for the
    // process (GUI thread only).
    static std::map<const SaveAsMode *, std::vector<g_saveas_mode>> lists;
    auto it = lists.find(modes);
    if (it == lists.end()) {
        std::vector<g_saveas_mode> list;
        for (const SaveAsMode *m = modes; m != nullptr && m->name != nullptr; ++m)
            list.push_back({m->identifier, m->name});
        list.push_back({0, nullptr});
        it = lists.emplace(modes, std::move(list)).first;
    }
    g_saveas_state state{255, it->second.data(), cell_types, 0.0f, 10000, 10000, 96, 96};
    g_saveas_gui_open(&state);
    return 0;
}

} // namespace raster_translators

namespace translator_dialogs {

int intern_names(const char *const *names, size_t count) {
    for (size_t k = 0; k < count; ++k)
        vnameInternGlobal(names[k]);
    return 0;
}

bool register_dialogs(const char *bundle, int (*intern)()) {
    static std::map<std::string, bool> done; // GUI thread only
    auto it = done.find(bundle);
    if (it == done.end()) {
        g_ksmguig_init();
        intern();
        const bool ok = g_register_vr_resource(bundle, vresourceGetCompiledIn(bundle)) == 0;
        it = done.emplace(bundle, ok).first;
    }
    return it->second;
}

namespace {
bool closed(void *dialog) {
    return !vwindowIsOpen(static_cast<vdialog *>(dialog));
}
} // namespace

void run_modal(vdialog *dialog) {
    vwindowSetModal(dialog, 1);
    if (vwindow *focus = vwindowGetFocusWindow()) {
        vwindowSetLeader(dialog, focus);
        vwindowPlace(dialog, focus, vrectPLACE_CENTER, vrectPLACE_CENTER);
    }
    vdialogOpen(dialog);
    g_set_title_icon(dialog);
    while (vwindowIsOpen(dialog))
        veventProcessFor(1000, closed, dialog);
    vdialogSetData(dialog, nullptr);
    vdialogDestroy(dialog);
}

} // namespace translator_dialogs
