// Command, key and state dictionaries; spring connections; the coordinate-system-type menu.
#include "glue_fixture.h"

#include <gtest/gtest.h>

namespace {

// The ARC/INFO coverage chooser's table.
const g_command_entry *arc_table() {
    g_intern_resource_names();
    static const g_command_entry t[] = {
        {&g_resource_kit_names[KN_go], 0, vkeyStroke('G', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_quit], 1, vkeyStroke('Q', vkeyCOMMAND)},
        {&g_resource_kit_names[KN_help], 2, 0},
        {&g_resource_kit_names[KN_cover_name], 3, 0},
        {&g_resource_kit_names[KN_cover_type_float], 4, 0},
        {&g_resource_kit_names[KN_cover_type_double], 5, 0},
        {&g_resource_kit_names[KN_cover_type_dbf], 6, 0},
        {nullptr, 0, 0}};
    return t;
}

TEST(Commands, DictionariesFromATable) {
    glue_test::start();
    vclass *cls = vclassSpawn(vcommandGetDefaultClass());
    vdict *commands = commandCreateCommandDict(arc_table(), cls);
    ASSERT_EQ(vdictCount(commands), 7);
    auto *cover = static_cast<vcommand *>(vdictLoad(commands, g_kit_name(KN_cover_name)));
    ASSERT_TRUE(cover);
    EXPECT_EQ(vcommandGetSelector(cover), 3);
    EXPECT_EQ(vobjectGetClass(cover), cls);

    vdict *keys = commandCreateKeyDict(arc_table());
    ASSERT_EQ(vdictCount(keys), 2);
    EXPECT_EQ(vdictGetKeyAt(keys, 0), g_kit_name(KN_go));
    EXPECT_EQ(vdictGetKeyAt(keys, 1), g_kit_name(KN_quit));
    EXPECT_TRUE(vkeyBindingHasStroke(static_cast<vkeyBinding *>(vdictGetValueAt(keys, 1)),
                                     vkeyStroke('Q', vkeyCOMMAND)));

    vdict *states = commandCreateStateDict(arc_table());
    EXPECT_EQ(vdictLoad(states, g_kit_name(KN_go)), vname_Disabled);
    EXPECT_EQ(vdictLoad(states, g_kit_name(KN_quit)), vname_Enabled);

    const g_command_entry empty[] = {{nullptr, 7, 0}};
    vdict *none = commandCreateCommandDict(empty, cls);
    EXPECT_EQ(vdictCount(none), 0);
    for (vdict *d : {commands, keys, none})
        vdictDestroy(d, 1);
    vdictDestroy(states);
    vclassDestroy(cls);
}

TEST(Commands, ConnectionsAndTheirObjects) {
    vcontainer *box = vcontainerCreate();
    vdialogItem *a = vdialogItemCreate(vlabelGetDefaultClass());
    vdialogItem *b = vdialogItemCreate(vlabelGetDefaultClass());
    vcontainerAppendItem(box, a);
    vcontainerAppendItem(box, b);
    vspringdom *dom = vspringdomCreate();
    EXPECT_EQ(g_connect_get_obj_from_id(dom, 0), nullptr);
    vspringdomObject *oa = vspringdomAddObject(dom, a);
    vspringdomObject *ob = vspringdomAddObject(dom, b);
    dom->itemList = box;
    // Objects go to the front of the list; the index hook follows the container's items.
    EXPECT_EQ(g_connect_get_obj_from_id(dom, 0), ob);
    EXPECT_EQ(g_connect_get_obj_from_id(dom, 1), oa);
    EXPECT_EQ(g_connect_get_obj_from_id(dom, 2), nullptr);
    EXPECT_EQ(g_connect_get_obj_from_id(dom, -1), nullptr);
    EXPECT_EQ(g_connect_index(dom, oa), 0);
    EXPECT_EQ(g_connect_index(dom, ob), 1);

    g_connect(dom, oa, vspringLEFT_OUT, nullptr, vspringEDGE_LEFT, 0, 10, 0);
    g_connect(dom, oa, vspringWIDTH, oa, vspringEDGE_RIGHT, 1, 0, 1);
    const vspringConnection &w = oa->conn[vspringWIDTH];
    EXPECT_TRUE(w.set && w.natural && w.stretch);
    EXPECT_EQ(w.target, oa);
    // A later connection replaces the earlier tie.
    g_connect(dom, oa, vspringLEFT_OUT, ob, vspringEDGE_RIGHT, 0, 4, 1);
    EXPECT_EQ(oa->conn[vspringLEFT_OUT].target, ob);
    EXPECT_EQ(oa->conn[vspringLEFT_OUT].base, 4);
    EXPECT_TRUE(oa->conn[vspringLEFT_OUT].stretch);
    // An edge on the other axis is the toolkit's error, reaching the caller.
    EXPECT_THROW(g_connect(dom, oa, vspringLEFT_OUT, ob, vspringEDGE_TOP, 0, 0, 0), vexception);
    vspringdomDestroy(dom);
    vobjectDestroy(box);
}

TEST(Commands, CoordinateSystemTypeMenu) {
    glue_test::start();
    EXPECT_STREQ(g_coordsystype_get_as_string(0), "None");
    EXPECT_STREQ(g_coordsystype_get_as_string(3), "Latitude/Longitude");
    EXPECT_EQ(g_coordsystype_get_as_string(4), nullptr);
    EXPECT_EQ(g_coordsystype_get_as_string(-1), nullptr);
    voptionmenu *o = voptionmenuCreate();
    voptionmenuSetMenu(o, g_coordsystype_menu());
    ASSERT_EQ(vmenuGetItemCount(voptionmenuGetMenu(o)), 3);
    EXPECT_EQ(vmenuGetItemAt(voptionmenuGetMenu(o), 0)->title, "RAW");
    g_coordsystype_set_value(o, 2);
    EXPECT_EQ(g_coordsystype_get_val(o), 2);
    EXPECT_STREQ(voptionmenuGetSelectionTitle(o), "Eastings/Northings");
    vobjectDestroy(o);
}

} // namespace
