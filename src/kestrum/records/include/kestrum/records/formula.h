#pragma once
// Formulae (block Formula, files ".frm", and the formula of every algorithm layer): the formula
// text with the bindings of its inputs to bands (block FormulaArg), of its regions (RegionArg),
// datasets (DatasetArg) and variables (VariableArg); the band look-ups in dataset headers that
// bind them; and the operations that install a formula in a layer and bind its inputs.

#include "kestrum/formula/expr.h"
#include "kestrum/records/header_basics.h"
#include "kestrum/records/rasterinfo.h"

#include <cstddef>
#include <cstdint>

struct DatasetHeader;
struct Stream;

extern "C" {

// The band of one formula input.
struct FormulaArg {
    int32_t StreamInput; // the input number, from 1
    char *BandNumber;    // decimal band number, from 1
    BandId bandid;
};

// The file of one numbered dataset of a formula (block DatasetArg).
struct DatasetArg {
    int32_t DatasetNumber;
    char *path; // absolute after reading
};

struct Formula {
    char *Name; // the formula file's path, "" when none
    char *Description;
    char *text; // the formula text
    char *Comments;
    int32_t nr_args;
    FormulaArg *args; // entry n-1 binds input n
    int32_t nr_region_args;
    RegionArg *region_args;
    int32_t nr_dataset_args;
    DatasetArg *dataset_args;
    int32_t nr_variables;
    VariableArg *variables;
};

// ---- Formula family (reading and writing take the header lock) ----
int ea_formula(Formula **formula);
int ef_formula(Formula *formula);
int ef_formula_contents(Formula *formula);
int eg_formula(Formula **formula, const char *path);
// Reads into the caller's record; on failure (error 87 for a text that does not parse) the
// record is left without contents.
int eg_formula_noalloc(Formula *formula, const char *path);
int ep_formula(Formula *formula, const char *path);
int cp_formula(Formula **out, const Formula *source);
int cp_formula_noalloc(Formula *destination, const Formula *source);
int df_formula(Formula **formula);
int df_formula_noalloc(Formula *formula);

int ea_formulaarg(FormulaArg **arg);
int ef_formulaarg(FormulaArg *arg);
int ef_formulaarg_contents(FormulaArg *arg);
int eg_formulaarg(FormulaArg **arg, const char *path);
int eg_formulaarg_noalloc(FormulaArg *arg, const char *path);
int ep_formulaarg(FormulaArg *arg, const char *path);
int cp_formulaarg_noalloc(FormulaArg *destination, const FormulaArg *source);

int ea_variablearg(VariableArg **arg);
int ef_variablearg(VariableArg *arg);
int ef_variablearg_contents(VariableArg *arg);
int ef_variablearg_array(VariableArg *array, int32_t count);
int eg_variablearg(VariableArg **arg, const char *path);
int eg_variablearg_noalloc(VariableArg *arg, const char *path);
int ep_variablearg(VariableArg *arg, const char *path);
int cp_variablearg_noalloc(VariableArg *destination, const VariableArg *source);

int ea_dsarg(DatasetArg **arg);
int ef_dsarg(DatasetArg *arg);
int ef_dsarg_contents(DatasetArg *arg);
int ef_dsarg_array(DatasetArg *array, int32_t count);
int eg_dsarg(DatasetArg **arg, const char *path);
int eg_dsarg_noalloc(DatasetArg *arg, const char *path);
int ep_dsarg(DatasetArg *arg, const char *path);
int cp_dsarg_noalloc(DatasetArg *destination, const DatasetArg *source);

// Rewrites the quoted dataset names of the formula text absolute, or relative, to the directory;
// a text that does not parse and a name that cannot be converted stay as they are.
int KSMfrm_convert_to_abs(Formula *formula, const char *directory);
int KSMfrm_convert_to_rel(Formula *formula, const char *directory);

// ---- Formulae of layers ----
int new_formula(Stream *layer, Formula *formula, int keep_variable_values);
int new_generic_formula(Stream *layer, const char *text);
int new_formula_band(Formula *formula, int32_t input, int32_t band, const DatasetHeader *header);
int new_band(Stream *layer, int32_t input, int32_t band, const DatasetHeader *header);
int KSS_merge_new_d_with_f(Formula *formula, const DatasetHeader *header);

// ---- Bands of dataset headers ----
// The band's description: Value and Units joined by "_", or the one that is set; new string, or
// null when there is none or it is "None".
char *find_band_desc(const DatasetHeader *header, int32_t band_index);
// The 0-based index of the band with that description, or -1.
int find_band_index(const DatasetHeader *header, const char *description);
int find_bandindex_from_bandid(const RasterInfo *raster, const BandId *bandid);

} // extern "C"
