#pragma once
// Command dictionaries from command tables, spring connections in one call, and the menu of the
// coordinate-system types. GUI thread only.
#include "ksmguig/resources.h"

#include <vector>

// A command table of named selectors, built once: entry i of `names` (null: no command) gets
// selector i and the key stroke `key(i)` (none without `key`).
class g_command_table {
  public:
    g_command_table(const char *const *names, int count, int (*key)(int selector) = nullptr);
    // The entries, ended by the entry whose name address is null.
    const g_command_entry *entries() const { return table_.data(); }

  private:
    std::vector<vname> names_;
    std::vector<g_command_entry> table_;
};

// Commands by name: one command of `command_class` per entry, its selector the entry's.
vdict *commandCreateCommandDict(const g_command_entry *table, const vclass *command_class);
// Key bindings by name, for the entries that have a key stroke.
vdict *commandCreateKeyDict(const g_command_entry *table);
// "Disabled" for entries whose selector is 0, else "Enabled".
vdict *commandCreateStateDict(const g_command_entry *table);

// Ties connection `connection` of the object to edge `target_edge` of the target (null: the
// container), then sets its natural-base flag, fixed base and stretch flag. The toolkit's
// exceptions (bad connection or edge) reach the caller.
void g_connect(vspringdom *domain, vspringdomObject *object, int connection,
               vspringdomObject *target, int target_edge, int natural_base, int base,
               int stretches);
// A row of a stack: `margin` from the container's sides, as wide as they allow, its natural
// height, under `above` or (null) `margin` below the container's top.
void g_connect_stacked(vspringdom *domain, vspringdomObject *object, vspringdomObject *above,
                       int margin);
// The index hook of a domain that lays out a container's items (its itemList): the position of
// the object's item in that list.
int g_connect_index(vspringdom *domain, vspringdomObject *object);
// The n-th object of the domain's object list, or null.
vspringdomObject *g_connect_get_obj_from_id(vspringdom *domain, int n);

// Coordinate-system types: 0 None, 1 RAW, 2 Eastings/Northings, 3 Latitude/Longitude.
vmenu *g_coordsystype_menu();                  // RAW, EN, LL (the caller owns it)
int g_coordsystype_get_val(voptionmenu *menu); // 1 to 3
void g_coordsystype_set_value(voptionmenu *menu, int code);
const char *g_coordsystype_get_as_string(int code); // static text, or null outside 0 to 3
