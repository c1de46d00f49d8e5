// Map-composition items: collecting map objects, ordering the items, copying their PostScript
// files, writing their user parameters and dispatching their Generate entries; the bounding box
// and line path generators.

#include "kestrum/postscript/map_compose.h"

#include "param_text.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/coords/page_coords.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/postscript/link_initdata.h"
#include "kestrum/postscript/vector_draw.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/util/strings.h"
#include "ps_device.h"
#include "ps_lists.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using kestrum::postscript::device_int;

// Turns vector objects into PostScript map items. put_obj_in_map sorts objects onto the psinfo
// record: those with attribute text become items with a LegendRule, the rest are deferred.
// process_map orders the items, sends the libraries their rules name, then runs process_map_item
// on each, which writes parameters, generator output and psexec files between GS and GR. The
// arrays items and item_objects run in parallel under item_count, so one index must always mean
// the same pair. Errors travel back as nonzero codes and stop the work at the first one.
enum Generate {
    GEN_PROCESS_FIRST = 1,
    GEN_BOUNDING_BOX = 2,
    GEN_LINE_PATH = 3,
    GEN_EN_TICK_GRID = 4,
    GEN_LAT_LONG_TEXT_GRID = 9,
    GEN_DLINK_LAYERS = 11,
    GEN_ZSCALE = 12,
    GEN_SCALE_BAR = 13,
    GEN_NORTH_ARROW = 16,
    GEN_ALGORITHM_IMAGE = 17,
};

bool has_generate(const LegendRule *rule, int type) {
    for (int i = 0; i < rule->nr_generate; ++i)
        if (rule->generate[i] == type)
            return true;
    return false;
}

using kestrum::postscript::trimmed;

// Anything but YES or TRUE counts as no, including a null value, which trimmed turns into empty
// text. " true " counts as yes, because blanks are cut and case is ignored.
bool yes(const char *value) {
    const std::string v = trimmed(value);
    return KSS_strcasecmp(v.c_str(), "YES") == 0 || KSS_strcasecmp(v.c_str(), "TRUE") == 0;
}

// A PostScript name written after "/": letters, digits, "-" and "_" only, so that a value from
// a file cannot end the name and run its own PostScript.
bool postscript_name(const std::string &name) {
    if (name.empty())
        return false;
    // The unsigned type matters: isalnum is undefined for negative values, which a plain char
    // holding a byte above 127 may give.
    for (unsigned char c : name)
        if (!isalnum(c) && c != '-' && c != '_')
            return false;
    return true;
}

// Appends at index count without raising the count, so that several parallel arrays can be grown
// at the same index before the caller increments it once. The elements are moved by realloc, so T
// must be a type that can be copied byte by byte.
template <class T> void grow(T *&array, int count, const T &value) {
    array = static_cast<T *>(realloc_or_die(array, sizeof(T) * static_cast<size_t>(count + 1)));
    array[count] = value;
}

} // namespace

