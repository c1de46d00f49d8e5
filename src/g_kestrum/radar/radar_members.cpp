// The members of the radar front-end frame: their settings, checks and argument vectors, and the
// radar menu's callbacks that open them.

#include "radar_frame.h"
#include "radar_lib.h"

#include "kestrum/platform/memory.h"
#include "ksmguig/chsr.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "ksmguig/text_values.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Describes the radar dialogs to a shared front-end frame and supplies the code in which they
// differ. A menu callback opens a member by index; its create function ties the member's table row
// to its entry in g_front and hands that to the frame. The row's functions fill the dialog from
// preferences, check it, save it, turn it into program arguments and react to command codes.
// Dialog items are found by name, so names here must agree with the dialog resources. The texture
// member also draws a diagram of its displacement vector.
constexpr double kLargest = DBL_MAX;

vdialogItem *item(RadarFrontEnd &f, const char *name) {
    return radar_item(f.dialog, name);
}

// The initial value serves twice: as the field's starting value and as the default when the
// preference is not stored. The field is created with its limits before the value is set.
void field(RadarFrontEnd &f, const char *name, const char *key, double minimum, double initial,
           double maximum) {
    vdialogItem *i = item(f, name);
    float_field_create(i, nullptr, nullptr, minimum, initial, maximum);
    float_field_set_value(i, g_load_double_pref(key, initial));
}

double value(RadarFrontEnd &f, const char *name) {
    return float_field_get_value(item(f, name));
}

void save_value(RadarFrontEnd &f, const char *name, const char *key) {
    g_save_double_pref(key, value(f, name));
}

// dynamic_cast gives null both for a missing item and for one of another kind, so either case
// reads as position 0.
int menu_position(RadarFrontEnd &f, const char *name) {
    auto *o = dynamic_cast<voptionmenu *>(item(f, name));
    return o ? voptionmenuGetSelection(o) : 0;
}

void set_menu_position(RadarFrontEnd &f, const char *name, int position) {
    if (auto *o = dynamic_cast<voptionmenu *>(item(f, name)))
        voptionmenuSetSelection(o, position);
}

// Reads as 0 if the item is missing or is not a control.
int slider_value(RadarFrontEnd &f, const char *name) {
    auto *c = dynamic_cast<vcontrol *>(item(f, name));
    return c ? vcontrolGetValue(c) : 0;
}

void set_slider(RadarFrontEnd &f, const char *name, int v) {
    if (auto *c = dynamic_cast<vcontrol *>(item(f, name)))
        vcontrolSetValue(c, v);
}

int member_of(RadarFrontEnd &f, const char *group) {
    radar_name(group);
    return g_exclusive_get_value(f.dialog, group);
}

void set_member(RadarFrontEnd &f, const char *group, int index) {
    radar_name(group);
    g_exclusive_set_value(f.dialog, group, index);
}

// --- speckle noise reduction ---------------------------------------------------------------------

struct SpeckleFamily {
    const char *label;
    const char *key;
    double initial;
    // Upper limit of the parameter field, whose lower limit is 0 for all families; kLargest leaves
    // it practically open.
    double maximum;
};

// Translates a menu position into the number passed to the program. Position 0 gives 1, position 6
// gives 5, position 10 gives 8 and position 13 gives 10. Positions 1, 5, 9 and 11 have no filter
// and give 0, as does a position outside the table.
int speckle_filter_number(int position) {
    static const int numbers[] = {1, 0, 2, 3, 4, 0, 5, 6, 7, 0, 8, 0, 9, 10};
    return position >= 0 && position < 14 ? numbers[position] : 0;
}

// Filters that take the same parameter share a family, and so one label, one range and one stored
// value: changing from filter 2 to filter 4 finds the same Lee sigma. Numbers 0, 9 and 10 have no
// family and give null. The result points to static data and is not to be freed.
const SpeckleFamily *speckle_family(int number) {
    static const SpeckleFamily frost{"Smoothing Factor:", "speckle_smoothing_factor", 1.0, 3.0};
    static const SpeckleFamily lee{"Lee Sigma:", "speckle_lee_sigma", 2.0, kLargest};
    static const SpeckleFamily weighting{"Weighting Sigma:", "speckle_weighting_sigma", 0.01, 0.5};
    static const SpeckleFamily sigma{"Sigma:", "speckle_sigma", 2.0, kLargest};
    if (number == 1)
        return &frost;
    if (number >= 2 && number <= 4)
        return &lee;
    if (number >= 5 && number <= 7)
        return &weighting;
    if (number == 8)
        return &sigma;
    return nullptr;
}

