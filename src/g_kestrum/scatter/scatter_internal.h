#pragma once
// What the scattergram's windows, computation, view, regions, setup dialog and outputs share.
#include <cstdint>
#include <string>
#include <vector>

struct Algorithm;
struct DatasetHeader;
struct LookUpTable;
struct VDataset;
struct vdialog;
struct vdialogItem;
struct vdomainview;
struct vimage;

// A box of data values; a cell is inside when x_low < x < x_high and y_low < y < y_high.
struct ScatterBox {
    double x_low = 0, x_high = 0, y_low = 0, y_high = 0;
};

// Input limits and actual limits.
struct ScatterLimits {
    double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
};

struct ScatterRegion {
    int own_object_id = 0;
    // One entry per open scattergram window, in list order: the id of this region's mirror in
    // that window, or 0.
    std::vector<int> object_id_array;
    int x_layer = 0, y_layer = 0;
    std::string x_band_name, y_band_name;
    ScatterBox box;
    uint8_t colour[3] = {0, 0, 0};
};

// The data of every object of a scattergram view.
struct ScatterObject {
    int kind = 0; // 0 region rectangle; 1, 2 mean and ellipse of the selection; 3, 4 of a dataset
    std::string class_name;
    bool has_class_name = false;
    uint16_t colour[3] = {0, 0, 0};
    uint8_t dark = 0;
    double points[64][2] = {};
    int object_id = 0;
    std::string x_band_name, y_band_name;
    double box[4] = {0, 0, 0, 0}; // x_low, x_width, y_low, y_height
};

struct ScatterInfo {
    ScatterInfo *p_prev = nullptr;
    ScatterInfo *p_next = nullptr;
    ScatterBox work_box;
    std::string dataset_name; // empty until an input is chosen
    std::string ellipse_dataset_name;
    DatasetHeader *p_dshdr = nullptr; // owned
    DatasetHeader *p_ellipse_dshdr = nullptr;
    std::string out_dataset_name, out_algorithm_name, out_vector_name;
    std::string lut_name = "pseudocolor";
    int show_means = 0;
    int show_ellipses = 0;
    int auto_display = 1;
    int integer_bins = 1;
    int log_scale = 1;
    vdialog *p_dialog = nullptr;
    vdomainview *p_view = nullptr;
    int view_width = 0;
    LookUpTable *p_lut = nullptr; // owned; null in solid-colour mode
    vimage *p_image = nullptr;
    std::vector<uint32_t> p_pixels; // 0x00RRGGBB, rows top first
    int pixels_height = 0;
    vdialogItem *p_lut_display = nullptr;
    int num_classes = 0;
    std::vector<std::string> p_class_names;
    std::vector<uint8_t> p_class_colours;
    uint8_t scatter_colour[3] = {0, 0, 0};
    uint8_t region_colour[3] = {255, 0, 0};
    std::string x_band = "1", y_band = "2";
    VDataset *p_vds = nullptr;
    int num_layers = 2;
    Algorithm *p_algorithm = nullptr; // owned
    std::vector<ScatterRegion> p_sf;  // num_sf is its size
    double min_freq = 255;
    double max_freq = 0;
    ScatterLimits actual_limits;
    ScatterLimits input_limits{0, 255, 0, 255};
    double x_range = 256;
    double y_range = 256;
    ScatterInfo();
    ~ScatterInfo();
    ScatterInfo(const ScatterInfo &) = delete;
    ScatterInfo &operator=(const ScatterInfo &) = delete;
};

// ---- computation (no window needed) ----
// Builds the scattergram algorithm from dataset_name and p_dshdr; 0, or 1 with *error set.
int scatter_build_algorithm(ScatterInfo *si, std::string *error);
int scatter_build_axis_layers(Algorithm *algorithm, std::string *error);
void scatter_set_axis_bands(ScatterInfo *si);
// x_range and y_range from input_limits.
void scatter_recompute_ranges(ScatterInfo *si);
// Reads the input at w x h cells, bins it and colours p_pixels; 0, or 1 with *error set.
int scatter_compute_pixels(ScatterInfo *si, int w, int h, std::string *error);
// The bin grid of the last computation and the count of a bin (row 0 at the top).
void scatter_bin_grid(int *nx, int *ny);
double scatter_bin_count(int row, int column);
void scatter_pixels_to_box(ScatterBox *box, double x1, double x2, double y1, double y2, double rx,
                           double ry, double x_min, double y_min, int w, int h, int integer_bins);
