// The geocoding wizard's frame: the notebook with the page sequence of each mode, guarded page
// changes, the Help, Save, OK and Cancel buttons, writing the input header and closing.
#include "geocodetool.h"

#include "dig_serial.h"
#include "gcp.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/warp_control.h"
#include "ksmguig/dialog_object.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"
#include "ksmguig/resources.h"
#include "ksmguig/vdialog_ext.h"
#include "rovuzu/rovuzu.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Indexed by mode and shown on the Start page. Entry 0 is not reached from
// geocode_set_notebook_state, which refuses modes outside 1 to 7 before it sets the text.
const char *const GeocodeModeStrings[8] = {
    "No description",
    "Use Polynomial rectification when you want to reduce distortions that affect your entire "
    "image (rather than just a localised portion of it). This is often used to correct "
    "satellite images.  It is less accurate than Orthorectification.\n\n",
    "Use Delaunay Triangulation to rectify your image when you want to reduce local "
    "distortions.  This is often used with images from airborne scanners where inaccuracies "
    "have been introduced by unexpected aircraft movement (e.g. wind shears).  It is less "
    "accurate than Orthorectification.\n\n",
    "Use Rotation to rotate the image in an anticlockwise direction, while maintaining "
    "georeferencing information.  You need to specify the amount of rotation in decimal "
    "degrees or as degrees:minutes:seconds.\n\n",
    "Use Map to map reprojection to convert an image from one map projection and datum into "
    "another, as chosen from the projection database.  Note that it is not always possible to "
    "convert between certain combinations of datums and projections.\n\n",
    "Orthorectification corrects an image for scale distortions caused by aircraft movement "
    "and ground terrain distortions. It is the most accurate form of rectification and "
    "requires the following items:\n     - a scanned aerial photo\n     - details about the "
    "camera used\n     - X,Y,Z ground control points\n     - a DEM file.\n\n",
    "Orthorectification corrects an image for scale distortions caused by aircraft movement "
    "and ground terrain distortions. If the exterior orientation parameters for the camera are "
    "known, it is not neccessary to pick ground control points. The following items are needed "
    "for this type of rectification:\n     - a scanned aerial photo\n     - details about the "
    "camera used\n     - exterior orientation parameters\n     - a DEM file.\n\n",
    "Use Known Point Registration to manually locate an image which already conforms to an "
    "existing map projection, or to locate an unregistered (raw) image relative to another "
    "unregistered image.\n\n"};

// Null until geocode_create_dialog makes it on first use. geocode_close releases the input but
// keeps this record, so the mode and the input's name are still there when the wizard is opened
// again.
GeocodeToolInfo *geocode_info = nullptr;

