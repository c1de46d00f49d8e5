#pragma once
// Legend rules (block LegendRule, files ".ldd" in the installation's "legendrules" folder): the
// user parameters of a map-composition item with their defaults, its placement hints, what it
// generates and the PostScript files it includes; and the conversions between an item's attribute
// text (a pair list) and a rule with its values applied.

#include "kestrum/records/header_records.h"
#include "kestrum/records/pagesize.h"

#include <cstdint>

extern "C" {

struct LegendRule {
    char *Description;
    char *name; // the rule's name, set by eg_legendrule_standard
    char *Comments;
    MapHints hints;
    int32_t nr_params;
    UserParameter *params;
    int32_t nr_generate;
    int32_t *generate;
    int32_t nr_pslib;
    char **pslib;
    int32_t nr_psexec;
    char **psexec;
};

int ea_legendrule(LegendRule **rule);
int ef_legendrule(LegendRule *rule);
int eg_legendrule(LegendRule **rule, const char *path);
int ep_legendrule(LegendRule *rule, const char *path);
int cp_legendrule(LegendRule **out, const LegendRule *source);
// Reads the rule of that name from the "legendrules" folder, else its "rel4" subfolder. A rule is
// named "category/rule" (its category folder and file name without ".ldd") or, at the top of the
// folder, "rule"; any other name (more parts, an empty part or one beginning with ".", "..", an
// absolute path) is refused, so that no name reaches outside the folder. "\\" counts as "/".
int eg_legendrule_standard(LegendRule **rule, const char *name);
// 1 when the name is a rule name as above, else 0.
int KSS_legendrule_name_ok(const char *name);
int KSS_legendrule_fspec(const char *name, char **path);
int KSS_legendrule_fspec_rel4(const char *name, char **path);

// The rule an item's attribute text names, with the text's values applied; *rule null and 0 when
// the text names no rule. The _w_orig form also gives the rule as it was loaded.
int KSS_create_legend_item_w_orig(LegendRule **rule, LegendRule **loaded, const char *text);
int KSS_create_legend_item(LegendRule **rule, const char *text);
// The attribute text of an item: its rule's name and every value that differs from the rule as
// loaded. A new string in *text.
int KSS_create_attributes_from_legend_item_w_orig(char **text, const LegendRule *rule,
                                                  const LegendRule *loaded);
int KSS_create_attributes_from_legend_item(char **text, const LegendRule *rule);

} // extern "C"
