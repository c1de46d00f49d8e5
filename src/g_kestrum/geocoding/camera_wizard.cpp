// The camera details wizard: page turning with the checks of each page, the three camera records
// (loaded, new and the one shown), the date spinners, the fiducial patterns and Finish.
#include "camera_wizard.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/camera_file.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/util/install_dirs.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"
#include "ksmguig/vdialog_ext.h"
#include "rovuzu/rovuzu.h"

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// The page and check arrays and the page names all have this length, and a page's index is its
// place in those lists. A new page has to be added to the names and the checks at the same
// position, and the indices listed in cam_finish must still match.
constexpr int kPages = 6;

// One row per fiducial slot. The key is the prefix of the dialog items, so "tl" leads to "tl_x",
// "tl_y", "tl_label", "tl_x_label" and "tl_y_label". The name goes into the warnings.
struct PointRow {
    const char *key; // item prefix
    const char *name;
};
// In the order of the fiducial slots, which is also the order of the checks.
const PointRow kRows[KSS_FIDUCIAL_SLOTS] = {
    {"tl", "Top Left"},    {"tr", "Top Right"},    {"bl", "Bottom Left"}, {"br", "Bottom Right"},
    {"ml", "Middle Left"}, {"mr", "Middle Right"}, {"mt", "Middle Top"},  {"mb", "Middle Bottom"}};
// Corner and middle rows in the order the show and hide operations touch them.
const int kCornerRows[4] = {0, 1, 2, 3};
// Slots 6, 5, 7, 4 are top, right, bottom and left. The numbers index kRows, so both tables change
// together.
const int kMiddleRows[4] = {6, 5, 7, 4};

// The date the spinners edit. It reaches the record when the identification check passes, not
// while the spinners turn.
struct WorkingDate {
    int year = 1970, month = 1, day = 1;
};

using PageCheck = int (*)();

// The wizard's object, kept by its dialog for the program's life: its items, its choosers and the
// camera records it shows.
struct CameraWizardInfo : g_single_dialog<CameraWizardInfo> {
    using g_single_dialog::g_single_dialog;
    // Set as the last step of cam_build_dialog. Until then camera_wizard_dialog gives null, so an
    // attempt that stopped halfway is built again on the next call.
    bool built = false;
    vnotebook *notebook = nullptr;
    vnotebookPage *pages[kPages] = {};
    // A check returns 0 when its page may be left. A null entry means the page has no check.
    PageCheck checks[kPages] = {};
    vbutton *back = nullptr, *next = nullptr, *cancel = nullptr, *finish = nullptr;
    vtoggle *create_new = nullptr, *edit_existing = nullptr;
    g_chsr_info *load_chooser = nullptr;
    vtextitem *load_text = nullptr;
    vbutton *load_button = nullptr;
    vdialogItem *load_label = nullptr;
    vtextitem *manufacturer = nullptr, *model = nullptr, *serial = nullptr;
    vtextitem *focal = nullptr, *pp_x = nullptr, *pp_y = nullptr;
    vspinner *day = nullptr, *month = nullptr, *year = nullptr;
    WorkingDate date;
    bool date_made = false;
    vtoggle *corners = nullptr, *middles = nullptr, *all = nullptr;
    vbutton *no_fiducials_box = nullptr, *locations_box = nullptr;
    vimage *corner_picture = nullptr, *middle_picture = nullptr, *all_picture = nullptr;
    // Indexed by fiducial slot like kRows: 0 to 3 are the corners, 4 to 7 the middles. Entries are
    // null for items the dialog does not have.
    vtextitem *x[KSS_FIDUCIAL_SLOTS] = {}, *y[KSS_FIDUCIAL_SLOTS] = {};
    vdialogItem *label[KSS_FIDUCIAL_SLOTS] = {}, *x_label[KSS_FIDUCIAL_SLOTS] = {},
                *y_label[KSS_FIDUCIAL_SLOTS] = {};
    // Its file name is where Finish writes. Loading a camera and switching between new and
    // existing both change it.
    g_chsr_info *save_chooser = nullptr;
    SensorInfo *current = nullptr; // one of the two below, or null
    SensorInfo *loaded = nullptr;  // owned
    SensorInfo *fresh = nullptr;   // owned: the new camera
};

// The wizard's object: its pages and callbacks run only while its dialog lives.
CameraWizardInfo &wizard() {
    // The pointer is dereferenced without a test, so this may run only after cam_build_dialog has
    // adopted the dialog. The entry points that can come earlier use the() and test it.
    return *CameraWizardInfo::the();
}

// Gives null when there is no dialog, so callers test the result before they use it.
vdialogItem *find(const char *name) {
    vdialog *d = CameraWizardInfo::the_dialog();
    return d ? g_item_recurse_plus(d, name, __FILE__, __LINE__) : nullptr;
}
// An item that is missing or of another kind gives null. The building code relies on this and
// tests each item before setting its notification.
template <typename T> T *find_as(const char *name) {
    return dynamic_cast<T *>(find(name));
}

