// The probe's steps for the style and extents dialogs of the annotation editor.
#include "probe_annot_styles.h"
#include "current_window.h"

#include "annot_extent_dialog.h"
#include "annot_line_dialog.h"
#include "annot_point_dialog.h"
#include "annot_state.h"

#include "kestrum/records/config.h"
#include "ksmguig/colors.h"
#include "ksmguig/resources.h"
#include "rovuzu/rovuzu.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <fstream>
#include <iomanip>

namespace {

vdialog *by_word(const std::string &w) {
    if (w == "line" || w == "annot_line_dialog")
        return annot_line_dialog();
    if (w == "point" || w == "annot_point_dialog")
        return annot_point_dialog();
    if (w == "extent" || w == "annot_extent_dialog")
        return annot_extent_state().dialog;
    return nullptr;
}

const char *kind_of(vdialogItem *i) {
    if (dynamic_cast<vtoggle *>(i))
        return "toggle";
    if (dynamic_cast<vbutton *>(i))
        return "button";
    if (dynamic_cast<vtextitem *>(i))
        return "text";
    if (dynamic_cast<vlistview *>(i))
        return "list";
    if (dynamic_cast<voptionmenu *>(i))
        return "menu";
    if (dynamic_cast<vlabel *>(i))
        return "label";
    return "item";
}

void dump(vdialog *d) {
    if (!d) {
        printf("style: none\n");
        return;
    }
    printf("style: %s%s %s\n", vwindowIsOpen(d) ? "open" : "closed",
           vwindowIsIconified(d) ? " iconified" : "", vwindowGetTitle(d));
    for (vdialogItem *i : vdialogGetAllItems(d)) {
        if (!i->tag || dynamic_cast<vcontainer *>(i))
            continue;
        std::string extra;
        const char *text = nullptr;
        if (auto *t = dynamic_cast<vtoggle *>(i))
            extra = vtoggleGetValue(t) ? " on" : " off";
        if (auto *t = dynamic_cast<vtextitem *>(i)) {
            text = vtextitemGetText(t);
            extra += t->editable && !t->isStatic ? " editable" : " static";
        } else if (auto *l = dynamic_cast<vlistview *>(i)) {
            extra += " rows " + std::to_string(vlistviewGetRowCount(l)) + " row " +
                     std::to_string(vlistviewGetSelectedRow(l));
        } else if (auto *m = dynamic_cast<voptionmenu *>(i)) {
            extra += " entry " + std::to_string(voptionmenuGetSelection(m));
            text = voptionmenuGetSelectionTitle(m);
        } else {
            text = vdialogItemGetTitle(i);
        }
        printf("style: %s %s %s%s '%s'\n", i->tag, kind_of(i),
               vdialogItemIsEnabled(i) ? "enabled" : "disabled", extra.c_str(), text ? text : "");
    }
}

int type_word(const std::string &w) {
    static const char *const names[] = {"poly",    "box",   "oval",    "text",
                                        "polygon", "group", "symbol",  "icon",
                                        "point",   "vtext", "map-box", "map-polygon"};
    for (int i = 0; i < 12; i++)
        if (w == names[i])
            return i;
    return -1;
}

} // namespace

vdialog *annot_styles_probe_dialog(const std::string &name) {
    return by_word(name);
}

vdialogItem *annot_styles_probe_item(const std::string &name) {
    for (const char *w : {"line", "point", "extent"})
        if (vdialog *d = by_word(w))
            if (vdialogItem *i = g_item_recurse_plus(d, name.c_str(), __FILE__, __LINE__))
                return i;
    return nullptr;
}

