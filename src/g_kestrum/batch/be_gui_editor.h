#pragma once
// The script editor's saving and closing: the overwrite, permission and unsaved-changes prompts.
// The questions and warnings go through the window's own notices, so that the rules run without
// a display as well.

#include <functional>
#include <string>

struct BeEditorPrompts {
    // Asks a yes/no question; the answer comes later (true: yes).
    std::function<void(const std::string &question, std::function<void(bool)> answer)> ask;
    std::function<void(const std::string &warning)> warn;
};

// Saves the text to the file: a file that exists and cannot be written gets the permission
// warning; one that exists is overwritten only when the user says yes. `done` learns whether the
// text was written.
void be_editor_save_to(const std::string &name, const std::string &text,
                       const BeEditorPrompts &prompts, std::function<void(bool saved)> done);

// Closing the editor: with unsaved changes asks whether to save first and saves on yes (with the
// checks of be_editor_save_to); then `closed` is called, unless a save that was asked for did
// not happen, which keeps the editor and its text.
void be_editor_close(bool modified, const std::string &name, const std::string &text,
                     const BeEditorPrompts &prompts, std::function<void()> closed);
