// The Rectify page of the geocoding wizard: output file and format options, extents, cell size,
// null value, resampling and the display choice, with the size the output will have.
#include "geocode_rectify.h"

#include "geocodetool.h"

#include "kestrum/engine/translator.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/rectify/warp_extents.h"
#include "kestrum/util/angles.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "proposed_folders.h"
#include "rovuzu/rovuzu.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// The page's items and its output chooser.
struct RectifyPage : GeocodePageObject {
    g_chsr_info *output_chooser = nullptr;
    vtextitem *output_text = nullptr;
    vbutton *output_button = nullptr;
    vdialogItem *size_label = nullptr, *lines_label = nullptr, *cells_label = nullptr,
                *units_label = nullptr, *ratio_label = nullptr;
    vtextitem *cellx_text = nullptr, *celly_text = nullptr, *null_text = nullptr,
              *ratio_text = nullptr;
    vbutton *default_cellsize_button = nullptr, *start_button = nullptr;
    vtoggle *null_toggle = nullptr, *display_toggle = nullptr;
    voptionmenu *resamp_menu = nullptr, *tiff_menu = nullptr;
};

RectifyPage *page() {
    return geocode_page_object<RectifyPage>(GeoPageRectify);
}

// The notation last typed for each cell size: false after degrees:minutes:seconds, true after
// decimal degrees. geocode_read_cell_size sets them and show_cell_sizes follows them, so a size
// comes back in the form the user gave it. They outlive the page object.
bool cell_size_x_decimal = true, cell_size_y_decimal = true;

// Null when there is no wizard state, no header or no warp control. Callers that get a non-null
// result may therefore use geocode_info and its header without testing them again.
WarpControl *warp_of_input() {
    GeocodeToolInfo *info = geocode_info;
    return info && info->header ? info->header->rasterinfo.warp_control : nullptr;
}

// A missing space or projection counts as not geodetic, so the page then works in metres.
bool geodetic(const CoordSpace *space) {
    return space && space->projection && strcasecmp(space->projection, "GEODETIC") == 0;
}

// ext includes the dot, and case is ignored, so "OUT.KWV" matches ".kwv". KSM_get_ext hands over a
// string that has to be freed, which is why the result is kept in a variable first.
bool extension_is(const char *name, const char *ext) {
    char *e = name ? KSM_get_ext(name) : nullptr;
    const bool is = e && strcasecmp(e, ext) == 0;
    safe_free(e);
    return is;
}

// Lines, cells and size of the output; 0 or the library's error code (shown over the wizard).
int show_size() {
    RectifyPage *p = page();
    if (!p)
        return 0;
    GeocodeToolInfo *info = geocode_info;
    WarpControl *w = warp_of_input();
    if (!w)
        return 0;
    int cells = 0, lines = 0, bands = 0;
    double bytes = 0;
    const int rc = KSMrect_get_to_dataset_size(
        info->header, w->extents.TopLeftCorner.x, w->extents.TopLeftCorner.y,
        w->extents.BottomRightCorner.x, w->extents.BottomRightCorner.y, w->OutputCellSizeX,
        w->OutputCellSizeY, &cells, &lines, &bands, &bytes);
    if (rc != 0) {
        g_pop_warning(geocode_get_dialog(), "%s", KSS_error_text());
        return rc;
    }
    // The compression ratio counts for .kwv output alone; for other names 0 is passed, which
    // geocode_size_text takes as "do not divide".
    const std::string text =
        geocode_size_text(bytes, extension_is(w->OutputFile, ".kwv") ? info->kwv_ratio : 0);
    g_item_set_label(p->size_label, text.c_str());
    char number[32];
    std::snprintf(number, sizeof number, "%d", lines);
    g_item_set_label(p->lines_label, number);
    std::snprintf(number, sizeof number, "%d", cells);
    g_item_set_label(p->cells_label, number);
    return 0;
}

