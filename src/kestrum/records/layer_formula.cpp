// Formulae of layers: installing a formula (or formula text) in a layer, binding one input to a
// band and re-binding every input to the bands of another dataset.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/formula/formula_parser.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"
#include "kestrum/util/numbers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace kestrum::records;

namespace {

// Puts formulae into layers and keeps three things in step: the formula's argument arrays, the
// layer's chain of inputs and the raster bands they name. new_generic_formula parses text into a
// temporary formula of names, counts and variables, and new_formula installs it, carrying over
// what the layer already had. Each binding to a band ends in bind, which stores the band number as
// text together with a copy of the band's identity. Band numbers and input numbers start at 1, and
// the look-up helpers return 0 for "no band".
char *layer_formula_dup(const char *s) {
    return s ? strsave(s) : nullptr;
}

// The longest value, -2147483648, takes 11 characters and the terminator, so 16 bytes are enough.
char *number_text(int32_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", n);
    return strsave(text);
}

// The copy owns its strings, so it outlives the header it was taken from; null strings stay null.
BandId copy_bandid(const BandId &b) {
    return BandId{layer_formula_dup(b.Value), b.Width, layer_formula_dup(b.Units),
                  layer_formula_dup(b.Comment)};
}

// Replaces a formula's array of arguments by `count` new ones, each filled by `fill` with its
// index while the old array can still be read, and frees the old one with `free_old`.
template <class Arg, class Free, class Fill>
void replace_args(Arg *&args, int32_t &nr, int32_t count, Free free_old, Fill fill) {
    Arg *fresh = nullptr;
    if (count > 0) {
        fresh = alloc_array<Arg>(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            fill(fresh[i], i);
    }
    // Only now may the old array go, since `fill` could still read it through the same pointer and
    // count. A count of 0 or less leaves a null array and a count of 0.
    free_old(args, nr);
    args = fresh;
    nr = fresh ? count : 0;
}

BandId empty_bandid() {
    return BandId{strsave(""), 0.0, strsave(""), strsave("")};
}

bool is_raster(const DatasetHeader *h) {
    return h != nullptr && h->DataType == DataType_Raster;
}

// 0 when there is a formula and a raster dataset's header to bind it to, else the error.
int formula_and_raster(const Formula *f, const DatasetHeader *h) {
    if (f == nullptr)
        return kss_error::null_formula();
    if (h == nullptr)
        return kss_error::null_dataset_header();
    if (!is_raster(h))
        return kss_error::raster_dataset_required_here();
    return 0;
}

// The band number (from 1) a band-number text names when it lies within the raster's bands.
int32_t band_in_range(const char *text, int32_t bands) {
    if (is_empty(text))
        return 0;
    long n = std::strtol(text, nullptr, 10);
    // Compared as long before narrowing, so a huge number is refused and not wrapped into range.
    // With 7 bands "3" gives 3, while "12", "0" and "abc" give 0.
    return n >= 1 && n <= bands ? static_cast<int32_t>(n) : 0;
}

// A band id that says something; an empty one would match every band without an identity.
int32_t band_of_id(const RasterInfo &r, const BandId &b) {
    if (is_empty(b.Value))
        return 0;
    int index = find_bandindex_from_bandid(&r, &b);
    return index >= 0 ? index + 1 : 0;
}

// Releases what the argument held, so arg must hold owned or null pointers, and no reference into
// its old band id may be used afterwards. A band the header has no identity for still gets its
// number, with an empty id.
void bind(FormulaArg &arg, int32_t band, const DatasetHeader *h) {
    take_string(&arg.BandNumber, number_text(band));
    ef_bandid_contents(&arg.bandid);
    const RasterInfo &r = h->rasterinfo;
    arg.bandid = r.bandids != nullptr && band >= 1 && band <= r.NrOfBands
                     ? copy_bandid(r.bandids[band - 1])
                     : empty_bandid();
}

} // namespace

extern "C" {

// Only the counts of f's datasets and regions are used, not their contents, and f->args may be
// null; new_generic_formula relies on this. A missing or non-raster header is no error here,
// unlike in new_formula_band.
int new_formula(Stream *layer, Formula *f, int keep_variable_values) {
    if (layer == nullptr)
        return kss_error::null_stream();
    if (f == nullptr)
        return kss_error::null_formula();
    Formula &lf = layer->formula;
    take_string(&lf.Name, layer_formula_dup(f->Name));
    take_string(&lf.Description, layer_formula_dup(f->Description));
    take_string(&lf.text, layer_formula_dup(f->text));
    take_string(&lf.Comments, layer_formula_dup(f->Comments));

    // Variables.
    if (keep_variable_values)
        for (int32_t i = 0; i < f->nr_variables; ++i)
            find_variable_value(f->variables[i].VariableName, lf.nr_variables, lf.variables,
                                &f->variables[i].Value);
    // With keep_variable_values the loop above has put the layer's values into f itself, so the
    // caller's formula can change. It has to run first, because this call copies f's variables and
    // frees the layer's.
    replace_args(lf.variables, lf.nr_variables, f->nr_variables, ef_variablearg_array,
                 [&](VariableArg &v, int32_t i) { cp_variablearg_noalloc(&v, &f->variables[i]); });

    // Datasets: the layer's own ones by position, else the layer's dataset.
    replace_args(lf.dataset_args, lf.nr_dataset_args, f->nr_dataset_args, ef_dsarg_array,
                 [&](DatasetArg &d, int32_t i) {
                     d.DatasetNumber = i + 1;
                     d.path = i < lf.nr_dataset_args && lf.dataset_args != nullptr
                                  ? layer_formula_dup(lf.dataset_args[i].path)
                                  : layer_formula_dup(layer->Dataset);
                 });

    // Regions: the layer's own names by position, else "All".
    auto free_regions = [](RegionArg *old, int32_t count) {
        for (int32_t j = 0; old != nullptr && j < count; ++j)
            ef_regionarg_contents(&old[j]);
        safe_free(old);
    };
    replace_args(lf.region_args, lf.nr_region_args, f->nr_region_args, free_regions,
                 [&](RegionArg &r, int32_t j) {
                     r.RegionNumber = j + 1;
                     r.RegionName = j < lf.nr_region_args && lf.region_args != nullptr
                                        ? layer_formula_dup(lf.region_args[j].RegionName)
                                        : strsave("All");
                 });

    // Inputs: the old ones reused in order (keeping their transforms and kernels), new ones
    // made, left-overs freed; each bound to a band.
    StreamInput *old_inputs = layer->inputs;
    // The old chain is detached and the new one built from an empty head, so a formula without
    // inputs leaves the layer with none.
    layer->inputs = nullptr;
    StreamInput *last = nullptr;
    const DatasetHeader *h = layer->dshdr;
    const int32_t bands = is_raster(h) ? h->rasterinfo.NrOfBands : 0;
    FormulaArg *args = nullptr;
    // Built beside lf.args, which is still needed below as a source of bands.
    if (f->nr_args > 0)
        args = alloc_array<FormulaArg>(static_cast<size_t>(f->nr_args));
    for (int32_t k = 1; k <= f->nr_args; ++k) {
        StreamInput *in = old_inputs;
        if (in != nullptr) {
            old_inputs = in->next;
            if (old_inputs != nullptr)
                old_inputs->previous = nullptr;
        } else {
            ea_streaminput(&in);
        }
        // Reused inputs are renumbered too, so that input k always belongs to args[k - 1].
        in->StreamInputID = k;
        in->next = nullptr;
        in->previous = last;
        if (last == nullptr)
            layer->inputs = in;
        else
            last->next = in;
        last = in;

        FormulaArg &arg = args[k - 1];
        arg.StreamInput = k;
        if (!is_raster(h)) {
            arg.BandNumber = strsave("1");
            arg.bandid = empty_bandid();
            continue;
        }
        const FormulaArg *given = f->args != nullptr && k <= f->nr_args ? &f->args[k - 1] : nullptr;
        const FormulaArg *old = lf.args != nullptr && k <= lf.nr_args ? &lf.args[k - 1] : nullptr;
        // The first source that yields a band wins: the new formula's band id, its band number,
        // then the layer's previous id and number for the same position. An id goes before a
        // number because it still finds the band when the order of bands differs.
        int32_t band = 0;
        if (given != nullptr)
            band = band_of_id(h->rasterinfo, given->bandid);
        if (band == 0 && given != nullptr)
            band = band_in_range(given->BandNumber, bands);
        if (band == 0 && old != nullptr)
            band = band_of_id(h->rasterinfo, old->bandid);
        if (band == 0 && old != nullptr)
            band = band_in_range(old->BandNumber, bands);
        // Last resort is the input's own position: with 3 bands input 2 gets band 2 and input 5
        // gets band 1.
        if (band == 0)
            band = k <= bands ? k : 1;
        bind(arg, band, h);
    }
    while (old_inputs != nullptr) {
        StreamInput *next = old_inputs->next;
        ef_streaminput(old_inputs);
        old_inputs = next;
    }
    // Released after the loop, since `old` pointed into this array.
    for (int32_t i = 0; lf.args != nullptr && i < lf.nr_args; ++i)
        ef_formulaarg_contents(&lf.args[i]);
    safe_free(lf.args);
    lf.args = args;
    lf.nr_args = args ? f->nr_args : 0;
    return 0;
}

int new_generic_formula(Stream *layer, const char *text) {
    if (layer == nullptr)
        return kss_error::null_stream();
    if (text == nullptr)
        return kss_error::formula_syntax_error("Generic formula is NULL");
    // Parsing comes before any change, so a syntax error leaves the layer as it was.
    ExprNode *tree = nullptr;
    if (char *message = string_to_expr(&tree, text)) {
        int code = kss_error::formula_syntax_error(message);
        safe_free(message);
        return code;
    }
    Formula temp{};
    // new_formula overwrites the layer's name, description and comments with those given, so the
    // present ones are passed back in to keep them.
    temp.Name = layer_formula_dup(layer->formula.Name);
    temp.Description = layer_formula_dup(layer->formula.Description);
    temp.Comments = layer_formula_dup(layer->formula.Comments);
    temp.text = strsave(text);
    temp.nr_args = count_formula_inputs(tree);
    temp.nr_region_args = count_formula_regions(tree);
    temp.nr_dataset_args = count_formula_datasets(tree);
    create_variable_list(&temp.variables, &temp.nr_variables, tree, 0);
    free_ExprNode(tree);
    // The 1 keeps the values of variables that the layer's formula already has.
    int result = new_formula(layer, &temp, 1);
    // The counts name arrays that were never made.
    temp.nr_args = temp.nr_region_args = temp.nr_dataset_args = 0;
    ef_formula_contents(&temp);
    return result;
}

// The checks come before bind, so a refused call changes nothing. The input number is checked
// against the formula's arguments, not against a layer's inputs.
int new_formula_band(Formula *f, int32_t input, int32_t band, const DatasetHeader *h) {
    if (const int refused = formula_and_raster(f, h))
        return refused;
    if (band < 1 || band > h->rasterinfo.NrOfBands)
        return kss_error::invalid_band_number();
    if (input < 1 || input > f->nr_args || f->args == nullptr)
        return kss_error::formula_invalid_input_number();
    bind(f->args[input - 1], band, h);
    return 0;
}

int new_band(Stream *layer, int32_t input, int32_t band, const DatasetHeader *header) {
    if (layer == nullptr)
        return kss_error::null_stream();
    return new_formula_band(&layer->formula, input, band, header);
}

// Works on the formula alone, without a layer. Region names are kept and only renumbered; each
// input then gets a band by identity, by wavelength, by number, or band 1, so no input is refused.
int KSS_merge_new_d_with_f(Formula *f, const DatasetHeader *h) {
    if (const int refused = formula_and_raster(f, h))
        return refused;
    for (int32_t j = 0; f->region_args != nullptr && j < f->nr_region_args; ++j)
        f->region_args[j].RegionNumber = j + 1;
    const RasterInfo &r = h->rasterinfo;
    // Without band ids both searches below are skipped, but the band number is still checked
    // against the real NrOfBands.
    const int32_t bands = r.bandids != nullptr ? r.NrOfBands : 0;
    for (int32_t i = 0; f->args != nullptr && i < f->nr_args; ++i) {
        FormulaArg &arg = f->args[i];
        const BandId &want = arg.bandid;
        int32_t band = 0;
        // The very band: same value (case counts), width and units.
        if (!is_empty(want.Value))
            for (int32_t b = 0; b < bands && band == 0; ++b) {
                const BandId &have = r.bandids[b];
                if (have.Value != nullptr && std::strcmp(have.Value, want.Value) == 0 &&
                    have.Width == want.Width &&
                    std::strcmp(have.Units ? have.Units : "", want.Units ? want.Units : "") == 0)
                    band = b + 1;
            }
        // A band whose value lies within the wanted band's wavelength window.
        const double centre = want.Value ? ksm_strtod_c(want.Value, nullptr) : 0.0;
        // Value 1650 with width 200 accepts 1550 to 1750, both ends included. The first band
        // inside wins, even when a later one is nearer. Values that convert to 0 on either side,
        // and a zero width, take no part.
        if (band == 0 && centre != 0.0 && want.Width != 0.0)
            for (int32_t b = 0; b < bands && band == 0; ++b) {
                const double value =
                    r.bandids[b].Value ? ksm_strtod_c(r.bandids[b].Value, nullptr) : 0.0;
                if (value != 0.0 && value >= centre - want.Width / 2 &&
                    value <= centre + want.Width / 2)
                    band = b + 1;
            }
        if (band == 0)
            band = band_in_range(arg.BandNumber, r.NrOfBands);
        if (band == 0)
            band = 1;
        // Must stay last in the loop: `want` refers to arg.bandid, whose strings bind frees.
        bind(arg, band, h);
    }
    return 0;
}

} // extern "C"
