// The probe's steps for the layer editors (see probe_editors.h).
#include "probe_editors.h"
#include "current_window.h"

#include "callbacks.h"
#include "filter.h"
#include "formula.h"
#include "formula_internal.h"
#include "records.h"
#include "save.h"
#include "save_job.h"
#include "trans_internal.h"
#include "transform.h"

#include "kestrum/engine/translator.h"
#include "kestrum/platform/error.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/kernel.h"
#include "kestrum/util/world_file.h"
#include "ksmguig/chsr.h"
#include "ksmguig/notices.h"

#include "kestrum/records/algorithm.h"
#include "kestrum/records/transform.h"
#include "ksmguig/progress.h"
#include "ksmguig/resources.h"
#include "ksmguig/saveas.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <string>
#include <vector>

namespace {

// Returns null both when the Transform dialog does not exist and when it has no item of that name.
// The callers rely on this: title_of() has a text for null, and dynamic_cast of a null pointer
// gives null again.
vdialogItem *tr_item(const char *name) {
    vdialog *d = transform_dialog();
    return d ? g_item_recurse_plus(d, name, __FILE__, __LINE__) : nullptr;
}

// Gives a printable text in every case. A null item reads "(no item)" and a null title reads as
// empty, so a missing item can be told from a blank one in the output.
const char *title_of(vdialogItem *i) {
    if (!i)
        return "(no item)";
    // Text items have to be tried first, because what they show is their text and not their title.
    if (auto *t = dynamic_cast<vtextitem *>(i))
        return vtextitemGetText(t);
    const char *s = vdialogItemGetTitle(i);
    return s ? s : "";
}

// The answer ask() gives to a question: 1 for yes, 0 for no. It outlives the step that sets it, so
// after a step with "no" every later question is answered no until a step says "yes".
int answer = 1;

// Stands in for the question box of the editors and of Save As. It answers from inside the call,
// so the callback has already run when ask() returns and no event loop is needed for the answer.
void ask(vwindow *, const char *text, g_answer_func callback, void *data) {
    std::string t;
    // Line breaks are printed as the two characters \n, which keeps each question on a single line
    // of output: "a", a break and "b" come out as a\nb.
    for (const char *p = text; *p; ++p)
        t += *p == '\n' ? std::string("\\n") : std::string(1, *p);
    printf("question: %s\n", t.c_str());
    callback(answer, data);
}

// Prints the state held in the window's structure along with what the dialog's items show, so a
// difference between the two is visible. Only a missing window ends it early; without a transform
// the labels, commands and plot are still printed.
void print_transform() {
    TransformWindowStruct *w = transform_window();
    if (!w) {
        printf("tr: none\n");
        return;
    }
    const Transform *t = w->transform;
    if (!t) {
        printf("tr: no transform\n");
    } else {
        printf("tr: type %d\n", t->Type);
        // Seventeen significant digits are enough to tell any two different doubles apart, so a
        // change in the last bit of a limit shows in the output.
        printf("tr: limits %.17g %.17g %.17g %.17g\n", t->MinimumInputValue, t->MaximumInputValue,
               t->MinimumOutputValue, t->MaximumOutputValue);
        // The result of each definition accessor is tested before use, so a transform prints
        // points or curve constants only where it has them.
        if (const LinearDef *def = transform_lineardef(t)) {
            printf("tr: points");
            for (int i = 0; i < def->NumberOfPoints; i++)
                printf(" (%.17g,%.17g)", def->Points[i].x, def->Points[i].y);
            printf("\n");
        }
        if (const ExpDef *e = transform_expdef(t))
            printf("tr: curve %.17g %.17g %.17g\n", e->A, e->B, e->C);
        if (const LogDef *l = transform_logdef(t))
            printf("tr: curve %.17g %.17g %.17g\n", l->A, l->B, l->C);
        if (const Histogram *h = t->histogram) {
            // The flag is stored as out_of_date and printed the other way round: valid 1 means
            // that the counts belong to the current state.
            printf("tr-hist: valid %d cells %d below %d above %d min %.17g max %.17g\n",
                   !h->out_of_date, h->NrOfCells, h->CellsBelowMin, h->CellsAboveMax,
                   h->MinimumValue, h->MaximumValue);
            printf("tr-bins:");
            for (int32_t b : h->Bins)
                printf(" %d", b);
            printf("\n");
        }
    }
    for (const char *n : {"minx", "maxx", "miny", "maxy", "limits_label", "pos_label"})
        printf("tr-text: %s = %s\n", n, title_of(tr_item(n)));
    // Each state other than vname_Enabled lands in the disabled list. Every name is added with a
    // blank before it, which is why the printf below has none after the colon.
    std::string on, off;
    for (int i = 0; i < vdictCount(w->command_states); i++) {
        const std::string n = vdictGetKeyAt(w->command_states, i);
        (vdictGetValueAt(w->command_states, i) == vname_Enabled ? on : off) += " " + n;
    }
    printf("tr-enabled:%s\ntr-disabled:%s\n", on.c_str(), off.c_str());
    printf("tr-plot: %d %d %d %d\n", w->plot.x, w->plot.y, w->plot.w, w->plot.h);
    if (w->view) {
        // This rectangle is in the dialog's coordinates. dump_view() and motion() use the same one
        // to get from the view to the dialog.
        const vrect r = vdialogItemGetDialogRect(w->view);
        printf("tr-view: %d %d %d %d\n", r.x, r.y, r.w, r.h);
    }
    printf("tr-grid: %d %.17g %.17g %.17g %.17g\n", w->grid_shown, w->grid_x0, w->grid_dx,
           w->grid_y0, w->grid_dy);
    printf("tr-style: %d outline %s\n", w->histogram_style, w->input_outline ? "yes" : "no");
    printf("tr-objects: %d\n", w->domain ? vdomainGetObjectCount(w->domain) : 0);
    if (w->curve_colour) {
        vcolorSpec s{};
        vcolorGetSpec(w->curve_colour, &s);
        // The shift keeps the high byte of each component, so 65535 prints as 255 and 32768 as
        // 128.
        printf("tr-colour: %d %d %d\n", s.c[0] >> 8, s.c[1] >> 8, s.c[2] >> 8);
    }
    printf("tr-open: %d\n", transform_dialog() ? vwindowIsOpen(transform_dialog()) : 0);
}

// Polls in rounds of 100 ms while running the event loop, because the histogram and the outline
// turn up through work done between events. It gives up after 30 seconds and always prints one
// line.
void wait_histogram() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    TransformWindowStruct *w = transform_window();
    while (std::chrono::steady_clock::now() < end) {
        veventProcessFor(100);
        // Fetched again after each round, since the events just run may have closed or replaced
        // the window and an older pointer could be stale.
        w = transform_window();
        if (w && w->transform && w->transform->histogram && !w->transform->histogram->out_of_date &&
            w->input_outline)
            break;
    }
    // The loop also waits for the outline, but this line reports on the histogram alone. A valid
    // histogram whose outline never came prints "ready" once the time is up.
    printf("tr-wait: %s\n",
           w && w->transform && w->transform->histogram && !w->transform->histogram->out_of_date
               ? "ready"
               : "none");
}

