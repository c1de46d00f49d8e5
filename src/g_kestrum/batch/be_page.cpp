// The page statements of batch scripts: they write an algorithm's page set-up directly, and
// recompute it through the page set-up model.
#include "be_page.h"

#include "be_exec.h"
#include "be_lexer.h"
#include "be_objects.h"
#include "page_model.h"

#include "kestrum/coords/page.h"
#include "kestrum/records/config.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <strings.h>

namespace {

// The page model's fields when a script recomputes a page: texts as the model shows them;
// notices are answered as dismissed.
class ScriptPageFields : public PageFields {
  public:
    // Both maps start empty, and operator[] adds a missing entry on first read, so an unset text
    // reads as "" and an unset menu as 0.
    std::map<std::string, std::string> texts;
    std::map<std::string, int> menus;
    std::string text(const char *f) override { return texts[f]; }
    void set_text(const char *f, const std::string &t) override { texts[f] = t; }
    int menu(const char *n) override { return menus[n]; }
    void set_menu(const char *n, int i) override { menus[n] = i; }
    // No dialog may hold up a script: the warning text is dropped, and choose() answers 0 whatever
    // is asked.
    void warning(const std::string &, bool) override {}
    int choose(const std::string &, const std::string &, const std::string &) override { return 0; }
};

// Page sizes of the standard rows: millimetres unless the configuration says imperial.
bool metric_display() {
    // Without a configuration the display counts as metric; Units equal to 1 is the one setting
    // that makes it imperial.
    return !(p_current_config && p_current_config->Units == 1);
}

// The pointer leads into the value itself, so use it before the value is freed. Null, a non-string
// or a string without text gives "", which makes the result fit for strcasecmp and sscanf.
const char *text_of(const BeValue *v) {
    return v && v->kind == BE_STRING && v->v.text ? v->v.text : "";
}

// Picks the algorithm a page statement works on: the operand's, or the current one when alg is
// null. It uses up the operand, so callers must not touch alg afterwards and go on with the
// returned pointer. The callers use that pointer without a check, which relies on be_yyerror not
// coming back.
Algorithm *page_alg(BeValue *alg, const char *no_current, const char *non_alg) {
    if (!alg) {
        if (!be_current.algorithm)
            be_yyerror(no_current);
        return be_current.algorithm;
    }
    if (alg->kind != BE_ALGORITHM || !alg->v.object)
        be_yyerror(non_alg);
    auto *a = static_cast<Algorithm *>(alg->v.object);
    be_value_free(alg);
    return a;
}

// A number, or a string read with "%lf"; false for any other kind.
bool number_of(const BeValue *v, double *out) {
    if (v && v->kind == BE_NUMBER) {
        *out = v->v.number;
        return true;
    }
    if (v && v->kind == BE_STRING) {
        // Only the kind of value decides success, not the text: "2.5cm" reads as 2.5, and "abc"
        // reads as 0 and still returns true. The value is not freed here.
        double d = 0;
        *out = sscanf(text_of(v), "%lf", &d) == 1 ? d : 0;
        return true;
    }
    return false;
}

// The factor to divide a scale by, or 0 for "no conversion". A factor of 1 would change nothing,
// and 0 or a non-finite one cannot be divided by, so all of these share the answer 0.
double metre_factor(const Algorithm *a) {
    const double f = a->coordspace.unit_factor;
    return std::isfinite(f) && f != 0 && f != 1 ? f : 0;
}

} // namespace

// Runs the page set-up model over the algorithm's present settings and writes the outcome back.
// The model works on its own state, so nothing changes in the page until the copies below; a new
// field in that state needs its own copy here.
void be_page_update(Algorithm *a) {
    // Declared ahead of the model that is built on it, so it is also destroyed after it.
    ScriptPageFields fields;
    PageModel model(fields);
    // Set before the load, so that the model already knows the unit system when it takes in the
    // algorithm.
    model.metric = metric_display();
    model.pagesize_load_alg(a);
    PageSize &p = a->pagesize;
    p.PageWidth = model.state.width;
    p.PageHeight = model.state.height;
    p.TopBorder = model.state.top;
    p.BottomBorder = model.state.bottom;
    p.LeftBorder = model.state.left;
    p.RightBorder = model.state.right;
    const double factor = metre_factor(a);
    // The model's scale is brought back to the algorithm's coordinate units. With a factor of
    // 0.3048, a model scale of 3048 is stored as 10000; with metre_factor 0 it is stored
    // unchanged.
    p.Scale = factor ? model.state.scale / factor : model.state.scale;
}