namespace {

// Entry 0 repeats the polynomial topic because geocode_button_notify falls back to index 0 when
// there is no valid mode.
const char *const kHelpTopics[8] = {"GEOCODE_POLY",      "GEOCODE_POLY",       "GEOCODE_TRIANG",
                                    "GEOCODE_ROTATE",    "GEOCODE_MAPTOMAP",   "GEOCODE_ORTHO",
                                    "GEOCODE_ORTHO_ADV", "GEOCODE_KNOWN_POINT"};
// Icon names by mode, appended to the icon folder's name when the pictures are loaded. The loading
// loop starts at 1, so the null entry is not used.
const char *const kPictures[8] = {nullptr,
                                  "Geocode_Poly",
                                  "Geocode_Triang",
                                  "Geocode_Rotate",
                                  "Geocode_Map_To_Map",
                                  "Geocode_Ortho",
                                  "Geocode_Ortho_Advanced",
                                  "Geocode_Known_Point"};

// The first string finds the page in the dialog; the second is the text set_tab puts after the
// step number.
struct PageName {
    const char *item;
    const char *title;
};
// The position in this table is the page number, and kSequences and the GeoPage constants use the
// same numbers: entry 7 is GCP Edit and entry 12 is Rectify. Moving an entry means changing all
// three.
const PageName kPages[GeoPageCount] = {{"geocode_start_page", "Start"},
                                       {"geocode_ortho_setup_page", "Ortho Setup"},
                                       {"geocode_fiducial_edit_page", "Fiducial Point Edit"},
                                       {"geocode_exterior_page", "Exterior Orientation Setup"},
                                       {"geocode_gcp_setup_page", "GCP Setup"},
                                       {"geocode_polynomial_page", "Polynomial Setup"},
                                       {"geocode_triangulation_page", "Triangulation Setup"},
                                       {"geocode_gcp_edit_page", "GCP Edit"},
                                       {"geocode_maptomap_page", "Map to Map Setup"},
                                       {"geocode_coord_setup_page", "Coordinate System Setup"},
                                       {"geocode_known_point_reg_page", "Registration Point Edit"},
                                       {"geocode_rotate_setup_page", "Rotation Setup"},
                                       {"geocode_rectify_page", "Rectify"}};

// The pages after Start, by mode (ended by -1).
const int kSequences[8][6] = {{-1},        {5, 4, 7, 12, -1},    {6, 4, 7, 12, -1}, {11, 12, -1},
                              {8, 12, -1}, {1, 2, 4, 7, 12, -1}, {1, 2, 3, 12, -1}, {9, 10, -1}};

// The wizard's object, kept by its dialog for the program's life: its notebook, its buttons and
// its pages (each page keeps its own object).
struct GeocodeWizard : g_single_dialog<GeocodeWizard> {
    using g_single_dialog::g_single_dialog;
    vnotebook *notebook = nullptr;
    vbutton *save_button = nullptr, *ok_button = nullptr, *cancel_button = nullptr,
            *help_button = nullptr;
    // Holds the pages found in the dialog, including those the current mode has taken out of the
    // notebook, so they can be put back when the mode changes.
    vnotebookPage *pages[GeoPageCount] = {};
    bool built = false; // every page is set up
};
// Loaded once by geocode_create_dialog. An entry may be null, in which case the polynomial picture
// is used.
vimage *pictures[8] = {};
// The notebook subclass whose page-change method is geocode_notebook_set_page. It is also the
// starting point for reaching the toolkit's own method through vclassSuper.
vclass *notebook_class = nullptr;

// Puts the step number before the title, as in "2) GCP Setup". The number depends on the mode, so
// tabs are renamed whenever the sequence is rebuilt.
void set_tab(GeocodeWizard *gw, int page, int step) {
    if (vnotebookPage *p = gw->pages[page]) {
        char text[96];
        std::snprintf(text, sizeof text, "%d) %s", step, kPages[page].title);
        vdialogItemSetTitle(p, text);
    }
}

vnotebookPage *geocode_get_page(vdialog *dialog, int page) {
    auto *p = g_item_as<vnotebookPage>(dialog, kPages[page].item);
    if (!p) {
        g_pop_warning(dialog, "Could not get page (%d) from notebook.", page);
        return nullptr;
    }
    // Attaches an empty set of hooks for the page's setup to fill in. geocode_notebook_set_page
    // reports an internal error when it has to check a page that lacks this record, though a null
    // hook within it is fine.
    vdialogItemSetData(p, new GeocodePageInfo{});
    return p;
}

// The header must be written before geocode_close, which releases it. Only answer 1 writes; other
// answers that arrive here close without saving.
void geocode_save_on_exit(int answer, void *) {
    if (answer == 1 && geocode_info && geocode_info->header)
        geocode_write_header(geocode_info);
    geocode_close();
}

// When there are unsaved changes, closing is left to geocode_save_on_exit once the user has
// answered. Without an input or without changes the wizard closes at once.
void ask_or_close() {
    if (geocode_info && geocode_info->header && geocode_info->dirty)
        g_getync(geocode_get_dialog(),
                 "You have made changes to the information contained in the input dataset.\n"
                 "Do you wish to save your changes before exiting?",
                 &geocode_save_on_exit, nullptr);
    else
        geocode_close();
}

vbool geocode_close_request(vwindow *) {
    ask_or_close();
    return 0; // closing is the wizard's own (geocode_close)
}

// One handler for the four buttons, told apart by pointer. OK asks about unsaved changes before
// closing, while Cancel closes without asking and so drops them.
void geocode_button_notify(vdialogItem *item, vevent *, int) {
    GeocodeToolInfo *info = geocode_info;
    GeocodeWizard *gw = GeocodeWizard::the();
    if (!gw)
        return;
    if (item == gw->help_button) {
        // The Start page has its own help topic whatever the mode; the other pages show the topic
        // of the current mode.
        const bool start = vnotebookGetCurrentPage(gw->notebook) == gw->pages[GeoPageStart];
        const int mode = info ? info->mode : 0;
        g_ksm_help(nullptr,
                   start ? "GEOCODE_START" : kHelpTopics[mode >= 0 && mode <= 7 ? mode : 0]);
    } else if (item == gw->save_button) {
        // The extents are written as they are held: eastings and northings, as the Rectify page,
        // the launch and the rectification program use them.
        if (!info || !info->header)
            return;
        info->dirty = false;
        geocode_write_header(info);
        info->dirty = false;
    } else if (item == gw->ok_button) {
        ask_or_close();
    } else if (item == gw->cancel_button) {
        geocode_close();
    }
}

// Builds the wizard on first use and returns 0 when it is ready, -1 when the dialog could not be
// loaded. The parts made so far are kept and tested for one by one, so a call after a failure
// carries on without making them again.
int geocode_create_dialog() {
    if (GeocodeWizard *gw = GeocodeWizard::the(); gw && gw->built)
        return 0;
    gcp_register_classes();
    if (!notebook_class) {
        // The class must exist before the dialog is loaded below, so that it is there when the
        // notebook is created. notebook_class is assigned last, so it stays null if an earlier
        // step fails and the next call tries again.
        const bool made = vexFrame([] {
            vclass *cls = vclassSpawn(vnotebookGetDefaultClass());
            vclassSetName(cls, "geocode_notebook");
            // Page changes sent to the notebook as vnotebookSET_PAGE, such as a click on a tab,
            // now go through the wizard's checks and hooks.
            vclassSet(
                cls, vnotebookSET_PAGE, +[](vobject *n, vobject *p) {
                    geocode_notebook_set_page(static_cast<vnotebook *>(n),
                                              static_cast<vnotebookPage *>(p));
                });
            notebook_class = cls;
        });
        if (!made)
            g_pop_warning(nullptr, "Could not create subclass of vnotebookClass for Geocode Tool.");
        vresource *icons = g_dictionary_plus("geocode_icons", __FILE__, __LINE__);
        for (int mode = 1; mode <= 7; ++mode) {
            const std::string name = std::string("standard_icons/Wizards/") + kPictures[mode];
            pictures[mode] = g_icon_image(icons, name.c_str());
        }
    }
    // Called for its effect: it loads the dialog and registers the wizard object, which the next
    // line can then fetch.
    geocode_get_dialog();
    GeocodeWizard *gw = GeocodeWizard::the();
    if (gw) {
        vdialog *dialog = gw->dialog;
        // The window's own close control takes the same route as OK, so unsaved changes are asked
        // about there too.
        vwindowSetCloseHook(dialog, &geocode_close_request);
        gw->notebook = g_item_as<vnotebook>(dialog, "gcp_edit_notebook");
        // The two arrays are read in step, so a button and its name must stand at the same
        // position in both.
        vbutton **buttons[] = {&gw->save_button, &gw->ok_button, &gw->cancel_button,
                               &gw->help_button};
        const char *names[] = {"save", "ok", "cancel", "help"};
        for (int i = 0; i < 4; ++i) {
            *buttons[i] = g_item_as<vbutton>(dialog, names[i]);
            if (*buttons[i])
                vdialogItemSetNotify(*buttons[i], &geocode_button_notify);
        }
    }
    // Nothing below works without the notebook. built stays false here, so the next attempt starts
    // over.
    if (!gw || !gw->notebook) {
        g_pop_warning(nullptr, "There was a problem loading the Geocoding Tool dialog from "
                               "resources.");
        return -1;
    }
    // Pages already held are skipped; fetching one again would replace its hooks with an empty
    // set.
    for (int page = 0; page < GeoPageCount; ++page)
        if (!gw->pages[page])
            gw->pages[page] = geocode_get_page(gw->dialog, page);
    if (!geocode_info) {
        // calloc leaves pointers null and flags false, so only the values that start out different
        // are set below. Triangulation is the mode a new wizard opens with.
        auto *info = static_cast<GeocodeToolInfo *>(std::calloc(1, sizeof(GeocodeToolInfo)));
        info->mode = Warp_Triangulated;
        info->map_tolerance = 5.0f;
        info->tiff_compression = g_load_bool_pref("tiff_compression", 0) != 0;
        info->kwv_ratio =
            static_cast<uint8_t>(g_load_int_pref("Geocode_Rectify_KWV_Compression_Ratio", 20));
        geocode_info = info;
    }
    if (!geocode_info->gcp) {
        auto *gcp = static_cast<GcpEditInfo *>(std::calloc(1, sizeof(GcpEditInfo)));
        gcp->mode = 0;
        gcp->sources = dig_get_coordspace() ? 7 : 5;
        // gcp_edit_info is a second global pointer to the same record, so the GCP code and the
        // wizard work on shared data. Replacing one pointer means replacing the other.
        geocode_info->gcp = gcp;
        gcp_edit_info = gcp;
    }
    // The page setups come after both records exist, since the Start page reads geocode_info
    // without testing it. Every page must be set up before geocode_set_notebook_state, which takes
    // out those the mode does not need.
    geocode_start_page_setup();
    geocode_init_ortho_setup_page();
    geocode_init_fiducial_edit_page();
    geocode_init_gcp_edit_page();
    geocode_init_triang_setup_page();
    geocode_init_rotate_setup_page();
    geocode_init_exterior_page();
    geocode_init_poly_setup_page();
    geocode_init_rectify_page();
    geocode_init_maptomap_page();
    geocode_init_gcp_setup_page();
    geocode_init_coord_setup_page();
    geocode_init_known_point_reg_page();
    geocode_set_notebook_state(geocode_info->mode);
    // Set last, so that the early return at the top applies only to a wizard that was completed.
    gw->built = true;
    return 0;
}

} // namespace

