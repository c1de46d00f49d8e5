// The file chooser information record: creation by type, the caller's name item and button,
// filters, the dataset name, and the resolution of a name typed into the name item.
#include "chsr_internal.h"
#include "kestrum/platform/generic_file.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/util/strings.h"
#include "ksmguig/dialog_utils.h"
#include "ksmguig/notices.h"

#include <cstring>
#include <set>
#include <strings.h>
#include <unistd.h>

namespace {

// A title that starts with one of these marks sets a flag on the record and loses the mark:
// "$$BATCH::Open" is stored as "Open" with batch set to 1. g_chsr_create_info tests them in this
// order and strips at most one.
constexpr const char *kBatchPrefix = "$$BATCH::";
constexpr const char *kExtractorPrefix = "$$PTEXTRACT::";

// Records that exist: an item whose record was freed finds none here.
std::set<g_chsr_info *> g_records;

// The item's data pointer is only looked up in g_records, not followed, until it is known to
// belong to a live record. The callbacks below must therefore get their record through here.
g_chsr_info *record_of(vdialogItem *item) {
    auto *record = static_cast<g_chsr_info *>(vdialogItemGetData(item));
    return record && g_records.count(record) ? record : nullptr;
}

// The null test matters: without it a null record would count as served whenever chsr_served() is
// null too.
bool served(const g_chsr_info *record) {
    return record && ksmguig::chsr_served() == record;
}

// Falls back to "." when getcwd fails, which includes a path too long for the buffer; names joined
// to it are then relative.
std::string working_directory() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : ".";
}

std::string join(const std::string &dir, const std::string &name) {
    char *joined = nullptr;
    KSM_concat_filepath(&joined, dir.c_str(), name.c_str());
    std::string s = joined ? joined : dir + "/" + name;
    safe_free(joined);
    return s;
}

// Splits on ";" and drops empty parts, so "a;;b;" gives "a" and "b". A null list gives no parts.
std::vector<std::string> split_list(const char *list) {
    std::vector<std::string> out;
    std::string s = list ? list : "";
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = s.find(';', start);
        if (end == std::string::npos)
            end = s.size();
        if (end > start)
            out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

void show_name(g_chsr_info *record) {
    g_position_text(record->name_item, record->file_name ? record->file_name : "");
}

// What a typed name stands for, or false (after the warning) when it cannot be found.
bool resolve_typed(g_chsr_info *record, const std::string &text, std::string *path) {
    if (KSM_path_is_abs(text.c_str())) {
        *path = text;
        return true;
    }
    // Only a single leading dot counts here: with "/data" as working directory, "./a.kss" is
    // joined from "a.kss", while "../a.kss" goes on to the tests below. Like an absolute path, the
    // result is not checked for existence.
    if (text.size() >= 2 && text[0] == '.' && (text[1] == '/' || text[1] == '\\')) {
        *path = join(working_directory(), text.substr(2));
        return true;
    }
    // With no directories to search, the name is taken relative to the working directory, without
    // completion or an existence check.
    if (!record->start_directories) {
        *path = join(working_directory(), text);
        return true;
    }
    // Tape devices are the core library's business: taken as they stand.
    if (strncasecmp(text.c_str(), "tape", 4) == 0) {
        *path = text;
        return true;
    }
    // The first directory in list order that holds the completed name wins. Completion runs on the
    // joined path because in open mode chsr_complete itself looks for existing files.
    for (const std::string &dir : split_list(record->start_directories)) {
        std::string candidate = ksmguig::chsr_complete(record, join(dir, text).c_str());
        if (access(candidate.c_str(), F_OK) == 0) {
            *path = candidate;
            return true;
        }
    }
    std::string here = ksmguig::chsr_complete(record, join(working_directory(), text).c_str());
    int mode = 0;
    if (ksm_generic_filemode(here.c_str(), &mode) == 0) {
        *path = here;
        return true;
    }
    // No such file was found, but a name with a directory part is still accepted if that directory
    // exists under a start directory. "out/new" resolves to "/data/out/new" when "/data/out"
    // exists, and no extension is added.
    char *dir = KSM_get_dirname(text.c_str());
    std::string dirpart = dir ? dir : "";
    safe_free(dir);
    bool current = dirpart.empty() || dirpart == "." || dirpart == "./" || dirpart == ".\\";
    if (!current) {
        for (const std::string &start : split_list(record->start_directories))
            if (access(join(start, dirpart).c_str(), F_OK) == 0) {
                *path = join(start, text);
                return true;
            }
    }
    // When a directory part was typed, that part is what could not be found, so the warning names
    // it and not the whole text.
    std::string shown = current ? text : dirpart;
    g_pop_warning(ksmguig::chsr_dialog(), "Could not find:\n%s in following directories: %s",
                  shown.c_str(), record->start_directories);
    // Puts the record's stored name back in place of the rejected text.
    show_name(record);
    return false;
}

// The caller's name item: a name typed there is resolved and accepted as if chosen.
void name_item_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyCOMMIT)
        return;
    g_chsr_info *record = record_of(item);
    // A commit also counts for nothing unless the item's own dialog holds the focus.
    if (!record || vwindowGetFocusWindow() != vdialogItemGetDialog(item))
        return;
    auto *text_item = static_cast<vtextitem *>(item);
    std::string text = vtextitemGetText(text_item);
    // Clearing the field clears the stored name, without going through the accept functions.
    if (text.empty()) {
        if (record->file_name) {
            safe_free(record->file_name);
            record->file_name = nullptr;
        }
        return;
    }
    // Expansion comes before the URL and path tests, so that a name starting with a variable is
    // judged by its expanded form.
    char *expanded = KSS_expand_env_vars(text.c_str());
    text = expanded ? expanded : text;
    safe_free(expanded);
    if (KSM_path_is_url(text.c_str())) {
        if (!ksmguig::chsr_accept_url(record, text.c_str(), 0))
            show_name(record);
        return;
    }
    // The separators are converted in place, which needs a writable, null-terminated copy. This
    // follows the URL test so that a URL keeps its slashes.
    std::vector<char> native(text.begin(), text.end());
    native.push_back('\0');
    KSM_convert_to_native_sep(native.data());
    std::string path;
    if (!resolve_typed(record, native.data(), &path))
        return;
    if (!ksmguig::chsr_accept_file(record, path.c_str(), 0))
        show_name(record);
}

