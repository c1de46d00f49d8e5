#pragma once
// The raster/vector name clash check of a dataset about to be saved.

extern "C" {

// 1 when saving a raster (".kss") or vector (".ksv", ".map") dataset at path would overwrite the
// data of an existing dataset of the other kind, with the warning text in *message (new string,
// when message is not null); 0 otherwise.
int KSM_fspec_clashes(const char *path, char **message);

} // extern "C"
