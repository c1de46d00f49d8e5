#pragma once
// The tooltip manager: a small pale-yellow window with a short text (and an icon) next to a
// dialog item once the pointer has rested on it, and a longer status text written into the
// dialog's status item while the pointer is over the item. Tips are registered per item tag, so
// one registration serves every dialog with an item of that tag. The extended dialog class
// (vdialog_ext.h) starts the manager and hands it its events. GUI thread only.
#include "rovuzu/rovuzu.h"

// One registration. Texts are toolkit strings (interned names); the icon is the entry's own
// copy.
struct xtooltip_entry {
    vname tag;
    vname tip;    // null: no tip
    vname status; // null: no status text
    vimage *icon; // null: none
    const vcolor *foreground;
    const vcolor *background;
};

// Life cycle: the start-up makes the timers, the tip window and its class, the default colours
// and the table, and registers the shut-down for the toolkit's client shut-down.
void xtooltipStartup();
void xtooltipShutdown();
void xtooltipEnable();
void xtooltipDisable();
void xtooltipSetLeader(vwindow *window);
void xtooltipDestroyTip();

// Registration. A null foreground or background takes the default colour (black on 255,255,220).
void xtooltipInitTip(vname tag, vname tip, vname status, vimage *icon, const vcolor *foreground,
                     const vcolor *background);
// Registers the entry's texts, icon and colours under the tag, then destroys the entry's texts
// and icon.
void xtooltipSetItemTag(xtooltip_entry *entry, vname tag);
int xtooltipTagHasTooltip(vname tag);
xtooltip_entry *xtooltipFindTooltip(vname tag);
int xtooltipGetTooltipIndex(vname tag);
vname xtooltipGetTipScribed(vname tag);
void xtooltipSetTipScribed(vname tag, vname text);
vname xtooltipGetp_statusScribed(vname tag);
void xtooltipSetp_statusScribed(vname tag, vname text);
vimage *xtooltipGetIcon(vname tag);
void xtooltipSetIcon(vname tag, vimage *icon);
const vcolor *xtooltipGetForeground(vname tag);
const vcolor *xtooltipGetBackground(vname tag);
void xtooltipSetForeground(vname tag, const vcolor *color);
void xtooltipSetBackground(vname tag, const vcolor *color);
// The tip window's size for the tag's tip text (nothing when the tag has no entry).
void xtooltipGetBounds(vname tag, vrect *rect);

// How long the pointer must rest: seconds 0 to 10 and tenths up to 9 (a negative tenths counts as
// 0; both 0 or less give 0.1 s). The default is 0.25 s.
void xtooltipSetDelay(int seconds, int tenths);
int xtooltipGetDelay(int *seconds, int *tenths); // 1
void xtooltipSetFont(vfont *font);
vfont *xtooltipGetFont();
// Items of this class (the algorithm tree view) get their tip at the pointer, once per process.
void g_algtreeviewSetClassToolTip(const vclass *cls);

// The extended dialog's event handlers.
int _xtooltipHandleWindowMotion(vdialog *dialog, vevent *event);
int _xtooltipHandleWindowButtonDown(vdialog *dialog, vevent *event);
int _xtooltipHandleWindowButtonUp(vdialog *dialog, vevent *event);
// These two call the dialog class's own focus handling and return its result (0 before the
// start-up).
int _xtooltipHandleWindowFocusAcquire(vdialog *dialog, vevent *event);
int _xtooltipHandleWindowFocusLose(vdialog *dialog, vevent *event);
