// The parameter rows of the map item attribute dialog: one row a user parameter of the rule
// being edited, made from the template of its type, stacked in the dialog's drop container with
// the value fields in one column; every change goes back into the selected item.
#include "annot_map_item.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/postscript/map_file_names.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dlinkparam.h"
#include "kestrum/records/header_records.h"
#include "kestrum/records/legendrule.h"
#include "ksmguig/chsr.h"
#include "ksmguig/colors.h"
#include "ksmguig/commands.h"
#include "ksmguig/dlink_chsr.h"
#include "ksmguig/font_chooser.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/symbol_chooser.h"
#include "ksmguig/vdialog_ext.h"
#include "ksmguig/widgets.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

MapParamRow *map_param_rows = nullptr;
int map_param_row_count = 0;

namespace {

vresource *g_types = nullptr;
vresource *g_templates[9] = {};
constexpr const char *kTemplateNames[9] = {nullptr,       "cont_boolean",   "cont_string",
                                           "cont_number", "cont_list",      "cont_color",
                                           "cont_font",   "cont_algorithm", "cont_dynamiclink"};

// The templates, loaded once; false with the library error set.
bool load_templates() {
    if (g_templates[1])
        return true;
    if (!g_types)
        g_types = g_dictionary_plus("map_input_types", __FILE__, __LINE__);
    if (!g_types) {
        kss_error::resource_not_found("Error loading Map Composition input type dictionary");
        return false;
    }
    vresource *found[9] = {};
    const bool ok = vexFrame([&] {
        for (int t = 1; t <= 8; t++) {
            found[t] = vresourceGet(g_types, kTemplateNames[t]);
            if (!found[t])
                vexRaise(vexKind::NotFound, kTemplateNames[t]);
        }
    });
    if (!ok) {
        kss_error::resource_not_found("Error loading Map Composition containers");
        return false;
    }
    std::copy(std::begin(found), std::end(found), std::begin(g_templates));
    return true;
}

void warn_error() {
    g_pop_warning(map_attr_dialog(), "%s", KSS_error_text());
}

// "Applies": the dialog into the selected item.
void apply() {
    if (map_item_apply_gui(0) != 0)
        warn_error();
}

bool focused() {
    vdialog *d = map_attr_dialog();
    return d && vwindowGetFocusWindow() == d;
}

MapParamRow *row_of(vdialogItem *item) {
    return static_cast<MapParamRow *>(vdialogItemGetData(item));
}

void toggle_changed(vdialogItem *item, vevent *, int code) {
    MapParamRow *row = row_of(item);
    if (!row || code != vnotifyVALUE)
        return;
    auto *yes = dynamic_cast<vtoggle *>(row->value);
    if (!yes || !row->value_no)
        return;
    if (item == row->value)
        vtoggleSetValue(row->value_no, vtoggleGetValue(yes) ? 0 : 1);
    else
        vtoggleSetValue(yes, vtoggleGetValue(row->value_no) ? 0 : 1);
    apply();
}

void text_changed(vdialogItem *item, vevent *, int code) {
    MapParamRow *row = row_of(item);
    if (!row || code != vnotifyCOMMIT || !focused())
        return;
    if (row->parameter && row->parameter->Type == UserParam_Font) {
        safe_free(row->font_name);
        row->font_name = strsave(vtextitemGetText(static_cast<vtextitem *>(item)));
    }
    apply();
}

void value_changed(vdialogItem *item, vevent *, int code) {
    if (row_of(item) && (code == vnotifyVALUE || code == vnotifyCOMMIT))
        apply();
}

void symbol_chosen(vdialog *, const char *text, void *data) {
    auto *row = static_cast<MapParamRow *>(data);
    if (auto *t = row ? dynamic_cast<vtextitem *>(row->value) : nullptr) {
        vtextitemReplaceSelection(t, text ? text : "");
        apply();
    }
}

const char *without_prefix(const char *font) {
    if (!font)
        return "";
    if (std::strncmp(font, "TrueType:", 9) == 0 || std::strncmp(font, "PSBitmap:", 9) == 0)
        return font + 9;
    return font;
}

void font_chosen(vdialog *, const char *font, void *data) {
    auto *row = static_cast<MapParamRow *>(data);
    if (!row || !font)
        return;
    safe_free(row->font_name);
    row->font_name = strsave(font);
    if (auto *t = dynamic_cast<vtextitem *>(row->value))
        vtextitemSetText(t, without_prefix(font));
    apply();
}

void font_button(vdialogItem *item, vevent *, int code) {
    MapParamRow *row = row_of(item);
    if (row && row->chooser && code == vnotifyACTIVATE)
        g_fontchsr_open(row->chooser, row->font_name);
}

void colour_chosen(const vcolor *, void *data) {
    if (data)
        apply();
}

// A chosen name goes into the row's value text and is applied.
int row_value_chosen(void *data, const char *value) {
    auto *row = static_cast<MapParamRow *>(data);
    if (auto *t = row ? dynamic_cast<vtextitem *>(row->value) : nullptr) {
        vtextitemSetText(t, value ? value : "");
        apply();
    }
    return 1;
}

int file_chosen(g_chsr_info *, const char *name, void *data, int) {
    return row_value_chosen(data, name);
}

int dlink_chosen(g_dlink_chsr_info *, const char *value, void *data, int) {
    return row_value_chosen(data, value);
}

std::string algorithm_file() {
    AnnotDataStruct *s = annot_current();
    return s && s->algorithm && s->algorithm->Name ? s->algorithm->Name : "";
}

std::string long_spec(const char *value, const char *extension, const char *parent) {
    char *out = nullptr;
    std::string r = value ? value : "";
    if (map_comp_data_long_fspec(value ? value : "", &out, extension, parent) == 0 && out)
        r = out;
    safe_free(out);
    return r;
}

std::string number_text(const UserParameter *p) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%.15g", p->Default ? std::strtod(p->Default, nullptr) : 0.0);
    return buffer;
}