// Loads the dialog on the first call and hands it to the wizard class; later calls return the one
// kept.
vdialog *geocode_get_dialog() {
    if (!GeocodeWizard::the_dialog())
        GeocodeWizard::adopt(g_dialog_plus("geocode_dialog", __FILE__, __LINE__));
    return GeocodeWizard::the_dialog();
}

vnotebook *geocode_get_notebook() {
    GeocodeWizard *gw = GeocodeWizard::the();
    return gw ? gw->notebook : nullptr;
}

// Gives null for a number out of range as well as for a page that was not found, so callers have
// one case to test.
vnotebookPage *geocode_page(int page) {
    GeocodeWizard *gw = GeocodeWizard::the();
    return gw && page >= 0 && page < GeoPageCount ? gw->pages[page] : nullptr;
}

// Returns the hook record attached by geocode_get_page. The page setups fill it in and
// geocode_notebook_set_page calls through it.
GeocodePageInfo *geocode_page_info(int page) {
    vnotebookPage *p = geocode_page(page);
    return p ? static_cast<GeocodePageInfo *>(vdialogItemGetData(p)) : nullptr;
}

// There is nothing to prepare at start-up, because geocode_tool_cb builds the wizard when it is
// first called.
void geocode_init() {}

void geocode_tool_cb(vobject *) {
    if (geocode_create_dialog() != 0)
        return;
    GeocodeWizard *gw = GeocodeWizard::the();
    vdialog *dialog = gw->dialog;
    // Only a closed wizard goes back to Start. If it is already open, it is just raised and the
    // user keeps the current page.
    if (!vwindowIsOpen(dialog)) {
        vnotebookReset(gw->notebook);
        if (gw->pages[GeoPageStart])
            geocode_notebook_set_page(gw->notebook, gw->pages[GeoPageStart]);
        g_set_icon(dialog, "Geocoding Wizard", 0);
    }
    g_vdialog_set_always_on_top_menu(dialog);
    g_show_raised(dialog);
    geocode_update_title();
}