void set_toggle(vtoggle *t, bool on) {
    if (t)
        vtoggleSetValue(t, on ? 1 : 0);
}

// DBL_MAX marks a value that was not given. Comparing with >= counts infinity as unset too.
bool unset(double v) {
    return v >= DBL_MAX;
}

// A number as the items show it: five decimals, an unset value as an empty item.
void show_number(vtextitem *item, double v) {
    if (!item)
        return;
    if (unset(v))
        vtextitemSetText(item, "");
    else
        g_set_as_float(item, v, 5);
}

// The item's text as a number; false when it is none.
bool read_number(vtextitem *item, double *out) {
    // A missing item and an item without text are both refused, and *out keeps its value on every
    // refusal.
    const char *text = item ? vtextitemGetText(item) : nullptr;
    if (!text)
        return false;
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    // strtod sets end to the start of the text when it found no number, which covers an empty
    // item.
    if (end == text)
        return false;
    // Trailing blanks are accepted but nothing else is: "152.4  " gives 152.4, while "152.4mm"
    // stops at the m and is refused.
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end)
        return false;
    *out = v;
    return true;
}

// With an argument, the format must hold one %s for it. Without one the text itself is passed
// through "%s", so a percent sign in it is shown as it stands.
void warn(const char *format, const char *argument = nullptr) {
    if (argument)
        g_pop_warning(CameraWizardInfo::the_dialog(), format, argument);
    else
        g_pop_warning(CameraWizardInfo::the_dialog(), "%s", format);
}

// ---- rows and pictures ----

void show_rows(const int *rows, bool shown) {
    // Takes one of the two four-entry tables, so the loop length is fixed. Showing a row affects
    // both inputs and its three labels.
    CameraWizardInfo &cam = wizard();
    for (int k = 0; k < 4; ++k) {
        const int r = rows[k];
        g_item_set_shown(cam.x[r], shown);
        g_item_set_shown(cam.y[r], shown);
        g_item_set_shown(cam.label[r], shown);
        for (vdialogItem *l : {cam.x_label[r], cam.y_label[r]})
            if (l)
                shown ? vdialogItemShow(l) : vdialogItemHide(l);
    }
}

// Puts the same picture on both boxes. A picture that was not found leaves the boxes as they are.
void show_pictures(vimage *picture) {
    CameraWizardInfo &cam = wizard();
    for (vbutton *b : {cam.no_fiducials_box, cam.locations_box})
        if (b && picture)
            vbuttonSetImage(b, picture);
}

enum class Pattern { Corners, Middles, All };

// The one place that brings rows, pictures and toggles into step. Both groups of rows are set in
// each case, so the result does not depend on the pattern shown before.
void apply_pattern(Pattern p) {
    CameraWizardInfo &cam = wizard();
    switch (p) {
    case Pattern::Corners:
        show_rows(kCornerRows, true);
        show_rows(kMiddleRows, false);
        show_pictures(cam.corner_picture);
        break;
    case Pattern::Middles:
        show_rows(kMiddleRows, true);
        show_rows(kCornerRows, false);
        show_pictures(cam.middle_picture);
        break;
    case Pattern::All:
        show_rows(kCornerRows, true);
        show_rows(kMiddleRows, true);
        show_pictures(cam.all_picture);
        break;
    }
    // Setting all three makes the toggles act as one choice. cam_check_fiducial_locations_page
    // reads them to know which rows must be complete.
    set_toggle(cam.corners, p == Pattern::Corners);
    set_toggle(cam.middles, p == Pattern::Middles);
    set_toggle(cam.all, p == Pattern::All);
}

// ---- the date ----

void show_date() {
    // The day's range is set before its value. With a range of 1 to 28 left from a February, a day
    // of 31 would otherwise be clamped to 28.
    CameraWizardInfo &cam = wizard();
    if (cam.day)
        vspinnerSetRange(cam.day, 1, cam_days_in_month(cam.date.year, cam.date.month));
    if (cam.day)
        vspinnerSetValue(cam.day, cam.date.day);
    if (cam.month)
        vspinnerSetValue(cam.month, cam.date.month);
    if (cam.year)
        vspinnerSetValue(cam.year, cam.date.year);
}

// The working date takes a date only when each of its fields is in range.
bool set_working_date(int year, int month, int day) {
    // The day is tested against 31 and not against the month, so 31 February passes here.
    // cam_date_changed then cuts it to the month through the spinner. A refused date leaves the
    // working date as it was.
    CameraWizardInfo &cam = wizard();
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1900 || year > 2047)
        return false;
    cam.date = {year, month, day};
    return true;
}

// ---- filling the pages ----

