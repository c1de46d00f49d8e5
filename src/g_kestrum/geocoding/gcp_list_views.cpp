// The GCP and fiducial list views. Until the list views come, building the editor does nothing.
#include "gcp.h"

void gcp_register_classes() {}

void gcp_edit_build() {}
