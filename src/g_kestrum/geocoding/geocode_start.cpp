// The Start page of the geocoding wizard: the input (a raster dataset, or an algorithm over one
// raster dataset), its checks, and the kind of rectification.
#include "geocodetool.h"

#include "gcp.h"
#include "geocode_rectify.h"

#include "kestrum/algorithms/default_algorithm.h"
#include "kestrum/engine/translator.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "ksmguig/chsr.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "rovuzu/rovuzu.h"

#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// Indexed by mode number 1 to 7. Entry 0 is null because mode 0 has no toggle, so loops over this
// table start at 1. The strings are looked up as they stand and must match the dialog's item names
// letter for letter.
const char *const kModeItems[8] = {nullptr,
                                   "geocode_mode_poly",
                                   "geocode_mode_trian",
                                   "geocode_mode_rotate",
                                   "geocode_mode_maptomap",
                                   "geocode_mode_ortho",
                                   "geocode_mode_otho_advanced",
                                   "geocode_mode_point_reg"};

// The items of the Start page.
struct StartPage : GeocodePageObject {
    // These items belong to the dialog. A pointer stays null when its item was not found, so each
    // use tests it first.
    vtextitem *desc_text = nullptr;
    vcontainer *mode_group = nullptr;
    vtoggle *mode_items[8] = {};
    vbutton *input_button = nullptr;
    vtextitem *input_text = nullptr;
};

StartPage *start_page() {
    return geocode_page_object<StartPage>(GeoPageStart);
}

// The header last warned about by the orthorectification check.
const DatasetHeader *warned_header = nullptr;

// Compares without regard to case. The length test comes first because path + n - m would
// otherwise point before the string: "A.ALG" with ".alg" gives 5 - 4 and compares from offset 1.
bool ends_with(const char *path, const char *tail) {
    const size_t n = std::strlen(path), m = std::strlen(tail);
    return n >= m && strcasecmp(path + n - m, tail) == 0;
}

