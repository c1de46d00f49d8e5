// The device set-up dialogs: the control-file editor and its checks, saving, the choosers of
// control files and algorithms, the null colour, one cell one dot, the orientation, the printer
// set-up, the stereo settings and the gamma items with their colour preview.

#include "col_display.h"
#include "print_dialog.h"

#include "kestrum/platform/console.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/config.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/hardcopy.h"
#include "kestrum/util/install_dirs.h"
#include "ksmguig/chsr.h"
#include "ksmguig/colors.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/ksmguig.h"
#include "ksmguig/printer_setup.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ksmhe {

namespace {

PrintDialog &D() {
    return dialog();
}

std::string text(vdialog *d, const char *name) {
    char *t = g_get_text_function_recurse(d, name);
    std::string s = t ? t : "";
    safe_free(t);
    return s;
}

void replace(char *&field, const std::string &value) {
    safe_free(field);
    field = strsave(value.c_str());
}

std::string with_hc(const char *name) {
    char *hc = name && *name ? KSM_replace_ext(name, ".hc") : nullptr;
    std::string s = hc ? hc : "";
    safe_free(hc);
    return s;
}

unsigned short widen(uint8_t v) {
    return static_cast<unsigned short>(v / 255.0 * 65535.0);
}

bool algorithm_colour(unsigned short rgb[3]) {
    const Algorithm *a = D().e->algorithm;
    if (!a || !a->BackGroundColourSet)
        return false;
    for (int i = 0; i < 3; ++i)
        rgb[i] = widen(a->BackGroundColour[i]);
    return true;
}

void swatches(const unsigned short rgb[3]) {
    PrintDialog &d = D();
    for (vdialog *w : {d.setup, d.setup_win32})
        if (vdialogItem *s = item_of(w, "null_rgb"))
            g_color_chooser_reset_gui(s, rgb[0], rgb[1], rgb[2], 1);
}

void record_swatches() {
    const Hardcopyinfo *r = D().e->device;
    if (!r)
        return;
    const unsigned short rgb[3] = {r->BackGroundColour.Red, r->BackGroundColour.Green,
                                   r->BackGroundColour.Blue};
    swatches(rgb);
}

void null_toggles(bool on) {
    for (vdialog *w : {D().setup, D().setup_win32})
        set_toggle_value(w, "null_from_algorithm", on);
}

void colour_chosen(const vcolor *colour, void *) {
    PrintDialog &d = D();
    if (!colour || !d.e->device)
        return;
    vcolorSpec spec;
    vcolorGetSpec(colour, &spec);
    d.e->device->BackGroundColour = {vcolorGetSpecRGBRed(&spec), vcolorGetSpecRGBGreen(&spec),
                                     vcolorGetSpecRGBBlue(&spec)};
    if (!d.colour_guard)
        null_toggles(false);
}

void null_from_algorithm_changed(vdialogItem *item, vevent *, int) {
    PrintDialog &d = D();
    d.colour_guard = true;
    auto *t = dynamic_cast<vtoggle *>(item);
    unsigned short rgb[3];
    if (t && vtoggleGetValue(t) && d.e->algorithm && algorithm_colour(rgb))
        swatches(rgb);
    else
        record_swatches();
    d.colour_guard = false;
}

// --- gamma ---------------------------------------------------------------------------------

const char *const kGammaTexts[4] = {"gamma_R", "gamma_G", "gamma_B", "gamma_all"};
const char *const kGammaSliders[4] = {"gamma_R_slider", "gamma_G_slider", "gamma_B_slider",
                                      "gamma_all_slider"};

void show_gamma() {
    PrintDialog &d = D();
    for (int i = 0; i < 4; ++i) {
        if (vtextitem *t = text_of(d.setup, kGammaTexts[i]))
            vtextitemSetText(t, d.gamma.texts()[static_cast<size_t>(i)].c_str());
        if (auto *s = dynamic_cast<vcontrol *>(item_of(d.setup, kGammaSliders[i])))
            vcontrolSetValue(s, d.gamma.sliders()[static_cast<size_t>(i)]);
    }
}

GammaItem gamma_item(vdialogItem *item, const char *const names[4]) {
    const std::string tag = vobjectGetTag(item);
    for (int i = 0; i < 4; ++i)
        if (tag == names[i])
            return static_cast<GammaItem>(i);
    return GammaItem::all;
}

void gamma_slider_moved(vdialogItem *item, vevent *, int) {
    auto *s = dynamic_cast<vcontrol *>(item);
    if (!s)
        return;
    D().gamma.slider(gamma_item(item, kGammaSliders), vcontrolGetValue(s));
    show_gamma();
}

void gamma_text_committed(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyCOMMIT)
        return;
    D().gamma.text(gamma_item(item, kGammaTexts),
                   vtextitemGetText(dynamic_cast<vtextitem *>(item)));
    show_gamma();
}

