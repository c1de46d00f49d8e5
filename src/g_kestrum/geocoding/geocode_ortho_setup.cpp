// The Ortho Setup page of the geocoding wizard: the terrain heights of an orthorectification (a
// DEM band with its height units, or one average height) and the camera that took the photograph.
#include "camera_wizard.h"
#include "geocodetool.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "ksmguig/tooltip.h"
#include "rovuzu/rovuzu.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Metres in one foot. The units callback stores this very constant and the page's update compares
// the stored factor with it by ==, so both must go on using it rather than a literal.
constexpr double kFeet = 0.3048;

// The page's items and its DEM and camera choosers.
struct OrthoSetupPage : GeocodePageObject {
    // show_layout sets these two opposite to each other, and the shared toggle callback tells them
    // apart by comparing item pointers.
    vtoggle *use_dem = nullptr, *use_height = nullptr;
    // file_label stays in both layouts and changes its wording; desc1 and band_label go with the
    // DEM, desc2 with the average height.
    vdialogItem *file_label = nullptr, *desc1 = nullptr, *desc2 = nullptr, *band_label = nullptr;
    vtextitem *dem_text = nullptr, *height_text = nullptr, *camera_text = nullptr;
    vbutton *dem_button = nullptr, *camera_button = nullptr, *wizard_button = nullptr;
    voptionmenu *band_menu = nullptr, *units_menu = nullptr;
    g_chsr_info *dem_chooser = nullptr, *camera_chooser = nullptr;
};

OrthoSetupPage *page() {
    return geocode_page_object<OrthoSetupPage>(GeoPageOrthoSetup);
}

DatasetHeader *input() {
    return geocode_info ? geocode_info->header : nullptr;
}
// Belongs to the input header, so callbacks fetch it afresh instead of keeping it in the page
// object. Null when there is no wizard state, no header or no warp control in it.
WarpControl *warp() {
    DatasetHeader *h = input();
    return h ? h->rasterinfo.warp_control : nullptr;
}
void mark_dirty() {
    if (geocode_info)
        geocode_info->dirty = true;
}

// Changes the items and not the record: UseAverageHeight is left to the callers, so the page's
// update can show a stored mode without altering it.
void show_layout(bool average) {
    OrthoSetupPage *o = page();
    if (!o)
        return;
    // The casts give the braced list one element type, which the range-for needs to deduce it.
    for (vdialogItem *i : {o->desc1, static_cast<vdialogItem *>(o->dem_text),
                           static_cast<vdialogItem *>(o->dem_button),
                           static_cast<vdialogItem *>(o->band_menu), o->band_label})
        g_item_set_shown(i, !average);
    g_item_set_shown(o->desc2, average);
    g_item_set_shown(o->height_text, average);
    if (o->file_label)
        vdialogItemSetTitle(o->file_label, average ? "Average Height:" : "File to use as DEM:");
    if (o->use_height)
        vtoggleSetValue(o->use_height, average ? 1 : 0);
    if (o->use_dem)
        vtoggleSetValue(o->use_dem, average ? 0 : 1);
}

// Each rebuild puts the selection back on entry 0, so a caller that wants another band has to
// select it afterwards. A null header stands for "no usable DEM".
void rebuild_band_menu(const DatasetHeader *dem) {
    OrthoSetupPage *o = page();
    if (!o)
        return;
    if (!o->band_menu)
        return;
    voptionmenuSetMenu(o->band_menu, g_band_menu(dem));
    voptionmenuSetSelection(o->band_menu, 0);
}

// Counts from 0, while DemBandNr counts from 1; hence the + 1 where the result is stored. A
// missing menu or a negative selection counts as the first entry, so the stored number is at least
// 1.
int band_index() {
    OrthoSetupPage *o = page();
    if (!o)
        return 0;
    const int i = o->band_menu ? voptionmenuGetSelection(o->band_menu) : 0;
    return i < 0 ? 0 : i;
}

// The height text read as a number (0.0, shown as such, when it is none).
double read_height() {
    OrthoSetupPage *o = page();
    if (!o)
        return 0;
    const char *text = o->height_text ? vtextitemGetText(o->height_text) : nullptr;
    char *end = nullptr;
    // strtod reads a leading number and ignores what follows, so "120.5 m" gives 120.5. When it
    // can read nothing it leaves end at text, which is how "abc" is told from a typed 0.
    const double v = text ? std::strtod(text, &end) : 0.0;
    if (!text || end == text) {
        if (o->height_text)
            vtextitemSetText(o->height_text, "0.0");
        return 0.0;
    }
    return v;
}

