// The legend rule of the map item shown in the attribute dialog: the rule being edited, the rule
// as loaded and the copy a rule switch carries values from; the values read back from the
// parameter rows into the item's attribute text, and the rule saved as a file.
#include "annot_map_item.h"
#include "annot_page_relative.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/postscript/map_file_names.h"
#include "kestrum/records/dlinkparam.h"
#include "kestrum/records/legendrule.h"
#include "kestrum/util/strings.h"
#include "kestrum/vector/vector_object.h"
#include "ksmguig/chsr.h"
#include "ksmguig/colors.h"
#include "ksmguig/notices.h"
#include "notify.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

LegendRule *p_lr = nullptr;
LegendRule *p_orig_lr = nullptr;
LegendRule *previous_lr = nullptr;

namespace {

std::string g_value; // the text param_row_value gives out
g_chsr_info *g_save_chooser = nullptr;
std::string g_overwrite_path;

void free_rule(LegendRule *&r) {
    if (r)
        ef_legendrule(r);
    r = nullptr;
}

void set_field(const char *name, const char *text) {
    vdialogItem *i = map_attr_item(name);
    if (auto *t = dynamic_cast<vtextitem *>(i))
        vtextitemSetText(t, text ? text : "");
    else if (i)
        vdialogItemSetTitle(i, text ? text : "");
}

std::string field(const char *name) {
    if (auto *t = dynamic_cast<vtextitem *>(map_attr_item(name)))
        return vtextitemGetText(t);
    return {};
}

void clear_fields() {
    set_field("map_item_name", "");
    set_field("map_item_description", "");
}

void replace_default(UserParameter *p, const char *text) {
    safe_free(p->Default);
    p->Default = strsave(text ? text : "");
}

void show_rule(const LegendRule *r) {
    set_field("map_item_name", r->name);
    set_field("map_item_description", r->Description);
}

std::string text_of(const vdialogItem *i) {
    if (auto *t = dynamic_cast<const vtextitem *>(i))
        return vtextitemGetText(t);
    return {};
}

std::string short_spec(const std::string &expanded, const char *extension) {
    char *out = nullptr;
    if (map_comp_data_short_fspec(expanded.c_str(), &out, extension) != 0 || !out) {
        safe_free(out);
        return expanded;
    }
    std::string s = out;
    safe_free(out);
    return s;
}

void write_rule(const char *path) {
    if (p_lr && ep_legendrule(p_lr, path) != 0)
        g_pop_warning(nullptr, "%s", KSS_error_text());
}

vbool overwrite_answer(vnotice *, vevent *) {
    if (!g_overwrite_path.empty())
        write_rule(g_overwrite_path.c_str());
    g_overwrite_path.clear();
    return 1; // the question closes with its answer
}

int save_chosen(g_chsr_info *, const char *name, void *, int) {
    if (!name || !name[0])
        return 0;
    g_overwrite_path.clear();
    if (!fileexists(name)) {
        write_rule(name);
        return 1;
    }
    g_overwrite_path = name;
    g_ok_cancel(nullptr, "File Exists. \nDo You Wish to Overwrite this File ?", &overwrite_answer);
    return 1;
}

} // namespace

std::string map_expand_environment(const char *text) {
    std::string out;
    if (!text)
        return out;
    for (const char *p = text; *p;) {
        if (*p != '$' ||
            !(p[1] == '{' || std::isalpha(static_cast<unsigned char>(p[1])) || p[1] == '_')) {
            out += *p++;
            continue;
        }
        const bool braced = p[1] == '{';
        const char *start = p + (braced ? 2 : 1), *end = start;
        while (*end && (std::isalnum(static_cast<unsigned char>(*end)) || *end == '_'))
            ++end;
        if (braced && *end != '}') {
            out += *p++;
            continue;
        }
        const std::string name(start, end);
        if (const char *v = std::getenv(name.c_str()))
            out += v;
        p = braced ? end + 1 : end;
    }
    return out;
}

std::string map_param_stored_text(const UserParameter *p, const char *text) {
    const std::string field = text ? text : "";
    switch (p ? p->Type : 0) {
    case UserParam_Color: {
        unsigned short r = 0, g = 0, b = 0;
        g_get_color_values_255(field.c_str(), &r, &g, &b);
        char buffer[48];
        snprintf(buffer, sizeof buffer, "%d,%d,%d", r, g, b);
        return buffer;
    }
    case UserParam_Algorithm:
        return short_spec(map_expand_environment(field.c_str()), ".alg");
    case UserParam_DynamicLink:
        if (!p->dlink)
            return field;
        if (p->Name && std::strstr(p->Name, "$$HIDDEN"))
            return "$$HIDDEN";
        return short_spec(map_expand_environment(field.c_str()),
                          p->dlink->ChooserString ? p->dlink->ChooserString : "");
    default:
        return field;
    }
}