void cam_fill_pages(SensorInfo *s) {
    CameraWizardInfo &cam = wizard();
    // Without a record the items keep what they show. This happens when the existing-camera mode
    // is chosen before a file was loaded.
    if (!s)
        return;
    const std::pair<vtextitem *, const char *> idents[] = {
        {cam.manufacturer, s->CameraManufacturer},
        {cam.model, s->CameraModel},
        {cam.serial, s->LensSerialNr}};
    for (const auto &[item, text] : idents)
        if (item)
            vtextitemSetText(item, text ? text : "");
    // A date that cannot be converted, or whose year lies outside 1900 to 2047, is replaced by the
    // current time in the record itself. The identification check later builds on that value, so
    // the record and the spinners have to agree.
    int year = 0, month = 0, day = 0;
    if (!cam_local_date(s->CalibrationDate, &year, &month, &day) ||
        !set_working_date(year, month, day)) {
        s->CalibrationDate = static_cast<int64_t>(std::time(nullptr));
        if (cam_local_date(s->CalibrationDate, &year, &month, &day))
            set_working_date(year, month, day);
    }
    show_date();
    show_number(cam.focal, s->FocalLength);
    // The record gets its fiducial part here if it has none. The result is still tested below, and
    // without it the offsets and points show as empty items.
    if (!s->fiducial_info)
        df_fiducialinfo(&s->fiducial_info);
    FiducialInfo *f = s->fiducial_info;
    show_number(cam.pp_x, f ? f->PrinciplePointOffsetX : DBL_MAX);
    show_number(cam.pp_y, f ? f->PrinciplePointOffsetY : DBL_MAX);
    bool any_corner = false, any_middle = false;
    // A slot counts towards its group as soon as its point exists, even with an unset coordinate.
    // Slots 0 to 3 set any_corner and 4 to 7 any_middle, so points in slots 0 and 5 select the
    // pattern with all eight.
    for (int r = 0; r < KSS_FIDUCIAL_SLOTS; ++r) {
        const FiducialPoint *p = f ? f->points[r] : nullptr;
        show_number(cam.x[r], p ? p->OffsetX : DBL_MAX);
        show_number(cam.y[r], p ? p->OffsetY : DBL_MAX);
        if (p)
            (r < 4 ? any_corner : any_middle) = true;
    }
    // A record without points leaves the current pattern alone.
    if (any_corner && any_middle)
        apply_pattern(Pattern::All);
    else if (any_corner)
        apply_pattern(Pattern::Corners);
    else if (any_middle)
        apply_pattern(Pattern::Middles);
}

// The new camera is made once and kept until cam_free_records, so switching to an existing camera
// and back brings back what was typed.
SensorInfo *new_record() {
    CameraWizardInfo &cam = wizard();
    if (!cam.fresh)
        df_metric_camera_sensorinfo(&cam.fresh);
    return cam.fresh;
}

// ---- choosers ----

int cam_load_camera_file(g_chsr_info *, const char *name, void *, int) {
    CameraWizardInfo &cam = wizard();
    if (!name)
        return 0;
    // Both failures below return before the loaded record is touched, so a bad file leaves the
    // camera on show unchanged.
    DatasetHeader *header = nullptr;
    if (eg_dshdr(&header, name) != 0) {
        g_pop_warning(nullptr, "%s", KSS_error_text());
        return 0;
    }
    // The sensor record is part of the header, so it is copied before the header is released. Each
    // path after a successful read has to release the header.
    SensorInfo *sensor = header->rasterinfo.sensor_info;
    if (!sensor) {
        g_pop_warning(nullptr, "The file %s\n contains no camera information.", name);
        ef_dshdr(header);
        return 0;
    }
    // The previous copy is freed before the new one takes its place. cam.current may point to it
    // until it is set again a few lines below, so nothing in between may use cam.current.
    if (cam.loaded)
        ef_sensorinfo(cam.loaded);
    cam.loaded = nullptr;
    cp_sensorinfo(&cam.loaded, sensor);
    ef_dshdr(header);
    cam.current = cam.loaded;
    cam_fill_pages(cam.current);
    // The save name follows the loaded file, so Finish writes back to that file unless another
    // name is chosen. If the file exists, cam_finish asks first.
    g_chsr_set_fn(cam.save_chooser, name);
    return 1;
}

// Accepts absolute paths only. An accepted name is also stored as a preference, which
// cam_build_dialog uses as the first save name.
int cam_save_name_chosen(g_chsr_info *, const char *name, void *, int) {
    CameraWizardInfo &cam = wizard();
    if (name && KSM_path_is_abs(name)) {
        g_save_string_pref("cam_camera_file", name);
        g_item_set_enabled(cam.finish, true);
        return 1;
    }
    warn("The directory you have selected does not exist");
    return 0;
}

// ---- page checks ----

int cam_check_start_page() {
    CameraWizardInfo &cam = wizard();
    // There is no record in existing-camera mode until a file has been loaded. A new camera has
    // its record from the moment the mode is chosen.
    if (cam.current)
        return 0;
    warn("Please select a Camera file to use");
    return 1;
}