// Shows the warp control's cell sizes in the units of the output space. use_flags keeps the
// notation the user typed; false forces decimal degrees, as for a size that was computed and not
// typed.
void show_cell_sizes(bool use_flags) {
    RectifyPage *p = page();
    if (!p)
        return;
    WarpControl *w = warp_of_input();
    if (!w)
        return;
    const CoordSpace *s = geocode_output_cspace(geocode_info->header);
    if (geodetic(s)) {
        g_item_set_label(p->units_label, "Decimal Degrees or degrees:minutes:seconds.");
        const double values[2] = {w->OutputCellSizeX, w->OutputCellSizeY};
        const bool decimal[2] = {!use_flags || cell_size_x_decimal,
                                 !use_flags || cell_size_y_decimal};
        vtextitem *texts[2] = {p->cellx_text, p->celly_text};
        for (int i = 0; i < 2; ++i) {
            if (!texts[i])
                continue;
            // Geodetic cell sizes are stored in radians and shown in degrees: pi / 3600 becomes
            // 180 / 3600 and reads "0.050000000".
            const double degrees = values[i] * 180.0 / std::numbers::pi;
            char text[96];
            if (decimal[i])
                std::snprintf(text, sizeof text, "%.9f", degrees);
            else
                d_to_dmsstr(text, sizeof text, degrees);
            vtextitemSetText(texts[i], text);
        }
    } else {
        g_item_set_label(p->units_label, "Meters");
        if (p->cellx_text)
            g_set_as_float(p->cellx_text, w->OutputCellSizeX, 4);
        if (p->celly_text)
            g_set_as_float(p->celly_text, w->OutputCellSizeY, 4);
    }
}

// Shared by both cell size texts and, through geocode_rectify_null_text_notify, the null value.
// Whichever item was committed, all three are read again.
void geocode_rectify_text_notify(vdialogItem *item, vevent *, int code) {
    RectifyPage *p = page();
    if (!p)
        return;
    if (code != vnotifyCOMMIT)
        return;
    GeocodeToolInfo *info = geocode_info;
    WarpControl *w = warp_of_input();
    if (!w)
        return;
    // geocode_read_cell_size raises an error for a metric size that is not a number, so it has to
    // run inside a frame. The null value is read after it and keeps its old value when that
    // happens.
    vexFrame([&] {
        geocode_read_cell_size(p->cellx_text, p->celly_text, w,
                               geocode_output_cspace(info->header));
        if (p->null_text) {
            const std::string text = vtextitemGetText(p->null_text);
            char *end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            // An empty or unreadable text leaves the stored null value alone.
            if (end != text.c_str())
                w->OutputNullCellValue = v;
        }
    });
    // The size of the output does not depend on the null value, so show_size runs just for the two
    // cell size items.
    if ((item == p->cellx_text || item == p->celly_text) && show_size() != 0)
        return;
    info->dirty = true;
}

// The number fields pass a fourth argument that plain item callbacks do not have; this drops it
// and forwards the rest.
void geocode_rectify_null_text_notify(vdialogItem *item, vevent *event, int code, void *) {
    geocode_rectify_text_notify(item, event, code);
}

void geocode_rectify_ratio_notify(vdialogItem *, vevent *, int code, void *) {
    RectifyPage *p = page();
    if (!p)
        return;
    GeocodeToolInfo *info = geocode_info;
    if (code != vnotifyCOMMIT || !info)
        return;
    info->dirty = true;
    vexFrame([&] {
        const long v = vtextitemGetTextAsInt(p->ratio_text);
        info->kwv_ratio = static_cast<uint8_t>(v);
        g_save_int_pref("Geocode_Rectify_KWV_Compression_Ratio", info->kwv_ratio);
    });
    // The size shown for .kwv output is divided by the ratio, so it has to be worked out again
    // after the ratio has been stored.
    geocode_rectify_size_update();
}

