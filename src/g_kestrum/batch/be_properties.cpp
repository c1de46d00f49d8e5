// Properties of algorithms, surfaces and layers set and read by batch scripts, transform limits,
// and the reordering of layers and surfaces.
#include "be_properties.h"

#include "be_exec.h"
#include "be_lexer.h"
#include "be_objects.h"
#include "be_structure.h"

#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/transform.h"

#include <cstdlib>
#include <cstring>

namespace {

// Carries out the SET, GET and MOVE statements of batch scripts on records of algorithms,
// surfaces, layers and transforms. An operand arrives as a BeValue tagged with its kind; the
// helpers check that tag, cast to the record, and the statement then writes a field or copies one
// into a new value. The public functions take over their operands and release them as their last
// step, so whatever must last is copied before that. be_current is the shared state: some queries
// fall back on it, and a move changes it. Link layers have their own pair of functions behind one
// check.
const char *text_of(const BeValue *v) {
    return v && v->kind == BE_STRING && v->v.text ? v->v.text : "";
}

// The field owns its string. The old one is released before the copy is made, so the text passed
// in must not point into it. A null text is stored as an empty string, not as a null pointer.
void replace_text(char **field, const char *text) {
    safe_free(*field);
    *field = strsave(text ? text : "");
}

// Checks the kind tag before the cast. The compiler cannot tell whether T fits the kind, so each
// caller must pair them correctly, as in Surface with BE_SURFACE. Null comes back for a missing
// value, another kind, or a value that holds no object.
template <typename T> T *as(BeValue *v, int kind) {
    return v && v->kind == kind ? static_cast<T *>(v->v.object) : nullptr;
}

// The surface of a MODE or LUT statement: a surface, or an algorithm's current surface.
Surface *surface_of(BeValue *v, const char *message) {
    // A surface value is handed back as it is, even if it holds no object, so callers test the
    // result before using it.
    if (v && v->kind == BE_SURFACE)
        return static_cast<Surface *>(v->v.object);
    if (v && v->kind == BE_ALGORITHM && v->v.object) {
        auto *a = static_cast<Algorithm *>(v->v.object);
        // For the algorithm the script is working on, the script's own current surface takes
        // precedence over the one recorded in the algorithm. Any other algorithm answers with its
        // recorded surface, which may be null.
        return a == be_current.algorithm && be_current.surface ? be_current.surface
                                                               : a->current_surface;
    }
    be_yyerror(message);
    return nullptr;
}

// The value's number is read with no second test after the check, so the result has a meaning only
// for a value of kind BE_NUMBER.
double number_or_stop(const BeValue *v, const char *message) {
    if (!v || v->kind != BE_NUMBER)
        be_yyerror(message);
    return v->v.number;
}

} // namespace