// Plays a whole click on an item: press on the dialog, toggle switched, command issued, release.
// The mouse events go straight to the dialog's handlers and not through the queue, so they are
// handled in exactly this order.
void issue(const std::string &name, int clicks) {
    vdialog *d = transform_dialog();
    vdialogItem *i = tr_item(name.c_str());
    if (!d || !i) {
        printf("no item %s\n", name.c_str());
        return;
    }
    vevent press;
    press.type = veventBUTTON_DOWN;
    press.button = 1;
    // A double click is one press with a count of 2, not two presses in a row.
    press.clicks = clicks;
    press.target = d;
    if (auto method = vobjectMethod<vobjectEventMethod>(d, vobjectBUTTON_DOWN))
        method(d, &press);
    // Issuing a command by hand does not switch the toggle, so it is switched first and the
    // command finds it in its new state.
    if (auto *t = dynamic_cast<vtoggle *>(i))
        vtoggleSetValue(t, !vtoggleGetValue(t));
    vcommandIssueNamed(i, vnameInternGlobal(name.c_str()));
    // Copied from the press so that button, click count and target agree; only the type differs.
    vevent release = press;
    release.type = veventBUTTON_UP;
    if (auto method = vobjectMethod<vobjectEventMethod>(d, vobjectBUTTON_UP))
        method(d, &release);
}

// The slider moved to a value, with a press on the dialog first unless one is held; released
// unless `hold`.
bool slider_held = false;
// One drag can span several steps through slider_held. The steps "20 hold", "40 hold" and "60"
// give one press, three changes of value and one release. A step without a value uses 50.
void slide(std::istringstream &words) {
    int value = 50;
    std::string hold;
    words >> value >> hold;
    vdialog *d = transform_dialog();
    auto *s = dynamic_cast<vcontrol *>(tr_item("slider"));
    // Leaves before slider_held is touched, so a drag that is already held stays held when the
    // dialog or its slider cannot be found.
    if (!d || !s)
        return;
    vevent ev;
    ev.button = 1;
    ev.clicks = 1;
    ev.target = d;
    if (!slider_held) {
        ev.type = veventBUTTON_DOWN;
        if (auto method = vobjectMethod<vobjectEventMethod>(d, vobjectBUTTON_DOWN))
            method(d, &ev);
    }
    // The value is set before the command is issued, so that the command finds the slider at its
    // new place.
    vcontrolSetValue(s, value);
    vcommandIssueNamed(s, vnameInternGlobal("slider"));
    // Only the exact word "hold" keeps the button down; with anything else, or nothing, the
    // release below follows.
    slider_held = hold == "hold";
    if (!slider_held) {
        ev.type = veventBUTTON_UP;
        if (auto method = vobjectMethod<vobjectEventMethod>(d, vobjectBUTTON_UP))
            method(d, &ev);
    }
}

