#pragma once
// Services of other record families and layers that the records call before those exist. Each is
// an ordinary function here; the work that builds the real service replaces it and deletes it.

#include "kestrum/records/rasterinfo.h"

extern "C" {

// Version text of the dataset header read most recently in the process (the dataset header
// reader sets it); the control-point reader chooses its layout by it. Null when none.
const char *KSS_get_dshdr_read_version(void);
void KSS_set_dshdr_read_version(const char *version);

// Frees a dataset header that raster information owns.
int ef_dshdr(DatasetHeader *header);

} // extern "C"
