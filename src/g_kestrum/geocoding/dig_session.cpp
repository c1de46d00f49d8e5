/*
 * Runs the digitizer setup dialog, where the person picks type, configuration and session files,
 * enters three control points, chooses the map's coordinate space and opens the line.
 * dig_session_open builds the dialog when there is none and loads a default session; notifications
 * and choosers then call the dig_session functions, which change the state of dig_state and the
 * items together. read_points copies the texts into the points, and show_session goes the other
 * way. A change of space is made in target first, and apply_target converts the points before the
 * session takes it over. release frees all of this on quit or when the window is closed.
 */
#include "dig_session.h"

#include "dig_serial.h"

#include "kestrum/coords/conversion.h"
#include "kestrum/coords/coord_strings.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/digitizer.h"
#include "kestrum/records/warp_control.h"
#include "kestrum/util/install_dirs.h"
#include "ksmguig/choosers.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"
#include "rovuzu/rovuzu.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <string>
#include <vector>

namespace {

// Items of the three control points: toggle, tablet X and Y, map X and Y.
const char *const point_items[3][5] = {
    {"top_left", "tl_x_text", "tl_y_text", "map_x_coord_text", "x_max_text"},
    {"bottom_right", "br_x_text", "br_y_text", "map_y_coord_text", "x_min_text"},
    {"r_button", "compose_button", "g_button", "ps_button", "ht_button"}};

// The dialog's object, kept by the dialog while the session lasts: its four file choosers.
struct SessionDialog : g_single_dialog<SessionDialog> {
    using g_single_dialog::g_single_dialog;
    // In order: type, configuration, session and save-as. An entry is null when its chooser could
    // not be made.
    g_chsr_info *choosers[4] = {};
};

// The space the session is to change to. The setters change this copy, so the session's own space
// still describes the points while they are converted.
CoordSpace target{};

vdialogItem *item(const char *name) {
    vdialog *dialog = SessionDialog::the_dialog();
    return dialog ? g_item_recurse_plus(dialog, name, __FILE__, __LINE__) : nullptr;
}
vtextitem *text_item(const char *name) {
    return dynamic_cast<vtextitem *>(item(name));
}
std::string text_of(const char *name) {
    vtextitem *t = text_item(name);
    const char *s = t ? vtextitemGetText(t) : nullptr;
    return s ? s : "";
}
void show_text(const char *name, const char *text) {
    if (vtextitem *t = text_item(name))
        g_position_text(t, text ? text : "");
}
vtoggle *toggle(int point) {
    return dynamic_cast<vtoggle *>(item(point_items[point][0]));
}

// Null without a session or its warp control. space and point pass that null on, so their callers
// have one test to make.
WarpControl *warp() {
    DigitizerState &s = dig_state();
    return s.session ? s.session->warp_control : nullptr;
}
CoordSpace *space() {
    WarpControl *w = warp();
    return w ? &w->CoordinateSpace : nullptr;
}
// The index must not be negative. The result points into the array that three_points may
// reallocate, so it must not be held across that call.
ControlPoint *point(int i) {
    WarpControl *w = warp();
    return w && i < w->NrControlPoints ? &w->ControlPoints[i] : nullptr;
}

void set_string(char **member, const char *value) {
    // The old string is freed before the new one is copied, so value must not be the member's own
    // string.
    safe_free(*member);
    *member = value ? strsave(value) : nullptr;
}

// A number in the given format without the blanks it pads with: the items' values are shown
// with "%-12.3f", a live tablet reading with all the digits of "%5lf".
std::string plain(double v, bool reading = false) {
    // The largest double has 309 digits before the point, so 400 bytes hold either format.
    char buffer[400];
    if (reading)
        std::snprintf(buffer, sizeof buffer, "%5lf", v);
    else
        std::snprintf(buffer, sizeof buffer, "%-12.3f", v);
    // 12.5 is printed as "12.500" and six blanks and returned as "12.500"; as a reading it becomes
    // "12.500000".
    std::string t = buffer;
    std::string out;
    for (char c : t)
        if (!isspace(static_cast<unsigned char>(c)))
            out += c;
    return out;
}

// The map coordinate of a point in its display form: map X and map Y.
void map_texts(const ControlPoint &p, std::string *x, std::string *y) {
    const CoordSpace *cs = space();
    // Without a session the coordinates are shown as plain numbers.
    const int type = cs ? cs->coordinate_type : CoordSys_RAW;
    Dscoord c{p.ToX, p.ToY, 0};
    if (type == CoordSys_EN || type == CoordSys_LL) {
        char *a = nullptr, *b = nullptr;
        if (type == CoordSys_EN) {
            KSS_coords_to_en_strings(&a, &b, &c, nullptr, cs);
            *x = a ? a : "";
            *y = b ? b : "";
        } else {
            // This call gives the latitude first, the reverse of the easting and northing above,
            // so the strings change places: x is the longitude.
            KSS_coords_to_ll_strings(&a, &b, &c, nullptr, cs);
            *y = a ? a : ""; // latitude
            *x = b ? b : "";
        }
        safe_free(a);
        safe_free(b);
        return;
    }
    *x = plain(p.ToX);
    *y = plain(p.ToY);
}

void show_map_items(int i) {
    const ControlPoint *p = point(i);
    if (!p)
        return;
    std::string x, y;
    map_texts(*p, &x, &y);
    show_text(point_items[i][3], x.c_str());
    show_text(point_items[i][4], y.c_str());
}

void show_space() {
    const CoordSpace *cs = space();
    // A type of 0 means none was set and is shown as CoordSys_EN.
    const int type = cs && cs->coordinate_type ? cs->coordinate_type : CoordSys_EN;
    // The menu counts from 0 and the types from 1; menu_notify and save_session add the 1 back.
    if (auto *m = dynamic_cast<voptionmenu *>(item("coordsystype")))
        voptionmenuSetSelection(m, type - 1);
    // Raw coordinates have no datum or projection, so their buttons are hidden. The texts matter
    // beyond display: save_session reads both back into the session.
    const bool raw = type == CoordSys_RAW;
    for (const char *b : {"datum", "projection"})
        if (vdialogItem *i = item(b))
            raw ? vdialogItemHide(i) : vdialogItemShow(i);
    if (raw) {
        show_text("datum_text", "RAW");
        show_text("projection_text", "RAW");
        return;
    }
    if (cs && cs->datum)
        show_text("datum_text", cs->datum);
    if (cs && cs->projection)
        show_text("projection_text", cs->projection);
}

void show_session() {
    show_space();
    for (int i = 0; i < 3; ++i) {
        const ControlPoint *p = point(i);
        // A session may lack a point; its items are then left as they are.
        if (!p)
            continue;
        show_text(point_items[i][1], plain(p->CellX).c_str());
        show_text(point_items[i][2], plain(p->CellY).c_str());
        show_map_items(i);
    }
}

// The map coordinate typed into a point's items; false when a latitude/longitude text fails.
bool read_map(int i, ControlPoint *p, int component) {
    // component 0 takes only X, 1 only Y and 2 both. A commit in one item must not touch the other
    // coordinate, whose text is rounded: 1234.56789 is shown as 1234.568, and reading that back
    // would lose the rest.
    const CoordSpace *cs = space();
    const int type = cs ? cs->coordinate_type : CoordSys_RAW;
    const std::string x = text_of(point_items[i][3]), y = text_of(point_items[i][4]);
    // Text without a number gives 0 here, as atof does, and is not an error.
    if (type != CoordSys_LL) {
        if (component != 1)
            p->ToX = atof(x.c_str());
        if (component != 0)
            p->ToY = atof(y.c_str());
        return true;
    }
    Dscoord c{};
    // A latitude and longitude are parsed as a pair, so both texts must be valid even when one is
    // wanted. On failure the point is unchanged.
    if (KSS_ll_strings_to_coords(y.c_str(), x.c_str(), &c, nullptr, cs, 1) != 0)
        return false;
    if (component != 1)
        p->ToX = c.x;
    if (component != 0)
        p->ToY = c.y;
    return true;
}

// Makes the points agree with what the items show, including tablet readings, which go only to the
// items when they arrive. A map text that cannot be parsed leaves that point's map coordinate as
// it was.
void read_points() {
    for (int i = 0; i < 3; ++i)
        if (ControlPoint *p = point(i)) {
            p->CellX = atof(text_of(point_items[i][1]).c_str());
            p->CellY = atof(text_of(point_items[i][2]).c_str());
            read_map(i, p, 2);
        }
}

// The point list made three long; new points are zero.
void three_points() {
    WarpControl *w = warp();
    if (!w || w->NrControlPoints >= 3)
        return;
    auto *points = static_cast<ControlPoint *>(
        realloc_array_or_die(w->ControlPoints, 3, sizeof(ControlPoint)));
    // Only the added points are zeroed: with one point present, numbers 1 and 2 are cleared and
    // number 0 keeps its values.
    for (int i = w->NrControlPoints; i < 3; ++i)
        points[i] = ControlPoint{};
    w->ControlPoints = points;
    w->NrControlPoints = 3;
}

// Converts the control points from the session's space into the target space.
void convert_points() {
    CoordSpace *cs = space();
    WarpControl *w = warp();
    if (!cs || !w)
        return;
    // Raw coordinates have no place on the map, so nothing can be converted to or from them, and
    // the map side of each point starts again from 0.
    if (cs->coordinate_type == CoordSys_RAW || target.coordinate_type == CoordSys_RAW) {
        for (int i = 0; i < w->NrControlPoints; ++i)
            w->ControlPoints[i].ToX = w->ControlPoints[i].ToY = 0;
        return;
    }
    // With no known old space, or the same one, the numbers stay as they are.
    if (!cs->datum || !cs->projection || coordspaces_equal(cs, &target))
        return;
    if (check_2_regs(cs, &target, 0) != 0) {
        dig_warning("The new TO map projection/datum to be used for the digitizer control points "
                    "is not compatible with the old TO map projection/datum for digitizer "
                    "control points. The existing digitizer control points could not be "
                    "converted, and have been left as-is.  They are likely to be wrong, so you "
                    "should consider deleting all of the existing digitizer control points.");
        return;
    }
    for (int i = 0; i < w->NrControlPoints; ++i) {
        ControlPoint &p = w->ControlPoints[i];
        // 0, 0 stands for a point not yet entered. Converting it could give coordinates that look
        // as if someone had typed them.
        if (p.ToX == 0 && p.ToY == 0)
            continue;
        Dscoord in{p.ToX, p.ToY, 0}, out{};
        if (cvt_any_coord_to_coord(cs, &in, &target, &out) != 0) {
            std::string text = std::string("Could not convert coordinate\n") + KSS_error_text();
            dig_warning(text.c_str());
            return;
        }
        p.ToX = out.x;
        p.ToY = out.y;
    }
}

// The target space, changed by the caller, applied to the points and the session.
void apply_target() {
    CoordSpace *cs = space();
    if (!cs)
        return;
    // Must run while the session still holds the old space, which is the source of the conversion.
    // Only then is the new space copied in, and the items are shown after that because their
    // format follows the session's type.
    convert_points();
    cs->coordinate_type = target.coordinate_type;
    set_string(&cs->datum, target.datum);
    set_string(&cs->projection, target.projection);
    show_space();
    for (int i = 0; i < 3; ++i)
        show_map_items(i);
    // The map sides of the points have changed, so a transform made from them is out of date.
    dig_update_transform();
}

// Brings target in line with the session's space, so that a later change of one setting keeps the
// other two. Without a space it stays empty.
void copy_target() {
    ef_coordspace_contents(&target);
    target = CoordSpace{};
    if (const CoordSpace *cs = space())
        cp_coordspace_noalloc(&target, cs);
}

// An absolute path of a file named by a session, with its extension forced.
bool session_file(const char *named, const char *ext, std::string *out) {
    // The three strings are freed on success and failure alike; out is written only on success.
    char *forced = KSM_replace_ext(named, ext);
    char *dir = forced ? KSM_get_dirname(forced) : nullptr;
    char *abs = nullptr;
    const bool ok = forced && KSM_build_abs_fspec(&abs, dir, forced) == 0 && abs;
    if (ok)
        *out = abs;
    safe_free(forced);
    safe_free(dir);
    safe_free(abs);
    if (!ok)
        dig_warning(KSS_error_text());
    return ok;
}

bool read_type(const std::string &path) {
    DigitizerState &s = dig_state();
    // Reads into the present record if there is one, otherwise has one made.
    const int rc = s.type ? eg_digtypeinfo_noalloc(s.type, path.c_str())
                          : eg_digtypeinfo(&s.type, path.c_str());
    if (rc != 0) {
        dig_warning(KSS_error_text());
        return false;
    }
    // Recorded only after a successful read, because dig_session_read_type skips a file whose path
    // is already here.
    s.type_path = path;
    show_text("type_file_text", path.c_str());
    // An open line decodes with the format built from the old type, so the format is rebuilt at
    // once.
    if (s.port_open)
        dig_recheck_type_file();
    return true;
}

bool read_config(const std::string &path) {
    DigitizerState &s = dig_state();
    const int rc = s.config ? eg_digconfiginfo_noalloc(s.config, path.c_str())
                            : eg_digconfiginfo(&s.config, path.c_str());
    if (rc != 0) {
        dig_warning(KSS_error_text());
        return false;
    }
    s.config_path = path;
    show_text("config_file_text", path.c_str());
    // New settings take effect only when the port is opened again. The file counts as read even if
    // that fails; the person has been warned by then.
    if (s.port_open)
        dig_reopen_serial_port();
    return true;
}

// Needs s.session, which build provides, and returns false after a warning when a file cannot be
// read.
bool load(const char *path) {
    DigitizerState &s = dig_state();
    if (eg_digsessioninfo_noalloc(s.session, path) != 0) {
        dig_warning(KSS_error_text());
        return false;
    }
    // A session file need not contain a warp control, but the points and the space live in it.
    if (!s.session->warp_control)
        ea_warp_control(&s.session->warp_control);
    s.session_path = path;
    copy_target();
    // Comes before show_session, so that each of the three rows of items has a point to show.
    three_points();
    std::string abs;
    // A session that names no type file keeps the type already read; one that names a file must
    // have it readable. The configuration below follows the same rule.
    if (s.session->TypeFile && s.session->TypeFile[0] &&
        (!session_file(s.session->TypeFile, "dtp", &abs) || !read_type(abs)))
        return false;
    if (s.session->ConfigFile && s.session->ConfigFile[0] &&
        (!session_file(s.session->ConfigFile, "dcf", &abs) || !read_config(abs)))
        return false;
    show_session();
    return true;
}

void deselect_all() {
    DigitizerState &s = dig_state();
    s.selected_point = -1;
    for (int i = 0; i < 3; ++i)
        if (vtoggle *t = toggle(i))
            vtoggleSetValue(t, 0);
}

// Does nothing when the line is already open, so selecting a point and the go command can both
// call it.
bool open_line() {
    DigitizerState &s = dig_state();
    if (s.port_open)
        return true;
    if (!dig_prepare_serial_port())
        return false;
    dig_start_watch();
    return true;
}

void save_session() {
    DigitizerState &s = dig_state();
    char *name = KSM_get_filename(s.session_path.c_str());
    safe_free(s.session->Name);
    s.session->Name = name ? name : strsave("");
    // An empty path is stored as null, so the session names no file.
    set_string(&s.session->ConfigFile, s.config_path.empty() ? nullptr : s.config_path.c_str());
    set_string(&s.session->TypeFile, s.type_path.empty() ? nullptr : s.type_path.c_str());
    // The space is taken from the items as they are shown.
    if (CoordSpace *cs = space()) {
        set_string(&cs->datum, text_of("datum_text").c_str());
        set_string(&cs->projection, text_of("projection_text").c_str());
        if (auto *m = dynamic_cast<voptionmenu *>(item("coordsystype")))
            cs->coordinate_type = voptionmenuGetSelection(m) + 1;
    }
    read_points();
    if (ep_digsessioninfo(s.session, s.session_path.c_str()) != 0) {
        dig_warning(KSS_error_text());
        return;
    }
    // Remembered only after the file was written, since default_session offers this name the next
    // time.
    if (!g_save_string_pref("digitizer_session_filename", s.session_path.c_str()))
        dig_warning("Could not save preferences");
}

// data is null for a plain save, or a string made by dig_session_save_as, which is deleted here
// whatever the answer. The session takes the new path only when the person agrees.
void overwrite_answer(int answer, void *data) {
    auto *chosen = static_cast<std::string *>(data);
    if (answer == 1 && SessionDialog::the_dialog()) {
        if (chosen)
            dig_state().session_path = *chosen;
        save_session();
    }
    delete chosen;
}

// Changes only the items; the point itself gets the reading when read_points next runs.
void show_point_reading(int i, double x, double y) {
    show_text(point_items[i][1], plain(x, true).c_str());
    show_text(point_items[i][2], plain(y, true).c_str());
}
// This and the next function are reached through pointers in the state, so the serial code can
// update the dialog without knowing its items.
void line_was_reset() {
    deselect_all();
}
void set_close_enabled(bool enabled) {
    if (vdialogItem *i = item("dig_gcp_close"))
        enabled ? vdialogItemEnable(i) : vdialogItemDisable(i);
}

void release() {
    DigitizerState &s = dig_state();
    // The line goes first: dig_close_serial_port needs the dialog and the hooks still in place to
    // clear the toggles and the close button.
    dig_close_serial_port();
    if (SessionDialog *sd = SessionDialog::the())
        for (g_chsr_info *&c : sd->choosers) {
            if (c)
                g_chsr_free_info(c);
            c = nullptr;
        }
    ef_digsessioninfo(s.session);
    ef_digconfiginfo(s.config);
    ef_digtypeinfo(s.type);
    // The state outlives the dialog, so the pointers are cleared; build makes a new session only
    // when it finds none.
    s.session = nullptr;
    s.config = nullptr;
    s.type = nullptr;
    s.type_path.clear();
    s.config_path.clear();
    s.session_path.clear();
    ef_coordspace_contents(&target);
    target = CoordSpace{};
    s.transform_valid = false;
    s.pen_down = false;
    s.selected_point = -1;
    // These functions work on the dialog's items, so they are withdrawn before the dialog is given
    // up.
    s.show_point_reading = nullptr;
    s.line_was_reset = nullptr;
    s.set_close_enabled = nullptr;
    // Comes last, because the choosers freed above belong to this object. The next
    // dig_session_open then builds anew.
    SessionDialog::release();
}

int command(vcommand *cmd, vobject *) {
    dig_session_command(vcommandGetSelector(cmd));
    return 1;
}

vbool close_hook(vwindow *) {
    if (SessionDialog::the_dialog())
        release();
    return 1;
}

// Which point and item a notifying item is; -1 when none.
int point_of(vdialogItem *i, int *column) {
    // Looks the names up and compares the items. Column 0 is the toggle, 1 and 2 the tablet's X
    // and Y, 3 and 4 the map's; *column is written only when a match is found.
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < 5; ++c)
            if (item(point_items[p][c]) == i) {
                *column = c;
                return p;
            }
    return -1;
}