// Takes a picture of the whole dialog and cuts the curve view out of it, so the file holds what
// the dialog really shows there, including anything drawn over the view.
void dump_view(const std::string &path) {
    TransformWindowStruct *w = transform_window();
    vdialog *d = transform_dialog();
    // Gives pending redraws time to finish before the picture is taken; without it the file could
    // show the state before the last step.
    veventProcessFor(300);
    vimage *shot = d ? vwindowCreateSnapshot(d) : nullptr;
    if (!shot || !w || !w->view) {
        printf("tr-dump: failed\n");
        return;
    }
    const vrect r = vdialogItemGetDialogRect(w->view);
    const int H = vimageGetHeight(shot);
    FILE *f = fopen(path.c_str(), "wb");
    if (f) {
        fprintf(f, "P6\n%d %d\n255\n", r.w, r.h);
        for (int y = 0; y < r.h; y++)
            for (int x = 0; x < r.w; x++) {
                // vimageGetPixel fills four components, but a P6 pixel has three, so the fourth is
                // read and dropped.
                unsigned char p[4] = {0, 0, 0, 0};
                // Image rows run upwards, as the dialog's.
                vimageGetPixel(shot, r.x + x, r.y + r.h - 1 - y, &p[0], &p[1], &p[2], &p[3]);
                fwrite(p, 1, 3, f);
            }
    }
    // fclose() is part of the test because buffered data may be written only then, and a full disk
    // would show up here. The && keeps it from being called with a null file. The two sizes
    // printed are those of the whole snapshot; the size of the cut-out is in the file's header.
    printf("tr-dump: %s %d %d\n", f && fclose(f) == 0 ? "written" : "failed", vimageGetWidth(shot),
           H);
    vimageDestroy(shot);
}

// Takes a point measured from the view's origin and hands it to the dialog's own motion handler,
// which is why the view's origin is added. With the view at 20, 30, the step "5 7" sends 25, 37.
void motion(std::istringstream &words) {
    int x = 0, y = 0;
    std::string drag;
    words >> x >> y >> drag;
    TransformWindowStruct *w = transform_window();
    vdialog *d = transform_dialog();
    if (!w || !d || !w->view)
        return;
    const vrect r = vdialogItemGetDialogRect(w->view);
    vevent ev;
    ev.type = veventMOTION;
    ev.x = static_cast<short>(r.x + x);
    ev.y = static_cast<short>(r.y + y);
    // Button 1 marks the motion as a drag, 0 as a plain move with no button down.
    ev.button = drag == "drag" ? 1 : 0;
    ev.target = d;
    if (auto method = vobjectMethod<vobjectEventMethod>(d, vobjectMOTION))
        method(d, &ev);
    // Read right after the handler returns, with no events run in between, so it shows what the
    // handler itself wrote.
    printf("tr-pos: %s\n", title_of(tr_item("pos_label")));
}

// A press, drag or release of the pointer in the curve view at a unit point of the plot.
void drag_step(std::istringstream &words) {
    std::string kind;
    double u = 0, v = 0;
    words >> kind >> u >> v;
    TransformWindowStruct *w = transform_window();
    if (!w || !w->view)
        return;
    // Unlike in motion(), the event goes to the view and not to the dialog, so the point stays in
    // view coordinates and the view's origin is not added.
    double x = 0, y = 0;
    tr_unit_to_view(w, u, v, &x, &y);
    vevent ev;
    // Any word other than "press" and "release" counts as a drag.
    ev.type = kind == "press"     ? veventBUTTON_DOWN
              : kind == "release" ? veventBUTTON_UP
                                  : veventMOTION;
    // The cast drops the fraction, so 120.9 becomes 120 and the pointer can land up to one unit
    // short of the point asked for.
    ev.x = static_cast<short>(x);
    ev.y = static_cast<short>(y);
    ev.button = 1;
    ev.target = w->view;
    using Track = int (*)(vobject *, vevent *);
    // The view's track method has its own signature, with an int result, hence the local type. The
    // result is not used.
    if (auto track = vobjectMethod<Track>(w->view, vdomainviewTRACK))
        track(w->view, &ev);
    veventProcessFor(150);
}

// ---- the Formula dialog ----

vdialogItem *frm_item(const char *name) {
    vdialog *d = formula_dialog();
    return d ? g_item_recurse_plus(d, name, __FILE__, __LINE__) : nullptr;
}

// Like the loop in ask(), but it takes a null pointer as an empty text, so optional strings of a
// formula can be passed without a test.
std::string one_line(const char *text) {
    std::string t;
    for (const char *p = text ? text : ""; *p; ++p)
        t += *p == '\n' ? std::string("\\n") : std::string(1, *p);
    return t;
}

