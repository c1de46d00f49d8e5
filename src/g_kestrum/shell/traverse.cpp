// The traverse window: the line comes from the annotation editor's selection, the dataset from
// the current layer or a dataset chooser, the bands from a band list; the values are sampled by
// the core library at one point per pixel of the graph and drawn as curves, or at a chosen
// number of points and written to a text file.
#include "traverse.h"
#include "current_window.h"

#include "later.h"
#include "notify.h"
#include "records.h"

#include "kestrum/engine/samples_and_bands.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/traverse.h"
#include "ksmguig/choosers.h"
#include "ksmguig/chsr.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// State of the one traverse window. It outlives closing: traverse_close drops the line, the
// samples and the dataset but keeps the dialogs, the band list and the save settings for the next
// opening.
struct TraverseStruct {
    vdialog *dialog = nullptr;
    g_chsr_info *dataset_chooser = nullptr;
    vdialogItem *graph = nullptr;
    // Number of samples per band in the arrays, which is the graph's width in pixels when they
    // were taken; graph_draw and dialog_notify compare it with the present width to decide on
    // resampling.
    int graph_points = 0;
    // The bands lie one after another in values: sample i of band b is at b * graph_points + i.
    // The other three arrays hold one entry per sample, shared by the bands.
    std::vector<double> x, y, distance, values;
    bool has_data = false;
    double minimum = 0, maximum = 0;
    vdialog *save_dialog = nullptr;
    // A value below 3 counts as unset when the save dialog opens and is replaced by a default
    // there.
    int save_points = 0;
    vtextitem *points_text = nullptr;
    g_chsr_info *save_chooser = nullptr;
    bool save_name_chosen = false;
    // Owned by the record, whether it came from a layer or from the chooser; free_dataset releases
    // it.
    DatasetHeader *dataset = nullptr;
    std::string dataset_name;
    // The list as typed or picked, owned here; null selects the first band.
    char *band_list = nullptr;
    // Zero-based band indices in the order of the list; extract adds 1 for the core library.
    std::vector<int> bands;
    // Both ends of a list of cloned annotation objects that the record owns.
    VectorObject *line_last = nullptr, *line_first = nullptr;
};

// Created by the first extract_traverse_cb and kept from then on, so functions that can run
// earlier test it for null.
TraverseStruct *record = nullptr;
vclass *graph_class = nullptr;
// True while graph_draw resamples. A draw that comes in meanwhile paints just the background
// instead of sampling again.
bool redrawing = false;

// Nulls both ends after releasing the list, so a second call does nothing.
void free_line() {
    if (record->line_first)
        ef_ksvec(&record->line_last, &record->line_first);
    record->line_last = record->line_first = nullptr;
}

void free_dataset() {
    if (record->dataset)
        ef_dshdr(record->dataset);
    record->dataset = nullptr;
    record->dataset_name.clear();
}

// The range in minimum and maximum stays as it was; has_data being false is what keeps graph_draw
// from using it.
void clear_data() {
    record->has_data = false;
    record->x.clear();
    record->y.clear();
    record->distance.clear();
    record->values.clear();
}

// The first number of a band-list entry and the number after its first "-" (or the first).
void band_range_parse(const std::string &entry, int *first, int *last) {
    *first = atoi(entry.c_str());
    // "3-5" gives 3 and 5, and "4" gives 4 twice. "-2" gives -2 and 2, which the caller turns down
    // because the first number is below 1.
    const auto dash = entry.find('-');
    *last = dash == std::string::npos ? *first : atoi(entry.c_str() + dash + 1);
}

// A dataset header the traverse can read: raster, without an algorithm of its own.
bool usable(const DatasetHeader *h) {
    return h && h->DataType == DataType_Raster && !h->algorithm;
}

