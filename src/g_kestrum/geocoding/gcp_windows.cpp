// The GCP editor's image windows; none is opened yet, so there is nothing to open, close, repaint
// or free, and the windows' change listener has nothing to follow.
#include "gcp.h"

void gcp_close_windows(bool) {}

void gcp_window_info_free_all() {}

void gcp_change_notify(int, void *) {}

void gcp_open_windows(bool, bool) {}

void gcp_expose_windows() {}
