#pragma once
// Small services of the engine that nodes and programs share: the input cells that a resampled
// line takes, the text of a band, the dataset header of a classification output, and the
// eigenvectors of a band subset of a covariance matrix.

#include <cstddef>
#include <cstdint>

struct BandId;
struct Formula;
struct Stream;
struct DatasetHeader;

extern "C" {

// The input cell (line) under position start + i x step: the whole part of the product, never of a
// running sum (which drifts on long lines), less than 1e-10 cell short of a boundary counting as
// past it, so that a centre falling exactly between two cells takes the later one, as GDAL does.
// Every nearest-neighbour reduction, magnification and cell position of the engine steps by it.
int32_t sample_cell_at(double start, double step, int32_t i);

// Fills `count` entries with input-cell positions: sample_cell_at(start, numerator / denominator,
// i), or start + i when numerator equals denominator.
void setup_sample_array(int32_t *entries, int32_t count, double numerator, double denominator,
                        double start);
void setup_sample_array_d(double *entries, int32_t count, double numerator, double denominator,
                          double start);

// The band text of a formula input of a layer (owned by the layer): 0, or error 123 (no layer),
// 130 (no formula arguments), 131 (the input has no band text) or 132 (no argument binds it).
int get_band(char **text, Stream *layer, int32_t input);
// The band identifier of a formula input as text (pr_band_info), the buffer emptied first: 0, or
// error 123 (no formula) or 132.
int get_band_id(char *buffer, size_t size, const Formula *formula, int32_t input);
// "value_units", either alone when the other is empty, or "" (also for a null band); at most
// size - 1 characters.
int pr_band_info(char *buffer, size_t size, const BandId *band);

// A new one-band unsigned 8-bit header for a classification of `input` into `lines` by
// `cells_per_line` cells over the same ground; the result of adding its region "All".
int setup_classification_output_dsh(DatasetHeader **header, const DatasetHeader *input,
                                    const char *output_name, const char *kind, int32_t lines,
                                    int32_t cells_per_line);

// Eigenvalues (descending; stored in *values and returned, owned by the caller) and eigenvectors
// (*vectors: `count` rows of `count` doubles, column k belonging to value k; each row and the
// row array owned by the caller) of the `count` x `count` sub-matrix of the covariance rows at
// the band indices. Null when the decomposition fails.
double *calc_evec(double **values, double ***vectors, int32_t count, const int32_t *bands,
                  double *const *covariance);

} // extern "C"