// Fits the parameter field and the kernel limits to the chosen filter. release is false on the
// first fill, when there is no field yet, and true when the filter menu changes and the existing
// field has to be replaced.
void speckle_parameter_setup(RadarFrontEnd &f, bool release) {
    const int number = speckle_filter_number(menu_position(f, "filter_type"));
    if (const SpeckleFamily *family = speckle_family(number)) {
        vdialogItem *p = item(f, "speckle_parameter");
        if (release)
            float_field_release(p);
        float_field_create(p, nullptr, nullptr, 0.0, family->initial, family->maximum);
        // Each family has its own preference, so the field shows the last number stored for this
        // family and not the one typed for the previous one.
        float_field_set_value(p, g_load_double_pref(family->key, family->initial));
        if (vdialogItem *label = item(f, "parameter_label"))
            vdialogItemSetTitle(label, family->label);
    }
    // Filters 2 to 7 need a kernel of at least 5, the others 3.
    const int smallest = number >= 2 && number <= 7 ? 5 : 3;
    if (auto *s = dynamic_cast<vspinner *>(item(f, "kernel_size"))) {
        // Read before the range changes, then raised if it is too small: a kernel of 3 becomes 5
        // when filter 4 is chosen. Going back to filter 1 leaves it at 5, since the wider range
        // still allows it.
        const int v = vspinnerGetValue(s);
        vspinnerSetRange(s, smallest, 99);
        vspinnerSetValue(s, v < smallest ? smallest : v);
    }
}

int kernel_size(RadarFrontEnd &f) {
    auto *s = dynamic_cast<vspinner *>(item(f, "kernel_size"));
    return s ? vspinnerGetValue(s) : 3;
}

void speckle_fill(RadarFrontEnd &f) {
    set_menu_position(f, "filter_type", g_load_int_pref("speckle_filter_type", 0));
    if (auto *s = dynamic_cast<vspinner *>(item(f, "kernel_size")))
        vspinnerSetValue(s, g_load_int_pref("speckle_kernel_size", 3));
    // Has to come after the menu and the kernel size are set, because it reads both to choose the
    // family and to apply the lower limit.
    speckle_parameter_setup(f, false);
}

// The filter's parameter is not stored here: speckle_arguments does that, under the key of the
// current family.
void speckle_save(RadarFrontEnd &f) {
    g_save_int_pref("speckle_filter_type", menu_position(f, "filter_type"));
    g_save_int_pref("speckle_kernel_size", kernel_size(f));
}

void speckle_arguments(RadarFrontEnd &f, std::vector<std::string> &a) {
    const int number = speckle_filter_number(menu_position(f, "filter_type"));
    const double p = value(f, "speckle_parameter");
    // Stored per family; a filter without one has no key to store its value under.
    if (const SpeckleFamily *family = speckle_family(number))
        g_save_double_pref(family->key, p);
    // radar_int_text returns a shared buffer, but the list turns it into a std::string within this
    // statement, so the next call may overwrite it. The other argument functions rely on the same
    // thing.
    a.insert(a.end(), {"-f", radar_int_text(number)});
    a.insert(a.end(), {"-s", radar_int_text(kernel_size(f))});
    a.insert(a.end(), {"-p", radar_real_text(p)});
}

void speckle_command(RadarFrontEnd &f, int code) {
    // Code 7 is the one the member table gives to filter_type.
    if (code == 7)
        speckle_parameter_setup(f, true);
}

// --- antenna pattern correction
// --------------------------------------------------------------------

void antenna_fill(RadarFrontEnd &f) {
    set_member(f, "range_direction", g_load_int_pref("antenna_range_direction", 0));
}

void antenna_save(RadarFrontEnd &f) {
    g_save_int_pref("antenna_range_direction", member_of(f, "range_direction"));
}

void antenna_arguments(RadarFrontEnd &f, std::vector<std::string> &a) {
    // The first choice adds no switch; it is expressed by leaving -v out.
    if (member_of(f, "range_direction") != 0)
        a.emplace_back("-v");
}

// --- slant-to-ground conversion ------------------------------------------------------------------

void slant_model_switch(RadarFrontEnd &f) {
    // The terrain model and the fixed terrain height exclude each other, so just one of the two
    // sets of controls is enabled. slant_arguments makes the same choice from the same toggle, and
    // the two must stay in step.
    const bool model = member_of(f, "correct_to") != 0;
    g_item_set_enabled(item(f, "dem"), model);
    g_item_set_enabled(item(f, "dem_name"), model);
    g_item_set_enabled(item(f, "terrain_height"), !model);
}

void slant_fill(RadarFrontEnd &f) {
    // The lower limit of 1e-10 keeps the cell size and the near range above zero, while the
    // altitude may be 0.
    field(f, "z_cell_size", "slant_z_cell_size", 1e-10, 1.0, kLargest);
    field(f, "altitude", "slant_altitude", 0, 800000, kLargest);
    field(f, "near_range_distance", "slant_near_range_distance", 1e-10, 1000000, kLargest);
    set_member(f, "sensor_orientation", g_load_int_pref("slant_sensor_orientation", 0));
    set_member(f, "correct_to", g_load_int_pref("slant_correct_to", 0));
    // The last argument is the integer 2 carried in a pointer, not an address, so it must not be
    // dereferenced.
    f.extra_chooser = g_chsr_create_info(12, "Input DEM Dataset", nullptr, &g_dataset_notify,
                                         reinterpret_cast<void *>(intptr_t{2}));
    g_chsr_set_gui(f.extra_chooser, dynamic_cast<vtextitem *>(item(f, "dem_name")),
                   dynamic_cast<vbutton *>(item(f, "dem")));
    char *dem = g_load_string_pref("slant_input_dem_dataset", "");
    if (auto *t = dynamic_cast<vtextitem *>(item(f, "dem_name")))
        vtextitemSetText(t, dem ? dem : "");
    g_chsr_set_fn(f.extra_chooser, dem);
    safe_free(dem);
    field(f, "terrain_height", "slant_terrain_height", -kLargest, 0.0, kLargest);
    // Comes after correct_to has been set, because the enabled state is read from that toggle.
    slant_model_switch(f);
}

