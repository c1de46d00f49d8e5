#pragma once
// Gridding set-up: data-source entry lists (null-terminated arrays of "label=value" strings
// on the C heap, each string made with strsave, so that either side of the plug-in boundary may
// grow and free them), binding data sources to point extractors, the output grid's coordinate
// space, extents and size, the output name check, and reading the points of a layer.
//
// An entry matches a label (which includes its "=") when it is longer than the label and
// begins with it; an entry holding only the label never matches. All functions return 0 or the
// code they recorded.

struct KSMProjectinfo;
struct KSMProjectgridinfo;
struct KSMProjectgridlayerinfo;
struct KSMProjectgridlayerinputinfo;
struct Extents;

extern "C" {

// A new copy (strsave) of the value of the first entry matching the label.
int KSMgrid_get_value_from_label(char *const *entries, const char *label, char **value);
// Appends label+value (a null array is allocated first).
int KSMgrid_put_label_value_in_specification(char ***entries, const char *label, const char *value);
// Replaces the value of the first matching entry, else appends.
int KSMgrid_replace_label_value_in_specification(char ***entries, const char *label,
                                                 const char *value);
// Removes the first matching entry; no match changes nothing.
int KSMgrid_delete_label_value_from_specification(char ***entries, const char *label);

// Gives a data source the grid's coordinate space when it has none, and binds it to a point
// extractor (eg_point_extractor) unless it has extents already.
int KSMgrid_setup_input_translator(KSMProjectinfo *project, KSMProjectgridinfo *grid,
                                   KSMProjectgridlayerinfo *layer,
                                   KSMProjectgridlayerinputinfo *source);
// Prepares every data source of every layer; the first failure ends it.
int KSMgrid_setup_inputs(KSMProjectinfo *project, KSMProjectgridinfo *grid);
// The union of the data sources' extents in the grid's coordinate space, oriented as the first
// data source's.
int KSMgrid_get_extents_of_inputs(KSMProjectinfo *project, KSMProjectgridinfo *grid,
                                  Extents *extents);
// Prepares the inputs, then the grid's coordinate space, output extents (the inputs' union
// widened by half a cell), cells across, lines down, layer count and output size.
int KSMgrid_setup_output(KSMProjectinfo *project, KSMProjectgridinfo *grid);
// The output name is given, its directory exists and is writable, and no data source reads it.
int KSMgrid_check_grid_output_filename(KSMProjectgridinfo *grid);
// Reads a data source's points through its extractor into its point array, in the grid's
// coordinate space (bounded by the grid's input extents when it has them).
int KSMgrid_get_layer_input_xyz(KSMProjectinfo *project, KSMProjectgridinfo *grid,
                                KSMProjectgridlayerinfo *layer,
                                KSMProjectgridlayerinputinfo *source);
// Reads every data source of a layer into the layer's point array.
int KSMgrid_get_layer_xyz(KSMProjectinfo *project, KSMProjectgridinfo *grid,
                          KSMProjectgridlayerinfo *layer);

} // extern "C"
