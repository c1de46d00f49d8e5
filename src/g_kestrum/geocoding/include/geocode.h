#pragma once
// The records of the geocoding wizard and its ground-control-point editor. Every part of the
// wizard reaches the others through these, so they are declared together.
#include <cstdint>
#include <memory>

struct DatasetHeader;
struct WarpControl;
struct FiducialInfo;
struct Algorithm;
struct vdialog;
struct vdialogItem;
struct vnotebook;
struct vnotebookPage;
struct vlistview;
struct vtextitem;
struct vbutton;
struct vtoggle;
struct vfont;
struct vcolor;
struct vclass;

struct g_chsr_info;
struct vcomm;
struct vimage;
struct GcpEditInfo;
struct GcpCells;

// The digitizer session comes with the digitizer.
struct DigitizerState;

// A page's hooks: check (moving forward past the page; non-zero keeps the user there), leave
// and enter. Each takes two values (the wizard passes 1 and 0).
using GeocodePageHook = int (*)(int, int);
// A page's object: the items of the page, found once as the wizard is built and held by the page
// for the wizard's life; each page's callbacks take theirs from the page (geocode_page_object).
struct GeocodePageObject {
    virtual ~GeocodePageObject() = default;
};
struct GeocodePageInfo {
    GeocodePageHook check;
    GeocodePageHook leave;
    GeocodePageHook enter;
    std::unique_ptr<GeocodePageObject> object;
    // Sets the three hooks; the page keeps its object.
    void set_hooks(GeocodePageHook on_check, GeocodePageHook on_leave, GeocodePageHook on_enter) {
        check = on_check;
        leave = on_leave;
        enter = on_enter;
    }
};

// The wizard's one state record: made when the dialog is first built and kept for the run.
struct GeocodeToolInfo {
    int32_t mode;          // the geocoding mode (the WarpType of the input's warp control)
    char *input_file;      // owned: the header path of the input
    g_chsr_info *chooser;  // the input chooser
    DatasetHeader *header; // borrowed from algorithm's first active layer
    Algorithm *algorithm;  // owned
    bool dirty;            // the input header has changes not yet written
    bool display_image;    // open the result when the rectification ends
    bool overwrite_confirmed;
    bool map_use_tolerance;
    float map_tolerance; // percent
    GcpEditInfo *gcp;
    bool tiff_compression;
    uint8_t kwv_ratio;
};

// One running rectification (a job of the launch's list).
struct WarpProcessInfo {
    char *input_file;
    char *output_file;
    int32_t pid;
    vdialog *progress;
    int32_t percent;
    int32_t stop_count;
    bool open_result;
    WarpProcessInfo *next;
    char *error_text;
    vcomm *channel;
    int32_t exit_status; // the child's, once it has ended; -1 when unknown
};

// Per control point: what Undo and Redo swap, and the fitted warp's prediction.
struct GcpRowInfo {
    int32_t undo; // 0 nothing to undo, 1 the list shows "Undo", 2 "Redo"
    double saved_cell_x;
    double saved_cell_y;
    double saved_to_x;
    double saved_to_y;
    double saved_to_z;
    double rms; // cells between the point and its prediction; 0 when not computed
    double predicted_x;
    double predicted_y;
    int32_t row;          // 1-based list row that shows this point
    int32_t point_at_row; // the point shown at list row (index + 1)
};

// Per fiducial slot.
struct FpRowInfo {
    int32_t undo;
    double saved_cell_x;
    double saved_cell_y;
    double residual; // DBL_MAX: none
    double predicted_x;
    double predicted_y;
};

enum { GCP_FIDUCIAL_SLOTS = 8 };

// Where CORRECTED coordinates may come from.
enum : int32_t { GcpFromImages = 1, GcpFromDigitizer = 2, GcpFromTyping = 4 };

// Missing values of a control point: a point holding one is always off.
constexpr double GCP_NO_CELL = -1.0;
constexpr double GCP_NO_COORD = -1000000.0;

struct GcpWindowInfo;

// The editor's state: one per wizard, never freed.
struct GcpEditInfo {
    int32_t mode;    // 0 closed, 1 prepared, 2 editing
    int32_t sources; // GcpFrom* bits
    bool modified;
    vdialog *dialog;
    vlistview *gcp_view;
    GcpCells *gcp_cells; // owned
    vnotebook *notebook;
    vnotebookPage *gcp_page;
    vnotebookPage *fp_page;
    vlistview *fp_view;
    GcpCells *fp_cells; // owned
    vfont *font;
    vcolor *colors[6];
    vcolor *red;
    vcolor *green;
    vtoggle *show_grid_toggle;
    vtoggle *show_errors_toggle;
    vtoggle *show_errors_x10_toggle;
    vtoggle *show_zoom_toggle;
    vtoggle *show_rms_toggle;
    vbutton *compute_from;
    vtoggle *fp_show_zoom_toggle;
    vtoggle *fp_show_errors_toggle;
    vtoggle *fp_show_errors_x10_toggle;
    bool show_grid;
    bool show_errors;
    bool show_errors_x10;
    bool show_zoom;
    bool sort_by_rms;
    bool fp_show_errors;
    bool fp_show_errors_x10;
    bool few_gcps;
    bool few_fps;
    int32_t cur_gcp;
    int32_t cur_col;
    int32_t edit_gcp;
    int32_t edit_col;
    bool gcp_editing;
    vtextitem *cell_editview;
    void *cell_text;
    void *cell_selection;
    int32_t cur_fp;
    int32_t cur_fp_col;
    int32_t edit_fp;
    int32_t edit_fp_col;
    bool fp_editing;
    vtextitem *fpcell_editview;
    void *fp_cell_text;
    vclass *gcp_listview;
    vclass *fp_listview;
    vclass *gcp_cell_text;
    vclass *gcp_cell_edit;
    vclass *fp_cell_text_class;
    vclass *fp_cell_edit;
    FpRowInfo fp_rows[GCP_FIDUCIAL_SLOTS];
    GcpRowInfo *rows; // one per control point, rebuilt with the list
    int32_t n_rows;
    DatasetHeader *dshdr; // the UNCORRECTED dataset's header; the wizard owns it
    char *dataset_kss;    // owned: that header's ".kss" path
    char *dataset_name;   // owned: the dataset as the input algorithm names it
    WarpControl *warp;    // of dshdr
    int32_t n_on;
    int32_t n_fp_on;
    FiducialInfo *fiducials;
    DatasetHeader *corrected_hdr; // owned
    Algorithm *corrected_alg;     // owned
    GcpWindowInfo *windows;
    double mean_rms;
    int32_t n_mean_rms; // the points the last calculation's mean_rms is the mean of
    bool grid_valid;
    double grid_coords[100][3]; // x, y, height
    double grid_cells[100][2];
};

// The editor record every GCP operation works on.
extern GcpEditInfo *gcp_edit_info;
