// Map items' attribute texts from outside, as the attribute dialog edits them: the text is read
// into the rule it names with its values applied and the rule as loaded, each value goes through
// the parameter row of its type and back to its stored text, the values are carried over onto
// the rule as loaded, and the item's text is made again. The text made reads back to the same
// rule and values, and no rule is read from outside the installation's rule folder.
#include "annot_map_item.h"

#include "kestrum/platform/environment.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dlinkparam.h"
#include "kestrum/records/header_records.h"
#include "kestrum/records/legendrule.h"
#include "ksmguig/widgets.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string rules_folder() {
    char *home = KSM_get_kestrum_dir();
    std::string dir = std::string(home ? home : "") + "/legendrules/";
    safe_free(home);
    return dir;
}

// The rule's file and its rel4 file lie inside the rule folder.
void check_inside(const char *name) {
    if (!KSS_legendrule_name_ok(name))
        abort();
    for (int rel4 = 0; rel4 < 2; rel4++) {
        char *path = nullptr;
        const int rc =
            rel4 ? KSS_legendrule_fspec_rel4(name, &path) : KSS_legendrule_fspec(name, &path);
        const std::string p = path ? path : "";
        safe_free(path);
        if (rc != 0 || p.compare(0, rules_folder().size(), rules_folder()) != 0 ||
            p.find("/../") != std::string::npos || p.find("/./") != std::string::npos)
            abort();
    }
}

// The value as the row of its type stores it.
std::string through_row(UserParameter *p) {
    MapParamRow row;
    row.parameter = p;
    vtoggle *yes = nullptr, *no = nullptr;
    voptionmenu *menu = nullptr;
    vtextitem *text = nullptr;
    switch (p->Type) {
    case UserParam_YesNo:
        yes = vtoggleCreate();
        no = vtoggleCreate();
        vtoggleSetValue(yes, map_yes_default(p->Default));
        vtoggleSetValue(no, !map_yes_default(p->Default));
        row.value = yes;
        row.value_no = no;
        break;
    case UserParam_List: {
        menu = voptionmenuCreate();
        voptionmenuSetMenu(menu, g_menu_from_string_array(p->allowed, p->allowed_count));
        for (int i = 0; i < p->allowed_count; i++)
            if (p->allowed[i] && p->Default && std::strcmp(p->allowed[i], p->Default) == 0)
                voptionmenuSetSelection(menu, i);
        row.value = menu;
        break;
    }
    case UserParam_Font:
        row.font_name = strsave(p->Default ? p->Default : "");
        break;
    default:
        text = vtextitemCreate();
        vtextitemSetText(text, p->Default ? p->Default : "");
        row.value = text;
        break;
    }
    std::string value = param_row_value(&row);
    safe_free(row.font_name);
    for (vdialogItem *i : {static_cast<vdialogItem *>(yes), static_cast<vdialogItem *>(no),
                           static_cast<vdialogItem *>(menu), static_cast<vdialogItem *>(text)})
        if (i)
            vobjectDestroy(i);
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    LegendRule *rule = nullptr, *loaded = nullptr;
    if (KSS_create_legend_item_w_orig(&rule, &loaded, text.c_str()) != 0 || !rule || !loaded) {
        ef_legendrule(rule);
        ef_legendrule(loaded);
        return 0;
    }
    check_inside(rule->name);
    for (int i = 0; i < rule->nr_params; i++) {
        UserParameter &p = rule->params[i];
        const std::string value = through_row(&p);
        safe_free(p.Default);
        p.Default = strsave(value.c_str());
    }
    // The values carried over onto a fresh copy of the rule as loaded.
    LegendRule *copy = nullptr;
    cp_legendrule(&copy, loaded);
    carry_over_param_values(copy, rule);
    for (int i = 0; i < copy->nr_params; i++) {
        const char *want = rule->params[i].Default;
        const char *got = copy->params[i].Default;
        const UserParameter &p = rule->params[i];
        // Only an empty value stays behind, and a link's without a chooser to match.
        const bool link_matches = p.Type != UserParam_DynamicLink ||
                                  (p.dlink && p.dlink->ChooserString && copy->params[i].dlink &&
                                   copy->params[i].dlink->ChooserString);
        if (link_matches && want && want[0] && std::strcmp(want, got ? got : "") != 0)
            abort();
    }
    char *attributes = nullptr;
    if (KSS_create_attributes_from_legend_item_w_orig(&attributes, rule, loaded) == 0 &&
        attributes) {
        LegendRule *back = nullptr, *back_loaded = nullptr;
        if (KSS_create_legend_item_w_orig(&back, &back_loaded, attributes) != 0 || !back)
            abort();
        if (std::strcmp(back->name, rule->name) != 0 || back->nr_params != rule->nr_params)
            abort();
        for (int i = 0; i < rule->nr_params; i++)
            if (std::strcmp(back->params[i].Default ? back->params[i].Default : "",
                            rule->params[i].Default ? rule->params[i].Default : "") != 0)
                abort();
        ef_legendrule(back);
        ef_legendrule(back_loaded);
    }
    safe_free(attributes);
    ef_legendrule(copy);
    ef_legendrule(rule);
    ef_legendrule(loaded);
    return 0;
}
