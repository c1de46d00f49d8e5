// The pages whose editing comes with the GCP editor: each lets the user go on and keeps nothing.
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

void geocode_init_gcp_edit_page() {
    pass_on(GeoPageGcpEdit);
}
void geocode_init_poly_setup_page() {
    pass_on(GeoPagePolynomial);
}
void geocode_init_gcp_setup_page() {
    pass_on(GeoPageGcpSetup);
}
void geocode_close_gcp_edit_page() {}
void geocode_close_poly_setup_page() {}
void geocode_close_gcp_setup_page() {}