// Besides checking, this stores the working date in the record, so it has to run before the record
// is written. The old calibration time is passed along because cam_date_to_time keeps its time of
// day.
int cam_check_identification_page() {
    CameraWizardInfo &cam = wizard();
    SensorInfo *s = cam.current;
    int64_t t = 0;
    if (!s ||
        !cam_date_to_time(s->CalibrationDate, cam.date.year, cam.date.month, cam.date.day, &t)) {
        warn("The calibration date specified is invalid");
        return 1;
    }
    s->CalibrationDate = t;
    return 0;
}

// Tests the record and not the text on the page. A focal length reaches the record when its item
// is committed.
int cam_check_details_page() {
    CameraWizardInfo &cam = wizard();
    SensorInfo *s = cam.current;
    if (s && !unset(s->FocalLength) && s->FocalLength > 0)
        return 0;
    warn("Focal Length must be a value greater than 0");
    return 1;
}

// Both limits are included: 5000 passes and 5000.01 does not.
bool valid_offset(double v) {
    return !unset(v) && v <= 5000.0 && v >= -5000.0;
}

// Checks just the rows of the chosen pattern and stops at the first bad one: slots 0 to 3 for
// corners, 4 to 7 for middles, 0 to 7 for all. Points left in hidden rows are not looked at.
int cam_check_fiducial_locations_page() {
    CameraWizardInfo &cam = wizard();
    int first = 0, last = 0;
    if (cam.corners && vtoggleGetValue(cam.corners))
        first = 0, last = 3;
    else if (cam.middles && vtoggleGetValue(cam.middles))
        first = 4, last = 7;
    else if (cam.all && vtoggleGetValue(cam.all))
        first = 0, last = 7;
    const FiducialInfo *f = cam.current ? cam.current->fiducial_info : nullptr;
    for (int r = first; r <= last; ++r) {
        const FiducialPoint *p = f ? f->points[r] : nullptr;
        // A point is created when its first coordinate is committed, so a null point means that
        // neither value was entered. A missing record or fiducial part ends up here as well.
        if (!p) {
            warn("The fiducial point at the %s is not complete. Please fill in both the X and Y "
                 "offset values.",
                 kRows[r].name);
            return 1;
        }
        if (!valid_offset(p->OffsetX)) {
            warn("The fiducial point at the %s does not have a valid X value. Please complete the "
                 "X field.",
                 kRows[r].name);
            return 1;
        }
        if (!valid_offset(p->OffsetY)) {
            warn("The fiducial point at the %s does not have a valid Y value. Please complete the "
                 "Y field.",
                 kRows[r].name);
            return 1;
        }
    }
    // With the points complete and a save name already known, Finish is enabled here. Without a
    // name it stays off until cam_save_name_chosen accepts one.
    const char *fn = g_chsr_get_fn(cam.save_chooser);
    if (fn && *fn)
        g_item_set_enabled(cam.finish, true);
    return 0;
}

// ---- commands ----

void show_page(int index) {
    // The index counts from 0. Back is off on page 0 and Next on page 5. Page checks are not run
    // here, so callers do that first.
    CameraWizardInfo &cam = wizard();
    if (cam.notebook && index >= 0 && index < kPages && cam.pages[index])
        vnotebookSetCurrentPage(cam.notebook, cam.pages[index]);
    g_item_set_enabled(cam.back, index != 0);
    g_item_set_enabled(cam.next, index != kPages - 1);
}

// A tab clicked keeps Back and Next as the page needs them.
void notebook_changed(vdialogItem *, vevent *, int code) {
    CameraWizardInfo &cam = wizard();
    if (code != vnotifyPAGE || !cam.notebook)
        return;
    const int index = vnotebookGetCurrentIndex(cam.notebook);
    g_item_set_enabled(cam.back, index != 0);
    g_item_set_enabled(cam.next, index != kPages - 1);
}

// Takes 1 for Next and -1 for Back; going back runs no check.
void cam_turn_page(int direction) {
    CameraWizardInfo &cam = wizard();
    if (!cam.notebook)
        return;
    // Pages count from 1 here. On the third page p is 3, so Next gives t = 4, runs checks[2] for
    // the page being left and shows index 3. A target below 1 or beyond the last page is ignored.
    const int p = vnotebookGetCurrentIndex(cam.notebook) + 1;
    const int n = vnotebookGetPageCount(cam.notebook);
    const int t = p + direction;
    if (t < 1 || t > n)
        return;
    if (direction == 1 && p <= kPages && cam.checks[p - 1] && cam.checks[p - 1]() != 0)
        return;
    show_page(t - 1);
}

// Frees both owned records. cam.current points to one of them, so it is cleared with them, and
// camera_wizard_current then gives null.
void cam_free_records() {
    CameraWizardInfo &cam = wizard();
    if (cam.loaded)
        ef_sensorinfo(cam.loaded);
    if (cam.fresh)
        ef_sensorinfo(cam.fresh);
    cam.loaded = cam.fresh = cam.current = nullptr;
}

