#pragma once
// Gridding projects (files ".kgp", block ProjectInfo): grids, each one output dataset, holding
// one layer per output band, each layer holding the data sources whose points are gridded into
// it. A data source is a list of labels and values read by a point extractor.
//
// Lists of grids, layers and data sources are doubly linked; the owning record holds a list
// pointer to one element, normally the first. Walks (writers, free functions, set-up) start at
// the element the list pointer designates and follow next pointers.

#include "kestrum/records/coordspace.h"
#include "kestrum/records/extents.h"
#include "kestrum/records/header_basics.h"

#include <cstdint>

struct point_extractor;
struct DatasetHeader;

extern "C" {

enum GridInterpolation : int32_t {
    Interpolation_Unknown = 0,
    Interpolation_Triangle = 1,
    Interpolation_Akima = 2,
    Interpolation_Mincurve = 3,
};

// A data source: the record every point-extractor entry point receives.
struct KSMProjectgridlayerinputinfo {
    KSMProjectgridlayerinputinfo *next;
    KSMProjectgridlayerinputinfo *prev;
    // Null-terminated array of "label=value" strings on the C heap (malloc/realloc), each made
    // with strsave; null when empty.
    char **DataSourceSpecification;
    char *description;
    CoordSpace *coordspace; // owned, or null
    Extents *extents;       // owned, or null: top-left and bottom-right
    void *private_state;    // the bound extractor's; released by its CloseDataSource
    int32_t point_count;
    double *points;             // point_count (x, y, z) triples on the C heap
    point_extractor *extractor; // bound extractor of the process-wide list; not owned
    double null_height;         // points at this height are not read
    // Lines of the source that its last read could not take (comments and blank lines aside),
    // and the first of them (owned, or null), so that the user is told of them.
    int32_t skipped_lines;
    char *first_skipped_line;
};

struct KSMProjectgridlayerinfo {
    KSMProjectgridlayerinfo *next;
    KSMProjectgridlayerinfo *prev;
    char *band;
    int32_t interpolation; // GridInterpolation
    double interior_tension;
    double boundary_tension;
    double convergence;
    double over_relaxation;
    int32_t iterations;
    double aspect_ratio;
    KSMProjectgridlayerinputinfo *inputs; // list pointer
    // Run-time members, not in the file.
    int32_t point_count;
    double *points;            // point_count (x, y, z) triples on the C heap
    int32_t input_point_count; // points given to the last triangulation
    int32_t points_in_runs;    // of those, points merged at equal positions
};

struct KSMProjectgridinfo {
    KSMProjectgridinfo *next;
    KSMProjectgridinfo *prev;
    char *output; // output dataset, absolute once read
    char *name;
    CellInfo cellinfo; // Xdimension and Ydimension: output cell sizes in metres
    int32_t cell_type; // CellTypeCode
    double null_cell_value;
    CoordSpace *coordspace;          // output space, owned, or null
    Extents *output_extents;         // owned, or null
    Extents *input_extents;          // owned, or null: bounds the points read
    KSMProjectgridlayerinfo *layers; // list pointer
    // Run-time members, not in the file, set by the gridding set-up and the gridding program.
    double output_size; // bytes
    int32_t cells_across;
    int32_t lines_down;
    int32_t number_of_layers;
    int32_t layer_index; // layer being gridded
    char *work_text;
    DatasetHeader *dshdr;
    void **layer_buffers; // number_of_layers buffers on the C heap, and the array
};

struct KSMProjectinfo {
    char *version;
    char *description;
    char *author;
    char *comments;
    KSMProjectgridinfo *grids; // list pointer
    uint8_t report_progress;   // run-time flag of the gridding program
};

int ea_KSMProjectinfo(KSMProjectinfo **project);
int ea_KSMProjectgridinfo(KSMProjectgridinfo **grid);
int ea_KSMProjectgridlayerinfo(KSMProjectgridlayerinfo **layer);
int ea_KSMProjectgridlayerinputinfo(KSMProjectgridlayerinputinfo **input);

int df_KSMProjectinfo(KSMProjectinfo **project);
int df_KSMProjectgridinfo(KSMProjectgridinfo **grid);
int df_KSMProjectgridlayerinfo(KSMProjectgridlayerinfo **layer);
int df_KSMProjectgridlayerinputinfo(KSMProjectgridlayerinputinfo **input);

// Free the record with everything it owns, its list of children included; not its siblings,
// nor a data source's private state or bound extractor. Null is accepted.
int ef_KSMProjectinfo(KSMProjectinfo *project);
int ef_KSMProjectgridinfo(KSMProjectgridinfo *grid);
int ef_KSMProjectgridlayerinfo(KSMProjectgridlayerinfo *layer);
int ef_KSMProjectgridlayerinputinfo(KSMProjectgridlayerinputinfo *input);

// Reads a project file into a new record (the reader's code); writes one (null writes nothing).
int eg_KSMProjectinfo(KSMProjectinfo **project, const char *path);
int ep_KSMProjectinfo(KSMProjectinfo *project, const char *path);
// One block inside the reader or writer under way (path null).
int eg_KSMProjectgridinfo(KSMProjectgridinfo **grid, const char *path);
int eg_KSMProjectgridlayerinfo(KSMProjectgridlayerinfo **layer, const char *path);
int ep_KSMProjectgridinfo(KSMProjectgridinfo *grid, const char *path);
int ep_KSMProjectgridlayerinfo(KSMProjectgridlayerinfo *layer, const char *path);

// Deep copies; a null source gives a null copy. Run-time members are not copied.
int cp_KSMprojectgridlayerinfo(KSMProjectgridlayerinfo **out,
                               const KSMProjectgridlayerinfo *source);
int cp_KSMprojectgridlayerinputinfo(KSMProjectgridlayerinputinfo **out,
                                    const KSMProjectgridlayerinputinfo *source);

// Insert the whole chain that `element` belongs to after the element *list designates (an
// empty list receives the chain); *list then designates the chain's last element.
int insert_KSMProjectgridlayerinfo(KSMProjectgridlayerinfo *element,
                                   KSMProjectgridlayerinfo **list);
int insert_KSMProjectgridlayerinputinfo(KSMProjectgridlayerinputinfo *element,
                                        KSMProjectgridlayerinputinfo **list);
// Unlink and free the element; when *list designated it, *list moves to its previous element,
// else its next.
int delete_KSMProjectgridlayerinfo(KSMProjectgridlayerinfo *element,
                                   KSMProjectgridlayerinfo **list);
int delete_KSMProjectgridlayerinputinfo(KSMProjectgridlayerinputinfo *element,
                                        KSMProjectgridlayerinputinfo **list);

} // extern "C"