// Gives the name as typed, without the expansion that slant_arguments asks for; this raw form is
// what is checked and stored.
std::string slant_dem(RadarFrontEnd &f) {
    char *t = radar_get_text(f.dialog, "dem_name");
    std::string s = t ? t : "";
    safe_free(t);
    return s;
}

// False refuses the dialog's values. The name is needed only when correcting to a terrain model;
// with a fixed height an empty one is accepted.
bool slant_before_output(RadarFrontEnd &f, vdialog *issuer) {
    if (member_of(f, "correct_to") != 0 && slant_dem(f).empty()) {
        g_pop_warning(issuer, "%s", "Digital Terrain Model name cannot be null");
        return false;
    }
    return true;
}

void slant_save(RadarFrontEnd &f) {
    save_value(f, "z_cell_size", "slant_z_cell_size");
    save_value(f, "altitude", "slant_altitude");
    save_value(f, "near_range_distance", "slant_near_range_distance");
    g_save_int_pref("slant_correct_to", member_of(f, "correct_to"));
    // With a fixed height the stored name is left alone, so the last terrain model is offered
    // again later.
    if (member_of(f, "correct_to") != 0)
        g_save_string_pref("slant_input_dem_dataset", slant_dem(f).c_str());
    save_value(f, "terrain_height", "slant_terrain_height");
    g_save_int_pref("slant_sensor_orientation", member_of(f, "sensor_orientation"));
}

void slant_arguments(RadarFrontEnd &f, std::vector<std::string> &a) {
    a.insert(a.end(), {"-z", radar_real_text(value(f, "z_cell_size"))});
    a.insert(a.end(), {"-a", radar_real_text(value(f, "altitude"))});
    a.insert(a.end(), {"-n", radar_real_text(value(f, "near_range_distance"))});
    if (member_of(f, "correct_to") != 0) {
        a.insert(a.end(), {"-c 1", "-m"});
        char *dem = g_get_text_expand(f.dialog, "dem_name");
        std::string d = dem ? dem : "";
        safe_free(dem);
        // A name such as "-dem" would be read as a switch by the program; "./-dem" names the same
        // file without that risk.
        if (!d.empty() && d[0] == '-')
            d = "./" + d;
        a.push_back(d);
    } else {
        a.insert(a.end(), {"-c 0", "-h", radar_real_text(value(f, "terrain_height"))});
    }
    if (member_of(f, "sensor_orientation") != 0)
        a.emplace_back("-r");
}

void slant_command(RadarFrontEnd &f, int code) {
    // Code 9 belongs to correct_to in the member table. The codes of the other three items change
    // nothing in the dialog.
    if (code == 9)
        slant_model_switch(f);
}

// --- SAR image simulation ----------------------------------------------------------------------

void radarsim_fill(RadarFrontEnd &f) {
    set_menu_position(f, "algorithm_type", g_load_int_pref("radarsim_algorithm_type", 0));
    set_slider(f, "azimuth_slider", g_load_int_pref("radarsim_azimuth_slider", 270));
    set_slider(f, "elevation_slider", g_load_int_pref("radarsim_elevation_slider", 20));
    field(f, "z_scale_factor_slider", "radarsim_z_scale_factor_slider", 1e-10, 1.0, kLargest);
}

void radarsim_save(RadarFrontEnd &f) {
    g_save_int_pref("radarsim_algorithm_type", menu_position(f, "algorithm_type"));
    g_save_int_pref("radarsim_azimuth_slider", slider_value(f, "azimuth_slider"));
    g_save_int_pref("radarsim_elevation_slider", slider_value(f, "elevation_slider"));
    save_value(f, "z_scale_factor_slider", "radarsim_z_scale_factor_slider");
}

void radarsim_arguments(RadarFrontEnd &f, std::vector<std::string> &a) {
    // The menu order differs from the program's numbering: positions 0, 1, 2 and 3 give 2, 0, 1
    // and 3. The preference stores the position, not this code, so reordering the menu changes
    // what a stored value means.
    static const int codes[] = {2, 0, 1, 3};
    const int position = menu_position(f, "algorithm_type");
    a.insert(a.end(), {"-t", radar_int_text(position >= 0 && position < 4 ? codes[position] : 0)});
    a.insert(a.end(), {"-a", radar_int_text(slider_value(f, "azimuth_slider"))});
    a.insert(a.end(), {"-e", radar_int_text(slider_value(f, "elevation_slider"))});
    a.insert(a.end(), {"-z", radar_real_text(value(f, "z_scale_factor_slider"))});
}

