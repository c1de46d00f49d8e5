// What the records of algorithms and dataset headers ask of this layer, registered when the
// library loads: the page check, the ground distance of older 3-D heights, the layer set-up after
// reading and the raster description of virtual datasets.

#include "kestrum/algorithms/layer_setup.h"
#include "kestrum/algorithms/vds_description.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/coords/page.h"

namespace {

__attribute__((constructor)) void register_algorithm_services() {
    KSS_register_algorithm_services(check_pagesize, distance_coords_meters,
                                    KSS_setup_algorithm_layers);
    KSS_register_virtual_datasets(KSS_describe_virtual_dataset);
}

} // namespace