// Rebuilds the notebook for a mode: it keeps Start, removes the other pages, appends those of the
// mode in order and renumbers the tabs. The mode is stored in info and, when an input is held, in
// its warp control. The result is 0 in every case, including an unknown mode, so it tells the
// caller nothing.
int geocode_set_notebook_state(int mode) {
    GeocodeToolInfo *info = geocode_info;
    GeocodeWizard *gw = GeocodeWizard::the();
    if (!gw || !gw->notebook)
        return 0;
    vdialog *dialog = gw->dialog;
    vnotebook *notebook = gw->notebook;
    vnotebookPage **pages = gw->pages;
    // The Start page stays: it becomes current before the others go, without hooks.
    if (pages[GeoPageStart] && vnotebookGetCurrentPage(notebook) != pages[GeoPageStart]) {
        using Method = void (*)(vobject *, vobject *);
        // Calls the toolkit's method directly. Going through the notebook's own method would run
        // the checks and the leave hook of the page being removed.
        if (Method m = vclassSuper<Method>(notebook_class, vnotebookSET_PAGE))
            m(notebook, pages[GeoPageStart]);
    }
    // The loop covers all pages, although the previous mode may have shown only some. Each removal
    // has its own vexFrame, so a page that cannot be removed does not stop the others.
    for (int page = 1; page < GeoPageCount; ++page)
        if (pages[page])
            vexFrame([&] { vcontainerRemoveItem(notebook, pages[page]); });
    set_tab(gw, GeoPageStart, 1);
    // By now only Start is left in the notebook. The stored mode and the header's warp type keep
    // their old values.
    if (mode < 1 || mode > 7) {
        g_pop_warning(dialog, "Unknown mode in geocode_set_notebook_state.");
        vnotebookReset(notebook);
        return 0;
    }
    // The mode chosen stays chosen, with or without an input; an input chosen later takes it.
    if (info)
        info->mode = mode;
    if (info && info->header && info->header->rasterinfo.warp_control)
        info->header->rasterinfo.warp_control->WarpType = mode;
    // The toggles are set under the selecting flag, so this does not come back here as a new
    // choice by the user.
    geocode_start_select_mode(mode);
    // Start is step 1. For mode 1 the sequence 5, 4, 7, 12 gives 2) Polynomial Setup, 3) GCP
    // Setup, 4) GCP Edit and 5) Rectify. A page missing from the dialog takes no number, so the
    // steps stay consecutive.
    int step = 2;
    for (const int *p = kSequences[mode]; *p >= 0; ++p)
        if (pages[*p]) {
            vexFrame([&] { vcontainerAppendItem(notebook, pages[*p]); });
            set_tab(gw, *p, step++);
        }
    vnotebookReset(notebook);
    vimage *picture = pictures[mode] ? pictures[mode] : pictures[1];
    if (picture)
        if (auto *b = g_item_as<vbutton>(dialog, "geocode_start_page_image"))
            vbuttonSetImage(b, picture);
    if (auto *t = g_item_as<vtextitem>(dialog, "geocode_start_desc"))
        vtextitemSetText(t, GeocodeModeStrings[mode]);
    geocode_update_title();
    return 0;
}