namespace {

// Asks a throwaway model for the largest scale. Unlike be_page_update it copies nothing back, so
// storing the answer is up to the caller.
double max_scale(Algorithm *a) {
    ScriptPageFields fields;
    PageModel model(fields);
    model.metric = metric_display();
    model.pagesize_load_alg(a);
    return model.page_max_scale();
}

// The answer is in inches in both unit systems: a 210 mm wide row gives 210 / 25.4, about 8.27.
// The metric and imperial columns may be rounded differently, so setting and recognising a size
// both go through row_width and row_height.
double row_width(const PageStandardSize &r) {
    return metric_display() ? r.width_mm / PAGE_MM_PER_INCH : r.width_in;
}
double row_height(const PageStandardSize &r) {
    return metric_display() ? r.height_mm / PAGE_MM_PER_INCH : r.height_in;
}

} // namespace

void be_page_size(BeValue *alg, BeValue *name) {
    Algorithm *a = page_alg(alg, "Cannot set Page size - No current algorithm",
                            "Cannot set Page size on non-Algorithm object");
    if (!name || name->kind != BE_STRING)
        be_yyerror("Page size must be a string");
    // Named sizes are searched from row 2 to the row with a null name, ignoring case. The first
    // match wins, and a name that matches no row leaves the page as it was.
    for (int i = 2; page_standard_sizes[i].name; i++)
        if (strcasecmp(page_standard_sizes[i].name, text_of(name)) == 0) {
            a->pagesize.PageWidth = row_width(page_standard_sizes[i]);
            a->pagesize.PageHeight = row_height(page_standard_sizes[i]);
            break;
        }
    // Freed only after the search, because text_of hands out a pointer into this value.
    be_value_free(name);
}

void be_page_center(BeValue *alg, int direction) {
    Algorithm *a = page_alg(alg, "Cannot set Page - No current algorithm",
                            "Cannot set Page on non-Algorithm object");
    PageSize &p = a->pagesize;
    // Comes after page_alg, so the operand is checked and used up even when there is nothing to
    // centre. The negated test turns away a NaN scale as well as zero and negative ones, which
    // protects the divisions below.
    if (direction == 2 || !(p.Scale > 0))
        return;
    double gw = 0, gh = 0;
    page_check_get_extents(a, &gw, &gh);
    // The ground width over the scale is the width on paper in metres, then turned into inches;
    // the rest of the page is split evenly. For 1000 m at scale 10000 on an 8.5 inch page: 0.1 m
    // is about 3.94 inches, leaving borders of about 2.28 each.
    if (direction == 0)
        p.LeftBorder = p.RightBorder = (p.PageWidth - gw / p.Scale * PAGE_INCHES_PER_METRE) / 2;
    else
        p.TopBorder = p.BottomBorder = (p.PageHeight - gh / p.Scale * PAGE_INCHES_PER_METRE) / 2;
}

void be_page_scale_max(BeValue *alg) {
    Algorithm *a = page_alg(alg, "Cannot set Page scale - No current algorithm",
                            "Cannot set Page scale on non-Algorithm object");
    a->pagesize.Scale = max_scale(a);
}

void be_page_scale(BeValue *alg, BeValue *scale) {
    Algorithm *a = page_alg(alg, "Cannot set Page scale - No current algorithm",
                            "Cannot set Page scale on non-Algorithm object");
    double s = 0;
    if (!number_of(scale, &s))
        be_yyerror("Page scale must be set to a number");
    // A string operand can bring in "inf" or "nan", which "%lf" accepts; these are stored as 0,
    // and be_page_center then does nothing.
    a->pagesize.Scale = std::isfinite(s) ? s : 0;
    be_value_free(scale);
}

