#pragma once
// Process-wide state of the dataset header reader that nested readers consult (guarded by the
// header lock).

extern "C" {

// Version text of the dataset header read most recently (set as its Version member is met);
// the control-point reader chooses its layout by it. Null before any header was read.
const char *KSS_get_dshdr_read_version(void);
// Sets it, as a header read does; for readers of nested blocks run on their own.
void KSS_set_dshdr_read_version(const char *version);

} // extern "C"
