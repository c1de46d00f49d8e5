// The probe's steps for the algorithm window (see probe_alg.h).
#include "probe_alg.h"

#include "alg_window.h"
#include "algtree.h"
#include "algtree_drag.h"
#include "algtree_interaction.h"
#include "layer_type_buttons.h"
#include "menus.h"
#include "records.h"

#include "kestrum/platform/error.h"
#include "kestrum/records/algorithm.h"
#include "ksmguig/resources.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

Algorithm *alg() {
    return current_dest ? current_dest->algorithm : nullptr;
}

const char *on(bool b) {
    return b ? "on" : "off";
}

vdialogItem *window_item(const char *name) {
    vdialog *w = alg_window_dialog();
    return w ? g_item_recurse_plus(w, name, __FILE__, __LINE__) : nullptr;
}

void print_tree() {
    vlistview *view = algtree_view();
    AlgTreeList *list = algtree_view_list(view);
    if (!list) {
        printf("tree: none\n");
        return;
    }
    Algorithm *a = alg();
    printf("tree-height: %d\n", vlistviewGetRowHeight(view));
    for (int i = 0; i < static_cast<int>(list->rows.size()); i++) {
        const AlgTreeRow *r = list->rows[i];
        const std::string label = algtree_row_label(r);
        const bool arrow = !r->is_surface && a && r->layer == a->current_layer;
        const bool off =
            r->is_surface ? r->surface && r->surface->TurnedOff : r->layer && r->layer->TurnedOff;
        printf("tree: %d %s %s%s%s%s%s%s\n", i, r->is_surface ? "S" : "L", label.c_str(),
               arrow ? " [arrow]" : "", vlistviewIsRowSelected(view, i) ? " [selected]" : "",
               off ? " [off]" : "", r->last_in_group ? " [last]" : "",
               !r->is_surface && r->layer && r->layer->diagram_flag ? " [mark]" : "");
    }
    if (auto *feather = dynamic_cast<vtoggle *>(window_item("feather_toggle")))
        printf("mosaic: %s %s\n", on(vtoggleGetValue(feather)),
               vdialogItemIsEnabled(feather) ? "enabled" : "disabled");
    if (auto *nb = dynamic_cast<vnotebook *>(window_item("overlays_notebook"))) {
        printf("pages:");
        for (int i = 0; i < vnotebookGetPageCount(nb); i++)
            printf(" %s", vobjectGetTag(vnotebookGetPageAt(nb, i)));
        printf("\n");
    }
}

bool write_ppm(vimage *img, const char *path) {
    FILE *f = fopen(path, "wb");
    if (!f)
        return false;
    const int w = vimageGetWidth(img), h = vimageGetHeight(img);
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    for (int y = h - 1; y >= 0; y--) {
        for (int x = 0; x < w; x++)
            vimageGetPixel(img, x, y, &row[x * 3], &row[x * 3 + 1], &row[x * 3 + 2]);
        fwrite(row.data(), 1, row.size(), f);
    }
    return fclose(f) == 0;
}

void print_view_menus() {
    auto *option = dynamic_cast<voptionmenu *>(window_item("view_mode"));
    vmenu *m = option ? voptionmenuGetMenu(option) : nullptr;
    for (int i = 0; m && i < vmenuGetItemCount(m); i++) {
        vmenuItem *e = vmenuGetItemAt(m, i);
        printf("viewmode: %s %s %s%s\n", e->title.c_str(), e->enabled ? "enabled" : "disabled",
               on(e->on), option && voptionmenuGetSelection(option) == i ? " [selected]" : "");
    }
    vmenu *view = menus_find("view_menu");
    for (int i = 0; view && i < vmenuGetItemCount(view); i++) {
        vmenuItem *e = vmenuGetItemAt(view, i);
        if (e->toggle)
            printf("viewmenu: %s %s %s\n", e->title.c_str(), e->enabled ? "enabled" : "disabled",
                   on(e->on));
    }
    if (Algorithm *a = alg())
        printf("view: mode %d page %d\n", a->ViewMode, a->PageViewMode);
}

vdialog *buttons_dialog = nullptr;

void type_buttons(std::istringstream &words) {
    if (!buttons_dialog) {
        buttons_dialog = vdialogCreate();
        for (int i = 0; i < kLayerTypeButtonCount; i++) {
            vbutton *b = vbuttonCreate();
            vobjectSetTag(b, vnameInternGlobal(layer_type_button_name(i)));
            vdialogAppendItem(buttons_dialog, b);
        }
        layer_type_buttons_attach(buttons_dialog);
    }
    std::string what, name;
    words >> what >> name;
    if (what == "press")
        if (auto *b = dynamic_cast<vbutton *>(
                g_item_plus(buttons_dialog, name.c_str(), __FILE__, __LINE__)))
            vbuttonPress(b);
    printf("buttons:");
    for (int i = 0; i < kLayerTypeButtonCount; i++) {
        vdialogItem *b = g_item_plus(buttons_dialog, layer_type_button_name(i), __FILE__, __LINE__);
        if (b && vdialogItemIsShown(b) && vdialogItemIsEnabled(b))
            printf(" %s", layer_type_button_name(i));
    }
    printf("\n");
}