void geocode_rectify_null_notify(vdialogItem *, vevent *, int) {
    RectifyPage *p = page();
    if (!p)
        return;
    WarpControl *w = warp_of_input();
    if (!w)
        return;
    geocode_info->dirty = true;
    w->OutputHasNullCells = vtoggleGetValue(p->null_toggle) ? 1 : 0;
    // The null value can be edited only while null cells are in use. Its number stays in the warp
    // control when the toggle goes off.
    g_item_set_enabled(p->null_text, w->OutputHasNullCells != 0);
    if (p->null_text)
        vdialogItemInval(p->null_text);
}

void geocode_rectify_resamp_notify(vdialogItem *, vevent *, int) {
    RectifyPage *p = page();
    if (!p)
        return;
    WarpControl *w = warp_of_input();
    if (!w)
        return;
    geocode_info->dirty = true;
    // Menu entries count from 0 and WarpSampling from 1, with 0 kept for "not chosen": Bilinear,
    // entry 1, is stored as 2.
    w->WarpSampling = voptionmenuGetSelection(p->resamp_menu) + 1;
}

void geocode_rectify_tiff_notify(vdialogItem *, vevent *, int) {
    RectifyPage *p = page();
    if (!p)
        return;
    if (!geocode_info)
        return;
    // Entry 1 is LZW. The choice is kept in the wizard's state and saved as a preference at once;
    // it is not part of the warp control.
    geocode_info->tiff_compression = voptionmenuGetSelection(p->tiff_menu) == 1;
    g_save_bool_pref("tiff_compression", geocode_info->tiff_compression ? 1 : 0);
}

// Replaces both cell sizes with computed ones. They are shown in decimal form even if the user had
// typed degrees:minutes:seconds before.
void geocode_rectify_default_cellsize_notify(vdialogItem *, vevent *, int) {
    WarpControl *w = warp_of_input();
    if (!w)
        return;
    const int rc =
        KSMrect_get_to_cell_size(geocode_info->header, &w->OutputCellSizeX, &w->OutputCellSizeY);
    show_cell_sizes(false);
    if (rc == 0)
        geocode_rectify_size_update();
    else
        g_pop_warning(geocode_get_dialog(), "%s", KSS_error_text());
}

// The folder the last output of this program was chosen in: the next run proposes its output
// there.
std::string last_output_folder;

// Stores the chosen name as it was given. Its absolute form is built just to remember the folder
// for later proposals.
int geocode_rectify_file_chosen(g_chsr_info *, const char *name, void *, int) {
    WarpControl *w = warp_of_input();
    if (!w || !name)
        return 1;
    char *absolute = nullptr;
    // When the name cannot be made absolute, the folder remembered earlier stays.
    if (KSM_build_abs_fspec(&absolute, nullptr, name) == 0 && absolute) {
        char *dir = KSM_get_dirname(absolute);
        last_output_folder = dir ? dir : "";
        safe_free(dir);
    }
    safe_free(absolute);
    geocode_info->dirty = true;
    safe_free(w->OutputFile);
    w->OutputFile = strsave(name);
    // Has to follow the assignment: it leads to show_size, which looks at w->OutputFile to decide
    // whether the compression ratio applies.
    geocode_rectify_set_format_items(name);
    return 1;
}

// Runs both when the page is left and when it is closed. It reads the display toggle itself, so
// the page's items must still exist.
void save_page_prefs() {
    RectifyPage *p = page();
    if (!p)
        return;
    WarpControl *w = warp_of_input();
    if (!w)
        return;
    // 0 means that no resampling has been chosen yet, and saving it would overwrite an earlier
    // preference.
    if (w->WarpSampling != 0)
        g_save_int_pref("Geocode_Rectify_Resampling", w->WarpSampling);
    if (p->display_toggle)
        g_save_bool_pref("Geocode_Rectify_Display_Image", vtoggleGetValue(p->display_toggle));
}

int geocode_leave_rectify_page(int, int) {
    save_page_prefs();
    return 0;
}

int geocode_check_rectify_page(int, int) {
    return 0;
}