void reset_gamma_pressed(vdialogItem *, vevent *, int code) {
    if (code != vnotifyACTIVATE)
        return;
    D().gamma.reset();
    show_gamma();
}

// --- fields --------------------------------------------------------------------------------

void field_committed(vdialogItem *, vevent *, int code) {
    if (code == vnotifyCOMMIT)
        collect_fields(true);
}

void orientation_changed(vdialogItem *item, vevent *, int) {
    PrintDialog &d = D();
    if (auto *m = dynamic_cast<voptionmenu *>(item))
        d.pending_landscape = voptionmenuGetSelection(m) == 1;
    if (Hardcopyinfo *r = d.e->device) {
        g_set_as_int(text_of(d.setup, "dots_across"), r->MaximumDotsAcross);
        g_set_as_int(text_of(d.setup, "dots_down"), r->MaximumDotsDown);
    }
}

void ratio_changed(vdialogItem *, vevent *, int) {
    one_cell_one_dot(false);
}

// --- stereo --------------------------------------------------------------------------------

void show_zscale(float z) {
    PrintDialog &d = D();
    g_set_as_float(text_of(d.stereo, "zscale"), z, 3);
    if (auto *s = dynamic_cast<vcontrol *>(item_of(d.stereo, "zscale_slider")))
        vcontrolSetValue(s, static_cast<int>(z * 1000.0));
}

void stereo_items(bool on) {
    for (const char *name : {"zscale", "zscale_label", "zscale_slider"})
        enable_item(D().stereo, name, on);
}

void stereo_type_changed(vdialogItem *item, vevent *, int) {
    if (auto *m = dynamic_cast<voptionmenu *>(item)) {
        D().e->stereo = voptionmenuGetSelection(m);
        stereo_items(D().e->stereo > 0);
    }
}

void zscale_committed(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyCOMMIT)
        return;
    auto *t = dynamic_cast<vtextitem *>(item);
    double v = 1.0;
    if (!vexFrame([&] { v = vtextitemGetTextAsFloat(t); }))
        v = 1.0;
    if (v < 0.0)
        v = 0.25;
    else if (v > 2.0)
        v = 2.0;
    D().e->zscale = static_cast<float>(v);
    show_zscale(D().e->zscale);
}

void zscale_slid(vdialogItem *item, vevent *, int) {
    if (auto *s = dynamic_cast<vcontrol *>(item)) {
        D().e->zscale = static_cast<float>(vcontrolGetValue(s) / 1000.0);
        g_set_as_float(text_of(D().stereo, "zscale"), D().e->zscale, 3);
    }
}

void wire_stereo() {
    PrintDialog &d = D();
    Engine &e = *d.e;
    if (auto *s = dynamic_cast<vcontrol *>(item_of(d.stereo, "zscale_slider")))
        vcontrolSetRange(s, 0, 2000);
    if (e.stereo < 1 || e.stereo > 3) {
        e.stereo = 0;
        e.zscale = 0.25f;
    } else if (e.zscale > 2.0f || e.zscale < 0.0f) {
        e.zscale = 0.25f;
    }
    if (auto *m = dynamic_cast<voptionmenu *>(item_of(d.stereo, "stereo_type")))
        voptionmenuSetSelection(m, e.stereo);
    show_zscale(e.zscale);
    stereo_items(true);
    if (vdialogItem *i = item_of(d.stereo, "stereo_type"))
        vdialogItemSetNotify(i, &stereo_type_changed);
    if (vdialogItem *i = item_of(d.stereo, "zscale"))
        vdialogItemSetNotify(i, &zscale_committed);
    if (vdialogItem *i = item_of(d.stereo, "zscale_slider"))
        vdialogItemSetNotify(i, &zscale_slid);
}

