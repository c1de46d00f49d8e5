#pragma once
// Loading a dataset into a layer of an algorithm: the layer's header, coordinate space and
// extents from the dataset, the registration check, the regions of its formula, the layers that
// showed the same dataset moved along, and the algorithm taking the layer's extents or its
// coordinate space. Works on the core library's records only; runs without a display.

struct Algorithm;
struct Stream;
struct Dscoord;

// 0, or the core library's error code (its text from KSS_error_text). A directory that is given
// and not empty is joined in front of the name, except for links. With show_errors, failures are
// also shown with g_pop_warning. With this_layer_only 0, the other layers of the surface that
// showed the layer's previous dataset follow it. With adopt_registration, a registration mismatch
// does not stop the load and the algorithm may take the layer's extents or coordinate space.
// reuse_loaded_headers and reproject go to the layer set-up.
int g_load_data_source_into_layer(Algorithm *algorithm, Stream *layer, const char *directory,
                                  const char *dataset, int show_errors, int this_layer_only,
                                  int adopt_registration, int reuse_loaded_headers, int reproject);

// The algorithm's corners (and their run-time copies) become the two points.
void change_alg_extents(Algorithm *algorithm, const Dscoord *top_left, const Dscoord *bottom_right);

// 1 when every layer with a dataset (leaving out links without an initialisation program) shows
// the dataset of the first layer of the first surface, compared without regard to case.
int can_change_extents(const Algorithm *algorithm);
