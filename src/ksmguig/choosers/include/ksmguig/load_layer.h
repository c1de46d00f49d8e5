#pragma once
// Loading a dataset into a layer of an algorithm: the layer's header, coordinate space and
// extents from the dataset, the registration check, the regions of its formula, the layers that
// showed the same dataset moved along, and the algorithm taking the layer's extents or its
// coordinate space. Works on the core library's records only; runs without a display.

struct Algorithm;
struct Stream;
struct Dscoord;

// How a dataset is loaded into a layer. Every member is off unless the caller names it.
struct LayerLoadOptions {
    // Joined in front of the dataset name when given and not empty, except for links.
    const char *directory = nullptr;
    // Failures are also shown with g_pop_warning.
    bool show_errors = false;
    // Off: the other layers of the surface that showed the layer's previous dataset follow it.
    bool this_layer_only = false;
    // A registration mismatch does not stop the load, and the algorithm may take the layer's
    // extents or coordinate space.
    bool adopt_registration = false;
    // The headers already loaded are used again (the layer's own, or another layer's of the same
    // dataset) instead of reading the dataset's header.
    bool reuse_loaded_headers = false;
    // Layers in another coordinate space are reprojected on the fly.
    bool reproject = false;
};

// 0, or the core library's error code (its text from KSS_error_text).
int g_load_data_source_into_layer(Algorithm *algorithm, Stream *layer, const char *dataset,
                                  const LayerLoadOptions &options);

// The algorithm's corners (and their run-time copies) become the two points.
void change_alg_extents(Algorithm *algorithm, const Dscoord *top_left, const Dscoord *bottom_right);

// 1 when every layer with a dataset (leaving out links without an initialisation program) shows
// the dataset of the first layer of the first surface, compared without regard to case.
int can_change_extents(const Algorithm *algorithm);