vdialogItem *part(vcontainer *c, const char *name) {
    return vcontainerFindItemRecursive(c, vnameInternGlobal(name));
}

bool hidden(const UserParameter *p) {
    return p->Type == UserParam_DynamicLink && p->Name && std::strstr(p->Name, "$$HIDDEN");
}

vdialogItem *drop_container() {
    return map_attr_item("drop_container");
}

} // namespace

int map_yes_default(const char *text) {
    std::string t = text ? text : "";
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
        t.pop_back();
    size_t start = 0;
    while (start < t.size() && std::isspace(static_cast<unsigned char>(t[start])))
        ++start;
    t = t.substr(start);
    for (char &c : t)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t == "TRUE" || t == "YES" ? 1 : 0;
}

const char *map_dlink_chooser_title(const char *chooser) {
    static char title[512];
    static const struct {
        const char *pattern, *title;
    } table[] = {{"$$ALG", "Get Algorithm"},       {".alg", "Get Algorithm"},
                 {".frm", "Get Formula"},          {".ker", "Get Kernel"},
                 {".lut", "Get Lookup Table"},     {".kss", "Get Raster Dataset"},
                 {".ksv", "Get Vector Dataset"},   {".hc", "Get Hardcopy"},
                 {".ps", "Get Postscript"},        {".stats", "Get Statsfile"},
                 {".map", "Get Map Composition"},  {".ldd", "Get Legend Def"},
                 {".sym", "Get Symbol"},           {".dtp", "Get Digitizer Type"},
                 {".dcf", "Get Digitizer Config"}, {".dig", "Get Digitizer Session"}};
    const char *c = chooser ? chooser : "";
    for (const auto &row : table)
        if (std::strstr(c, row.pattern)) {
            snprintf(title, sizeof title, "%s", row.title);
            return title;
        }
    if (c[0] == '.' && std::strlen(c) < 5)
        snprintf(title, sizeof title, "Get Any File (%s)", c);
    else
        snprintf(title, sizeof title, "Get Any File");
    return title;
}