// Called directly by cam_finish or as the answer to its overwrite question; an answer other than 1
// writes nothing.
void write_camera(int answer, void *) {
    CameraWizardInfo &cam = wizard();
    if (answer != 1)
        return;
    const char *fn = g_chsr_get_fn(cam.save_chooser);
    if (!fn || !*fn) {
        warn("No camera file specified.");
        return;
    }
    // A failed write returns with the dialog open and the records intact, so the user can pick
    // another name and try again. The records are freed only after a successful write.
    if (ep_cam_file(cam.current, fn) != 0) {
        g_pop_warning(nullptr, "%s", KSS_error_text());
        return;
    }
    g_vdialog_close(cam.dialog);
    cam_free_records();
}

// The checks run again because a click on a tab changes the page without them. The start page is
// left out: a missing record is already refused by the identification check.
void cam_finish() {
    CameraWizardInfo &cam = wizard();
    // What page 2 shows is the date written, and nothing is written that a page would refuse.
    const int guarded[] = {1, 2, 4};
    // The first page that refuses is brought to the front, after its check has shown the warning.
    // Indices 3 and 5 have no check.
    for (int page : guarded)
        if (cam.checks[page] && cam.checks[page]() != 0) {
            show_page(page);
            return;
        }
    const char *fn = g_chsr_get_fn(cam.save_chooser);
    if (fn && *fn && fileexists(fn))
        g_getyn(cam.dialog, "Camera file already exists. Do you wish to overwrite?", &write_camera,
                nullptr);
    else
        write_camera(1, nullptr);
}

// The selectors are the numbers in the command table of cam_build_dialog: 0 help, 1 back, 2 next,
// 3 finish, 4 cancel. Cancel closes the dialog and drops both records without writing.
int cam_command(vcommand *command, vobject *) {
    CameraWizardInfo &cam = wizard();
    switch (vcommandGetSelector(command)) {
    case 0:
        g_ksm_help(nullptr, "CAMERA_WIZARD");
        break;
    case 1:
        cam_turn_page(-1);
        break;
    case 2:
        cam_turn_page(1);
        break;
    case 3:
        cam_finish();
        break;
    case 4:
        g_vdialog_close(cam.dialog);
        cam_free_records();
        break;
    default:
        break;
    }
    return 1;
}

// ---- item notifications ----

void select_edit_mode() {
    // The save name becomes the one in the load chooser, or is cleared when there is none.
    // cam.current becomes null if no file was loaded, and the start page then refuses to go on.
    CameraWizardInfo &cam = wizard();
    const char *fn = g_chsr_get_fn(cam.load_chooser);
    g_chsr_set_fn(cam.save_chooser, fn && *fn ? fn : nullptr);
    set_toggle(cam.edit_existing, true);
    set_toggle(cam.create_new, false);
    cam.current = cam.loaded;
    cam_fill_pages(cam.current);
}

// Proposes "untitled.cam" in the sensor type directory. If the directory or the path cannot be
// had, the save chooser keeps its name, but the new record is still shown.
void select_create_mode() {
    CameraWizardInfo &cam = wizard();
    char dir[KSM_INSTALL_PATH_SIZE + 1] = {};
    char *name = nullptr;
    if (KSM_get_sensortype_dir(dir) == 0 && dir[0] &&
        KSM_build_filepath(&name, dir, "untitled.cam", nullptr) == 0 && name)
        g_chsr_set_fn(cam.save_chooser, name);
    // Runs on each path; name is still null when no path was built.
    safe_free(name);
    set_toggle(cam.create_new, true);
    set_toggle(cam.edit_existing, false);
    cam.current = new_record();
    cam_fill_pages(cam.current);
}

void cam_mode_changed(vdialogItem *item, vevent *, int) {
    CameraWizardInfo &cam = wizard();
    auto *t = dynamic_cast<vtoggle *>(item);
    if (!t)
        return;
    const bool on = vtoggleGetValue(t) != 0;
    vdialogItem *load_items[] = {cam.load_text, cam.load_button, cam.load_label};
    if (t == cam.edit_existing) {
        if (on)
            for (vdialogItem *i : load_items)
                g_item_set_shown(i, true);
        select_edit_mode();
    } else if (t == cam.create_new) {
        if (on)
            for (vdialogItem *i : load_items)
                g_item_set_shown(i, false);
        select_create_mode();
    }
}

// The member owns its string, so the old one is freed before the copy takes its place. The text
// must not be the member itself, since it would be freed before it is copied.
void replace_string(char **member, const char *text) {
    safe_free(*member);
    *member = strsave(text);
}

