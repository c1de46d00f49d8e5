// The comment editor: one dialog per process showing the comment of one block-format file. A
// change is never dropped silently: moving to another file, Cancel and closing the window ask
// first, and a write that fails keeps the change and says so.
#include "ksmguig/comment_edit.h"
#include "ksmguig/chsr.h"
#include "ksmguig/icons.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/vcomm.h"

#include "kestrum/platform/error.h"
#include "kestrum/platform/memory.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/digitizer.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/formula.h"
#include "kestrum/records/hardcopy.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/legendrule.h"
#include "kestrum/records/lut.h"

#include <cstring>
#include <string>

int (*notify_dests_of_comments_proc)(int kind, const char *path, const char *comment) = nullptr;

namespace {

// How one kind of file is read, written, freed and where its comment lives.
struct KindOps {
    int (*read)(void **record, const char *path);
    int (*write)(void *record, const char *path);
    void (*release)(void *record);
    char **(*comment)(void *record);
    bool is_header; // read failures name the library's error text
};

template <class T, int (*Read)(T **, const char *), int (*Write)(T *, const char *),
          int (*Free)(T *)>
KindOps ops_of(bool is_header = false) {
    return {[](void **r, const char *p) {
                T *t = nullptr;
                int e = Read(&t, p);
                *r = t;
                return e;
            },
            [](void *r, const char *p) { return Write(static_cast<T *>(r), p); },
            [](void *r) { Free(static_cast<T *>(r)); },
            [](void *r) { return &static_cast<T *>(r)->Comments; }, is_header};
}

// The kind of file a chooser type stands for (types 10 and 11 by the name), 0 when not handled.
int kind_of(int type, const char *path) {
    if (type == 10 || type == 11) {
        size_t n = path ? std::strlen(path) : 0;
        bool alg = n > 4 && KSS_strcasecmp(path + n - 4, ".alg") == 0;
        return alg ? 2 : 12;
    }
    switch (type) {
    case 2:
    case 3:
        return 2;
    case 4:
    case 5:
        return 4;
    case 6:
    case 7:
        return 6;
    case 8:
    case 9:
        return 8;
    case 12:
    case 13:
    case 14:
    case 15:
        return 12;
    case 16:
    case 17:
        return 16;
    case 26:
    case 27:
        return 26;
    case 30:
    case 31:
        return 30;
    case 32:
    case 33:
        return 32;
    case 34:
    case 35:
        return 34;
    default:
        return 0;
    }
}

const KindOps *ops_for(int kind) {
    static const KindOps alg = ops_of<Algorithm, eg_algorithm, ep_algorithm, ef_algorithm>();
    static const KindOps formula = ops_of<Formula, eg_formula, ep_formula, ef_formula>();
    static const KindOps kernel = ops_of<Kernel, eg_kernel, ep_kernel, ef_kernel>();
    static const KindOps lut = ops_of<LookUpTable, eg_lut, ep_lut, ef_lut>();
    static const KindOps dshdr = ops_of<DatasetHeader, eg_dshdr, ep_dshdr, ef_dshdr>(true);
    static const KindOps hardcopy =
        ops_of<Hardcopyinfo, eg_hardcopyinfo, ep_hardcopyinfo, ef_hardcopyinfo>();
    static const KindOps legend = ops_of<LegendRule, eg_legendrule, ep_legendrule, ef_legendrule>();
    static const KindOps digtype =
        ops_of<DigTypeInfo, eg_digtypeinfo, ep_digtypeinfo, ef_digtypeinfo>();
    static const KindOps digconfig =
        ops_of<DigConfigInfo, eg_digconfiginfo, ep_digconfiginfo, ef_digconfiginfo>();
    static const KindOps digsession =
        ops_of<DigSessionInfo, eg_digsessioninfo, ep_digsessioninfo, ef_digsessioninfo>();
    switch (kind) {
    case 2:
        return &alg;
    case 4:
        return &formula;
    case 6:
        return &kernel;
    case 8:
        return &lut;
    case 12:
        return &dshdr;
    case 16:
        return &hardcopy;
    case 26:
        return &legend;
    case 30:
        return &digtype;
    case 32:
        return &digconfig;
    case 34:
        return &digsession;
    default:
        return nullptr;
    }
}

// One file as read: its path, kind and record.
struct Doc {
    std::string path;
    int kind = 0;
    void *record = nullptr;
};

void release(Doc *doc) {
    if (const KindOps *ops = ops_for(doc->kind); ops && doc->record)
        ops->release(doc->record);
    doc->record = nullptr;
}

struct Editor {
    vdialog *dialog = nullptr;
    vtextitem *comments = nullptr;
    vdialogItem *ok = nullptr, *cancel = nullptr, *save = nullptr;
    bool editing = false; // a file is being edited (its record is held)
    Doc doc;
    bool changed = false;
    std::string shown; // the text shown when the file was opened
} e;

std::string text_now() {
    const char *t = e.comments ? vtextitemGetText(e.comments) : nullptr;
    return t ? t : "";
}

// Marks the edit changed when the text differs from what was shown (never clears it).
void note_change() {
    if (e.editing && text_now() != e.shown)
        e.changed = true;
}

// Writes a comment into a file as read; false (with a notice) when nothing or not all was written.
bool write_comment(Doc *doc, const std::string &text) {
    const KindOps *ops = ops_for(doc->kind);
    if (!ops || !doc->record) {
        g_pop_warning(nullptr, "Unable to write comment");
        return false;
    }
    char **slot = ops->comment(doc->record);
    safe_free(*slot);
    *slot = strsave(text.c_str());
    if (ops->write(doc->record, doc->path.c_str()) != 0) {
        const char *why = KSS_error_text();
        g_pop_warning(e.dialog, "Cannot write comment - %s", why && *why ? why : doc->path.c_str());
        return false;
    }
    if (doc->kind == 2 && notify_dests_of_comments_proc)
        notify_dests_of_comments_proc(2, doc->path.c_str(), text.c_str());
    return true;
}

// Writes the text of "comments" into the file being edited; clears the change when it is written.
bool write_current() {
    if (!e.editing)
        return false;
    std::string text = text_now();
    if (!write_comment(&e.doc, text))
        return false;
    e.shown = text;
    e.changed = false;
    return true;
}

void close_editor() {
    if (!e.editing) {
        if (e.dialog)
            vdialogClose(e.dialog);
        return;
    }
    release(&e.doc);
    e.doc = Doc{};
    e.editing = false;
    e.changed = false;
    if (e.dialog)
        vdialogClose(e.dialog);
}

void save_answer(int choice) {
    if (choice == 0) { // Save
        if (write_current())
            close_editor();
    } else if (choice == 1) { // Discard
        close_editor();
    }
}

void ask_save() {
    g_save_before_exit(e.dialog, nullptr, &save_answer);
}

void button_notify(vdialogItem *item, vevent *, int code) {
    if (code != vnotifyACTIVATE)
        return;
    note_change();
    if (item == e.ok) {
        if (!e.changed || write_current())
            close_editor();
    } else if (item == e.cancel) {
        if (e.changed)
            ask_save();
        else
            close_editor();
    } else if (item == e.save) {
        write_current();
    }
}

void text_notify(vdialogItem *, vevent *, int code) {
    if (code == vnotifyCOMMIT)
        note_change();
}

// Closing from the window's frame: a change keeps the dialog until the question is answered.
vbool close_hook(vwindow *) {
    note_change();
    if (e.changed) {
        ask_save();
        return 0;
    }
    close_editor();
    return 0; // close_editor has closed it
}

// The previous file and its edited text, held until "Save changes to last comment" is answered.
struct Pending {
    Doc doc;
    std::string text;
};

void pending_answer(int yes, void *data) {
    auto *p = static_cast<Pending *>(data);
    if (yes)
        write_comment(&p->doc, p->text);
    release(&p->doc);
    delete p;
}

bool load_dialog() {
    if (e.dialog)
        return true;
    g_ksmguig_init();
    vdialog *d = g_dialog_plus("edit_dialog", __FILE__, __LINE__);
    if (!d)
        return false;
    e.dialog = d;
    e.comments = static_cast<vtextitem *>(g_item_plus(d, "comments", __FILE__, __LINE__));
    e.ok = g_item_plus(d, "ok", __FILE__, __LINE__);
    e.cancel = g_item_plus(d, "edit_cancel", __FILE__, __LINE__);
    e.save = g_item_plus(d, "save", __FILE__, __LINE__);
    for (vdialogItem *b : {e.ok, e.cancel, e.save})
        if (b)
            vdialogItemSetNotify(b, &button_notify);
    if (e.comments)
        vdialogItemSetNotify(e.comments, &text_notify);
    vwindowSetCloseHook(d, &close_hook);
    return true;
}

} // namespace

