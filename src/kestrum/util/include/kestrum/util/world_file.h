#pragma once
// Affine transforms between cell positions and map coordinates, the world files that carry them
// beside foreign images, and the two preferences that decide when world files are written.
//
// A transform is six doubles held in the order B, D, A, E, C, F: the centre of the cell at column
// c and row r (from 0 at the top left) is x = A*c + B*r + C, y = D*c + E*r + F. A world file
// holds the six as text lines in the order A, D, B, E, C, F.
// Extension lists are ";"-separated (".tif;.tiff").

// The world-file preferences (KSM_get_world_file_pref, ...) are the preference store's.
#include "kestrum/util/preferences.h"

extern "C" {

enum { KSM_AFFINE_B = 0, KSM_AFFINE_D, KSM_AFFINE_A, KSM_AFFINE_E, KSM_AFFINE_C, KSM_AFFINE_F };

// Transform types.
enum { KSM_TRANSFORM_INVALID = 0, KSM_TRANSFORM_SHEAR = 1, KSM_TRANSFORM_ROTATE_SCALE = 2 };

bool KSM_translator_supports_world_files(const char *extensions);
int KSM_get_transform_type(const double *transform);
int KSM_get_affine_transform(double cell_size_x, double cell_size_y, double rotation,
                             double translation_x, double translation_y, double *transform);
int KSM_get_affine_transform_from_world_file(double *transform, const char *file);
// 0 with a new string naming an existing world file of the image, else -1.
int KSM_check_for_world_file(char **world_file, const char *image, const char *extensions);
int KSM_write_world_file(const double *transform, const char *image, const char *extensions);

int KSM_get_rotation(double *rotation, const double *transform);
int KSM_get_cellsize_x(double *size, const double *transform);
int KSM_get_cellsize_y(double *size, const double *transform);
int KSM_get_translation_x(double *value, const double *transform);
int KSM_get_translation_y(double *value, const double *transform);
int KSM_decompose_affine_transform(const double *transform, double *scale_x, double *scale_y,
                                   double *translation_x, double *translation_y, double *angle,
                                   double *shear);

} // extern "C"