void create_param_row(int index, UserParameter *p) {
    MapParamRow &row = map_param_rows[index];
    row = MapParamRow{};
    row.parameter = p;
    if (p->Type < 1 || p->Type > 8) {
        g_pop_warning(map_attr_dialog(), "bad paramtype: %d\n", p->Type);
        return;
    }
    if (!load_templates()) {
        warn_error();
        return;
    }
    vcontainer *c = nullptr;
    vexFrame([&] { c = dynamic_cast<vcontainer *>(vobjectLoad(g_templates[p->Type])); });
    if (!c) {
        kss_error::resource_not_found("Error loading Map Composition containers");
        warn_error();
        return;
    }
    row.container = c;
    row.label = part(c, "label");
    row.value = part(c, "value");
    row.button = dynamic_cast<vbutton *>(part(c, "button"));
    char label[600];
    snprintf(label, sizeof label, "%s:", p->Name ? p->Name : "");
    if (auto *t = dynamic_cast<vtextitem *>(row.label)) {
        vtextitemSetText(t, label);
        vtextitemSetJustification(t, vfontJUSTIFY_RIGHT);
        vtextitemSetStatic(t, 1);
    } else if (row.label) {
        vdialogItemSetTitle(row.label, label);
    }
    auto *text = dynamic_cast<vtextitem *>(row.value);
    for (vdialogItem *i : {row.value, static_cast<vdialogItem *>(row.button)})
        if (i)
            vdialogItemSetData(i, &row);
    switch (p->Type) {
    case UserParam_YesNo: {
        row.value_no = dynamic_cast<vtoggle *>(part(c, "value_no"));
        const int yes = map_yes_default(p->Default);
        if (auto *t = dynamic_cast<vtoggle *>(row.value)) {
            vtoggleSetValue(t, yes);
            vdialogItemSetNotify(t, &toggle_changed);
        }
        if (row.value_no) {
            vtoggleSetValue(row.value_no, yes ? 0 : 1);
            vdialogItemSetData(row.value_no, &row);
            vdialogItemSetNotify(row.value_no, &toggle_changed);
        }
        break;
    }
    case UserParam_String:
        if (text) {
            vtextitemSetText(text, p->Default ? p->Default : "");
            vdialogItemSetNotify(text, &text_changed);
        }
        row.chooser = g_symbol_chooser_create(&symbol_chosen, &row);
        break;
    case UserParam_Number:
        if (text) {
            vtextitemSetText(text, number_text(p).c_str());
            vdialogItemSetNotify(text, &text_changed);
        }
        break;
    case UserParam_List:
        if (auto *menu = dynamic_cast<voptionmenu *>(row.value)) {
            voptionmenuSetMenu(menu, g_menu_from_string_array(p->allowed, p->allowed_count));
            vdialogItemSetTitle(menu, p->Name ? p->Name : "");
            int chosen = -1;
            for (int i = 0; i < p->allowed_count; i++)
                if (p->allowed[i] && p->Default && std::strcmp(p->allowed[i], p->Default) == 0)
                    chosen = i;
            if (chosen >= 0)
                voptionmenuSetSelection(menu, chosen);
            vdialogItemSetNotify(menu, &value_changed);
        }
        break;
    case UserParam_Color: {
        unsigned short r = 0, g = 0, b = 0;
        g_get_color_values_255(p->Default ? p->Default : "", &r, &g, &b);
        if (text) {
            vtextitemSetText(text, p->Default ? p->Default : "");
            row.colour = g_color_chooser_set_gui(
                text, row.button, &colour_chosen, static_cast<unsigned short>(r * 257),
                static_cast<unsigned short>(g * 257), static_cast<unsigned short>(b * 257), &row);
            vdialogItemSetNotify(text, &text_changed);
        }
        break;
    }
    case UserParam_Font:
        row.font_name = strsave(p->Default ? p->Default : "");
        if (text) {
            vtextitemSetText(text, without_prefix(p->Default));
            vdialogItemSetNotify(text, &text_changed);
        }
        row.chooser = g_fontchsr_create("Font", &font_chosen, &row);
        if (row.button)
            vdialogItemSetNotify(row.button, &font_button);
        break;
    case UserParam_Algorithm: {
        const std::string file = long_spec(p->Default, ".alg", algorithm_file().c_str());
        if (text) {
            vtextitemSetText(text, p->Default ? p->Default : "");
            vdialogItemSetNotify(text, &text_changed);
        }
        row.file_chooser = g_chsr_create_info(2, "Get Algorithm", file.c_str(), &file_chosen, &row);
        if (text && row.button)
            g_chsr_set_gui(row.file_chooser, text, row.button);
        break;
    }
    case UserParam_DynamicLink:
        if (text) {
            vtextitemSetText(text, p->Default ? p->Default : "");
            vdialogItemSetNotify(text, &text_changed);
        }
        if (!hidden(p) && p->dlink) {
            const char *chooser = p->dlink->ChooserString ? p->dlink->ChooserString : "";
            std::string initial;
            const bool none = p->Default && std::strcmp(p->Default, "$$") == 0;
            if (!none)
                initial = long_spec(p->Default, chooser, nullptr);
            row.dlink_chooser =
                g_dlink_chsr_create_info(chooser, map_dlink_chooser_title(chooser),
                                         none ? nullptr : initial.c_str(), &dlink_chosen, &row);
            if (row.dlink_chooser && text && row.button)
                g_dlink_chsr_set_gui(row.dlink_chooser, text, row.button);
        }
        break;
    default:
        break;
    }
    if (index == 0 && row.value)
        vdialogItemSetFocus(row.value);
}