// Makes sure the record has a dataset and returns 0, or -1 when none can be found. A dataset
// already set is kept, so one picked in the chooser is not replaced by a change of layer.
int default_dataset() {
    if (record->dataset)
        return 0;
    Algorithm *a = current_dest ? current_dest->algorithm : nullptr;
    if (!a)
        return -1;
    const Stream *chosen = nullptr;
    // The current layer comes first and is taken even when it is turned off; only the search after
    // it skips surfaces and layers that are off.
    const Stream *l = a->current_layer;
    if (l && l->Type != Stream_DynamicLink && l->dshdr && !l->dshdr->algorithm)
        chosen = l;
    for (const Surface *s = a->surfaces; s && !chosen; s = s->next) {
        if (s->TurnedOff)
            continue;
        for (l = s->streams; l && !chosen; l = l->next)
            if (!l->TurnedOff && l->Type != Stream_DynamicLink && l->dshdr && !l->dshdr->algorithm)
                chosen = l;
    }
    // The record needs a header of its own, since free_dataset releases it later while the layer
    // goes on using its own. After a failure the pointer is nulled so that nothing half made is
    // released or sampled.
    if (!chosen || cp_dshdr(&record->dataset, chosen->dshdr) != 0) {
        record->dataset = nullptr;
        return -1;
    }
    record->dataset_name = chosen->Dataset ? chosen->Dataset : "";
    // The Dataset field names the dataset the graph samples.
    if (record->dataset_chooser && !record->dataset_name.empty())
        g_chsr_set_fn(record->dataset_chooser, record->dataset_name.c_str());
    return 0;
}

int band_list_parse() {
    if (!record || !record->dataset)
        return -1;
    // On a bad list traverse_band_indices has already set the first band, so dropping the text is
    // enough: the window goes on with band 1, and later calls do not parse the same text again.
    if (!traverse_band_indices(record->band_list, record->dataset->rasterinfo.NrOfBands,
                               &record->bands)) {
        safe_free(record->band_list);
        record->band_list = nullptr;
    }
    return 0;
}

// Zero without a graph item, which traverse_extract rejects as fewer than two points.
int graph_width() {
    return record->graph ? vdialogItemGetRect(record->graph)->w : 0;
}

// Samples every band at n points into the arrays; the message of a failure, else empty.
std::string extract(int n, std::vector<double> &x, std::vector<double> &y,
                    std::vector<double> &distance, std::vector<double> &values) {
    const size_t bands = record->bands.size();
    x.assign(size_t(n), 0);
    y.assign(size_t(n), 0);
    distance.assign(size_t(n), 0);
    values.assign(bands * size_t(n), 0);
    // The core library is asked for one band at a time. Each call fills x, y and distance again
    // for the same line and count, while its values go to the block of that band.
    for (size_t b = 0; b < bands; b++) {
        char *message = nullptr;
        if (!extract_traverse(record->dataset, record->bands[b] + 1, record->line_first, n,
                              x.data(), y.data(), distance.data(), values.data() + b * size_t(n),
                              &message)) {
            std::string text = message ? message : "";
            safe_free(message);
            // An empty string means success to the callers, so a failure without a message comes
            // back as a single space.
            return text.empty() ? std::string(" ") : text;
        }
        safe_free(message);
    }
    return {};
}

// Samples the line for the graph and works out its value range. Without a dialog, line, dataset,
// band or at least two pixels it returns quietly and leaves the earlier samples in place. The line
// is tested before default_dataset, so no dataset is looked up for nothing.
void traverse_extract() {
    if (!record || !record->dialog || !record->line_first || default_dataset() != 0)
        return;
    const int n = graph_width();
    if (n < 2 || band_list_parse() != 0 || record->bands.empty())
        return;
    const std::string error = extract(n, record->x, record->y, record->distance, record->values);
    if (!error.empty()) {
        g_pop_warning(record->dialog,
                      "Unable to graph the traverse - error while extracting traverse for "
                      "file:\n%s\nError reported was:\n%s\n",
                      record->dataset_name.c_str(), error.c_str());
        // A later band may have failed after earlier ones were filled in, so the arrays are
        // emptied rather than drawn in part.
        clear_data();
        return;
    }
    record->graph_points = n;
    const RasterInfo &ri = record->dataset->rasterinfo;
    // Starting values that any counted sample replaces; if lo is still above hi after the loop, no
    // sample was counted.
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (double v : record->values)
        if (!ri.null_value_set || v != ri.NullCellValue) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    // Both cases give graph_draw a range to divide by. Samples that are all 5 get the range 4 to 6
    // and run at half height. If all are a null value of -9999, the range is -10000 to -9998 and
    // the next step puts them at its lower end.
    if (lo > hi)
        lo = record->values[0] - 1, hi = record->values[0] + 1;
    else if (lo == hi)
        lo -= 1, hi += 1;
    // Null cells are drawn along the horizontal axis, as the curve has no gaps. This changes the
    // graph's arrays only: traverse_save_write samples anew and writes null values as they come.
    if (ri.null_value_set)
        for (double &v : record->values)
            if (v == ri.NullCellValue)
                v = lo;
    record->minimum = lo;
    record->maximum = hi;
    record->has_data = true;
    if (record->graph)
        vdialogItemInval(record->graph);
}