// The index counts from 0, hence the + 1: GCP Edit in polynomial mode has index 3 of 5 pages and
// shows "Step 4 of 5". It has to be called after each change of page or sequence, as the title
// does not follow by itself.
void geocode_update_title() {
    GeocodeWizard *gw = GeocodeWizard::the();
    if (!gw || !gw->notebook)
        return;
    char title[96];
    std::snprintf(title, sizeof title, "Geocoding Wizard - Step %d of %d",
                  vnotebookGetCurrentIndex(gw->notebook) + 1, vnotebookGetPageCount(gw->notebook));
    vwindowSetTitle(gw->dialog, title);
}

// Carries out a page change. Going forward runs the check of each page from the current one up to,
// but not including, the target, and stops at the first that refuses. Going back runs no checks.
// Then follow the leave hook of the old page, the change itself and the enter hook of the new one.
void geocode_notebook_set_page(vnotebook *n, vnotebookPage *target) {
    GeocodeWizard *gw = GeocodeWizard::the();
    if (!gw)
        return;
    vdialog *dialog = gw->dialog;
    using Method = void (*)(vobject *, vobject *);
    // The method inherited from the toolkit, which does the actual change. Sending
    // vnotebookSET_PAGE to the notebook here would call this function again without end.
    auto kit_set_page = [n](vnotebookPage *p) {
        if (Method m = vclassSuper<Method>(notebook_class, vnotebookSET_PAGE))
            m(n, p);
    };
    vnotebookPage *current = vnotebookGetCurrentPage(n);
    // -1 stands for no page, or for one that is not in the notebook under the present mode. Either
    // way the change is given up before any hook has run.
    const int from = current ? vcontainerGetItemIndex(n, current) : -1;
    const int to = target ? vcontainerGetItemIndex(n, target) : -1;
    if (from < 0 || to < 0) {
        g_pop_warning(dialog, "Geocode Wizard internal error: Could not determine next or "
                              "previous page in notebook.");
        vnotebookReset(n);
        return;
    }
    // No checks or hooks run when the page stays the same, as when the wizard is opened with Start
    // already current.
    if (to == from) {
        kit_set_page(target);
        return;
    }
    if (to > from) {
        for (int k = from; k < to; ++k) {
            auto *page = static_cast<vnotebookPage *>(vcontainerGetItemAt(n, k));
            auto *hooks = static_cast<GeocodePageInfo *>(vdialogItemGetData(page));
            if (!hooks) {
                g_pop_warning(dialog, "Geocode Wizard Internal Error: Could not get "
                                      "GeocodePageInfo struct from notebook page");
                vnotebookReset(n);
                return;
            }
            // The 0 asks the check to show its messages. Going from index 0 to 3 when page 1
            // refuses takes the user to page 1, where the problem can be put right. If the current
            // page refuses, it becomes the target itself, and its leave and enter hooks both run.
            if (hooks->check && hooks->check(1, 0) != 0) {
                target = page;
                break;
            }
        }
    }
    // Runs after the checks, so they see the current page's state before its leave hook has
    // touched it.
    if (auto *hooks = static_cast<GeocodePageInfo *>(vdialogItemGetData(current));
        hooks && hooks->leave)
        hooks->leave(1, 0);
    // Tested only now because a refused check may have changed the target. The window stays
    // blocked until the enter hook of the Rectify page has finished.
    const bool block = target == gw->pages[GeoPageRectify];
    if (block)
        vwindowBlock(dialog);
    kit_set_page(target);
    // A refused tab click leaves the tab bar where the user put it: show the page that is current.
    vnotebookReset(n);
    if (auto *hooks = static_cast<GeocodePageInfo *>(vdialogItemGetData(target));
        hooks && hooks->enter)
        hooks->enter(1, 0);
    if (block)
        vwindowUnblock(dialog);
    geocode_update_title();
}