// Read-only: no write bit in the file's mode, or a file system mounted read-only.
bool read_only(const char *path) {
    struct stat st {};
    // A file that cannot be examined counts as writable here, so a failed stat does not refuse the
    // input.
    if (::stat(path, &st) != 0)
        return false;
    // 0222 covers the write bits of owner, group and others. One bit set is enough to pass,
    // whoever is running the program.
    if ((st.st_mode & 0222) == 0)
        return true;
    struct statvfs fs {};
    return ::statvfs(path, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
}

// Two dataset names are one dataset when they name the same file; names of files that do not
// exist are compared as absolute, normalised names.
bool same_dataset(const char *a, const char *b) {
    struct stat sa {
    }, sb{};
    // Device and inode together identify a file, so a link and its target count as one dataset
    // even though their names differ.
    if (::stat(a, &sa) == 0 && ::stat(b, &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // Both start null because the && chain below may stop before the second name is built, and
    // both are released either way.
    char *na = nullptr, *nb = nullptr;
    const bool same = KSM_build_abs_fspec(&na, nullptr, a) == 0 &&
                      KSM_build_abs_fspec(&nb, nullptr, b) == 0 && std::strcmp(na, nb) == 0;
    safe_free(na);
    safe_free(nb);
    return same;
}

// geocode_mode_notify returns at once while this is set. Without it, a notification raised by
// setting a toggle would lead through geocode_set_notebook_state back to set_mode_item.
bool selecting = false; // the mode items are being set, not chosen by the user

// Shows a warp type on the toggles without acting as a user's choice. Type 0, not geocoded yet, is
// shown as mode 1. A type above 7 matches no toggle, so all of them go off. Toggles that already
// have the right value are left alone.
void set_mode_item(int type) {
    StartPage *sp = start_page();
    if (!sp)
        return;
    const int selected = type == 0 ? 1 : type;
    selecting = true;
    for (int m = 1; m <= 7; ++m)
        if (vtoggle *t = sp->mode_items[m]; t && (vtoggleGetValue(t) != 0) != (m == selected))
            vtoggleSetValue(t, m == selected ? 1 : 0);
    selecting = false;
}

// Answer 1 puts the extents back to the maximum; other answers keep the custom ones. The warp
// control is looked up again here because the input may no longer be the one held when the
// question was put.
void geocode_extents_answer(int answer, void *) {
    GeocodeToolInfo *info = geocode_info;
    if (answer == 1 && info && info->header && info->header->rasterinfo.warp_control)
        info->header->rasterinfo.warp_control->ExtentsUsed = Extents_Maximum;
}

// Handles a user's change of mode. The same handler serves all seven toggles, so it asks the group
// which one is selected instead of relying on the item that notified.
void geocode_mode_notify(vdialogItem *, vevent *, int) {
    GeocodeToolInfo *info = geocode_info;
    StartPage *sp = start_page();
    if (!info || !sp || selecting)
        return;
    WarpControl *warp = info->header ? info->header->rasterinfo.warp_control : nullptr;
    // The old mode matters only when custom extents are in use; otherwise -1 suppresses the
    // question below. It has to be read before geocode_set_notebook_state, which overwrites
    // info->mode.
    const int old_mode = warp && warp->ExtentsUsed == Extents_Custom ? info->mode : -1;
    vtoggle *chosen = sp->mode_group ? vexclusiveGetSelected(sp->mode_group) : nullptr;
    int mode = 0;
    for (int m = 1; m <= 7; ++m)
        if (chosen && chosen == sp->mode_items[m])
            mode = m;
    if (mode == 0) {
        g_pop_warning(geocode_get_dialog(),
                      "Could not determine which item was notified for warp type.");
        return;
    }
    geocode_set_notebook_state(mode);
    // Asks only when exactly one of the two modes is rotation. Rotation to polynomial asks, while
    // polynomial to triangulation does not.
    if (old_mode >= 0 && (old_mode == Warp_Rotation) != (mode == Warp_Rotation))
        g_getyn(geocode_get_dialog(),
                "Changing your geocoding type to or from rotation may cause your previously "
                "defined custom extents to become incorrect. Do you want to change your custom "
                "extents to the default extents?",
                &geocode_extents_answer, nullptr);
}

// Forgets the held input (the caller releases what it read).
void forget(GeocodeToolInfo *info) {
    // The header was taken from a layer of this algorithm and is released with it, so the pointers
    // to it in info and in the GCP record are cleared together. info->input_file is kept, and the
    // chooser can still open on it.
    if (info->algorithm)
        ef_algorithm(info->algorithm);
    info->algorithm = nullptr;
    info->header = nullptr;
    if (info->gcp) {
        info->gcp->dshdr = nullptr;
        info->gcp->warp = nullptr;
    }
}

// The input chooser opens on the wizard's own input (the one held, else the last one chosen),
// never on the last file of another kind of chooser.
void input_button_notify(vdialogItem *, vevent *, int code) {
    GeocodeToolInfo *info = geocode_info;
    if (code != vnotifyACTIVATE || !info || !info->chooser)
        return;
    // Stays null unless the preference is read, and keeps hold of that string so it can be
    // released after the chooser has been given the name.
    char *last = nullptr;
    const char *name = info->input_file && *info->input_file ? info->input_file : nullptr;
    if (!name) {
        last = g_load_string_pref("Geocode_Input_File_Spec", "");
        name = last;
    }
    // Only an absolute name is passed on; a relative or missing one leaves the chooser without a
    // preset file.
    g_chsr_set_fn(info->chooser, name && KSM_path_is_abs(name) ? name : nullptr);
    safe_free(last);
    g_chsr_open(info->chooser);
}

// A path typed into the input field (Return or leaving the field) is taken as if chosen; a
// relative one is relative to the working folder.
void input_text_notify(vdialogItem *item, vevent *, int code) {
    GeocodeToolInfo *info = geocode_info;
    auto *t = dynamic_cast<vtextitem *>(item);
    if (code != vnotifyCOMMIT || !info || !t)
        return;
    std::string typed = vtextitemGetText(t);
    // Trims blanks and tabs at both ends. "  a.kss " has b = 2 and e = 6, so five characters are
    // kept. A field of blanks only gives npos and becomes empty, which is no input.
    const size_t b = typed.find_first_not_of(" \t"), e = typed.find_last_not_of(" \t");
    typed = b == std::string::npos ? std::string() : typed.substr(b, e - b + 1);
    if (typed.empty())
        return;
    // The field shows the file-name part of the input held: that is no new input.
    if (info->input_file && *info->input_file) {
        // With /data/a.kss held, the field shows a.kss. Without this test, merely leaving the
        // field would resolve a.kss against the working folder and load it as a different input.
        char *shown = KSM_get_filename(info->input_file);
        const bool same = typed == info->input_file || (shown && typed == shown);
        safe_free(shown);
        if (same)
            return;
    }
    char *absolute = nullptr;
    if (KSM_build_abs_fspec(&absolute, nullptr, typed.c_str()) != 0 || !absolute) {
        safe_free(absolute);
        g_pop_warning(geocode_get_dialog(), "%s", KSS_error_text());
        return;
    }
    // The typed path now goes through the same loading and checks as a chosen one, including their
    // warnings, so the result needs no handling here.
    geocode_input_file_chosen(info->chooser, absolute, nullptr, 0);
    safe_free(absolute);
}

} // namespace

// Finds the page's items and connects their handlers. geocode_info must exist already:
// geocode_create_dialog makes it before calling this.
void geocode_start_page_setup() {
    StartPage *sp = geocode_set_page_object(GeoPageStart, std::make_unique<StartPage>());
    if (!sp)
        return;
    vdialog *d = geocode_get_dialog();
    sp->desc_text = g_item_as<vtextitem>(d, "geocode_start_desc");
    sp->mode_group = g_item_as<vcontainer>(d, "geocode_start_type");
    for (int m = 1; m <= 7; ++m) {
        sp->mode_items[m] = g_item_as<vtoggle>(d, kModeItems[m]);
        if (sp->mode_items[m])
            vdialogItemSetNotify(sp->mode_items[m], &geocode_mode_notify);
    }
    sp->input_button = g_item_as<vbutton>(d, "geocode_input_file");
    sp->input_text = g_item_as<vtextitem>(d, "geocode_input_file_text");
    GeocodeToolInfo *info = geocode_info;
    // The chooser is kept in info, so a second setup does not build another.
    if (!info->chooser) {
        g_chsr_info *c = g_chsr_create_info(2, "Geocoding Wizard Input Dataset or Algorithm",
                                            nullptr, &geocode_input_file_chosen, nullptr);
        g_chsr_set_modal(c, 0);
        g_chsr_add_extents(c, "*.*", "All Files ", ".kss", "Kestrum Raster Dataset ", nullptr);
        for (RasterTranslator *t = ksm_raster_get_translator_list(); t; t = t->next)
            if ((t->mode == 1 || t->mode == 3) && t->extensions && *t->extensions)
                g_chsr_add_extents(c, t->extensions, t->description ? t->description : "", nullptr);
        g_chsr_set_current_extent(c, ".all files", "All Supported Files ");
        info->chooser = c;
    }
    if (sp->input_button)
        vdialogItemSetNotify(sp->input_button, &input_button_notify);
    if (sp->input_text)
        vdialogItemSetNotify(sp->input_text, &input_text_notify);
    // geocode_notebook_set_page runs this check whenever the user moves forward from Start.
    if (GeocodePageInfo *hooks = geocode_page_info(GeoPageStart))
        hooks->check = &geocode_start_page_check;
}

// Reads the chosen file, checks it and makes it the wizard's input, returning 1 when accepted and
// 0 when refused. If the file cannot be read, the previous input stays. Refusals after that point
// leave no input held, because forget has already run. The path must not be info->input_file
// itself, which is freed before the path is copied.
int geocode_input_file_chosen(g_chsr_info *, const char *path, void *, int) {
    GeocodeToolInfo *info = geocode_info;
    if (!info || !path)
        return 0;
    vwindow *parent = g_chsr_get_chsr();
    const size_t len = std::strlen(path);
    // More than four characters are required, so a file named just ".alg" is not taken for an
    // algorithm.
    const bool is_alg = len > 4 && ends_with(path, ".alg");
    Algorithm *alg = nullptr;
    DatasetHeader *header = nullptr;
    if (is_alg) {
        if (eg_algorithm(&alg, path) != 0) {
            g_pop_warning(parent, "%s", KSS_error_text());
            ef_algorithm(alg);
            return 0;
        }
        Stream *layer = first_active_stream_in_alg(alg);
        forget(info);
        if (!layer || !layer->dshdr || layer->dshdr->DataType != DataType_Raster) {
            g_pop_warning(parent, "This algorithm does not contain any active datasets.");
            ef_algorithm(alg);
            return 0;
        }
        // For an algorithm, the input held is the name in its first active layer's header, not the
        // .alg path. geocode_put_header later writes the header under that name.
        header = layer->dshdr;
        safe_free(info->input_file);
        info->input_file = strsave(header->Name ? header->Name : "");
    } else if ((len >= 4 && ends_with(path, ".ksv")) ||
               (len >= 10 && ends_with(path, ".ksv $$ALG"))) {
        forget(info);
        g_pop_warning(parent, "You cannot use an KSV (vector) dataset for input to the Geocode "
                              "Tool.");
        return 0;
    } else {
        if (KSM_create_default_alg_from_dataset_fspec(&alg, path, 99.0f) != 0 || !alg) {
            g_pop_warning(parent, "%s", KSS_error_text());
            return 0;
        }
        // Remembered only once the file has been read, so an unreadable path does not replace the
        // last good one.
        g_save_string_pref("Geocode_Input_File_Spec", path);
        forget(info);
        Stream *layer = first_active_stream_in_alg(alg);
        header = layer ? layer->dshdr : nullptr;
        if (!header) {
            g_pop_warning(parent, "This algorithm does not contain any active datasets.");
            ef_algorithm(alg);
            return 0;
        }
        safe_free(info->input_file);
        info->input_file = strsave(path);
    }
    // From here info owns the algorithm. The refusals below therefore call forget, which releases
    // it, instead of ef_algorithm; doing both would release it twice.
    info->algorithm = alg;
    info->header = header;
    RasterInfo &raster = header->rasterinfo;
    // A header without warp settings gets new ones, and these take over the input's null cell
    // value for the output. Settings already in the header are left as they are.
    if (!raster.warp_control) {
        ea_warp_control(&raster.warp_control);
        if (raster.null_value_set) {
            raster.warp_control->OutputHasNullCells = 1;
            raster.warp_control->OutputNullCellValue = raster.NullCellValue;
        }
    }
    info->dirty = false;
    if (read_only(path)) {
        g_pop_warning(parent, "Cannot geocode: %s:\n\nThis file is read-only", path);
        forget(info);
        // The single blank is trimmed away by input_text_notify, so leaving the field afterwards
        // is not taken as a new path.
        if (StartPage *sp = start_page(); sp && sp->input_text)
            vtextitemSetText(sp->input_text, " ");
        return 0;
    }
    // All active layers must use one dataset. Layers that are switched off, dynamic links and
    // layers without a dataset name do not count. With layers a, a and b, the first sets the name,
    // the second matches and the third refuses the algorithm.
    const char *dataset = nullptr;
    for (Surface *s = alg->surfaces; s; s = s->next) {
        if (s->TurnedOff)
            continue;
        for (Stream *l = s->streams; l; l = l->next) {
            if (l->TurnedOff || l->Type == Stream_DynamicLink || !l->Dataset)
                continue;
            if (!dataset) {
                dataset = l->Dataset;
            } else if (!same_dataset(dataset, l->Dataset)) {
                g_pop_warning(parent, "This algorithm contains more than one dataset.\nPlease "
                                      "choose another algorithm or dataset.");
                forget(info);
                return 0;
            }
        }
    }
    // Having a header is not enough: every layer may have been skipped above, and then there is no
    // dataset to pick points on.
    if (!dataset) {
        g_pop_warning(parent,
                      "Error: the UNCORRECTED algorithm selected has no raster layers. Make "
                      "sure the UNCORRECTED algorithm has raster layers, which refer to the "
                      "dataset you wish to pick GCPs for.");
        forget(info);
        return 0;
    }
    char *absolute = nullptr;
    if (KSM_build_abs_fspec(&absolute, nullptr, dataset) != 0) {
        g_pop_warning(parent, "%s", KSS_error_text());
        forget(info);
        return 0;
    }
    GcpEditInfo *gcp = info->gcp;
    // Fiducials are taken only from a dataset chosen directly, not through an algorithm. The
    // pointer leads into the header and is not owned by the GCP record.
    gcp->fiducials = !is_alg && raster.sensor_info && raster.sensor_info->fiducial_info
                         ? raster.sensor_info->fiducial_info
                         : nullptr;
    safe_free(gcp->dataset_kss);
    gcp->dataset_kss = nullptr;
    // Set only for .alg and .kss inputs; for other formats it stays null. An algorithm over
    // /d/a.tif gives /d/a.kss.
    if (len > 4 && (ends_with(path, ".alg") || ends_with(path, ".kss")))
        gcp->dataset_kss = KSM_replace_ext(absolute, ".kss");
    safe_free(gcp->dataset_name);
    // Copied because dataset points into a layer of the algorithm, which can be released before
    // this record.
    gcp->dataset_name = strsave(dataset);
    gcp->modified = false;
    gcp->n_on = 0;
    safe_free(absolute);
    // A type already stored in the header wins over the wizard's current mode: a file saved with
    // rotation switches the wizard to rotation.
    WarpControl *warp = raster.warp_control;
    // An input that was never geocoded takes the kind of rectification already chosen.
    if (warp->WarpType == 0)
        warp->WarpType = info->mode >= 1 && info->mode <= 7 ? info->mode : Warp_Polynomial;
    // The editor follows the new input: the old header is gone.
    gcp->dshdr = info->header;
    gcp->warp = warp;
    geocode_propose_output_for_input();
    set_mode_item(warp->WarpType);
    // Keeps the mode within 1 to 7 for the tables it indexes. With a stored type of 9, the toggles
    // first go off, the mode becomes 1, and geocode_set_notebook_state then selects toggle 1 and
    // writes 1 to the header.
    info->mode = warp->WarpType >= 1 && warp->WarpType <= 7 ? warp->WarpType : 1;
    gcp_close_windows(true);
    gcp_window_info_free_all();
    geocode_set_notebook_state(info->mode);
    if (StartPage *sp = start_page(); sp && sp->input_text) {
        char *name = KSM_get_filename(info->input_file);
        vtextitemSetText(sp->input_text, name ? name : "");
        safe_free(name);
    }
    return 1;
}

// Returns 0 to let the user move on and -1 to hold the page. The quiet flag silences only the
// message about a missing input; the coordinate space warnings appear regardless.
int geocode_start_page_check(int, int quiet) {
    GeocodeToolInfo *info = geocode_info;
    vdialog *d = geocode_get_dialog();
    // A path typed and not yet entered is taken before the page is left.
    if (StartPage *sp = start_page(); info && !info->header && sp && sp->input_text)
        input_text_notify(sp->input_text, nullptr, vnotifyCOMMIT);
    if (info && info->header && info->algorithm) {
        const WarpControl *warp = info->header->rasterinfo.warp_control;
        const int type = warp ? warp->WarpType : 0;
        const bool raw = info->header->coordspace.coordinate_type == CoordSys_RAW;
        // Map to map is refused outright because a RAW image has no projection to convert from.
        if (type == Warp_Map && raw) {
            g_pop_warning(d, "This image is in a RAW coordinate space. Map to Map "
                             "rectification requires an image in a non RAW coordinate space");
            return -1;
        }
        // Orthorectifying an image that is not RAW only brings a warning. The header's address is
        // remembered, so the warning is not repeated each time the same input passes this check.
        if ((type == Warp_Ortho || type == Warp_OrthoAdvanced) && !raw &&
            warned_header != info->header) {
            g_pop_warning(d, "This image appears to have been geocoded already. "
                             "Orthorectification requires a RAW scanned air photo that has not "
                             "been previously corrected to achieve optimal results.");
            warned_header = info->header;
        }
        return 0;
    }
    if (!quiet)
        g_pop_warning(d, "You must select an input dataset or algorithm before proceeding.");
    return -1;
}

// Lets geocode_set_notebook_state bring the toggles into line with its mode. Modes outside 1 to 7
// leave them unchanged.
void geocode_start_select_mode(int mode) {
    if (mode >= 1 && mode <= 7)
        set_mode_item(mode);
}

// Clears only what the field shows; info->input_file keeps its value.
void geocode_clear_input_text() {
    if (StartPage *sp = start_page(); sp && sp->input_text)
        vtextitemSetText(sp->input_text, "");
}
