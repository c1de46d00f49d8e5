// Script dialog items: the templates of be_input_types, their parts filled from the request,
// their choosers and their answers.
#include "be_gui_items.h"

#include "be_gui.h"
#include "be_wizard_layout.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/rectify/gridproject.h"
#include "kestrum/util/install_dirs.h"
#include "ksmguig/choosers.h"
#include "ksmguig/chsr.h"
#include "ksmguig/colors.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/dlink_chsr.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/printer_setup.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "ksmguig/widgets.h"
#include "rovuzu/vcolor.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vitems.h"
#include "rovuzu/vmenu.h"
#include "rovuzu/vwindow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

int32_t be_to_int32(double x);

int (*be_hardcopy_file_taken)(void *, const char *, void *) = nullptr;

namespace {

vresource *types = nullptr;
// Every item alive, for the menus a file choice rebuilds; never destroyed, since items held in
// static lists are destroyed at exit after it.
std::vector<BeItem *> &live = *new std::vector<BeItem *>;

vdialogItem *part(vcontainer *c, const char *name) {
    return c ? vcontainerFindItemRecursive(c, vnameInternGlobal(name)) : nullptr;
}

void set_title(vcontainer *c, const char *name, const std::string &text) {
    if (vdialogItem *p = part(c, name))
        vdialogItemSetTitle(p, text.c_str());
}

// Which template a request kind copies, and whether it has a labels-above form.
const char *template_of(int kind, bool &has_above) {
    has_above = false;
    switch (kind) {
    case BE_REQ_ASK_HARDCOPY:
    case BE_REQ_WIZ_HARDCOPY:
    case BE_REQ_ASK_FILE:
    case BE_REQ_WIZ_FILE:
    case BE_REQ_ASK_DIRECTORY:
    case BE_REQ_WIZ_DIRECTORY:
    case BE_REQ_ASK_LINK:
    case BE_REQ_WIZ_LINK:
    case BE_REQ_ASK_BAND_CHOOSER:
    case BE_REQ_WIZ_BAND_CHOOSER:
        has_above = true;
        return "be_input_file";
    case BE_REQ_ASK_TEXT:
    case BE_REQ_WIZ_TEXT:
        has_above = true;
        return "be_input_text";
    case BE_REQ_ASK_NUMBER:
    case BE_REQ_WIZ_NUMBER:
        has_above = true;
        return "be_input_float";
    case BE_REQ_ASK_YESNO:
    case BE_REQ_WIZ_YESNO:
        return "be_input_yesno";
    case BE_REQ_ASK_SAY:
    case BE_REQ_WIZ_SAY:
        return "be_output_text";
    case BE_REQ_WIZ_ACTION:
        return "be_wizard_button";
    case BE_REQ_WIZ_IMAGE:
        return "be_wizard_image";
    case BE_REQ_ASK_DATUM:
    case BE_REQ_WIZ_DATUM:
    case BE_REQ_ASK_PROJECTION:
    case BE_REQ_WIZ_PROJECTION:
        has_above = true;
        return "be_input_file";
    case BE_REQ_ASK_COLOUR:
    case BE_REQ_WIZ_COLOUR:
        has_above = true;
        return "be_wizard_color";
    case BE_REQ_ASK_BAND_MENU:
    case BE_REQ_WIZ_BAND_MENU:
    case BE_REQ_ASK_GRID_LAYER_MENU:
    case BE_REQ_WIZ_GRID_LAYER_MENU:
    case BE_REQ_ASK_LUT_MENU:
    case BE_REQ_WIZ_LUT_MENU:
    case BE_REQ_ASK_LIST_MENU:
    case BE_REQ_WIZ_LIST_MENU:
        has_above = true;
        return "be_wizard_opmenu";
    case BE_REQ_ASK_LIST_EXCLUSIVE:
    case BE_REQ_WIZ_LIST_EXCLUSIVE:
        return "be_input_radio_button";
    default:
        return nullptr;
    }
}

bool wizard_kind(int kind) {
    return kind == BE_REQ_WIZ_HARDCOPY ||
           (kind >= BE_REQ_WIZ_FILE && kind <= BE_REQ_WIZ_LIST_EXCLUSIVE) ||
           kind == BE_REQ_WIZ_DATUM || kind == BE_REQ_WIZ_PROJECTION;
}

void show_choice(BeItem *b, const char *text) {
    b->chosen = true;
    b->choice = text ? text : "";
    if (auto *t = dynamic_cast<vtextitem *>(part(b->item, "be_input_file_text")))
        vtextitemSetText(t, b->choice.c_str());
}

int datum_chosen_cb(void *data, const char *, char *datum) {
    if (datum)
        show_choice(static_cast<BeItem *>(data), datum);
    safe_free(datum);
    return 1;
}

// A projection or band list chosen for an item is shown in it.
int choice_made_cb(void *data, const char *, const char *choice) {
    if (choice)
        show_choice(static_cast<BeItem *>(data), choice);
    return 1;
}

void datum_button_cb(vdialogItem *button, vevent *, int) {
    auto *b = static_cast<BeItem *>(vdialogItemGetData(button));
    if (!b)
        return;
    if (b->kind == BE_REQ_ASK_DATUM || b->kind == BE_REQ_WIZ_DATUM)
        g_select_datum_cont(b->parent, b, b->choice.c_str(), &datum_chosen_cb);
    else
        g_select_proj_cont(b->parent, b, b->choice.c_str(), &choice_made_cb);
}

void colour_chosen_cb(const vcolor *colour, void *data) {
    auto *b = static_cast<BeItem *>(data);
    if (!b || !colour)
        return;
    b->chosen = true;
    b->rgb[0] = colour->r >> 8;
    b->rgb[1] = colour->g >> 8;
    b->rgb[2] = colour->b >> 8;
}

// The entries of an option menu, and the entry it starts with.
void fill_menu(BeItem *b, vmenu *menu, int selection) {
    auto *o = dynamic_cast<voptionmenu *>(b->value);
    if (!o) {
        return;
    }
    voptionmenuSetMenu(o, menu);
    if (selection >= 0)
        voptionmenuSetSelection(o, selection);
    b->initial = voptionmenuGetSelection(o);
}

std::string absolute(const std::string &name) {
    char *path = nullptr;
    std::string out = name;
    if (!name.empty() && KSM_build_abs_fspec(&path, nullptr, name.c_str()) == 0 && path)
        out = path;
    safe_free(path);
    return out;
}

// A band menu over the dataset's bands; false (menu unchanged, warned) when its header cannot
// be read.
bool fill_band_menu(BeItem *b, const std::string &dataset, int selection) {
    if (dataset.empty())
        return false;
    const std::string path = absolute(dataset);
    DatasetHeader *h = nullptr;
    if (eg_dshdr(&h, path.c_str()) != 0 || !h) {
        g_pop_warning(b->parent, "Unable to read dataset header of %s for band menu.\n",
                      path.c_str());
        return false;
    }
    fill_menu(b, g_band_menu(h), selection);
    ef_dshdr(h);
    return true;
}

// A grid layer menu: one entry per layer of the project's grids; "No GridLayers" under
// "Empty" without a project.
bool fill_grid_layer_menu(BeItem *b, const std::string &project, int selection) {
    if (project.empty()) {
        const char *none[] = {"No GridLayers"};
        if (b->value)
            vdialogItemSetTitle(b->value, "Empty");
        fill_menu(b, g_menu_from_string_array(none, 1), 0);
        return true;
    }
    const std::string path = absolute(project);
    KSMProjectinfo *p = nullptr;
    if (eg_KSMProjectinfo(&p, path.c_str()) != 0 || !p) {
        g_pop_warning(b->parent, "Unable to read Project file %s.\n", path.c_str());
        return false;
    }
    std::vector<std::string> names;
    for (KSMProjectgridinfo *g = p->grids; g; g = g->next)
        for (KSMProjectgridlayerinfo *l = g->layers; l; l = l->next)
            names.emplace_back(l->band && *l->band ? l->band
                                                   : "Layer " + std::to_string(names.size() + 1));
    ef_KSMProjectinfo(p);
    std::vector<const char *> entries;
    for (const auto &n : names)
        entries.push_back(n.c_str());
    if (b->value)
        vdialogItemSetTitle(b->value, "Grid Layer chooser");
    fill_menu(b,
              g_menu_from_string_array(entries.empty() ? nullptr : entries.data(),
                                       static_cast<int>(entries.size())),
              selection);
    return true;
}

bool band_menu_kind(int kind) {
    return kind == BE_REQ_ASK_BAND_MENU || kind == BE_REQ_WIZ_BAND_MENU;
}
bool grid_menu_kind(int kind) {
    return kind == BE_REQ_ASK_GRID_LAYER_MENU || kind == BE_REQ_WIZ_GRID_LAYER_MENU;
}
bool file_kind(int kind) {
    return kind == BE_REQ_ASK_FILE || kind == BE_REQ_WIZ_FILE;
}

// The text a file item of the same dialog holds for the variable, else the given one.
std::string dataset_text(const BeItem *b, const std::string &given) {
    for (const BeItem *f : live)
        if (f != b && file_kind(f->kind) && f->parent == b->parent && !b->source.empty() &&
            strcasecmp(f->source.c_str(), b->source.c_str()) == 0)
            if (auto *t = dynamic_cast<vtextitem *>(f->value))
                if (const char *text = vtextitemGetText(t); text && *text)
                    return text;
    return given;
}

void band_button_cb(vdialogItem *button, vevent *, int) {
    auto *b = static_cast<BeItem *>(vdialogItemGetData(button));
    if (!b)
        return;
    const std::string dataset = dataset_text(b, b->dataset);
    if (dataset.empty()) {
        g_pop_warning(b->parent, "Please specify dataset from which to choose bands.\n");
        return;
    }
    const std::string path = absolute(dataset);
    DatasetHeader *h = nullptr;
    if (eg_dshdr(&h, path.c_str()) != 0 || !h) {
        g_pop_warning(b->parent, "Unable to read dataset header of %s for band chooser.\n",
                      path.c_str());
        return;
    }
    auto *t = dynamic_cast<vtextitem *>(part(b->item, "be_input_file_text"));
    g_select_band_cont(b->parent, b, h, b->title.c_str(), b->options[0], b->options[1],
                       t ? vtextitemGetText(t) : "", &choice_made_cb);
    ef_dshdr(h);
}

int link_chosen_cb(g_dlink_chsr_info *, const char *value, void *data, int) {
    be_item_choose(static_cast<BeItem *>(data), value);
    return 1;
}

std::string relative(const BeItem *b, const char *path) {
    std::string out = path ? path : "";
    if (b->path_mode == 1 && path) {
        char *rel = nullptr;
        if (KSM_build_rel_fspec(&rel, nullptr, path) == 0 && rel)
            out = rel;
        safe_free(rel);
    }
    return out;
}

int path_chosen_cb(g_chsr_info *, const char *name, void *data, int) {
    be_item_choose(static_cast<BeItem *>(data), name);
    return 1;
}

// The hardcopy item: the system printer (driver 0) or a hardcopy control file (driver 1), which
// the page set-up takes.
int hardcopy_chosen_cb(g_chsr_info *, const char *name, void *data, int) {
    auto *b = static_cast<BeItem *>(data);
    if (auto *t = dynamic_cast<vtextitem *>(part(b->item, "be_input_file_text")))
        vtextitemSetText(t, name ? name : "");
    return be_hardcopy_file_taken ? be_hardcopy_file_taken(nullptr, name, nullptr) : 0;
}

void printer_button_cb(vdialogItem *button, vevent *, int) {
    auto *t = static_cast<vtextitem *>(vdialogItemGetData(button));
    if (g_win32_printer_setup(2, vdialogItemGetDialog(button)) != 0 && t) {
        const char *desc = g_win32_printer_desc();
        vtextitemSetText(t, desc && *desc ? desc : "NO PRINTER SETUP");
    }
    g_win32_printer_setup(5, nullptr);
}

void set_up_hardcopy(BeItem *b, int driver, vdialog *parent) {
    auto *text = dynamic_cast<vtextitem *>(part(b->item, "be_input_file_text"));
    auto *button = dynamic_cast<vbutton *>(part(b->item, "be_input_file_button"));
    b->value = text;
    if (driver == 0) {
        g_save_int_app_pref("Default PC Printing Flag", 1, "g_kestrum");
        if (text)
            vtextitemSetStatic(text, 1);
        if (button) {
            vdialogItemSetData(button, text);
            if (vresource *icons = g_dictionary_plus("toolbar_icons", __FILE__, __LINE__))
                if (vimage *image = g_image_plus(icons, "Printer", __FILE__, __LINE__))
                    vbuttonSetImage(button, image);
            vdialogItemSetNotify(button, &printer_button_cb);
        }
        const char *desc = nullptr;
        if (g_win32_printer_setup(6, nullptr) != 0 || g_win32_printer_setup(0, nullptr) != 0)
            desc = g_win32_printer_desc();
        if (text)
            vtextitemSetText(text, desc && *desc ? desc : "NO PRINTER SETUP");
        return;
    }
    g_save_int_app_pref("Default PC Printing Flag", 0, "g_kestrum");
    char *file = g_load_string_app_pref("Default Hardcopy Control File", nullptr, "g_kestrum");
    std::string start;
    if (file && *file) {
        char dir[4096] = "";
        start = file;
        if (!KSM_path_is_abs(file) && KSM_get_hardcopy_dir(dir) == 0)
            start = std::string(dir) + "/" + file;
        if (start.size() < 3 || start.compare(start.size() - 3, 3, ".hc") != 0)
            start += ".hc";
    }
    safe_free(file);
    b->chooser_type = 16;
    b->chooser = g_chsr_create_info(16, "Default HardCopy", start.empty() ? nullptr : start.c_str(),
                                    &hardcopy_chosen_cb, b);
    if (b->chooser) {
        g_chsr_set_gui(b->chooser, text, button);
        g_chsr_set_parent(b->chooser, parent);
    }
    if (text)
        vtextitemSetText(text, start.c_str());
}

// The label, shown text and chooser button of a text item with a button (the file template's),
// the button opening its chooser through `notify`.
void text_with_button(BeItem *b, const std::string &label, const std::string &shown,
                      void (*notify)(vdialogItem *, vevent *, int)) {
    set_title(b->item, "be_input_file_label", label);
    b->value = part(b->item, "be_input_file_text");
    b->choice = shown;
    if (auto *t = dynamic_cast<vtextitem *>(b->value))
        vtextitemSetText(t, shown.c_str());
    if (vdialogItem *button = part(b->item, "be_input_file_button")) {
        vdialogItemSetData(button, b);
        vdialogItemSetNotify(button, notify);
    }
}

} // namespace