// Fills a menu item from a list of entries, whose order fixes the selection numbers the callbacks
// work with. Returns null when the dialog has no such item.
voptionmenu *option_menu(const char *name, std::initializer_list<const char *> entries,
                         vdialogItemNotify notify) {
    auto *o = g_item_as<voptionmenu>(geocode_get_dialog(), name);
    if (!o)
        return nullptr;
    vmenu *m = vmenuCreate();
    for (const char *e : entries)
        vmenuAppendItem(m, vmenuItemCreate(e));
    voptionmenuSetMenu(o, m);
    // The first entry is selected before the callback is attached, so this setup does not reach
    // the callback and count as a choice.
    voptionmenuSetSelection(o, 0);
    vdialogItemSetNotify(o, notify);
    return o;
}

} // namespace

// Builds a name that is not yet taken, from the input's name without its extension. With "/data"
// as the folder, "scene.kss" gives "/data/scene_rectified.kss", then "/data/scene_rectified2.kss"
// if that exists. An empty input or no usable folder gives an empty string.
std::string geocode_propose_output(const char *input, const std::string &last_folder) {
    if (!input || !*input)
        return {};
    char *dir = KSM_get_dirname(input), *file = KSM_get_filename(input);
    char *stem = file ? KSM_strip_ext(file) : nullptr;
    // The order is the order of preference: the folder of the last output comes before the input's
    // own folder.
    std::vector<std::string> preferred{last_folder};
    if (dir && *dir)
        preferred.emplace_back(dir);
    const std::string folder = proposal_folder_of(preferred);
    // base and folder are strings of their own, so the C strings they come from can be freed
    // before the name is built.
    const std::string base = stem && *stem ? stem : "output";
    safe_free(dir);
    safe_free(file);
    safe_free(stem);
    if (folder.empty())
        return {};
    std::string name;
    // The first try carries no number and the second carries 2; the bound keeps the search from
    // running on without end.
    for (int n = 1; n < 1000; ++n) {
        name = folder + "/" + base + "_rectified" + (n > 1 ? std::to_string(n) : "") + ".kss";
        if (!fileexists(name.c_str()))
            break;
    }
    return name;
}

// Replaces whatever output name the warp control holds. An empty proposal leaves no usable name,
// which the page then shows as an empty text.
void geocode_propose_output_for_input() {
    GeocodeToolInfo *info = geocode_info;
    WarpControl *w = warp_of_input();
    if (!info || !w)
        return;
    // The name a header carries is an earlier run's, perhaps another person's on another machine:
    // this run proposes its own, beside its own data.
    const std::string name = geocode_propose_output(info->input_file, last_output_folder);
    safe_free(w->OutputFile);
    w->OutputFile = strsave(name.c_str());
}

// Turns a byte count into text with two decimals. A ratio other than 0 divides the count first:
// 5000000 bytes at ratio 10 are 500000, and 500000 / 1024 is shown as 488.28 KB.
std::string geocode_size_text(double bytes, unsigned ratio) {
    if (ratio != 0)
        bytes /= ratio;
    // The comparisons are strict, so exactly 1024 bytes are still shown as bytes.
    const char *unit = bytes > 1073741824.0 ? " GB"
                       : bytes > 1048576.0  ? " MB"
                       : bytes > 1024.0     ? " KB"
                                            : " Bytes";
    // A count beyond 64 bits (cell sizes far too small for the extents) is cut to the largest
    // 64-bit count instead of being converted to a number it does not fit.
    const auto whole =
        bytes < 0x1p63 ? bytes > -0x1p63 ? static_cast<int64_t>(bytes) : INT64_MIN : INT64_MAX;
    double shown = static_cast<double>(whole);
    if (whole > 1073741824)
        shown /= 1073741824.0;
    else if (whole > 1048576)
        shown /= 1048576.0;
    else if (whole > 1024)
        shown /= 1024.0;
    // Large enough for the greatest count let through above, which comes to 8589934592.00 GB.
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %s", shown, unit);
    return text;
}