// Tick step of a value range: powers of ten, a quarter of one when fewer than three ticks fit.
double tick_step(double range) {
    // A range of 5 keeps step 1, and 0.05 goes down to 0.01. A range of 250 reaches 100, which
    // fits only 2.5 times, so the step becomes 25.
    double step = 1;
    if (range < 1)
        while (step > range)
            step /= 10;
    if (range > 10) {
        step = 10;
        while (step * 10 < range)
            step *= 10;
    }
    if (range / step < 3)
        step /= 4;
    return step;
}

// Draw method of the graph's class. The layout takes y to grow upwards: two rows of coordinates at
// the bottom, the horizontal axis above them at y0, the curves from there to the top, and the
// legend running down from the top right.
void graph_draw(vobject *obj) {
    auto *item = static_cast<vdialogItem *>(obj);
    const vrect *r = vdialogItemGetRect(item);
    const int wg = r->w, hg = r->h;
    // The graph paints all of its area: without a traverse it stays blank.
    vdrawSetColor(vdialogDetermineItemColor(item, vcolorATTR_BACKGROUND));
    vdrawRectFill(0, 0, wg, hg);
    if (!record || !record->dataset || !record->line_first || record->x.empty() ||
        !record->has_data || redrawing)
        return;
    // The arrays hold one sample per pixel of the width they were taken for, so another width
    // needs new samples before anything is scaled. A failed extraction clears has_data and leaves
    // the graph blank.
    if (wg != record->graph_points) {
        redrawing = true;
        traverse_extract();
        redrawing = false;
        if (!record->has_data)
            return;
    }
    // Read only now, because the resampling above may have changed it.
    const int n = record->graph_points;
    const vfont *font = vdialogItemGetFont(item) ? vdialogItemGetFont(item) : vfontGetDefault();
    const int fh = font ? vfontGetHeight(font) : 12;
    const double lo = record->minimum, hi = record->maximum;
    // Two and a half text lines: the rows at 0 and fh, and half a line of space below the axis.
    const int y0 = static_cast<int>(2.5 * fh);
    // Pixels per unit of value. With hg 230, y0 30 and a range of 0 to 100 it is 2, so the value
    // 50 is drawn at 130.
    const double ky = (hg - y0) / (hi - lo);
    int legend_y = hg - 3 * fh / 2;
    const int type = record->dataset->coordspace.coordinate_type;
    const char *x_letter = type == CoordSys_EN ? "E" : type == CoordSys_LL ? "Lo" : "X";
    const char *y_letter = type == CoordSys_EN ? "N" : type == CoordSys_LL ? "La" : "Y";
    const vcolor *foreground = vdialogDetermineItemColor(item, vcolorATTR_FOREGROUND);
    vdrawSetColor(foreground);
    const double step = tick_step(hi - lo);
    // No more ticks than the range holds steps: where a value's last digit is worth more than
    // half a step, adding the step never moves it.
    const double most = (hi - lo) / step + 1;
    int left = 0, previous = -fh / 2, ticks = 0;
    char text[64];
    // The labels come before the tick marks because the widest one fixes the left edge of the
    // plot. Ticks are multiples of the step: with lo 30 and step 25 the first is 50. A label is
    // left out when it would overlap the one below it or the top edge.
    for (double t = std::ceil(lo / step) * step; t < hi && ticks++ <= most; t += step) {
        const int y = static_cast<int>((t - lo) * ky + y0);
        if (y > y0 && y < hg && y > previous + fh && y + fh < hg) {
            snprintf(text, sizeof text, "%.8G", t);
            vdrawMoveTo(0, y);
            vdrawShow(text);
            left = std::max(left, int(vfontStringWidth(font, text)));
            previous = y;
        }
    }
    if (left > 0)
        left += 4;
    vdrawSetLineWidth(2);
    ticks = 0;
    // The same ticks again, now that left is known; marks have no spacing rule, so a tick may have
    // a mark but no label.
    for (double t = std::ceil(lo / step) * step; t < hi && ticks++ <= most; t += step) {
        const int y = static_cast<int>((t - lo) * ky + y0);
        if (y > y0 && y < hg) {
            vdrawMoveTo(left, y);
            vdrawLineTo(left + 8, y);
            vdrawStroke();
        }
    }
    // Squeezes the samples into the width right of the labels. With wg 400 and left 40 it is 0.9,
    // so sample 399 lands on pixel 399.
    const double kx = static_cast<double>(wg - left) / wg;
    vdrawSetLineWidth(1);
    for (size_t b = 0; b < record->bands.size(); b++) {
        const vcolor *colour = foreground;
        vcolorSpec spec{};
        if (b > 0) {
            // A step of 10922.5 is a sixth of the hue circle, so six bands would come back to the
            // same hue. Each further group of six is therefore shifted by a fifth of a step: band
            // position 1 gets 43689, position 6 gets 34951 instead of 32767. Position 0 uses the
            // foreground colour.
            const long hue = (32767 + static_cast<long>(10922.5 * (b + double(b / 6) / 5))) % 65535;
            vcolorSetSpecHLS(&spec, static_cast<unsigned short>(hue), 32767, 65535);
            colour = vcolorInternSpec(&spec);
        }
        vdrawSetColor(colour);
        const std::string label =
            traverse_legend_label(record->dataset, record->bands[b], static_cast<int>(b));
        // Once the legend reaches the bottom its entries are left out, but the curves of the
        // remaining bands are still drawn.
        if (legend_y > 0) {
            vdrawMoveTo(wg - 4, legend_y + fh / 2);
            vdrawLineTo(wg - 20, legend_y + fh / 2);
            vdrawStroke();
            vdrawMoveTo(wg - 4 - (int(vfontStringWidth(font, label.c_str())) + 20), legend_y);
            vdrawShow(label.c_str());
        }
        legend_y -= fh;
        const double *v = record->values.data() + b * size_t(n);
        for (int i = 0; i < n; i++) {
            const int px = left + static_cast<int>(i * kx);
            const int py = static_cast<int>((v[i] - lo) * ky) + y0;
            i == 0 ? vdrawMoveTo(px, py) : vdrawLineTo(px, py);
        }
        vdrawStroke();
    }
    // The axes come after the curves, so they stay visible where a curve runs along its minimum.
    vdrawSetColor(foreground);
    vdrawMoveTo(left, hg);
    vdrawLineTo(left, y0);
    vdrawLineTo(wg, y0);
    vdrawStroke();
    vdrawMoveTo(0, fh);
    vdrawShow(x_letter);
    vdrawMoveTo(0, 0);
    vdrawShow(y_letter);
    // Starts at 1 because it is a divisor below. The two blanks at the end of the format are
    // measured too and keep neighbouring columns apart.
    int widest = 1;
    for (int i = 0; i < n; i++)
        for (double p : {record->x[size_t(i)], record->y[size_t(i)]}) {
            snprintf(text, sizeof text, "%.8G  ", p);
            widest = std::max(widest, int(vfontStringWidth(font, text)));
        }
    // As many columns as fit at the widest text, spread evenly; a plot narrower than one column
    // gets none.
    const int k = (wg - left) / widest;
    const double s = k > 0 ? static_cast<double>(wg - left) / k : 0;
    for (int j = 0; j < k; j++) {
        const int x = static_cast<int>(j * s + left);
        // Turns the column's pixel back into a sample. With wg 400, left 40 and widest 100 there
        // are 3 columns 120 pixels apart: column 1 is at pixel 160 and shows sample 133.
        const int i = std::min(n - 1, static_cast<int>(j * s / kx));
        snprintf(text, sizeof text, "%.8G  ", record->x[size_t(i)]);
        vdrawMoveTo(x, fh);
        vdrawShow(text);
        snprintf(text, sizeof text, "%.8G  ", record->y[size_t(i)]);
        vdrawMoveTo(x, 0);
        vdrawShow(text);
        vdrawMoveTo(x, y0);
        vdrawLineTo(x, y0 + 4);
        vdrawStroke();
    }
}