// Prints the layer's formula first and then what the dialog shows of it. It needs an editor object
// from formula_editor(), while the layer and the dialog may both be missing.
void print_formula() {
    FormulaEditor *e = formula_editor();
    const Stream *l = e->layer;
    if (!l) {
        printf("frm: no layer\n");
    } else {
        const Formula &f = l->formula;
        printf("frm: type %d text %s\n", l->Type, one_line(f.text).c_str());
        printf("frm: name %s\n", f.Name ? f.Name : "");
        printf("frm: description %s\n", f.Description ? f.Description : "");
        printf("frm: comments %s\n", one_line(f.Comments).c_str());
        for (int i = 0; i < f.nr_args; i++)
            printf("frm-input: %d band %s\n", f.args[i].StreamInput,
                   f.args[i].BandNumber ? f.args[i].BandNumber : "");
        for (int i = 0; i < f.nr_region_args; i++)
            printf("frm-region: %d %s\n", f.region_args[i].RegionNumber,
                   f.region_args[i].RegionName ? f.region_args[i].RegionName : "");
        for (int i = 0; i < f.nr_dataset_args; i++)
            printf("frm-dataset: %d %s\n", f.dataset_args[i].DatasetNumber,
                   f.dataset_args[i].path ? f.dataset_args[i].path : "");
        for (int i = 0; i < f.nr_variables; i++)
            printf("frm-variable: %s %.17g\n", f.variables[i].VariableName, f.variables[i].Value);
    }
    for (const char *n : {"generic_text", "desc_textitem", "specific_text"})
        printf("frm-text: %s = %s\n", n, one_line(title_of(frm_item(n))).c_str());
    std::string on, off;
    // Unlike the Transform list, a state that is neither enabled nor disabled is left out of both
    // lists.
    for (int i = 0; e->states && i < vdictCount(e->states); i++) {
        const std::string n = vdictGetKeyAt(e->states, i);
        const vname v = static_cast<vname>(vdictGetValueAt(e->states, i));
        if (v == vname_Enabled)
            on += " " + n;
        else if (v == vname_Disabled)
            off += " " + n;
    }
    printf("frm-enabled:%s\nfrm-disabled:%s\n", on.c_str(), off.c_str());
    for (const char *b :
         {"inputs_button", "regions_button", "datasets_button", "variables_button"}) {
        vdialogItem *i = frm_item(b);
        printf("frm-page: %s %s%s\n", b, i && vdialogItemIsEnabled(i) ? "enabled" : "disabled",
               i == e->selected_page ? " selected" : "");
    }
    for (const char *c :
         {"inputs_container", "regions_container", "datasets_container", "variables_container"}) {
        auto *box = dynamic_cast<vcontainer *>(frm_item(c));
        if (!box)
            continue;
        // A page is printed even while hidden, so the rows of all four pages can be compared
        // whichever one is selected.
        printf("frm-rows: %s %s%s", c, vdialogItemIsShown(box) ? "shown" : "hidden",
               vdialogItemIsEnabled(box) ? "" : " disabled");
        // Rows are not separated: the items follow each other in the container's order. The
        // brackets tell the kinds apart: [..] is a menu's choice, with "-" for none, {..} a text
        // field, and bare text a label. Other kinds of item print nothing.
        for (int k = 0; k < vcontainerGetItemCount(box); k++) {
            vdialogItem *i = vcontainerGetItemAt(box, k);
            if (auto *o = dynamic_cast<voptionmenu *>(i)) {
                const char *t = voptionmenuGetSelectionTitle(o);
                printf(" [%s]", t ? t : "-");
            } else if (dynamic_cast<vtextitem *>(i)) {
                printf(" {%s}", title_of(i));
            } else if (dynamic_cast<vlabel *>(i)) {
                printf(" %s", title_of(i));
            }
        }
        printf("\n");
    }
    for (const char *v : {"generic_container", "relations_container", "specific_text"}) {
        vdialogItem *i = frm_item(v);
        printf("frm-view: %s %s\n", v, i && vdialogItemIsShown(i) ? "shown" : "hidden");
    }
    // The slots are counted whether used or not. Three slots with the middle one null print as "3
    // made free made".
    printf("frm-choosers: %zu", e->dataset_choosers.size());
    for (g_chsr_info *c : e->dataset_choosers)
        printf(" %s", c ? "made" : "free");
    printf("\nfrm-open: %d\n", formula_dialog() ? vwindowIsOpen(formula_dialog()) : 0);
}

// The row control of page `container` for argument n (from 1; variables from 0).
vdialogItem *row_control(const char *container, int n, bool text) {
    // Each control of a row carries its argument number in its data pointer, stored as an integer
    // and not as an address. The kind is checked as well, so that another control with the same
    // number is not taken.
    auto *box = dynamic_cast<vcontainer *>(frm_item(container));
    for (int k = 0; box && k < vcontainerGetItemCount(box); k++) {
        vdialogItem *i = vcontainerGetItemAt(box, k);
        const bool wanted = text ? dynamic_cast<vtextitem *>(i) != nullptr
                                 : dynamic_cast<voptionmenu *>(i) != nullptr;
        if (wanted && reinterpret_cast<intptr_t>(vdialogItemGetData(i)) == n)
            return i;
    }
    // The message is printed here, so callers can simply stop on null.
    printf("no row %s %d\n", container, n);
    return nullptr;
}

