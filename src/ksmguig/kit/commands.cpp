// Command, key and state dictionaries from command tables; spring connections in one call; the
// coordinate-system-type menu.
#include "ksmguig/commands.h"

#include <string>

namespace {
// Turns an array of command names into a table, and such tables into toolkit dictionaries of
// commands, keys and states; it also wraps spring connections in one call and serves the
// coordinate system menu. The dictionary functions walk a table up to the entry with a null name
// and accept a null table as empty. Coordinate system codes are indices into this array, while the
// menu starts at code 1, so menu positions and codes differ by one.
const char *const kCoordSysTypes[] = {"None", "RAW", "Eastings/Northings", "Latitude/Longitude"};
} // namespace

// The selector is the index in the array, gaps included: names {"Open", null, "Quit"} give
// selectors 0 and 2.
g_command_table::g_command_table(const char *const *names, int count, int (*key)(int))
    : names_(static_cast<size_t>(count)) {
    for (int i = 0; i < count; i++)
        if (names[i]) {
            // The table entry points into names_, which has its full size from the initialiser.
            // Growing that vector afterwards would leave the pointers dangling.
            names_[i] = vnameInternGlobal(names[i]);
            table_.push_back({&names_[i], static_cast<short>(i), key ? key(i) : 0});
        }
    // The null name ends the loops of the dictionary functions, which get no count.
    table_.push_back({nullptr, 0, 0});
}

vdict *commandCreateCommandDict(const g_command_entry *table, const vclass *command_class) {
    vdict *d = vdictCreate();
    for (const g_command_entry *e = table; e && e->name; ++e) {
        vcommand *c = vcommandCreate(command_class);
        vcommandSetSelector(c, e->selector);
        vdictStore(d, *e->name, c);
    }
    return d;
}

vdict *commandCreateKeyDict(const g_command_entry *table) {
    vdict *d = vdictCreate();
    for (const g_command_entry *e = table; e && e->name; ++e) {
        // Key 0 marks a command without a key; it gets no entry in the dictionary.
        if (e->key == 0)
            continue;
        vkeyBinding *b = vkeyBindingCreate();
        vkeyBindingAddStroke(b, e->key);
        vdictStore(d, *e->name, b);
    }
    return d;
}

// The command with selector 0, the first of the names, starts disabled and the others enabled. The
// stored values are shared interned names, so they must not be written through the non-const
// pointer.
vdict *commandCreateStateDict(const g_command_entry *table) {
    vdict *d = vdictCreate();
    for (const g_command_entry *e = table; e && e->name; ++e)
        vdictStore(d, *e->name,
                   const_cast<char *>(e->selector == 0 ? vname_Disabled : vname_Enabled));
    return d;
}

void g_connect(vspringdom *domain, vspringdomObject *object, int connection,
               vspringdomObject *target, int target_edge, int natural_base, int base,
               int stretches) {
    vspringdomConnect(domain, object, connection, target, target_edge);
    vspringdomSetNaturalBase(domain, object, connection, natural_base);
    vspringdomSetFixedBase(domain, object, connection, base);
    vspringdomSetStretchable(domain, object, connection, stretches);
}

// Both sides are held at the margin, so the width is the part that stretches, while the height
// keeps its natural size. Build a stack from the top, passing the previous object as `above`: the
// first one gets the margin over it, the later ones touch their neighbour.
void g_connect_stacked(vspringdom *domain, vspringdomObject *object, vspringdomObject *above,
                       int margin) {
    g_connect(domain, object, vspringLEFT_OUT, nullptr, vspringEDGE_LEFT, 0, margin, 0);
    g_connect(domain, object, vspringRIGHT_OUT, nullptr, vspringEDGE_RIGHT, 0, margin, 0);
    g_connect(domain, object, vspringWIDTH, object, vspringEDGE_RIGHT, 1, 0, 1);
    if (above)
        g_connect(domain, object, vspringTOP_OUT, above, vspringEDGE_BOTTOM, 0, 0, 0);
    else
        g_connect(domain, object, vspringTOP_OUT, nullptr, vspringEDGE_TOP, 0, margin, 0);
    g_connect(domain, object, vspringHEIGHT, object, vspringEDGE_BOTTOM, 1, 0, 0);
}

int g_connect_index(vspringdom *domain, vspringdomObject *object) {
    if (!domain || !object)
        return -1;
    // The casts are unchecked: the domain's item list must be a container and the object's data a
    // dialog item.
    return vcontainerGetItemIndex(static_cast<const vcontainer *>(domain->itemList),
                                  static_cast<const vdialogItem *>(object->data));
}

// Indexes the domain's own object list, whereas g_connect_index counts in the container's items;
// the numbers agree only while both lists have the same order.
vspringdomObject *g_connect_get_obj_from_id(vspringdom *domain, int n) {
    if (!domain || n < 0 || std::size_t(n) >= domain->objects.size())
        return nullptr;
    return domain->objects[std::size_t(n)];
}

vmenu *g_coordsystype_menu() {
    vmenu *m = vmenuCreate();
    for (int code = 1; code <= 3; ++code)
        vmenuAppendItem(m,
                        vmenuItemCreate(_vcharScribeASCIIToWindows(kCoordSysTypes[code]).c_str()));
    return m;
}

int g_coordsystype_get_val(voptionmenu *menu) {
    return voptionmenuGetSelection(menu) + 1;
}

// Code 2, "Eastings/Northings", is menu position 1. Code 0 becomes position -1, as the menu has no
// entry for "None".
void g_coordsystype_set_value(voptionmenu *menu, int code) {
    voptionmenuSetSelection(menu, code - 1);
}

const char *g_coordsystype_get_as_string(int code) {
    return code >= 0 && code <= 3 ? kCoordSysTypes[code] : nullptr;
}
