// The GCP editor's image windows; none is opened yet, so there is nothing to close or free.
#include "gcp.h"

void gcp_close_windows(bool) {}

void gcp_window_info_free_all() {}
