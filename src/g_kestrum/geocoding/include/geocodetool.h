#pragma once
// The geocoding wizard's frame: its state, its pages and the operations the pages share.
// GUI thread only.
#include "geocode.h"

struct CoordSpace;
struct vobject;

// Page numbers of the notebook.
enum GeocodePage : int {
    GeoPageStart = 0,
    GeoPageOrthoSetup = 1,
    GeoPageFiducialEdit = 2,
    GeoPageExterior = 3,
    GeoPageGcpSetup = 4,
    GeoPagePolynomial = 5,
    GeoPageTriangulation = 6,
    GeoPageGcpEdit = 7,
    GeoPageMapToMap = 8,
    GeoPageCoordSetup = 9,
    GeoPageKnownPointReg = 10,
    GeoPageRotateSetup = 11,
    GeoPageRectify = 12,
    GeoPageCount = 13
};

// The eight descriptions by mode.
extern const char *const GeocodeModeStrings[8];

// The wizard's state (null until the dialog is first built).
extern GeocodeToolInfo *geocode_info;

// The menu entry: builds the wizard on first use and opens it.
void geocode_tool_cb(vobject *);
// The GCP editor's menu entry.
void gcp_cb(vobject *);
// Start-up hook: nothing to do.
void geocode_init();

vdialog *geocode_get_dialog();
vnotebook *geocode_get_notebook();
// The page object of a page number (null before the wizard is built or when missing).
vnotebookPage *geocode_page(int page);
// The hooks of a page (null when the page is missing).
GeocodePageInfo *geocode_page_info(int page);
// The object of a page, of the type its file made it (null before the wizard is built).
template <class T> T *geocode_page_object(int page) {
    GeocodePageInfo *info = geocode_page_info(page);
    return info ? static_cast<T *>(info->object.get()) : nullptr;
}
// Gives a page its object (the page keeps it for the wizard's life) and returns it; null when the
// page is missing.
template <class T> T *geocode_set_page_object(int page, std::unique_ptr<T> object) {
    GeocodePageInfo *info = geocode_page_info(page);
    if (!info)
        return nullptr;
    info->object = std::move(object);
    return static_cast<T *>(info->object.get());
}
int geocode_set_notebook_state(int mode);
void geocode_update_title();
void geocode_close();
// The notebook's page method: every page change goes through it.
void geocode_notebook_set_page(vnotebook *notebook, vnotebookPage *target);

// The space the rectification's output is in: the dataset's own for a rotation, the map-to-map
// space for a map warp (else the dataset's), the given orientation's for an advanced
// orthorectification, else the warp control's own. Null without a warp control.
CoordSpace *geocode_output_cspace(DatasetHeader *header);

// Writes the input header to the input file (a virtual dataset with its layer stacks
// reversed): 0, or the core library's error code (geocode_write_header also shows it).
int geocode_put_header(GeocodeToolInfo *info);
int geocode_write_header(GeocodeToolInfo *info);

// Start page.
void geocode_start_page_setup();
int geocode_start_page_check(int flag, int quiet);
int geocode_input_file_chosen(g_chsr_info *chooser, const char *path, void *data, int);
void geocode_clear_input_text();
// Shows the mode as the selected item of the Start page's mode group.
void geocode_start_select_mode(int mode);

// Set-up and clean-up of the pages.
void geocode_init_ortho_setup_page();
void geocode_init_fiducial_edit_page();
void geocode_init_gcp_edit_page();
void geocode_init_triang_setup_page();
void geocode_init_rotate_setup_page();
void geocode_init_exterior_page();
void geocode_init_poly_setup_page();
void geocode_init_rectify_page();
void geocode_init_maptomap_page();
void geocode_init_gcp_setup_page();
void geocode_init_coord_setup_page();
void geocode_init_known_point_reg_page();
void geocode_close_ortho_setup_page();
void geocode_close_gcp_edit_page();
void geocode_close_fiducial_edit_page();
void geocode_close_triang_setup_page();
void geocode_close_rotate_setup_page();
void geocode_close_exterior_page();
void geocode_close_poly_setup_page();
void geocode_close_rectify_page();
void geocode_close_maptomap_page();
void geocode_close_gcp_setup_page();
void geocode_close_coord_setup_page();
void geocode_close_known_point_reg_page();

// The Exterior Orientation Setup page's change button and its three labels of the coordinate
// space, for the output coordinate space dialog.
vbutton *geocode_get_extorient_change_button();
vdialogItem *geocode_get_extorient_datum_text();
vdialogItem *geocode_get_extorient_proj_text();
vdialogItem *geocode_get_extorient_cspace_text();

// Rectifications.
int geocode_count_rectify_jobs();
void geocode_kill_rectify_jobs();