void be_page_length(BeValue *alg, int which, BeValue *length, int unit) {
    static const char *const kNoCurrent[] = {"Cannot set Page width - No current algorithm",
                                             "Cannot set Page height - No current algorithm",
                                             "Cannot set Page border - No current algorithm"};
    static const char *const kNonAlg[] = {"Cannot set Page width on non-Algorithm object",
                                          "Cannot set Page height on non-Algorithm object",
                                          "Cannot set Page border on non-Algorithm object"};
    static const char *const kNumber[] = {"Page width must be set to a number",
                                          "Page height must be set to a number",
                                          "Page border must be set to a number"};
    // All borders share the third message of each table, so which values from 2 upwards fold to
    // index 2.
    const int m = which < 2 ? which : 2;
    Algorithm *a = page_alg(alg, kNoCurrent[m], kNonAlg[m]);
    double v = 0;
    // The number itself is not used: the call only rejects operands of the wrong kind, and length
    // is handed on whole to the setter, which is why it is not freed here.
    if (!number_of(length, &v))
        be_yyerror(kNumber[m]);
    // unit: 0 millimetres, 1 inches.
    switch (which) {
    case 0:
        be_set_page_width(a, length, unit);
        break;
    case 1:
        be_set_page_height(a, length, unit);
        break;
    case 2:
        // The border setters take a flag that is true for millimetres, while the width and height
        // setters take the unit code itself, where millimetres are 0. The second argument is 1 for
        // which 2 and 0 for which 3.
        be_set_page_border_tb(a, 1, length, unit == 0);
        break;
    case 3:
        be_set_page_border_tb(a, 0, length, unit == 0);
        break;
    default: // a side word: LEFT sets the left border, RIGHT, ABOVE and BELOW the right one
        be_set_page_border_lr(a, which - 4, length, unit == 0);
    }
}

void be_page_constraints(BeValue *alg, BeValue *constraint) {
    Algorithm *a = page_alg(alg, "Cannot set Page Constraints - No current algorithm",
                            "Cannot set Page Constraints on non-Algorithm object");
    if (!constraint || constraint->kind != BE_PAGE_CONSTRAINTS)
        be_yyerror("Cannot set Page Constraints to non-PageSize object");
    const int c = constraint->v.code;
    // Codes outside 0 to 3 fall back to 0, so a code of 4 is stored as 0.
    a->pagesize.PageConstraint = c >= 0 && c <= 3 ? c : 0;
    be_value_free(constraint);
}

void be_page_autovary(BeValue *alg) {
    Algorithm *a = page_alg(alg, "Cannot set Page variable - No current algorithm",
                            "Cannot set Page variable on non-Algorithm object");
    be_page_update(a);
}

void be_page_extents_from_contents(BeValue *alg) {
    Algorithm *a = page_alg(alg, "Cannot set Page extents - No current algorithm",
                            "Cannot set page extents on non-Algorithm object");
    double w = 0, h = 0;
    // The call is made for its effect on the algorithm; w and h merely receive its output.
    page_set_rotated_page_from_delta(a, &w, &h);
}

void be_set_view_mode(BeValue *alg, BeValue *mode, bool page) {
    Algorithm *a = page ? page_alg(alg, "Cannot set PageViewmode - No current algorithm",
                                   "Cannot set PageViewmode on non-Algorithm object")
                        : page_alg(alg, "Cannot set Viewmode - No current algorithm",
                                   "Cannot set Viewmode on non-Algorithm object");
    if (!mode || mode->kind != (page ? BE_PAGE_VIEW_MODE : BE_VIEW_MODE))
        be_yyerror(page ? "Cannot set PageViewmode - incorrect mode specified"
                        : "Cannot set Viewmode - incorrect mode specified");
    (page ? a->PageViewMode : a->ViewMode) = mode->v.code;
    be_value_free(mode);
}

void be_set_rotation(BeValue *alg, BeValue *degrees) {
    if (!alg || alg->kind != BE_ALGORITHM || !alg->v.object)
        be_yyerror("Cannot set Algorithm CoorsSys on non-Algorithm object");
    if (!degrees || degrees->kind != BE_NUMBER)
        be_yyerror("Algorithm Units must be of Number type");
    // Scripts speak degrees, the algorithm keeps radians: 90 is stored as about 1.5708. The angle
    // is not wrapped, so 450 stays a turn and a quarter. An algorithm operand is required here;
    // the current one does not stand in.
    static_cast<Algorithm *>(alg->v.object)->coordspace.rotation =
        degrees->v.number * 3.141592653589793 / 180;
    be_value_free(alg);
    be_value_free(degrees);
}