// Takes the text from notifications other than the commit, the opposite of cam_number_committed,
// where a half-typed number must not reach the record.
void cam_ident_text_changed(vdialogItem *item, vevent *, int code) {
    CameraWizardInfo &cam = wizard();
    SensorInfo *s = cam.current;
    if (code == vnotifyCOMMIT || !s)
        return;
    const char *text = vtextitemGetText(static_cast<vtextitem *>(item));
    if (!text || !*text)
        return;
    if (item == cam.model)
        replace_string(&s->CameraModel, text);
    else if (item == cam.manufacturer)
        replace_string(&s->CameraManufacturer, text);
    else if (item == cam.serial)
        replace_string(&s->LensSerialNr, text);
}

// One handler serves the focal length, the principal point offsets and the sixteen fiducial
// coordinates. It tells them apart by comparing the item with the stored pointers.
void cam_number_committed(vdialogItem *item, vevent *, int code) {
    CameraWizardInfo &cam = wizard();
    SensorInfo *s = cam.current;
    if (code != vnotifyCOMMIT || !s)
        return;
    auto *t = static_cast<vtextitem *>(item);
    double v = 0;
    const bool number = read_number(t, &v);
    // Text that is no number is replaced by the record's focal length, or emptied when that is
    // unset. The other items leave the record alone in that case.
    if (t == cam.focal) {
        if (number)
            s->FocalLength = v;
        else if (!unset(s->FocalLength))
            g_set_as_float(t, s->FocalLength, 10);
        else
            vtextitemSetText(t, "");
        return;
    }
    if (!number)
        return;
    if (!s->fiducial_info)
        df_fiducialinfo(&s->fiducial_info);
    FiducialInfo *f = s->fiducial_info;
    if (!f)
        return;
    if (t == cam.pp_x) {
        f->PrinciplePointOffsetX = v;
        return;
    }
    if (t == cam.pp_y) {
        f->PrinciplePointOffsetY = v;
        return;
    }
    for (int r = 0; r < KSS_FIDUCIAL_SLOTS; ++r) {
        if (t != cam.x[r] && t != cam.y[r])
            continue;
        // The point is made on the first coordinate committed for its slot. From then on
        // cam_fill_pages counts the slot as present and the locations check tests its two values
        // separately.
        if (!f->points[r])
            df_fiducialpoint(&f->points[r]);
        if (FiducialPoint *p = f->points[r])
            (t == cam.x[r] ? p->OffsetX : p->OffsetY) = v;
        return;
    }
}

void cam_date_changed(vdialogItem *item, vevent *, int) {
    CameraWizardInfo &cam = wizard();
    auto *s = dynamic_cast<vspinner *>(item);
    if (!s)
        return;
    // The change is made on a copy and taken over only if set_working_date accepts it. With 31
    // March 2023 shown, setting the month to 2 gives 31 February. The range becomes 1 to 28, the
    // spinner clamps to 28, and 28 is read back into the date.
    WorkingDate d = cam.date;
    const int v = vspinnerGetValue(s);
    if (s == cam.day)
        d.day = v;
    else if (s == cam.month)
        d.month = v;
    else if (s == cam.year)
        d.year = v;
    set_working_date(d.year, d.month, d.day);
    if (cam.day) {
        // A day beyond a shortened month is clamped by the spinner: the date used is the one
        // shown.
        vspinnerSetRange(cam.day, 1, cam_days_in_month(cam.date.year, cam.date.month));
        vspinnerSetValue(cam.day, cam.date.day);
        cam.date.day = vspinnerGetValue(cam.day);
    }
}

void cam_pattern_changed(vdialogItem *item, vevent *, int) {
    CameraWizardInfo &cam = wizard();
    auto *t = dynamic_cast<vtoggle *>(item);
    // A toggle going off is ignored, because the one going on sets the whole pattern, including
    // the other two toggles.
    if (!t || !vtoggleGetValue(t))
        return;
    if (t == cam.corners)
        apply_pattern(Pattern::Corners);
    else if (t == cam.middles)
        apply_pattern(Pattern::Middles);
    else if (t == cam.all)
        apply_pattern(Pattern::All);
}

// ---- building ----