// --- layover and shadow maps ---------------------------------------------------------------------

void shadow_fill(RadarFrontEnd &f) {
    // Keys start with the member's name, so z_cell_size here and the item of the same name in the
    // slant dialog keep separate values.
    field(f, "x_cell_size", "shadow_x_cell_size", 1e-10, 1.0, kLargest);
    field(f, "y_cell_size", "shadow_y_cell_size", 1e-10, 1.0, kLargest);
    field(f, "z_cell_size", "shadow_z_cell_size", 1e-10, 1.0, kLargest);
    field(f, "altitude", "shadow_altitude", 1.0, 800000.0, kLargest);
    field(f, "near_range_distance", "shadow_near_range_distance", 1e-10, 100000.0, kLargest);
}

void shadow_save(RadarFrontEnd &f) {
    save_value(f, "x_cell_size", "shadow_x_cell_size");
    save_value(f, "y_cell_size", "shadow_y_cell_size");
    save_value(f, "z_cell_size", "shadow_z_cell_size");
    save_value(f, "altitude", "shadow_altitude");
    save_value(f, "near_range_distance", "shadow_near_range_distance");
}

void shadow_arguments(RadarFrontEnd &f, std::vector<std::string> &a) {
    a.insert(a.end(), {"-s", radar_real_text(value(f, "x_cell_size"))});
    a.insert(a.end(), {"-y", radar_real_text(value(f, "y_cell_size"))});
    a.insert(a.end(), {"-z", radar_real_text(value(f, "z_cell_size"))});
    a.insert(a.end(), {"-a", radar_real_text(value(f, "altitude"))});
    a.insert(a.end(), {"-n", radar_real_text(value(f, "near_range_distance"))});
    // The upper-case switch carries the active flag and the lower-case one the passive flag, H for
    // shadow and L for layover. Each menu position becomes a single bit, so position 3 is sent as
    // 4.
    a.insert(a.end(), {"-H", radar_int_text(shadow_flag_value(menu_position(f, "active_shadow")))});
    a.insert(a.end(),
             {"-h", radar_int_text(shadow_flag_value(menu_position(f, "passive_shadow")))});
    a.insert(a.end(),
             {"-L", radar_int_text(shadow_flag_value(menu_position(f, "active_layover")))});
    a.insert(a.end(),
             {"-l", radar_int_text(shadow_flag_value(menu_position(f, "passive_layover")))});
    if (member_of(f, "sensor_orientation") != 0)
        a.emplace_back("-r");
}

// --- polarimetric import -------------------------------------------------------------------------

const char *const kAngles[] = {"transmit_elipticity_text", "transmit_orientation_text",
                               "recieve_elipticity_text", "recieve_orientation_text"};
// Runs parallel to kAngles, as do the columns of kPresets and the switches in
// polarimport_arguments; a change of order must be made in all four.
const char *const kAngleKeys[] = {
    "polarimport_transmit_elipticity", "polarimport_transmit_orientation",
    "polarimport_recieve_elipticity", "polarimport_recieve_orientation"};
// One row for each of the first three choices of polarisation_toggle, with the angles in the order
// of kAngles. Row 1 differs from row 0 only in a receive orientation of 90.
const int kPresets[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 90}, {0, 90, 0, 90}};

// The toggle counts from 0 and the program's types from 1. The preference stores the type, so
// polarimport_fill subtracts 1 when it loads it.
int polarimport_get_generate_type(RadarFrontEnd &f) {
    return member_of(f, "generate_toggle") + 1;
}

void polarimport_apply_preset(RadarFrontEnd &f, int member) {
    // Choice 3 stands for angles that match no preset, so it leaves the sliders as they are.
    if (member < 0 || member > 2)
        return;
    for (int i = 0; i < 4; ++i)
        set_slider(f, kAngles[i], kPresets[member][i]);
}

// The reverse of polarimport_apply_preset: finds the toggle choice that describes the current
// sliders. Angles 0, 90, 0, 90 give choice 2, and 0, 45, 0, 45 give choice 3.
void polarimport_match_preset(RadarFrontEnd &f) {
    int angles[4];
    for (int i = 0; i < 4; ++i)
        angles[i] = slider_value(f, kAngles[i]);
    int member = 3;
    // member doubles as the "not found yet" mark, so the search stops at the first row that fits.
    for (int p = 0; p < 3 && member == 3; ++p)
        if (angles[0] == kPresets[p][0] && angles[1] == kPresets[p][1] &&
            angles[2] == kPresets[p][2] && angles[3] == kPresets[p][3])
            member = p;
    set_member(f, "polarisation_toggle", member);
}

void polarimport_enable_angles(RadarFrontEnd &f) {
    const int type = polarimport_get_generate_type(f);
    // Types 1 and 2 use the angles; for type 3 the controls are disabled and polarimport_arguments
    // leaves the angles out.
    const bool on = type == 1 || type == 2;
    for (const char *n : kAngles)
        g_item_set_enabled(item(f, n), on);
    for (const char *n : {"receive_label", "transmit_label", "elipticity_label",
                          "orientation_label", "polarisation_toggle", "polarisation_box+"})
        g_item_set_enabled(item(f, n), on);
}