// The steps run inside a client event of the toolkit, so the events the dialog posts wait for
// the toolkit's queue to be run by hand.
void run_posted() {
    // Flushing comes first, so that what the dialog has posted is handled; the timed round then
    // picks up events which that handling causes.
    veventFlushProcessing();
    veventProcessFor(100);
}

void print_menu_entry(const char *path, const char *tag, int enabled) {
    printf("frm-menu: %s (%s)%s\n", path, tag, enabled ? "" : " off");
}

void formula_step(const std::string &step, std::istringstream &words) {
    // Set on every step and before any command is issued, so that a question goes to ask() and
    // does not open a box that nobody would close.
    formula_ask = &ask;
    if (step == "frm") {
        veventProcessFor(100);
        print_formula();
    } else if (step == "frm-cmd") {
        std::string name, extra;
        words >> name >> extra;
        if (extra == "yes" || extra == "no")
            answer = extra == "yes";
        vdialogItem *i = frm_item(name.c_str());
        if (auto *t = dynamic_cast<vtoggle *>(i))
            vtoggleSetValue(t, !vtoggleGetValue(t));
        // A command need not have an item of its own. When no item has the name, the command is
        // issued from the dialog itself, which reaches commands found only in menus.
        vobject *sender = i ? static_cast<vobject *>(i) : formula_dialog();
        if (!sender || !vcommandIssueNamed(sender, vnameInternGlobal(name.c_str())))
            printf("frm-cmd: %s not issued\n", name.c_str());
        veventProcessFor(100);
    } else if (step == "frm-text") {
        std::string text;
        // Skips the blanks after the step's name and takes the rest of the line, so a formula may
        // hold blanks. With nothing after the name the text is empty.
        std::getline(words >> std::ws, text);
        if (auto *t = dynamic_cast<vtextitem *>(frm_item("generic_text"))) {
            vtextitemSetText(t, text.c_str());
            // The text was set from code, so the change is announced by hand to make the dialog
            // react as it does to typing.
            vdialogItemNotifyCode(t, nullptr, vnotifyTEXT_CHANGED);
        }
    } else if (step == "frm-band" || step == "frm-region") {
        int n = 0;
        std::string value;
        words >> n;
        std::getline(words >> std::ws, value);
        const bool band = step == "frm-band";
        auto *o = dynamic_cast<voptionmenu *>(
            row_control(band ? "inputs_container" : "regions_container", n, false));
        if (!o)
            return;
        // A band is given as an index, a region by its title. The index of a region starts at -1
        // and stays there when no title matches; when two titles are equal, the later one wins.
        int index = band ? std::atoi(value.c_str()) : -1;
        vmenu *m = voptionmenuGetMenu(o);
        for (int k = 0; !band && m && k < vmenuGetItemCount(m); k++)
            if (vmenuGetItemAt(m, k)->title == value)
                index = k;
        voptionmenuSetSelection(o, index);
        vdialogItemNotifyCode(o, nullptr, vnotifyVALUE);
        run_posted();
    } else if (step == "frm-var") {
        int i = 0;
        std::string text;
        words >> i;
        std::getline(words >> std::ws, text);
        // Variables count from 0, inputs, regions and datasets from 1. The text is announced as
        // committed and not merely as changed, like a field that is left after typing.
        if (auto *t = dynamic_cast<vtextitem *>(row_control("variables_container", i, true))) {
            vtextitemSetText(t, text.c_str());
            vdialogItemNotifyCode(t, nullptr, vnotifyCOMMIT);
        }
        run_posted();
    } else if (step == "frm-dataset") {
        int n = 0;
        std::string path;
        words >> n;
        std::getline(words >> std::ws, path);
        FormulaEditor *e = formula_editor();
        // Dataset n uses slot n - 1, and the range is checked before the slot is read. With two
        // slots, 1 and 2 are accepted, 0 and 3 are not. A slot in range may still be null and
        // gives the same message.
        g_chsr_info *c = n >= 1 && n <= static_cast<int>(e->dataset_choosers.size())
                             ? e->dataset_choosers[n - 1]
                             : nullptr;
        if (!c)
            printf("no dataset chooser %d\n", n);
        else
            printf("frm-dataset-result: %d\n", c->notify(c, path.c_str(), c->client_data, 0));
        veventProcessFor(300);
    } else if (step == "frm-menu") {
        formula_list_menus(&print_menu_entry);
    } else if (step == "frm-choose") {
        std::string path;
        std::getline(words >> std::ws, path);
        if (!formula_choose_menu_entry(path.c_str()))
            printf("frm-choose: no entry %s\n", path.c_str());
        veventProcessFor(100);
    } else if (step == "frm-load") {
        std::string path;
        std::getline(words >> std::ws, path);
        printf("frm-load: %d\n", formula_load_file(path.c_str()));
    } else if (step == "frm-rw") {
        // A formula file read and written again as the editor's files are.
        std::string in, out;
        words >> std::quoted(in) >> std::quoted(out);
        Formula *f = nullptr;
        // The || means that writing is tried only after a successful read, so the error text
        // belongs to the first call that failed.
        if (eg_formula(&f, in.c_str()) != 0 || ep_formula(f, out.c_str()) != 0)
            printf("frm-rw: failed %s\n", KSS_error_text());
        else
            printf("frm-rw: written\n");
        // Freed after a failure too, since a read or write that fails may still leave a formula in
        // f.
        if (f)
            ef_formula(f);
    }
}