// Both operands belong to this function once it is called. Cases leave the switch by break, not by
// return, so that they reach the common release at the end.
void be_set_property(BeValue *object, int property, BeValue *value) {
    switch (property) {
    case BE_P_MODE: {
        Surface *s = surface_of(object, "Cannot set Color Mode on non-Surface object");
        int mode;
        // A value of the pseudo layer kind is accepted beside a real colour mode. It always means
        // mode 4 here, whatever code it carries.
        if (value && value->kind == BE_COLOUR_MODE)
            mode = value->v.code;
        else if (value && value->kind == BE_PSEUDO_LAYER_TYPE)
            mode = 4;
        else {
            be_yyerror("Surface Color Mode must be one of pseudo, rgb or hsi");
            mode = 0;
        }
        if (s) {
            s->ColorMode = mode;
            // Layers whose type does not fit the new mode are switched off but stay in the list.
            // Nothing here switches a layer on, so going back to the earlier mode does not restore
            // those switched off by this loop.
            for (Stream *l = s->streams; l; l = l->next)
                if (!check_stream_type(mode, l))
                    l->TurnedOff = 1;
        }
        break;
    }
    case BE_P_LUT: {
        if (!value || value->kind != BE_STRING)
            be_yyerror("Surface LUT must be a lut file name");
        if (Surface *s = surface_of(object, "Cannot set LUT on non-Surface object"))
            replace_text(&s->LookupTable, text_of(value));
        break;
    }
    case BE_P_NAME: {
        if (!value || value->kind != BE_STRING)
            be_yyerror("Surface Name must be a string");
        auto *s = as<Surface>(object, BE_SURFACE);
        if (!s)
            be_yyerror("Cannot set Surface Name on non-Surface object");
        replace_text(&s->Name, text_of(value));
        break;
    }
    case BE_P_ZSCALE:
    case BE_P_ZOFFSET:
    case BE_P_TRANSPARENCY: {
        static const char *const kNumber[] = {"Z Scale must be a number",
                                              "Z Offset must be a number",
                                              "Transparency must be a number"};
        static const char *const kKind[] = {"Cannot set Z Scale on non-Surface object",
                                            "Cannot set Z Offset on non-Surface object",
                                            "Cannot set Transparency on non-Surface object"};
        // The index into both message tables and the choice of field rest on the three properties
        // being consecutive in BeProperty, in this order. BE_P_ZOFFSET, for example, gives 1 and
        // so selects the second messages and ZOffset. Reordering the enum means reordering the
        // tables.
        const int i = property - BE_P_ZSCALE;
        // The number is checked before the object, so when both operands are wrong the message
        // about the number is raised first.
        const double n = number_or_stop(value, kNumber[i]);
        auto *s = as<Surface>(object, BE_SURFACE);
        if (!s)
            be_yyerror(kKind[i]);
        (i == 0 ? s->ZScale : i == 1 ? s->ZOffset : s->Transparency) = n;
        break;
    }
    case BE_P_DATUM:
    case BE_P_PROJECTION:
    case BE_P_UNITS: {
        auto *a = as<Algorithm>(object, BE_ALGORITHM);
        const bool datum = property == BE_P_DATUM, proj = property == BE_P_PROJECTION;
        if (!a)
            be_yyerror(datum  ? "Cannot set Algorithm Datum on non-Algorithm object"
                       : proj ? "Cannot set Algorithm Projection on non-Algorithm object"
                              : "Cannot set Algorithm CoorsSys on non-Algorithm object");
        if (!value || value->kind != BE_STRING)
            be_yyerror(datum  ? "Algorithm Datum must be a string variable"
                       : proj ? "Algorithm Projection must be a string variable"
                              : "Algorithm Units must be of String type");
        // The conditional picks the address of the field, so one call serves all three texts. The
        // text is stored as given, without being looked up, and coordinate_type is left alone
        // because BE_P_COORDSYS sets it separately.
        replace_text(datum  ? &a->coordspace.datum
                     : proj ? &a->coordspace.projection
                            : &a->coordspace.units,
                     text_of(value));
        break;
    }
    case BE_P_COORDSYS: {
        auto *a = as<Algorithm>(object, BE_ALGORITHM);
        if (!a)
            be_yyerror("Cannot set Algorithm CoorsSys on non-Algorithm object");
        if (!value || value->kind != BE_COORD_TYPE)
            be_yyerror("Algorithm Projection must be of CoorsSys type");
        a->coordspace.coordinate_type = value->v.code;
        break;
    }
    case BE_P_COORDSYS_CHANGEABLE: {
        auto *a = as<Algorithm>(object, BE_ALGORITHM);
        if (!a)
            be_yyerror("Cannot set Algorithm CoorsSys Changeable on non-Algorithm object");
        if (!value || value->kind != BE_NUMBER)
            be_yyerror("Flag must be TRUE or FALSE");
        // The flag is kept in one byte, so only the low eight bits of the converted number
        // survive: a converted 1 stays 1, while a converted 256 is stored as 0.
        a->CoordSysChangeable = static_cast<uint8_t>(be_to_int32(value->v.number));
        break;
    }
    case BE_P_MOSAIC_TYPE:
    case BE_P_SUPERSAMPLE_TYPE: {
        const bool mosaic = property == BE_P_MOSAIC_TYPE;
        auto *a = as<Algorithm>(object, BE_ALGORITHM);
        if (!a)
            be_yyerror(mosaic ? "Cannot set Mosaic Type on non-Algorithm object"
                              : "Cannot set Supersample Type on non-Algorithm object");
        // Both settings are plain integer codes in the record, so the kind tag is the one thing
        // that keeps a mosaic code out of SuperSampling and the reverse.
        if (!value || value->kind != (mosaic ? BE_MOSAIC_TYPE : BE_SUPERSAMPLE_TYPE))
            be_yyerror(mosaic ? "Extent must be overlay or feather"
                              : "Supersample Type must be NEAREST or BILINEAR");
        (mosaic ? a->MosaicType : a->SuperSampling) = value->v.code;
        break;
    }
    case BE_P_TYPE: {
        auto *l = as<Stream>(object, BE_LAYER);
        if (!l)
            be_yyerror("Can only set layer type on a layer");
        // A current surface is needed even though the layer is given, because its colour mode
        // decides below whether the new type may stay switched on.
        if (!be_current.surface)
            be_yyerror("No Current Surface");
        l->Type = be_layer_type_of(value);
        // The value has been handed to be_layer_type_of and must not reach the common release
        // below, so the pointer is cleared.
        value = nullptr;
        // The follow-up applies only to a layer found on the current surface: it is switched off
        // if its new type does not fit the colour mode, and its default description is checked. A
        // layer held elsewhere just gets the new type.
        for (Stream *i = be_current.surface->streams; i; i = i->next)
            if (i == l) {
                if (!check_stream_type(be_current.surface->ColorMode, l))
                    l->TurnedOff = 1;
                check_for_default_layer_desc(l);
            }
        break;
    }
    case BE_P_SHADING:
    case BE_P_AZIMUTH:
    case BE_P_ELEVATION: {
        static const char *const kKind[] = {"Cannot set Shading On on a non-Layer object",
                                            "Cannot set sunshade azimuth on non-layer object",
                                            "Cannot set sunshade elevation on non-layer object"};
        static const char *const kNumber[] = {"Shading can only be ON/OFF",
                                              "Azimuth must be a number in degrees",
                                              "Elevation must be a number in degrees"};
        // Like the surface numbers above, this depends on shading, azimuth and elevation being
        // consecutive in BeProperty: 0, 1 and 2 select the messages and the field.
        const int i = property - BE_P_SHADING;
        auto *l = as<Stream>(object, BE_LAYER);
        if (!l)
            be_yyerror(kKind[i]);
        const double n = number_or_stop(value, kNumber[i]);
        // Shading is stored as an integer, while the two angles keep their fractions. The angles
        // are stored as given, with no wrapping or range check, and the elevation goes into
        // SunAngle.
        if (i == 0)
            l->DoStaticShade = be_to_int32(n);
        else
            (i == 1 ? l->SunAzimuth : l->SunAngle) = n;
        break;
    }
    // A property without a case, such as BE_P_DESCRIPTION, changes nothing and raises no message,
    // but its operands are still released.
    default:
        break;
    }
    be_value_free(object);
    be_value_free(value);
}