BeItem::BeItem() {
    live.push_back(this);
}

BeItem::~BeItem() {
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void be_item_choose(BeItem *b, const char *path) {
    if (!b)
        return;
    if (b->kind == BE_REQ_ASK_BAND_CHOOSER || b->kind == BE_REQ_WIZ_BAND_CHOOSER) {
        show_choice(b, path);
        return;
    }
    const std::string value = relative(b, path);
    if (auto *t = dynamic_cast<vtextitem *>(part(b->item, "be_input_file_text")))
        vtextitemSetText(t, value.c_str());
    if (!file_kind(b->kind) || b->source.empty() || !path)
        return;
    vdialog *ask = be_input_dialog(), *wizard = be_wizard_window();
    const std::vector<BeItem *> items = live;
    for (BeItem *m : items) {
        if (m == b || strcasecmp(m->source.c_str(), b->source.c_str()) != 0 ||
            (m->parent != ask && m->parent != wizard))
            continue;
        if (band_menu_kind(m->kind)) {
            if (fill_band_menu(m, path, 0)) {
                m->reset = true;
                m->initial = 0;
            }
        } else if (grid_menu_kind(m->kind)) {
            fill_grid_layer_menu(m, path, m->options[0] - 1);
        }
    }
}

vcontainer *be_item_template(const char *name) {
    if (!types)
        types = g_dictionary_plus("be_input_types", __FILE__, __LINE__);
    vresource *t = nullptr;
    vcontainer *c = nullptr;
    if (!types || !vexFrame([&] { t = vresourceGet(types, name); }) || !t ||
        !vexFrame([&] { c = dynamic_cast<vcontainer *>(vobjectLoad(t)); }) || !c) {
        types = nullptr;
        g_pop_warning(nullptr, "%s", "Could not load be resource");
        return nullptr;
    }
    return c;
}

std::unique_ptr<BeItem> be_item_make(const BeGuiRequest &r, vdialog *parent) {
    bool has_above = false;
    const char *name = template_of(r.kind, has_above);
    if (!name)
        return nullptr;
    const bool wizard = wizard_kind(r.kind);
    auto b = std::make_unique<BeItem>();
    b->kind = r.kind;
    b->position = r.position;
    b->justification = r.justification;
    b->target = r.target;
    b->path_mode = r.path_mode;
    b->parent = parent;
    b->above = wizard && has_above && r.labels_above == 1;
    const std::string full = std::string(name) + (b->above ? "_above" : "");
    b->item = be_item_template(full.c_str());
    if (!b->item)
        return nullptr;
    auto text = [&](size_t i) { return i < r.text.size() ? r.text[i] : std::string(); };
    const double number = r.number.empty() ? 0 : r.number[0];
    switch (r.kind) {
    case BE_REQ_ASK_TEXT:
    case BE_REQ_WIZ_TEXT:
        set_title(b->item, "be_input_text_label", text(0));
        b->value = part(b->item, "be_input_text_edit");
        if (auto *t = dynamic_cast<vtextitem *>(b->value))
            vtextitemSetText(t, text(1).c_str());
        break;
    case BE_REQ_ASK_NUMBER:
    case BE_REQ_WIZ_NUMBER:
        set_title(b->item, "be_input_float_label", text(0));
        b->value = part(b->item, "be_input_float_edit");
        if (auto *t = dynamic_cast<vtextitem *>(b->value))
            g_text_force_float(t, number, nullptr, nullptr);
        break;
    case BE_REQ_ASK_YESNO:
    case BE_REQ_WIZ_YESNO:
        b->value = part(b->item, "be_input_yesno_group");
        b->jump = text(1);
        if (b->value) {
            vdialogItemSetTitle(b->value, text(0).c_str());
            vdialogItemSetData(b->value, b.get());
            if (auto *t = dynamic_cast<vtoggle *>(b->value))
                vtoggleSetValue(t, number != 0);
        }
        break;
    case BE_REQ_ASK_SAY:
    case BE_REQ_WIZ_SAY:
        set_title(b->item, "be_output_text_label", text(0));
        break;
    case BE_REQ_WIZ_ACTION:
        b->value = part(b->item, "be_wizard_button_edit");
        b->jump = text(1);
        if (b->value) {
            vdialogItemSetTitle(b->value, text(0).c_str());
            vdialogItemSetData(b->value, b.get());
        }
        break;
    case BE_REQ_WIZ_IMAGE:
        b->value = part(b->item, "be_wizard_image_box");
        if (auto *box = dynamic_cast<vbutton *>(b->value); box && !text(0).empty())
            if (vresource *icons = g_dictionary_plus("toolbar_icons", __FILE__, __LINE__))
                if (vimage *image = g_icon_image(icons, text(0).c_str()))
                    vbuttonSetImage(box, image);
        break;
    case BE_REQ_ASK_FILE:
    case BE_REQ_WIZ_FILE:
    case BE_REQ_ASK_DIRECTORY:
    case BE_REQ_WIZ_DIRECTORY: {
        set_title(b->item, "be_input_file_label", text(0));
        auto *t = dynamic_cast<vtextitem *>(part(b->item, "be_input_file_text"));
        auto *button = dynamic_cast<vbutton *>(part(b->item, "be_input_file_button"));
        b->value = t;
        const bool file = r.kind == BE_REQ_ASK_FILE || r.kind == BE_REQ_WIZ_FILE;
        const BeFileChooserSetup setup =
            file ? be_file_chooser_setup(text(2)) : BeFileChooserSetup{38, "", {}};
        b->chooser_type = setup.type;
        if (file)
            b->source = text(3);
        b->chooser = g_chsr_create_info(
            setup.type, file ? "$$BATCH::Select File" : "$$BATCH::Select Directory",
            text(1).empty() ? nullptr : text(1).c_str(), &path_chosen_cb, b.get());
        if (b->chooser) {
            if (!setup.current.empty())
                g_chsr_set_current_extent(b->chooser, setup.current.c_str(), nullptr);
            for (const auto &f : setup.filters)
                g_chsr_add_extents(b->chooser, f.first.c_str(),
                                   f.second.empty() ? nullptr : f.second.c_str(), nullptr);
            g_chsr_set_gui(b->chooser, t, button);
            g_chsr_set_parent(b->chooser, parent);
        }
        if (t)
            vtextitemSetText(t, text(1).c_str());
        break;
    }
    case BE_REQ_ASK_HARDCOPY:
    case BE_REQ_WIZ_HARDCOPY:
        set_title(b->item, "be_input_file_label", text(0));
        set_up_hardcopy(b.get(), be_to_int32(number), parent);
        break;
    case BE_REQ_ASK_DATUM:
    case BE_REQ_WIZ_DATUM:
    case BE_REQ_ASK_PROJECTION:
    case BE_REQ_WIZ_PROJECTION: {
        text_with_button(b.get(), text(0), text(1), &datum_button_cb);
        break;
    }
    case BE_REQ_ASK_COLOUR:
    case BE_REQ_WIZ_COLOUR: {
        set_title(b->item, "color_label", text(0));
        auto *t = dynamic_cast<vtextitem *>(part(b->item, "wiz_color_text"));
        vdialogItem *button = part(b->item, "wiz_color_button");
        b->value = t;
        for (int i = 0; i < 3; i++)
            b->rgb[i] = i < static_cast<int>(r.number.size()) ? be_to_int32(r.number[i]) : 0;
        g_color_chooser_set_gui_with_title(text(2).c_str(), t, button, &colour_chosen_cb,
                                           static_cast<unsigned short>(b->rgb[0] * 256),
                                           static_cast<unsigned short>(b->rgb[1] * 256),
                                           static_cast<unsigned short>(b->rgb[2] * 256), b.get());
        break;
    }
    case BE_REQ_ASK_BAND_MENU:
    case BE_REQ_WIZ_BAND_MENU:
    case BE_REQ_ASK_GRID_LAYER_MENU:
    case BE_REQ_WIZ_GRID_LAYER_MENU: {
        set_title(b->item, "wizard_opmenu_label", text(0));
        b->value = part(b->item, "wiz_opmenu");
        b->source = text(2);
        b->options[0] = be_to_int32(number);
        if (grid_menu_kind(r.kind)) {
            fill_grid_layer_menu(b.get(), text(1), be_to_int32(number - 1));
            break;
        }
        if (b->value)
            vdialogItemSetTitle(b->value, "Band chooser");
        fill_band_menu(b.get(), text(1), be_to_int32(number - 1));
        break;
    }
    case BE_REQ_ASK_BAND_CHOOSER:
    case BE_REQ_WIZ_BAND_CHOOSER: {
        b->title = text(2);
        b->dataset = text(3);
        b->source = text(4);
        for (int i = 0; i < 2; i++)
            b->options[i] = i < static_cast<int>(r.number.size()) ? be_to_int32(r.number[i]) : 0;
        text_with_button(b.get(), text(0), text(1), &band_button_cb);
        break;
    }
    case BE_REQ_ASK_LINK:
    case BE_REQ_WIZ_LINK: {
        set_title(b->item, "be_input_file_label", text(0));
        auto *t = dynamic_cast<vtextitem *>(part(b->item, "be_input_file_text"));
        auto *button = dynamic_cast<vbutton *>(part(b->item, "be_input_file_button"));
        b->value = t;
        b->link = g_dlink_chsr_create_info(text(2).c_str(), "Dynamic Link",
                                           text(1).empty() ? nullptr : text(1).c_str(),
                                           &link_chosen_cb, b.get());
        if (b->link)
            g_dlink_chsr_set_gui(b->link, t, button);
        if (t)
            vtextitemSetText(t, text(1).c_str());
        break;
    }
    case BE_REQ_ASK_LUT_MENU:
    case BE_REQ_WIZ_LUT_MENU: {
        set_title(b->item, "wizard_opmenu_label", text(0));
        b->value = part(b->item, "wiz_opmenu");
        auto *o = dynamic_cast<voptionmenu *>(b->value);
        if (!o)
            break;
        const bool numeric = r.number.size() > 1 && r.number[1] != 0;
        g_setup_lut_menu(parent, o, numeric ? be_to_int32(number - 1) : 0, nullptr);
        if (!numeric && !text(1).empty()) {
            vmenu *m = voptionmenuGetMenu(o);
            bool found = false;
            for (int i = 0; m && i < vmenuGetItemCount(m) && !found; i++) {
                voptionmenuSetSelection(o, i);
                const char *title = voptionmenuGetSelectionTitle(o);
                found = title && strcasecmp(title, text(1).c_str()) == 0;
            }
            if (!found)
                voptionmenuSetSelection(o, 0);
            if (!found)
                g_pop_warning(parent, "Could not find Lookup Table %s.", text(1).c_str());
        }
        b->initial = voptionmenuGetSelection(o);
        break;
    }
    case BE_REQ_ASK_LIST_MENU:
    case BE_REQ_WIZ_LIST_MENU: {
        set_title(b->item, "wizard_opmenu_label", text(0));
        b->value = part(b->item, "wiz_opmenu");
        std::vector<const char *> entries;
        for (size_t i = 3; i < r.text.size(); i++)
            entries.push_back(r.text[i].c_str());
        fill_menu(b.get(),
                  g_menu_from_string_array(entries.empty() ? nullptr : entries.data(),
                                           static_cast<int>(entries.size())),
                  be_to_int32(number));
        break;
    }
    case BE_REQ_ASK_LIST_EXCLUSIVE:
    case BE_REQ_WIZ_LIST_EXCLUSIVE: {
        auto *group = dynamic_cast<vcontainer *>(part(b->item, "be_input_yesno_group"));
        b->value = group;
        if (!group)
            break;
        vdialogItemSetTitle(group, text(0).c_str());
        for (size_t i = 3; i < r.text.size(); i++) {
            vtoggle *t = vtoggleCreate();
            vdialogItemSetTitle(t, r.text[i].c_str());
            vtoggleSetValue(t, static_cast<int>(i - 3) == be_to_int32(number));
            vrect at{8, static_cast<short>(4 + 22 * (r.text.size() - 1 - i)), 300, 20};
            vdialogItemSetRect(t, &at);
            vcontainerAppendItem(group, t);
        }
        b->initial = be_to_int32(number);
        break;
    }
    default:
        break;
    }
    return b;
}

void be_item_answer(const BeItem *b, std::vector<BeAnswer> &answers) {
    if (!b || b->target < 0 || !b->value)
        return;
    BeAnswer a{b->target, true, 0, ""};
    switch (b->kind) {
    case BE_REQ_ASK_TEXT:
    case BE_REQ_WIZ_TEXT:
    case BE_REQ_ASK_FILE:
    case BE_REQ_WIZ_FILE:
    case BE_REQ_ASK_DIRECTORY:
    case BE_REQ_WIZ_DIRECTORY:
    case BE_REQ_ASK_LINK:
    case BE_REQ_WIZ_LINK: {
        std::string text = vtextitemGetText(static_cast<vtextitem *>(b->value));
        if (text.size() > 1023)
            text.resize(1023);
        a.is_number = false;
        a.text = b->kind == BE_REQ_ASK_TEXT || b->kind == BE_REQ_WIZ_TEXT
                     ? text
                     : relative(b, text.c_str());
        break;
    }
    case BE_REQ_ASK_NUMBER:
    case BE_REQ_WIZ_NUMBER:
        a.number = g_get_as_float(static_cast<vtextitem *>(b->value), 0);
        break;
    case BE_REQ_ASK_YESNO:
    case BE_REQ_WIZ_YESNO:
        a.number = vtoggleGetValue(static_cast<vtoggle *>(b->value)) ? 1 : 0;
        break;
    case BE_REQ_ASK_DATUM:
    case BE_REQ_WIZ_DATUM:
    case BE_REQ_ASK_PROJECTION:
    case BE_REQ_WIZ_PROJECTION:
        if (!b->chosen)
            return;
        a.is_number = false;
        a.text = b->choice;
        break;
    case BE_REQ_ASK_BAND_CHOOSER:
    case BE_REQ_WIZ_BAND_CHOOSER: {
        // A band list chosen, or a band text typed into the text part.
        const char *typed = vtextitemGetText(static_cast<vtextitem *>(b->value));
        const std::string shown = typed ? typed : "";
        if (!b->chosen && (shown.empty() || shown == b->choice))
            return;
        a.is_number = false;
        a.text = shown.empty() ? b->choice : shown;
        break;
    }
    case BE_REQ_ASK_COLOUR:
    case BE_REQ_WIZ_COLOUR:
        if (!b->chosen)
            return;
        a.is_colour = true;
        for (int i = 0; i < 3; i++)
            a.rgb[i] = b->rgb[i];
        break;
    case BE_REQ_ASK_BAND_MENU:
    case BE_REQ_WIZ_BAND_MENU:
    case BE_REQ_ASK_GRID_LAYER_MENU:
    case BE_REQ_WIZ_GRID_LAYER_MENU:
    case BE_REQ_ASK_LUT_MENU:
    case BE_REQ_WIZ_LUT_MENU:
    case BE_REQ_ASK_LIST_MENU:
    case BE_REQ_WIZ_LIST_MENU: {
        auto *o = dynamic_cast<voptionmenu *>(b->value);
        const int at = o ? voptionmenuGetSelection(o) : -1;
        if (o && b->reset && at == b->initial) {
            // Rebuilt for a newly chosen dataset: the variable reads 0 until a band is chosen.
            a.number = 0;
            break;
        }
        if (!o || at < 0 || at == b->initial)
            return;
        if (b->kind == BE_REQ_ASK_LUT_MENU || b->kind == BE_REQ_WIZ_LUT_MENU) {
            a.is_number = false;
            a.text = voptionmenuGetSelectionTitle(o) ? voptionmenuGetSelectionTitle(o) : "";
        } else {
            a.number = band_menu_kind(b->kind) || grid_menu_kind(b->kind) ? at + 1 : at;
        }
        break;
    }
    case BE_REQ_ASK_LIST_EXCLUSIVE:
    case BE_REQ_WIZ_LIST_EXCLUSIVE: {
        auto *group = static_cast<vcontainer *>(b->value);
        int on = -1;
        for (int i = 0; i < vcontainerGetItemCount(group); i++)
            if (auto *t = dynamic_cast<vtoggle *>(vcontainerGetItemAt(group, i));
                t && vtoggleGetValue(t))
                on = i;
        if (on < 0 || on == b->initial)
            return;
        a.number = on;
        break;
    }
    default:
        return;
    }
    answers.push_back(a);
}

bool be_item_set(BeItem *b, const char *text) {
    if (!b || !b->value)
        return false;
    if (auto *t = dynamic_cast<vtoggle *>(b->value)) {
        vtoggleSetValue(t, text && strcmp(text, "on") == 0);
        return true;
    }
    if (auto *t = dynamic_cast<vtextitem *>(b->value)) {
        vtextitemSetText(t, text ? text : "");
        return true;
    }
    // An option menu or toggle group: the entry of that number (from 1).
    const int n = text ? atoi(text) - 1 : -1;
    if (auto *o = dynamic_cast<voptionmenu *>(b->value)) {
        voptionmenuSetSelection(o, n);
        return true;
    }
    if (auto *group = dynamic_cast<vcontainer *>(b->value)) {
        for (int i = 0; i < vcontainerGetItemCount(group); i++)
            if (auto *t = dynamic_cast<vtoggle *>(vcontainerGetItemAt(group, i)))
                vtoggleSetValue(t, i == n);
        return true;
    }
    return false;
}

std::string be_item_entries(const BeItem *b) {
    if (!b || !b->value)
        return "";
    if (auto *o = dynamic_cast<voptionmenu *>(b->value)) {
        std::string out = std::to_string(voptionmenuGetSelection(o) + 1) + " " +
                          (vdialogItemGetTitle(o) ? vdialogItemGetTitle(o) : "") + ":";
        vmenu *m = voptionmenuGetMenu(o);
        for (int i = 0; m && i < vmenuGetItemCount(m); i++)
            out += (i ? "|" : "") + vmenuGetItemAt(m, i)->title;
        return out;
    }
    if (auto *t = dynamic_cast<vtextitem *>(b->value))
        return vtextitemGetText(t) ? vtextitemGetText(t) : "";
    if (auto *group = dynamic_cast<vcontainer *>(b->value)) {
        std::string out, entries;
        int on = 0;
        for (int i = 0; i < vcontainerGetItemCount(group); i++) {
            vdialogItem *t = vcontainerGetItemAt(group, i);
            entries +=
                (i ? "|" : "") + std::string(vdialogItemGetTitle(t) ? vdialogItemGetTitle(t) : "");
            if (auto *tg = dynamic_cast<vtoggle *>(t); tg && vtoggleGetValue(tg))
                on = i + 1;
        }
        return std::to_string(on) + " " +
               (vdialogItemGetTitle(group) ? vdialogItemGetTitle(group) : "") + ":" + entries;
    }
    return "";
}

void be_item_free(BeItem *b) {
    if (b && b->chooser) {
        g_chsr_free_info(b->chooser);
        b->chooser = nullptr;
    }
    if (b && b->link) {
        if (g_dlink_chsr_get_chsr() == b->link)
            g_dlink_chsr_close();
        g_dlink_chsr_free_info(b->link);
        b->link = nullptr;
    }
}