const char *param_row_value(const MapParamRow *row) {
    g_value.clear();
    const UserParameter *p = row ? row->parameter : nullptr;
    if (!p)
        return g_value.c_str();
    switch (p->Type) {
    case UserParam_YesNo: {
        auto *t = dynamic_cast<const vtoggle *>(row->value);
        g_value = t && vtoggleGetValue(t) ? "Yes" : "No";
        break;
    }
    case UserParam_List: {
        auto *menu = dynamic_cast<const voptionmenu *>(row->value);
        const int i = menu ? voptionmenuGetSelection(menu) : -1;
        if (i >= 0 && i < p->allowed_count && p->allowed[i])
            g_value = p->allowed[i];
        break;
    }
    case UserParam_Font:
        g_value = row->font_name ? row->font_name : "";
        break;
    case UserParam_DynamicLink:
        if (!p->dlink)
            g_pop_warning(map_attr_dialog(), "p_dlinkparam is null");
        g_value = map_param_stored_text(p, text_of(row->value).c_str());
        break;
    default:
        g_value = map_param_stored_text(p, text_of(row->value).c_str());
        break;
    }
    return g_value.c_str();
}

int update_map_item_widget(VectorObject *item) {
    clear_fields();
    destroy_param_rows();
    map_attr_show_rule_image(nullptr);
    free_rule(p_lr);
    free_rule(p_orig_lr);
    if (!item)
        return kss_error::internal_error("update_map_item_widget: passed null object");
    if (item->type != VOBJ_MAP_BOX && item->type != VOBJ_MAP_POLYGON)
        return kss_error::internal_error("update_map_item_widget: wrong object type");
    bool blank = true;
    for (const char *c = item->attrib; c && *c && blank; ++c)
        blank = std::isspace(static_cast<unsigned char>(*c)) != 0;
    if (blank)
        return kss_error::internal_error("update_map_item_widget: passed blank attribute string");
    LegendRule *rule = nullptr, *loaded = nullptr;
    if (int rc = KSS_create_legend_item_w_orig(&rule, &loaded, item->attrib); rc != 0) {
        ef_legendrule(rule);
        ef_legendrule(loaded);
        return rc;
    }
    if (!rule || !loaded) {
        ef_legendrule(rule);
        ef_legendrule(loaded);
        return kss_error::internal_error("update_map_item_widget: the text names no rule");
    }
    p_lr = rule;
    p_orig_lr = loaded;
    build_param_rows(p_lr);
    show_rule(p_lr);
    p_lr->hints.FastPreviewHint = map_item_fast_preview(item);
    map_attr_set_toggle("fast_preview", map_item_fast_preview(item));
    map_attr_set_toggle("page_relative", item->page_flag ? 1 : 0);
    map_attr_show_rule_image(p_lr->name);
    show_rule_category(p_lr->name);
    return 0;
}

int new_legend_rule(LegendRule *rule) {
    clear_fields();
    destroy_param_rows();
    free_rule(previous_lr);
    if (p_lr) {
        if (int rc = cp_legendrule(&previous_lr, p_lr); rc != 0) {
            free_rule(previous_lr);
            ef_legendrule(rule);
            return rc;
        }
    }
    free_rule(p_lr);
    free_rule(p_orig_lr);
    if (!rule)
        return kss_error::internal_error("new_legend_rule: passed null legendrule");
    p_orig_lr = rule;
    if (int rc = cp_legendrule(&p_lr, rule); rc != 0 || !p_lr) {
        free_rule(p_lr);
        free_rule(p_orig_lr);
        return rc ? rc : kss_error::internal_error("new_legend_rule: copy failed");
    }
    if (map_item_is_selected())
        carry_over_param_values(p_lr, previous_lr);
    build_param_rows(p_lr);
    show_rule(p_lr);
    map_attr_set_toggle("fast_preview", p_lr->hints.FastPreviewHint ? 1 : 0);
    return 0;
}

void carry_over_param_values(LegendRule *rule, const LegendRule *previous) {
    if (!rule || !previous)
        return;
    for (int i = 0; i < rule->nr_params; i++) {
        UserParameter &p = rule->params[i];
        for (int j = 0; j < previous->nr_params; j++) {
            const UserParameter &q = previous->params[j];
            if (p.Type != q.Type || std::strcmp(p.Name ? p.Name : "", q.Name ? q.Name : "") != 0)
                continue;
            if (p.Type == UserParam_DynamicLink) {
                if (p.dlink && q.dlink && p.dlink->ChooserString && q.dlink->ChooserString &&
                    std::strcmp(p.dlink->ChooserString, q.dlink->ChooserString) == 0)
                    replace_default(&p, q.Default);
            } else if (q.Default && q.Default[0] &&
                       std::strcmp(q.Default, p.Default ? p.Default : "") != 0) {
                replace_default(&p, q.Default);
            }
        }
    }
}