bool cam_build_dialog() {
    vdialog *d = g_dialog_plus("camera_wizard", __FILE__, __LINE__);
    if (!d) {
        g_pop_warning(nullptr, "%s", "Unable to load the camera wizard dialog\n");
        return false;
    }
    // From here on wizard() and find() work, so nothing above may use them.
    CameraWizardInfo &cam = *CameraWizardInfo::adopt(d);
    // The static table holds the addresses of these names, so they must be static too.
    static vname help = vnameInternGlobal("cam_help"), back = vnameInternGlobal("cam_back"),
                 next = vnameInternGlobal("cam_next"), finish = vnameInternGlobal("cam_finish"),
                 cancel = vnameInternGlobal("cam_cancel");
    constexpr int command = vkeyCOMMAND;
    static const g_command_entry table[] = {{&help, 0, vkeyStroke('h', command)},
                                            {&back, 1, vkeyStroke('b', command)},
                                            {&next, 2, vkeyStroke('n', command)},
                                            {&finish, 3, vkeyStroke('f', command)},
                                            {&cancel, 4, 0},
                                            {nullptr, 0, 0}};
    g_create_dialog_command_space(cam.dialog, table, &cam_command);
    cam.notebook = find_as<vnotebook>("cam_notebook");
    // Without the notebook no page can be shown, so building stops. Other missing items stay null
    // and are skipped where they are used.
    if (!cam.notebook) {
        g_pop_warning(nullptr, "%s", "Unable to load the camera wizard notebook\n");
        return false;
    }
    vdialogItemSetNotify(cam.notebook, &notebook_changed);
    cam.back = find_as<vbutton>("cam_back");
    cam.next = find_as<vbutton>("cam_next");
    cam.cancel = find_as<vbutton>("cam_cancel");
    cam.finish = find_as<vbutton>("cam_finish");
    g_item_set_enabled(cam.finish, false);
    g_item_set_enabled(cam.back, false);
    g_item_set_enabled(cam.next, true);
    // The order is the page order. The checks below line up with it by index: the fiducial setup
    // and finish pages have none.
    const char *page_names[kPages] = {
        "cam_start",          "cam_identification",       "cam_details",
        "cam_fiducial_setup", "fiducial_point_locations", "cam_finish_page"};
    const PageCheck checks[kPages] = {&cam_check_start_page,
                                      &cam_check_identification_page,
                                      &cam_check_details_page,
                                      nullptr,
                                      &cam_check_fiducial_locations_page,
                                      nullptr};
    for (int i = 0; i < kPages; ++i) {
        cam.pages[i] = find_as<vnotebookPage>(page_names[i]);
        cam.checks[i] = checks[i];
    }
    cam.create_new = find_as<vtoggle>("cam_create_new");
    cam.edit_existing = find_as<vtoggle>("cam_edit_existing");
    for (vtoggle *t : {cam.create_new, cam.edit_existing})
        if (t)
            vdialogItemSetNotify(t, &cam_mode_changed);
    cam.load_text = find_as<vtextitem>("cam_file_text");
    cam.load_button = find_as<vbutton>("cam_file_chsr");
    cam.load_label = find("cam_file_label");
    // If the dialog comes up with the new-camera toggle on, the load items are hidden at once, as
    // cam_mode_changed does later.
    if (cam.create_new && vtoggleGetValue(cam.create_new))
        for (vdialogItem *i : {static_cast<vdialogItem *>(cam.load_text),
                               static_cast<vdialogItem *>(cam.load_button), cam.load_label})
            g_item_set_shown(i, false);
    cam.manufacturer = find_as<vtextitem>("cam_manufacturer");
    cam.model = find_as<vtextitem>("cam_model");
    cam.serial = find_as<vtextitem>("cam_serial_no");
    for (vtextitem *t : {cam.manufacturer, cam.model, cam.serial})
        if (t)
            vdialogItemSetNotify(t, &cam_ident_text_changed);
    cam.focal = find_as<vtextitem>("cam_focal_length");
    cam.pp_x = find_as<vtextitem>("cam_pp_xoffset");
    cam.pp_y = find_as<vtextitem>("cam_pp_yoffset");
    for (vtextitem *t : {cam.focal, cam.pp_x, cam.pp_y})
        if (t)
            vdialogItemSetNotify(t, &cam_number_committed);
    cam.day = find_as<vspinner>("cam_day");
    cam.month = find_as<vspinner>("cam_month");
    cam.year = find_as<vspinner>("cam_year");
    // The day may go to 31 until a date is shown; show_date and cam_date_changed then narrow it to
    // the month.
    if (cam.day)
        vspinnerSetRange(cam.day, 1, 31);
    if (cam.month)
        vspinnerSetRange(cam.month, 1, 12);
    if (cam.year)
        vspinnerSetRange(cam.year, 1900, 2047);
    for (vspinner *s : {cam.day, cam.month, cam.year})
        if (s)
            vdialogItemSetNotify(s, &cam_date_changed);
    cam.corners = find_as<vtoggle>("cam_4_corner_fiducials");
    cam.middles = find_as<vtoggle>("cam_4_middle_fiducials");
    cam.all = find_as<vtoggle>("cam_8_fiducials");
    for (vtoggle *t : {cam.corners, cam.middles, cam.all})
        if (t)
            vdialogItemSetNotify(t, &cam_pattern_changed);
    cam.no_fiducials_box = find_as<vbutton>("no_fiducials_box");
    cam.locations_box = find_as<vbutton>("fiducials_location_box");
    for (int r = 0; r < KSS_FIDUCIAL_SLOTS; ++r) {
        const std::string k = kRows[r].key;
        cam.x[r] = find_as<vtextitem>((k + "_x").c_str());
        cam.y[r] = find_as<vtextitem>((k + "_y").c_str());
        cam.label[r] = find((k + "_label").c_str());
        cam.x_label[r] = find((k + "_x_label").c_str());
        cam.y_label[r] = find((k + "_y_label").c_str());
        for (vtextitem *t : {cam.x[r], cam.y[r]})
            if (t)
                vdialogItemSetNotify(t, &cam_number_committed);
    }
    cam.load_chooser = g_chsr_create_info(18, "Load an existing camera file or dataset", nullptr,
                                          &cam_load_camera_file, nullptr);
    if (cam.load_chooser) {
        g_chsr_set_current_extent(cam.load_chooser, ".cam", "Kestrum Camera file ");
        g_chsr_set_gui(cam.load_chooser, cam.load_text, cam.load_button);
    }
    vresource *images = g_dictionary_plus("camera_wizard_images", __FILE__, __LINE__);
    cam.corner_picture = g_image_plus(images, "4_corner_fiducials", __FILE__, __LINE__);
    cam.middle_picture = g_image_plus(images, "4_middle_fiducials", __FILE__, __LINE__);
    cam.all_picture = g_image_plus(images, "8_fiducials", __FILE__, __LINE__);
    // The last accepted save name, or null if there is none yet.
    char *saved = g_load_string_pref("cam_camera_file", nullptr);
    cam.save_chooser =
        g_chsr_create_info(13, "Save camera file", saved, &cam_save_name_chosen, nullptr);
    safe_free(saved);
    if (cam.save_chooser) {
        g_chsr_set_current_extent(cam.save_chooser, ".cam", "Kestrum Camera file ");
        g_chsr_set_gui(cam.save_chooser, find_as<vtextitem>("cam_save_file_text"),
                       find_as<vbutton>("cam_save_file_chsr"));
    }
    cam.date = WorkingDate{};
    cam.date_made = true;
    cam.built = true;
    return true;
}

} // namespace

