#pragma once
// Loading annotation files into the current annotation state: the choice of loader by name or
// by the edited layer, the Load chooser, the file-name rules that loading and saving share, the
// vector-file loader thread and its batches, and the region and coverage loaders.
#include "annot_state.h"

#include <functional>

struct VectorObject;
struct DatasetHeader;
struct g_chsr_info;
struct g_arc_chsr_info;

// The two layer file types of coverages; the second asks for the ARC/PLOT chooser.
inline constexpr const char ANNOT_ARC_INFO_CHOOSER[] =
    "$$CHOOSER=ksm_arc_info_chooser $DEFAULT $$MANAGERELATIVEPATHS";
inline constexpr const char ANNOT_ARC_PLOT_CHOOSER[] =
    "$$CHOOSER=arcchooser $DEFAULT $$MANAGERELATIVEPATHS";

// 1 when the name is not empty, holds exactly two '|' and contains "point".
int annot_is_coverage_spec(const char *name);
// 1 when the text ends with the suffix, ignoring case (0 when the text is shorter).
int annot_ends_with(const char *text, const char *suffix);
// 1 for either coverage chooser file type.
int annot_is_coverage_extent(const char *file_extent);
// The dataset header that region input or output of the algorithm should use (new string, the
// caller frees it), or null; a translated dataset's header is written beside it when missing.
char *annot_default_region_header(Algorithm *algorithm);

// The loader a name (or, without one, the edited layer) asks for: 0 vector file, 1 regions of
// the named header, 3 regions without a name (nothing loads), 2 coverage.
int annot_load_kind_of(const char *name, const Stream *layer);
// The Load chooser of the palette: the chooser that suits the edited layer or the kind.
void annot_load_chooser(AnnotDataStruct *state);
int annot_load_chosen(g_chsr_info *record, const char *name, void *state, int layer_only);
void annot_load_coverage_chosen(g_arc_chsr_info *record, char *name, void *state);
// What the Load chooser opened last: 0 vector files, 1 dataset headers, 2 coverages; -1 none.
int annot_load_chooser_shown();

// Vector files: 1 when a load was started (or waits for the running one), 0 when refused.
int annot_load_vector_file(const char *name, int keep);
// 1 while a load thread runs (read without the lock).
int annot_load_busy();
// 1 while a load runs, waits to start, or has batches not yet handed to the GUI thread.
int annot_load_outstanding();
// 1 while a load runs or waits for the state; the file it reads (null when none).
int annot_load_running_for(const AnnotDataStruct *state);
const char *annot_load_file_of(const AnnotDataStruct *state);
// What the extents check of a vector file compares: the file's space and corners, the
// algorithm's, and the geodetic systems of the file's conversion into the algorithm's space (-1
// when the file is not converted). The spaces are borrowed.
struct AnnotVectorExtents {
    CoordSpace vector_space{};
    Dscoord vector_top_left{}, vector_bottom_right{};
    CoordSpace algorithm_space{};
    Dscoord algorithm_top_left{}, algorithm_bottom_right{};
    int vector_id = -1, algorithm_id = -1;
};
// 1 when the vector file may be loaded: its box (converted to latitudes and longitudes, or
// without a conversion as cells of the cell header) meets the algorithm's box widened by 100
// times its size on each side; 0 when refused (the user was told why). Any thread.
int annot_check_vector_extents(const DatasetHeader *cells, const AnnotVectorExtents *input);
// The geodetic library's messages during the check: kept as the library error, "P" ones dropped.
int annot_geodetic_error(const char *message);
// Called for each batch added to a state (objects in the batch); null to stop.
void annot_load_set_batch_observer(std::function<void(int count)> observer);
// When a loader still reads for the state: stops it, keeps the state and returns 1; the state
// is then given to `free_later` once the loader has ended. 0 when nothing reads for it.
int annot_load_hold_state(AnnotDataStruct *state, void (*free_later)(AnnotDataStruct *));

// Regions of a dataset header (1 loaded, 0 refused or failed) and coverages (posted, then run
// in the GUI thread).
int annot_load_regions(const char *name);
int annot_post_coverage_load(const char *name, int keep);

// The objects a loader reads from a vector file, in file order, groups split into their members;
// null and the count 0 at the end of the chain. The vector loader and the checks share it.
struct AnnotObjectChain {
    VectorObject *first = nullptr, *last = nullptr;
    int count = 0;
    void append(VectorObject *object);
};
// Adds one object read from a file: kept types are appended, groups, symbols and icons split into
// their members (nested ones too), others freed. 1 when it counted, 0 when it was skipped.
int annot_chain_take(AnnotObjectChain *chain, VectorObject *object);
// The polygon regions of a header (but "All") as polygons in map coordinates of the header, in
// region order: the region's name, width 2 and its colour's high bytes. 0, or the error of a
// cell that did not convert (the chain is then empty).
int annot_regions_to_objects(const DatasetHeader *header, int coordinate_type,
                             AnnotObjectChain *out);
