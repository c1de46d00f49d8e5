// The reader of user-menu description files: lines of at most nine words (a quoted word may hold
// blanks and backslash escapes), MENU ... END blocks for sub-menus, DEFAULT and PIN lines.
#include "usermenu.h"

#include "kestrum/platform/memory.h"
#include "kestrum/util/strings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// Builds a tree of UserMenu records from text. usermenu_read loads the file and passes its text to
// usermenu_read_text, which cuts it into lines and lets read_menu walk them, calling itself for
// each MENU entry. All levels share one Lines cursor, so when a sub-menu returns at its END the
// parent goes on with the line after it. A syntax error travels as an exception, each level
// freeing what it had built, until usermenu_read_text turns it into a null result.
constexpr size_t kLineChars = 299;
// The longest form needs nine: DEFAULT, description, label, command and five arguments. read_menu
// looks no further than w[8].
constexpr int kMaxWords = 9;

struct SyntaxError {
    UserMenuError error;
};

// Splits a line into at most nine words. `last_of_text`: no line end follows the text read (the
// end of the file, or a long line cut): a trailing backslash inside quotes is then fatal.
std::vector<std::string> split_words(const std::string &line, bool last_of_text) {
    std::vector<std::string> words;
    size_t i = 0;
    const size_t n = line.size();
    // Words past the ninth are dropped without an error.
    while (i < n && static_cast<int>(words.size()) < kMaxWords) {
        while (i < n && isspace(static_cast<unsigned char>(line[i])))
            i++;
        if (i >= n)
            break;
        std::string word;
        if (line[i] == '"') {
            i++;
            bool escaped = false;
            while (i < n && line[i] != '"') {
                if (line[i] == '\\') {
                    if (i + 1 >= n) {
                        if (last_of_text)
                            throw SyntaxError{{"Can't have a backslash at the end of a line", ""}};
                        // It escapes the line end, which the word then keeps.
                        escaped = true;
                        word += "\\\n";
                        i++;
                        break;
                    }
                    escaped = true;
                    // Both characters are kept for now, so that an escaped quote does not close
                    // the word; the conversion waits until the whole word is collected.
                    word += line[i];
                    word += line[i + 1];
                    i += 2;
                    continue;
                }
                word += line[i++];
            }
            if (i < n)
                i++; // the closing quote
            if (escaped) {
                // The conversion works in place on a C string, hence the terminated copy. Taking
                // the word back through data() ends it at the first zero byte.
                std::vector<char> buffer(word.begin(), word.end());
                buffer.push_back('\0');
                convert_backquoted_chars(buffer.data());
                word = buffer.data();
            }
        } else {
            while (i < n && !isspace(static_cast<unsigned char>(line[i])))
                word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

struct Lines {
    std::vector<std::string> lines;
    std::vector<bool> last; // the line ends the text without a line end
    size_t at = 0;
};

// For example, 650 characters before a line end give pieces of 299, 299 and 52, and only the third
// has `last` false. An empty line still gives one empty piece; a line end that closes the text
// adds none.
Lines cut_lines(const std::string &text) {
    Lines l;
    size_t i = 0;
    while (i < text.size()) {
        const size_t nl = text.find('\n', i);
        const size_t end = nl == std::string::npos ? text.size() : nl;
        // A longer line continues as the next line.
        for (size_t s = i; s < end || s == i; s += kLineChars) {
            const size_t e = std::min(end, s + kLineChars);
            l.lines.push_back(text.substr(s, e - s));
            l.last.push_back(!(e == end && nl != std::string::npos));
            if (e == end)
                break;
        }
        i = end + 1;
    }
    return l;
}

char *copy(const std::string &s) {
    return strsave(s.c_str());
}

void free_items(std::vector<UserMenuItem> &items) {
    for (auto &item : items) {
        free(item.label);
        free(item.description);
        // The submenu is still null when reading it failed; usermenu_free accepts that.
        if (item.is_submenu)
            usermenu_free(item.submenu);
        else {
            free(item.command);
            for (char *a : item.args)
                free(a);
        }
    }
    items.clear();
}

// Reads entries from lines.at up to an END or the end of the text, so a missing END is accepted.
// The caller owns the result.
UserMenu *read_menu(Lines &lines) {
    auto *menu = static_cast<UserMenu *>(calloc(1, sizeof(UserMenu)));
    menu->default_item = -1;
    std::vector<UserMenuItem> items;
    try {
        while (lines.at < lines.lines.size()) {
            const std::string &line = lines.lines[lines.at];
            const bool last = lines.last[lines.at];
            lines.at++;
            if (!line.empty() && line[0] == '#')
                continue;
            std::vector<std::string> w = split_words(line, last);
            if (w.empty())
                continue;
            if (w[0] == "PIN") {
                menu->pinnable = 1;
                continue;
            }
            const bool is_default = w[0] == "DEFAULT";
            const size_t first = is_default ? 1 : 0;
            auto word = [&](size_t k) { return first + k < w.size() ? w[first + k] : ""; };
            // A DEFAULT line has the description before the label: DEFAULT "Go north" North NOP
            // equals North "Go north" NOP, apart from the default mark. Missing words read as
            // empty strings.
            const std::string label = is_default ? word(1) : word(0);
            const std::string description = is_default ? word(0) : word(1);
            const std::string command = word(2);
            if (label == "END") {
                // PIN counts here only as the third word, as in END Tools PIN.
                if (w.size() > 2 && w[2] == "PIN")
                    menu->pinnable = 1;
                break;
            }
            if (label == "MENU" || label == "DEFAULT" || label == "PIN" || label == "END")
                throw SyntaxError{{"Syntax error:  unexpected string", label}};
            UserMenuItem item{};
            item.label = copy(label);
            item.description = copy(description);
            item.enabled = 1;
            if (command == "END" || command == "DEFAULT" || command == "PIN") {
                // The item is not in `items` yet, so the handler below would not free these two
                // copies.
                free(item.label);
                free(item.description);
                throw SyntaxError{{"parse error in usermenu: didn't expect function ", command}};
            }
            if (command == "MENU") {
                item.is_submenu = 1;
                // Pushed before the sub-menu is read, so that a syntax error inside it still frees
                // this label and description. The nested call has its own vector, so back() stays
                // this item.
                items.push_back(item);
                items.back().submenu = read_menu(lines);
            } else {
                item.action = command == "NOP" ? &usermenu_nop : &usermenu_launch;
                item.command = copy(command);
                for (int k = 0; k < 5; k++)
                    item.args[k] = copy(word(3 + k));
                items.push_back(item);
            }
            // The index is taken after the push, so it is this entry's own, sub-menu or not. With
            // several DEFAULT lines the last one wins.
            if (is_default)
                menu->default_item = static_cast<int>(items.size()) - 1;
        }
    } catch (...) {
        free_items(items);
        free(menu);
        throw;
    }
    // Holds for sub-menus too, and for a text with only comments or PIN lines.
    if (items.empty()) {
        free(menu);
        throw SyntaxError{{"Error in user menu:  menu with no buttons", ""}};
    }
    menu->item_count = static_cast<int>(items.size());
    menu->items = static_cast<UserMenuItem *>(malloc_or_die(items.size() * sizeof(UserMenuItem)));
    // Copies the pointers, not the strings: from here the menu owns them, and the vector goes away
    // without freeing them.
    std::copy(items.begin(), items.end(), menu->items);
    return menu;
}

} // namespace

UserMenu *usermenu_read_text(const std::string &text, UserMenuError *error) {
    Lines lines = cut_lines(text);
    try {
        // Errors other than SyntaxError pass through to the caller, after read_menu has cleaned
        // up.
        return read_menu(lines);
    } catch (const SyntaxError &e) {
        if (error)
            *error = e.error;
        return nullptr;
    }
}

UserMenu *usermenu_read(const char *path, UserMenuError *error) {
    std::ifstream in(path ? path : "", std::ios::binary);
    // A file that cannot be opened, or a null path, gives a menu without items and no error,
    // whereas an empty file that opens is a syntax error.
    if (!in) {
        auto *menu = static_cast<UserMenu *>(calloc(1, sizeof(UserMenu)));
        menu->default_item = -1;
        return menu;
    }
    std::stringstream s;
    s << in.rdbuf();
    return usermenu_read_text(s.str(), error);
}

void usermenu_free(UserMenu *menu) {
    if (!menu)
        return;
    // A copy of the item records lets free_items serve here as well; the strings and sub-menus are
    // freed through it, the array itself below.
    std::vector<UserMenuItem> items(menu->items, menu->items + menu->item_count);
    free_items(items);
    free(menu->items);
    free(menu->title);
    free(menu->second_title);
    free(menu);
}

// Removes every & from the label in place and returns the character after the first one: "Sa&ve"
// becomes "Save" and gives 'v'. Before a blank or the end of the label the result is 0, and later
// marks are dropped without effect.
int usermenu_mnemonic(char *label) {
    if (!label)
        return 0;
    int mnemonic = 0;
    bool seen = false;
    char *out = label;
    for (char *p = label; *p; p++) {
        if (*p == '&') {
            if (!seen) {
                seen = true;
                const unsigned char next = static_cast<unsigned char>(p[1]);
                mnemonic = next && next != ' ' ? next : 0;
            }
            continue;
        }
        *out++ = *p;
    }
    *out = '\0';
    return mnemonic;
}

int usermenu_nop(UserMenu *, int) {
    return 0;
}