// Takes over the object and answers with a new value that the caller receives. Strings are
// duplicated, because the record keeps its own copy and the answer must not share it.
BeValue *be_get_property(BeValue *object, int property) {
    BeValue *result = nullptr;
    // Only a missing object stands for the current algorithm. An object of the wrong kind is an
    // error and does not fall back on the current one, so a mistaken operand cannot quietly give
    // an answer about another algorithm.
    auto alg = [&](const char *message) {
        if (!object) {
            if (!be_current.algorithm)
                be_yyerror(message);
            return be_current.algorithm;
        }
        auto *a = as<Algorithm>(object, BE_ALGORITHM);
        if (!a)
            be_yyerror(message);
        return a;
    };
    auto layer = [&](const char *message) {
        // The same rule as for algorithms: the current layer answers only when no object was
        // given.
        auto *l = object ? as<Stream>(object, BE_LAYER) : be_current.layer;
        if (!l)
            be_yyerror(message);
        return l;
    };
    switch (property) {
    case BE_P_DESCRIPTION: {
        // BE_LABEL serves as a kind that matches none of the branches, so a missing object ends in
        // the error message; no current object is put in its place. For a surface the answer is
        // its Name.
        const int k = object ? object->kind : BE_LABEL;
        const char *t = nullptr;
        if (k == BE_ALGORITHM && object->v.object)
            t = static_cast<Algorithm *>(object->v.object)->Description;
        else if (k == BE_SURFACE && object->v.object)
            t = static_cast<Surface *>(object->v.object)->Name;
        else if (k == BE_LAYER && object->v.object)
            t = static_cast<Stream *>(object->v.object)->Description;
        else if (k == BE_FILTER && object->v.object)
            t = static_cast<Kernel *>(object->v.object)->Description;
        else
            be_yyerror("Cannot get description on object of this type");
        result = be_str(be_strdup(t));
        break;
    }
    case BE_P_MODE:
    case BE_P_LUT: {
        const bool mode = property == BE_P_MODE;
        // This runs before the kind check, so it tests the object itself and yields null for
        // anything unsuitable.
        Surface *s = object && object->kind == BE_SURFACE ? static_cast<Surface *>(object->v.object)
                     : object && object->kind == BE_ALGORITHM && object->v.object
                         ? static_cast<Algorithm *>(object->v.object)->current_surface
                         : nullptr;
        if (!object || (object->kind != BE_SURFACE && object->kind != BE_ALGORITHM))
            be_yyerror(mode ? "Cannot get Algorithm Mode of non-Algorithm object"
                            : "Cannot get Algorithm LUT of non-Algorithm object");
        // An algorithm without a current surface answers for the first surface in its list. If
        // there is none either, the result is mode 0 or an empty table name, not an error.
        if (!s && object->kind == BE_ALGORITHM && object->v.object)
            s = static_cast<Algorithm *>(object->v.object)->surfaces;
        result = mode ? be_code(BE_COLOUR_MODE, s ? s->ColorMode : 0)
                      : be_str(be_strdup(s ? s->LookupTable : ""));
        break;
    }
    case BE_P_LAYER_COUNT:
        // A surface counts its own layers. Anything else goes through the algorithm lookup, so a
        // missing object counts the layers of the whole current algorithm.
        if (object && object->kind == BE_SURFACE && object->v.object)
            result = be_num(nr_streams_in_surface(static_cast<Surface *>(object->v.object)));
        else
            result = be_num(nr_streams_in_alg(alg("Cannot count layers on non-Algorithm object")));
        break;
    case BE_P_SURFACE_COUNT:
        result = be_num(nr_surfaces_in_alg(alg("Cannot count surfaces on non-Algorithm object")));
        break;
    case BE_P_VIEW_MODE:
        // The message is chosen by whether an object was given, so the script writer can tell a
        // wrong operand from a missing current algorithm.
        result = be_code(BE_VIEW_MODE, alg(object ? "Cannot get View mode from non-Algorithm object"
                                                  : "Cannot get View mode - no current algorithm")
                                           ->ViewMode);
        break;
    case BE_P_PAGE_VIEW_MODE:
        result = be_code(BE_PAGE_VIEW_MODE,
                         alg(object ? "Cannot get PageViewMode from non-Algorithm object"
                                    : "Cannot get PageViewMode - no current algorithm")
                             ->PageViewMode);
        break;
    case BE_P_DATUM:
        result = be_str(
            be_strdup(alg("Cannot get Algorithm Datum on non-Algorithm object")->coordspace.datum));
        break;
    case BE_P_PROJECTION:
        result = be_str(be_strdup(
            alg("Cannot get Algorithm Projection on non-Algorithm object")->coordspace.projection));
        break;
    case BE_P_COORDSYS:
        result = be_code(BE_COORD_TYPE, alg("Cannot get Algorithm CoorsSys on non-Algorithm object")
                                            ->coordspace.coordinate_type);
        break;
    case BE_P_UNITS:
        result = be_str(
            be_strdup(alg("Cannot get Algorithm Units on non-Algorithm object")->coordspace.units));
        break;
    case BE_P_MOSAIC_TYPE:
        result = be_code(BE_MOSAIC_TYPE,
                         alg("Cannot get Mosaic Type on non-Algorithm object")->MosaicType);
        break;
    case BE_P_SUPERSAMPLE_TYPE:
        result = be_code(BE_SUPERSAMPLE_TYPE,
                         alg("Cannot get Supersample Type on non-Algorithm object")->SuperSampling);
        break;
    case BE_P_TYPE: {
        const int k = object ? object->kind : BE_LABEL;
        if (k == BE_LAYER && object->v.object) {
            const int t = static_cast<Stream *>(object->v.object)->Type;
            // Types 8 and 9 come back under kinds of their own with code 1; other types keep their
            // number, so 12 gives BE_LAYER_TYPE with code 12. The kind matters to later
            // statements: the answer for type 8 has the kind that SET of a colour mode takes as
            // mode 4.
            result = t == 8   ? be_code(BE_PSEUDO_LAYER_TYPE, 1)
                     : t == 9 ? be_code(BE_HEIGHT_LAYER_TYPE, 1)
                              : be_code(BE_LAYER_TYPE, t);
        } else if (k == BE_TRANSFORM && object->v.object)
            result = be_code(BE_TRANSFORM_TYPE, static_cast<Transform *>(object->v.object)->Type);
        else if (k == BE_FILTER && object->v.object)
            result = be_code(BE_FILTER_TYPE, static_cast<Kernel *>(object->v.object)->Type);
        else
            be_yyerror("Invalid Get statement");
        break;
    }
    case BE_P_DATASET: {
        Stream *l = layer("Cannot get Dataset name on a non-Layer object");
        result = be_str(be_strdup(l->Dataset));
        break;
    }
    case BE_P_SHADING:
        result = be_num(layer("Cannot get Shading On/Off on non-Layer object")->DoStaticShade);
        break;
    case BE_P_AZIMUTH:
        result = be_num(layer("Cannot get Shading Azimuth on a non-Layer object")->SunAzimuth);
        break;
    case BE_P_ELEVATION:
        result = be_num(layer("Cannot get Shading Elevation on a non-Layer object")->SunAngle);
        break;
    case BE_P_INPUT_COUNT:
        result = be_num(count_stream_inputs(layer("Cannot get Input Count on non-Layer object")));
        break;
    default:
        // Properties without a query still give a value, one of no kind, instead of a null
        // pointer. BE_P_NAME ends here, since a surface's name is read through BE_P_DESCRIPTION.
        result = be_nokind();
    }
    be_value_free(object);
    return result;
}