// The decimals match those of show_cell_sizes: 9 for degrees and 4 for metres. One step of the
// last digit is then 0.000000001 degree or 0.1 mm.
int geocode_cell_size_digits() {
    return geocode_info && geodetic(geocode_output_cspace(geocode_info->header)) ? 9 : 4;
}

// Stores the two texts in the warp control, in radians for a geodetic space and unchanged
// otherwise. A null item is skipped. x is stored before y is read, so an error in y leaves the new
// x in place. Callers need a frame, since a metric text that is not a number raises an error.
void geocode_read_cell_size(vtextitem *x, vtextitem *y, WarpControl *w, const CoordSpace *s) {
    if (!w)
        return;
    vtextitem *texts[2] = {x, y};
    double *values[2] = {&w->OutputCellSizeX, &w->OutputCellSizeY};
    bool *flags[2] = {&cell_size_x_decimal, &cell_size_y_decimal};
    for (int i = 0; i < 2; ++i) {
        if (!texts[i])
            continue;
        const std::string text = vtextitemGetText(texts[i]);
        if (geodetic(s)) {
            // An empty geodetic text counts as 0, and a cell size of 0 makes the page compute both
            // sizes when it is next entered.
            const char *t = text.empty() ? "0" : text.c_str();
            double degrees;
            // A colon marks degrees:minutes:seconds: "0:00:30" is 30 / 3600 = 0.008333 degrees,
            // stored as about 0.000145444 radians.
            if (std::strchr(t, ':')) {
                degrees = dmsstr_to_d(t);
                *flags[i] = false;
            } else {
                degrees = std::atof(t);
                *flags[i] = true;
            }
            *values[i] = degrees * std::numbers::pi / 180.0;
        } else {
            char *end = nullptr;
            // Only a text without a leading number is refused; "30 m" gives 30.
            const double v = std::strtod(text.c_str(), &end);
            if (end == text.c_str())
                vexRaise(vexKind::BadArgument, "not a number");
            *values[i] = v;
        }
    }
}

// Enables the options that fit the name's extension: the compression menu for .tif and .tiff, the
// ratio for .kwv. When no extension is found it returns early, leaving the items and the size as
// they were.
void geocode_rectify_set_format_items(const char *name) {
    RectifyPage *p = page();
    if (!p)
        return;
    char *ext = name ? KSM_get_ext(name) : nullptr;
    if (!ext)
        return;
    const bool tiff = strcasecmp(ext, ".tif") == 0 || strcasecmp(ext, ".tiff") == 0;
    const bool kwv = strcasecmp(ext, ".kwv") == 0;
    safe_free(ext);
    g_item_set_enabled(p->tiff_menu, tiff);
    g_item_set_enabled(p->ratio_text, kwv);
    g_item_set_enabled(p->ratio_label, kwv);
    geocode_rectify_size_update();
}

int geocode_rectify_size_update() {
    vdialog *d = geocode_get_dialog();
    // Blocks the window while the size labels change. The unblock below must be reached on every
    // path, so do not return between the two.
    vwindowBlock(d);
    const int rc = show_size();
    vwindowUnblock(d);
    return rc;
}