// Returns the coordinate space the output will have, as a pointer into the header and not a copy.
// It is valid only while the header is held, and writing through it changes the header. The result
// is null without a header or warp settings.
CoordSpace *geocode_output_cspace(DatasetHeader *header) {
    WarpControl *warp = header ? header->rasterinfo.warp_control : nullptr;
    if (!warp)
        return nullptr;
    switch (warp->WarpType) {
    // Rotation keeps the georeferencing of the input, so the input's own coordinate space is also
    // the output's.
    case Warp_Rotation:
        return &header->coordspace;
    case Warp_Map:
        // Until map to map settings exist, the output is taken to have the coordinate space of the
        // input.
        return warp->map_to_map_info ? &warp->map_to_map_info->CoordinateSpace
                                     : &header->coordspace;
    case Warp_OrthoAdvanced:
        return &warp->given_orientation.CoordinateSpace;
    default:
        return &warp->CoordinateSpace;
    }
}

// Writes the header under the input's name and returns 0 on success, without telling the user.
// info->header must not be null; callers test it first.
int geocode_put_header(GeocodeToolInfo *info) {
    DatasetHeader *header = info->header;
    int rc;
    // An embedded algorithm is written with its stack reversed. This is done on a copy, so the
    // header in use keeps its order; reversing it in place would turn the stack round with each
    // save. If copying fails, nothing is written and the error is returned.
    if (header->algorithm) {
        DatasetHeader *copy = nullptr;
        rc = cp_dshdr(&copy, header);
        if (rc == 0) {
            reverse_alg_stack(copy->algorithm);
            rc = ep_dshdr(copy, info->input_file);
        }
        // Released even when copying or writing failed, since a copy may have been made by then.
        if (copy)
            ef_dshdr(copy);
    } else {
        rc = ep_dshdr(header, info->input_file);
    }
    return rc;
}

