// Script dialog items: the templates of be_input_types, their parts filled from the request,
// their choosers and their answers.
#include "be_gui_items.h"

#include "be_wizard_layout.h"

#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/util/install_dirs.h"
#include "ksmguig/chsr.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/printer_setup.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "rovuzu/vexception.h"
#include "rovuzu/vitems.h"
#include "rovuzu/vwindow.h"

#include <cstring>

namespace {

vresource *types = nullptr;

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
    default:
        return nullptr;
    }
}

bool wizard_kind(int kind) {
    return kind == BE_REQ_WIZ_HARDCOPY || (kind >= BE_REQ_WIZ_FILE && kind <= BE_REQ_WIZ_SAY);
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
    auto *b = static_cast<BeItem *>(data);
    if (auto *t = dynamic_cast<vtextitem *>(part(b->item, "be_input_file_text")))
        vtextitemSetText(t, relative(b, name).c_str());
    return 1;
}

// The hardcopy item: the system printer (driver 0) or a hardcopy control file (driver 1).
int hardcopy_chosen_cb(g_chsr_info *, const char *name, void *data, int) {
    auto *b = static_cast<BeItem *>(data);
    if (auto *t = dynamic_cast<vtextitem *>(part(b->item, "be_input_file_text")))
        vtextitemSetText(t, name ? name : "");
    char *file = name ? KSM_get_filename(name) : nullptr;
    char *bare = file ? KSM_strip_ext(file) : nullptr;
    if (bare)
        g_save_string_app_pref("Default Hardcopy Control File", bare, "g_kestrum");
    g_save_int_app_pref("Default PC Printing Flag", 0, "g_kestrum");
    safe_free(file);
    safe_free(bare);
    return 1;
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

} // namespace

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
        set_up_hardcopy(b.get(), static_cast<int>(number), parent);
        break;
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
    case BE_REQ_WIZ_DIRECTORY: {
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
    return false;
}

void be_item_free(BeItem *b) {
    if (b && b->chooser) {
        g_chsr_free_info(b->chooser);
        b->chooser = nullptr;
    }
}