void height_committed(vdialogItem *, vevent *, int code, void *) {
    OrthoSetupPage *o = page();
    if (!o)
        return;
    // A height typed while the page is in average-height mode is the height in use.
    WarpControl *w = warp();
    // A height committed in DEM mode is passed over here; geocode_ortho_height_mode_notify reads
    // the text when the user switches to the average height.
    if (code != vnotifyCOMMIT || !w || !o->use_height || !vtoggleGetValue(o->use_height))
        return;
    mark_dirty();
    w->AverageHeight = read_height();
}

void geocode_ortho_height_mode_notify(vdialogItem *i, vevent *, int) {
    OrthoSetupPage *o = page();
    if (!o)
        return;
    mark_dirty();
    WarpControl *w = warp();
    if (i == o->use_height) {
        show_layout(true);
        // The text is read at once because it may have been typed while DEM mode was on, when
        // height_committed does not store it.
        if (w) {
            w->UseAverageHeight = 1;
            w->AverageHeight = read_height();
        }
    } else if (i == o->use_dem) {
        if (vtoggleGetValue(o->use_dem))
            show_layout(false);
        if (w)
            w->UseAverageHeight = 0;
    }
}

// Returns 1 when the DEM is accepted and 0 otherwise. The header opened here serves to prove the
// file readable and to fill the band menu, and is released again before the return.
int geocode_ortho_dem_chosen(g_chsr_info *, const char *path, void *, int) {
    OrthoSetupPage *o = page();
    if (!o)
        return 0;
    mark_dirty();
    WarpControl *w = warp();
    if (!w || !path)
        return 0;
    // The old name goes before the new file is tried, so a failed choice leaves no DEM set and
    // geocode_check_ortho_setup_page then holds the user back in DEM mode.
    safe_free(w->DemFile);
    w->DemFile = nullptr;
    DatasetHeader *dem = nullptr;
    if (eg_dshdr(&dem, path) != 0) {
        rebuild_band_menu(nullptr);
        g_pop_warning(geocode_get_dialog(), "%s", "Not a valid dem file.");
        return 0;
    }
    w->DemFile = strsave(path);
    if (o->dem_text)
        vtextitemSetText(o->dem_text, path);
    // The menu has to be rebuilt before the band is read: rebuilding selects entry 0, so a new DEM
    // starts at DemBandNr 1 whatever band was in use for the previous one.
    rebuild_band_menu(dem);
    w->DemBandNr = band_index() + 1;
    ef_dshdr(dem);
    return 1;
}

// Takes the camera out of the chosen file's header. The input header is not touched until the file
// has opened and turned out to hold sensor information, so a rejected choice leaves the previous
// camera in place.
int geocode_ortho_camera_chosen(g_chsr_info *, const char *path, void *, int) {
    mark_dirty();
    DatasetHeader *h = input();
    if (!h || !path)
        return 0;
    DatasetHeader *camera = nullptr;
    if (eg_dshdr(&camera, path) != 0) {
        g_pop_warning(geocode_get_dialog(), "%s", KSS_error_text());
        return 0;
    }
    SensorInfo *sensor = camera->rasterinfo.sensor_info;
    if (!sensor) {
        g_pop_warning(geocode_get_dialog(), "The file %s\n contains no camera information.", path);
        ef_dshdr(camera);
        return 0;
    }
    // The sensor record is reached through the camera header, which is released below, so the
    // input header gets a copy of its own in place of its old record.
    SensorInfo *copy = nullptr;
    cp_sensorinfo(&copy, sensor);
    if (h->rasterinfo.sensor_info)
        ef_sensorinfo(h->rasterinfo.sensor_info);
    h->rasterinfo.sensor_info = copy;
    // The name is kept along with the copied record because the page's check asks for both and
    // reopens the file by this name to refresh the copy.
    safe_free(h->SensorName);
    h->SensorName = strsave(path);
    ef_dshdr(camera);
    return 1;
}