void current() {
    Algorithm *a = alg();
    if (!a) {
        printf("current: none\n");
        return;
    }
    printf("current: surface %d layer %s\n", surface_index_in_alg(a, a->current_surface),
           a->current_layer && a->current_layer->Description ? a->current_layer->Description
                                                             : "(none)");
}

int answer = 1;

void ask(vwindow *, const char *text, g_answer_func callback, void *data) {
    std::string t;
    for (const char *p = text; *p; ++p)
        t += *p == '\n' ? std::string("\\n") : std::string(1, *p);
    printf("question: %s\n", t.c_str());
    callback(answer, data);
}

// Selects rows as clicks would: the first is made current, the others join the selection.
void select_rows(std::istringstream &words) {
    vlistview *view = algtree_view();
    AlgTreeList *list = algtree_view_list(view);
    if (!list)
        return;
    vlistviewClearSelection(view);
    int row = 0;
    bool first = true;
    while (words >> row) {
        if (row < 0 || row >= static_cast<int>(list->rows.size()))
            continue;
        if (first)
            algtree_make_row_current(view, list->rows[row]);
        list = algtree_view_list(view);
        vlistviewSelectRow(view, row, 1);
        vdialogItemNotifyCode(view, nullptr, vnotifySELECT);
        first = false;
    }
}

} // namespace

bool alg_probe_step(const std::string &step, std::istringstream &words) {
    if (step == "alg-tree") {
        print_tree();
    } else if (step == "alg-tree-dump") {
        std::string path;
        words >> path;
        vlistview *view = algtree_view();
        AlgTreeList *list = algtree_view_list(view);
        vimage *img = list ? algtree_paint(list, vlistviewGetRowHeight(view), alg()) : nullptr;
        printf("tree-dump: %s\n", img && write_ppm(img, path.c_str()) ? "written" : "failed");
        if (img)
            vimageDestroy(img);
    } else if (step == "alg-viewmode") {
        std::string title;
        std::getline(words >> std::ws, title);
        auto *option = dynamic_cast<voptionmenu *>(window_item("view_mode"));
        vmenu *m = option ? voptionmenuGetMenu(option) : nullptr;
        for (int i = 0; !title.empty() && m && i < vmenuGetItemCount(m); i++)
            if (vmenuGetItemAt(m, i)->title == title) {
                voptionmenuSetSelection(option, i);
                vdialogItemNotifyCode(option, nullptr, vnotifyVALUE);
            }
        // The switch is posted as a client event: steps run inside one, so run it here.
        veventProcessFor(150);
        veventFlushProcessing();
        print_view_menus();
    } else if (step == "type-buttons") {
        type_buttons(words);
        current();
    } else if (step == "current") {
        current();
    } else if (step == "alg-write") {
        std::string path;
        std::getline(words >> std::ws, path);
        printf("alg-write: %d\n", alg() ? ep_algorithm(alg(), path.c_str()) : -1);
    } else if (step == "alg-rw") {
        std::string in, out;
        words >> in >> out;
        Algorithm *a = nullptr;
        int rc = eg_algorithm(&a, in.c_str());
        if (rc == 0)
            rc = ep_algorithm(a, out.c_str());
        if (a)
            ef_algorithm(a);
        printf("alg-rw: %d%s%s\n", rc, rc ? " " : "", rc ? KSS_error_text() : "");
    } else if (step == "alg-menu") {
        std::string name;
        words >> name;
        auto *option = dynamic_cast<voptionmenu *>(window_item(name.c_str()));
        vmenu *m = option ? voptionmenuGetMenu(option) : nullptr;
        for (int i = 0; m && i < vmenuGetItemCount(m); i++)
            printf("menu: %s\n", vmenuGetItemAt(m, i)->title.c_str());
        printf("menu-title: %s\n", option ? vdialogItemGetTitle(option) : "(no item)");
    } else if (step == "alg-select") {
        select_rows(words);
        print_tree();
    } else if (step == "alg-expand") {
        int row = 0;
        words >> row;
        algtree_toggle_expanded(algtree_view(), row);
        print_tree();
    } else if (step == "alg-cmd") {
        std::string name;
        words >> name;
        if (vdialog *w = alg_window_dialog())
            vcommandIssueNamed(w, vnameInternGlobal(name.c_str()));
        veventProcessFor(50);
        veventFlushProcessing();
    } else if (step == "alg-drop") {
        int from = 0, to = 0;
        std::string half, reply;
        words >> from >> to >> half >> reply;
        answer = reply == "no" ? 0 : 1;
        algtree_ask = &ask;
        AlgTreeList *list = algtree_view_list(algtree_view());
        const int n = list ? static_cast<int>(list->rows.size()) : 0;
        if (from >= 0 && from < n && to >= 0 && to < n)
            algtree_drop_row(list->rows[from], list->rows[to], half == "upper");
        print_tree();
    } else if (step == "annotating") {
        std::string state;
        words >> state;
        if (Algorithm *a = alg(); a && a->current_layer)
            a->current_layer->BeingAnnotated = state == "on";
    } else {
        return false;
    }
    return true;
}
