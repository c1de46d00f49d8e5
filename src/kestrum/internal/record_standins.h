#pragma once
// Functions that the record families call but whose own subsystems are not in the library yet.
// Each is defined weak beside the records, so the subsystem's real definition replaces it.

#include "kestrum/coordspace.h"

extern "C" {

// Metres per unit of a (datum, projection, units) triple (cell and coordinate conversion).
double get_meter_factor_from_datum_proj(const char *datum, const char *projection,
                                        const char *units);
// True when datum and projection are each missing or "RAW" (any case).
int is_raw_cspace(const CoordSpace *space);

// Version text of the dataset header read most recently in the process (the dataset header
// reader sets it); the control-point reader chooses its layout by it. Null when none.
const char *KSS_get_dshdr_read_version(void);
void KSS_set_dshdr_read_version(const char *version);

} // extern "C"
