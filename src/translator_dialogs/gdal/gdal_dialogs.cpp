// The GDAL translator's save dialogs, linked into ksm_raster_gdal: the common save-as dialog with
// the GeoTIFF or NITF choices, and the two formats' options dialogs, which edit the output's
// feature set and remember the choices as preferences. An options dialog runs modally until it
// closes, so the feature set it edits stays the caller's for the whole run.

#include "gdal_translator.h"

#include "raster_translators/translator_common.h"
#include "translator_dialogs/translator_dialogs.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/rasterinfo.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "rovuzu/rovuzu.h"

#include <cstring>
#include <strings.h>

namespace {

using raster_translators::guarded;
using namespace gdal_translator;

// Each options dialog is filled from the stored preferences, run modally, and on OK writes its
// choices to the feature set and back to the preferences; Cancel changes neither. The translator's
// two methods pick the dialog by the format's description. Callbacks find their state through the
// dialog's data pointer, which therefore has to be set before the dialog runs. Whether
// georeferencing is saved never reaches the feature set: it goes into a preference that
// raster_write_options_from_preferences reads when the output is opened.
constexpr const char *kBundle = "ksm_raster_gdal";
const char *const kNames[] = {"CompNone",
                              "nitf_compression_ratio_text",
                              "ok",
                              "cancel",
                              "Geotiff_options",
                              "nitf_save_geo",
                              "Geotiff_Options_dialog",
                              "nitf_compression_ratio",
                              "nitf_lossy",
                              "CompLZW",
                              "SaveGeo",
                              "nitf_options",
                              "nitf_compression",
                              "Compression",
                              "nitf_lossless",
                              "nitf_options_dialog",
                              "nitf_profile_text",
                              "nitf_profile"};
// The position in this list is both the menu entry and the number stored in the feature set, so
// reordering it changes what a choice writes.
const char *const kProfiles[] = {"EPJE", "NPJE"};
constexpr const char *kRatioWarning = "Compression ratio must be an integer between 1 and 100.";

// Cell-type masks of the save-as dialog.
constexpr int32_t kNitfCellTypes = 38, kGeoTiffCellTypes = 54;

// Keeps the upper 24 bits, so whatever else the word holds survives: 0x1234 with value 1 becomes
// 0x1201. The work is done unsigned to keep the sign bit out of it.
void set_low_byte(int32_t *word, int value) {
    *word = int32_t((uint32_t(*word) & ~0xffu) | (uint32_t(value) & 0xffu));
}

vdialogItem *item(vdialog *d, const char *name) {
    return g_item_recurse_plus(d, name, __FILE__, __LINE__);
}

// The items of the open NITF dialog and the feature set it edits.
struct NitfSession {
    // Borrowed from the caller. The session itself lives on open_nitf's stack and is valid only
    // until run_modal returns.
    raster_feature_set *features;
    vdialog *dialog;
    // Null when the bundle has no item of that name or it is of another type, hence the checks
    // before use.
    vtoggle *save_geo, *lossy, *lossless;
    vdialogItem *ratio_label;
    vtextitem *ratio;
    voptionmenu *profile;
};

// A missing lossless toggle counts as lossy, which makes the ratio matter.
bool lossless_chosen(const NitfSession *s) {
    return s->lossless != nullptr && vtoggleGetValue(s->lossless) != 0;
}

void show_ratio_active(NitfSession *s, bool active) {
    for (vdialogItem *i : {s->ratio_label, static_cast<vdialogItem *>(s->ratio)})
        if (i != nullptr)
            active ? vdialogItemEnable(i) : vdialogItemDisable(i);
}

// Whether the ratio field holds an integer from 1 to 100.
bool ratio_valid(NitfSession *s) {
    // A field that is missing or holds no integer is invalid; the number is read only after that
    // test.
    if (s->ratio == nullptr || !g_text_is_int(s->ratio))
        return false;
    const int v = g_get_as_int(s->ratio, 0);
    return v >= 1 && v <= 100;
}

// The field is reset to 1, which is in range, so pressing OK again goes through unless the user
// types another bad value.
void refuse_ratio(NitfSession *s) {
    g_pop_warning(s->dialog, "%s  Defaulting to %d.", kRatioWarning, 1);
    g_set_as_int(s->ratio, 1);
}

// Attached to the ratio field by g_text_force_int, with the session as its data. The ratio is not
// judged while lossless is chosen, since it is not used then.
void on_ratio_checked(vdialogItem *, vevent *, int, void *data) {
    auto *s = static_cast<NitfSession *>(data);
    if (!lossless_chosen(s) && !ratio_valid(s))
        refuse_ratio(s);
}

// Both toggles share this handler. A notification from the one being switched off is ignored, so
// only the newly chosen one decides whether the ratio field is active.
void on_compression(vdialogItem *it, vevent *, int) {
    auto *s = static_cast<NitfSession *>(vdialogGetData(vdialogItemGetDialog(it)));
    if (s == nullptr || vtoggleGetValue(static_cast<vtoggle *>(it)) == 0)
        return;
    if (lossless_chosen(s)) {
        show_ratio_active(s, false);
        return;
    }
    // Only text that is no integer is replaced here. A number out of range, such as 500, stays
    // until on_ratio_checked or nitf_ok tests it.
    if (s->ratio != nullptr && !g_text_is_int(s->ratio))
        g_set_as_int(s->ratio, 1);
    show_ratio_active(s, true);
}

void nitf_ok(NitfSession *s) {
    const bool lossless = lossless_chosen(s);
    // Tested before anything is stored, so a refused ratio leaves the feature set and the
    // preferences as they were.
    if (!lossless && !ratio_valid(s)) {
        refuse_ratio(s);
        return; // the dialog stays open
    }
    if (s->profile != nullptr) {
        const int chosen = voptionmenuGetSelection(s->profile);
        // No selection is stored as 0, the first profile.
        set_low_byte(&s->features->words[8], chosen < 0 ? 0 : chosen);
        // The title is remembered rather than the position; set_up_profiles looks it up again by
        // name.
        if (const char *title = voptionmenuGetSelectionTitle(s->profile))
            g_save_string_pref("NITFProfile", title);
    }
    g_save_bool_pref("NITFLossless", lossless ? 1 : 0);
    g_save_bool_pref("NITFSaveGeo", s->save_geo ? vtoggleGetValue(s->save_geo) : 1);
    if (lossless) {
        // Lossless is written as ratio 1. The remembered ratio is left alone, so it shows again
        // the next time the dialog opens.
        s->features->words[0] = 1;
    } else {
        const int ratio = g_get_as_int(s->ratio, 1);
        g_save_int_pref("NITFCompressionRatio", ratio);
        s->features->words[0] = ratio;
    }
    // Closing the window ends the loop in run_modal, which then destroys the dialog.
    vwindowClose(s->dialog);
}

// OK is told from Cancel by comparing the item, as both buttons share this handler; whatever is
// not OK just closes the dialog.
void on_nitf_button(vdialogItem *it, vevent *, int code) {
    if (code != vnotifyACTIVATE)
        return;
    vdialog *d = vdialogItemGetDialog(it);
    auto *s = static_cast<NitfSession *>(vdialogGetData(d));
    if (s != nullptr && it == item(d, "ok"))
        nitf_ok(s);
    else
        vwindowClose(d);
}

void set_up_profiles(NitfSession *s) {
    if (s->profile == nullptr) {
        g_pop_warning(s->dialog, "Could not get image profile menu for NITF format");
        return;
    }
    vmenu *menu = vmenuCreate();
    for (const char *p : kProfiles)
        vmenuAppendItem(menu, vmenuItemCreate(p));
    voptionmenuSetMenu(s->profile, menu);
    // With no preference stored, the default NPJE selects entry 1. A stored name that matches
    // neither profile, ignoring case, leaves entry 0. The loaded string is freed here once
    // compared.
    char *stored = g_load_string_pref("NITFProfile", "NPJE");
    int chosen = 0;
    for (int i = 0; i < 2; ++i)
        if (stored != nullptr && strcasecmp(stored, kProfiles[i]) == 0)
            chosen = i;
    safe_free(stored);
    voptionmenuSetSelection(s->profile, chosen);
}

void open_nitf(raster_feature_set *features) {
    if (!translator_dialogs::register_dialogs(kBundle, tagInternNames))
        return;
    vdialog *d = g_dialog_plus("nitf_options", __FILE__, __LINE__);
    if (d == nullptr)
        return;
    const bool save_geo = g_load_bool_pref("NITFSaveGeo", 1) != 0;
    const bool lossless = g_load_bool_pref("NITFLossless", 1) != 0;
    const int ratio = g_load_int_pref("NITFCompressionRatio", 1);
    NitfSession s{features,
                  d,
                  dynamic_cast<vtoggle *>(item(d, "nitf_save_geo")),
                  dynamic_cast<vtoggle *>(item(d, "nitf_lossy")),
                  dynamic_cast<vtoggle *>(item(d, "nitf_lossless")),
                  item(d, "nitf_compression_ratio_text"),
                  dynamic_cast<vtextitem *>(item(d, "nitf_compression_ratio")),
                  dynamic_cast<voptionmenu *>(item(d, "nitf_profile"))};
    // on_compression and on_nitf_button fetch the session from here, so it is set before they are
    // attached.
    vdialogSetData(d, &s);
    if (s.save_geo != nullptr)
        vtoggleSetValue(s.save_geo, save_geo ? 1 : 0);
    // The toggles get their values before the handler is attached, so this setup cannot run
    // on_compression; the ratio field's state is set explicitly below instead.
    if (s.lossless != nullptr && s.lossy != nullptr) {
        vtoggleSetValue(lossless ? s.lossless : s.lossy, 1);
        vtoggleSetValue(lossless ? s.lossy : s.lossless, 0);
        vdialogItemSetNotify(s.lossless, on_compression);
        vdialogItemSetNotify(s.lossy, on_compression);
    }
    if (s.ratio != nullptr)
        g_text_force_int(s.ratio, ratio, on_ratio_checked, &s);
    show_ratio_active(&s, !lossless);
    for (const char *name : {"ok", "cancel"})
        if (vdialogItem *b = item(d, name))
            vdialogItemSetNotify(b, on_nitf_button);
    set_up_profiles(&s);
    // Returns only after the dialog has closed, so s outlives every callback that uses it.
    // run_modal also clears the data pointer before destroying the dialog.
    translator_dialogs::run_modal(d);
}

// The GeoTIFF dialog: whether to save the georeferencing (remembered only) and the compression.
void on_geotiff_button(vdialogItem *it, vevent *, int code) {
    if (code != vnotifyACTIVATE)
        return;
    vdialog *d = vdialogItemGetDialog(it);
    auto *features = static_cast<raster_feature_set *>(vdialogGetData(d));
    if (features != nullptr && it == item(d, "ok")) {
        auto *lzw = dynamic_cast<vtoggle *>(item(d, "CompLZW"));
        auto *group = dynamic_cast<vcontainer *>(item(d, "Compression"));
        int position = 0;
        // Finds the position of the chosen toggle counting toggles only, so a label in the group
        // does not shift it: in label, CompNone, CompLZW, choosing CompLZW gives 1. Without a
        // group or a selection the position stays 0.
        if (vtoggle *chosen = group ? vexclusiveGetSelected(group) : nullptr)
            for (int i = 0, k = 0; i < int(group->items.size()); ++i)
                if (auto *t = dynamic_cast<vtoggle *>(group->items[size_t(i)])) {
                    if (t == chosen)
                        position = k;
                    ++k;
                }
        set_low_byte(&features->words[8], position);
        if (auto *geo = dynamic_cast<vtoggle *>(item(d, "SaveGeo")))
            g_save_bool_pref("savegeo", vtoggleGetValue(geo));
        g_save_bool_pref("tiff_compression", lzw != nullptr && vtoggleGetValue(lzw) != 0);
    }
    vwindowClose(d);
}

void open_geotiff(raster_feature_set *features) {
    if (!translator_dialogs::register_dialogs(kBundle, tagInternNames))
        return;
    vdialog *d = g_dialog_plus("Geotiff_options", __FILE__, __LINE__);
    if (d == nullptr)
        return;
    // The feature set itself is the dialog's data, as the button handler looks up the items it
    // needs by name.
    vdialogSetData(d, features);
    if (auto *geo = dynamic_cast<vtoggle *>(item(d, "SaveGeo")))
        vtoggleSetValue(geo, g_load_bool_pref("savegeo", 1));
    const bool lzw = g_load_int_pref("tiff_compression", 0) != 0;
    auto *none_item = dynamic_cast<vtoggle *>(item(d, "CompNone"));
    auto *lzw_item = dynamic_cast<vtoggle *>(item(d, "CompLZW"));
    // Changed only as a pair, so that exactly one of the two is on.
    if (none_item != nullptr && lzw_item != nullptr) {
        vtoggleSetValue(lzw ? lzw_item : none_item, 1);
        vtoggleSetValue(lzw ? none_item : lzw_item, 0);
    }
    for (const char *name : {"ok", "cancel"})
        if (vdialogItem *b = item(d, name))
            vdialogItemSetNotify(b, on_geotiff_button);
    translator_dialogs::run_modal(d);
}

// The match is exact, including case, and a null description matches no format.
bool is(const char *description, const char *format) {
    return description != nullptr && std::strcmp(description, format) == 0;
}

} // namespace

