// The Formula dialog's relations view (the bindings of inputs to bands, of regions, datasets and
// variables, on four pages) and its specific view (the formula with its arguments written out).
#include "formula.h"

#include "formula_internal.h"

#include "notify.h"
#include "records.h"

#include "kestrum/formula/expr.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "ksmguig/widgets.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Space in pixels around and between the items of a page; place_rows uses it both to measure the
// content and to position it.
constexpr int kGap = 6;

// Usable only while an editor exists, because the pointer is dereferenced without a check.
FormulaEditor &ed() {
    return *formula_editor();
}

const DatasetHeader *header_of(const Stream *layer) {
    return layer ? layer->dshdr : nullptr;
}

// The number is kept in the item's data pointer as an integer, not as an address. Input and region
// rows store it from 1, variable rows from 0, so each handler must check and index by its own
// convention.
int row_number(vdialogItem *item) {
    return static_cast<int>(reinterpret_cast<intptr_t>(vdialogItemGetData(item)));
}

// The posted announcement of a binding change: every listener but the editor reacts.
int posted_change(vevent *) {
    // The flag is up only for the duration of notify_change, so it covers listeners that run
    // inside that call; one that looked at it afterwards would find it false.
    ed().change_from_here = true;
    notify_change(CHANGE_FORMULA, nullptr);
    ed().change_from_here = false;
    return 1;
}

// Handlers call this last, once the new binding is stored and the specific text is redrawn, so
// listeners that read the layer find the new state.
void post_change() {
    vevent *ev = g_create_mtclient();
    if (!ev)
        return;
    veventSetHandler(ev, &posted_change);
    g_post_mtclient(ev);
}

// ---- row handlers ----

void band_chosen(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyVALUE)
        return;
    auto *o = dynamic_cast<voptionmenu *>(item);
    Stream *layer = formula_current_layer();
    if (!o || !layer)
        return;
    // Menu entries count from 0 and bands from 1: choosing the third entry, index 2, binds band 3.
    // fill_inputs does the reverse when it preselects an entry.
    const int band = voptionmenuGetSelection(o) + 1;
    // A nonzero result means failure: the user gets the error text, and neither the specific view
    // nor the listeners are told of a change.
    if (new_band(layer, row_number(item), band, layer->dshdr) != 0) {
        g_pop_warning(ed().dialog, "%s", KSS_error_text());
        return;
    }
    formula_show_specific(ed().layer);
    post_change();
}

void region_chosen(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyVALUE)
        return;
    auto *o = dynamic_cast<voptionmenu *>(item);
    Stream *layer = formula_current_layer();
    const int n = row_number(item);
    if (!o || !layer || n < 1 || n > layer->formula.nr_region_args)
        return;
    const char *title = voptionmenuGetSelectionTitle(o);
    if (!title)
        return;
    // With a header, the chosen title must match a region in the dataset's list, otherwise the old
    // binding stays. Without a header there is nothing to compare with, and the title is accepted
    // as it is.
    if (const DatasetHeader *h = layer->dshdr) {
        bool found = false;
        for (const RegionInfo *r = h->rasterinfo.regions; r && !found; r = r->next)
            found = r->RegionName && strcmp(r->RegionName, title) == 0;
        if (!found)
            return;
    }
    RegionArg &arg = layer->formula.region_args[n - 1];
    // The argument owns its name, so it gets a heap copy of the menu's title. The copy is made
    // before the old name is freed.
    char *copy = strdup(title);
    free(arg.RegionName);
    arg.RegionName = copy;
    formula_show_specific(ed().layer);
    post_change();
}

// Called by the chooser that fill_datasets sets up; client_data carries the row number, counted
// from 1. Returns 0 when nothing was stored and 1 once the path is replaced.
int dataset_chosen(g_chsr_info *, const char *name, void *client_data, int) {
    Stream *layer = formula_current_layer();
    if (!layer)
        return 0;
    const int n = static_cast<int>(reinterpret_cast<intptr_t>(client_data));
    if (n < 1 || n > layer->formula.nr_dataset_args || !name || !*name) {
        g_pop_warning(ed().dialog, "%s", "Unable to set dataset argument");
        return 0;
    }
    // The binding names the header file, so whichever file was picked, its extension is replaced
    // by .kss. The resulting string passes to the argument, which frees it at the next choice.
    char *header = KSM_replace_ext(name, ".kss");
    if (!header) {
        g_pop_warning(ed().dialog, "%s", "Unable to set dataset argument");
        return 0;
    }
    DatasetArg &arg = layer->formula.dataset_args[n - 1];
    free(arg.path);
    arg.path = header;
    formula_show_specific(ed().layer);
    return 1;
}

