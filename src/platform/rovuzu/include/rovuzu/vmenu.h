#pragma once
// Menus: pop-up and option menus and menu bars. Menu items carry a title, a tag (the command
// they issue through the window's command space), an optional key stroke and, for toggle
// entries, an on/off state.
#include "rovuzu/vwindow.h"

struct vmenuItem : vobject {
    std::string title;
    vmenu *submenu = nullptr; // owned
    bool separator = false;
    bool toggle = false;
    bool on = false;
    bool enabled = true;
    int keyStroke = 0;
    int selector = 0;
    vmenu *menu = nullptr; // the menu that holds it
};
using vmenuNotify = void (*)(vmenu *, vmenuItem *);
struct vmenu : vobject {
    std::string title;
    std::vector<vmenuItem *> items; // owned
    vmenuNotify notify = nullptr;
    vwindow *owner = nullptr;
    bool pinnable = false; // may be torn off into a window of its own, titled with its title
    ~vmenu() override;
};

vmenu *vmenuCreate();
void vmenuDestroy(vmenu *m);
void vmenuSetTitle(vmenu *m, const char *title);
// Whether menus can be torn off (pinned) in the look in use, and making one so.
vbool vmenuPinnableSupported();
void vmenuSetPinnable(vmenu *m, vbool pinnable);
vmenuItem *vmenuItemCreate(const char *title);
vmenuItem *vmenuSeparatorCreate();
void vmenuAppendItem(vmenu *m, vmenuItem *item);
void vmenuInsertItem(vmenu *m, vmenuItem *item, int index);
void vmenuRemoveItem(vmenu *m, vmenuItem *item); // not destroyed
int vmenuGetItemCount(const vmenu *m);
vmenuItem *vmenuGetItemAt(const vmenu *m, int index);
int vmenuGetItemIndex(const vmenu *m, const vmenuItem *item);
vmenuItem *vmenuFindItem(const vmenu *m, vname tag);
void vmenuSetNotify(vmenu *m, vmenuNotify notify);
void vmenuItemSetTitle(vmenuItem *i, const char *title);
void vmenuItemSetToggle(vmenuItem *i, vbool toggle);
void vmenuItemSetOn(vmenuItem *i, vbool on);
void vmenuItemEnable(vmenuItem *i, vbool enabled);
void vmenuItemSetSubmenu(vmenuItem *i, vmenu *submenu);
// Chooses an entry as the user would: toggles flip, then the menu's notify runs and the
// command named by the entry's tag is issued in the owner window's command space.
void vmenuChoose(vmenu *m, vmenuItem *item);
// Pops the menu up at a point of a window (y-up); non-blocking, the choice comes through the
// notify.
void vmenuPopup(vmenu *m, vwindow *w, short x, short y);
// A menu bar item of a dialog: its menus, left to right.
struct vmenubar : vdialogItem {
    std::vector<vmenu *> menus; // owned
};
vmenubar *vmenubarCreate();
void vmenubarAppendMenu(vmenubar *b, vmenu *m);