extern "C" {

// Handed to register_dialogs, which calls it once per bundle, before the bundle is registered.
int tagInternNames(void) {
    return translator_dialogs::intern_names(kNames);
}

// The lambda returns 0 after OK, after Cancel and when no dialog could be opened, so a caller sees
// a choice only in the feature set.
int NITFOpenOptionsGui(raster_feature_set *features) {
    return guarded("NITFOpenOptionsGui", [&] {
        if (features != nullptr)
            open_nitf(features);
        return 0;
    });
}

int GTIFFOpenOptionsGui(raster_feature_set *features) {
    return guarded("GTIFFOpenOptionsGui", [&] {
        if (features != nullptr)
            open_geotiff(features);
        return 0;
    });
}

} // extern "C"

// The save dialogs chosen by the format's description.
int gdal_translator::GdalTranslator::open_save_gui_internal(int32_t, int32_t,
                                                            const char *description) {
    // Must be static: open_saveas keeps its converted copy under this array's address and reuses
    // it on later calls. The entry with the null name ends the list.
    static const raster_translators::SaveAsMode modes[] = {
        {1, "RGB"}, {4, "GreyScale"}, {3, "MultiLayer"}, {0, nullptr}};
    if (is(description, kGeoTiff))
        return raster_translators::open_saveas(modes, kGeoTiffCellTypes);
    if (is(description, kNitf))
        return raster_translators::open_saveas(modes, kNitfCellTypes);
    return 0;
}

int gdal_translator::GdalTranslator::open_save_options_gui(raster_feature_set *features,
                                                           const char *description) {
    if (is(description, kGeoTiff))
        return GTIFFOpenOptionsGui(features);
    if (is(description, kNitf))
        return NITFOpenOptionsGui(features);
    return 0;
}

KESTRUM_RASTER_TRANSLATOR(gdal_translator::GdalTranslator, OpenSaveGuiInternal, OpenSaveOptionsGui)