// Variable rows are numbered from 0, so row 0 is valid here, unlike in the region and dataset
// handlers.
void variable_committed(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyCOMMIT)
        return;
    auto *t = dynamic_cast<vtextitem *>(item);
    Stream *layer = formula_current_layer();
    const int i = row_number(item);
    if (!t || !layer || i < 0 || i >= layer->formula.nr_variables)
        return;
    VariableArg &v = layer->formula.variables[i];
    // The stored value goes in as the second argument, and a result equal to it counts as no
    // change.
    const double value = g_get_as_float(t, v.Value);
    if (value == v.Value || !v.VariableName) {
        // Nothing is stored; the field shows the stored value again.
        char text[64];
        snprintf(text, sizeof text, "%lf", v.Value);
        vtextitemSetText(t, text);
        return;
    }
    set_variable_value(v.VariableName, layer->formula.nr_variables, layer->formula.variables,
                       value);
    char text[64];
    // The field is rewritten from the number, so it shows six decimals whatever was typed: 0.5
    // becomes 0.500000. The stored double is not rounded by this.
    snprintf(text, sizeof text, "%lf", value);
    vtextitemSetText(t, text);
    formula_show_specific(ed().layer);
    post_change();
}

// ---- rows ----

struct Row {
    vdialogItem *label;
    std::vector<vdialogItem *> controls; // left to right
};

vdialogItem *make_label(const char *text) {
    auto *l = static_cast<vdialogItem *>(vdialogItemCreate(vlabelGetDefaultClass()));
    vdialogItemSetTitle(l, text);
    return l;
}

// Items that report no usable size get 80 by 24, so that a row never collapses to nothing.
void natural(vdialogItem *i, int *w, int *h) {
    *w = 0, *h = 0;
    vdialogItemNaturalSize(i, w, h);
    if (*w <= 0)
        *w = 80;
    if (*h <= 0)
        *h = 24;
}

// Stacks the rows from the top of the page: labels in one column as wide as the widest, the
// controls after them; then the page takes the content's width and at least its height.
void place_rows(vcontainer *page, std::vector<Row> &rows) {
    int label_w = 0;
    for (Row &r : rows) {
        int w, h;
        natural(r.label, &w, &h);
        label_w = std::max(label_w, w);
    }
    std::vector<int> heights;
    int content_h = kGap, content_w = 0;
    for (Row &r : rows) {
        int w, h;
        natural(r.label, &w, &h);
        int row_h = h, row_w = kGap + label_w + kGap;
        for (vdialogItem *c : r.controls) {
            int cw, ch;
            natural(c, &cw, &ch);
            // Text fields are at least 220 wide. The placing loop below applies the same minimum;
            // if the two differed, the measured page width would no longer fit the controls.
            if (dynamic_cast<vtextitem *>(c))
                cw = std::max(cw, 220);
            row_h = std::max(row_h, ch);
            row_w += cw + kGap;
        }
        heights.push_back(row_h);
        // The starting gap plus one gap after each row: rows 24 and 30 high give 6 + 30 + 36 = 72.
        content_h += row_h + kGap;
        content_w = std::max(content_w, row_w);
    }
    const vrect *now = vdialogItemGetRect(page);
    vrect pr = now ? *now : vrect{};
    const int page_h = std::max<int>(pr.h, content_h);
    // Vertical positions grow upwards, so the page's top edge is y + h. Keeping that edge fixed
    // while the height grows means lowering y: a page at y 100 and 60 high, needing 72, moves to y
    // 88. Neither dimension ever shrinks.
    if (pr.w < content_w || pr.h < page_h) {
        const int top = pr.y + pr.h;
        pr.w = static_cast<short>(std::max<int>(pr.w, content_w));
        pr.h = static_cast<short>(page_h);
        pr.y = static_cast<short>(top - page_h);
        vdialogItemSetRect(page, &pr);
    }
    // Rows are placed downwards from the top. In a page 72 high, rows of 24 and 30 take 42 to 66
    // and 6 to 36, leaving a gap of 6 at the bottom. Items lower than their row are centred in it.
    int top = page_h - kGap;
    for (size_t k = 0; k < rows.size(); k++) {
        Row &r = rows[k];
        const int h = heights[k];
        int lw, lh;
        natural(r.label, &lw, &lh);
        vrect lr{static_cast<short>(kGap), static_cast<short>(top - h + (h - lh) / 2),
                 static_cast<short>(label_w), static_cast<short>(lh)};
        vcontainerAppendItem(page, r.label);
        vdialogItemSetRect(r.label, &lr);
        int x = kGap + label_w + kGap;
        for (vdialogItem *c : r.controls) {
            int cw, ch;
            natural(c, &cw, &ch);
            if (dynamic_cast<vtextitem *>(c))
                cw = std::max(cw, 220);
            vrect cr{static_cast<short>(x), static_cast<short>(top - h + (h - ch) / 2),
                     static_cast<short>(cw), static_cast<short>(ch)};
            vcontainerAppendItem(page, c);
            vdialogItemSetRect(c, &cr);
            x += cw + kGap;
        }
        top -= h + kGap;
    }
}