void close_setup(vdialog *w) {
    if (w && vwindowIsOpen(w))
        vdialogClose(w);
}

// Saves the record under a path after the save check; false when refused.
bool save_check() {
    PrintDialog &d = D();
    if (d.e->device_path.empty()) {
        g_pop_warning(d.main, "No hardcopy destination specified");
        return false;
    }
    return collect_fields(false, true) == 0;
}

void save_answer(int yes, void *) {
    PrintDialog &d = D();
    if (!yes || !save_check())
        return;
    if (ep_hardcopyinfo(d.e->device, d.e->device_path.c_str()) != 0)
        g_pop_warning(d.main, "%s", KSS_error_text());
    if (d.e->setup_flag)
        end_event_loop();
}

} // namespace

std::string in_hardcopy_dir(const std::string &name) {
    char dir[4096] = "";
    KSM_get_hardcopy_dir(dir);
    char *out = nullptr;
    std::string s = name;
    if (!name.empty() && KSM_build_abs_fspec(&out, dir, name.c_str()) == 0 && out)
        s = out;
    safe_free(out);
    return s;
}

void gamma_timer_fired(vtimer *) {
    D().gamma.timer();
}

void restart_null_timer() {
    if (D().null_timer) {
        vtimerStop(D().null_timer);
        vtimerStart(D().null_timer);
    }
}

void null_timer_fired(vtimer *) {
    PrintDialog &d = D();
    OutputSizeState::Hold hold(d.size);
    unsigned short rgb[3];
    if (algorithm_colour(rgb)) {
        swatches(rgb);
        null_toggles(true);
    } else if (d.e->device) {
        if (vdialogItem *s = item_of(d.setup, "null_rgb"))
            g_color_chooser_reset_gui(s, d.e->device->BackGroundColour.Red,
                                      d.e->device->BackGroundColour.Green,
                                      d.e->device->BackGroundColour.Blue, 1);
        set_text(d.main, "description", text(d.setup, "setup_description"));
        null_toggles(true);
    }
}

int load_destination(bool from_setup_file) {
    PrintDialog &d = D();
    Engine &e = *d.e;
    if (e.native) {
        if (fill_record_from_printer(e, from_setup_file ? 4 : 6) ||
            fill_record_from_printer(e, 0)) {
            d.loaded_across = e.device->MaximumDotsAcross;
            d.loaded_down = e.device->MaximumDotsDown;
            return 0;
        }
        if (e.device)
            ef_hardcopyinfo(e.device);
        e.device = nullptr;
        e.native = false;
        default_control_file();
        if (!e.device)
            d.loaded_across = d.loaded_down = 0;
        return 1;
    }
    if (e.device_path.empty())
        return 0;
    if (e.device)
        ef_hardcopyinfo(e.device);
    e.device = nullptr;
    const int rc = eg_hardcopyinfo(&e.device, e.device_path.c_str());
    if (rc != 0) {
        e.device = nullptr;
        g_pop_warning(nullptr, "%s", KSS_error_text());
        return rc;
    }
    d.loaded_across = e.device->MaximumDotsAcross;
    d.loaded_down = e.device->MaximumDotsDown;
    return 0;
}

void default_control_file() {
    PrintDialog &d = D();
    Engine &e = *d.e;
    if (d.destination_given || e.native)
        return;
    char *pref = g_load_string_app_pref("Default Hardcopy Control File", "", "g_kestrum");
    const std::string value = pref ? pref : "";
    safe_free(pref);
    if (!value.empty()) {
        if (e.device)
            ef_hardcopyinfo(e.device);
        e.device = nullptr;
        e.device_path = in_hardcopy_dir(with_hc(value.c_str()));
        if (!KSS_is_regular_file(e.device_path.c_str()))
            e.device_path = in_hardcopy_dir(with_hc(e.config ? e.config->DefaultHardcopy : ""));
        if (e.config) {
            safe_free(e.config->DefaultHardcopy);
            e.config->DefaultHardcopy = strsave(value.c_str());
        }
        if (load_destination(false) != 0 && !e.device)
            ea_hardcopyinfo(&e.device);
        return;
    }
    if (e.config && e.config->DefaultHardcopy && *e.config->DefaultHardcopy) {
        e.device_path = in_hardcopy_dir(with_hc(e.config->DefaultHardcopy));
        load_destination(false);
    }
    if (!e.device)
        ea_hardcopyinfo(&e.device);
}

