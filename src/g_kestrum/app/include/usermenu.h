#pragma once
// User-menu description files: the line format of the menu files and toolbar files, read into a
// menu tree. The reader touches no window, so that it can run anywhere.
#include <string>

struct UserMenu;

// The action of an item: the default starts the item's command as a program.
using usermenu_action = int (*)(UserMenu *menu, int index);

struct UserMenuItem {
    char *label;
    char *description;
    int is_submenu;
    int enabled;
    usermenu_action action;
    UserMenu *submenu; // for a sub-menu
    char *command;     // otherwise
    char *args[5];
};

struct UserMenu {
    char *title;
    char *second_title;
    UserMenuItem *items;
    int item_count;
    int default_item;
    int pinnable;
};

// A fatal error of a menu file: the message and the offending word (printed as "%s %s\n").
struct UserMenuError {
    std::string message;
    std::string word;
};

// Reads one file: a file that cannot be opened gives an empty menu. On a syntax error the result
// is null and *error says why.
UserMenu *usermenu_read(const char *path, UserMenuError *error);
// The same from text in memory (the file's contents).
UserMenu *usermenu_read_text(const std::string &text, UserMenuError *error);
void usermenu_free(UserMenu *menu);
// The character after the first "&" (0 when there is none or a blank follows it); every "&"
// is removed from the label in place.
int usermenu_mnemonic(char *label);
// The default action: starts the item's command word as a program of KSMBIN; a quoted command
// word of several words starts its first word with the others as its arguments. Starting programs
// is the shell's (usermenu_launch.cpp, with the two functions below); the reader only names it.
int usermenu_launch(UserMenu *menu, int index);
int usermenu_nop(UserMenu *menu, int index);
// Starts a program given by a bare name of an executable in KSMBIN, by argument vector, without
// waiting for it: 0, or 1 with the reason in msg.
int usermenu_start_program(const char *name, char *msg, int msglen);
// A command line split into words (blanks separate them, quotes keep blanks, "$NAME" words are
// expanded; no shell runs, so &, ;, <, > and | outside quotes refuse it), its first word a bare
// name of KSMBIN: 0, or 1 with the reason.
int usermenu_start_command(const char *line, char *msg, int msglen);
// The same with an argument vector (argv[0] the program's bare name, null-ended).
int start_installed_program(char *const argv[], char *msg, int msglen);
