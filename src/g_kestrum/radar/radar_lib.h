#pragma once
// Services of the radar GUI library that need no window: the string and number texts, file and
// dataset names, the cell-type names and the disk-to-disk driver of the radar programs.
#include <cstdint>

struct DatasetHeader;

extern "C" {

// Every new string belongs to the caller (safe_free).
char *radar_strsave(const char *s); // null gives an empty string
char *radar_int_string(int value);
const char *radar_int_text(int value); // one static buffer, overwritten by the next call
// 9 decimals, trailing zeros and a trailing point removed.
const char *radar_real_text(double value); // one static buffer
char *radar_real_string(double value);

// Deletes the dataset's header and data file; 0, or error 12 recorded.
int radar_remove_dataset(const char *header_name);
int radar_file_readable(const char *name);
int radar_find_input_file(const char *name, char **path);
int radar_make_output_path(const char *name, char **path, int *exists);
const char *radar_celltype_name(int32_t cell_type);

// The description and band name of the next output of radar_disk_to_disk, for a program whose
// output is no longer what its input was (null keeps the input's).
void radar_set_output_texts(const char *description, const char *band_name);

// The processing function of the driver: 0 on success.
typedef int (*radar_process_fn)(void *arg, DatasetHeader *in, DatasetHeader *out, void *in_data,
                                void *out_data, const char *out_header_path);
// Opens a single-band raster dataset, creates the output dataset (its data file mapped) and
// hands both to the function; 0, or the failure's code. The result is the function's.
int radar_disk_to_disk(radar_process_fn process, void *arg, const char *input,
                       int32_t input_cell_type, const char *output, int32_t output_cell_type,
                       int32_t output_bands);
// The same for an input of `input_bands` bands.
int radar_disk_to_disk_bands(radar_process_fn process, void *arg, const char *input,
                             int32_t input_cell_type, int32_t input_bands, const char *output,
                             int32_t output_cell_type, int32_t output_bands);

} // extern "C"
