#pragma once
// What the front ends do alike with their main dialogs: items by name, the groups that -H hides,
// the command space of the dialog's buttons and keys. GUI thread only.
#include "rovuzu/rovuzu.h"

#include <cstdio>
#include <functional>
#include <string>

namespace front_end_kit {

vdialogItem *item(vdialog *dialog, const char *name);
vtextitem *text_item(vdialog *dialog, const char *name);
// The text of an item, stripped; with environment variables expanded when asked.
std::string item_text(vdialog *dialog, const char *name, bool expand = false);
bool toggle_on(vdialog *dialog, const char *name);
void set_toggle(vdialog *dialog, const char *name, bool on);

// A group of input items that one -H letter hides.
struct ItemGroup {
    char letter;
    const char *items[5];
};
// Disables and hides the items of the group.
void hide_group(vdialog *dialog, const ItemGroup &group);

// The dialog a command came from: a dialog (a key), or the dialog of an item.
vdialog *sender_dialog(vobject *sender);

// A command of the dialog: its name, its selector, its key (0: none); `name` is interned.
struct CommandName {
    const char *text;
    short selector;
    int key;
    vname name;
};
// The application's command space from the table; every command is enabled but the one whose
// selector is `disabled`.
void create_command_space(CommandName *commands, int count, short disabled,
                          vcommandHandler handler);
// Issues a named command from the dialog whose commands it belongs to: the progress window's
// ("progress_…") from the progress window, the rest from `main`.
int issue_named_command(const char *name, vdialog *main, vdialog *progress);

// The start of a front end up to its dialog: the toolkit's words are separated from the
// program's, which `parse` takes (0: go on); `installed` tells whether `program()` names a
// program of KSMBIN by its bare name; the window system starts with the compiled-in bundle
// `bundle` and the GUI glue, its client events and its preferences. Returns -1 to go on, or the
// exit status.
int start_front_end(int argc, char **argv, const char *own_name, const char *bundle,
                    const std::function<int(int, char **, FILE *)> &parse,
                    const std::function<std::string()> &program, bool *installed);
// Tells the user in a notice, once the event loop runs, that the program is not installed;
// `end` is called when the notice is confirmed.
void tell_not_installed(vdialog *main, const std::string &text, void (*end)());
// The end of a front end once its event loop has returned.
void end_front_end(vdialog *main);

} // namespace front_end_kit