void toggle_notify(vdialogItem *i, vevent *, int code) {
    int column = 0;
    const int p = point_of(i, &column);
    auto *t = dynamic_cast<vtoggle *>(i);
    if (code == vnotifyVALUE && p >= 0 && t)
        dig_session_select_point(p, vtoggleGetValue(t) != 0);
}

void text_notify(vdialogItem *i, vevent *, int code) {
    int column = 0;
    const int p = point_of(i, &column);
    ControlPoint *cp = p >= 0 ? point(p) : nullptr;
    if (!cp)
        return;
    // Entering a map item selects its point, which also opens the line if it is closed.
    if (code == vnotifyFOCUS_GAINED && column >= 3) {
        dig_session_select_point(p, true);
        return;
    }
    // A commit counts only while this dialog has the focus.
    if (code != vnotifyCOMMIT || vwindowGetFocusWindow() != SessionDialog::the_dialog())
        return;
    if (column == 1 || column == 2) {
        (column == 1 ? cp->CellX : cp->CellY) = atof(text_of(point_items[p][column]).c_str());
    } else {
        // Column 3 becomes component 0 for X, and column 4 becomes 1 for Y.
        read_map(p, cp, column - 3);
        // Shows the coordinate in its standard form. When the text could not be parsed, this
        // brings back the point's previous value.
        show_map_items(p);
    }
    dig_update_transform();
}

