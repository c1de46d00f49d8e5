// The annotation canvas's domain class frees each removed item's data record (skipping a null
// one) before the kit removes the items; the object type names as the messages show them.
#include "annot_classes.h"
#include "annot_state.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AnnotClasses, DrawingDomainFreesItemDataAsItRemovesItems) {
    vdomain *d = vdomainCreate();
    vdomainSetClass(d, annot_draw_domain_get_class());
    const vrect r{0, 0, 8, 8};
    // The records would leak (the leak check of the test run) if the removal did not free them.
    vdomainObject *a = vdomainAddObject(d, 0, &r, new AnnotItemData{nullptr, nullptr});
    vdomainObject *b = vdomainAddObject(d, 1, &r, nullptr);
    vdomainObject *c = vdomainAddObject(d, 4, &r, new AnnotItemData{nullptr, nullptr});
    vdomainObjectSet none{d, {}};
    _vdomainRemoveObjects(d, &none);
    EXPECT_EQ(vdomainGetObjectCount(d), 3);
    vdomainObjectSet two{d, {a, b}};
    _vdomainRemoveObjects(d, &two);
    ASSERT_EQ(vdomainGetObjectCount(d), 1);
    EXPECT_EQ(vdomainGetObjectAt(d, 0), c);
    vdomainObjectSet last{d, {c}};
    _vdomainRemoveObjects(d, &last);
    EXPECT_EQ(vdomainGetObjectCount(d), 0);
    vdomainDestroy(d);
    EXPECT_EQ(vclassFindByName("vmdrawDomain"), annot_draw_domain_get_class());
}

TEST(AnnotClasses, TypeNamesAreTheDisplayNames) {
    const std::string want[12] = {"polyline", "rectangle",     "oval",          "text",
                                  "polygon",  "group",         "symbol",        "icon",
                                  "point",    "variable text", "map rectangle", "map polygon"};
    for (int t = 0; t < 12; t++)
        EXPECT_EQ(annot_object_type_names[t], want[t]) << t;
}

} // namespace
