// The map item attribute dialog: the legend rule and values of the selected map item, changed at
// once, with the rule's image as a drag source; shown, enabled and refreshed together with the
// category chooser.
#include "annot_map_item.h"

#include "records.h"

#include "kestrum/platform/error.h"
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
#include "notify.h"

#include <cstdint>
#include <string>

int map_comp_dialogs_exist = 0;

namespace {

// The attribute dialog's object, kept by the dialog: the image box's rule (its image and its drag
// payload), the rule's image (owned), and the dialog's data word.
struct MapAttributeDialog : g_single_dialog<MapAttributeDialog> {
    using g_single_dialog::g_single_dialog;
    ~MapAttributeDialog() override {
        if (image)
            vimageDestroy(image);
    }
    std::string image_rule;
    vimage *image = nullptr;
    int32_t data = 0;
};

vclass *g_image_box_class = nullptr;

constexpr const char *kActiveItems[] = {"save_as_button",       "desc_label",   "scale_label",
                                        "drop_container",       "image_box",    "map_item_name",
                                        "map_item_description", "fast_preview", "page_relative"};

// The image box draws the rule's image in its middle.
void image_box_draw(vobject *obj) {
    if (auto super = vclassSuper<vobjectInitMethod>(g_image_box_class, vobjectDRAW))
        super(obj);
    auto *box = static_cast<vdialogItem *>(obj);
    const auto *ad = vwindowObjectOf<MapAttributeDialog>(vdialogItemGetDialog(box));
    vimage *image = ad ? ad->image : nullptr;
    if (!image)
        return;
    const vrect *r = vdialogItemGetRect(box);
    vdrawImage(image, (r->w - vimageGetWidth(image)) / 2, (r->h - vimageGetHeight(image)) / 2);
}

const vclass *image_box_class() {
    if (!g_image_box_class) {
        g_image_box_class = vclassSpawn(g_dragiGetDefaultClass());
        vclassSetName(g_image_box_class, "map_image_box");
        vclassSet(g_image_box_class, vobjectDRAW, &image_box_draw);
    }
    return g_image_box_class;
}

void dropped(vdialogItem *, const char *name, vwindow *target, int x, int y) {
    map_rule_dropped(name, target, x, y, 1);
}

vbool close_hook(vwindow *w) {
    vdialogClose(static_cast<vdialog *>(w));
    return 0;
}

void warn_failed(int rc) {
    if (rc != 0)
        g_pop_warning(map_attr_dialog(), "%s", KSS_error_text());
}

int command(vcommand *c, vobject *) {
    switch (vcommandGetSelector(c)) {
    case 0:
    case 1:
        if (vdialog *d = map_attr_dialog())
            vdialogClose(d);
        break;
    case 2:
        if (g_ksm_help(nullptr, "ANNOT_MAP") != 0)
            g_pop_warning(nullptr, "Problem invoking KSM help system");
        break;
    case 3:
        if (annot_current() && annot_selected_object())
            warn_failed(map_item_apply_gui(0));
        break;
    case 4:
        map_item_save_rule(map_attr_dialog());
        break;
    case 5:
        warn_failed(map_item_apply_gui(0));
        if (map_item_is_selected())
            notify_change(CHANGE_ANNOTATION, reinterpret_cast<void *>(static_cast<intptr_t>(1)));
        break;
    case 6:
        map_item_fit_grid();
        break;
    default:
        break;
    }
    return 1;
}

void enable(int on) {
    if (!on) {
        update_map_item_widget(nullptr);
        map_attr_show_rule_image(nullptr);
    }
    for (const char *name : kActiveItems)
        g_item_set_enabled(map_attr_item(name), on);
}

// Placed once, unless the glue keeps a rectangle for it.
void place_once(vdialog *d, vwindow *reference, int h, int v) {
    vrect saved{};
    if (g_get_rect_resource(d, &saved))
        return;
    vwindowPlace(d, reference, h, v);
}

} // namespace

vdialog *map_attr_dialog() {
    return MapAttributeDialog::the_dialog();
}

vdialogItem *map_attr_item(const char *name) {
    return g_item_as(map_attr_dialog(), name);
}

int map_attr_toggle(const char *name) {
    auto *t = g_item_as<vtoggle>(map_attr_dialog(), name);
    return t && vtoggleGetValue(t) ? 1 : 0;
}