void button_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyACTIVATE)
        return;
    g_chsr_info *record = record_of(item);
    if (!record)
        return;
    // The dialog is fetched before the chooser opens and the record is not touched afterwards, so
    // the unblocking does not depend on the record.
    vdialog *d = vdialogItemGetDialog(item);
    if (d)
        vwindowBlock(d);
    g_chsr_open(record);
    if (d)
        vwindowUnblock(d);
}

} // namespace

g_chsr_info *g_chsr_create_info(int type, const char *title, const char *file_name,
                                g_chsr_notify notify, void *client_data) {
    if (!notify)
        return nullptr;
    auto *record = static_cast<g_chsr_info *>(malloc_or_die(sizeof(g_chsr_info)));
    // The zeroing is relied on: setup may fail early, and g_chsr_free_info then frees every
    // pointer field, set or not.
    std::memset(record, 0, sizeof *record);
    record->type = type;
    record->notify = notify;
    record->client_data = client_data;
    // Registration must come before the type setup, since g_chsr_free_info ignores a record that
    // is not in g_records and the failure path would leak it.
    g_records.insert(record);
    if (title && std::strncmp(title, kBatchPrefix, std::strlen(kBatchPrefix)) == 0) {
        record->title = strsave(title + std::strlen(kBatchPrefix));
        record->batch = 1;
    } else if (title && std::strncmp(title, kExtractorPrefix, std::strlen(kExtractorPrefix)) == 0) {
        record->title = strsave(title + std::strlen(kExtractorPrefix));
        record->point_extractor = 1;
    } else if (title) {
        record->title = strsave(title);
    }
    // A relative name is dropped silently and the record starts without one.
    if (file_name && KSM_path_is_abs(file_name))
        record->file_name = strsave(file_name);
    if (!ksmguig::chsr_type_setup(record)) {
        g_pop_warning(nullptr, "Unrecognized chooser type");
        g_chsr_free_info(record);
        return nullptr;
    }
    ksmguig::chsr_type_further_filters(record);
    ksmguig::chsr_apply_remembered_filter(record);
    return record;
}

void g_chsr_set_gui(g_chsr_info *record, vtextitem *name_item, vbutton *button) {
    if (!record)
        return;
    if (button) {
        // The record is attached before the callback, which finds it through the item's data.
        vdialogItemSetData(button, record);
        vdialogItemSetNotify(button, &button_notify);
    }
    if (name_item) {
        vdialogItemSetData(name_item, record);
        record->name_item = name_item;
        show_name(record);
        vdialogItemSetNotify(name_item, &name_item_notify);
    }
}

