#pragma once
// The recently opened and saved files, most recent first, with their block of numbered entries
// in the File menu and their pairs of keys in the preference store. GUI thread only.

struct FileHistoryEntry {
    char *fspec; // owned
    char *desc;  // owned
    FileHistoryEntry *next;
    FileHistoryEntry *previous;
};

extern FileHistoryEntry *file_history;

// Puts a path just opened or saved at the front (at most "File Hist Max" entries are kept) and
// rebuilds the menu block when the list changed.
void file_history_add(const char *path);
// Rebuilds the File menu's block: numbered entries "n description" that open their file, or the
// disabled "File History" placeholder when there is nothing to show.
void file_history_rebuild_menu();
// A path as the menu shows it: itself up to 30 characters, else its first six characters, "...",
// the separator and its file name (a new text).
char *file_history_description(const char *path);
// "File Hist fspec<n>" and "File Hist desc<n>", in one static buffer that the next call
// overwrites.
const char *file_history_fspec_key(int n);
const char *file_history_desc_key(int n);
void file_history_free(FileHistoryEntry *first);

// The list as the store holds it: pairs from n = 1 while both texts are present and non-empty
// and n is at most `max`. A list this replaces is kept until the menu no longer shows it.
void file_history_load(int max);
// Writes the pairs n = 1 up to `max` while entries remain.
void file_history_save(int max);

// The list operation itself, on any list: true when the list changed. Used by the fuzz target.
bool file_history_insert(FileHistoryEntry **head, const char *path, int max);
