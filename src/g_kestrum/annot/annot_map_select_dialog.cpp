// The map item category chooser: the legend rules of one category of the rule folder as a
// palette of their images, dragged onto the page, a selected shape or the attribute dialog.
#include "annot_map_item.h"

#include "records.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/legendrule.h"
#include "kestrum/util/install_dirs.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/commands.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/drag.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"
#include "ksmguig/widgets.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char *kDefaultStatus = "Use drag and drop to place items";
constexpr const char *kDefaultImage = "ksm_icon_64x64";

// The category chooser's object, kept by the dialog: the rule folder (the dialog's data), the
// category shown (owned) and whether it is filled again even when it is shown, the status item
// and the palette (found on first use), and the palette entries' images and rules (owned).
struct MapSelectDialog : g_single_dialog<MapSelectDialog> {
    using g_single_dialog::g_single_dialog;
    ~MapSelectDialog() override {
        for (vimage *i : entry_images)
            vimageDestroy(i);
        for (char *n : entry_names)
            safe_free(n);
        safe_free(shown);
    }
    char directory[1024] = "";
    char *shown = nullptr;
    bool refill = true;
    vdialogItem *status = nullptr;
    vpalette *palette = nullptr;
    std::vector<vimage *> entry_images;
    std::vector<char *> entry_names;
};

vclass *g_dialog_class = nullptr;
vresource *g_icons = nullptr;
bool g_icons_tried = false;
std::string g_rules_dir;

template <class T = vdialogItem> T *item(const char *name) {
    return g_item_as<T>(MapSelectDialog::the_dialog(), name);
}

vpalette *palette() {
    MapSelectDialog *sd = MapSelectDialog::the();
    if (sd && !sd->palette)
        sd->palette = item<vpalette>("map_palette");
    return sd ? sd->palette : nullptr;
}

voptionmenu *menu() {
    return item<voptionmenu>("map_directory_list");
}

bool setup_icons() {
    if (!g_icons_tried) {
        g_icons_tried = true;
        g_ksmguig_init();
        char dir[1024] = "";
        if (KSM_get_legend_rules_dir(dir) == 0)
            g_rules_dir = dir;
        g_icons = g_dictionary_plus("ksm_icon_dict", __FILE__, __LINE__);
    }
    return g_icons && !g_rules_dir.empty();
}

void clear_entries(MapSelectDialog &sd) {
    if (vpalette *p = palette())
        while (vcontainerGetItemCount(p) > 0)
            vcontainerDeleteItem(p, vcontainerGetItemAt(p, vcontainerGetItemCount(p) - 1));
    for (vimage *i : sd.entry_images)
        vimageDestroy(i);
    sd.entry_images.clear();
    for (char *n : sd.entry_names)
        safe_free(n);
    sd.entry_names.clear();
}

void dropped(vdialogItem *, const char *name, vwindow *target, int x, int y) {
    map_rule_dropped(name, target, x, y, 0);
}

void category_selected(vdialogItem *i, vevent *, int code) {
    auto *m = dynamic_cast<voptionmenu *>(i);
    if (!m || code != vnotifyVALUE)
        return;
    fill_category_palette(map_select_dlg(), voptionmenuGetSelectionTitle(m));
    g_save_int_pref("map_attribute_dir", voptionmenuGetSelection(m));
}

void palette_notify(vdialogItem *i, vevent *, int code) {
    auto *p = dynamic_cast<vpalette *>(i);
    if (p && code == vnotifyVALUE && vpaletteGetClicks(p) >= 2)
        set_chooser_status(nullptr);
}

void chooser_motion(const MapSelectDialog &sd, int x, int y) {
    vpalette *p = palette();
    const char *name = nullptr;
    if (p) {
        const vrect *r = vdialogItemGetRect(p);
        for (int k = 0; k < vpaletteGetEntryCount(p) && !name; k++) {
            const vrect e = vpaletteGetEntryRect(p, k);
            const int px = x - r->x, py = y - r->y;
            if (px >= e.x && px < e.x + e.w && py >= e.y && py < e.y + e.h &&
                k < static_cast<int>(sd.entry_names.size()))
                name = sd.entry_names[static_cast<size_t>(k)];
        }
    }
    set_chooser_status(name);
}

