// Display names of the configuration file (block DisplayDef): the control display, the primary
// image display and the secondary image displays, which travel as one comma-separated text.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/records/display.h"

#include <string>
#include <vector>

using namespace kestrum::records;

namespace {

// Converts the DisplayDef record to and from block text and can also fill one with default names.
// Two members are single strings, but the secondary displays are a null-terminated array in the
// record and one comma-separated text in the file. The reader therefore collects that text in a
// temporary DisplayDefRead, and eg_displaydef splits it once the whole block has been read without
// error. The writer joins the array again.
enum { DISPLAYDEF_CONTROL = 1, DISPLAYDEF_PRIMARY = 2, DISPLAYDEF_SECONDARY = 3 };

const KssMember displaydef_table[] = {
    {DISPLAYDEF_CONTROL, "ControlDisplay", VTYPE_STRING, nullptr},
    {DISPLAYDEF_PRIMARY, "PrimaryImageDisplay", VTYPE_STRING, nullptr},
    {DISPLAYDEF_SECONDARY, "SecondaryImageDisplays", VTYPE_STRING, nullptr},
    {0, nullptr, VTYPE_NONE, nullptr},
};

// The record being read; the secondary displays' text waits for the end of the block.
struct DisplayDefRead {
    DisplayDef *def;
    char *secondary = nullptr;
};

void read_displaydef_member(void *record, KssMemberValue *v) {
    auto *r = static_cast<DisplayDefRead *>(record);
    switch (v->code) {
    case DISPLAYDEF_CONTROL:
        take_string(&r->def->ControlDisplay, v->v.s);
        break;
    case DISPLAYDEF_PRIMARY:
        take_string(&r->def->PrimaryImageDisplay, v->v.s);
        break;
    case DISPLAYDEF_SECONDARY:
        take_string(&r->secondary, v->v.s);
        break;
    default:
        free_member_value(v);
        break;
    }
}

// Frees the entries up to the null that ends the array, then the array itself. A null array skips
// the loop.
void free_text_array(char **array) {
    for (char **p = array; p != nullptr && *p != nullptr; ++p)
        safe_free(*p);
    safe_free(array);
}

// The pieces between commas, empty ones dropped, as a null-terminated array.
char **split_displays(const char *text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const char *p = text;; ++p) {
        // The end of the text is treated like a comma, so the last piece is stored too before the
        // loop stops. "a,,b" gives "a" and "b"; blanks around a name are kept. The text must not
        // be null.
        if (*p == ',' || *p == '\0') {
            if (!piece.empty())
                pieces.push_back(piece);
            piece.clear();
            if (*p == '\0')
                break;
        } else {
            piece.push_back(*p);
        }
    }
    // The extra slot is the terminator. No line here writes it, so it relies on alloc_array
    // returning zeroed elements.
    char **array = alloc_array<char *>(pieces.size() + 1);
    for (size_t i = 0; i < pieces.size(); ++i)
        array[i] = strsave(pieces[i].c_str());
    return array;
}

void write_displaydef_members(const void *record) {
    const auto *d = static_cast<const DisplayDef *>(record);
    ep_line(&d->ControlDisplay, DISPLAYDEF_CONTROL, displaydef_table);
    ep_line(&d->PrimaryImageDisplay, DISPLAYDEF_PRIMARY, displaydef_table);
    // Joined without a length limit, so that no display name is cut off.
    std::string joined;
    // A name that itself contains a comma would come back as two displays, since split_displays
    // cuts at every comma.
    for (char **p = d->SecondaryImageDisplays; p != nullptr && *p != nullptr; ++p) {
        if (!joined.empty())
            joined += ',';
        joined += *p;
    }
    // Points into joined, which must stay alive and unchanged until ep_line is done.
    const char *text = joined.c_str();
    ep_line(&text, DISPLAYDEF_SECONDARY, displaydef_table);
}

} // namespace

extern "C" {

int ea_displaydef(DisplayDef **def) {
    *def = alloc_record<DisplayDef>();
    return 0;
}

int ef_displaydef(DisplayDef *def) {
    if (def == nullptr)
        return 0;
    safe_free(def->ControlDisplay);
    safe_free(def->PrimaryImageDisplay);
    free_text_array(def->SecondaryImageDisplays);
    safe_free(def);
    return 0;
}

int eg_displaydef(DisplayDef **def, const char *path) {
    // Held until the function returns, so it covers the read and the splitting.
    HeaderLock lock;
    ea_displaydef(def);
    DisplayDefRead read{*def};
    int result = eg_general(&read, path, "DisplayDef", displaydef_table, read_displaydef_member);
    // After a failed read the collected text is not split, but *def remains allocated and the
    // caller has to free it.
    if (result == 0 && read.secondary != nullptr) {
        free_text_array((*def)->SecondaryImageDisplays);
        (*def)->SecondaryImageDisplays = split_displays(read.secondary);
    }
    safe_free(read.secondary);
    return result;
}

int ep_displaydef(DisplayDef *def, const char *path) {
    return ep_general(def, path, "DisplayDef", write_displaydef_members);
}

int df_displaydef(DisplayDef **def) {
    ea_displaydef(def);
    DisplayDef *d = *def;
    d->ControlDisplay = strsave("unix:0.0");
    d->PrimaryImageDisplay = strsave("unix:0.0");
    // Two slots for one name: the second stays unset here and must be null to end the array.
    d->SecondaryImageDisplays = alloc_array<char *>(2);
    d->SecondaryImageDisplays[0] = strsave("unix:0.1");
    return 0;
}

} // extern "C"
