// Name interning: one copy of each name for the life of the process, so names compare by
// pointer. Any thread may intern; the table is locked.
#include "rovuzu/vbase.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace {
struct NameTable {
    std::mutex lock;
    std::unordered_set<std::string> names; // node-based: element addresses never move
};
NameTable &table() {
    static NameTable *t = new NameTable; // never destroyed: names outlive static destructors
    return *t;
}
} // namespace

vname vnameInternGlobalN(const char *text, std::size_t n) {
    if (!text)
        return nullptr;
    NameTable &t = table();
    std::lock_guard<std::mutex> g(t.lock);
    return t.names.emplace(text, n).first->c_str();
}

vname vnameInternGlobal(const char *text) {
    return text ? vnameInternGlobalN(text, std::char_traits<char>::length(text)) : nullptr;
}

vname vnameFind(const char *text) {
    if (!text)
        return nullptr;
    NameTable &t = table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.names.find(text);
    return it == t.names.end() ? nullptr : it->c_str();
}

vname vcharScribe(const char *text) {
    return vnameInternGlobal(text);
}
vname vcharScribeShared(const char *text) {
    return vnameInternGlobal(text);
}

vname vname_Command = vnameInternGlobal("Command");
vname vname_Key = vnameInternGlobal("Key");
vname vname_State = vnameInternGlobal("State");
vname vname_Enabled = vnameInternGlobal("Enabled");
vname vname_Disabled = vnameInternGlobal("Disabled");
vname vname_On = vnameInternGlobal("On");
vname vname_Off = vnameInternGlobal("Off");
vname vname_Preferences = vnameInternGlobal("Preferences");
vname vname_Title = vnameInternGlobal("Title");
vname vname_Rect = vnameInternGlobal("Rect");
vname vname_Class = vnameInternGlobal("Class");
vname vname_Items = vnameInternGlobal("Items");
vname vname_Tag = vnameInternGlobal("Tag");
