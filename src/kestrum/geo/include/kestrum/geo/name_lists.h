#pragma once
// The sorted projection and datum name lists that the geodetic tables offer to the projection
// and datum choosers.

extern "C" {

// Entries of the projection list (type text, name) and the datum list (name, description).
struct KssNameEntry {
    char *first;
    char *second;
};

// Built once, shared, never freed by callers; ended by an entry of two null strings.
KssNameEntry **get_projection_list(void);
KssNameEntry **get_datum_list(void);

} // extern "C"
