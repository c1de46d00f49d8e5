// SET statements and GET queries of filters, transform types and layer formulae.
#include "be_filters.h"

#include "be_exec.h"
#include "be_lexer.h"
#include "be_objects.h"
#include "be_structure.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/transform.h"

#include <cstdio>
#include <cstdlib>

namespace {

Kernel *filter_of(BeValue *v, const char *message) {
    if (!v || v->kind != BE_FILTER || !v->v.object)
        be_yyerror(message);
    return static_cast<Kernel *>(v->v.object);
}

const char *text_of(const BeValue *v) {
    return v && v->kind == BE_STRING && v->v.text ? v->v.text : "";
}

bool convolution_or_threshold(const Kernel *k) {
    return k->Type == 2 || k->Type == 3;
}

} // namespace

bool be_set_type(BeValue *object, BeValue *type) {
    if (object && object->kind == BE_TRANSFORM && object->v.object) {
        if (!type || type->kind != BE_TRANSFORM_TYPE)
            be_yyerror("Invalid Transform Type");
        df_transform_noalloc(static_cast<Transform *>(object->v.object), type->v.code, 1, 1, 1);
    } else if (object && object->kind == BE_FILTER && object->v.object) {
        if (!type || type->kind != BE_FILTER_TYPE)
            be_yyerror("Invalid Filter Type");
        static_cast<Kernel *>(object->v.object)->Type = type->v.code;
    } else
        return false;
    be_value_free(object);
    be_value_free(type);
    return true;
}

void be_set_layer_formula(BeValue *layer, BeValue *formula) {
    if (!layer || layer->kind != BE_LAYER || !layer->v.object)
        be_yyerror("Cannot set a formula on a non-Layer object");
    const char *text = nullptr;
    if (formula && formula->kind == BE_STRING)
        text = formula->v.text;
    else if (formula && formula->kind == BE_FORMULA && formula->v.object)
        text = static_cast<Formula *>(formula->v.object)->text;
    if (text) {
        // The text is copied first: a formula object may be the layer's own.
        char *copy = strsave(text);
        const int rc = new_generic_formula(static_cast<Stream *>(layer->v.object), copy);
        free(copy);
        if (rc != 0)
            be_yyerror(KSS_error_text());
    }
    be_value_free(layer);
    be_value_free(formula);
}

void be_set_formula_text(BeValue *formula, BeValue *text) {
    if (!text || text->kind != BE_STRING)
        be_yyerror("Must be a Formula String");
    if (!formula || formula->kind != BE_FORMULA)
        be_yyerror("Must be a Formula");
    if (!be_current.layer || formula->v.object != &be_current.layer->formula)
        be_yyerror("Formula must be from the Current Layer to set it");
    if (new_generic_formula(be_current.layer, text_of(text)) != 0)
        be_yyerror(KSS_error_text());
    be_value_free(formula);
    be_value_free(text);
}

void be_set_filter(BeValue *filter, int what, BeValue *value) {
    switch (what) {
    case BE_F_ROWS:
    case BE_F_COLS: {
        Kernel *k = filter_of(filter, "Cannot set Filter Rows/Columns on a non-Filter object");
        int n = 0;
        if (value && value->kind == BE_NUMBER)
            n = be_to_int32(value->v.number);
        else if (value && value->kind == BE_STRING)
            n = atoi(text_of(value));
        else
            be_yyerror("Filter Rows/Columns must be a number");
        if (n % 2 == 0 || n < 1 || n > 999)
            be_yyerror("Filter Rows/Columns  must be an odd value");
        (what == BE_F_ROWS ? k->Rows : k->Columns) = n;
        // The new matrix is zero-filled.
        safe_free(k->Array);
        k->Array = static_cast<double *>(
            calloc(static_cast<size_t>(k->Rows) * static_cast<size_t>(k->Columns), sizeof(double)));
        if (!k->Array)
            be_yyerror("Internal error - could not allocate memory for resized matrix");
        break;
    }
    case BE_F_POSTSAMPLED: {
        Kernel *k = filter_of(filter, "Cannot set PostSampled flag on a non-Filter object");
        if (!value || value->kind != BE_NUMBER)
            be_yyerror("Postsampled flag must be a boolean value, eg True/False, On/Off");
        k->OKOnSubsampledData = static_cast<uint8_t>(be_to_int32(value->v.number));
        break;
    }
    case BE_F_SCALE:
    case BE_F_THRESHOLD: {
        const bool scale = what == BE_F_SCALE;
        Kernel *k = filter_of(filter, scale ? "Cannot set Filter Scale on a non-Filter object"
                                            : "Cannot set Filter Threshold on a non-Filter object");
        if (!convolution_or_threshold(k))
            be_yyerror(scale ? "Cannot set Filter Scale on a non-Convolution/Threshold Filter"
                             : "Cannot set Filter Threshold on a non-Convolution/Threshold Filter");
        if (!value || value->kind != BE_NUMBER)
            be_yyerror(scale ? "Filter Scale must be a number"
                             : "Filter Threshold must be a number");
        (scale ? k->ScaleFactor : k->Threshold) = value->v.number;
        break;
    }
    default: {
        static const char *const kKind[] = {
            "Cannot set a Filter UserCode File on a non-Filter object",
            "Cannot set a Filter UserCode Function Name on a non-Filter object",
            "Cannot set a Filter UserCode Function Parameters on a non-Filter object"};
        static const char *const kUser[] = {
            "Cannot set a Filter UserCode File on a non-User Filter",
            "Cannot set a Filter UserCode Function Name on a non-User Filter",
            "Cannot set a Filter UserCode Function Parameters on a non-User Filter"};
        static const char *const kString[] = {
            "Filter UserCode File name must be a String",
            "Filter UserCode Function Name must be a String",
            "Filter UserCode Function Parameters must be a String"};
        const int i = what - BE_F_USERFILE;
        Kernel *k = filter_of(filter, kKind[i]);
        if (k->Type != 4)
            be_yyerror(kUser[i]);
        if (!value || value->kind != BE_STRING)
            be_yyerror(kString[i]);
        char **field = i == 0   ? &k->UserCodeFileName
                       : i == 1 ? &k->UserFunctionName
                                : &k->UserCodeParameters;
        safe_free(*field);
        *field = strsave(text_of(value));
    }
    }
    be_value_free(filter);
    be_value_free(value);
}