vcontainer *page(const char *name) {
    return dynamic_cast<vcontainer *>(formula_item(name));
}

void empty_page(const char *name) {
    vcontainer *p = page(name);
    if (!p)
        return;
    // Items are taken from the end until the count reaches zero. The handler is cleared because
    // the item outlives its removal: a late notification would otherwise reach a row handler with
    // a number that may now mean another argument.
    while (vcontainerGetItemCount(p) > 0) {
        vdialogItem *i = vcontainerGetItemAt(p, vcontainerGetItemCount(p) - 1);
        vcontainerRemoveItem(p, i);
        vdialogItemSetNotify(i, nullptr);
        g_dialog_destroy_item_later(i);
    }
}

voptionmenu *make_option_menu(vmenu *menu, const char *title, int selection, int n,
                              vdialogItemNotify notify) {
    g_opmenu_init();
    auto *o = static_cast<voptionmenu *>(vdialogItemCreate(g_opmenuClass));
    voptionmenuSetMenu(o, menu);
    vdialogItemSetTitle(o, title);
    // An index outside the menu, such as -1 for an unbound argument, leaves the menu's own initial
    // selection. The handler is attached only afterwards, so preselecting an entry cannot be taken
    // for a user's choice.
    if (selection >= 0 && selection < (menu ? vmenuGetItemCount(menu) : 0))
        voptionmenuSetSelection(o, selection);
    vdialogItemSetData(o, reinterpret_cast<void *>(static_cast<intptr_t>(n)));
    vdialogItemSetNotify(o, notify);
    return o;
}

void fill_inputs(const Stream *layer) {
    std::vector<Row> rows;
    const Formula &f = layer->formula;
    for (int n = 1; n <= f.nr_args; n++) {
        char label[40];
        snprintf(label, sizeof label, "%s%d:", "INPUT", n);
        const FormulaArg &a = f.args[n - 1];
        // The band number is stored as text. A missing one becomes 0, which makes the selection -1
        // and so selects nothing; "3" selects entry 2.
        const int band = a.BandNumber ? atoi(a.BandNumber) : 0;
        rows.push_back({make_label(label),
                        {make_option_menu(g_band_menu(header_of(layer)), "Band chooser", band - 1,
                                          n, &band_chosen)}});
    }
    place_rows(page("inputs_container"), rows);
}

void fill_regions(const Stream *layer) {
    std::vector<Row> rows;
    const Formula &f = layer->formula;
    for (int n = 1; n <= f.nr_region_args; n++) {
        char label[40];
        snprintf(label, sizeof label, "%s%d:", "REGION", n);
        vmenu *menu = g_region_menu(header_of(layer));
        const char *name = f.region_args[n - 1].RegionName;
        const int index = name ? g_region_menu_index(menu, name) : -1;
        rows.push_back({make_label(label),
                        {make_option_menu(menu, "Region chooser", index, n, &region_chosen)}});
    }
    place_rows(page("regions_container"), rows);
}

vimage *chooser_image() {
    // Looked up on the first call only. A failed lookup is remembered too, and the buttons then
    // show "..." instead.
    static vimage *image = [] {
        vresource *d = g_dictionary_plus("misc_icons", __FILE__, __LINE__);
        return d ? g_image_plus(d, "chooser_image", __FILE__, __LINE__) : nullptr;
    }();
    return image;
}

