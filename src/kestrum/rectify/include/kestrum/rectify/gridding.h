#pragma once
// Gridding set-up: data-source specifications (null-terminated arrays of "label=value" strings
// on the C heap, each string made with strsave, so that either side of the plug-in boundary may
// grow and free them), binding data sources to point extractors, the output grid's coordinate
// space, extents and size, the output name check, and reading the points of a layer.
//
// An entry matches a label (which includes its "=") when it is longer than the label and
// begins with it; an entry holding only the label never matches. All functions return 0 or the
// code they recorded.

extern "C" {

// A new copy (strsave) of the value of the first entry matching the label.
int KSMgrid_get_value_from_label(char *const *specification, const char *label, char **value);
// Appends label+value (a null array is allocated first).
int KSMgrid_put_label_value_in_specification(char ***specification, const char *label,
                                             const char *value);
// Replaces the value of the first matching entry, else appends.
int KSMgrid_replace_label_value_in_specification(char ***specification, const char *label,
                                                 const char *value);
// Removes the first matching entry; no match changes nothing.
int KSMgrid_delete_label_value_from_specification(char ***specification, const char *label);

} // extern "C"