void menu_notify(vdialogItem *i, vevent *, int code) {
    auto *m = dynamic_cast<voptionmenu *>(i);
    if (code == vnotifyVALUE && m)
        dig_session_set_coordsystype(voptionmenuGetSelection(m) + 1);
}

int datum_done(vdialog *, char *datum) {
    if (datum)
        dig_session_set_datum(datum);
    // The datum string belongs to this function, and dig_session_set_datum has made its own copy
    // by now; the projection below arrives as const and is not freed.
    safe_free(datum);
    return 0;
}
int projection_done(vdialog *, const char *projection) {
    if (projection)
        dig_session_set_projection(projection);
    return 0;
}

// A chooser keeps a name its notify takes (non-zero) and refuses it otherwise, so that a file
// that was read stays shown in its field.
int type_chosen(g_chsr_info *, const char *name, void *, int) {
    return dig_session_read_type(name) == 0 ? 1 : 0;
}
int config_chosen(g_chsr_info *, const char *name, void *, int) {
    return dig_session_read_config(name) == 0 ? 1 : 0;
}
int session_chosen(g_chsr_info *, const char *name, void *, int) {
    return dig_session_load(name) == 0 ? 1 : 0;
}
int save_as_chosen(g_chsr_info *, const char *name, void *, int) {
    return dig_session_save_as(name) == 0 ? 1 : 0;
}

