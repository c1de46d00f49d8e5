#pragma once
// The run-control record of the import and export programs: input file, sizes, the requested
// line, cell and band ranges and skips, filled by the switch parser (ix_args.h).

#include <cstdint>

struct BandId;

extern "C" {

// Describes output band `band` (zero-based) in bandids[band].
typedef void (*ImportBandIdFiller)(BandId *bandids, int32_t band);

struct ImportControl {
    char *file_name;     // import: the input file or tape device; export: the output file
    char *config_file;   // -C
    int32_t input_lines; // -i; 0 or less: not known
    int32_t input_cells; // -j
    int32_t input_bands; // -k
    int32_t reserved1;
    int32_t reserved2;
    int32_t input_byte_order; // -o
    int32_t first_line;       // zero-based, inclusive (-l)
    int32_t last_line;
    int32_t first_cell; // (-c)
    int32_t last_cell;
    char *band_list;          // -b
    int32_t *band_indexes;    // zero-based selected bands, made by set_lcb_range; owned
    int32_t band_index_count; // entries of band_indexes
    ImportBandIdFiller bandid_filler;
    int32_t files_to_skip;        // -f
    int32_t header_bytes_to_skip; // -S
    char *text1;
    char *text2;
    char *import_options; // -Q
};

// Zero-filled.
ImportControl *ea_ioc(void);
// Input sizes -1 (not known), everything else as ea_ioc.
ImportControl *df_ioc_import(void);
// Frees the record with the texts and the band indexes it owns; null is accepted.
void ef_ioc(ImportControl *control);

} // extern "C"