// Entry 1 of the units menu means feet, and any other selection, or no menu, means metres. With
// feet, a DEM value of 1000 stands for 1000 * 0.3048 = 304.8 m.
void geocode_ortho_dem_units_notify(vdialogItem *, vevent *, int) {
    OrthoSetupPage *o = page();
    if (!o)
        return;
    mark_dirty();
    if (WarpControl *w = warp())
        w->DemMeterFactor =
            o->units_menu && voptionmenuGetSelection(o->units_menu) == 1 ? kFeet : 1.0;
}

void geocode_ortho_camera_wizard_notify(vdialogItem *, vevent *, int) {
    camera_wizard_cb(nullptr);
}

// The page's enter hook: fills the items from the input header and its warp control. Without
// either of them the items stay as they are.
int geocode_update_ortho_setup_page(int, int) {
    OrthoSetupPage *o = page();
    if (!o)
        return 0;
    DatasetHeader *h = input();
    WarpControl *w = warp();
    if (!h || !w)
        return 0;
    show_layout(w->UseAverageHeight == 1);
    if (o->dem_text)
        vtextitemSetText(o->dem_text, w->DemFile ? w->DemFile : "");
    if (o->camera_text)
        vtextitemSetText(o->camera_text, h->SensorName ? h->SensorName : "");
    if (h->SensorName && *h->SensorName)
        g_chsr_set_fn(o->camera_chooser, h->SensorName);
    if (w->DemFile) {
        DatasetHeader *dem = nullptr;
        if (eg_dshdr(&dem, w->DemFile) == 0) {
            // The rebuild resets the selection, so the stored band is selected after it. DemBandNr
            // 3 in a DEM of 4 bands selects entry 2; a number outside 1 to 4 leaves entry 0.
            rebuild_band_menu(dem);
            // The band in use is the one shown, so that moving on keeps it.
            if (o->band_menu && w->DemBandNr >= 1 && w->DemBandNr <= dem->rasterinfo.NrOfBands)
                voptionmenuSetSelection(o->band_menu, w->DemBandNr - 1);
            ef_dshdr(dem);
        } else {
            rebuild_band_menu(nullptr);
        }
    }
    // The exact comparison works because the units callback stores kFeet itself; any other factor
    // is shown as entry 0.
    if (o->units_menu)
        voptionmenuSetSelection(o->units_menu, w->DemMeterFactor == kFeet ? 1 : 0);
    return 0;
}

// The page's check hook. A DEM that is missing or cannot be opened stops the user, whereas a
// camera file that cannot be reopened gives just a warning, since the input header already holds a
// copy of the camera.
int geocode_check_ortho_setup_page(int, int) {
    vdialog *d = geocode_get_dialog();
    DatasetHeader *h = input();
    WarpControl *w = warp();
    if (!h || !w)
        return 0;
    // With an average height the DEM plays no part, so neither its file nor DemBandNr is looked at
    // or changed.
    if (!w->UseAverageHeight) {
        if (!w->DemFile || !*w->DemFile) {
            g_pop_warning(d, "%s",
                          "You must enter a valid DEM file before continuing to the next step.");
            return -1;
        }
        // Opened once more because the file may have gone or changed since it was chosen, or its
        // name may have come with the header. Success is all that matters, so the header is
        // released at once.
        DatasetHeader *dem = nullptr;
        if (eg_dshdr(&dem, w->DemFile) != 0) {
            g_pop_warning(d, "%s",
                          "There was a problem loading the DEM file .Please correct this before "
                          "continuing.");
            return -1;
        }
        ef_dshdr(dem);
        // The band menu has no callback of its own; besides the choice of a new DEM, this is where
        // its selection reaches the warp control.
        w->DemBandNr = band_index() + 1;
    }
    // Both the name and the cached record are needed: the name to find the file again, the record
    // as the fallback when that fails.
    if (h->SensorName && *h->SensorName && h->rasterinfo.sensor_info) {
        DatasetHeader *camera = nullptr;
        if (eg_dshdr(&camera, h->SensorName) != 0) {
            g_pop_warning(d,
                          "The Geocoding Wizard could not find the camera file: \n%s\n or it was "
                          "not a valid camera file.\n\nThe Geocoding Wizard will continue with the "
                          "cached information for the camera, or you may go back to Step 2 and "
                          "select another camera file or use the Camera Wizard to create a new "
                          "one.",
                          h->SensorName);
        } else {
            // Brings the cached camera up to date with the file. A file that now lacks sensor
            // information leaves the cached record as it was.
            if (camera->rasterinfo.sensor_info)
                cp_sensorinfo_update(h->rasterinfo.sensor_info, camera->rasterinfo.sensor_info);
            ef_dshdr(camera);
        }
        return 0;
    }
    g_pop_warning(d, "%s",
                  "You must enter a valid camera file before continuing to the next step.");
    return 179;
}