// The session to load when the dialog is built: the one session in the installation's
// configuration directory, else the last one saved.
std::string default_session() {
    char dir[KSM_INSTALL_PATH_SIZE + 1] = {};
    std::vector<std::string> found;
    if (KSM_get_digitizer_config_dir(dir) == 0 && dir[0])
        if (DIR *d = opendir(dir)) {
            while (dirent *e = readdir(d))
                if (fnmatch("*.dig", e->d_name, 0) == 0)
                    found.push_back(std::string(dir) + "/" + e->d_name);
            closedir(d);
        }
    // With a.dig alone in the directory, that file is used. With a.dig and b.dig, or with none,
    // there is no single choice and the saved preference decides.
    if (found.size() == 1)
        return found[0];
    char *pref = g_load_string_pref("digitizer_session_filename", "");
    std::string name = pref ? pref : "";
    safe_free(pref);
    return name;
}

void build() {
    DigitizerState &s = dig_state();
    g_autoReposGetClass();
    vdialog *dialog = g_dialog_plus("digsession_setup_dialog", __FILE__, __LINE__);
    // item finds the dialog through this object, so it must exist before the items are touched.
    SessionDialog *sd = SessionDialog::adopt(dialog);
    if (!sd) {
        g_pop_warning(nullptr, "%s", "Unable to obtain Digitizer session setup dialog");
        return;
    }
    s.show_point_reading = &show_point_reading;
    s.line_was_reset = &line_was_reset;
    s.set_close_enabled = &set_close_enabled;
    vwindowSetTitle(dialog, "Digitizer Setup");
    g_set_icon(dialog, "Digitizer Setup", 0);
    vwindowSetCloseHook(dialog, &close_hook);
    static vname go = vnameInternGlobal("go"), quit = vnameInternGlobal("quit"),
                 save = vnameInternGlobal("save"), help = vnameInternGlobal("help"),
                 datum = vnameInternGlobal("datum"), projection = vnameInternGlobal("projection"),
                 close = vnameInternGlobal("dig_gcp_close");
    static const g_command_entry table[] = {
        {&go, 0, 'g'},    {&quit, 1, 'q'},       {&save, 2, 's'},  {&help, 3, 'h'},
        {&datum, 4, 'd'}, {&projection, 5, 'p'}, {&close, 6, '0'}, {nullptr, 0, 0}};
    g_create_dialog_command_space(dialog, table, &command);
    // A session is made even without a file, so that points and a space can be entered and saved
    // later.
    if (!s.session)
        ea_digsessioninfo(&s.session);
    if (!s.session->warp_control)
        ea_warp_control(&s.session->warp_control);
    // Points typed without a session file go into the three a session always holds.
    three_points();
    ef_coordspace_contents(&target);
    target = CoordSpace{};

    struct Chooser {
        int type;
        const char *title;
        const char *text;
        const char *button;
        g_chsr_notify done;
    };
    // The order is that of the choosers array, and the default session below relies on the session
    // file being number 2. Save-as has a button but no text field.
    const Chooser made[4] = {
        {30, "Digitizer Type File", "type_file_text", "type_file_button", &type_chosen},
        {32, "Digitizer Configuration File", "config_file_text", "config_file_button",
         &config_chosen},
        {35, "Digitizer Session File", "session_file_text", "session_file_button", &session_chosen},
        {35, "Digitizer Session File", nullptr, "save_as_button", &save_as_chosen}};
    for (int i = 0; i < 4; ++i) {
        sd->choosers[i] =
            g_chsr_create_info(made[i].type, made[i].title, nullptr, made[i].done, nullptr);
        // One chooser that cannot be made does not stop the others.
        if (!sd->choosers[i])
            continue;
        sd->choosers[i]->parent = dialog;
        g_chsr_set_gui(sd->choosers[i], made[i].text ? text_item(made[i].text) : nullptr,
                       dynamic_cast<vbutton *>(item(made[i].button)));
    }
    // The starting space of an empty session; a session file loaded below brings its own.
    if (CoordSpace *cs = space())
        cs->coordinate_type = CoordSys_EN;
    show_space();
    set_close_enabled(false);
    if (vdialogItem *m = item("coordsystype"))
        vdialogItemSetNotify(m, &menu_notify);
    for (int p = 0; p < 3; ++p) {
        if (vdialogItem *t = item(point_items[p][0]))
            vdialogItemSetNotify(t, &toggle_notify);
        for (int c = 1; c < 5; ++c)
            if (vdialogItem *t = item(point_items[p][c]))
                vdialogItemSetNotify(t, &text_notify);
    }

    // Done last, because load writes to the items and may open warnings over the dialog.
    const std::string named = default_session();
    if (!named.empty()) {
        char *forced = KSM_replace_ext(named.c_str(), "dig");
        char *abs = nullptr;
        int exists = 0;
        if (!forced || KSM_build_new_abs_fspec(&abs, nullptr, forced, &exists) != 0 || !abs) {
            dig_warning(KSS_error_text());
        } else {
            show_text("session_file_text", abs);
            if (sd->choosers[2])
                g_chsr_set_fn(sd->choosers[2], abs);
            // The result is not needed: load has warned on failure, and the dialog opens all the
            // same so that another file can be picked.
            load(abs);
        }
        safe_free(forced);
        safe_free(abs);
    }
    g_window_place(dialog, nullptr, 6, 6);
}

} // namespace

