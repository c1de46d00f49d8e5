#pragma once
// The items of script dialogs and wizard pages (GUI thread): a copy of the kind's template from
// the dictionary be_input_types, filled from the request, and the answer it gives when its
// dialog is confirmed.

#include "be_requests.h"

#include <memory>
#include <string>
#include <vector>

struct vcontainer;
struct vdialog;
struct vdialogItem;
struct g_chsr_info;
struct g_dlink_chsr_info;

struct BeItem {
    int kind = 0; // the request kind that made it
    int position = 1, justification = 0;
    bool above = false;           // the labels-above form of the template
    vcontainer *item = nullptr;   // the copied template
    vdialogItem *value = nullptr; // the part that holds the value, or the button or picture
    int target = -1;              // the answer's number (-1: no answer)
    std::string jump;             // the GOTO label of a button or yes/no item
    int path_mode = 0;            // 1: chosen paths stored relative where they can be
    g_chsr_info *chooser = nullptr;
    int chooser_type = -1;
    // Choosers that answer what the user chose: whether a choice was made, and what.
    bool chosen = false;
    std::string choice;
    int rgb[3] = {0, 0, 0};
    int initial = -1; // the entry an option menu or toggle group started with
    vdialog *parent = nullptr;
    // A file item's variable, or the dataset (project) variable a band chooser, band menu or
    // grid layer menu reads: a file chosen into that variable rebuilds the menus.
    std::string source;
    bool reset = false; // a menu rebuilt by a file choice: its variable reads 0 until chosen
    std::string title;  // a band chooser's title, and its dataset's name
    std::string dataset;
    int options[2] = {0, 0};
    g_dlink_chsr_info *link = nullptr;
    BeItem();
    ~BeItem();
    BeItem(const BeItem &) = delete;
    BeItem &operator=(const BeItem &) = delete;
};

// Where a hardcopy control file chosen in a script's hardcopy item goes: the page set-up's
// hardcopy handling, which the main program installs (chooser data, file name, chooser data).
extern int (*be_hardcopy_file_taken)(void *, const char *, void *);

// A copy of a template of be_input_types (loaded on first use); null, after the warning "Could
// not load be resource", when it cannot be had.
vcontainer *be_item_template(const char *name);
// The item of a request, its chooser's parent window given; null when it could not be made.
std::unique_ptr<BeItem> be_item_make(const BeGuiRequest &request, vdialog *parent);
// Appends the item's answer (text, number, yes/no, file and directory items).
void be_item_answer(const BeItem *item, std::vector<BeAnswer> &answers);
// Types an answer into the item as the user would ("on"/"off" for a toggle).
bool be_item_set(BeItem *item, const char *text);
// A path chosen in a file or directory item (or a value in a link item), as its chooser tells
// it; a chosen file rebuilds the band and grid layer menus of the same dialog and of the current
// wizard that read its variable. A band chooser item takes the text as its choice.
void be_item_choose(BeItem *item, const char *path);
// What an option menu or toggle group item shows: "<selected entry from 1> <menu title>:" and
// its entries separated by "|"; a text part's text for the other items.
std::string be_item_entries(const BeItem *item);
// Frees what the item holds besides its toolkit items (its chooser).
void be_item_free(BeItem *item);