// The nested conditional yields the field itself, not a copy, which is why it can be assigned to:
// input true with max false writes MinimumInputValue. The limits are not compared with each other,
// so a script can set them in either order.
BeValue *be_set_transform_limit(BeValue *transform, bool input, bool max, BeValue *n) {
    auto *t = as<Transform>(transform, BE_TRANSFORM);
    if (!t)
        be_yyerror("Cannot set Transform limits on a non-Transform object");
    const double v = number_or_stop(n, "Transform Limits must be numbers");
    (input ? (max ? t->MaximumInputValue : t->MinimumInputValue)
           : (max ? t->MaximumOutputValue : t->MinimumOutputValue)) = v;
    be_value_free(transform);
    be_value_free(n);
    return be_num(0);
}

BeValue *be_get_transform_limit(BeValue *transform, bool input, bool max) {
    auto *t = as<Transform>(transform, BE_TRANSFORM);
    if (!t)
        be_yyerror("Cannot get transform limits from non-transform object");
    // The limit is copied out before the operand is released, so the answer does not depend on the
    // transform value.
    const double v = input ? (max ? t->MaximumInputValue : t->MinimumInputValue)
                           : (max ? t->MaximumOutputValue : t->MinimumOutputValue);
    be_value_free(transform);
    return be_num(v);
}