void fill_datasets(const Stream *layer) {
    std::vector<Row> rows;
    const Formula &f = layer->formula;
    // Choosers belong to the editor and survive a refill, whereas the field and button are new
    // each time. The vector is resized before the loop because the loop holds references to its
    // elements.
    std::vector<g_chsr_info *> &choosers = ed().dataset_choosers;
    if (static_cast<int>(choosers.size()) < f.nr_dataset_args)
        choosers.resize(f.nr_dataset_args, nullptr);
    for (int n = 1; n <= f.nr_dataset_args; n++) {
        char label[40];
        snprintf(label, sizeof label, "DATASET%d:", n);
        auto *field = static_cast<vtextitem *>(vdialogItemCreate(g_autoReposGetClass()));
        vbutton *button = vbuttonCreateImage();
        if (vimage *image = chooser_image())
            vbuttonSetImage(button, image);
        else
            vdialogItemSetTitle(button, "...");
        const char *path = f.dataset_args[n - 1].path;
        std::string title = label;
        title.pop_back(); // without its final colon
        void *data = reinterpret_cast<void *>(static_cast<intptr_t>(n));
        g_chsr_info *&record = choosers[n - 1];
        // An existing chooser only gets the current path; a new one is also given its title, such
        // as DATASET2, the callback and the row number. An empty path is passed as null in both
        // cases.
        if (!record) {
            record = g_chsr_create_info(12, title.c_str(), path && *path ? path : nullptr,
                                        &dataset_chosen, data);
            if (record)
                g_chsr_set_parent(record, ed().dialog);
        } else {
            g_chsr_set_fn(record, path && *path ? path : nullptr);
        }
        // Needed for reused choosers as well, since the field and button they were tied to have
        // been removed by empty_page.
        if (record)
            g_chsr_set_gui(record, field, button);
        g_position_text(field, path ? path : "");
        rows.push_back({make_label(label), {field, button}});
    }
    place_rows(page("datasets_container"), rows);
}

void fill_variables(const Stream *layer) {
    std::vector<Row> rows;
    const Formula &f = layer->formula;
    for (int i = 0; i < f.nr_variables; i++) {
        const VariableArg &v = f.variables[i];
        vtextitem *t = vtextitemCreate();
        char text[64];
        snprintf(text, sizeof text, "%lf", v.Value);
        vtextitemSetText(t, text);
        vdialogItemSetData(t, reinterpret_cast<void *>(static_cast<intptr_t>(i)));
        vdialogItemSetNotify(t, &variable_committed);
        rows.push_back({make_label(v.VariableName ? v.VariableName : ""), {t}});
    }
    place_rows(page("variables_container"), rows);
}

// Grows a names array to the largest number the tree uses, then ends it with a null.
void pad_names(std::vector<char *> &names, ExprNode *tree,
               void (*list_of)(INumNode **, ExprNode *, int), char *filler) {
    INumNode *list = nullptr;
    if (tree)
        list_of(&list, tree, 0);
    // If the tree uses input 3 but only one is bound, two fillers are added and then the null,
    // four entries in all. Negative numbers count as 0. The filler is shared by the added entries
    // and not owned by the array.
    size_t largest = 0;
    for (const INumNode *i = list; i; i = i->next)
        largest = std::max(largest, static_cast<size_t>(std::max(i->value, 0)));
    free_INumNode_list(list);
    while (names.size() < largest)
        names.push_back(filler);
    names.push_back(nullptr);
}

} // namespace

// Rebuilds all four pages from the layer; null leaves them empty and disables the relations view.
// The old rows go first, before any chooser is freed or tied to new widgets.
void formula_fill_pages(Stream *layer) {
    FormulaEditor &e = ed();
    for (const char *p :
         {"inputs_container", "regions_container", "datasets_container", "variables_container"})
        empty_page(p);
    const int datasets = layer ? layer->formula.nr_dataset_args : 0;
    // Choosers beyond the current number of datasets are freed, all of them when there is no
    // layer. Their slots are set to null, which makes fill_datasets create new ones if the number
    // rises again.
    for (size_t k = static_cast<size_t>(std::max(datasets, 0)); k < e.dataset_choosers.size(); k++)
        if (e.dataset_choosers[k]) {
            g_chsr_free_info(e.dataset_choosers[k]);
            e.dataset_choosers[k] = nullptr;
        }
    if (!layer) {
        g_item_set_enabled(formula_item("relations_container"), false);
        return;
    }
    struct Kind {
        const char *button;
        int count;
        void (*fill)(const Stream *);
    };
    const Formula &f = layer->formula;
    // The order sets the preference: the last kind with arguments becomes the candidate, so inputs
    // win over regions, regions over datasets, and datasets over variables.
    const Kind kinds[] = {{"variables_button", f.nr_variables, &fill_variables},
                          {"datasets_button", f.nr_dataset_args, &fill_datasets},
                          {"regions_button", f.nr_region_args, &fill_regions},
                          {"inputs_button", f.nr_args, &fill_inputs}};
    vdialogItem *candidate = nullptr;
    bool selected_disabled = false;
    for (const Kind &k : kinds) {
        vdialogItem *b = formula_item(k.button);
        if (k.count <= 0) {
            g_item_set_enabled(b, false);
            if (b && b == e.selected_page)
                selected_disabled = true;
        } else {
            k.fill(layer);
            g_item_set_enabled(b, true);
            candidate = b;
        }
    }
    // The page changes only if the selected one has just lost its arguments. With two variables
    // and one region, an empty inputs page gives way to regions. If every kind is empty, the
    // selection stays.
    if (selected_disabled && candidate)
        formula_show_page(candidate);
    g_item_set_enabled(formula_item("relations_container"), true);
}