// The page's enter hook: completes the warp control with defaults where it holds none, then shows
// it. Extents come before cell sizes, and both before the size of the output, which is computed
// from them.
int geocode_update_rectify_page(int, int) {
    RectifyPage *p = page();
    if (!p)
        return 0;
    GeocodeToolInfo *info = geocode_info;
    WarpControl *w = warp_of_input();
    if (!w)
        return 0;
    vdialog *d = geocode_get_dialog();
    // The chooser opens on the name shown, not on one an earlier run chose.
    if (p->output_chooser && (!w->OutputFile || !*w->OutputFile || KSM_path_is_abs(w->OutputFile)))
        g_chsr_set_fn(p->output_chooser, w->OutputFile);
    if (p->output_text)
        vtextitemSetText(p->output_text, w->OutputFile ? w->OutputFile : "");
    Extents &e = w->extents;
    // All four corners at exactly 0 mean that custom extents have not been entered yet.
    const bool zero = e.TopLeftCorner.x == 0.0 && e.TopLeftCorner.y == 0.0 &&
                      e.BottomRightCorner.x == 0.0 && e.BottomRightCorner.y == 0.0;
    // Maximum and optimum extents are worked out at each entry, since earlier pages may have
    // changed what they depend on. Custom extents are the user's and are kept, unless they are
    // still all zero.
    if (w->ExtentsUsed == Extents_Maximum || w->ExtentsUsed == Extents_Optimum ||
        (w->ExtentsUsed == Extents_Custom && zero)) {
        vwindowBlock(d);
        const int rc = KSMrect_get_default_nonLL_extents(
            info->header, w->ExtentsUsed != Extents_Optimum, &e.TopLeftCorner.x, &e.TopLeftCorner.y,
            &e.BottomRightCorner.x, &e.BottomRightCorner.y);
        vwindowUnblock(d);
        // A failure gives a warning and no more; the rest of the page is still filled.
        if (rc != 0)
            g_pop_warning(d, "There was an error determining the output extents of the "
                             "rectification. This is possibly due to bad control points (high "
                             "rms errors) or bad exterior orientation parameters.\n\nPlease "
                             "return to the previous step and correct these values before "
                             "continuing.");
    }
    // One size of 0 is enough to have both computed again, so a single missing size also replaces
    // the other.
    if (w->OutputCellSizeX == 0.0 || w->OutputCellSizeY == 0.0)
        KSMrect_get_to_cell_size(info->header, &w->OutputCellSizeX, &w->OutputCellSizeY);
    // true brings the sizes back in the notation they were typed in.
    show_cell_sizes(true);
    if (p->null_text)
        g_text_force_float_with_precision(p->null_text, w->OutputNullCellValue, 4,
                                          &geocode_rectify_null_text_notify, nullptr);
    if (p->null_toggle)
        vtoggleSetValue(p->null_toggle, w->OutputHasNullCells ? 1 : 0);
    g_item_set_enabled(p->null_text, w->OutputHasNullCells != 0);
    if (p->ratio_text)
        g_text_force_int(p->ratio_text, info->kwv_ratio, &geocode_rectify_ratio_notify, nullptr);
    if (p->tiff_menu)
        voptionmenuSetSelection(p->tiff_menu, info->tiff_compression ? 1 : 0);
    geocode_rectify_set_format_items(w->OutputFile);
    // Needed even though the call above can do the same, because that call returns early for a
    // name without an extension.
    geocode_rectify_size_update();
    info->display_image = g_load_bool_pref("Geocode_Rectify_Display_Image", 1) != 0;
    if (p->display_toggle)
        vtoggleSetValue(p->display_toggle, info->display_image ? 1 : 0);
    // A resampling already in the warp control wins over the preference. Without either, the
    // default 1 selects Nearest Neighbor.
    if (w->WarpSampling == 0)
        w->WarpSampling = g_load_int_pref("Geocode_Rectify_Resampling", 1);
    // The range test keeps a value with no matching entry from being selected; WarpSampling 3
    // selects entry 2, Cubic Convolution.
    if (p->resamp_menu && w->WarpSampling >= 1 && w->WarpSampling <= 3)
        voptionmenuSetSelection(p->resamp_menu, w->WarpSampling - 1);
    return 0;
}

// Reads the toggle itself, so it gives the present choice and not the one loaded into
// display_image when the page was entered. Without the page or the toggle the answer is no.
bool geocode_rectify_display_chosen() {
    RectifyPage *p = page();
    if (!p)
        return false;
    return p->display_toggle && vtoggleGetValue(p->display_toggle) != 0;
}