// ---- the Filter dialog ----

vdialogItem *flt_item(const char *name) {
    vdialog *d = filter_dialog();
    return d ? g_item_recurse_plus(d, name, __FILE__, __LINE__) : nullptr;
}

// The kernel is taken from the current window's algorithm and not from the dialog, so both sides
// can be compared in the output.
void print_filter() {
    FilterWindowStruct *w = filter_window();
    Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    const Kernel *k = a ? a->current_kernel : nullptr;
    if (!k) {
        printf("flt: no kernel\n");
    } else {
        printf("flt: type %d rows %d columns %d scale %.17g threshold %.17g subsampled %d\n",
               k->Type, k->Rows, k->Columns, k->ScaleFactor, k->Threshold, k->OKOnSubsampledData);
        printf("flt: name %s\nflt: description %s\n", k->Name ? k->Name : "",
               k->Description ? k->Description : "");
        printf("flt: usercode %s function %s\n", k->UserCodeFileName ? k->UserCodeFileName : "",
               k->UserFunctionName ? k->UserFunctionName : "");
        std::string v;
        // The values form one array of Rows times Columns, so a 3 by 3 kernel prints nine numbers.
        // Without an array the list is empty.
        for (int i = 0; k->Array && i < k->Rows * k->Columns; i++) {
            // The longest result, such as a blank and -1.7976931348623157e+308, takes 25
            // characters and the ending zero, so 40 leaves room.
            char t[40];
            snprintf(t, sizeof t, " %.17g", k->Array[i]);
            v += t;
        }
        printf("flt-values:%s\n", v.c_str());
    }
    // After the loop n is the length of the chain. In a chain of three with the second one
    // current, this prints 3 and position 1. The position stays -1 when the current kernel is not
    // in this layer's chain.
    int n = 0, position = -1;
    if (a && a->current_layer) {
        for (Kernel *c = a->current_layer->kernels; c; c = c->next, n++)
            if (c == k)
                position = n;
        printf("flt-chain: %d position %d input %s\n", n, position,
               a->current_kernel_input ? "yes" : "no");
    }
    for (const char *name :
         {"filter_filename_text", "rows_text", "columns_text", "desc_text", "threshold_text",
          "scale_text", "source_filename_text", "function_text", "params_text"})
        printf("flt-text: %s = %s\n", name, title_of(flt_item(name)));
    std::string on, off;
    for (int i = 0; w && i < vdictCount(w->states); i++) {
        const std::string name = vdictGetKeyAt(w->states, i);
        (vdictGetValueAt(w->states, i) == vname_Enabled ? on : off) += " " + name;
    }
    printf("flt-enabled:%s\nflt-disabled:%s\n", on.c_str(), off.c_str());
    for (const char *p : {"number_container", "source_container"}) {
        vdialogItem *i = flt_item(p);
        printf("flt-page: %s %s\n", p, i && vdialogItemIsShown(i) ? "shown" : "hidden");
    }
    if (w && w->grid) {
        printf("flt-grid: %d x %d", vlistviewGetRowCount(w->grid),
               vlistviewGetColumnCount(w->grid));
        for (int r = 0; r < vlistviewGetRowCount(w->grid); r++) {
            printf(" |");
            for (int c = 0; c < vlistviewGetColumnCount(w->grid); c++)
                printf(" %s", vlistviewGetCellText(w->grid, r, c));
        }
        // A heading view that does not exist prints -1, which sets it apart from one that is
        // empty.
        printf("\nflt-headings: %d rows %d columns\n",
               w->row_view ? vlistviewGetRowCount(w->row_view) : -1,
               w->col_view ? vlistviewGetColumnCount(w->col_view) : -1);
        printf("flt-editing: %d\n", w->editing ? 1 : 0);
    }
    printf("flt-open: %d\n", filter_dialog() ? vwindowIsOpen(filter_dialog()) : 0);
}