// A box of data values to a rectangle of a w x h drawing area (x from the left, y upwards).
struct ScatterRect {
    short x = 0, y = 0, w = 0, h = 0;
};
ScatterRect scatter_box_to_pixels(const ScatterBox &box, int w, int h, double x_low, double y_low,
                                  double x_range, double y_range, int integer_flag);
// 1 when work_box reaches outside input_limits; widening them to contain it.
// A box to a rectangle of the window's drawing area with its limits, ranges and binning rule.
ScatterRect scatter_region_rect(const ScatterInfo *si, const ScatterBox &box);
// Whether a pair of band names is the window's pair of axes (letter case aside).
bool scatter_is_axis_pair(const ScatterInfo *si, const std::string &x_band,
                          const std::string &y_band);
// Layers of a surface's list.
struct Surface;
struct Stream;
void scatter_unlink_layer(Surface *s, Stream *l);
void scatter_append_layer(Surface *s, Stream *l);
int scatter_box_outside_limits(const ScatterInfo *si);
void scatter_widen_limits(ScatterInfo *si);
// Places the x and y layers of the bands of `count` regions in the algorithm's first surface,
// appending copies of the x-axis layer for bands no layer reads yet.
void scatter_map_region_bands(ScatterInfo *si, ScatterRegion *regions, size_t count);

// ---- region formulae ----
std::string scatter_region_formula(const ScatterBox &box);
// Reads a condition of the region formula's form into box: 0, or 1 when it is not of that form.
struct ExprNode;
int scatter_parse_box_expr(const ExprNode *node, ScatterBox *box);
int scatter_parse_box_term(int op, const ExprNode *a, const ExprNode *b, ScatterBox *box);
// Parses a region layer's formula text: 0 and the box, or 1.
int scatter_read_region_formula(const char *text, ScatterBox *box);

// ---- process-wide state ----
extern ScatterInfo *scatter_list;
extern ScatterInfo *p_current_si;
extern int scatter_window_count;
// The setup dialog of the scattergram windows (null before the first is opened): its object,
// kept by the dialog, is the current setup.
vdialog *scatter_setup_dialog();
extern int resize_requests, resize_served;

// ---- windows (scattergram windows and their setup) ----
void scatter_busy_on();
void scatter_busy_off();
// Frees what a closing window's record owns (the caller then frees the record) and counts the
// window out.
void scatter_info_free(ScatterInfo *si);
ScatterInfo *scatter_find_by_dialog(const vdialog *dialog);
void scatter_set_current(vdialog *dialog);
int scatter_compute(ScatterInfo *si);
// Computes with auto_display forced on; on success updates the statistics and the picture.
int scatter_recompute(ScatterInfo *si, bool force);
void scatter_show_limits(ScatterInfo *si);
void scatter_read_limits(ScatterInfo *si, int *changed);
void scatter_extend_limits(ScatterInfo *si);
void scatter_view_area(int *x, int *y, int *w, int *h, const ScatterInfo *si);
void scatter_inval_view(ScatterInfo *si);
void scatter_update_labels(ScatterInfo *si);
void scatter_show_image(ScatterInfo *si);
void scatter_redraw_objects(vdialog *dialog);
void scatter_update_statistics(ScatterInfo *si);
void scatter_view_class();
void scatter_view_init(vdialog *dialog);
// Creates a region rectangle object; the id it returns is never 0.
int scatter_object_create(ScatterInfo *si, const ScatterRect &rect, bool select,
                          const ScatterBox &box, const std::string &x_band,
                          const std::string &y_band, bool visible);
void scatter_region_object_delete(ScatterInfo *si, int index);
void scatter_show_band_pair_objects(ScatterInfo *si);

// ---- setup dialog ----
void scatter_setup_connect();
void scatter_setup_refresh();
void scatter_setup_free();
void scatter_set_default_lut(ScatterInfo *si);
void scatter_use_current_layer(ScatterInfo *si, const Algorithm *window_algorithm);
// The open chooser's file name (the input the setup dialog starts from).
void scatter_set_chooser_name(const char *name);
void setup_band_menus(ScatterInfo *si, int x, int y);
// The setup dialog's command handler: 1 handled, 0 not.
struct vcommand;
struct vobject;
int scatter_setup_command(vcommand *cmd, vobject *target);
int scatter_load_header(ScatterInfo *si);
void scatter_lut_select(ScatterInfo *si, const char *name);