// An operand that is missing, empty or of another kind abandons the statement instead of raising a
// message. A where value other than 0, 1 or 2 is treated as last.
void be_move(BeValue *object, int where) {
    if (!object || (object->kind != BE_LAYER && object->kind != BE_SURFACE) || !object->v.object)
        be_abandon();
    if (object->kind == BE_LAYER) {
        auto *l = static_cast<Stream *>(object->v.object);
        // A layer that no registered algorithm holds is not moved: no list head to update.
        if (Algorithm *a = be_algorithm_of_layer(l)) {
            if (where == 0)
                move_stream_up(a, l);
            else if (where == 1)
                move_stream_down(a, l);
            else if (where == 2)
                move_stream_first(a, l);
            else
                move_stream_last(a, l);
        }
        // The layer becomes the current one even when it was not moved.
        be_current.layer = l;
    } else {
        auto *s = static_cast<Surface *>(object->v.object);
        // Unlike a layer, whose algorithm is looked up, a surface is moved within the current
        // algorithm. Without one the order stays as it is, but the surface still becomes current.
        if (Algorithm *a = be_current.algorithm) {
            if (where == 0)
                move_surface_up(a, s);
            else if (where == 1)
                move_surface_down(a, s);
            else if (where == 2)
                move_surface_first(a, s);
            else
                move_surface_last(a, s);
        }
        be_current.surface = s;
    }
    // This comes after the new current layer or surface has been stored, so that it works from
    // that one and not from the previous one.
    be_current_follow();
    be_value_free(object);
}

