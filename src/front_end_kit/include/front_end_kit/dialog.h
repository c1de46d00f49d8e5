#pragma once
// What the front ends do alike with their main dialogs: items by name, the groups that -H hides,
// the command space of the dialog's buttons and keys. GUI thread only.
#include "rovuzu/rovuzu.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct g_chsr_info;
struct g_arc_chsr_info;

namespace front_end_kit {

class ChildRun;

vdialogItem *item(vdialog *dialog, const char *name);
vtextitem *text_item(vdialog *dialog, const char *name);
// The text of an item, stripped; with environment variables expanded when asked.
std::string item_text(vdialog *dialog, const char *name, bool expand = false);
bool toggle_on(vdialog *dialog, const char *name);
void set_toggle(vdialog *dialog, const char *name, bool on);

// The items of one dialog by name (the functions above on the dialog).
struct Items {
    vdialog *dialog = nullptr;
    vdialogItem *item(const char *name) const { return front_end_kit::item(dialog, name); }
    vtextitem *text(const char *name) const { return text_item(dialog, name); }
    std::string text_of(const char *name, bool expand = false) const {
        return item_text(dialog, name, expand);
    }
    bool toggle_on(const char *name) const { return front_end_kit::toggle_on(dialog, name); }
    void set_toggle(const char *name, bool on) const {
        front_end_kit::set_toggle(dialog, name, on);
    }
};

// A group of input items that one -H letter hides.
struct ItemGroup {
    char letter;
    const char *items[5];
};
// The groups both front ends have: the line, cell and band ranges and the table-of-contents toggle.
inline constexpr ItemGroup kLineGroup{
    'L', {"line_range_text", "line_range_label", "line_range_optional"}};
inline constexpr ItemGroup kCellGroup{
    'C', {"cell_range_text", "cell_range_label", "cell_range_optional"}};
inline constexpr ItemGroup kBandGroup{
    'B', {"band_range_text", "band_range_label", "band_range_optional"}};
inline constexpr ItemGroup kTocGroup{'T', {"table_of_contents_toggle"}};

// Disables and hides the items of the group.
void hide_group(vdialog *dialog, const ItemGroup &group);

// What both front ends keep of their windows and of the last start.
struct WindowState {
    bool installed = true; // the program is one of KSMBIN
    vdialog *main = nullptr;
    vdialog *progress = nullptr;
    g_chsr_info *output_chooser = nullptr;
    g_arc_chsr_info *arc_chooser = nullptr;
    std::string output_path;
    bool overwrite = false; // the user agreed to overwrite the output; used by one start
    std::vector<std::string> arguments; // of the last start
};

// The main dialog made ready to open: its title and close hook, the run's progress window
// (create_progress), the groups that `hidden` names hidden, the table-of-contents toggle off and
// the verbose toggle as -v says.
void prepare_main_dialog(WindowState *state, const std::string &title, vbool (*closed)(vwindow *),
                         const char *progress_title, const ItemGroup *groups, int group_count,
                         const std::string &hidden, bool verbose);

// Disables and hides the groups whose letters are in `hidden`.
void hide_groups(vdialog *dialog, const ItemGroup *groups, int count, const std::string &hidden);

// A chooser's answer: the chosen name into the std::string that the chooser's client data is.
int path_chosen(g_chsr_info *chooser, const char *name, void *path, int);

// The progress window under the main dialog, its close command enabled and its stop command
// disabled.
vdialog *create_progress(vdialog *main, const char *title);
// The progress window's Stop: "Aborting..." said, the run stopped.
void stop_pressed(vdialog *progress, ChildRun &run);
// An output that exists, for a run that is not a table of contents and that the user has not yet
// agreed to overwrite: the question put (and `answer` called with the reply); true when asked.
bool ask_overwrite(vdialog *main, const std::string &output, bool table_of_contents, bool agreed,
                   ChildRun &run, void (*answer)(int yes, void *));

// A command of the dialog: its name, its selector, its key (0: none); `name` is interned.
struct CommandName {
    const char *text;
    short selector;
    int key;
    vname name;
};
// The selectors of the commands both front ends have; a front end's own begin at kOwnCommand.
// A front end's command table takes them with the table's type from front_end_kit::commands.
inline namespace commands {
enum CommonCommand : short { kQuit = 1, kGo, kStop, kToggle, kStatus, kClose, kHelp, kOwnCommand };
}
// What the common commands do in one front end.
struct CommandActions {
    void (*quit)();
    void (*go)();
    vdialog *progress;
    ChildRun &run;
    const char *help_topic;
};
// Carries out a common command (a toggle does nothing of its own); false for another selector.
bool common_command(short selector, vobject *sender, const CommandActions &actions);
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
// The main dialog of the bundle by name, or null after "Resource file with name <own_name>.vr is
// missing".
vdialog *load_main_dialog(const char *name, const std::string &own_name);
// Tells the user in a notice, once the event loop runs, that the program is not installed;
// `end` is called when the notice is confirmed.
void tell_not_installed(vdialog *main, const std::string &text, void (*end)());
// The end of a front end once its event loop has returned: the run stopped, the dialog closed.
void end_front_end(vdialog *main, ChildRun &run);

} // namespace front_end_kit