void polarimport_fill(RadarFrontEnd &f) {
    set_member(f, "generate_toggle", g_load_int_pref("polarimport_generate_type", 1) - 1);
    for (int i = 0; i < 4; ++i)
        set_slider(f, kAngles[i], g_load_int_pref(kAngleKeys[i], 0));
    // Only the angles are stored, not the preset, so the toggle is worked out from them once the
    // sliders are filled.
    polarimport_match_preset(f);
    polarimport_enable_angles(f);
}

void polarimport_save(RadarFrontEnd &f) {
    g_save_int_pref("polarimport_generate_type", polarimport_get_generate_type(f));
    for (int i = 0; i < 4; ++i)
        g_save_int_pref(kAngleKeys[i], slider_value(f, kAngles[i]));
}

void polarimport_arguments(RadarFrontEnd &f, std::vector<std::string> &a) {
    const int type = polarimport_get_generate_type(f);
    a.insert(a.end(), {"-g", radar_int_text(type)});
    // The program is given just the type here, since type 3 takes no angles.
    if (type == 3)
        return;
    // Lower case is for the transmit angles and upper case for the receive angles, e for
    // ellipticity and o for orientation, in the order of kAngles.
    static const char *const switches[] = {"-e", "-o", "-E", "-O"};
    for (int i = 0; i < 4; ++i)
        a.insert(a.end(), {switches[i], radar_int_text(slider_value(f, kAngles[i]))});
}

void polarimport_command(RadarFrontEnd &f, int code) {
    // Choosing a preset moves the sliders, and moving a slider (codes 9 to 12) chooses the preset
    // again, which keeps the toggle and the angles in agreement. Code 8 is the type toggle and
    // affects only what is enabled.
    if (code == 7)
        polarimport_apply_preset(f, member_of(f, "polarisation_toggle"));
    else if (code == 8)
        polarimport_enable_angles(f);
    else if (code >= 9 && code <= 12)
        polarimport_match_preset(f);
}

// --- texture analysis ----------------------------------------------------------------------------

vclass *g_draw_class = nullptr;

// Takes a dialog instead of a front end, because the drawing code knows only the item it draws.
// Without a dialog or a matching control it gives 0.
int texture_slider(vdialog *dialog, const char *name) {
    auto *c = dialog ? dynamic_cast<vcontrol *>(radar_item(dialog, name)) : nullptr;
    return c ? vcontrolGetValue(c) : 0;
}

// Draws a line from the first point to the second with a filled head at the second. The origin is
// moved to each end in turn and moved back afterwards, so successive arrows start from the same
// coordinates.
void texturemeasure_draw_arrow(int x0, int y0, int x1, int y1) {
    const int dx = x1 - x0, dy = y1 - y0;
    if (dx == 0 && dy == 0)
        return; // no direction: no arrow
    vdrawTranslate(x0, y0);
    vdrawNewPath();
    vdrawMoveTo(0, 0);
    vdrawLineTo(dx, dy);
    vdrawStroke();
    // The length is computed in double and is not zero here, as the empty vector has already
    // returned. asin alone covers -90 to 90 degrees, so the lines below correct for the quadrant.
    // A vector of (3, -4) gives -53 and then 307, (-3, -4) gives 233, and (-10, 0) gives 180.
    int a = static_cast<int>(std::asin(dy / std::sqrt(double(dx) * dx + double(dy) * dy)) * 360 /
                             (2 * M_PI));
    if (dx < 0)
        a = 180 - a;
    else if (dy < 0)
        a = a + 360;
    vdrawTranslate(dx, dy);
    // The head is drawn pointing along the positive x axis with its tip at the origin, and the
    // rotation turns it along the line.
    vdrawRotate(a);
    vdrawNewPath();
    vdrawMoveTo(0, 0);
    vdrawLineTo(-7, 3);
    vdrawLineTo(-5, 0);
    vdrawLineTo(-7, -3);
    vdrawClosePath();
    vdrawFill();
    // Undone in reverse order: the rotation first, so that the translations back run along the
    // unrotated axes.
    vdrawRotate(-a);
    vdrawTranslate(-dx, -dy);
    vdrawTranslate(-x0, -y0);
}

void texture_draw(vobject *object) {
    texturemeasure_draw_diagram(static_cast<vdialogItem *>(object));
}

// A slider shows no number of its own: the label beside each one does.
void show_texture_values(RadarFrontEnd &f) {
    // The label's name is the slider's name with "_value" added, as in window_size_value. A slider
    // without such a label is skipped.
    for (const char *n : {"window_size", "x_position_vector", "y_position_vector", "nr_greys"})
        if (vdialogItem *label = g_item_recurse_plus(f.dialog, (std::string(n) + "_value").c_str(),
                                                     __FILE__, __LINE__))
            vdialogItemSetTitle(label, radar_int_text(slider_value(f, n)));
}

