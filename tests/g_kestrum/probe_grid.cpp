/*
 * Drives the gridding wizard from scripted steps and prints its state for comparison.
 * grid_probe_step finds a widget, sets or presses it, and then calls settle, so that the effects
 * have arrived before the next step runs. grid-state goes through state, which only reads: it
 * walks the project's layers, their inputs and the data sources. The wizard's shared state comes
 * from grid_wizard(), and grid_probe_item decides which open window an item name refers to.
 */
#include "probe_grid.h"

#include "gridwizard.h"

#include "kestrum/rectify/gridding.h"
#include "kestrum/rectify/gridproject.h"
#include "ksmguig/progress.h"
#include "ksmguig/resources.h"
#include "rovuzu/rovuzu.h"

#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace rovuzu {
void run_ready(bool budget);
}

namespace {

// Runs the event loop and the posted client events for a while: the steps run inside a client
// event, whose loop runs no other posted event.
void settle(int ms = 400) {
    // Runs for the full time even when nothing is pending. Each round gives the event loop 20 ms
    // and then runs the posted client events, so the default is at most about twenty rounds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        veventProcessFor(20);
        rovuzu::run_ready(false);
    }
}

std::string spec_value(KSMProjectgridlayerinputinfo *s, const char *label) {
    // The lookup allocates the value and the caller owns it, so it is copied into the result and
    // then freed; freeing null does nothing. A null input, a failed lookup and a label without a
    // value all give an empty string.
    char *value = nullptr;
    std::string out;
    if (s && KSMgrid_get_value_from_label(s->DataSourceSpecification, label, &value) == 0 && value)
        out = value;
    free(value);
    return out;
}

void print_extents(const char *what, const Extents *e) {
    if (e)
        printf("%s: %.17g %.17g %.17g %.17g\n", what, e->TopLeftCorner.x, e->TopLeftCorner.y,
               e->BottomRightCorner.x, e->BottomRightCorner.y);
    else
        printf("%s: none\n", what);
}

void state() {
    grid_wizard_state &w = grid_wizard();
    vdialog *dialog = grid_wizard_dialog();
    // Returns null without a dialog, so the lines below print their fallback instead of needing
    // the wizard.
    auto button = [dialog](const char *name) {
        return dialog ? g_item_plus(dialog, name, __FILE__, __LINE__) : nullptr;
    };
    vdialogItem *next = button("next"), *back = button("back"), *save = button("save");
    printf("title: %s\n", dialog ? vwindowGetTitle(dialog) : "");
    vnotebook *notebook = grid_wizard_notebook();
    vnotebookPage *page = notebook ? vnotebookGetCurrentPage(notebook) : nullptr;
    printf("page: %s\n", page ? vdialogItemGetTitle(page) : "");
    printf("next: %s\n", next ? vdialogItemGetTitle(next) : "");
    printf("back: %s\n", back && vdialogItemIsEnabled(back) ? "enabled" : "disabled");
    // Prints "shown" only for a button both visible and enabled; a visible but disabled one reads
    // as "hidden".
    printf("save: %s\n",
           save && vdialogItemIsShown(save) && vdialogItemIsEnabled(save) ? "shown" : "hidden");
    printf("modified: %d\n", w.modified ? 1 : 0);
    printf("project-file: %s\n", w.project_file ? w.project_file : "");
    if (KSMProjectgridinfo *g = w.grid) {
        printf("output: %s\n", g->output ? g->output : "");
        printf("cell: %.17g %.17g\n", g->cellinfo.Xdimension, g->cellinfo.Ydimension);
        printf("celltype: %d\n", g->cell_type);
        printf("null: %.17g\n", g->null_cell_value);
        if (g->coordspace)
            printf("cspace: %s|%s|%d\n", g->coordspace->datum ? g->coordspace->datum : "",
                   g->coordspace->projection ? g->coordspace->projection : "",
                   g->coordspace->coordinate_type);
        else
            printf("cspace: none\n");
        print_extents("extents", g->output_extents);
        print_extents("input-extents", g->input_extents);
        // The stored pointer may stand anywhere in the doubly linked list, so it is wound back to
        // the head first. Walking forward from it directly could miss earlier bands.
        KSMProjectgridlayerinfo *b = g->layers;
        while (b && b->prev)
            b = b->prev;
        // Collected because the bands are gone through twice: all band lines come first, then all
        // minc lines in the same order.
        std::vector<KSMProjectgridlayerinfo *> bands;
        for (; b; b = b->next)
            bands.push_back(b);
        for (KSMProjectgridlayerinfo *band : bands) {
            std::string files;
            // Wound back to its head like the layers. The file names are joined with ";", so
            // inputs a and b print as "a;b".
            KSMProjectgridlayerinputinfo *s = band->inputs;
            while (s && s->prev)
                s = s->prev;
            for (; s; s = s->next)
                files += (files.empty() ? "" : ";") + spec_value(s, "file=");
            printf("band: %s|%d|%s\n", band->band ? band->band : "", band->interpolation,
                   files.c_str());
        }
        for (KSMProjectgridlayerinfo *band : bands)
            printf("minc: %.17g %.17g %.17g %.17g %d %.17g\n", band->interior_tension,
                   band->boundary_tension, band->convergence, band->over_relaxation,
                   band->iterations, band->aspect_ratio);
    }
    // These sources belong to the wizard and not to the project, so they are listed even when no
    // project exists.
    KSMProjectgridlayerinputinfo *s = w.data_sources;
    while (s && s->prev)
        s = s->prev;
    for (; s; s = s->next)
        printf("source: %s|%s\n", spec_value(s, "file=").c_str(),
               s->description ? s->description : "");
    // A value of -1 stands for no running job, which is also what grid-wait waits for.
    printf("job: %d\n", w.grid_job_pid);
    const char *temp = grid_run_temp_project();
    printf("temp-project: %s\n", temp && *temp ? temp : "none");
    printf("wizard: %s\n", dialog && vwindowIsOpen(dialog) ? "open" : "closed");
    // The status window's messages, line feeds as \n.
    vdialog *progress = grid_progress_window();
    // The window's data is an untyped pointer; the cast holds only as long as the progress window
    // stores a g_progress_info there.
    auto *info = progress ? static_cast<g_progress_info *>(vdialogGetData(progress)) : nullptr;
    std::string text = info && info->text ? vtextitemGetText(info->text) : "";
    std::string escaped;
    // Each line feed becomes a backslash and an n, which keeps the whole message on one output
    // line.
    for (char c : text)
        escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    printf("progress: %s\n", escaped.c_str());
}

} // namespace

