// The annotation editor's kit classes and the display names of the vector object types.
#include "annot_classes.h"
#include "annot_state.h"

// Names the twelve vector object types and builds, once, a domain class that frees the annotation
// record behind each object it removes.
const char *const annot_object_type_names[12] = {
    "polyline", "rectangle", "oval",  "text",          "polygon",       "group",
    "symbol",   "icon",      "point", "variable text", "map rectangle", "map polygon"};

namespace {

vclass *draw_domain_class = nullptr;

void remove_objects(vdomain *d, vdomainObjectSet *set) {
    if (set)
        for (vdomainObject *o : set->objects) {
            delete static_cast<AnnotItemData *>(o->data);
            // The records must go before the inherited removal, while the objects can still be
            // reached; the null keeps a repeated removal from deleting one twice.
            o->data = nullptr;
        }
    vclassSuper<vdomainRemoveMethod>(draw_domain_class, vdomainREMOVE_OBJECTS)(d, set);
}

} // namespace

const vclass *annot_draw_domain_get_class() {
    if (!draw_domain_class) {
        draw_domain_class = vclassSpawn(vdomainGetDefaultClass());
        vclassSetName(draw_domain_class, "vmdrawDomain");
        vclassSet(draw_domain_class, vdomainREMOVE_OBJECTS, &remove_objects);
    }
    return draw_domain_class;
}