void texturemeasure_limit_vectors(RadarFrontEnd &f) {
    // Two cells of a window can be at most its size less one apart: a window of 5 allows -4 to 4.
    // A window of 0 or 1 leaves 0 as the only value.
    const int l = std::max(0, slider_value(f, "window_size") - 1);
    for (const char *n : {"x_position_vector", "y_position_vector"})
        if (auto *c = dynamic_cast<vcontrol *>(item(f, n))) {
            // Read before the range is changed, then brought to the nearest limit: in a window of
            // 5, a vector of 6 becomes 4 and -6 becomes -4.
            const int v = vcontrolGetValue(c);
            vcontrolSetRange(c, -l, l);
            vcontrolSetValue(c, v > l ? l : v < -l ? -l : v);
        }
    // Labels and diagram come last, so that they show the values after limiting.
    show_texture_values(f);
    texturemeasure_redraw_diagram(f.dialog);
}

// The grey-level slider has no command of its own: its changes show its value.
void grey_levels_changed(vdialogItem *slider, vevent *, int code) {
    if (code != vnotifyVALUE)
        return;
    // The notification brings only the slider, so the front end is found through its dialog; if
    // there is none, nothing happens.
    if (RadarFrontEnd *f = radar_front_end_of(vdialogItemGetDialog(slider)))
        show_texture_values(*f);
}

void texture_fill(RadarFrontEnd &f) {
    // The window size goes in first, because the limits applied to the vectors at the end are
    // derived from it.
    set_slider(f, "window_size", g_load_int_pref("texturemeasure_window_size", 5));
    // The vector sliders take any stored value until the window's limits pull it in.
    for (const char *n : {"x_position_vector", "y_position_vector"})
        if (auto *c = dynamic_cast<vcontrol *>(item(f, n)))
            vcontrolSetRange(c, -1000000, 1000000);
    set_slider(f, "x_position_vector", g_load_int_pref("texturemeasure_x_position_vector", 2));
    set_slider(f, "y_position_vector", g_load_int_pref("texturemeasure_y_position_vector", 2));
    set_slider(f, "nr_greys", g_load_int_pref("texturemeasure_nr_greys", 256));
    set_menu_position(f, "texture_measures", g_load_int_pref("texturemeasure_texture_measures", 0));
    if (vdialogItem *greys = item(f, "nr_greys"))
        vdialogItemSetNotify(greys, &grey_levels_changed);
    texturemeasure_limit_vectors(f);
}

void texture_save(RadarFrontEnd &f) {
    // The keys are built from the item names and must match those written out in texture_fill.
    for (const char *n : {"window_size", "x_position_vector", "y_position_vector", "nr_greys"})
        g_save_int_pref((std::string("texturemeasure_") + n).c_str(), slider_value(f, n));
    g_save_int_pref("texturemeasure_texture_measures", menu_position(f, "texture_measures"));
}

void texture_arguments(RadarFrontEnd &f, std::vector<std::string> &a) {
    a.insert(a.end(), {"-w", radar_int_text(slider_value(f, "window_size"))});
    a.insert(a.end(), {"-v", radar_int_text(slider_value(f, "x_position_vector"))});
    a.insert(a.end(), {"-y", radar_int_text(slider_value(f, "y_position_vector"))});
    a.insert(a.end(), {"-g", radar_int_text(slider_value(f, "nr_greys"))});
    // The menu position is passed as it is, without a translation table, so the menu order must
    // follow the program's numbering.
    a.insert(a.end(), {"-m", radar_int_text(menu_position(f, "texture_measures"))});
}

void texture_command(RadarFrontEnd &f, int code) {
    // A new window size can push the vectors out of range, so they are limited again, which also
    // refreshes labels and diagram. Codes 8 and 9 are the vectors themselves, whose limits do not
    // change.
    if (code == 7) {
        texturemeasure_limit_vectors(f);
    } else if (code == 8 || code == 9) {
        show_texture_values(f);
        texturemeasure_redraw_diagram(f.dialog);
    }
}

// --- the members ---------------------------------------------------------------------------------

enum MemberIndex {
    // These values index both g_front and the rows of the table in member(), so a new member needs
    // its enumerator and its row at the same place.
    kSpeckle,
    kAntenna,
    kSlant,
    kRadarsim,
    kShadow,
    kPolarimport,
    kTexture,
    // Counts the members and sizes both arrays, so it has to stay last.
    kMembers
};

// Each front end's object: its dialog, status window and choosers, for the program's life.
RadarFrontEnd g_front[kMembers];

// The message callback has no argument to say which front end it serves, so each member gets an
// instantiation with its index built in.
template <int N> int child_message(int kind, char *text, int length) {
    return radar_front_end_message(g_front[N], kind, text, length);
}