void be_set_matrix(BeValue *filter, BeValue *x, BeValue *y, BeValue *value) {
    Kernel *k = filter_of(filter, "Cannot set a matrix element on a non-Filter object");
    if (!x || !y || x->kind != BE_NUMBER || y->kind != BE_NUMBER)
        be_yyerror("Matrix indices must be numbers");
    if (!value || value->kind != BE_NUMBER)
        be_yyerror("Matrix elemsnts must be numbers");
    if (!convolution_or_threshold(k))
        be_yyerror("Cannot set a Matrix element on a non-Convolution/Threshold Filter");
    const int col = be_to_int32(x->v.number), row = be_to_int32(y->v.number);
    if (col < 1 || col > k->Columns)
        be_yyerror("X index for Matrix is out of range");
    if (row < 1 || row > k->Rows)
        be_yyerror("Y index for Matrix is out of range");
    if (k->Array)
        k->Array[(row - 1) * k->Columns + (col - 1)] = value->v.number;
    be_value_free(filter);
    be_value_free(x);
    be_value_free(y);
    be_value_free(value);
}

BeValue *be_get_filter(BeValue *filter, int what) {
    BeValue *result = nullptr;
    switch (what) {
    case BE_F_ROWS:
    case BE_F_COLS: {
        Kernel *k = filter_of(filter, "Cannot get Filter Rows/Columns on a non-Filter object");
        result = be_num(what == BE_F_ROWS ? k->Rows : k->Columns);
        break;
    }
    case BE_F_POSTSAMPLED:
        result = be_num(filter_of(filter, "Cannot get PostSampled flag on a non-Filter object")
                                ->OKOnSubsampledData
                            ? 1
                            : 0);
        break;
    case BE_F_SCALE:
    case BE_F_THRESHOLD: {
        const bool scale = what == BE_F_SCALE;
        Kernel *k =
            filter_of(filter, scale ? "Cannot get Filter Scale form a non-Filter object"
                                    : "Cannot get Filter Threshold form a non-Filter object");
        if (!convolution_or_threshold(k))
            be_yyerror(scale ? "Cannot get a Filter Scale from a non-Convolution/Threshold Filter"
                             : "Cannot get a Filter Threshold from a non-Convolution/Threshold "
                               "Filter");
        result = be_num(scale ? k->ScaleFactor : k->Threshold);
        break;
    }
    default: {
        static const char *const kKind[] = {
            "Cannot get a Filter UserCode File from a non-Filter object",
            "Cannot get a Filter UserCode Function Name from a non-Filter object",
            "Cannot get Filter UserCode Function Parameters from a non-Filter object"};
        static const char *const kUser[] = {
            "Cannot get a Filter UserCode File from a non-User Filter",
            "Cannot get a Filter UserCode Function Name from a non-User Filter",
            "Cannot get Filter UserCode Function Parameters from a non-User Filter"};
        const int i = what - BE_F_USERFILE;
        Kernel *k = filter_of(filter, kKind[i]);
        if (k->Type != 4)
            be_yyerror(kUser[i]);
        result = be_str(be_strdup(i == 0   ? k->UserCodeFileName
                                  : i == 1 ? k->UserFunctionName
                                           : k->UserCodeParameters));
    }
    }
    be_value_free(filter);
    return result;
}

BeValue *be_get_matrix(BeValue *filter, BeValue *x, BeValue *y) {
    Kernel *k = filter_of(filter, "Cannot get a matrix element on a non-Filter object");
    if (!x || !y || x->kind != BE_NUMBER || y->kind != BE_NUMBER)
        be_yyerror("Matrix indices must be numbers");
    if (!convolution_or_threshold(k))
        be_yyerror("Cannot get a Matrix element from a non-Convolution/Threshold Filter");
    // The indices as given: 3.5 is beyond a third column. No number at all is in no range.
    const double xi = x->v.number, yi = y->v.number;
    if (!(xi >= 1 && xi <= k->Columns))
        be_yyerror("X index for Matrix is out of range");
    if (!(yi >= 1 && yi <= k->Rows))
        be_yyerror("Y index for Matrix is out of range");
    const int col = be_to_int32(xi), row = be_to_int32(yi);
    const double v = k->Array ? k->Array[(row - 1) * k->Columns + (col - 1)] : 0;
    be_value_free(filter);
    be_value_free(x);
    be_value_free(y);
    return be_num(v);
}