// Takes the line from the current selection. The clones are collected in a separate list first, so
// the present line is given up only when there is a new one to replace it.
void traverse_annotation_listener(int flag, void *) {
    if (flag != CHANGE_ANNOTATION || !record || !current_dest)
        return;
    const Algorithm *a = current_dest->algorithm;
    // Coordinate type handed to the cloning call: that of the current algorithm, or raw without
    // one.
    const int type = a ? a->coordspace.coordinate_type : CoordSys_RAW;
    VectorObject *last = nullptr, *first = nullptr;
    for (const VectorObject *o = annot_selected_objects(current_dest); o; o = o->next) {
        // Only lines and polygons run along a line; a box, text or symbol is no traverse.
        if (o->type != VOBJ_POLY && o->type != VOBJ_POLYGON && o->type != VOBJ_MAP_POLYGON)
            continue;
        VectorObject *copy = nullptr;
        if (vs_clone_obj(o, &copy, type, 1) == 0 && copy)
            v_add_obj(nullptr, last, copy, &last, &first);
    }
    // With no usable object selected, the last traverse stays on the graph.
    if (!first)
        return;
    free_line();
    record->line_last = last;
    record->line_first = first;
    traverse_extract();
}

// Called with the name picked in the dataset chooser; returns 1 if it was taken and 0 if not. The
// old dataset is released only after the new header has been read and accepted, so a bad choice
// leaves the graph as it was.
int dataset_cb(g_chsr_info *, const char *name, void *, int) {
    DatasetHeader *h = nullptr;
    if (eg_dshdr(&h, name) != 0 || !h) {
        g_pop_warning(record->dialog, "%s", KSS_error_text());
        return 0;
    }
    if (!usable(h)) {
        ef_dshdr(h);
        g_pop_warning(record->dialog, "%s",
                      "The dataset must be a raster dataset, and can not be a virtual dataset.");
        return 0;
    }
    free_dataset();
    record->dataset = h;
    record->dataset_name = name;
    traverse_extract();
    return 1;
}