namespace {

// Link properties are accepted only on layers of Type 12. The kind is tested first, so each caller
// supplies two messages: one for a value that is no layer and one for a layer of another type.
Stream *link_layer(BeValue *v, const char *not_layer, const char *not_link) {
    auto *l = as<Stream>(v, BE_LAYER);
    if (!l)
        be_yyerror(not_layer);
    if (l->Type != 12)
        be_yyerror(not_link);
    return l;
}

} // namespace

// Takes over both operands. Each case passes the layer through link_layer before it writes, and
// the common release follows the switch.
void be_set_link_property(BeValue *layer, int what, BeValue *value) {
    switch (what) {
    case BE_L_EDITABLE: {
        Stream *l = link_layer(layer, "Cannot set editable on a non-Layer object",
                               "Cannot set editable flag on a non-Link layer");
        l->CanEdit =
            static_cast<uint8_t>(be_to_int32(number_or_stop(value, "Flag must be TRUE or FALSE")));
        break;
    }
    case BE_L_EDIT_PROGRAM:
    case BE_L_INIT_PROGRAM:
    case BE_L_FILTER_PROGRAM: {
        static const char *const kLayer[] = {"Cannot set edit program on non-Layer object",
                                             "Cannot set init program on non-Layer object",
                                             "Cannot set filter program on non-Layer object"};
        static const char *const kLink[] = {"Cannot set edit program on a non-Link layer",
                                            "Cannot set init program on a non-Link layer",
                                            "Cannot set filter program on a non-Link layer"};
        // The three program properties must stay consecutive in BeLinkProperty, since the
        // difference selects both the messages and the field: BE_L_INIT_PROGRAM gives 1 and so
        // InitialisationProgram.
        const int i = what - BE_L_EDIT_PROGRAM;
        Stream *l = link_layer(layer, kLayer[i], kLink[i]);
        if (!value || value->kind != BE_STRING)
            be_yyerror("Program name must be a string");
        replace_text(i == 0   ? &l->EditProgram
                     : i == 1 ? &l->InitialisationProgram
                              : &l->FilterProgramName,
                     text_of(value));
        break;
    }
    case BE_L_MONOCOLOUR:
    case BE_L_TRUECOLOUR: {
        Stream *l = link_layer(layer, "Cannot set link type on non-Layer object",
                               "Cannot set link type on a non-Link layer");
        // The property word alone decides the link type, 1 for true colour and 0 for mono; the
        // value operand is not read, only released.
        l->LinkType = what == BE_L_TRUECOLOUR ? 1 : 0;
        break;
    }
    default: {
        Stream *l = link_layer(layer, "Cannot set link file extention on non-Layer object",
                               "Cannot set link file extention on a non-Link layer");
        // The kind of the value is not checked here: text_of turns anything but a string into an
        // empty text, which then replaces the stored extension.
        replace_text(&l->FileExtent, text_of(value));
    }
    }
    be_value_free(layer);
    be_value_free(value);
}

// The texts are duplicated before the layer operand is released, so the answer stands on its own.
// The default branch also assigns the result, which is declared without a value.
BeValue *be_get_link_property(BeValue *layer, int what) {
    BeValue *result;
    switch (what) {
    case BE_L_EDITABLE:
        result = be_num(link_layer(layer, "Cannot get editable flag from a non-Layer object",
                                   "Cannot get editable flag from a non-Link Layer")
                            ->CanEdit);
        break;
    case BE_L_EDIT_PROGRAM:
        result = be_str(be_strdup(link_layer(layer, "Cannot get edit program on non-Layer object",
                                             "Cannot get edit program from a non-Link Layer")
                                      ->EditProgram));
        break;
    case BE_L_INIT_PROGRAM:
        result = be_str(be_strdup(link_layer(layer, "Cannot get init program on non-Layer object",
                                             "Cannot get init program from a non-Link Layer")
                                      ->InitialisationProgram));
        break;
    default:
        result =
            be_str(be_strdup(link_layer(layer, "Cannot get link extention on a non-Layer object",
                                        "Cannot get link extention from a non-Link Layer")
                                 ->FileExtent));
    }
    be_value_free(layer);
    return result;
}