vdialog *grid_probe_dialog(const std::string &name) {
    // Tags are interned names, so the text is interned as well and the two compare directly. A
    // dialog is returned whether or not it is open.
    const vname tag = vnameInternGlobal(name.c_str());
    for (vdialog *d : grid_wizard_secondary_dialogs())
        if (d && vobjectGetTag(d) == tag)
            return d;
    if (name == "grid_wizard_dialog")
        return grid_wizard_dialog();
    if (name == "grid_progress")
        return grid_progress_window();
    return nullptr;
}

// Only open windows are searched: the secondary dialogs, then the progress window, then the wizard
// itself. An item name used in several of them therefore means the one in the secondary dialog.
vdialogItem *grid_probe_item(const std::string &name) {
    for (vdialog *d : grid_wizard_secondary_dialogs())
        if (d && vwindowIsOpen(d))
            if (vdialogItem *item = g_item_recurse_plus(d, name.c_str(), __FILE__, __LINE__))
                return item;
    if (vdialog *p = grid_progress_window(); p && vwindowIsOpen(p))
        if (vdialogItem *item = g_item_recurse_plus(p, name.c_str(), __FILE__, __LINE__))
            return item;
    vdialog *w = grid_wizard_dialog();
    if (w && vwindowIsOpen(w))
        return g_item_recurse_plus(w, name.c_str(), __FILE__, __LINE__);
    return nullptr;
}

bool grid_probe_step(const std::string &step, std::istringstream &words) {
    grid_wizard_state &w = grid_wizard();
    if (step == "grid-button") {
        std::string name;
        words >> name;
        vdialog *d = grid_wizard_dialog();
        // Looks in the wizard's own dialog only, so a button of the same name in a secondary
        // dialog is not pressed.
        auto *b =
            d ? dynamic_cast<vbutton *>(g_item_plus(d, name.c_str(), __FILE__, __LINE__)) : nullptr;
        if (b)
            vbuttonPress(b);
        else
            printf("no button %s\n", name.c_str());
        settle();
    } else if (step == "grid-tab") {
        int n = 0;
        words >> n;
        vnotebook *notebook = grid_wizard_notebook();
        // Tabs count from 1, so a missing number, which leaves 0, is refused.
        if (notebook && n >= 1 && n <= vnotebookGetPageCount(notebook))
            vnotebookSetCurrentPage(notebook, vnotebookGetPageAt(notebook, n - 1));
        else
            printf("no tab %d\n", n);
        settle();
    } else if (step == "grid-wait") {
        double seconds = 0;
        words >> seconds;
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<long>(seconds * 1000));
        // The job number is read afresh through the reference in each round, and settle lets the
        // callbacks that reset it run. With "grid-wait 30" the step ends after about 31.5 seconds
        // at the latest, counting the closing wait.
        while (w.grid_job_pid != -1 && std::chrono::steady_clock::now() < end)
            settle(20);
        // The channel reports the end at a later poll, after up to a second's wait.
        settle(1500);
    } else if (step == "grid-field") {
        // Typed into a field of the wizard's windows while its window has the input focus, as
        // the forced-number fields and the file fields require.
        std::string name, text;
        words >> name;
        std::getline(words >> std::ws, text);
        auto *t = dynamic_cast<vtextitem *>(grid_probe_item(name));
        if (!t) {
            printf("no field %s\n", name.c_str());
            // Still true, because the step is known even though its field was not found.
            return true;
        }
        const char *title = t->dialog ? vwindowGetTitle(t->dialog) : "";
        // The Qt window is found by its title, so each visible top-level window with the same
        // title is activated.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == QString::fromUtf8(title)) {
                top->activateWindow();
                // activateWindow only asks the window system, which may refuse or delay; this call
                // sets the active window within Qt itself.
                QApplication::setActiveWindow(top);
            }
        // Lets the focus change take effect before the text is set.
        settle(100);
        // The text goes in before the two notices, so the commit handler reads the new value;
        // focus is reported before the commit, in the order a user's typing would cause.
        vtextitemSetText(t, text.c_str());
        vdialogItemNotifyCode(t, nullptr, vnotifyFOCUS_GAINED);
        vdialogItemNotifyCode(t, nullptr, vnotifyCOMMIT);
        settle();
    } else if (step == "grid-menu") {
        // An option menu of the wizard's windows set to an entry as the user chooses it.
        std::string name;
        int index = 0;
        words >> name >> index;
        if (auto *m = dynamic_cast<voptionmenu *>(grid_probe_item(name))) {
            // Selected before the notify, which does not carry the index.
            voptionmenuSetSelection(m, index);
            vdialogItemNotifyCode(m, nullptr, vnotifyVALUE);
        } else {
            printf("no menu %s\n", name.c_str());
        }
        settle();
    } else if (step == "grid-state") {
        // Needs no settle, since it changes nothing.
        state();
    } else {
        return false;
    }
    return true;
}
