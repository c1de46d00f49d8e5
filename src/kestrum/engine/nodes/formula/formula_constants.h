#pragma once
// What a formula names beyond its inputs, resolved once while the algorithm is set up: dataset
// constants (statistics and sizes of a dataset, its region and band) become numbers, USERSTATS
// terms become class-statistics records; and the region and band look-ups they share.

#include <cstdint>

struct ClassStats;
struct DatasetHeader;
struct ExprNode;
struct Formula;
struct RegionInfo;
struct pe_context;
struct streaminfo;

typedef struct DatasetSpec RegionSpec;

extern "C" {

// The value of a dataset-constant term (all but the output sizes, which the formula node
// answers) against the layer's dataset header; `sigma_input` stands for the SIGMA placeholder.
// An error is the fatal algorithm error "Dataset constant error: <term> - <message>".
double get_dataset_constant(pe_context *context, const ExprNode *term, const DatasetHeader *header,
                            const streaminfo *layer, int32_t sigma_input);

// The class statistics a USERSTATS term names (owned by the caller, freed with ef_kssstats). An
// error is the fatal algorithm error "User Statistics error: <term> - <message>".
ClassStats *get_userstats(pe_context *context, const ExprNode *term, const DatasetHeader *header,
                          const streaminfo *layer);

// The region of a raster header that a specification names (by name, or by the number of one of
// the formula's region arguments), or null.
RegionInfo *find_region(const Formula *formula, const DatasetHeader *header,
                        const RegionSpec *spec);
// The name a region specification stands for, or null when a number names no region argument.
const char *rname_from_rspec(const Formula *formula, const RegionSpec *spec);
// The 0-based band of the layer's n-th stream input, or -1 when n is not 1 to their number.
int32_t find_bindex_from_inum(int32_t n, const streaminfo *layer);

} // extern "C"