// Looks up the items and installs callbacks and hooks; the values are filled in by the enter hook.
// The object is registered first because the callbacks find it through page().
void geocode_init_rectify_page() {
    RectifyPage *p = geocode_set_page_object(GeoPageRectify, std::make_unique<RectifyPage>());
    if (!p)
        return;
    vdialog *d = geocode_get_dialog();
    p->output_chooser = g_chsr_create_info(13, "Geocode Tool Output File", nullptr,
                                           &geocode_rectify_file_chosen, nullptr);
    if (p->output_chooser) {
        // A format is offered in the chooser only when a translator for its extension is found, so
        // the list follows the translators present.
        RasterTranslator *tif = find_translator_from_ext(".tif");
        if (tif && tif->mode == 3 && tif->extensions)
            g_chsr_add_extents(p->output_chooser, tif->extensions,
                               tif->description ? tif->description : "", nullptr);
        RasterTranslator *kwv = find_translator_from_ext(".kwv");
        if (kwv && kwv->extensions)
            g_chsr_add_extents(p->output_chooser, kwv->extensions,
                               kwv->description ? kwv->description : "", nullptr);
    }
    p->output_text = g_item_as<vtextitem>(d, "geocode_rectify_output_file_text");
    p->output_button = g_item_as<vbutton>(d, "geocode_rectify_output_file");
    if (p->output_chooser)
        g_chsr_set_gui(p->output_chooser, p->output_text, p->output_button);
    p->size_label = g_item_as<vdialogItem>(d, "geocode_rectify_size");
    p->lines_label = g_item_as<vdialogItem>(d, "geocode_rectify_lines");
    p->cells_label = g_item_as<vdialogItem>(d, "geocode_rectify_cells");
    p->units_label = g_item_as<vdialogItem>(d, "geocode_rectify_units");
    p->ratio_label = g_item_as<vdialogItem>(d, "grid_project_file_label");
    p->cellx_text = g_item_as<vtextitem>(d, "geocode_rectify_cellx");
    p->celly_text = g_item_as<vtextitem>(d, "geocode_rectify_celly");
    p->null_text = g_item_as<vtextitem>(d, "geocode_rectify_null");
    p->ratio_text = g_item_as<vtextitem>(d, "geocode_rectify_output_kwv_ratio");
    p->default_cellsize_button = g_item_as<vbutton>(d, "geocode_rectify_default_cellsize");
    p->start_button = g_item_as<vbutton>(d, "geocode_rectify_start");
    p->null_toggle = g_item_as<vtoggle>(d, "geocode_rectify_null_check");
    p->display_toggle = g_item_as<vtoggle>(d, "geocode_rectify_display_image");
    if (p->null_toggle)
        vdialogItemSetNotify(p->null_toggle, &geocode_rectify_null_notify);
    if (p->start_button)
        vdialogItemSetNotify(p->start_button, &geocode_rectify_start_notify);
    if (p->default_cellsize_button)
        vdialogItemSetNotify(p->default_cellsize_button, &geocode_rectify_default_cellsize_notify);
    for (vtextitem *t : {p->cellx_text, p->celly_text})
        if (t)
            vdialogItemSetNotify(t, &geocode_rectify_text_notify);
    p->resamp_menu =
        option_menu("geocode_rectify_resamp", {"Nearest Neighbor", "Bilinear", "Cubic Convolution"},
                    &geocode_rectify_resamp_notify);
    p->tiff_menu = option_menu("geocode_rectify_output_tiff_compression", {"None", "LZW"},
                               &geocode_rectify_tiff_notify);
    // These start disabled and are enabled by geocode_rectify_set_format_items once an output name
    // with a matching extension is known.
    g_item_set_enabled(p->tiff_menu, false);
    g_item_set_enabled(p->ratio_text, false);
    g_item_set_enabled(p->ratio_label, false);
    geocode_init_extents_dialog();
    if (GeocodePageInfo *hooks = geocode_page_info(GeoPageRectify)) {
        hooks->check = &geocode_check_rectify_page;
        hooks->leave = &geocode_leave_rectify_page;
        hooks->enter = &geocode_update_rectify_page;
    }
}

void geocode_close_rectify_page() {
    // Saved here as well as on leaving, so the choices are kept when the wizard is closed while
    // this page is showing.
    save_page_prefs();
    geocode_close_extents_dialog();
}