void formula_show_page(vdialogItem *button) {
    FormulaEditor &e = ed();
    if (!button)
        return;
    // The old page is switched off before the new one is switched on, so choosing the page already
    // selected still ends with its toggle set and its container visible.
    if (auto *old = dynamic_cast<vtoggle *>(e.selected_page))
        vtoggleSetValue(old, 0);
    if (auto *t = dynamic_cast<vtoggle *>(button))
        vtoggleSetValue(t, 1);
    // Maps a button to its page by tag; a button with any other tag, or none, maps to the
    // variables page.
    auto container_of = [](vdialogItem *b) {
        const char *tag = b ? vobjectGetTag(b) : nullptr;
        const std::string n = tag ? tag : "";
        return n == "inputs_button"     ? "inputs_container"
               : n == "regions_button"  ? "regions_container"
               : n == "datasets_button" ? "datasets_container"
                                        : "variables_container";
    };
    if (e.selected_page)
        if (vdialogItem *old = formula_item(container_of(e.selected_page))) {
            vdialogItemDisable(old);
            vdialogItemHide(old);
        }
    e.selected_page = button;
    if (vdialogItem *now = formula_item(container_of(button))) {
        vdialogItemEnable(now);
        vdialogItemShow(now);
    }
}

// Null clears and disables the field. A layer whose formula yields no tree, or whose text cannot
// be printed, also gives an empty field, but an enabled one.
void formula_show_specific(Stream *layer) {
    auto *t = dynamic_cast<vtextitem *>(formula_item("specific_text"));
    if (!t)
        return;
    if (!layer) {
        vtextitemSetText(t, "");
        vdialogItemDisable(t);
        return;
    }
    ExprNode *tree = formula_tree(layer);
    const Formula &f = layer->formula;
    const DatasetHeader *h = header_of(layer);
    std::vector<std::string> inputs;
    for (int n = 0; n < f.nr_args; n++) {
        // Band labels come from the dataset header, so without one each input is printed as "?".
        if (!h) {
            inputs.emplace_back("?");
            continue;
        }
        char label[G_BAND_STRING_SIZE] = {};
        band_string(label, h, f.args[n].BandNumber ? atoi(f.args[n].BandNumber) : 0);
        inputs.emplace_back(label);
    }
    std::vector<char *> input_names, region_names, dataset_names;
    // Writable arrays, because the name lists hold char pointers, to which string literals do not
    // convert.
    static char empty[] = "", unknown[] = "?";
    // Pointers are taken only once inputs is complete: adding to it could move the strings and
    // leave earlier pointers dangling. It must also stay unchanged until printing is done.
    for (std::string &s : inputs)
        input_names.push_back(s.data());
    for (int n = 0; n < f.nr_region_args; n++)
        region_names.push_back(f.region_args[n].RegionName ? f.region_args[n].RegionName : empty);
    for (int n = 0; n < f.nr_dataset_args; n++)
        dataset_names.push_back(f.dataset_args[n].path ? f.dataset_args[n].path : empty);
    // A text that names more arguments than the formula binds prints the others unbound.
    pad_names(input_names, tree, &create_input_list, unknown);
    pad_names(region_names, tree, &create_region_list, empty);
    pad_names(dataset_names, tree, &create_dataset_list, empty);
    // Printed into a buffer that grows to the whole text.
    std::string text;
    if (tree) {
        std::vector<char> buffer(4096);
        for (;;) {
            const int n = expr_to_string(buffer.data(), buffer.size(), tree, "", input_names.data(),
                                         "", region_names.data(), "", dataset_names.data(),
                                         f.nr_variables, f.variables);
            if (n < 0)
                break;
            // The result is the length needed, without the final null. A text of 5000 characters
            // does not fit 4096, so the buffer grows to 5001 and the second pass succeeds.
            if (static_cast<size_t>(n) < buffer.size()) {
                text.assign(buffer.data(), static_cast<size_t>(n));
                break;
            }
            buffer.resize(static_cast<size_t>(n) + 1);
        }
    }
    vtextitemSetText(t, text.c_str());
    vdialogItemEnable(t);
}