// Does the same as geocode_put_header but reports a failure to the user. The code is still
// returned for callers that need it.
int geocode_write_header(GeocodeToolInfo *info) {
    const int rc = geocode_put_header(info);
    if (rc != 0)
        g_pop_warning(GeocodeWizard::the_dialog(), "There was an error saving the file %s:\n%s",
                      info->input_file, KSS_error_text());
    return rc;
}

// Closes the pages, releases the input and hides the dialog. The pages go first, while the header
// they may refer to still exists. The dialog and the records are kept, so geocode_tool_cb can open
// the wizard again without rebuilding it.
void geocode_close() {
    GeocodeToolInfo *info = geocode_info;
    geocode_clear_input_text();
    geocode_close_ortho_setup_page();
    geocode_close_gcp_edit_page();
    geocode_close_fiducial_edit_page();
    geocode_close_triang_setup_page();
    geocode_close_rotate_setup_page();
    geocode_close_exterior_page();
    geocode_close_poly_setup_page();
    geocode_close_rectify_page();
    geocode_close_maptomap_page();
    geocode_close_gcp_setup_page();
    geocode_close_coord_setup_page();
    geocode_close_known_point_reg_page();
    if (info && info->algorithm) {
        // Remembers the input for the next session, when input_button_notify has no held name to
        // open on. For an algorithm this is the name of its dataset, not that of the .alg file.
        g_save_string_pref("Geocode_Input_File_Spec", info->input_file ? info->input_file : "");
        ef_algorithm(info->algorithm);
        info->algorithm = nullptr;
        info->header = nullptr;
    }
    // Frees the window records before the list pointer in the GCP record is cleared below.
    gcp_window_info_free_all();
    if (GcpEditInfo *gcp = info ? info->gcp : nullptr) {
        gcp->windows = nullptr;
        // The corrected algorithm belongs to the GCP record and is separate from the input's, so
        // it needs its own release.
        if (gcp->corrected_alg) {
            ef_algorithm(gcp->corrected_alg);
            gcp->corrected_alg = nullptr;
        }
        safe_free(gcp->dataset_kss);
        gcp->dataset_kss = nullptr;
        // These point into the algorithm just released.
        gcp->dshdr = nullptr;
        gcp->warp = nullptr;
        gcp->fiducials = nullptr;
    }
    if (vdialog *dialog = GeocodeWizard::the_dialog())
        vdialogClose(dialog);
}