void refresh_all_fields() {
    PrintDialog &d = D();
    Engine &e = *d.e;
    if (!d.wired)
        return;
    if (e.native) {
        printer_display(e.device && e.device->Comments ? e.device->Comments : "NONE");
        set_print_using(0);
    } else {
        control_file_display();
        set_print_using(1);
    }
    if (Hardcopyinfo *r = e.device) {
        const std::string description = r->Name && *r->Name ? r->Name
                                        : r->Comments       ? r->Comments
                                                            : "";
        set_text(d.main, "description", description);
        set_text(d.setup, "setup_description", description);
        if (e.native && d.setup_win32 && vwindowIsOpen(d.setup_win32))
            set_text(d.setup_win32, "setup_description_win32", description);
        unsigned short rgb[3];
        if (!algorithm_colour(rgb))
            if (vdialogItem *s = item_of(d.setup, "null_rgb"))
                g_color_chooser_reset_gui(s, r->BackGroundColour.Red, r->BackGroundColour.Green,
                                          r->BackGroundColour.Blue, 1);
        g_set_as_float(text_of(d.setup, "dpi_across"), r->DotsPerInchAcross, 3);
        g_set_as_float(text_of(d.setup, "dpi_down"), r->DotsPerInchDown, 3);
        g_set_as_int(text_of(d.setup, "dots_across"), r->MaximumDotsAcross);
        g_set_as_int(text_of(d.setup, "dots_down"), r->MaximumDotsDown);
        d.gamma.set_from_record(r->gamma.Red, r->gamma.Green, r->gamma.Blue);
        show_gamma();
        set_text(d.setup, "filter_program", r->FilterProgram ? r->FilterProgram : "");
        set_text(d.setup, "output_program", r->OutputProgram ? r->OutputProgram : "");
    }
    if (checks_before_printing(true, true) == 0 && compute_strip_grid(d.size.width()))
        size_refresh();
}

int collect_fields(bool quiet, bool for_save) {
    PrintDialog &d = D();
    Engine &e = *d.e;
    auto refuse = [&](const std::string &message) {
        if (!quiet)
            g_pop_warning(d.main, "%s", message.c_str());
        return 1;
    };
    if (!e.device)
        return refuse("Cannot open hardcopy file '" + e.device_path + "'");
    Hardcopyinfo &r = *e.device;
    replace(r.Name, text(d.setup, "setup_description"));
    r.DotsPerInchAcross = g_get_as_float(text_of(d.setup, "dpi_across"), 0.0);
    r.DotsPerInchDown = g_get_as_float(text_of(d.setup, "dpi_down"), 0.0);
    if (!e.native) {
        r.MaximumDotsAcross = g_get_as_int(text_of(d.setup, "dots_across"), 0);
        r.MaximumDotsDown = g_get_as_int(text_of(d.setup, "dots_down"), 0);
    }
    r.gamma.Red = static_cast<float>(d.gamma.working(GammaItem::red));
    r.gamma.Green = static_cast<float>(d.gamma.working(GammaItem::green));
    r.gamma.Blue = static_cast<float>(d.gamma.working(GammaItem::blue));
    replace(r.FilterProgram, text(d.setup, "filter_program"));
    replace(r.OutputProgram, text(d.setup, "output_program"));
    if (!(r.DotsPerInchAcross > 0.0) || !(r.DotsPerInchDown > 0.0))
        return refuse("Invalid device DPI was specified.");
    if (r.MaximumDotsAcross <= 0)
        return refuse("Invalid device page size was specified.");
    if (e.native && !for_save)
        return 0;
    if (!*r.FilterProgram)
        return refuse("You must specify a filter program (or use 'cat' to do no filtering)");
    if (!*r.OutputProgram)
        return refuse(
            "You must specify a output program (or use 'cat' if the filter program does the "
            "output)");
    return 0;
}