bool annot_styles_probe_step(const std::string &step, std::istringstream &words) {
    if (step == "annot-style-open") {
        std::string which, type, none;
        words >> which >> type >> none;
        AnnotDataStruct *s = annot_current();
        const int t = type_word(type);
        VectorObject *o = none == "none" || type == "none" || !s ? nullptr : s->current_object;
        if (which == "line") {
            annot_line_dialog_show(s, o, t, 1);
        } else if (which == "point") {
            printf("annot-style-open: %d\n", annot_point_dialog_show(s, o, t, 1));
        } else if (which == "extent") {
            annot_extent_dialog_open(current_dest);
        }
        veventProcessFor(50);
        return true;
    }
    if (step == "annot-style-dump") {
        std::string which;
        words >> which;
        dump(by_word(which));
        return true;
    }
    if (step == "annot-style-enable") {
        std::string which;
        int on = 0;
        words >> which >> on;
        if (which == "line")
            annot_line_dialog_enable(on);
        else if (which == "point")
            annot_point_dialog_enable(on);
        return true;
    }
    if (step == "annot-list") {
        std::string name;
        int row = 0;
        words >> name >> row;
        vdialogItem *i = annot_styles_probe_item(name);
        if (auto *l = dynamic_cast<vlistview *>(i)) {
            vlistviewClearSelection(l);
            vlistviewSelectRow(l, row, 1);
            vdialogItemNotifyCode(l, nullptr, vnotifySELECT);
            vcommandIssueNamed(l, l->tag);
        } else if (auto *m = dynamic_cast<voptionmenu *>(i)) {
            voptionmenuSetSelection(m, row);
            vdialogItemNotifyCode(m, nullptr, vnotifyVALUE);
            vcommandIssueNamed(m, m->tag);
        } else {
            printf("annot-list: no list %s\n", name.c_str());
        }
        return true;
    }
    if (step == "annot-colour") {
        int c[3] = {0, 0, 0};
        words >> c[0] >> c[1] >> c[2];
        vcolorSpec spec;
        vcolorSetSpecRGB(&spec, static_cast<unsigned short>(c[0]),
                         static_cast<unsigned short>(c[1]), static_cast<unsigned short>(c[2]));
        vcolorchsr *chooser = g_color_chooser_get();
        printf("annot-colour: %s\n", chooser && vwindowIsOpen(chooser) ? "chosen" : "no chooser");
        if (chooser && vwindowIsOpen(chooser))
            vcolorchsrChoose(chooser, &spec);
        return true;
    }
    if (step == "annot-items") {
        std::string which, path;
        words >> which >> std::quoted(path);
        vdialog *d = by_word(which);
        veventProcessFor(100);
        vimage *shot = d ? vwindowCreateSnapshot(d) : nullptr;
        if (!shot) {
            printf("annot-items: no picture\n");
            return true;
        }
        const int w = vimageGetWidth(shot), h = vimageGetHeight(shot);
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        for (int y = h - 1; y >= 0; --y)
            for (int x = 0; x < w; ++x) {
                unsigned char rgb[3];
                vimageGetPixel(shot, x, y, &rgb[0], &rgb[1], &rgb[2]);
                out.write(reinterpret_cast<const char *>(rgb), 3);
            }
        vimageDestroy(shot);
        printf("annot-items: %d %d\n", w, h);
        for (vdialogItem *i : vdialogGetAllItems(d)) {
            if (!i->tag)
                continue;
            const vrect r = vdialogItemGetDialogRect(i);
            printf("item: %s %d %d %d %d\n", i->tag, r.x, h - r.y - r.h, r.w, r.h);
        }
        return true;
    }
    if (step == "pattern-rows" || step == "pen-dashes") {
        AnnotDataStruct *s = annot_current();
        if (!s) {
            printf("%s: no annotation\n", step.c_str());
            return true;
        }
        if (step == "pattern-rows") {
            for (size_t n = 0; n < s->patterns.size(); n++) {
                printf("pattern: %zu", n);
                for (unsigned char r : s->patterns[n].rows)
                    printf(" %u", r);
                printf("\n");
            }
        } else {
            for (size_t n = 0; n < s->pens.size(); n++) {
                printf("pen: %zu %d", n, s->pens[n].count);
                for (float d : s->pens[n].lengths)
                    printf(" %g", static_cast<double>(d));
                printf("\n");
            }
        }
        return true;
    }
    if (step == "annot-window-state") {
        std::string which;
        int state = 0;
        words >> which >> state;
        if (vdialog *d = by_word(which); d && d->notify) {
            vevent e;
            e.type = veventWINDOW_STATE;
            e.state = state;
            e.target = d;
            d->notify(d, &e);
        }
        return true;
    }
    if (step == "annot-config") {
        std::string path;
        std::getline(words >> std::ws, path); // the rest of the line: it may hold blanks
        KSMConfig *c = nullptr;
        const int r = eg_config(&c, path.c_str());
        if (c) {
            if (p_current_config)
                ef_config(p_current_config);
            p_current_config = c;
        }
        printf("annot-config: %d\n", r);
        annot_extent_units_update();
        return true;
    }
    if (step == "annot-focus") {
        std::string which;
        words >> which;
        vdialog *d = by_word(which);
        if (d)
            vwindowRaise(d);
        veventProcessFor(50);
        printf("annot-focus: %s\n", d && vwindowGetFocusWindow() == d ? "yes" : "no");
        return true;
    }
    return false;
}