// ---- regions ----
void scatter_region_add(ScatterInfo *w, int id);
void scatter_region_update(ScatterInfo *w, int id);
void scatter_delete_selected(ScatterInfo *w);
// The ids of the objects selected in the window's view, in the selection's order (markers and
// ellipses carry 0).
std::vector<int> scatter_selected_object_ids(const ScatterInfo *si);
// A region colour chosen (red, green, blue 0 to 255): the current window's colour for new regions,
// given to every selected region with its mirrors and its image-window layer.
void scatter_region_colour_chosen(const uint8_t colour[3]);
void scatter_region_set_colour(ScatterInfo *w, int id);
void scatter_region_place(ScatterInfo *w, int index);
void scatter_remove_region(ScatterInfo *si, int index);
void scatter_sync_object_ids(ScatterInfo *added);
void scatter_object_id_forget(int id);
void scatter_regions_readd_layers(void *source);
void scatter_regions_remirror(ScatterInfo *w);
void scatter_import_regions(ScatterInfo *si);
void scatter_delete_layer(Algorithm *algorithm, struct Stream *layer);

// ---- image-window regions as classes ----
void scatter_image_regions_changed(void *data);
void scatter_image_regions_reset(ScatterInfo *si);
void scatter_inregion_layer_add(ScatterInfo *si);
void scatter_inregion_layer_remove(ScatterInfo *si);
// The class formula of the first layer's regions: 0; 1 without regions; 2 when every region was
// left out (its name cannot be quoted).
int scatter_class_formula(ScatterInfo *si, std::string *text);
int scatter_class_formula_apply(ScatterInfo *si);

// ---- means and 95 % ellipses ----
struct Stats;
struct RegionInfo;
// The 64 points of the 95 % ellipse of bands xi and yi (0-based) and its box, in data values.
void scatter_ellipse_points(double points[64][2], const Stats *stats, int xi, int yi, double x_mean,
                            double y_mean, ScatterBox *box);
// Points and box in data values to a w x h drawing area (never rounded).
void scatter_points_to_view(const double in[64][2], double out[64][2], int w, int h, double x_low,
                            double y_low, double x_range, double y_range, const ScatterBox &box,
                            ScatterBox *view_box);
void scatter_stats_object_make(const RegionInfo *region, ScatterInfo *si, bool from_selection,
                               bool is_mean);
void scatter_selection_objects_rebuild(ScatterInfo *si);
void scatter_dataset_objects_rebuild(ScatterInfo *si);
void scatter_forget_ellipse_dataset(ScatterInfo *si);
// The ellipse dataset chosen: 1 taken, 0 when its header cannot be read (after the warning).
int scatter_take_ellipse_dataset(ScatterInfo *si, const char *name);
// View objects of statistics: added (the view owns the data), removed by kind, invalidated.
void scatter_stats_object_add(ScatterInfo *si, const ScatterRect &rect, ScatterObject *so);
void scatter_remove_stats_objects(ScatterInfo *si, int first_kind, int last_kind);
void scatter_stats_objects_invalidate(ScatterInfo *si);
// The statistics objects of the view in its order, with their rectangles.
struct ScatterShownObject {
    const ScatterObject *object;
    short x, y, w, h;
};
std::vector<ScatterShownObject> scatter_stats_objects(const ScatterInfo *si);
std::string scatter_describe_objects(const ScatterInfo *si);

// ---- outputs ----
// Writes the picture as a 3-band dataset: 0, or 1 with *error set.
int scatter_write_dataset(const ScatterInfo *si, const char *path, std::string *error);
void scatter_save_to(ScatterInfo *si, const char *path);
// The save chooser's answer: asks first when the file exists; 1.
struct vwindow;
int scatter_save_cb(const char *name, vwindow *parent);
// How the overwrite question is asked (g_getyn; a test may answer it itself).
extern void (*scatter_ask)(vwindow *parent, const char *text, void (*answer)(int, void *),
                           void *data);
// A closing window's save waiting for the overwrite answer is dropped.
void scatter_forget_pending_save(const ScatterInfo *si);
// The vector objects of the markers and ellipses (view pixels, y downwards): their count.
struct VectorObject;
int scatter_vector_objects(const ScatterInfo *si, VectorObject **last, VectorObject **first);
// Writes out_vector_name when there is a marker or an ellipse: 0, or 1 with *error set.
int scatter_write_vectors(const ScatterInfo *si, std::string *error);
// Writes the dataset and the algorithm under the out_ names: 0, or 1 with *error set.
int scatter_write_outputs(ScatterInfo *si, std::string *error);
void scatter_save_for_print(ScatterInfo *si);
void scatter_print(ScatterInfo *si);