int checks_before_printing(bool quiet_algorithm, bool quiet_destination) {
    PrintDialog &d = D();
    Engine &e = *d.e;
    if (e.algorithm_path.empty()) {
        if (!quiet_algorithm)
            g_pop_warning(d.main, "No algorithm specified");
        enable_item(d.setup, "ratio", false);
        enable_item(d.setup, "ratio_label", false);
        return 1;
    }
    enable_item(d.setup, "ratio", true);
    enable_item(d.setup, "ratio_label", true);
    if (!KSS_is_regular_file(e.algorithm_path.c_str())) {
        if (!quiet_algorithm)
            g_pop_warning(d.main, "Algorithm file '%s' not found", e.algorithm_path.c_str());
        return 1;
    }
    if (e.device_path.empty()) {
        if (!quiet_destination)
            g_pop_warning(d.main, "No hardcopy destination specified");
        return 1;
    }
    if (!e.native && !KSS_is_regular_file(e.device_path.c_str())) {
        if (!quiet_destination)
            g_pop_warning(d.main, "Hardcopy file '%s' not found", e.device_path.c_str());
        return 1;
    }
    if (!e.device) {
        if (!quiet_destination)
            g_pop_warning(d.main, "Cannot open hardcopy file '%s'", e.device_path.c_str());
        return 1;
    }
    if (e.stereo > 0) {
        size_context_from_state();
        if (d.size.stereo_limit()) {
            g_pop_warning(nullptr, "%s", kStereoLimitNotice);
            size_refresh();
        }
    }
    return 0;
}

void wire_setup_items() {
    PrintDialog &d = D();
    Engine &e = *d.e;
    for (const char *name :
         {"dpi_across", "dpi_down", "dots_across", "dots_down", "filter_program", "output_program"})
        if (vdialogItem *i = item_of(d.setup, name))
            vdialogItemSetNotify(i, &field_committed);
    if (vdialogItem *i = item_of(d.setup, "orientation"))
        vdialogItemSetNotify(i, &orientation_changed);
    for (const char *name : {"ratio", "force_single_page"})
        if (vdialogItem *i = item_of(d.setup, name))
            vdialogItemSetNotify(i, &ratio_changed);
    unsigned short rgb[3] = {65535, 65535, 65535};
    const bool from_algorithm = algorithm_colour(rgb);
    for (int k = 0; k < 2; ++k) {
        vdialog *w = k == 0 ? d.setup : d.setup_win32;
        d.null_colour[k] = g_color_chooser_set_gui(text_of(w, "null_rgb"), item_of(w, "set_color"),
                                                   &colour_chosen, rgb[0], rgb[1], rgb[2], nullptr);
        if (vdialogItem *t = item_of(w, "null_from_algorithm"))
            vdialogItemSetNotify(t, &null_from_algorithm_changed);
    }
    if (from_algorithm)
        null_toggles(true);
    if (!(e.output_inches > 0.0) && !e.algorithm)
        enable_item(d.setup, "null_from_algorithm", false);
    for (int i = 0; i < 4; ++i) {
        if (auto *s = dynamic_cast<vcontrol *>(item_of(d.setup, kGammaSliders[i]))) {
            vcontrolSetRange(s, 0, 5000);
            vdialogItemSetNotify(s, &gamma_slider_moved);
        }
        if (vdialogItem *t = item_of(d.setup, kGammaTexts[i]))
            vdialogItemSetNotify(t, &gamma_text_committed);
    }
    if (vdialogItem *b = item_of(d.setup, "reset_gamma"))
        vdialogItemSetNotify(b, &reset_gamma_pressed);
    d.gamma.debug = e.debug;
    d.gamma.restart_timer = [] {
        if (D().gamma_timer) {
            vtimerStop(D().gamma_timer);
            vtimerStart(D().gamma_timer);
        }
    };
    d.gamma.show = [](const Rgb24 &picture) {
        if (D().setup)
            vwindowBlock(D().setup);
        colour_preview_show(D().col, picture);
        if (D().setup)
            vwindowUnblock(D().setup);
    };
    if (e.device)
        d.gamma.enter(e.device->gamma.Red, e.device->gamma.Green, e.device->gamma.Blue);
    else
        d.gamma.enter(1.0, 1.0, 1.0);
    colour_preview_show(d.col, d.gamma.base());
    if (auto *m = dynamic_cast<voptionmenu *>(item_of(d.setup, "orientation")))
        voptionmenuSetSelection(m, e.landscape ? 1 : 0);
    set_toggle_value(d.setup, "ratio", e.one_cell_one_pixel);
    set_toggle_value(d.setup, "force_single_page", e.single_strip);
    enable_item(d.setup, "force_single_page", e.one_cell_one_pixel);
    enable_item(d.setup, "force_page_label", e.one_cell_one_pixel);
    wire_stereo();
}

