#pragma once
// World files of datasets: the affine transform of a dataset header, a world file's transform put
// into a header, and the world file written beside a translated dataset. The dataset header
// reader and writer call the last two once the library is loaded.

#include "kestrum/records/dshdr.h"

extern "C" {

// The transform (kestrum/util/world_file.h) of the header's cell sizes, rotation and the
// coordinate of the centre of its top-left cell.
int KSM_get_affine_transform_from_dshdr(const DatasetHeader *header, double *transform);
// Rotation, cell sizes and registration (at the centre of the top-left cell) from a world file;
// a raw space becomes an EN space of datum "WGS84" and projection "LOCAL".
int KSM_add_world_file_params_to_dshdr(DatasetHeader *header, const char *world_file);
// Writes the world file beside the data of a translated, georeferenced dataset.
int KSM_write_world_file_for_dshdr(DatasetHeader *header);

} // extern "C"

// The image whose name the header's world file takes: the data file, except for an output that
// names its data by the output's name without the extension (the saving programs' way), whose
// world file takes the output's name: "kept.v2" of "kept.v2.hdr" is no image named "kept".
const char *ksm_world_file_image(const DatasetHeader *header);