int band_select_cb(vdialog *, const char *bands) {
    // A null list must not be passed on, since traverse_set_band_list would take it as a return to
    // the first band.
    if (bands)
        traverse_set_band_list(bands);
    return 1;
}

void save_close() {
    if (record && record->save_dialog)
        vdialogClose(record->save_dialog);
}

// Owns the name in data and frees it whatever the answer, so callers have to pass a heap copy.
void save_answer(int answer, void *data) {
    char *name = static_cast<char *>(data);
    if (answer && record)
        traverse_save_write(name, record->save_points);
    free(name);
}

int save_file_cb(g_chsr_info *, const char *name, void *, int) {
    record->save_name_chosen = true;
    struct stat st {};
    if (name && stat(name, &st) == 0) {
        char text[4200];
        snprintf(text, sizeof text,
                 "The traverse text file:\n %s\nalready exists. Do you want to overwrite it?",
                 name);
        // The answer arrives through save_answer, so the name goes along as a copy that does not
        // depend on the chooser's string.
        g_getyn(record->save_dialog, text, &save_answer, strsave(name));
    } else {
        // A new file needs no question and takes the same path as a "yes".
        save_answer(1, strsave(name ? name : ""));
    }
    return 1;
}

void points_notify(vdialogItem *, vevent *, int code) {
    if (code != vnotifyCOMMIT || !record->points_text)
        return;
    int points = record->save_points;
    if (sscanf(vtextitemGetText(record->points_text), "%d", &points) != 1)
        points = record->save_points;
    // Text that is no number keeps the former count, and 0 or 1 becomes 2, the least
    // traverse_save_write accepts. The field is then rewritten to show the count in force.
    record->save_points = std::max(points, 2);
    char text[32];
    snprintf(text, sizeof text, "%d", record->save_points);
    vtextitemSetText(record->points_text, text);
}

// The selectors are those of the command table in save_open.
int save_command(vcommand *command, vobject *) {
    switch (vcommandGetSelector(command)) {
    case 4:
        g_ksm_help(nullptr, "TRAVERSE");
        return 1;
    case 5:
        save_close();
        return 1;
    default:
        return 0;
    }
}