// Rows follow the order of MemberIndex, and n is used without a range check. The entries in inner
// braces pair an item's name with a command code, which is the number the member's command
// function tests; they start at 7 in each row that has them. A null function means that the member
// has nothing to do at that point. The table is static, so references to its rows stay valid.
const RadarMember &member(int n) {
    using M = RadarMember;
    static const RadarMember members[kMembers] = {
        {"ksradar_speckle_dialog",
         "speckle",
         "SPECKLE",
         "Finished.\n",
         M::kStatusAfterChecks,
         false,
         12,
         "Input Dataset",
         2,
         {{"filter_type", 7, 'f'}},
         speckle_fill,
         nullptr,
         speckle_save,
         speckle_arguments,
         speckle_command,
         child_message<kSpeckle>},
        {"ksradar_antenna_dialog",
         "antenna",
         "ANTENNA",
         "Finished.\n",
         M::kStatusAfterChecks,
         true,
         12,
         "Input Dataset",
         2,
         {},
         antenna_fill,
         nullptr,
         antenna_save,
         antenna_arguments,
         nullptr,
         child_message<kAntenna>},
        {"ksradar_slant_dialog",
         "slant",
         "SLANT",
         "Conversion finished.\n",
         M::kStatusAfterVector,
         false,
         12,
         "Input Dataset",
         2,
         {{"z_cell_size", 7, 'a'},
          {"altitude", 8, 'a'},
          {"correct_to", 9, 'a'},
          {"near_range_distance", 10, 'a'}},
         slant_fill,
         slant_before_output,
         slant_save,
         slant_arguments,
         slant_command,
         child_message<kSlant>},
        {"ksradar_radarsim_dialog",
         "radarsim",
         "RADARSIM",
         "Conversion finished.\n",
         M::kStatusFirst,
         false,
         12,
         "Input Dataset",
         2,
         {{"azimuth_slider", 7, 'a'},
          {"elevation_slider", 8, 'e'},
          {"z_scale_factor_slider", 9, 'z'}},
         radarsim_fill,
         nullptr,
         radarsim_save,
         radarsim_arguments,
         nullptr,
         child_message<kRadarsim>},
        {"ksradar_shadow_dialog",
         "shadow",
         "SHADOW",
         "Conversion finished.\n",
         M::kStatusFirst,
         false,
         12,
         "Input DEM Dataset",
         2,
         {{"x_cell_size", 7, 'a'},
          {"y_cell_size", 8, 'a'},
          {"z_cell_size", 9, 'a'},
          {"altitude", 10, 'a'},
          {"near_range_distance", 11, 'a'}},
         shadow_fill,
         nullptr,
         shadow_save,
         shadow_arguments,
         nullptr,
         child_message<kShadow>},
        {"ksradar_polarimport_dialog",
         "polarimport",
         "POLARIMPORT",
         "Finished.\n",
         M::kStatusAfterChecks,
         false,
         36,
         "Input Polarimetric File",
         6,
         {{"polarisation_toggle", 7, 'h'},
          {"generate_toggle", 8, 'h'},
          {"transmit_elipticity_text", 9, 'h'},
          {"transmit_orientation_text", 10, 'h'},
          {"recieve_elipticity_text", 11, 'h'},
          {"recieve_orientation_text", 12, 'h'}},
         polarimport_fill,
         nullptr,
         polarimport_save,
         polarimport_arguments,
         polarimport_command,
         child_message<kPolarimport>},
        {"ksradar_texturemeasure_dialog",
         "texturemeasure",
         "TEXTUREMEASURE",
         "Conversion finished.\n",
         M::kStatusAfterChecks,
         false,
         12,
         "Input Dataset",
         2,
         {{"window_size", 7, 'a'}, {"x_position_vector", 8, 'a'}, {"y_position_vector", 9, 'a'}},
         texture_fill,
         nullptr,
         texture_save,
         texture_arguments,
         texture_command,
         child_message<kTexture>},
    };
    return members[n];
}

vdialog *create(int n) {
    // The row is attached before the frame is given the object, since it describes the dialog to
    // be created.
    g_front[n].member = &member(n);
    return radar_front_end_create(g_front[n]);
}

// n and creator must belong to the same member: the dialog pointer passed on is the one at n,
// while the creator has its own index built in. The creator is a plain function pointer and takes
// no index, hence one small create function for each member.
void open_member(int n, vdialog *(*creator)()) {
    radar_open_dialog(nullptr, &g_front[n].dialog, creator);
}

} // namespace

// Turns a menu position into a one-bit flag: 1 gives 1, 4 gives 8 and 8 gives 128. Position 0 and
// positions outside 1 to 8 give 0, no flag.
int shadow_flag_value(int position) {
    return position >= 1 && position <= 8 ? 1 << (position - 1) : 0;
}

vdialog *speckle_create_dialog() {
    return create(kSpeckle);
}
vdialog *antenna_create_dialog() {
    return create(kAntenna);
}
vdialog *slant_create_dialog() {
    return create(kSlant);
}
vdialog *radarsim_create_dialog() {
    return create(kRadarsim);
}
vdialog *shadow_create_dialog() {
    return create(kShadow);
}
vdialog *polarimport_create_dialog() {
    return create(kPolarimport);
}
vdialog *texturemeasure_create_dialog() {
    // Registered before the dialog is created, so that an item of the class texturemeasure_draw
    // can find it.
    texturemeasure_register_draw_class();
    return create(kTexture);
}

