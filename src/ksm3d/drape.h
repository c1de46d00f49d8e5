#pragma once
// Draping polylines over a surface's mesh.
#include "ksm3d_internal.h"

#include <vector>

// A position in a mesh: the cell position of the surface grid less half a cell on each axis.
struct ksm3d_mesh_point {
    double x, y;
};

// A polyline's points, each segment split where it crosses a mesh row (y whole), column (x whole)
// or diagonal (x + y whole), in order along it, without repeats; fewer than two points come back
// as they are.
std::vector<ksm3d_mesh_point> ksm3d_drape_mesh_positions(const std::vector<ksm3d_mesh_point> &in);
// The world points (x, y, z triples, a malloc'ed array of *count) of surface `surface` (from 0)
// replaced by the draped points at the mesh's height plus `lift`. 1, or 0 without a view,
// a surface or its grid.
int ksm3d_drape_vec_mesh(KSM3d_view *view, int surface, double **points, int *count, double lift);