vdialog *dig_session_dialog() {
    return SessionDialog::the_dialog();
}

// After the go command the dialog is only closed, not released, so this shows it again with its
// session; after quit it builds a new one.
void dig_session_open() {
    if (!SessionDialog::the_dialog())
        build();
    // Asked again, since build may have failed to get the dialog.
    vdialog *dialog = SessionDialog::the_dialog();
    if (!dialog)
        return;
    vdialogOpen(dialog);
    g_set_title_icon(dialog);
    vwindowRaise(dialog);
}

void dig_session_cb(vobject *) {
    dig_session_open();
}

// Returns 0 when the file is accepted and 1 when it is not.
int dig_session_load(const char *path) {
    DigitizerState &s = dig_state();
    if (!SessionDialog::the_dialog() || !path)
        return 1;
    // The current file, compared without regard to case, is accepted without reading it, so
    // unsaved edits stay.
    if (!s.session_path.empty() && !KSS_strcasecmp(s.session_path.c_str(), path))
        return 0;
    return load(path) ? 0 : 1;
}

int dig_session_read_type(const char *path) {
    DigitizerState &s = dig_state();
    if (!SessionDialog::the_dialog() || !path)
        return 1;
    if (!s.type_path.empty() && !KSS_strcasecmp(s.type_path.c_str(), path))
        return 0;
    return read_type(path) ? 0 : 1;
}