int update_lr_from_gui(LegendRule *rule) {
    if (!rule)
        return 0;
    for (int i = 0; i < rule->nr_params && i < map_param_row_count; i++) {
        const MapParamRow &row = map_param_rows[i];
        UserParameter &p = rule->params[i];
        if (!row.parameter ||
            std::strcmp(row.parameter->Name ? row.parameter->Name : "", p.Name ? p.Name : "") != 0)
            return kss_error::internal_error(
                "update_lr_from_gui: names of gui and p_lr don't match");
        const std::string value = param_row_value(&row);
        replace_default(&p, value.c_str());
        if (p.Type == UserParam_Number)
            p.value = std::strtod(value.c_str(), nullptr);
    }
    if (map_attr_item("map_item_description")) {
        safe_free(rule->Description);
        rule->Description = strsave(field("map_item_description").c_str());
    }
    return 0;
}

int map_item_store_gui(VectorObject *item, int keep_flags) {
    AnnotDataStruct *s = annot_current();
    if (!s)
        return kss_error::internal_error("Null data pointer for AnnotDataStruct");
    s->modified = 1;
    if (p_lr)
        if (int rc = update_lr_from_gui(p_lr); rc != 0)
            return rc;
    if (!item || (item->type != VOBJ_MAP_BOX && item->type != VOBJ_MAP_POLYGON))
        return 0;
    char *text = nullptr;
    if (int rc = KSS_create_attributes_from_legend_item_w_orig(&text, p_lr, p_orig_lr); rc != 0) {
        safe_free(text);
        return rc;
    }
    v_set_attrib(item, text, 0);
    safe_free(text);
    int wanted = item->page_flag ? 1 : 0;
    if (keep_flags == 0) {
        map_item_set_fast_preview(item, map_attr_toggle("fast_preview"));
        wanted = map_attr_toggle("page_relative");
    } else {
        map_attr_set_toggle("fast_preview", map_item_fast_preview(item));
        map_attr_set_toggle("page_relative", item->page_flag ? 1 : 0);
    }
    if (wanted != (item->page_flag ? 1 : 0))
        annot_object_set_page_relative(s, item, wanted);
    return 0;
}

int map_item_apply_gui(int keep_flags) {
    VectorObject *o = annot_selected_object();
    if (!o || (o->type != VOBJ_MAP_BOX && o->type != VOBJ_MAP_POLYGON))
        return 0;
    const bool first_rule = string_is_blank(o->attrib) != 0;
    const int fast = map_item_fast_preview(o);
    // A rendered item is drawn into the window's picture: its old drawing is not painted over.
    const bool drawn = !first_rule && !fast;
    const int rc = map_item_store_gui(o, keep_flags);
    const int now = map_item_fast_preview(o);
    if (drawn)
        map_item_redraw_picture();
    else if (!now || now != fast)
        map_item_redraw();
    notify_change(CHANGE_ANNOTATION, reinterpret_cast<void *>(static_cast<intptr_t>(1)));
    return rc;
}

int apply_legend_rule_by_name(const char *name) {
    LegendRule *rule = nullptr;
    int rc = eg_legendrule_standard(&rule, name);
    if (rc != 0) {
        ef_legendrule(rule);
    } else {
        rc = new_legend_rule(rule);
        if (rc == 0) {
            map_attr_show_rule_image(name);
            rc = map_item_apply_gui(1);
        }
        if (rc == 0)
            show_rule_category(name);
    }
    if (rc != 0)
        g_pop_warning(map_attr_dialog(), "%s", KSS_error_text());
    return rc;
}

void map_item_save_rule(vwindow *parent) {
    if (!p_lr) {
        g_pop_warning(parent, "No legend rule to save");
        return;
    }
    p_lr->hints.FastPreviewHint = map_attr_toggle("fast_preview");
    p_lr->hints.PageRelativeHint = map_attr_toggle("page_relative");
    char *path = nullptr;
    if (KSS_legendrule_fspec(p_lr->name, &path) != 0) {
        safe_free(path);
        g_pop_warning(parent, "%s", KSS_error_text());
        return;
    }
    if (!g_save_chooser)
        g_save_chooser = g_chsr_create_info(27, "Save Legendrule", path, &save_chosen, nullptr);
    else
        g_chsr_set_fn(g_save_chooser, path);
    safe_free(path);
    g_overwrite_path.clear();
    g_chsr_open(g_save_chooser);
}