void tip(const char *tag, const char *text) {
    xtooltipInitTip(vnameInternGlobal(tag), vnameInternGlobal(text), nullptr, nullptr, nullptr,
                    nullptr);
}

} // namespace

// Looks up the items, ties the choosers to their text and button, and installs the callbacks and
// hooks. Stored values are not shown here; that is left to the enter hook.
void geocode_init_ortho_setup_page() {
    // The object is registered before anything else because show_layout, called below, finds it
    // through page().
    OrthoSetupPage *o =
        geocode_set_page_object(GeoPageOrthoSetup, std::make_unique<OrthoSetupPage>());
    if (!o)
        return;
    vdialog *d = geocode_get_dialog();
    o->use_dem = g_item_as<vtoggle>(d, "geocode_ortho_setup_use_dem");
    o->use_height = g_item_as<vtoggle>(d, "geocode_ortho_setup_use_height");
    o->file_label = g_item_as<vdialogItem>(d, "geocode_ortho_dem_file_label");
    o->desc1 = g_item_as<vdialogItem>(d, "geocode_ortho_dem_desc1");
    o->desc2 = g_item_as<vdialogItem>(d, "geocode_ortho_dem_desc2");
    o->dem_text = g_item_as<vtextitem>(d, "geocode_ortho_setup_dem_file_text");
    o->dem_button = g_item_as<vbutton>(d, "geocode_ortho_dem_file");
    o->band_label = g_item_as<vdialogItem>(d, "geocode_dem_band_label");
    o->band_menu = g_item_as<voptionmenu>(d, "geocode_dem_band");
    o->height_text = g_item_as<vtextitem>(d, "geocode_ortho_dem_height");
    o->units_menu = g_item_as<voptionmenu>(d, "geocode_dem_units");
    o->camera_text = g_item_as<vtextitem>(d, "geocode_dem_cam_file_text");
    o->camera_button = g_item_as<vbutton>(d, "geocode_dem_cam_file");
    o->wizard_button = g_item_as<vbutton>(d, "geocode_dem_cam_file_wiz");
    if (!o->dem_chooser) {
        o->dem_chooser = g_chsr_create_info(12, "Geocoding Wizard Input DEM", nullptr,
                                            &geocode_ortho_dem_chosen, nullptr);
        o->camera_chooser = g_chsr_create_info(18, "Geocoding Wizard Select Camera File", nullptr,
                                               &geocode_ortho_camera_chosen, nullptr);
        if (o->camera_chooser)
            g_chsr_set_current_extent(o->camera_chooser, ".cam", "Kestrum Camera file ");
    }
    if (o->dem_chooser)
        g_chsr_set_gui(o->dem_chooser, o->dem_text, o->dem_button);
    if (o->camera_chooser)
        g_chsr_set_gui(o->camera_chooser, o->camera_text, o->camera_button);
    if (o->wizard_button)
        vdialogItemSetNotify(o->wizard_button, &geocode_ortho_camera_wizard_notify);
    tip("geocode_ortho_dem_file", "Load Input DEM File");
    tip("geocode_dem_cam_file", "Load Camera File");
    tip("geocode_dem_cam_file_wiz", "Camera Wizard");
    for (vtoggle *t : {o->use_dem, o->use_height})
        if (t)
            vdialogItemSetNotify(t, &geocode_ortho_height_mode_notify);
    // A starting layout; the enter hook replaces it with the mode the warp control holds.
    show_layout(false);
    if (o->height_text)
        g_text_force_float(o->height_text, 50.0, &height_committed, nullptr);
    if (o->units_menu)
        vdialogItemSetNotify(o->units_menu, &geocode_ortho_dem_units_notify);
    if (GeocodePageInfo *hooks = geocode_page_info(GeoPageOrthoSetup)) {
        hooks->check = &geocode_check_ortho_setup_page;
        hooks->enter = &geocode_update_ortho_setup_page;
    }
}

void geocode_close_ortho_setup_page() {
    g_chsr_close();
}