void g_chsr_set_cancel(g_chsr_info *record, g_chsr_notify cancel_notify) {
    if (record && cancel_notify)
        record->cancel_notify = cancel_notify;
}

void g_chsr_reset_chsr_notify_function(g_chsr_info *record, g_chsr_notify notify) {
    if (record)
        record->notify = notify;
}

void g_chsr_set_ignore_name_clash(g_chsr_info *record, int flag) {
    if (record)
        record->ignore_name_clash = flag != 0;
}

void g_chsr_set_modal(g_chsr_info *record, int flag) {
    if (record)
        record->modal = flag != 0;
}

void g_chsr_add_buttons(g_chsr_info *record) {
    if (!record)
        return;
    // The flag is kept on the record; the layout is redone at once only if the dialog is serving
    // this record.
    record->extra_buttons = 1;
    if (served(record))
        ksmguig::chsr_layout_buttons();
}

void g_chsr_set_parent(g_chsr_info *record, vwindow *parent) {
    if (!record)
        return;
    record->parent = parent;
    if (served(record) && ksmguig::chsr_dialog())
        vwindowSetLeader(ksmguig::chsr_dialog(), parent);
}

// The string belongs to the record and is good only until the name is replaced or the record is
// freed.
const char *g_chsr_get_fn(const g_chsr_info *record) {
    return record ? record->file_name : nullptr;
}

void g_chsr_set_fn(g_chsr_info *record, const char *name) {
    // A relative name leaves the old one in place, whereas null or an empty name clears it.
    if (!record || (name && *name && !KSM_path_is_abs(name)))
        return;
    safe_free(record->file_name);
    record->file_name = name && *name ? strsave(name) : nullptr;
    show_name(record);
    if (served(record) && record->file_name)
        ksmguig::chsr_point_at(record->file_name, nullptr);
}

void g_chsr_set_current_extent(g_chsr_info *record, const char *extension,
                               const char *description) {
    if (!record)
        return;
    // The closing null ends the argument pairs. If the extension is null or empty, reading stops
    // there and no entry is added for it.
    g_chsr_add_extents(record, extension, description, nullptr);
    const char *one[] = {extension ? extension : "", nullptr};
    ksmguig::chsr_set_current(record, one, description);
    ksmguig::chsr_remember_filter(record);
    // A chooser already on screen for this record is opened again after the filter has changed.
    if (served(record) && ksmguig::chsr_is_shown())
        g_chsr_open(record);
}

const char *g_chsr_get_ext(const g_chsr_info *record) {
    return record && record->current_extensions ? record->current_extensions[0] : nullptr;
}

const char *g_chsr_get_ext_description(const g_chsr_info *record) {
    return record ? record->current_description : nullptr;
}

void g_chsr_set_dshdr(g_chsr_info *record, const char *dataset_name) {
    if (!record)
        return;
    safe_free(record->dataset_name);
    record->dataset_name = dataset_name ? strsave(dataset_name) : nullptr;
    // An open information window is told of the new name, including a null one.
    if (ksmguig::chsr_header_tools().show_info_is_open())
        ksmguig::chsr_header_tools().show_info_from_name(record->dataset_name, 1);
}

const char *g_chsr_get_dshdr(const g_chsr_info *record) {
    return record ? record->dataset_name : nullptr;
}

// Gives 1 only if the name field resolves to exactly the stored dataset name, compared with case.
int g_chsr_dshdr_is_set(g_chsr_info *record) {
    std::string path;
    if (!record || !record->dataset_name || !ksmguig::chsr_resolve_name_field(true, &path))
        return 0;
    return path == record->dataset_name ? 1 : 0;
}

void g_chsr_free_info(g_chsr_info *record) {
    // The erase is also the test for a live record, so a second call with the same pointer returns
    // without reading it.
    if (!record || !g_records.erase(record))
        return;
    // The dialog lets go of the record while its fields are still intact.
    if (served(record))
        ksmguig::chsr_forget_served(record);
    safe_free(record->title);
    safe_free(record->file_name);
    safe_free(record->start_directories);
    safe_free(record->dataset_name);
    ksmguig::chsr_free_filters(record);
    safe_free(record);
}
