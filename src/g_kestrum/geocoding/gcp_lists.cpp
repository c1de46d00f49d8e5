// The GCP and fiducial lists. Until the list views come, a rebuild only recounts the points that
// are on.
#include "gcp.h"

#include "gcp_file.h"

#include "kestrum/records/warp_control.h"

void gcp_register_classes() {}

void gcp_edit_build() {}

void gcp_list_refresh() {
    GcpEditInfo *gcp = gcp_edit_info;
    if (!gcp)
        return;
    gcp->n_on = gcp->warp ? gcp_count_on(*gcp->warp) : 0;
}