extern "C" {

// Takes ownership on success and shows it by setting *object to null; free_map_lists later frees
// the object. On an error *object is left as it was, so the caller still owns it.
int put_obj_in_map(psinfo *ps, VectorObject **object, int kind, double tlx, double tly, double brx,
                   double bry) {
    VectorObject *o = *object;
    // An object with blank attribute text has no rule to build, so it is kept with its kind and
    // box in the deferred lists, which process_map does not read.
    if (string_is_blank(o->attrib)) {
        grow(ps->deferred_objects, ps->deferred_count, o);
        grow(ps->deferred_kinds, ps->deferred_count, static_cast<int32_t>(kind));
        grow(ps->deferred_boxes, ps->deferred_count, PsBox{tlx, tly, brx, bry});
        ++ps->deferred_count;
        *object = nullptr;
        return 0;
    }
    LegendRule *rule = nullptr;
    if (int rc = KSS_create_legend_item(&rule, o->attrib); rc != 0) {
        ef_legendrule(rule);
        return rc;
    }
    if (rule == nullptr) // the text names no rule: nothing to draw, but the object is taken
        ea_legendrule(&rule);
    // Both arrays grow before the count rises, which keeps each rule paired with the object it
    // came from.
    grow(ps->items, ps->item_count, rule);
    grow(ps->item_objects, ps->item_count, o);
    ++ps->item_count;
    *object = nullptr;
    return 0;
}

// Writes the collected items in two passes over one order, libraries first and item bodies second.
// The box and the parent are only handed on to process_map_item.
int process_map(psinfo *ps, double tlx, double tly, double brx, double bry, const char *parent) {
    if (ps->item_count == 0)
        return 0;
    // Items marked GEN_PROCESS_FIRST come before the others, and each group keeps the order of
    // collection. With items 0, 1 and 2 of which only 2 is marked, the order is 2, 0, 1.
    std::vector<int> order;
    for (int i = 0; i < ps->item_count; ++i)
        if (has_generate(ps->items[i], GEN_PROCESS_FIRST))
            order.push_back(i);
    for (int i = 0; i < ps->item_count; ++i)
        if (!has_generate(ps->items[i], GEN_PROCESS_FIRST))
            order.push_back(i);
    int rc = 0;
    // Libraries of all items go out before the first item body, so a library named by two rules is
    // written once and stands ahead of both.
    for (int i : order)
        if ((rc = output_map_pslibinclude(ps, ps->items[i], ps->item_objects[i])) != 0)
            break;
    // The list of sent names is cleared before rc is looked at, so a failed pass does not leave
    // names behind that would make a later pass skip their files.
    free_map_pslibincludes(ps);
    if (rc != 0)
        return rc;
    for (int i : order)
        if ((rc = process_map_item(ps, ps->items[i], ps->item_objects[i], tlx, tly, brx, bry,
                                   parent)) != 0)
            return rc;
    return 0;
}

int output_map_pslibinclude(psinfo *ps, const LegendRule *rule, const VectorObject *) {
    for (int i = 0; i < rule->nr_pslib; ++i) {
        // The check also records the name, before the file is written; a second mention in this
        // rule or a later one is then skipped.
        if (kestrum::postscript::include_already_sent(ps, rule->pslib[i]))
            continue;
        if (int rc = output_map_psfile(ps, rule->pslib[i]); rc != 0)
            return rc;
    }
    return 0;
}

void free_map_pslibincludes(psinfo *ps) {
    kestrum::postscript::free_includes(ps);
}

// Copies one file from the legendps folder under $KESTRUM to the output, byte for byte. A name
// that is refused gives the same kind of error as a file that cannot be opened.
int output_map_psfile(psinfo *ps, const char *name) {
    const char *home = getenv("KESTRUM");
    if (home == nullptr)
        return kss_error::environment_variable_not_set("KESTRUM");
    // Include files are named by legend rules: a bare name only, never a path.
    if (name == nullptr || strchr(name, '/') != nullptr || strchr(name, '\\') != nullptr ||
        strstr(name, "..") != nullptr || name[0] == '\0')
        return kss_error::cannot_open_file(name ? name : "");
    // Closed on every way out, a failed write's unwinding of the generation included.
    std::unique_ptr<FILE, int (*)(FILE *)> f(
        fopen((std::string(home) + "/legendps/" + name).c_str(), "r"), fclose);
    // The rel4 subfolder is a fallback, so a file of the same name directly in legendps wins.
    if (f == nullptr)
        f.reset(fopen((std::string(home) + "/legendps/rel4/" + name).c_str(), "r"));
    if (f == nullptr)
        return kss_error::cannot_open_file(name);
    char block[1024];
    size_t n;
    // The text goes through KSMPSwrite and not KSMPSprintf, which would take percent signs in the
    // file as part of a format.
    while ((n = fread(block, 1, sizeof block, f.get())) > 0)
        if (int rc = KSMPSwrite(ps, block, static_cast<int>(n)); rc != 0)
            return rc;
    return 0;
}

// Writes one parameter as a PostScript definition whose form depends on its type. Most types read
// the Default text; a number reads param->value instead.
int output_map_user_param(psinfo *ps, const UserParameter *param) {
    const std::string name = trimmed(param->Name);
    const char *value = param->Default;
    switch (param->Type) {
    case UserParam_YesNo:
        return KSMPSprintf(ps, "/%s %s def\n", name.c_str(), yes(value) ? "true" : "false");
    case UserParam_String:
    case UserParam_List:
    case UserParam_Algorithm:
    case UserParam_DynamicLink:
        // The value goes through DumpOneStr so that parentheses and backslashes in it cannot
        // unbalance the PostScript string: a(b is written as (a\(b).
        KSMPSprintf(ps, "/%s (", name.c_str());
        DumpOneStr(ps, value ? value : "");
        return KSMPSprintf(ps, ") def\n");
    case UserParam_Number:
        return KSMPSprintf(ps, "/%s %.17lf def\n", name.c_str(), param->value);
    case UserParam_Color: {
        double c[3] = {0, 0, 0};
        // strtok_r writes into the text it splits, so it works on a copy and leaves the
        // parameter's Default intact.
        std::string text = value ? value : "";
        char *save = nullptr;
        int k = 0;
        // Components run from 0 to 255 in the text and are divided down to 0 to 1. "255,128,0"
        // gives { 1.000000 0.501961 0.000000 }; missing components stay 0 and a fourth is ignored.
        for (char *t = strtok_r(text.data(), " \t,", &save); t != nullptr && k < 3;
             t = strtok_r(nullptr, " \t,", &save))
            c[k++] = atof(t);
        return KSMPSprintf(ps, "/%s { %lf %lf %lf } def\n", name.c_str(), c[0] / 255, c[1] / 255,
                           c[2] / 255);
    }
    case UserParam_Font: {
        const std::string font = trimmed(value);
        if (!postscript_name(font))
            return kss_error::internal_error(
                ("Font \"" + font + "\" is not a PostScript font name").c_str());
        return KSMPSprintf(ps, "/%s /%s def\n", name.c_str(), font.c_str());
    }
    default:
        return KSMPSprintf(ps, "/%s %s def\n", name.c_str(), value ? value : "");
    }
}

// Parameters come first, then generator output, then the psexec files, so that those files run
// with the definitions already made.
int process_map_item(psinfo *ps, const LegendRule *rule, const VectorObject *object, double tlx,
                     double tly, double brx, double bry, const char *parent) {
    KSMPSprintf(ps, "GS\n");
    const bool dlink = has_generate(rule, GEN_DLINK_LAYERS);
    bool clip = false;
    for (int i = 0; i < rule->nr_params; ++i) {
        const UserParameter *p = &rule->params[i];
        if (int rc = output_map_user_param(ps, p); rc != 0)
            return rc;
        if (p->Type == UserParam_YesNo && KSS_strcasecmp(trimmed(p->Name).c_str(), "Clip") == 0)
            clip = true;
    }
    // An item with dynamic link layers gets a Clip definition even when its rule has no yes/no
    // parameter of that name; a parameter found in the loop above keeps its own value.
    if (dlink && !clip)
        KSMPSprintf(ps, "/Clip false def\n");
    for (int i = 0; i < rule->nr_generate; ++i) {
        const int type = rule->generate[i];
        int rc = 0;
        // This entry only affects the order chosen in process_map and writes nothing itself.
        if (type == GEN_PROCESS_FIRST)
            continue;
        // Entries run in the order the rule lists them. Types 4 to 9 share gen_grid, which is told
        // the type; a number without a branch, such as 10 or 14, ends the item with an internal
        // error.
        if (type == GEN_BOUNDING_BOX)
            rc = gen_bbox(ps, rule, object);
        else if (type == GEN_LINE_PATH)
            rc = gen_linepath(ps, rule, object);
        else if (type >= GEN_EN_TICK_GRID && type <= GEN_LAT_LONG_TEXT_GRID)
            rc = gen_grid(ps, rule, object, type);
        else if (type == GEN_DLINK_LAYERS)
            rc = gen_dlink(ps, rule, object, parent);
        else if (type == GEN_ZSCALE)
            rc = gen_zscale(ps, rule, object);
        else if (type == GEN_SCALE_BAR)
            rc = gen_scalebar(ps, rule, object);
        else if (type == GEN_NORTH_ARROW)
            rc = gen_northarrow(ps, rule, object);
        else if (type == GEN_ALGORITHM_IMAGE)
            rc = gen_alg_image_ps(ps, rule, object, tlx, tly, brx, bry, parent);
        else
            rc = kss_error::internal_error(
                ("Unknown generate type: " + std::to_string(type)).c_str());
        if (rc != 0)
            return rc;
    }
    for (int i = 0; i < rule->nr_psexec; ++i)
        if (int rc = output_map_psfile(ps, rule->psexec[i]); rc != 0)
            return rc;
    return KSMPSprintf(ps, "GR\n") != 0 ? 1 : 0;
}

// Gives the object's two corners in map coordinates. Without page_flag they are the stored values
// and no algorithm is needed; with it they are page positions that the algorithm's page setup
// converts.
int get_map_item_corners(psinfo *ps, const VectorObject *object, Dscoord *c1, Dscoord *c2) {
    *c1 = Dscoord{object->x1, object->y1, 0};
    *c2 = Dscoord{object->x2, object->y2, 0};
    if (object->page_flag) {
        if (ps->algorithm == nullptr)
            return kss_error::no_algorithm();
        // One lock covers the setup and both conversions. Errors are carried in rc rather than
        // returned early, so that the unlock is reached on each path.
        page_coords_lock();
        int rc = coord_from_page_setup(ps->algorithm);
        if (rc == 0)
            rc = coord_from_page(ps->algorithm, object->x1, object->y1, &c1->x, &c1->y);
        if (rc == 0)
            rc = coord_from_page(ps->algorithm, object->x2, object->y2, &c2->x, &c2->y);
        page_coords_unlock();
        return rc;
    }
    return 0;
}

int get_map_item_bbox(psinfo *ps, const VectorObject *object, int *blx, int *bly, int *trx,
                      int *try_) {
    Dscoord c1{}, c2{};
    if (int rc = get_map_item_corners(ps, object, &c1, &c2); rc != 0)
        return rc;
    const DatasetHeader *h = ps->link ? ps->link->dshdr : nullptr;
    // For a rotated coordinate space the other diagonal is used, worked out in cells. Cell corners
    // (10,20) and (50,80) become (10,80) and (50,20), which are then turned back into map
    // coordinates.
    if (ps->algorithm != nullptr && ps->algorithm->coordspace.rotation != 0 && h != nullptr) {
        double x1 = c1.x, y1 = c1.y, x2 = c2.x, y2 = c2.y;
        // A corner that does not convert keeps its map values, so a failed conversion does not
        // fail the item.
        if (cvt_coord_to_cell(h, &c1, &x1, &y1) != 0) {
            x1 = c1.x;
            y1 = c1.y;
        }
        if (cvt_coord_to_cell(h, &c2, &x2, &y2) != 0) {
            x2 = c2.x;
            y2 = c2.y;
        }
        if (cvt_cell_to_coord(h, x1, y2, &c1) != 0)
            c1 = Dscoord{x1, y2, 0};
        if (cvt_cell_to_coord(h, x2, y1, &c2) != 0)
            c2 = Dscoord{x2, y1, 0};
    }
    double x[2], y[2];
    KSMPSdevice(ps, c1.x, c1.y, &x[0], &y[0]);
    KSMPSdevice(ps, c2.x, c2.y, &x[1], &y[1]);
    // Truncating first and sorting afterwards makes the result independent of which corner was
    // given first: device x values 300.7 and 120.2 give blx 120 and trx 300.
    const int ix0 = device_int(x[0]), ix1 = device_int(x[1]);
    const int iy0 = device_int(y[0]), iy1 = device_int(y[1]);
    *blx = ix0 < ix1 ? ix0 : ix1;
    *trx = ix0 < ix1 ? ix1 : ix0;
    *bly = iy0 < iy1 ? iy0 : iy1;
    *try_ = iy0 < iy1 ? iy1 : iy0;
    return 0;
}

// The box is written as four integer definitions, ahead of the psexec files that process_map_item
// copies afterwards.
int gen_bbox(psinfo *ps, const LegendRule *, const VectorObject *object) {
    int blx, bly, trx, try_;
    if (int rc = get_map_item_bbox(ps, object, &blx, &bly, &trx, &try_); rc != 0)
        return rc;
    KSMPSprintf(ps, "/KSM_BBOX_BLX %d def\n", blx);
    KSMPSprintf(ps, "/KSM_BBOX_BLY %d def\n", bly);
    KSMPSprintf(ps, "/KSM_BBOX_TRX %d def\n", trx);
    KSMPSprintf(ps, "/KSM_BBOX_TRY %d def\n", try_);
    return 0;
}

// Wraps the object's drawing in a procedure that builds the path without stroking it. ST is made
// to do nothing while the dump runs and is set to stroke again at the end of the procedure.
int gen_linepath(psinfo *ps, const LegendRule *, const VectorObject *object) {
    KSMPSprintf(ps, "/KSM_LINEPATH {\n");
    // The line feed is needed here, since it ends the PostScript comment; without it the object's
    // drawing would be part of that comment.
    KSMPSprintf(ps, "/ST {null pop} def     %% do nothing\n");
    if (int rc = PDrawDump(ps, object); rc != 0)
        return rc;
    KSMPSprintf(ps, "/ST { stroke } def");
    KSMPSprintf(ps, "} def\n");
    return 0;
}

} // extern "C"
