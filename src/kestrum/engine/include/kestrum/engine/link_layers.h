#pragma once
// Dynamic-link layers as the engine draws them through the link manager program: before a layer
// is handed to the manager its coordinate space and extents are set up by the layer set-up of
// algorithms, a higher layer that registers it here when the library loads. Until then a layer is
// used as it stands (the plain default does nothing and succeeds).

struct Algorithm;
struct Stream;

extern "C" {

// 0, or an error code with the library's error text recorded.
typedef int (*PeLinkLayerSetupFn)(Algorithm *algorithm, Stream *layer);
// A null argument restores the plain default. Returns the function replaced.
PeLinkLayerSetupFn PE_register_link_layer_setup(PeLinkLayerSetupFn setup);

} // extern "C"