void filter_step(const std::string &step, std::istringstream &words) {
    filter_ask = &ask;
    if (step == "flt") {
        veventProcessFor(50);
        print_filter();
    } else if (step == "flt-cmd") {
        std::string name, extra;
        words >> name >> extra;
        if (extra == "yes" || extra == "no")
            answer = extra == "yes";
        vdialogItem *i = flt_item(name.c_str());
        // An option menu with an entry given is set to it, and a toggle is switched. Both happen
        // before the command is issued, so the command sees the new value.
        if (auto *o = dynamic_cast<voptionmenu *>(i); o && !extra.empty())
            voptionmenuSetSelection(o, std::atoi(extra.c_str()));
        else if (auto *t = dynamic_cast<vtoggle *>(i))
            vtoggleSetValue(t, !vtoggleGetValue(t));
        // Here the item must exist, because it is the sender; there is no falling back to the
        // dialog as in the Formula steps.
        if (!i || !vcommandIssueNamed(i, vnameInternGlobal(name.c_str())))
            printf("flt-cmd: %s not issued\n", name.c_str());
    } else if (step == "cells") {
        // cells <row> <column> <text>: a click on the cell, the text typed and Enter.
        int r = 0, c = 0;
        std::string text;
        words >> r >> c;
        std::getline(words >> std::ws, text);
        // Two single quotes stand for an empty text, which makes emptying a cell explicit in a
        // script.
        if (text == "''")
            text.clear();
        // The cell has to be selected first, because the typing call names no cell and goes to the
        // one selected.
        flt_select_cell(r, c);
        flt_type_in_cell(text.c_str(), true);
    } else if (step == "cells-open") {
        int r = 0, c = 0;
        std::string text;
        words >> r >> c;
        std::getline(words >> std::ws, text);
        flt_select_cell(r, c);
        flt_type_in_cell(text.c_str(), false);
    } else if (step == "kernel") {
        // kernel load|save-as|usercode <path> [yes|no]: a chooser's answer (a path holding blanks
        // in double quotes).
        std::string what, path, extra;
        // std::quoted also reads a plain word, so quotes are needed only around a path with
        // blanks, and a word can still follow it.
        words >> what >> std::quoted(path) >> extra;
        if (extra == "yes" || extra == "no")
            answer = extra == "yes";
        int rc = 0;
        if (what == "load")
            rc = flt_load_kernel(nullptr, path.c_str());
        else if (what == "save-as")
            rc = flt_save_as_chosen(nullptr, path.c_str());
        else if (what == "usercode")
            rc = flt_load_usercode(nullptr, path.c_str());
        printf("kernel: %s %d\n", what.c_str(), rc);
    }
}

// ---- Save As Dataset ----

void saveas_wait(SaveAsStruct *job, double stop_at, double close_at);

// The window's job filled as the dialog does (through the translator of an extension, with the
// world-file preference on when asked), started as its OK does, and awaited.
void saveas_step(std::istringstream &words) {
    std::string path, word;
    words >> std::quoted(path); // in double quotes when it holds blanks
    DestStruct *dest = current_dest;
    // Leaves the job in the window's save_job, from where it is fetched next. The options below
    // overwrite fields of that job, so this call has to come first.
    save_alg_as_ds(dest, path.c_str(), nullptr);
    auto *job = dest ? static_cast<SaveAsStruct *>(dest->save_job) : nullptr;
    if (!job || !job->info.algorithm) {
        printf("saveas: no job\n");
        return;
    }
    g_saveas_gui_close();
    // Below zero means not asked for. Zero is a real request: "stop-at 0" stops the job as soon as
    // it is seen running.
    double stop_at = -1, close_at = -1;
    while (words >> word) {
        if (word == "mode")
            words >> job->info.output_mode;
        else if (word == "type")
            words >> job->info.cell_type;
        else if (word == "null") {
            words >> job->info.null_value;
            // The value alone is not enough: this flag says that a null value was given, so that 0
            // can be one too.
            job->info.null_value_set = 1;
        } else if (word == "size")
            words >> job->info.width >> job->info.height;
        else if (word == "drop")
            job->info.delete_output_transforms = 1;
        else if (word == "aspect")
            job->info.maintain_aspect = 1;
        else if (word == "page")
            job->info.output_page = 1;
        else if (word == "stop-at")
            words >> stop_at;
        else if (word == "close-at")
            words >> close_at;
        else if (word == "world-file")
            KSM_set_world_file_save_as_pref(1);
        else if (word == "translator") {
            std::string ext;
            words >> ext;
            RasterTranslator *t = find_translator_from_ext(ext.c_str());
            // The symbols are loaded before the translator's feature set is copied below. A
            // failure returns before the job has been started.
            if (!t || ksm_raster_load_symbols(t) != 0) {
                printf("saveas: no translator for %s\n", ext.c_str());
                return;
            }
            job->info.translator = t;
            // The old options are cleared before the copy overwrites them, as their contents could
            // no longer be reached afterwards.
            ef_raster_feature_set_contents(&job->info.format_options);
            cp_raster_feature_set_noalloc(&job->info.format_options, &t->feature_query.set);
        } else if (word == "yes" || word == "no")
            answer = word == "yes";
    }
    // Has to be in place before the job is started, since the question about overwriting comes up
    // from there.
    saveas_ask = &ask;
    printf("saveas: %d x %d mode %d type %d\n", job->info.width, job->info.height,
           job->info.output_mode, job->info.cell_type);
    save_ds_answer_cb(1);
    saveas_wait(job, stop_at, close_at);
}