int dialog_motion(vobject *obj, vevent *ev) {
    int handled = 0;
    if (auto super = vclassSuper<vobjectEventMethod>(g_dialog_class, vobjectMOTION))
        handled = super(obj, ev);
    const MapSelectDialog *sd = MapSelectDialog::the();
    if (sd && obj == sd->dialog && ev)
        chooser_motion(*sd, ev->x, ev->y);
    return handled;
}

const vclass *dialog_class() {
    if (!g_dialog_class) {
        g_dialog_class = vclassSpawn(g_vdialogGetDefaultClass());
        vclassSetName(g_dialog_class, "map_select_vdialog");
        vclassSet(g_dialog_class, vobjectMOTION, &dialog_motion);
    }
    return g_dialog_class;
}

vbool close_hook(vwindow *w) {
    vdialogClose(static_cast<vdialog *>(w));
    return 0;
}

int command(vcommand *c, vobject *) {
    switch (vcommandGetSelector(c)) {
    case 0:
    case 2:
        if (vdialog *d = map_select_dlg())
            vdialogClose(d);
        break;
    case 1:
        if (g_ksm_help(nullptr, "ANNOT_MAP") != 0)
            g_pop_warning(nullptr, "Problem invoking KSM help system");
        break;
    default:
        break;
    }
    return 1;
}

void set_up(MapSelectDialog &sd) {
    vdialog *d = sd.dialog;
    if (vpalette *p = palette()) {
        g_dragp_set_ok_to_drop_proc(p, &map_rule_ok_to_drop);
        g_dragp_set_get_image_proc(p, &map_rule_drag_image);
        g_dragp_set_drop_notify_proc(p, &dropped);
        vdialogItemSetNotify(p, &palette_notify);
    }
    if (KSM_get_legend_rules_dir(sd.directory) != 0) {
        g_pop_warning(d, "%s", KSS_error_text());
        return;
    }
    const std::vector<std::string> names = map_rule_categories(sd.directory);
    if (names.empty())
        return;
    std::vector<const char *> texts;
    for (const std::string &n : names)
        texts.push_back(n.c_str());
    if (voptionmenu *m = menu()) {
        voptionmenuSetMenu(m,
                           g_menu_from_string_array(texts.data(), static_cast<int>(texts.size())));
        vdialogItemSetTitle(m, "Map Item Category");
        vdialogItemSetNotify(m, &category_selected);
        int index = g_load_int_pref("map_attribute_dir", 0);
        if (index < 0 || index >= static_cast<int>(names.size()))
            index = 0;
        voptionmenuSetSelection(m, index);
        fill_category_palette(d, names[static_cast<size_t>(index)].c_str());
    }
    vwindowSetMotionEvents(d, 1);
}

} // namespace

vdialog *map_select_dlg() {
    return MapSelectDialog::the_dialog();
}