int dig_session_read_config(const char *path) {
    DigitizerState &s = dig_state();
    if (!SessionDialog::the_dialog() || !path)
        return 1;
    // Skipping the current file also keeps an open line undisturbed, since read_config reopens the
    // port.
    if (!s.config_path.empty() && !KSS_strcasecmp(s.config_path.c_str(), path))
        return 0;
    return read_config(path) ? 0 : 1;
}

int dig_session_save_as(const char *path) {
    if (!SessionDialog::the_dialog() || !path)
        return 1;
    if (fileexists(path)) {
        std::string q =
            std::string("File ") + path + " exists. \nDo you wish to overwrite this file ?";
        // The name is accepted before the person has answered, and the session path waits for
        // overwrite_answer, which takes over the string made here.
        g_getyn(SessionDialog::the_dialog(), q.c_str(), &overwrite_answer, new std::string(path));
        return 0;
    }
    dig_state().session_path = path;
    save_session();
    return 0;
}

void dig_session_set_coordsystype(int type) {
    if (!SessionDialog::the_dialog() || type < CoordSys_RAW || type > CoordSys_LL)
        return;
    // Only the type changes; datum and projection stay in target and are applied with it.
    target.coordinate_type = type;
    apply_target();
}

void dig_session_set_datum(const char *datum) {
    if (!SessionDialog::the_dialog())
        return;
    set_string(&target.datum, datum);
    apply_target();
}

