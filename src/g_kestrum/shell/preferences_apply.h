#pragma once
// Applying the main program's preferences: loading them from the store into the held values, the
// file history and the Preferences dialog, saving them, and the effects of a changed value on the
// windows and menus. The values themselves are app/'s (preferences.h). GUI thread only.
void preferences_init();
// Reads every preference from the store (each load starts again from the defaults) and hands
// the values other libraries hold to them.
void preferences_load(bool show);
// Writes the store-held preferences in a fixed order; the first failed key stops the rest.
void preferences_save();
void preferences_restore_defaults();
void preferences_exit();
// A value the user gave a Preferences dialog item, with the effect of the change.
void preferences_item_set(const char *tag, int value);