void build_param_rows(LegendRule *rule) {
    if (!rule || rule->nr_params < 1)
        return;
    auto *area = dynamic_cast<vcontainer *>(drop_container());
    map_param_rows = new MapParamRow[static_cast<size_t>(rule->nr_params)];
    map_param_row_count = rule->nr_params;
    vspringdom *dom = vspringdomCreate();
    vspringdomObject *above = nullptr;
    for (int i = 0; i < rule->nr_params; i++) {
        create_param_row(i, &rule->params[i]);
        vcontainer *c = map_param_rows[i].container;
        if (!c || !area)
            continue;
        vcontainerAppendItem(area, c);
        if (hidden(&rule->params[i])) {
            vdialogItemHide(c);
            continue;
        }
        vspringdomObject *o = vspringdomAddObject(dom, c);
        g_connect_stacked(dom, o, above, 0);
        above = o;
    }
    if (above)
        g_connect(dom, above, vspringBOTTOM_OUT, nullptr, vspringEDGE_BOTTOM, 0, 0, 1);
    vspringSolution *solution = vspringdomCompile(dom);
    vspringdomDestroy(dom);
    if (!area)
        return;
    int w = 0, h = 0;
    vspringSolutionNaturalSize(solution, &w, &h);
    vcontainerSetArrangement(area, solution);
    if (auto *scroll = dynamic_cast<vscrollContainer *>(area))
        vscrollContainerSetContentSize(scroll, 0, h);
    // The value fields start in one column: after the widest label and 10 more.
    int widest = 0;
    for (int i = 0; i < map_param_row_count; i++)
        if (vdialogItem *l = map_param_rows[i].label)
            if (vfont *f = vdialogItemGetFont(l))
                widest =
                    std::max<int>(widest, static_cast<int>(vfontStringWidth(
                                              f, dynamic_cast<vtextitem *>(l)
                                                     ? vtextitemGetText(static_cast<vtextitem *>(l))
                                                     : vdialogItemGetTitle(l))));
    for (int i = 0; i < map_param_row_count; i++) {
        MapParamRow &r = map_param_rows[i];
        if (!r.container || !r.label || !r.value)
            continue;
        vspringdom *d = vspringdomCreate();
        vspringdomObject *l = vspringdomAddObject(d, r.label);
        vspringdomObject *v = vspringdomAddObject(d, r.value);
        g_connect(d, l, vspringLEFT_OUT, nullptr, vspringEDGE_LEFT, 0, 4, 0);
        g_connect(d, l, vspringWIDTH, l, vspringEDGE_RIGHT, 0, widest + 10, 0);
        g_connect(d, l, vspringTOP_OUT, nullptr, vspringEDGE_TOP, 0, 3, 0);
        g_connect(d, l, vspringHEIGHT, l, vspringEDGE_BOTTOM, 1, 0, 0);
        g_connect(d, v, vspringLEFT_OUT, l, vspringEDGE_RIGHT, 0, 4, 0);
        vspringdomObject *tail = v;
        if (r.value_no) {
            vspringdomObject *n = vspringdomAddObject(d, r.value_no);
            g_connect(d, v, vspringWIDTH, v, vspringEDGE_RIGHT, 1, 0, 0);
            g_connect(d, n, vspringLEFT_OUT, v, vspringEDGE_RIGHT, 0, 8, 0);
            g_connect(d, n, vspringTOP_OUT, nullptr, vspringEDGE_TOP, 0, 3, 0);
            g_connect(d, n, vspringHEIGHT, n, vspringEDGE_BOTTOM, 1, 0, 0);
            g_connect(d, n, vspringWIDTH, n, vspringEDGE_RIGHT, 1, 0, 0);
            tail = nullptr;
        } else if (r.button) {
            vspringdomObject *b = vspringdomAddObject(d, r.button);
            g_connect(d, v, vspringRIGHT_OUT, b, vspringEDGE_LEFT, 0, 4, 0);
            g_connect(d, v, vspringWIDTH, v, vspringEDGE_RIGHT, 1, 0, 1);
            g_connect(d, b, vspringRIGHT_OUT, nullptr, vspringEDGE_RIGHT, 0, 4, 0);
            g_connect(d, b, vspringTOP_OUT, nullptr, vspringEDGE_TOP, 0, 3, 0);
            g_connect(d, b, vspringHEIGHT, b, vspringEDGE_BOTTOM, 1, 0, 0);
            g_connect(d, b, vspringWIDTH, b, vspringEDGE_RIGHT, 0, 34, 0);
            tail = nullptr;
        }
        if (tail) {
            g_connect(d, v, vspringRIGHT_OUT, nullptr, vspringEDGE_RIGHT, 0, 4, 0);
            g_connect(d, v, vspringWIDTH, v, vspringEDGE_RIGHT, 1, 0, 1);
        }
        g_connect(d, v, vspringTOP_OUT, nullptr, vspringEDGE_TOP, 0, 3, 0);
        g_connect(d, v, vspringHEIGHT, v, vspringEDGE_BOTTOM, 1, 0, 0);
        vcontainerSetArrangement(r.container, vspringdomCompile(d));
        vspringdomDestroy(d);
    }
}