void open_setup_dialog() {
    PrintDialog &d = D();
    Engine &e = *d.e;
    vdialog *w = e.native ? d.setup_win32 : d.setup;
    if (!w)
        return;
    if (d.main && vwindowIsOpen(d.main))
        vwindowBlock(d.main);
    enable_main_items(false);
    d.pending_landscape = e.landscape;
    d.pending_one_cell = e.one_cell_one_pixel;
    d.pending_single = e.single_strip;
    d.pending_width = d.size.width();
    g_window_place(w, vwindowGetRoot(), 6, 6);
    vdialogOpen(w);
    g_set_title_icon(w);
    vwindowRaise(w);
    const std::string name = e.device && e.device->Name ? e.device->Name : "";
    if (e.native) {
        set_text(w, "setup_description_win32", name);
    } else {
        set_text(w, "setup_description", name);
        if (vtextitem *t = text_of(w, "filter_program"))
            g_reposition_text_later(t);
    }
}

void one_cell_one_dot(bool second_form) {
    PrintDialog &d = D();
    Engine &e = *d.e;
    Hardcopyinfo *r = e.device;
    const bool on = second_form ? d.pending_one_cell : toggle_value(d.setup, "ratio");
    if (!second_form)
        d.pending_one_cell = on;
    if (!on) {
        if (second_form)
            return;
        d.pending_single = false;
        d.pending_width = e.algorithm ? e.algorithm->pagesize.PageWidth : 8.5;
        set_toggle_value(d.setup, "force_single_page", false);
        enable_item(d.setup, "force_single_page", false);
        enable_item(d.setup, "force_page_label", false);
        if (r) {
            r->MaximumDotsAcross = static_cast<int32_t>(d.loaded_across);
            r->MaximumDotsDown = static_cast<int32_t>(d.loaded_down);
            g_set_as_int(text_of(d.setup, "dots_across"), r->MaximumDotsAcross);
            g_set_as_int(text_of(d.setup, "dots_down"), r->MaximumDotsDown);
        }
        return;
    }
    enable_item(d.setup, "force_single_page", true);
    enable_item(d.setup, "force_page_label", true);
    const bool single = toggle_value(d.setup, "force_single_page");
    if (!second_form)
        d.pending_single = single;
    Algorithm *a = nullptr;
    if (e.algorithm_path.empty() || eg_algorithm(&a, e.algorithm_path.c_str()) != 0) {
        ef_algorithm(a); // a failed read leaves what it read
        if (!e.algorithm_path.empty()) {
            g_pop_warning(nullptr, "Unknown Algortihm");
        } else if (second_form) {
            g_pop_warning(nullptr, "Algorithm must be supplied to get cell information");
        } else {
            g_pop_warning(nullptr, "Algorithm must be supplied to  get cell information");
            enable_item(d.setup, "ratio", false);
            enable_item(d.setup, "ratio_label", false);
        }
        return;
    }
    DatasetHeader *h = nullptr;
    ea_dshdr(&h);
    h->algorithm = a;
    if (KSS_setup_dsh_from_alg(h) != 0) {
        g_pop_warning(nullptr, "Unable to get dataset cell information");
        ef_dshdr(h);
        return;
    }
    const int32_t across = h->rasterinfo.NrOfCellsPerLine, lines = h->rasterinfo.NrOfLines;
    ef_dshdr(h);
    if (!r)
        return;
    if (single) {
        r->MaximumDotsAcross = across;
        r->MaximumDotsDown = lines;
    } else {
        r->MaximumDotsAcross = static_cast<int32_t>(d.loaded_across);
        r->MaximumDotsDown = static_cast<int32_t>(d.loaded_down);
    }
    const double width =
        r->DotsPerInchAcross > 0 ? static_cast<float>(across) / r->DotsPerInchAcross : 0.0;
    if (second_form)
        d.size.set_width(width);
    else
        d.pending_width = width;
    g_set_as_int(text_of(d.setup, "dots_across"), r->MaximumDotsAcross);
    g_set_as_int(text_of(d.setup, "dots_down"), r->MaximumDotsDown);
}

