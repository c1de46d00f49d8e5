// The script editor's saving and closing.
#include "be_gui_editor.h"
#include "be_gui_text.h"

#include "kestrum/platform/files.h"

#include <memory>

namespace {

std::string quoted(const char *format, const std::string &name) {
    std::string out;
    for (const char *p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += name;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

bool write_text(const std::string &name, const std::string &text, const BeEditorPrompts &prompts) {
    const std::string warning = be_save_text(name.c_str(), text.c_str());
    if (warning.empty())
        return true;
    if (prompts.warn)
        prompts.warn(warning);
    return false;
}

} // namespace

void be_editor_save_to(const std::string &name, const std::string &text,
                       const BeEditorPrompts &prompts, std::function<void(bool saved)> done) {
    auto finish = [done](bool saved) {
        if (done)
            done(saved);
    };
    if (!fileexists(name.c_str())) {
        finish(write_text(name, text, prompts));
        return;
    }
    if (!canwrite(name.c_str())) {
        if (prompts.warn)
            prompts.warn(quoted("You do not have write permissions for \"%s\"/n", name));
        finish(false);
        return;
    }
    if (!prompts.ask) {
        finish(false);
        return;
    }
    prompts.ask(quoted("The file \"%s\" exists.  Do you wish to overwrite?\n", name),
                [name, text, prompts, finish](bool yes) {
                    finish(yes && write_text(name, text, prompts));
                });
}

void be_editor_close(bool modified, const std::string &name, const std::string &text,
                     const BeEditorPrompts &prompts, std::function<void()> closed) {
    auto finish = [closed] {
        if (closed)
            closed();
    };
    if (!modified || !prompts.ask) {
        finish();
        return;
    }
    prompts.ask(
        quoted("The file \"%s\" has been modified.  Do you wish to save before exiting?\n", name),
        [name, text, prompts, finish](bool yes) {
            if (!yes) {
                finish();
                return;
            }
            // A save that did not happen keeps the editor open with its text.
            be_editor_save_to(name, text, prompts, [finish](bool saved) {
                if (saved)
                    finish();
            });
        });
}