// Builds the save dialog on the first call and reuses it later; the point count and the suggested
// name are refreshed at each opening.
void save_open() {
    if (!record)
        return;
    if (!record->save_dialog) {
        record->save_dialog = g_dialog_plus("trav_save_dialog", __FILE__, __LINE__);
        if (!record->save_dialog) {
            g_pop_warning(nullptr, "%s", "Unable to locate Traverse Save Dialog in Resource File");
            return;
        }
        static vname help = vnameInternGlobal("help"), ok = vnameInternGlobal("ok");
        static const g_command_entry table[] = {{&help, 4, 0}, {&ok, 5, 0}, {nullptr, 0, 0}};
        g_create_dialog_command_space(record->save_dialog, table, &save_command);
        g_set_icon(record->save_dialog, "Traverse Save", 0);
        record->points_text = dynamic_cast<vtextitem *>(
            g_item_recurse_plus(record->save_dialog, "points_text", __FILE__, __LINE__));
        if (record->points_text)
            vdialogItemSetNotify(record->points_text, &points_notify);
        record->save_chooser = g_chsr_create_info(37, "Save traverse to a text (.txt) file", "",
                                                  &save_file_cb, record);
        if (!record->save_chooser)
            return;
        g_chsr_set_gui(record->save_chooser,
                       dynamic_cast<vtextitem *>(g_item_recurse_plus(
                           record->save_dialog, "save_trav_text", __FILE__, __LINE__)),
                       dynamic_cast<vbutton *>(g_item_recurse_plus(
                           record->save_dialog, "save_trav_button", __FILE__, __LINE__)));
        g_chsr_set_parent(record->save_chooser, record->save_dialog);
        g_chsr_add_extents(record->save_chooser, ".txt", "Traverse ", nullptr);
    }
    // By default the file gets as many points as the graph has samples, or 100 when nothing has
    // been graphed.
    if (record->save_points < 3)
        record->save_points = record->graph_points > 2 ? record->graph_points : 100;
    char text[32];
    snprintf(text, sizeof text, "%d", record->save_points);
    if (record->points_text)
        vtextitemSetText(record->points_text, text);
    // Suggests the dataset's name with the extension .txt, until the user has picked a name; from
    // then on that choice is left alone.
    if (!record->save_name_chosen && !record->dataset_name.empty()) {
        char *txt = KSM_replace_ext(record->dataset_name.c_str(), ".txt");
        if (txt)
            g_chsr_set_fn(record->save_chooser, txt);
        safe_free(txt);
    }
    vdialogOpen(record->save_dialog);
    g_set_title_icon(record->save_dialog);
    vwindowRaise(record->save_dialog);
}

// The selectors are those of the command table in create_dialog. The band menu needs a dataset to
// list bands from and does nothing without one.
int command(vcommand *cmd, vobject *) {
    switch (vcommandGetSelector(cmd)) {
    case 0:
        traverse_close();
        return 1;
    case 1:
        g_ksm_help(nullptr, "TRAVERSE");
        return 1;
    case 2:
        save_open();
        return 1;
    case 3:
        if (record && record->dataset)
            g_select_band(record->dialog, record->dataset, "Traverse Band Selection", 0, 0,
                          &band_select_cb);
        return 1;
    default:
        return 0;
    }
}

// Closing the window from its frame goes through the same clean-up as the close command.
vbool close_hook(vwindow *) {
    traverse_close();
    return 0;
}

void dialog_notify(vdialog *, vevent *event) {
    // Only a new width calls for new samples; a new height just changes the scale that graph_draw
    // works out at each draw.
    if (event && event->type == veventRESIZE && record && graph_width() != record->graph_points)
        traverse_extract();
}

// Builds the traverse dialog and wires its graph, commands and chooser to the record. On false
// record->dialog is still null, so the next opening tries again.
bool create_dialog() {
    // The class is kept in graph_class and made only once, even if loading the dialog fails and is
    // tried again.
    if (!graph_class) {
        graph_class = vclassSpawn(vdomainviewGetDefaultClass(), 0, 0);
        vclassSetName(graph_class, "trav_DomainView");
        vclassSet(graph_class, vobjectDRAW, &graph_draw);
    }
    record->dialog = g_dialog_plus("traverse_dialog", __FILE__, __LINE__);
    if (!record->dialog) {
        g_pop_warning(nullptr, "%s", "Unable to locate Traverse Dialog in Resource File");
        return false;
    }
    g_set_icon(record->dialog, "Traverse", 0);
    static vname close = vnameInternGlobal("traverse_close"),
                 help = vnameInternGlobal("traverse_help"),
                 save = vnameInternGlobal("traverse_save"), bands = vnameInternGlobal("band_menu");
    static const g_command_entry table[] = {
        {&close, 0, 0}, {&help, 1, 0}, {&save, 2, 0}, {&bands, 3, 0}, {nullptr, 0, 0}};
    g_create_dialog_command_space(record->dialog, table, &command);
    record->graph = g_item_recurse_plus(record->dialog, "traverse_graph", __FILE__, __LINE__);
    if (record->graph) {
        vdialogItemSetData(record->graph, record);
        vdialogItemSetColor(record->graph, vcolorATTR_BACKGROUND, vcolorGetWhite());
        vdialogItemSetColor(record->graph, vcolorATTR_FOREGROUND, vcolorGetBlack());
    }
    record->dataset_chooser =
        g_chsr_create_info(12, "Show Traverse for Dataset", "", &dataset_cb, record);
    if (record->dataset_chooser) {
        g_chsr_set_gui(record->dataset_chooser,
                       dynamic_cast<vtextitem *>(
                           g_item_recurse_plus(record->dialog, "dataset_name", __FILE__, __LINE__)),
                       dynamic_cast<vbutton *>(
                           g_item_recurse_plus(record->dialog, "dataset", __FILE__, __LINE__)));
        g_chsr_set_parent(record->dataset_chooser, record->dialog);
    }
    vwindowSetCloseHook(record->dialog, &close_hook);
    vdialogSetNotify(record->dialog, &dialog_notify);
    return true;
}

} // namespace