void texturemeasure_register_draw_class() {
    // The class is made once; reopening the dialog reuses it.
    if (g_draw_class != nullptr)
        return;
    // Derived from the default item class, so only the drawing differs. This is also why
    // texture_draw may treat its object as a dialog item.
    g_draw_class = vclassSpawn(vdialogGetDefaultItemClass(), 0, 0);
    vclassSetName(g_draw_class, "texturemeasure_draw");
    vclassSet(g_draw_class, vobjectDRAW, &texture_draw);
}

void texturemeasure_redraw_diagram(vdialog *dialog) {
    // A missing dialog or diagram is ignored, so this may be called whether or not the item
    // exists.
    if (vdialogItem *d = dialog ? radar_item(dialog, "vector_diagram") : nullptr)
        vdialogInvalItem(dialog, d, 2);
}

// Gives one arrow for each cell whose partner, displaced by (vx, vy), also lies in the window.
// With ws 5, vector (2, 2) and a 100 by 100 area, cells are 20 wide and i and j run from 0 to 2.
// That makes 9 arrows, the first from (10, 90) to (50, 50). A window below 1 gives none.
std::vector<TextureArrow> texturemeasure_arrows(int ws, int vx, int vy, int w, int h) {
    std::vector<TextureArrow> arrows;
    if (ws < 1)
        return arrows;
    // The division drops the remainder, so a 103 by 100 area still uses cells of 20 and a grid of
    // 100. If the window has more cells than the area has units, cell is 0 and the arrows have no
    // length.
    const int cell = std::min(w, h) / ws, half = cell / 2, total = cell * ws;
    // A negative vector starts further in, a positive one stops earlier: with ws 5, vx -2 gives 2
    // to 4 and vx 2 gives 0 to 2. A vector as long as the window leaves an empty range and so no
    // arrows.
    const int i0 = vx <= 0 ? -vx : 0, i1 = vx <= 0 ? ws - 1 : ws - vx - 1;
    const int j0 = vy <= 0 ? -vy : 0, j1 = vy <= 0 ? ws - 1 : ws - vy - 1;
    auto cx = [&](int i) { return i * cell + half; };
    // Rows are counted from the bottom of the grid while y is measured from the top, so a positive
    // vy points upwards.
    auto cy = [&](int j) { return total - (j * cell + half); };
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i)
            arrows.push_back({cx(i), cy(j), cx(i + vx), cy(j + vy)});
    return arrows;
}

void texturemeasure_draw_diagram(vdialogItem *item) {
    vdialog *dialog = item ? vdialogItemGetDialog(item) : nullptr;
    int w = 0, h = 0;
    vdrawGetTargetSize(&w, &h);
    // At least 1, because the size is a divisor below and a missing slider reads as 0.
    const int ws = std::max(1, texture_slider(dialog, "window_size"));
    const int vx = texture_slider(dialog, "x_position_vector");
    const int vy = texture_slider(dialog, "y_position_vector");
    // The same cell size as in texturemeasure_arrows; both must change together or the arrows
    // leave the cell centres.
    const int cell = std::min(w, h) / ws, total = cell * ws;
    vdrawGSave();
    vdrawSetFunction(3);
    // Without a dialog there are no window colours to ask for, so white and black are used.
    if (dialog)
        vdrawSetColor(vwindowDetermineColor(dialog, 2));
    else
        vdrawSetRGBColor(65535, 65535, 65535);
    vdrawRectFill(0, 0, w, h);
    if (dialog)
        vdrawSetColor(vwindowDetermineColor(dialog, 0));
    else
        vdrawSetRGBColor(0, 0, 0);
    vdrawSetLineWidth(0);
    vdrawNewPath();
    // A cell size of 0 would never advance r, so the loop is skipped then. Since r may equal
    // total, a window of 5 gets 6 lines, the closing edge included.
    for (int r = 0; cell > 0 && r <= total; r += cell) {
        vdrawMoveTo(0, r);
        vdrawLineTo(total, r);
    }
    for (int c = 0; cell > 0 && c <= total; c += cell) {
        vdrawMoveTo(c, 0);
        vdrawLineTo(c, total);
    }
    vdrawStroke();
    for (const TextureArrow &a : texturemeasure_arrows(ws, vx, vy, w, h))
        texturemeasure_draw_arrow(a.x0, a.y0, a.x1, a.y1);
    vdrawGRestore();
}

// The callbacks ignore the object passed to them. Each names its member twice, by index and by
// create function, and the two must agree.
void speckle_noise_reduction_cb(vobject *) {
    open_member(kSpeckle, speckle_create_dialog);
}
void anntenna_pattern_correction_cb(vobject *) {
    open_member(kAntenna, antenna_create_dialog);
}
void slant_to_ground_conversion_cb(vobject *) {
    open_member(kSlant, slant_create_dialog);
}
void sar_image_simulator_cb(vobject *) {
    open_member(kRadarsim, radarsim_create_dialog);
}
void layover_and_shadow_map_generation_cb(vobject *) {
    open_member(kShadow, shadow_create_dialog);
}
void polarimportimetric_cb(vobject *) {
    open_member(kPolarimport, polarimport_create_dialog);
}
void texture_analysis_cb(vobject *) {
    open_member(kTexture, texturemeasure_create_dialog);
}