int g_comment_edit(const char *path, int type) {
    if (!load_dialog()) {
        g_vcomm_printf("Resource file with name ksmguig.vr is missing\n");
        return 1;
    }
    if (!path)
        path = "";
    const int kind = kind_of(type, path);
    const KindOps *ops = ops_for(kind);
    if (!ops) {
        g_pop_warning(nullptr, "Unable to edit comment");
        return 0;
    }
    note_change();
    if (e.editing && e.changed && e.doc.path == path && vwindowIsOpen(e.dialog)) {
        // The same file again: the edit in progress stays.
        vwindowRaise(e.dialog);
        return 0;
    }
    Doc next;
    next.path = path;
    next.kind = kind;
    if (ops->read(&next.record, path) != 0) {
        release(&next);
        if (ops->is_header) {
            const char *why = KSS_error_text();
            g_pop_warning(nullptr, "Cannot read comment - %s", why ? why : "");
        } else {
            g_pop_warning(nullptr, "Cannot read comment");
        }
        return 1;
    }
    if (e.editing && e.changed && e.doc.path != path) {
        auto *p = new Pending{e.doc, text_now()};
        e.doc.record = nullptr;
        g_getyn(e.dialog, "Save changes to last comment", &pending_answer, p);
    } else {
        release(&e.doc);
    }
    e.doc = next;
    e.editing = true;
    char **slot = ops->comment(e.doc.record);
    const char *comment = *slot ? *slot : "";
    if (e.comments)
        vtextitemSetText(e.comments, comment);
    if (vwindowIsIconified(e.dialog))
        vwindowUniconify(e.dialog);
    vdialogOpen(e.dialog);
    vwindowRaise(e.dialog);
    e.shown = text_now();
    vwindowSetTitle(e.dialog, path);
    e.changed = false;
    return 0;
}

int g_comment_editor_is_open() {
    return e.dialog && vwindowIsOpen(e.dialog) ? 1 : 0;
}

vdialog *g_comment_editor_dialog() {
    return e.dialog;
}

namespace {
// The file chooser's Comments button opens this editor.
const bool g_comment_named =
    (ksmguig::chsr_header_tools().comment_edit = &g_comment_edit,
     ksmguig::chsr_header_tools().comment_editor_is_open = &g_comment_editor_is_open, true);
} // namespace
