// The probe's steps for the text style and save-as windows.
#include "probe_textdlg.h"

#include "annot_items.h"
#include "annot_palette.h"
#include "annot_save_dialog.h"
#include "annot_state.h"
#include "annot_text.h"
#include "annot_text_dialog.h"
#include "records.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/resources.h"
#include "rovuzu/rovuzu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rovuzu {
void run_ready(bool budget);
void item_changed(vdialogItem *item, int code);
} // namespace rovuzu

namespace {

const char *const kTextItems[] = {"text_contents",   "text_font_name",   "text_font_chooser",
                                  "text_size",       "text_height_list", "text_angle",
                                  "text_angle_list", "text_just",        "text_page_relative",
                                  "text_fixed_text", "text_type",        "text_default_colour",
                                  "text_colour",     "text_colour_text"};

std::string unescape(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            i++;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string escape(const char *s) {
    std::string out;
    for (const char *p = s ? s : ""; *p; ++p)
        out += *p == '\n' ? std::string("\\n") : std::string(1, *p);
    return out;
}

// Runs the kit's queued events (the extended dialogs open from there) until the window is open.
void wait_open(vdialog *d) {
    for (int i = 0; i < 50 && d && !vwindowIsOpen(d); ++i) {
        veventProcessFor(10);
        rovuzu::run_ready(false);
    }
}

// The window takes the keyboard focus.
bool focus(vdialog *d) {
    wait_open(d);
    vwindowRaise(d);
    vwindowFlushRequests();
    for (int i = 0; i < 5; ++i)
        veventProcessFor(20);
    return vwindowGetFocusWindow() == d;
}

void dump_item(vdialog *d, const char *name, const char *prefix) {
    vdialogItem *i = g_item_recurse_plus(d, name, __FILE__, __LINE__);
    if (!i) {
        printf("%s: %s missing\n", prefix, name);
        return;
    }
    std::string line = std::string(prefix) + ": " + name + " " +
                       (vdialogItemIsEnabled(i) ? "enabled" : "disabled");
    if (auto *t = dynamic_cast<vtoggle *>(i))
        line += vtoggleGetValue(t) ? " on" : " off";
    std::string shown;
    if (auto *t = dynamic_cast<vtextitem *>(i)) {
        shown = vtextitemGetText(t);
        if (!t->editable)
            line += " read-only";
    } else if (auto *m = dynamic_cast<voptionmenu *>(i)) {
        line += " entry " + std::to_string(voptionmenuGetSelection(m));
        const char *title = voptionmenuGetSelectionTitle(m);
        shown = title ? title : "";
    } else if (!dynamic_cast<vtoggle *>(i) && !dynamic_cast<vbutton *>(i)) {
        shown = vdialogItemGetTitle(i);
    }
    printf("%s '%s'\n", line.c_str(), escape(shown.c_str()).c_str());
}

void print_object(AnnotDataStruct *s, int index) {
    if (!s || !s->domain || index < 0 || index >= vdomainGetObjectCount(s->domain)) {
        printf("text-object: none\n");
        return;
    }
    auto *data = static_cast<AnnotItemData *>(vdomainGetObjectAt(s->domain, index)->data);
    VectorObject *o = data ? data->object : nullptr;
    if (!o) {
        printf("text-object: none\n");
        return;
    }
    if (o->type != VOBJ_TEXT && o->type != VOBJ_VTEXT) {
        const int16_t *c = o->type == VOBJ_OVAL    ? o->oval.clr
                           : o->type == VOBJ_POINT ? o->point.clr
                                                   : o->poly.clr;
        printf("text-object: type %d colour %d %d %d page %d\n", o->type, c[0], c[1], c[2],
               o->page_flag);
        return;
    }
    double points = 0;
    annot_text_get_size(s, o, &points);
    std::string lines;
    for (const TextLine *l = o->text.first_line; l; l = l->next)
        lines += (l == o->text.first_line ? "" : "|") + std::string(l->text);
    printf("text-object: type %d size %.4f rotation %.4f just %d font '%s' colour %d %d %d page "
           "%d lines '%s'\n",
           o->type, points, static_cast<double>(o->text.rotation), o->text.just,
           o->text.font ? o->text.font : "", o->text.clr[0], o->text.clr[1], o->text.clr[2],
           o->page_flag, lines.c_str());
}

void add_text(AnnotDataStruct *s, std::istringstream &words) {
    std::string type, contents;
    double x = 0, y = 0, size = 0;
    words >> type >> x >> y >> size;
    std::getline(words >> std::ws, contents);
    const int ct = s->algorithm ? s->algorithm->coordspace.coordinate_type : CoordSys_RAW;
    VectorObject *o = nullptr;
    if (type == "text")
        vs_text(&o, ct, x, y, size);
    else if (type == "vtext")
        vs_vtext(&o, ct, x, y, size);
    if (!o) {
        printf("textdlg-add: cannot make %s\n", type.c_str());
        return;
    }
    const std::string text = unescape(contents);
    size_t from = 0;
    int line = 0;
    while (true) {
        const size_t end = text.find('\n', from);
        vs_string(o, ct, text.substr(from, end == std::string::npos ? end : end - from).c_str(),
                  line++ ? 1 : 0);
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    v_add_obj(nullptr, s->last, o, &s->last, &s->first);
    printf("textdlg-add: item %d\n", annot_add_object_item(s, o, 1, 1));
}

} // namespace

vdialog *textdlg_probe_dialog(const std::string &name) {
    if (name == "annot_text_dialog")
        return annot_text_dialog();
    if (name == "annot_save_dialog")
        return annot_save_dialog();
    return nullptr;
}

bool textdlg_probe_step(const std::string &step, std::istringstream &words) {
    AnnotDataStruct *s = annot_current();
    if (step == "textdlg-add") {
        if (s)
            add_text(s, words);
        else
            printf("textdlg-add: no annotation\n");
    } else if (step == "textdlg-open") {
        annot_text_dialog_update(s, s ? s->current_object : nullptr);
        wait_open(annot_text_dialog());
    } else if (step == "textdlg-dump") {
        vdialog *d = annot_text_dialog();
        printf("textdlg: %s\n", !d ? "none" : vwindowIsOpen(d) ? "open" : "closed");
        if (!d)
            return true;
        printf("textdlg: applies %d\n", annot_text_dialog_applies());
        for (const char *name : kTextItems)
            dump_item(d, name, "textdlg");
    } else if (step == "textdlg-type") {
        std::string name, text;
        words >> name;
        std::getline(words >> std::ws, text);
        vdialog *d = annot_text_dialog();
        auto *t =
            d ? dynamic_cast<vtextitem *>(g_item_recurse_plus(d, name.c_str(), __FILE__, __LINE__))
              : nullptr;
        if (!t) {
            printf("textdlg-type: no item %s\n", name.c_str());
            return true;
        }
        if (!focus(d))
            printf("textdlg-type: no focus\n");
        vtextitemSetText(t, unescape(text).c_str());
        if (name == "text_contents") {
            vdialogItemNotifyCode(t, nullptr, vnotifyTEXT_CHANGED);
        } else {
            vdialogItemNotifyCode(t, nullptr, vnotifyFOCUS_GAINED);
            vdialogItemNotifyCode(t, nullptr, vnotifyCOMMIT);
        }
        veventProcessFor(20);
    } else if (step == "textdlg-font") {
        std::string name;
        std::getline(words >> std::ws, name);
        annot_text_font_chosen(nullptr, name.c_str(), nullptr);
    } else if (step == "textdlg-choose") {
        std::string name;
        int value = 0;
        words >> name >> value;
        vdialog *d = annot_text_dialog();
        vdialogItem *i = d ? g_item_recurse_plus(d, name.c_str(), __FILE__, __LINE__) : nullptr;
        if (auto *m = dynamic_cast<voptionmenu *>(i))
            voptionmenuSetSelection(m, value);
        else if (auto *t = dynamic_cast<vtoggle *>(i))
            vtoggleSetValue(t, value);
        if (i)
            rovuzu::item_changed(i, vnotifyVALUE);
        else
            printf("textdlg-choose: no item %s\n", name.c_str());
    } else if (step == "textdlg-enable") {
        int flag = 0;
        words >> flag;
        if (s)
            annot_palette_enable(s, flag);
    } else if (step == "textdlg-symbol") {
        // The symbol chooser's Insert with one Latin-1 character code, the caret at the end.
        unsigned code = 0;
        words >> std::hex >> code >> std::dec;
        vdialog *d = annot_text_dialog();
        auto *t = d ? dynamic_cast<vtextitem *>(
                          g_item_recurse_plus(d, "text_contents", __FILE__, __LINE__))
                    : nullptr;
        if (t) {
            const long end = static_cast<long>(strlen(vtextitemGetText(t)));
            vtextitemSetSelection(t, end, end);
        }
        const char symbol[2] = {static_cast<char>(code), 0};
        annot_text_symbol_chosen(nullptr, symbol, nullptr);
    } else if (step == "textdlg-object") {
        int index = -1;
        words >> index;
        print_object(s, index);
    } else if (step == "savedlg-open") {
        annot_save_dialog_open(1);
        wait_open(annot_save_dialog());
    } else if (step == "savedlg-editor") {
        int kind = 0;
        std::string name;
        words >> kind;
        std::getline(words >> std::ws, name);
        if (s) {
            s->kind = kind;
            free(s->file_name);
            s->file_name = name == "-" ? nullptr : strdup(name.c_str());
        }
    } else if (step == "savedlg-dump") {
        vdialog *d = annot_save_dialog();
        printf("savedlg: %s\n", !d ? "none" : vwindowIsOpen(d) ? "open" : "closed");
        if (!d)
            return true;
        for (const char *mode : {"ksvec", "region", "arc"}) {
            const std::string name = std::string("annot_save_mode_") + mode;
            auto *t =
                dynamic_cast<vtoggle *>(g_item_recurse_plus(d, name.c_str(), __FILE__, __LINE__));
            printf("savedlg: mode %s %s %s\n", mode, t && vtoggleGetValue(t) ? "on" : "off",
                   t && vdialogItemIsEnabled(t) ? "enabled" : "disabled");
        }
        auto *ok = g_item_recurse_plus(d, "annot_save_ok", __FILE__, __LINE__);
        printf("savedlg: ok %s\n", ok && vdialogItemIsEnabled(ok) ? "enabled" : "disabled");
        auto *name = dynamic_cast<vtextitem *>(
            g_item_recurse_plus(d, "annot_save_file_name", __FILE__, __LINE__));
        printf("savedlg: name '%s'\n", name ? vtextitemGetText(name) : "");
        if (const char *p = annot_save_dialog_pending_name())
            printf("savedlg: pending '%s'\n", p);
        else
            printf("savedlg: pending none\n");
    } else {
        return false;
    }
    return true;
}