// The number shown is the place in the band list, not the band itself: band index 3 in second
// place gives "2 : " and its description. With no header, no band information or an index out of
// range only "2 :" remains.
std::string traverse_legend_label(const DatasetHeader *header, int band, int position) {
    char description[512] = "";
    const RasterInfo *r = header ? &header->rasterinfo : nullptr;
    if (r && r->bandids && band >= 0 && band < r->NrOfBands)
        pr_band_info(description, sizeof description, &r->bandids[band]);
    char label[600];
    if (description[0])
        snprintf(label, sizeof label, "%d : %s", position + 1, description);
    else
        snprintf(label, sizeof label, "%d :", position + 1);
    return label;
}

// Turns a band list into zero-based indices. With 7 bands "1, 3-5" gives 0, 2, 3, 4; order and
// repeats are kept, so "3,1,3" gives 2, 0, 2. One bad entry rejects the whole list: the result is
// false, with just the first band in indices.
bool traverse_band_indices(const char *text, int bands, std::vector<int> *indices) {
    indices->assign(1, 0);
    if (!text)
        return true;
    // Blanks are removed first, so "1 - 3" reads as "1-3".
    std::string stripped;
    for (const char *p = text; *p; p++)
        if (!isspace(static_cast<unsigned char>(*p)))
            stripped += *p;
    std::vector<int> found;
    bool any_entry = false;
    size_t start = 0;
    // At the last entry end is the length of the text, so start moves one past it and the loop
    // ends. Empty entries, as from a doubled or trailing comma, are skipped.
    while (start <= stripped.size()) {
        size_t end = stripped.find(',', start);
        if (end == std::string::npos)
            end = stripped.size();
        const std::string entry = stripped.substr(start, end - start);
        start = end + 1;
        if (entry.empty())
            continue;
        any_entry = true;
        int a = 0, b = 0;
        band_range_parse(entry, &a, &b);
        // An entry that does not begin with a number reads as 0 and fails here, as does a reversed
        // range such as "5-3".
        if (a < 1 || a > bands || b < 1 || b > bands || a > b) {
            indices->assign(1, 0);
            return false;
        }
        for (int i = a; i <= b; i++)
            found.push_back(i - 1);
    }
    // Reached when the text holds nothing but blanks and commas; that reads as 0, so the first
    // band is used.
    if (!any_entry) {
        const int n = atoi(stripped.c_str());
        indices->assign(1, n >= 1 && n <= bands ? n - 1 : 0);
        return true;
    }
    *indices = found;
    return true;
}

void traverse_set_band_list(const char *text) {
    if (!record)
        return;
    // The old list is freed before the new text is copied, so text must not point into
    // record->band_list.
    safe_free(record->band_list);
    record->band_list = text ? strsave(text) : nullptr;
    traverse_extract();
}

vdialog *traverse_dialog() {
    return record ? record->dialog : nullptr;
}

vdialog *traverse_save_dialog() {
    return record ? record->save_dialog : nullptr;
}

// Opens the window, building it on first use, and brings it to the front.
void extract_traverse_cb(vobject *) {
    if (!record)
        record = new TraverseStruct;
    if (!record->dialog && !create_dialog())
        return;
    vdialogOpen(record->dialog);
    g_set_title_icon(record->dialog);
    vwindowRaise(record->dialog);
    notify_register(CHANGE_ANNOTATION, &traverse_annotation_listener);
    // Called here as well so that the dataset field is filled even when no line is selected yet.
    default_dataset();
    // Sent after the listener is registered, so that a line already selected is graphed at once.
    notify_change(CHANGE_ANNOTATION, nullptr);
}

// Leaves the record in place but without a dataset, so the next opening picks one from the layers
// of that time.
void traverse_close() {
    if (!record)
        return;
    notify_register(0, &traverse_annotation_listener);
    if (record->dialog)
        vdialogClose(record->dialog);
    clear_data();
    record->graph_points = 0;
    free_line();
    free_dataset();
}