// Runs the event loop until the job is done, for at most 120 seconds, and on the way presses Stop
// or closes the window when the job reaches the percentage asked for. A negative percentage turns
// that part off.
void saveas_wait(SaveAsStruct *job, double stop_at, double close_at) {
    bool stopped = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
        veventFlushProcessing();
        // The stopped flag keeps Stop from being pressed again in later rounds, as the percentage
        // stays above the limit while the job winds down.
        if (!stopped && stop_at >= 0 && job->running && job->percent >= stop_at) {
            // The progress dialog's Stop button.
            auto *progress = static_cast<vdialog *>(job->info.progress_window);
            if (auto *b = progress ? dynamic_cast<vbutton *>(g_item_recurse_plus(
                                         progress, "progress_stop", __FILE__, __LINE__))
                                   : nullptr)
                vbuttonPress(b);
            stopped = true;
        }
        if (close_at >= 0 && job->running && job->percent >= close_at) {
            // The window goes while its job writes: closing waits for the worker.
            close_current_dest_cb(nullptr);
            printf("saveas: window closed at %d%%\n", static_cast<int>(close_at));
            veventProcessFor(200);
            veventFlushProcessing();
            return;
        }
        bool live;
        {
            // The worker's flag is read under its lock, and the inner block releases the lock
            // before events run again. Holding it across the event loop could block the worker or
            // a handler that wants the same lock.
            std::lock_guard<std::mutex> lock(job->worker_lock);
            live = job->worker_live;
        }
        // Both have to be over. The worker may have ended while the job still counts as running,
        // until the events that finish it have been handled.
        if (!live && !job->running)
            break;
        // Short rounds keep the percentage checks close together, so Stop is pressed near the
        // value asked for; after that, longer rounds will do.
        veventProcessFor(stopped ? 50 : 10);
    }
    veventProcessFor(200);
    veventFlushProcessing();
    // The casts give printf the plain int that %d needs, whatever the types of the fields are.
    printf("saveas: running %d percent %d stopped %d\n", static_cast<int>(job->running),
           static_cast<int>(job->percent), stopped ? 1 : 0);
}

} // namespace

// Expects words to stand just after the step's name. Steps of the Transform dialog are matched by
// their whole name, those of the other two dialogs mostly by prefix and then told apart in
// filter_step() and formula_step().
bool editors_probe_step(const std::string &step, std::istringstream &words) {
    if (step == "tr") {
        veventProcessFor(100);
        print_transform();
    } else if (step == "tr-wait") {
        wait_histogram();
    } else if (step == "tr-cmd" || step == "dclick") {
        std::string name, extra;
        words >> name >> extra;
        // The optional word has two uses: "yes" or "no" sets the answer, anything else is read as
        // the number of a menu entry. -1 means that no entry was given.
        int entry = -1;
        if (extra == "yes" || extra == "no")
            answer = extra == "yes";
        else if (!extra.empty())
            entry = std::atoi(extra.c_str());
        transform_ask = &ask;
        if (entry >= 0)
            if (auto *o = dynamic_cast<voptionmenu *>(tr_item(name.c_str())))
                voptionmenuSetSelection(o, entry);
        issue(name, step == "dclick" ? 2 : 1);
    } else if (step == "prompt") {
        std::string text;
        std::getline(words >> std::ws, text);
        vdialog *d = g_getval_dialog();
        auto *field =
            d ? dynamic_cast<vtextitem *>(g_item_recurse_plus(d, "getval_text", __FILE__, __LINE__))
              : nullptr;
        auto *ok =
            d ? dynamic_cast<vbutton *>(g_item_recurse_plus(d, "ok", __FILE__, __LINE__)) : nullptr;
        // The dialog may exist with its items and still be closed, so being open is tested as
        // well. It is tested last, when d is known not to be null.
        if (!field || !ok || !vwindowIsOpen(d)) {
            printf("no prompt\n");
        } else {
            vtextitemSetText(field, text.c_str());
            vbuttonPress(ok);
            // Tells whether OK was accepted: 0 when the prompt has closed, 1 when it is still
            // open.
            printf("prompt-open: %d\n", vwindowIsOpen(d) ? 1 : 0);
        }
    } else if (step == "tr-dump") {
        std::string path;
        std::getline(words >> std::ws, path); // the rest of the line: it may hold blanks
        dump_view(path);
    } else if (step == "tr-slide") {
        slide(words);
    } else if (step == "tr-drag") {
        drag_step(words);
    } else if (step == "tr-motion") {
        motion(words);
    } else if (step == "saveas") {
        saveas_step(words);
    } else if (step == "saveas-wait") {
        // Prints nothing when there is no window or no job. The two -1 values mean that the job is
        // only awaited, neither stopped nor closed.
        if (auto *job =
                current_dest ? static_cast<SaveAsStruct *>(current_dest->save_job) : nullptr)
            saveas_wait(job, -1, -1);
    } else if (step.rfind("flt", 0) == 0 || step == "cells" || step == "cells-open" ||
               step == "kernel") {
        filter_step(step, words);
    } else if (step.rfind("frm", 0) == 0) {
        formula_step(step, words);
    } else {
        // Nothing has been read from words at this point, so the caller can still offer the step
        // elsewhere.
        return false;
    }
    return true;
}
