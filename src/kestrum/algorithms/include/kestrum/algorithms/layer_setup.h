#pragma once
// Setting up an algorithm's layers: each layer's coordinate space, world extents and the dataset
// header of what it shows, from a layer showing the same dataset, from the dataset's header
// (reprojected to the algorithm's space when the user allows it) or, for map-composition links,
// from the one line their initialisation program prints.

#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
// The set-up of an algorithm's layers reprojects as core_settings() says; the callers that pass
// their own choice take it from the program (KSM_get_reproject_on_fly_pref is the store's).
#include "kestrum/util/preferences.h"

extern "C" {

// 0 or an error code; a failure leaves the layer with the header it had before the call.
int setup_layer_cspace_and_extents_ex(Algorithm *algorithm, Stream *layer, void *ignored,
                                      const char *dataset, int may_share, int reproject);
int setup_layer_cspace_and_extents(Algorithm *algorithm, Stream *layer, void *ignored,
                                   const char *dataset, int may_share);
// The time a layer remembers of the dataset it shows: the data file's modification time (for a
// translated dataset that of the ".kss" header beside it, when there is one), or the header's
// LastUpdated when the file cannot be examined.
int64_t KSS_dataset_time_stamp(const DatasetHeader *header);
// The outer corners of a raster (in its projection's own units) or a vector header's extents.
int setup_extents_from_dsh(const DatasetHeader *header, Dscoord *top_left, Dscoord *bottom_right);
// The 24-bit colours of the class and link layers from their 16-bit colours.
void setup_color24(Algorithm *algorithm);

// Turns a layer into an annotation (any kind but 1 to 3), region outline (1), region fill (2) or
// ARC/INFO (3) link layer over the algorithm.
int KSS_setup_annot_stream(Stream *layer, Algorithm *algorithm, int kind, int reproject);

// 1 when the algorithm reaches itself through virtual datasets, with *name a new copy of the
// dataset where the loop closes; 0 otherwise. Layers without a header are set up first.
int KSS_check_recur_alg(Algorithm *algorithm, void **cleared, char **name);

// Sets up every switched-on layer of every switched-on surface, as reading an algorithm does.
int KSS_setup_algorithm_layers(Algorithm *algorithm);

} // extern "C"

// The coordinate space whose form a layer's corners are really in, borrowing the strings of the
// records it names (never freed): the layer's own corners when `own` is set, else its header's
// extents as setup_extents_from_dsh gives them. A raster's extents are in the EN form of its
// space; a raster reprojected on the fly holds its own corners in the algorithm's form (LL,
// radians, in a latitude/longitude algorithm) under a space that says EN; a dynamic link set up
// by its program holds its corners, and its made-up header's extents, in the layer's space.
CoordSpace layer_corners_form(const Algorithm *algorithm, const Stream *layer, bool own);