BeValue *be_get_page_length(BeValue *alg, int which, int unit) {
    const char *no_current = which == 0   ? "Cannot get Page Width - No current algorithm"
                             : which == 1 ? "Cannot get Page Height - No current algorithm"
                                          : "Cannot get Page Border - No current algorithm";
    if (!alg && !be_current.algorithm)
        be_yyerror(no_current);
    // Exactly one of a and alg is set from here on. The operand is passed on unfreed and its kind
    // unchecked, both being left to the readers called below.
    Algorithm *a = alg ? nullptr : be_current.algorithm;
    const int units = unit < 0 ? 1 : unit; // without a unit: inches
    switch (which) {
    case 0:
        return be_get_page_width(a, alg, units);
    case 1:
        return be_get_page_height(a, alg, units);
    case 2:
        return be_get_page_border_tb(a, alg, 1, units);
    case 3:
        return be_get_page_border_tb(a, alg, 0, units);
    case 4 + 0: // ABOVE and BELOW read the top and bottom borders without a unit
        // Tests unit rather than units, since units has already turned a missing unit into 1 and
        // can no longer tell the two apart.
        return unit < 0 ? be_get_page_border_tb(a, alg, 1, units)
                        : be_get_page_border_lr(a, alg, 3, units);
    case 4 + 1:
        return unit < 0 ? be_get_page_border_tb(a, alg, 0, units)
                        : be_get_page_border_lr(a, alg, 3, units);
    default:
        return be_get_page_border_lr(a, alg, which - 4, units);
    }
}

BeValue *be_get_page_scale(BeValue *alg) {
    Algorithm *a = page_alg(alg, "Cannot get Page Scale - No current algorithm",
                            "Cannot get Page Scale from non-Algorithm object");
    return be_num(a->pagesize.Scale);
}

BeValue *be_get_page_size(BeValue *alg) {
    Algorithm *a = page_alg(alg, "Cannot get Page Size - No current algorithm",
                            "Cannot get Page Size from non-Algorithm object");
    const double W = a->pagesize.PageWidth, H = a->pagesize.PageHeight;
    const char *name = page_standard_sizes[PAGE_STANDARD_CUSTOM].name;
    // A zero width or height cannot be divided by below, so such a page keeps the custom row's
    // name.
    if (W != 0 && H != 0)
        for (int i = 2; page_standard_sizes[i].name; i++) {
            const PageStandardSize &r = page_standard_sizes[i];
            // The comparison is relative, within 0.1 percent, to absorb rounding: a stored 8.27
            // matches 8.268, but 8.3 does not. Width is held against width and height against
            // height, so a page turned on its side does not match the same row.
            if (std::fabs(row_width(r) - W) / W < 0.001 &&
                std::fabs(row_height(r) - H) / H < 0.001) {
                name = r.name;
                break;
            }
        }
    return be_str(be_strdup(name));
}

BeValue *be_get_page_constraints(BeValue *alg) {
    Algorithm *a = page_alg(alg, "Cannot get Page Constraints - No current algorithm",
                            "Cannot get Page Constraints from non-Algorithm object");
    return be_code(BE_PAGE_CONSTRAINTS, a->pagesize.PageConstraint);
}

BeValue *be_get_rotation(BeValue *alg) {
    if (!alg || alg->kind != BE_ALGORITHM || !alg->v.object)
        be_yyerror("Cannot get Algorithm Rotation on non-Algorithm object");
    const double r = static_cast<Algorithm *>(alg->v.object)->coordspace.rotation;
    // The angle is read out first, as the operand is given up before the answer is built.
    be_value_free(alg);
    return be_num(r * 180 / 3.141592653589793);
}

void be_contents_extents_from_algorithm(BeValue *alg) {
    Algorithm *a = nullptr;
    if (!alg) {
        if (!be_current.algorithm)
            be_yyerror("Cannot set contents extents - No current algorithm");
        a = be_current.algorithm;
    } else {
        if (alg->kind != BE_ALGORITHM || !alg->v.object)
            be_yyerror("Cannot set Extent on non-Algorithm object");
        a = static_cast<Algorithm *>(alg->v.object);
        be_value_free(alg);
    }
    // These six only receive what the call reports and are dropped; the statement's result is what
    // the call does to the algorithm.
    double tlx, tly, brx, bry, w, h;
    page_set_rotated_contents_from_alg(a, &tlx, &tly, &brx, &bry, &w, &h);
}
