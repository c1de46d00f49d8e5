#pragma once
// The header of the dataset that an algorithm is saved as: built from an open virtual dataset's
// algorithm and output grid, with the regions (and class regions) of the datasets that the
// algorithm reads.

struct Algorithm;
struct DatasetHeader;
struct MmVDataset;
struct VDataset;

extern "C" {

// The header of the dataset written from a virtual dataset opened with vds_open_alg_tods: 1 with
// a new header in *header (the caller's) and *error null; 0 with a new message in *error (the
// caller frees it) and *header untouched.
int PE_setup_output_dsh(VDataset *vds, DatasetHeader **header, char **error);
// The same for a line reader of a dataset that carries an algorithm, through its inner virtual
// dataset.
int PE_setup_output_dsh_mm(MmVDataset *reader, DatasetHeader **header, char **error);

// Adds the regions of the algorithm's datasets to the header's regions (each dataset once, its
// polygons moved into the header's cells), makes "All" the whole-dataset region, and marks the
// regions of the algorithm's Classification layers as class regions (appending one for a layer
// that names no region).
void KSS_setup_dsh_ri_from_alg(DatasetHeader *header, const Algorithm *algorithm);

// The header of a picture of the algorithm at its output size whose data is written to
// `data_path` (its extension dropped): `bands` bands of `cell_type`, cells of the given size in
// the algorithm's coordinate space, registered at its top-left corner, the first three bands
// named Red, Green and Blue, the regions as KSS_setup_dsh_ri_from_alg makes them, and the source
// dataset of the first Classification layer (of a surface that is on) that names one. 1 with a new
// header in *header (the caller's); 0 with the error text set (KSS_error_text) and *header null.
int PE_setup_picture_dsh(const Algorithm *algorithm, const char *data_path, int bands,
                         int cell_type, double cell_width, double cell_height,
                         DatasetHeader **header);

} // extern "C"