void destroy_param_rows() {
    for (int i = 0; i < map_param_row_count; i++) {
        MapParamRow &r = map_param_rows[i];
        const int type = r.parameter ? r.parameter->Type : 0;
        if (type == UserParam_String && r.chooser)
            g_symbol_chooser_destroy(r.chooser);
        if (type == UserParam_Font && r.chooser)
            g_fontchsr_destroy(r.chooser);
        safe_free(r.font_name);
        if (r.file_chooser)
            g_chsr_free_info(r.file_chooser);
        if (r.dlink_chooser)
            g_dlink_chsr_free_info(r.dlink_chooser);
        if (r.colour)
            g_colorchooser_free_info(r.colour);
    }
    if (auto *area = dynamic_cast<vcontainer *>(drop_container())) {
        if (vcontainerGetItemCount(area) > 0)
            vcontainerSetArrangement(area, nullptr);
        while (vcontainerGetItemCount(area) > 0) {
            vdialogItem *i = vcontainerGetItemAt(area, vcontainerGetItemCount(area) - 1);
            vcontainerDeleteItem(area, i);
        }
    } else {
        for (int i = 0; i < map_param_row_count; i++)
            if (map_param_rows[i].container)
                vobjectDestroy(map_param_rows[i].container);
    }
    delete[] map_param_rows;
    map_param_rows = nullptr;
    map_param_row_count = 0;
}