// Samples the line anew at the given number of points and writes one row per point; the graph's
// samples are neither used nor changed. The record must exist. Returns 0 when the file is in
// place, else -1.
int traverse_save_write(const char *name, int points) {
    vwindow *parent = record->save_dialog;
    if (points < 2) {
        g_pop_warning(parent, "%s",
                      "Unable to save traverse - the output traverse must have at least 2 points.");
        return -1;
    }
    if (band_list_parse() != 0) {
        g_pop_warning(parent, "%s",
                      "Unable to save traverse - an invalid band list has been specified");
        return -1;
    }
    if (!name || !name[0] || !record->line_first)
        return -1;
    // The number of points is the user's: its buffers may not fit.
    std::vector<double> x, y, distance, values;
    const size_t bands = record->bands.size();
    // All the buffers are allocated here, where a shortage can be reported. The assign calls in
    // extract use the same sizes and so fit in the memory already held.
    try {
        for (std::vector<double> *v : {&x, &y, &distance})
            v->resize(size_t(points));
        values.resize(bands * size_t(points));
    } catch (const std::bad_alloc &) {
        g_pop_warning(parent,
                      "Unable to allocate sufficient memory to extract the traverse to be "
                      "saved.\nTry decreasing the number of points (from %d) or the number of "
                      "bands (from %d) in order to be able to save this traverse.",
                      points, static_cast<int>(bands));
        return -1;
    }
    const std::string error = extract(points, x, y, distance, values);
    if (!error.empty()) {
        g_pop_warning(parent,
                      "Unable to save traverse - error while extracting traverse for "
                      "file:\n%s\nError reported was:\n%s\n",
                      record->dataset_name.c_str(), error.c_str());
        return -1;
    }
    // Written beside the target and renamed: an existing file is replaced only by a whole one.
    const std::string temp = std::string(name) + ".tmpXXXXXX";
    // mkstemp writes the final name over the X's, so it needs a writable buffer ending in a null.
    // Being beside the target also keeps the rename within one directory.
    std::vector<char> temp_name(temp.begin(), temp.end());
    temp_name.push_back('\0');
    const int fd = mkstemp(temp_name.data());
    FILE *f = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (!f) {
        // Saved at once, since close and unlink may change errno before the message is made.
        const int err = errno;
        if (fd >= 0) {
            close(fd);
            unlink(temp_name.data());
        }
        g_pop_warning(parent,
                      "Unable to save traverse - error while trying to create file:\n %s\n%s", name,
                      strerror(err));
        return -1;
    }
    // mkstemp creates the file readable by its owner only. This gives it the rights of an ordinary
    // new file: with a umask of 027, 0640.
    fchmod(
        fileno(f), 0644 & ~[] {
            // The mask can be read only by setting it, so the second call puts the old one back.
            const mode_t m = umask(0);
            umask(m);
            return m;
        }());
    fprintf(f, "#\n# Traverse from dataset    : %s\n# Number of traverse points: %d\n#\n",
            record->dataset_name.c_str(), points);
    fprintf(f, "#     X location       Y location");
    // The column headings count from 0 by place in the band list, so they are not band numbers.
    for (size_t b = 0; b < record->bands.size(); b++)
        fprintf(f, "       Value %d", int(b));
    fprintf(f, "\n");
    for (int i = 0; i < points; i++) {
        fprintf(f, "%.15G %.15G", x[size_t(i)], y[size_t(i)]);
        // Picks sample i out of each band's block, turning the band by band layout into one row
        // per point.
        for (size_t b = 0; b < record->bands.size(); b++)
            fprintf(f, " %.12G", values[b * size_t(points) + size_t(i)]);
        fprintf(f, "\n");
    }
    const bool written = fflush(f) == 0 && !ferror(f);
    // fclose comes first so that the file is closed in every case. The rename runs only if writing
    // and closing both succeeded; otherwise the temporary file is removed and an existing target
    // keeps its contents.
    if (fclose(f) != 0 || !written || rename(temp_name.data(), name) != 0) {
        const int err = errno;
        unlink(temp_name.data());
        g_pop_warning(parent,
                      "Unable to save traverse - error while trying to create file:\n %s\n%s", name,
                      strerror(err));
        return -1;
    }
    g_pop_warning(parent, "The traverse has been saved to :\n%s\n", name);
    return 0;
}