void dig_session_set_projection(const char *projection) {
    if (!SessionDialog::the_dialog())
        return;
    set_string(&target.projection, projection);
    apply_target();
}

void dig_session_select_point(int p, bool on) {
    DigitizerState &s = dig_state();
    if (!SessionDialog::the_dialog() || p < 0 || p > 2)
        return;
    if (!on) {
        // Only the selected point's own toggle clears the selection. Switching to another point
        // turns this toggle off as well, and that must not undo the new choice.
        if (s.selected_point == p)
            s.selected_point = -1;
        // The point is finished, so the readings shown in its items become its values and the
        // transform is worked out again.
        read_points();
        dig_update_transform();
        return;
    }
    // Turns the other two toggles off, as one point at most receives readings.
    for (int i = 0; i < 3; ++i)
        if (vtoggle *t = toggle(i))
            vtoggleSetValue(t, i == p);
    s.selected_point = p;
    // The point stays selected even if the port cannot be opened; the person has been warned by
    // then.
    open_line();
}

void dig_session_command(int selector) {
    DigitizerState &s = dig_state();
    vdialog *dialog = SessionDialog::the_dialog();
    if (!dialog)
        return;
    switch (selector) {
    case 0: // go
        // Texts not yet committed are taken too, before the transform is computed from the points.
        read_points();
        // Here and below a failure keeps the dialog open, so the settings or points can be
        // corrected.
        if (!open_line())
            return;
        if (!dig_compute_transform())
            return;
        deselect_all();
        // The window closes while the session, the transform and the open line stay in use.
        vdialogClose(dialog);
        break;
    case 1: // quit
        vdialogClose(dialog);
        release();
        break;
    case 2: // save
        if (s.session_path.empty()) {
            dig_warning("No digitizer session file specified");
        } else if (fileexists(s.session_path.c_str())) {
            std::string q =
                "File " + s.session_path + " exists. \nDo you wish to overwrite this file ?";
            // The null tells overwrite_answer to keep the present session path.
            g_getyn(dialog, q.c_str(), &overwrite_answer, nullptr);
        } else {
            save_session();
        }
        break;
    case 3:
        if (g_ksm_help(nullptr, "KSM_DIGITIZE") != 0)
            dig_warning("Could not open help");
        break;
    case 4:
        g_select_datum(dialog, &datum_done);
        break;
    case 5:
        g_select_proj(dialog, &projection_done);
        break;
    case 6:
        // Closes the line only; the dialog and its session stay, and selecting a point opens the
        // line again.
        dig_close_serial_port();
        break;
    default:
        break;
    }
}