void fit_to_page_if_algorithm() {
    PrintDialog &d = D();
    if (!d.e->algorithm)
        return;
    size_context_from_state();
    d.size.set_fit(toggle_value(d.main, "page_from"));
    size_refresh();
}

void printer_setup_from_button() {
    PrintDialog &d = D();
    if (g_win32_printer_setup(2, d.main) != 0) {
        load_destination(false);
        refresh_all_fields();
    }
    fit_to_page_if_algorithm();
}

void setup_cancel() {
    PrintDialog &d = D();
    Engine &e = *d.e;
    close_setup(d.setup);
    if (auto *m = dynamic_cast<voptionmenu *>(item_of(d.setup, "orientation")))
        if ((voptionmenuGetSelection(m) == 1) != e.landscape)
            voptionmenuSetSelection(m, e.landscape ? 1 : 0);
    if (toggle_value(d.setup, "ratio") != e.one_cell_one_pixel) {
        set_toggle_value(d.setup, "ratio", e.one_cell_one_pixel);
        one_cell_one_dot(false);
    }
    d.pending_width = d.size.width();
    refresh_all_fields();
    record_swatches();
    if (e.setup_flag)
        end_event_loop();
    enable_main_items(true);
    if (d.main && vwindowIsOpen(d.main))
        vwindowUnblock(d.main);
}

int setup_command(vcommand *command, vobject *) {
    PrintDialog &d = D();
    Engine &e = *d.e;
    switch (vcommandGetSelector(command)) {
    case 8: { // ok
        close_setup(d.setup);
        e.one_cell_one_pixel = d.pending_one_cell;
        d.size.set_width(d.pending_width);
        const bool to_portrait = e.landscape && !d.pending_landscape;
        e.landscape = d.pending_landscape;
        auto recompute = [&] {
            if (checks_before_printing(true, true) == 0 && compute_strip_grid(d.size.width()))
                size_refresh();
        };
        if (to_portrait)
            recompute();
        e.single_strip = d.pending_single;
        if (e.single_strip)
            recompute();
        if (e.setup_flag)
            end_event_loop();
        size_refresh();
        enable_main_items(true);
        size_context_from_state();
        d.size.fit_keeping_width(toggle_value(d.main, "page_from"));
        size_refresh();
        if (d.main && vwindowIsOpen(d.main))
            vwindowUnblock(d.main);
        break;
    }
    case 1:
        setup_cancel();
        break;
    case 12: { // save
        char *file = KSM_get_filename(e.device_path.c_str());
        const std::string question =
            std::string("Overwrite existing control file: ") + (file ? file : "");
        safe_free(file);
        ask(d.setup, question.c_str(), &save_answer, nullptr);
        break;
    }
    case 11: // save_as
        if (d.new_control)
            g_chsr_open(d.new_control);
        break;
    case 14: // view_lut
        if (d.col) {
            g_window_place(d.col, vwindowGetRoot(), vrectPLACE_CENTER, vrectPLACE_CENTER);
            vdialogOpen(d.col);
            g_set_title_icon(d.col);
            vwindowRaise(d.col);
        }
        break;
    case 4:
        g_ksm_help(nullptr, "KSMHE_SETUP");
        break;
    default: // set_color: the colour chooser bound to the button
        break;
    }
    return 1;
}