std::vector<std::string> map_rule_categories(const char *directory) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(directory ? directory : "", ec)) {
        const std::string name = e.path().filename().string();
        if (!name.empty() && name[0] != '.' && e.is_directory(ec))
            out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> map_category_rules(const char *directory, const char *category) {
    std::vector<std::string> out;
    if (!directory || !category || !KSS_legendrule_name_ok(category) ||
        std::strchr(category, '/') || std::strchr(category, '\\'))
        return out;
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::path(directory) / category;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
        const std::filesystem::path p = e.path();
        if (p.extension() == ".ldd" && e.is_regular_file(ec))
            out.push_back(p.stem().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

int map_palette_cell_size(int count) {
    if (!std::getenv("MAPCOMP_ICONS") || count <= 9)
        return 64;
    if (count <= 36)
        return 48;
    if (count <= 64)
        return 32;
    return 16;
}

vimage *map_scale_image(vimage *image, int w, int h) {
    if (!image)
        return nullptr;
    const int ow = vimageGetWidth(image), oh = vimageGetHeight(image);
    if (ow == w && oh == h)
        return image;
    vimage *out = nullptr;
    if (w > 0 && h > 0 && ow > 0 && oh > 0)
        vexFrame([&] { out = vimageCreate(w, h); });
    if (out) {
        // Each new pixel takes the old pixel under its centre.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                unsigned char r = 0, g = 0, b = 0, a = 0;
                vimageGetPixel(image, (2 * x + 1) * ow / (2 * w), (2 * y + 1) * oh / (2 * h), &r,
                               &g, &b, &a);
                vimageSetPixel(out, x, y, r, g, b, a);
            }
    }
    vimageDestroy(image);
    return out;
}

vimage *rule_icon_image(const char *rule) {
    if (!setup_icons() || !rule || !KSS_legendrule_name_ok(rule))
        return nullptr;
    std::string name = rule;
    for (char &c : name)
        if (c == '\\')
            c = '/';
    const std::string path = g_rules_dir + "/" + name + ".tif";
    if (fileexists(path.c_str()))
        return g_tif_icon_image(g_icons, path.c_str(), kDefaultImage);
    return g_image_plus(g_icons, kDefaultImage, __FILE__, __LINE__);
}

void set_chooser_status(const char *text) {
    MapSelectDialog *sd = MapSelectDialog::the();
    if (sd && !sd->status)
        sd->status = item("status_text");
    vdialogItem *status = sd ? sd->status : nullptr;
    if (!status)
        return;
    if (auto *t = dynamic_cast<vtextitem *>(status))
        vtextitemSetText(t, text ? text : kDefaultStatus);
    else
        vdialogItemSetTitle(status, text ? text : kDefaultStatus);
}

void fill_category_palette(vdialog *, const char *category) {
    MapSelectDialog *sd = MapSelectDialog::the();
    if (!sd || (!sd->refill && sd->shown && category && std::strcmp(sd->shown, category) == 0))
        return;
    sd->refill = false;
    safe_free(sd->shown);
    sd->shown = strsave(category ? category : "");
    clear_entries(*sd);
    vpalette *p = palette();
    if (!category || !p)
        return;
    if (voptionmenu *m = menu()) {
        vmenu *items = voptionmenuGetMenu(m);
        const int n = items ? vmenuGetItemCount(items) : 0;
        for (int i = 0; i < n; i++)
            if (std::strcmp(vmenuGetItemAt(items, i)->title.c_str(), category) == 0) {
                voptionmenuSetSelection(m, i);
                break;
            }
    }
    const std::vector<std::string> rules = map_category_rules(sd->directory, category);
    if (rules.empty())
        return;
    const int size = map_palette_cell_size(static_cast<int>(rules.size()));
    p->cell = size + 4;
    int w = 0, h = 0;
    vcontainerGetInnerSize(p, &w, &h);
    p->columns = std::max(1, w / p->cell);
    if (std::strcmp(category, "rel4") == 0)
        return;
    for (const std::string &rule : rules) {
        const std::string name = std::string(category) + KSM_get_native_file_sep() + rule;
        vimage *image = map_scale_image(rule_icon_image(name.c_str()), size, size);
        if (!image) {
            g_pop_warning(sd->dialog, "Problem Getting map comp palette image");
            return;
        }
        sd->entry_images.push_back(image);
        char *data = strsave(name.c_str());
        sd->entry_names.push_back(data);
        if (vbutton *entry = vpaletteAddImage(p, vnameInternGlobal(name.c_str()), image))
            vdialogItemSetData(entry, data);
    }
}

void map_item_drop(const char *rule, vwindow *target, int x, int y, int from_dialog) {
    AnnotDataStruct *s = annot_current();
    if (!target || target != map_canvas_window()) {
        apply_legend_rule_by_name(rule);
        return;
    }
    vdomain *domain = nullptr;
    vdomainObject *one = annot_selected_item(&domain);
    if (one) {
        const vrect &r = one->bounds;
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
            auto *data = static_cast<AnnotItemData *>(one->data);
            if (data && data->object && map_item_make(s, one, data->object) == 0) {
                apply_legend_rule_by_name(rule);
                return;
            }
        }
    }
    if (int rc = create_new_map_comp_object(VOBJ_MAP_BOX, x - 32, y + 32, rule, from_dialog);
        rc != 0)
        g_pop_warning(map_attr_dialog(), "%s", KSS_error_text());
}

void map_select_dialog_enable(int enable) {
    static const char *const names[] = {"desc_label", "map_palette", "map_directory_list",
                                        "status_text"};
    MapSelectDialog *sd = MapSelectDialog::the();
    if (!sd)
        return;
    if (!enable)
        fill_category_palette(sd->dialog, nullptr);
    for (const char *n : names)
        g_item_set_enabled(item(n), enable);
    if (enable) {
        sd->refill = true;
        voptionmenu *m = menu();
        vmenu *items = m ? voptionmenuGetMenu(m) : nullptr;
        if (items && vmenuGetItemCount(items) > 0 && voptionmenuGetSelectionTitle(m))
            fill_category_palette(sd->dialog, voptionmenuGetSelectionTitle(m));
    }
}

void show_rule_category(const char *rule) {
    if (!rule || !KSS_legendrule_name_ok(rule))
        return;
    std::string name = rule;
    for (char &c : name)
        if (c == '\\')
            c = '/';
    const size_t sep = name.rfind('/');
    if (sep == std::string::npos)
        return;
    fill_category_palette(map_select_dlg(), name.substr(0, sep).c_str());
}

vdialog *map_select_dialog_create() {
    g_split_containerGetDefaultClass();
    g_dragpGetDefaultClass();
    g_vdialogGetDefaultClass();
    g_scont_init();
    dialog_class();
    vdialog *d = g_dialog_plus("map_select_dialog", __FILE__, __LINE__);
    if (!d)
        return nullptr;
    MapSelectDialog *sd = MapSelectDialog::adopt(d);
    vdialogSetData(d, sd->directory);
    vwindowSetCloseHook(d, &close_hook);
    static vname names[4];
    static const char *const commands[4] = {"cancel", "help", "ok", "map_palette"};
    static const char keys[4] = {'l', 'h', 'o', 'h'};
    static g_command_entry table[5];
    for (int i = 0; i < 4; i++) {
        names[i] = vnameInternGlobal(commands[i]);
        table[i] = {&names[i], static_cast<short>(i), (keys[i] << 16) | 8};
    }
    table[4] = {nullptr, 0, 0};
    g_create_dialog_command_space(d, table, &command);
    set_up(*sd);
    g_set_icon(d, "Map Comp", 0);
    return d;
}

// The current window's toolkit window: the drop target of a rule.
vwindow *map_canvas_window() {
    const DestStruct *current = app_current_window();
    return current && current->canvas ? current->canvas->window : nullptr;
}

int map_rule_ok_to_drop(vdialogItem *, vwindow *target, int, int) {
    return target && (target == map_attr_dialog() || target == map_canvas_window()) ? 1 : 0;
}

vimage *map_rule_drag_image(vdialogItem *, const char *name) {
    // The drag keeps a copy; this one goes with the next drag.
    static vimage *last = nullptr;
    if (last)
        vimageDestroy(last);
    last = rule_icon_image(name);
    return last;
}

void map_rule_dropped(const char *name, vwindow *target, int x, int y, int from_dialog) {
    // Window coordinates to canvas pixels (from the canvas's left and bottom).
    const DestStruct *current = app_current_window();
    if (target && target == map_canvas_window() && current->canvas->item) {
        const vrect *r = vdialogItemGetRect(current->canvas->item);
        x -= r->x;
        y -= r->y;
    }
    map_item_drop(name, target, x, y, from_dialog);
}
