// The pages whose editing comes with orthorectification: each lets the user go on and keeps
// nothing.
#include "geocodetool.h"

namespace {

int pass(int, int) {
    return 0;
}

void pass_on(int page) {
    if (GeocodePageInfo *hooks = geocode_page_info(page))
        hooks->check = &pass;
}

} // namespace

void geocode_init_ortho_setup_page() {
    pass_on(GeoPageOrthoSetup);
}
void geocode_init_fiducial_edit_page() {
    pass_on(GeoPageFiducialEdit);
}
void geocode_init_exterior_page() {
    pass_on(GeoPageExterior);
}
void geocode_close_ortho_setup_page() {}
void geocode_close_fiducial_edit_page() {}
void geocode_close_exterior_page() {}
