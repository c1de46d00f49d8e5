#pragma once
// Stand-in for the GCP editor's fiducial list until the editor's lists come: the rows of the
// fiducial slots with their residuals, shown in the list "fp_list" of the wizard's fiducial page,
// without in-place editing, undo or drawing. GUI thread only.

// Fills the list from the editor's fiducials and computes the residuals.
void fp_list_setup();
// Recomputes each slot's residual (the editor's fp_rows) and writes it into the list.
void gcp_calculate_fiducials();
