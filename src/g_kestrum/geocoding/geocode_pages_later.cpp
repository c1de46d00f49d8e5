// The pages whose editing comes with the GCP editor and orthorectification: each lets the user
// go on and keeps nothing; the GCP setup page's change button opens the coordinate space dialog.
#include "gcp.h"
#include "geocodetool.h"

#include "ksmguig/resources.h"
#include "rovuzu/rovuzu.h"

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
void geocode_init_gcp_setup_page() {
    pass_on(GeoPageGcpSetup);
    if (vdialog *d = geocode_get_dialog())
        if (vdialogItem *change =
                g_item_recurse_plus(d, "geocode_gcp_setup_change_cspace", __FILE__, __LINE__))
            vdialogItemSetNotify(change, &geocode_change_cspace_notify);
}
void geocode_close_ortho_setup_page() {}
void geocode_close_fiducial_edit_page() {}
void geocode_close_exterior_page() {}
void geocode_close_gcp_setup_page() {}
