// GET queries on a layer: a band's identifier, a copy of its formula, whether its dataset shows
// in the current algorithm, and the coordinates of one of its dataset's cells.
#include "be_exec.h"
#include "be_lexer.h"
#include "be_objects.h"

#include "kestrum/algorithms/vds_description.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/engine/samples_and_bands.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/rasterinfo.h"

#include <cmath>

int32_t be_to_int32(double x);

namespace {

constexpr int kLinkLayer = 12;

Stream *layer_of(const BeValue *v) {
    return v && v->kind == BE_LAYER ? static_cast<Stream *>(v->v.object) : nullptr;
}

} // namespace

BeValue *be_get_band_description(BeValue *layer, BeValue *band) {
    Stream *l = layer_of(layer);
    if (!l)
        be_yyerror("Cannot get a band description from a non-layer object");
    if (!band || band->kind != BE_NUMBER)
        be_yyerror("A Band index must be a number");
    if (l->Type == kLinkLayer) {
        be_value_free(layer);
        be_value_free(band);
        return be_str(be_strdup("1"));
    }
    be_layer_load_header(l);
    const DatasetHeader *h = l->dshdr;
    if (!h)
        be_yyerror("Internal Error: no dataset header");
    if (h->DataType != DataType_Raster)
        be_yyerror("Not a raster Dataset");
    const int32_t n = be_to_int32(band->v.number);
    if (n < 1 || n > h->rasterinfo.NrOfBands)
        be_yyerror("Invalid band number");
    // The band's label is "B<n>:<identifier>": the text after its first colon.
    char label[512];
    pr_band_info(label, sizeof label,
                 h->rasterinfo.bandids ? &h->rasterinfo.bandids[n - 1] : nullptr);
    be_value_free(layer);
    be_value_free(band);
    return be_str(be_strdup(label));
}

BeValue *be_get_layer_formula(BeValue *layer) {
    Stream *l = layer_of(layer);
    if (!l)
        be_yyerror("Cannot get formula from a non-Layer object");
    Formula *f = nullptr;
    if (df_formula(&f) != 0 || !f)
        be_yyerror("Could not get formula");
    be_current.formula = f;
    be_current_follow();
    be_obj_register(BE_REG_FORMULA, f);
    cp_formula_noalloc(f, &l->formula);
    be_value_free(layer);
    BeValue *v = be_value_new(BE_FORMULA);
    v->v.object = f;
    return v;
}

BeValue *be_get_layer_visibility(BeValue *layer) {
    if (!be_current.algorithm)
        be_yyerror("Cannot get layer visibility - No current algorithm");
    Stream *l = layer_of(layer);
    if (!l)
        be_yyerror("Cannot get layer visibility from a non-layer object");
    const bool visible =
        l->Type != kLinkLayer && KSM_check_algorithm_dataset_visibility(be_current.algorithm, l);
    be_value_free(layer);
    return be_num(visible ? 1 : 0);
}

BeValue *be_get_layer_cell_extent(int want_x, BeValue *layer, BeValue *cell_x, BeValue *cell_y) {
    Stream *l = layer_of(layer);
    if (!layer || layer->kind != BE_LAYER)
        be_yyerror("Cannot get Extent of non-Layer object");
    if (!cell_x || cell_x->kind != BE_NUMBER)
        be_yyerror("Cannot get Extent - no cell_x specified");
    if (!cell_y || cell_y->kind != BE_NUMBER)
        be_yyerror("Cannot get Extent - no cell_y specified");
    if (!be_current.algorithm)
        be_yyerror("Cannot get Extent - no algorithm");
    if (!l || !l->dshdr)
        be_yyerror("Cannot get Extent - no layer");
    Dscoord at{};
    if (cvt_cell_to_any_coord(l->dshdr, cell_x->v.number, cell_y->v.number,
                              &be_current.algorithm->coordspace, &at) != 0)
        be_yyerror("Could not get Coordinate - conversion failed");
    be_value_free(layer);
    be_value_free(cell_x);
    be_value_free(cell_y);
    return be_num(want_x ? at.x : at.y);
}