void map_attr_set_toggle(const char *name, int value) {
    if (auto *t = g_item_as<vtoggle>(map_attr_dialog(), name))
        vtoggleSetValue(t, value ? 1 : 0);
}

void map_attr_show_rule_image(const char *rule) {
    MapAttributeDialog *ad = MapAttributeDialog::the();
    if (!ad)
        return;
    if (ad->image)
        vimageDestroy(ad->image);
    ad->image = nullptr;
    ad->image_rule = rule ? rule : "";
    vdialogItem *box = map_attr_item("image_box");
    if (rule && rule[0])
        ad->image = map_scale_image(rule_icon_image(rule), 64, 64);
    if (box) {
        vdialogItemSetData(box, ad->image_rule.empty() ? nullptr : ad->image_rule.data());
        vdialogItemInval(box);
    }
}

vdialog *map_attr_dialog_create() {
    g_ksmguig_init();
    g_rowContainerGetDefaultClass();
    g_split_containerGetDefaultClass();
    g_opmenu_init();
    g_dragiGetDefaultClass();
    g_fcont_init();
    image_box_class();
    vdialog *d = g_dialog_plus("map_attribute_dialog", __FILE__, __LINE__);
    if (!d)
        return nullptr;
    MapAttributeDialog *ad = MapAttributeDialog::adopt(d);
    vdialogSetData(d, &ad->data);
    vwindowSetCloseHook(d, &close_hook);
    static vname names[7];
    static const char *const commands[7] = {
        "ok", "cancel", "help", "fast_preview", "save_as_button", "page_relative", "show_grid"};
    static const int numbers[7] = {1, 0, 2, 3, 4, 5, 6};
    static const char keys[7] = {'d', 'l', 'h', 'f', 's', 'p', 'g'};
    static g_command_entry table[8];
    for (int i = 0; i < 7; i++) {
        names[i] = vnameInternGlobal(commands[i]);
        table[i] = {&names[i], static_cast<short>(numbers[i]), (keys[i] << 16) | 8};
    }
    table[7] = {nullptr, 0, 0};
    g_create_dialog_command_space(d, table, &command);
    if (vdialogItem *box = g_item_as(d, "image_box")) {
        g_dragi_set_ok_to_drop_proc(box, &map_rule_ok_to_drop);
        g_dragi_set_get_image_proc(box, &map_rule_drag_image);
        g_dragi_set_drop_notify_proc(box, &dropped);
    }
    g_set_icon(d, "Map Comp", 0);
    return d;
}

void show_map_comp_dialogs(VectorObject *item) {
    if (!map_comp_dialogs_exist) {
        vdialog *attributes = map_attr_dialog_create();
        vdialog *chooser = map_select_dialog_create();
        if (!attributes || !chooser)
            return;
        map_comp_dialogs_exist = 1;
        place_once(attributes, vwindowGetRoot(), vrectPLACE_RIGHT, vrectPLACE_TOP);
        place_once(chooser, attributes, vrectPLACE_LEFT, vrectPLACE_BELOW);
    }
    enable(1);
    map_select_dialog_enable(1);
    for (vdialog *d : {map_attr_dialog(), map_select_dlg()}) {
        g_show_raised(d);
    }
    if (item && (item->type == VOBJ_MAP_BOX || item->type == VOBJ_MAP_POLYGON))
        warn_failed(update_map_item_widget(item));
}

void close_map_comp_dialogs() {
    if (!map_comp_dialogs_exist)
        return;
    vdialogClose(map_attr_dialog());
    vdialogClose(map_select_dlg());
}

void refresh_map_item_widget(int flag) {
    if (map_comp_dialogs_exist && flag != 1)
        update_map_item_widget(annot_selected_object());
}

void map_comp_dialogs_set_active(int active) {
    if (!map_comp_dialogs_exist)
        return;
    if (active) {
        enable(1);
        map_select_dialog_enable(1);
        refresh_map_item_widget(0);
    } else {
        update_map_item_widget(nullptr);
        enable(0);
        map_select_dialog_enable(0);
    }
}

void map_item_sync_fast_preview(VectorObject *item) {
    if (map_comp_dialogs_exist && item && item == annot_selected_object())
        map_attr_set_toggle("fast_preview", map_item_fast_preview(item));
}
