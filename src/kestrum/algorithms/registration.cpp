// What the records of algorithms and dataset headers ask of this layer, registered when the
// library loads: the page check, the ground distance of older 3-D heights, the layer set-up after
// reading and the raster description of virtual datasets; and what the engine asks of it, the
// set-up of a dynamic-link layer before the link manager draws it.

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/algorithms/vds_description.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/coords/page.h"
#include "kestrum/engine/link_layers.h"
#include "kestrum/util/core_settings.h"

namespace {

int setup_link_layer(Algorithm *algorithm, Stream *layer) {
    return setup_layer_cspace_and_extents_ex(algorithm, layer, nullptr, layer->Dataset, 1,
                                             core_settings().reproject_on_fly ? 1 : 0);
}

__attribute__((constructor)) void register_algorithm_services() {
    KSS_register_algorithm_services(check_pagesize, distance_coords_meters,
                                    KSS_setup_algorithm_layers);
    KSS_register_virtual_datasets(KSS_describe_virtual_dataset);
    PE_register_link_layer_setup(setup_link_layer);
}

} // namespace