int setup_win32_command(vcommand *command, vobject *) {
    PrintDialog &d = D();
    auto hand_back = [&] {
        if (d.main && vwindowIsOpen(d.main))
            vwindowUnblock(d.main);
        d.printer_setup_shown = false;
    };
    switch (vcommandGetSelector(command)) {
    case 5:
        if (g_win32_printer_setup(2, d.setup_win32) != 0) {
            load_destination(false);
            refresh_all_fields();
        }
        d.printer_setup_shown = true;
        break;
    case 8:
        if (Hardcopyinfo *r = d.e->device) {
            set_text(d.main, "hardcopy_name", r->Comments ? r->Comments : "");
            set_text(d.main, "description", r->Name ? r->Name : "");
        }
        close_setup(d.setup_win32);
        hand_back();
        fit_to_page_if_algorithm();
        enable_main_items(true);
        break;
    case 1:
        win32_cancel(d.printer_setup_shown);
        break;
    case 4:
        g_ksm_help(nullptr, "KSMHE_SETUP");
        break;
    default:
        break;
    }
    return 1;
}

void win32_cancel(bool restore) {
    PrintDialog &d = D();
    close_setup(d.setup_win32);
    if (restore) {
        g_win32_printer_setup(3, nullptr);
        load_destination(false);
        refresh_all_fields();
    }
    if (d.main && vwindowIsOpen(d.main))
        vwindowUnblock(d.main);
    d.printer_setup_shown = false;
    enable_main_items(true);
}

int stereo_command(vcommand *command, vobject *) {
    switch (vcommandGetSelector(command)) {
    case 10:
        close_setup(D().stereo);
        break;
    case 4:
        g_ksm_help(nullptr, "KSMHE");
        break;
    default:
        break;
    }
    return 1;
}

int col_command(vcommand *command, vobject *) {
    if (vcommandGetSelector(command) == 1)
        close_setup(D().col);
    return 1;
}

int control_file_chosen(const char *name) {
    PrintDialog &d = D();
    Engine &e = *d.e;
    if (!name)
        return 0;
    const bool had_record = e.device != nullptr;
    const RGBcolour colour = had_record ? e.device->BackGroundColour : RGBcolour{};
    e.device_path = name;
    if (load_destination(false) != 0) {
        g_pop_warning(nullptr, "Unable to load hardcopy file");
        return 0;
    }
    if (had_record && e.device)
        e.device->BackGroundColour = colour;
    if (d.new_control)
        g_chsr_set_fn(d.new_control, e.device_path.c_str());
    d.pending_landscape = e.landscape;
    d.pending_one_cell = e.one_cell_one_pixel;
    d.pending_single = e.single_strip;
    d.pending_width = d.size.width();
    refresh_all_fields();
    fit_to_page_if_algorithm();
    one_cell_one_dot(false);
    if (d.gamma.restart_timer)
        d.gamma.restart_timer();
    return 1;
}

int control_file_saved_as(const char *name) {
    PrintDialog &d = D();
    Engine &e = *d.e;
    if (!name || !save_check())
        return 0;
    if (ep_hardcopyinfo(e.device, name) != 0) {
        g_pop_warning(d.main, "%s", KSS_error_text());
        return 1;
    }
    e.device_path = name;
    if (d.open_control)
        g_chsr_set_fn(d.open_control, name);
    return 1;
}

int algorithm_file_chosen(const char *name) {
    PrintDialog &d = D();
    Engine &e = *d.e;
    if (!name)
        return 0;
    e.algorithm_path = name;
    if (e.one_cell_one_pixel)
        one_cell_one_dot(true);
    if (e.algorithm)
        ef_algorithm(e.algorithm);
    e.algorithm = nullptr;
    if (eg_algorithm(&e.algorithm, name) != 0) {
        ef_algorithm(e.algorithm); // a failed read leaves what it read
        e.algorithm = nullptr;
        KSS_output_error();
        return 0;
    }
    size_context_from_state();
    enable_item(d.setup, "ratio", true);
    enable_item(d.setup, "ratio_label", true);
    compute_strip_grid(e.algorithm->pagesize.PageWidth);
    d.size.open_algorithm(d.size.context());
    size_refresh();
    for (vdialog *w : {d.setup, d.setup_win32})
        enable_item(w, "null_from_algorithm", true);
    one_cell_one_dot(false);
    restart_null_timer();
    return 1;
}

} // namespace ksmhe