// Splits a time into local calendar fields, with the full year and the month from 1. The three
// results are left unset when the conversion fails.
bool cam_local_date(int64_t time, int *year, int *month, int *day) {
    const time_t t = static_cast<time_t>(time);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return false;
    *year = tm.tm_year + 1900;
    *month = tm.tm_mon + 1;
    *day = tm.tm_mday;
    return true;
}

// Replaces the date in a previous time and keeps its local time of day. The day has to fit the
// month, because mktime would carry 31 February over into March instead of refusing it.
bool cam_date_to_time(int64_t previous, int year, int month, int day, int64_t *out) {
    const time_t p = static_cast<time_t>(previous);
    std::tm tm{};
    if (!localtime_r(&p, &tm))
        return false;
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    // The test also catches the -1 that mktime returns on failure. The limit of 2147483647 seconds
    // falls in January 2038, so the spinners can show years, such as 1960 or 2040, that are
    // refused here.
    const time_t t = mktime(&tm);
    // The time value of the format is a signed 32-bit count of seconds since 1970.
    if (t < 0 || t > static_cast<time_t>(INT32_MAX))
        return false;
    *out = static_cast<int64_t>(t);
    return true;
}

// Century years are leap years only when divisible by 400: February has 29 days in 2000 and 2024,
// but 28 in 1900. A month outside 1 to 12 gives 31.
int cam_days_in_month(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 31;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Null until the dialog is completely built; camera_wizard_cb takes that as the sign to build it.
vdialog *camera_wizard_dialog() {
    CameraWizardInfo *c = CameraWizardInfo::the();
    return c && c->built ? c->dialog : nullptr;
}

// The record stays the wizard's. The pointer holds until another file is loaded or the records are
// freed, so callers should not keep it.
SensorInfo *camera_wizard_current() {
    CameraWizardInfo *c = CameraWizardInfo::the();
    return c ? c->current : nullptr;
}

// Builds the dialog on first use and reuses it afterwards. The records were freed at the last
// close by Finish or Cancel, so a record is obtained again on opening.
void camera_wizard_cb(vobject *) {
    if (!camera_wizard_dialog() && !cam_build_dialog())
        return;
    CameraWizardInfo &cam = wizard();
    vwindowSetTitle(cam.dialog, "Camera details wizard");
    show_page(0);
    // In existing-camera mode the file named in the load chooser is read again. Without a name the
    // wizard opens with the record it has, which may be none.
    if (!cam.create_new || !vtoggleGetValue(cam.create_new)) {
        const char *fn = g_chsr_get_fn(cam.load_chooser);
        if (fn && *fn) {
            const std::string name = fn;
            cam_load_camera_file(cam.load_chooser, name.c_str(), nullptr, 0);
        }
    } else {
        cam.current = new_record();
    }
    cam_fill_pages(cam.current);
    // Comes after the fill, so the wizard opens with the corner pattern whatever points the record
    // has.
    apply_pattern(Pattern::Corners);
    // Finish starts disabled on each opening, even if a save name is known. Passing the locations
    // page or choosing a save name enables it.
    g_item_set_enabled(cam.finish, false);
    g_show_raised(cam.dialog);
}
