// The dataset-header editor: the three copies of the header being edited, the header dialog and
// its commands, the set of page dialogs, the save with its backup and the question for translated
// datasets. A save never loses an edit: a backup that cannot be written stops it, and a header
// that cannot be written keeps the editor open and changed.
#include "ksmguig/dshdr_edit.h"
#include "dshdr_edit_internal.h"
#include "ksmguig/help.h"
#include "ksmguig/icons.h"
#include "ksmguig/info_dialog.h"
#include "ksmguig/notices.h"
#include "ksmguig/resources.h"
#include "ksmguig/vcomm.h"
#include "ksmguig/widgets.h"

#include "kestrum/blocktext/block_format.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/file_replace.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dshdr.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

// State shared by the functions below. read is the header as loaded, edit takes what the user
// types, and committed is a copy of edit taken when a command starts a save, so the writer works
// from a fixed snapshot. All three are owned here and freed through release().
dse::Editor g_editor;
// Null until a caller registers one. save_answer calls it only after a successful write, and only
// when g_editor.apply is nonzero.
g_dshdr_apply_func g_apply_func = nullptr;

// What load_dialogs needs to set up one page: the dialog's resource name, the container inside it
// that receives the rows, and the function that fills the member table and returns its length.
struct PageInfo {
    g_resource_name_index dialog;
    g_resource_name_index container; // KN_COUNT: none
    int (*members)(KssMember **);
};

// Keeps the contract of the ee_ functions for pages without a member table, so load_dialogs can
// call the members function of each entry without testing for null.
int no_members(KssMember **table) {
    *table = nullptr;
    return 0;
}

// Indexed by dse::Page: load_dialogs takes entry k for page k, so the entries must stand in the
// order of the enum, and a page added there needs its entry at the same position here. Three pages
// share ee_coordspace and differ only in dialog and container.
const PageInfo kPages[dse::PageCount] = {
    {KN_dse_header_dialog, KN_header, &ee_dshdr},
    {KN_dse_raster_dialog, KN_raster_info, &ee_rasterinfo},
    {KN_dse_vector_dialog, KN_vector_info, &ee_vectorinfo},
    {KN_dse_fft_dialog, KN_FFT_info, &ee_fftinfo},
    {KN_dse_radar_dialog, KN_radar_info, &ee_radarinfo},
    {KN_dse_comment_dialog, KN_COUNT, &no_members},
    {KN_dse_coord_dialog, KN_coord_info, &ee_coordspace},
    {KN_dse_band_dialog, KN_band_info, &ee_bandid},
    {KN_dse_extents_dialog, KN_COUNT, &ee_extents},
    {KN_dse_fft_cspace_dialog, KN_fft_cspace_info, &ee_coordspace},
    {KN_dse_reg_dialog, KN_COUNT, &no_members},
    {KN_dse_warp_cspace_dialog, KN_warp_cspace_info, &ee_coordspace},
    {KN_dse_warp_dialog, KN_warp_info, &no_members},
    {KN_dse_cell_size_dialog, KN_cell_info, &ee_cellinfo},
};

// The order in which the dialogs are loaded.
const dse::Page kLoadOrder[dse::PageCount] = {
    dse::Header,  dse::Raster, dse::Radar,      dse::FFT,     dse::Vector,
    dse::Comment, dse::Coord,  dse::FFTCspace,  dse::Band,    dse::Extents,
    dse::Reg,     dse::Warp,   dse::WarpCspace, dse::CellSize};

// Null until load_dialogs has succeeded, which is why g_dshdr_ed_is_open tests the result before
// using it.
vdialog *header_dialog() {
    return g_editor.pages[dse::Header].dialog;
}

// Takes the address of the pointer so that it can be nulled along with the free; editing() and the
// accessors at the end of the file rely on null meaning that there is no copy.
void release(DatasetHeader **h) {
    ef_dshdr(*h);
    *h = nullptr;
}

// Drops the pair that editing() tests and moves the generation on. refresh_committed replaces only
// the committed copy and leaves the generation as it is. The header in g_editor.read is not
// touched here.
void release_copies() {
    release(&g_editor.edit);
    release(&g_editor.committed);
    ++g_editor.generation;
}

// Closes the header dialog and every page dialog with it.
void close_editor_dialogs() {
    // Counts down so that the first entry of kPages, the header dialog, is closed last, after the
    // pages that belong to it.
    for (int k = dse::PageCount - 1; k >= 0; --k)
        dse::close_page(static_cast<dse::Page>(k));
}

// Takes a new snapshot of edit and frees the old one. The committed pointer changes with each
// call, so a pointer obtained earlier from g_dshdr_ed_committed_copy must not be used afterwards.
void refresh_committed() {
    DatasetHeader *copy = nullptr;
    cp_dshdr(&copy, g_editor.edit);
    release(&g_editor.committed);
    g_editor.committed = copy;
}

// The bytes of the file a save of this header replaces: the header file itself, or for a header
// read through a translator its ".kss" neighbour when there is one.
void capture_read_bytes(const DatasetHeader *h, const char *name) {
    // Cleared before anything can return early: otherwise write_backup could write the bytes of
    // the previously edited header beside the new one.
    g_editor.read_bytes.clear();
    g_editor.have_read_bytes = false;
    std::string file = name;
    if (h->DataSetType == DataSetType_Translated) {
        char *side = KSM_replace_ext(name, ".kss");
        file = side ? side : "";
        safe_free(side);
    }
    // stat follows links, so a link to a regular file is accepted, while directories, pipes and
    // devices are turned away before the stream is opened.
    struct stat st {};
    if (file.empty() || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return;
    g_editor.read_bytes.assign(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
    g_editor.have_read_bytes = !in.bad();
}

// Writes the backup: the header file as read, byte for byte. False (with the error recorded)
// when it could not be written. A header that had no file of its own has nothing to keep.
bool write_backup(const char *target) {
    // The bytes come from the moment the header was opened and are not read again at save time. A
    // second save in the same session therefore writes the same backup content as the first.
    if (!g_editor.have_read_bytes)
        return true;
    char *bak = KSM_replace_ext(target, ".bak");
    std::string name = bak ? bak : "";
    safe_free(bak);
    // A link planted under the backup's name is replaced, never written through: the backup
    // could otherwise land in any file the link leads to.
    kestrum::ReplaceOptions options;
    options.follow_links = false;
    kestrum::FileReplacement r;
    // The chain stops at the first failure, so commit is reached only after begin and the write of
    // all the bytes have succeeded. An empty name, from a null result above, fails the same way.
    if (!name.empty() && r.begin(name.c_str(), options) && r.write(g_editor.read_bytes) &&
        r.commit())
        return true;
    kss_error::cannot_write_file(name.c_str());
    return false;
}

// Never returns null, because the result is passed straight to a %s format.
const char *error_text() {
    const char *why = KSS_error_text();
    return why ? why : "";
}

// The answer of every save question (1 yes, 0 no or closed).
void save_answer(int answer, void *) {
    // The copies may be gone by the time the answer is handled. There is nothing left to save
    // then, and only a requested close is carried out.
    if (!dse::editing()) {
        if (g_editor.close_after)
            close_editor_dialogs();
        return;
    }
    bool done = false;
    std::string name;
    if (answer == 1) {
        g_editor.changed = 0;
        // Copied into a string of its own because release_copies below may free committed, while
        // the name is still needed for the apply function and the information dialog.
        name = g_editor.committed->Name ? g_editor.committed->Name : "";
        bool failed = true;
        // The first test that fails ends the chain, so each step relies on those before it. The
        // backup has to be written before ep_dshdr touches the target, since afterwards the old
        // content would be gone; canwrite comes in between to give a message that names the file.
        if (name.empty()) {
            kss_error::null_file_spec();
            g_pop_warning(nullptr, "%s", error_text());
        } else if (!write_backup(name.c_str())) {
            g_pop_warning(nullptr, "%s", error_text());
        } else if (!canwrite(name.c_str())) {
            g_pop_warning(nullptr, "Cannot write to: %s", name.c_str());
        } else if (ep_dshdr(g_editor.committed, name.c_str()) != 0) {
            g_pop_warning(nullptr, "%s", error_text());
        } else {
            failed = false;
        }
        if (failed) {
            // Nothing is lost: the editor stays open with the change, and nothing is applied.
            g_editor.changed = 1;
            return;
        }
        done = true;
        // When closing, the headers go before the apply function runs. During that call editing()
        // is false, and g_dshdr_ed_edit_copy and g_dshdr_ed_committed_copy return null.
        if (g_editor.close_after) {
            release(&g_editor.read);
            release_copies();
        }
        if (g_apply_func && g_editor.apply) {
            // The apply function's own refresh of the information dialog is skipped; a skip it
            // did not use is not left to swallow a later, unrelated refresh.
            ksmguig::info_skip_next_refresh(true);
            // The function gets a temporary copy that is freed right after the call, so it must
            // not keep the pointer.
            char *copy = strsave(name.c_str());
            g_apply_func(copy);
            safe_free(copy);
            ksmguig::info_skip_next_refresh(false);
        }
    }
    if (g_editor.close_after)
        close_editor_dialogs();
    // Reached with done set only after a successful write. It uses the local name, as committed
    // may already be null here.
    if (done && g_show_info_is_open())
        g_show_info_from_name(name.c_str(), g_editor.apply);
}

// The translated-dataset check: true when it asked its own question (the command ends there).
bool translated_conflict(const char *ending) {
    // Looks for a ".kss" file beside a translated raster that describes other data. The test
    // compares DataFile in both headers, with null counted as an empty string: "a.img" against
    // "b.img" is a conflict, equal names are not, and the caller then asks its usual question.
    const DatasetHeader *c = g_editor.committed;
    if (!c || c->DataType != DataType_Raster || c->DataSetType != DataSetType_Translated ||
        !c->Name)
        return false;
    char *side = KSM_replace_ext(c->Name, ".kss");
    std::string kss = side ? side : "";
    safe_free(side);
    if (kss.empty() || !fileexists(kss.c_str()))
        return false;
    DatasetHeader *other = nullptr;
    bool conflict = false;
    if (eg_dshdr(&other, kss.c_str()) == 0 && other) {
        const char *a = other->DataFile ? other->DataFile : "";
        const char *b = c->DataFile ? c->DataFile : "";
        conflict = std::strcmp(a, b) != 0;
    }
    ef_dshdr(other);
    if (!conflict)
        return false;
    char text[1024];
    // snprintf bounds the text to the buffer, so a very long file name shortens the message
    // instead of overrunning it.
    std::snprintf(text, sizeof text,
                  "The dataset header for filename %s already exists and does not belong to the "
                  "translated dataset that is currently being edited in the dataset header "
                  "editor.\n%s",
                  kss.c_str(), ending);
    // The answer goes to the same handler as the ordinary save question, so a yes here runs the
    // full save with its backup. The caller must not ask a second question after a true result.
    g_getyn(nullptr, text, &save_answer, nullptr);
    return true;
}

const char kCloseEnding[] = "Do you want to overwrite this file before closing the editor?";

// Selectors are the numbers given in header_table in load_dialogs. Returns 1 for a command dealt
// with here, even if it failed or had nothing to do, and 0 for an unknown selector.
int header_command(vcommand *command, vobject *) {
    const int selector = vcommandGetSelector(command);
    switch (selector) {
    case 0: // ok
    case 2: // cancel
        // Cancel closes without a question even when there are changes; ok does so only when there
        // are none.
        if (selector == 2 || !g_editor.changed) {
            close_editor_dialogs();
            release_copies();
            return 1;
        }
        if (!dse::editing())
            return 1;
        g_editor.close_after = 1;
        // Has to come before the question: both translated_conflict and save_answer read
        // committed, and without the new snapshot they would work on the state of the previous
        // one.
        refresh_committed();
        if (!translated_conflict(kCloseEnding))
            g_getyn(nullptr, "Save changes before closing editor?", &save_answer, nullptr);
        g_editor.changed = 0;
        return 1;
    case 1: // apply
        if (!g_editor.changed) {
            g_pop_warning(nullptr, "No changes to Apply");
            return 1;
        }
        if (!dse::editing())
            return 1;
        g_editor.close_after = 0;
        refresh_committed();
        if (!translated_conflict(kCloseEnding))
            g_getyn(nullptr, "Save changes to dataset?", &save_answer, nullptr);
        g_editor.changed = 0;
        return 1;
    case 3: { // save
        if (!dse::editing())
            return 1;
        g_editor.close_after = 0;
        refresh_committed();
        if (translated_conflict("Do you want to overwrite this file?"))
            return 1;
        std::string name = g_editor.committed->Name ? g_editor.committed->Name : "";
        if (name.empty() || ep_dshdr(g_editor.committed, name.c_str()) != 0) {
            if (name.empty())
                kss_error::null_file_spec();
            g_pop_warning(nullptr, "%s", error_text());
            return 1;
        }
        // The flag is read before it is cleared below, so the information dialog is reloaded only
        // when the save carried a change.
        if (g_editor.changed && g_show_info_is_open())
            g_show_info_from_name(name.c_str(), g_editor.apply);
        g_editor.changed = 0;
        return 1;
    }
    case 4:
        dse::open_page(dse::Raster);
        return 1;
    case 5:
        dse::open_page(dse::Vector);
        return 1;
    case 6:
        dse::open_page(dse::Coord);
        return 1;
    case 7:
        dse::open_page(dse::Radar);
        return 1;
    case 8:
        dse::open_page(dse::FFT);
        return 1;
    case 14:
        // The topic is a page of the user's guide, the help file the installation ships.
        g_ksm_help("User_Guide.hlp", "DSHDR_ED");
        return 1;
    case 15:
        dse::open_page(dse::Comment);
        return 1;
    default:
        return 0;
    }
}

void comment_typed(vdialogItem *item, vevent *, int code) {
    // Acts only on a commit, not on other notifications of the text item. The old comment is owned
    // by the edit copy and is freed before being replaced; an empty field is stored as an empty
    // string, not as null.
    if (code != vnotifyCOMMIT || !dse::editing())
        return;
    const char *text = vtextitemGetText(static_cast<vtextitem *>(item));
    safe_free(g_editor.edit->Comments);
    g_editor.edit->Comments = strsave(text ? text : "");
    dse::mark_changed();
}

// Loads the fourteen dialogs; false when one is missing (those loaded are destroyed again).
bool load_dialogs() {
    // The dialogs are gathered in a local array first and moved into g_editor only when all are
    // there. A failure thus leaves g_editor as it was, with loaded still false.
    vdialog *loaded[dse::PageCount] = {};
    for (dse::Page p : kLoadOrder) {
        loaded[p] = g_dialog_plus(g_resource_names[kPages[p].dialog], __FILE__, __LINE__);
        if (!loaded[p]) {
            for (vdialog *d : loaded)
                if (d)
                    vdialogDestroy(d);
            return false;
        }
    }
    for (int k = 0; k < dse::PageCount; ++k) {
        dse::PageRecord &page = g_editor.pages[k];
        page.kind = static_cast<dse::Page>(k);
        page.dialog = loaded[k];
        // Stores the address of the page's record in its dialog. The records live in the global
        // editor, so the pointer stays valid as long as the dialog does.
        vdialogSetData(page.dialog, &page);
        page.container = nullptr;
        if (kPages[k].container != KN_COUNT)
            page.container = dynamic_cast<vcontainer *>(g_item_recurse_plus(
                page.dialog, g_resource_names[kPages[k].container], __FILE__, __LINE__));
        page.rows.clear();
        safe_free(page.members);
        page.members = nullptr;
        page.member_count = kPages[k].members(&page.members);
    }
    vdialog *h = header_dialog();
    // The header dialog closes only through its commands.
    vdialogSetNotify(h, [](vdialog *, vevent *) {});
    vwindowSetCloseHook(h, [](vwindow *) -> vbool { return 0; });
    if (auto *menu = dynamic_cast<voptionmenu *>(g_item_recurse_plus(
            g_editor.pages[dse::Band].dialog, g_resource_names[KN_view_bands], __FILE__, __LINE__)))
        vdialogItemSetNotify(menu, &dse::enum_chosen);
    if (auto *t = dynamic_cast<vtextitem *>(g_item_recurse_plus(g_editor.pages[dse::Comment].dialog,
                                                                g_resource_names[KN_comment_text],
                                                                __FILE__, __LINE__)))
        vdialogItemSetNotify(t, &comment_typed);

    // The second column is the selector that header_command switches on: KN_save carries 3 and
    // arrives at case 3. Changing a number here means changing the case there. The null entry ends
    // the table.
    static const g_command_entry header_table[] = {{&g_resource_kit_names[KN_ok], 0, 0},
                                                   {&g_resource_kit_names[KN_apply], 1, 0},
                                                   {&g_resource_kit_names[KN_cancel], 2, 0},
                                                   {&g_resource_kit_names[KN_save], 3, 0},
                                                   {&g_resource_kit_names[KN_raster_info], 4, 0},
                                                   {&g_resource_kit_names[KN_vector_info], 5, 0},
                                                   {&g_resource_kit_names[KN_coord_space], 6, 0},
                                                   {&g_resource_kit_names[KN_radar_info], 7, 0},
                                                   {&g_resource_kit_names[KN_fft_info], 8, 0},
                                                   {&g_resource_kit_names[KN_help], 14, 0},
                                                   {&g_resource_kit_names[KN_comments], 15, 0},
                                                   {nullptr, 0, 0}};
    g_create_dialog_command_space(h, header_table, &header_command);
    dse::command_spaces();
    g_set_icon(h, "Header", 0);
    for (dse::Page p :
         {dse::Raster, dse::Vector, dse::Coord, dse::Comment, dse::FFT, dse::Radar, dse::CellSize})
        vwindowSetLeader(g_editor.pages[p].dialog, h);
    // These two are opened from the raster side and so follow the raster dialog, not the header
    // dialog.
    for (dse::Page p : {dse::Band, dse::Reg})
        vwindowSetLeader(g_editor.pages[p].dialog, g_editor.pages[dse::Raster].dialog);
    g_editor.loaded = true;
    return true;
}

// A button that cannot be found counts as disabled, so g_edit_dshdr then leaves the matching pages
// unbuilt.
bool button_enabled(g_resource_name_index name) {
    vdialogItem *b =
        g_item_recurse_plus(header_dialog(), g_resource_names[name], __FILE__, __LINE__);
    return b && vdialogItemIsEnabled(b);
}

} // namespace

namespace dse {

Editor &editor() {
    return g_editor;
}

// True only while both copies exist. Handlers that dereference edit or committed check this first,
// since dialogs can outlive the headers.
bool editing() {
    return g_editor.edit != nullptr && g_editor.committed != nullptr;
}

void mark_changed() {
    g_editor.changed = 1;
}

PageRecord *page_of(vdialog *dialog) {
    // The test of p.dialog keeps a null argument from matching a page whose dialog has not been
    // loaded yet.
    for (PageRecord &p : g_editor.pages)
        if (p.dialog && p.dialog == dialog)
            return &p;
    return nullptr;
}

PageRecord *page_of_item(vdialogItem *item) {
    return item ? page_of(vdialogItemGetDialog(item)) : nullptr;
}

void open_page(Page page) {
    vdialog *d = g_editor.pages[page].dialog;
    if (!d)
        return;
    g_show_raised(d);
}

void close_page(Page page) {
    if (vdialog *d = g_editor.pages[page].dialog; d && vwindowIsOpen(d))
        vdialogClose(d);
}

vwindow *header_window() {
    return header_dialog();
}

bool read_is_raster() {
    return g_editor.read && g_editor.read->DataType == DataType_Raster;
}

} // namespace dse

int g_edit_dshdr(const char *name, int apply) {
    // The length test keeps name + n - 4 inside the string. With "a.alg", n is 5 and the
    // comparison starts at offset 1; such names are ignored without a message.
    const size_t n = name ? std::strlen(name) : 0;
    if (n > 4 && KSS_strcasecmp(name + n - 4, ".alg") == 0)
        return 0;
    DatasetHeader *h = nullptr;
    // The new header is read before any editor state changes, so a failed read leaves a header
    // already being edited as it was. A null name skips the read and records its own error, which
    // gives error_text something to show.
    if (!name || eg_dshdr(&h, name) != 0 || !h) {
        ef_dshdr(h);
        if (!name)
            kss_error::null_file_spec();
        g_pop_warning(nullptr, "%s", error_text());
        return 0;
    }
    if (!g_editor.loaded) {
        g_ksmguig_init();
        g_scont_init();
        g_intern_resource_names();
        // The only path that returns 1. Because loaded stays false, the next call goes through the
        // initialisation and the loading again.
        if (!load_dialogs()) {
            ef_dshdr(h);
            g_vcomm_printf("Resource with name ksmguig.vr is missing\n");
            return 1;
        }
    }
    // From here the editor owns h, and it is freed by the next load or by a save that closes the
    // editor.
    release(&g_editor.read);
    g_editor.read = h;
    capture_read_bytes(h, name);
    g_editor.apply = apply;
    // A re-load of the open editor keeps the changed flag; an editor opened anew starts clean.
    if (!g_dshdr_ed_is_open())
        g_editor.changed = 0;
    release_copies();
    cp_dshdr(&g_editor.edit, h);
    cp_dshdr(&g_editor.committed, h);

    setup_offsets(g_editor.edit);
    dse::build_rows(g_editor.pages[dse::Header]);
    dse::build_rows(g_editor.pages[dse::Coord]);
    if (dse::read_is_raster()) {
        dse::build_rows(g_editor.pages[dse::Raster]);
        dse::build_rows(g_editor.pages[dse::CellSize]);
        // The menu is fitted before the band rows are built, because build_band_rows reads the
        // menu's selection to decide which block to show.
        dse::fit_band_menu(g_editor.edit->rasterinfo.NrOfBands);
        dse::build_band_rows();
        dse::build_reg();
        // Without a warp control the warp page is emptied rather than left with another
        // header's points.
        dse::build_warp();
        if (g_editor.edit->rasterinfo.warp_control)
            dse::build_rows(g_editor.pages[dse::WarpCspace]);
    } else {
        dse::build_rows(g_editor.pages[dse::Vector]);
        dse::build_extents();
    }
    if (button_enabled(KN_fft_info)) {
        dse::build_rows(g_editor.pages[dse::FFT]);
        dse::build_rows(g_editor.pages[dse::FFTCspace]);
    }
    if (button_enabled(KN_radar_info))
        dse::build_rows(g_editor.pages[dse::Radar]);
    if (auto *t = dynamic_cast<vtextitem *>(g_item_recurse_plus(g_editor.pages[dse::Comment].dialog,
                                                                g_resource_names[KN_comment_text],
                                                                __FILE__, __LINE__)))
        vtextitemSetText(t, h->Comments ? h->Comments : "");
    dse::open_page(dse::Header);
    return 0;
}

int g_dshdr_ed_is_open() {
    vdialog *d = header_dialog();
    return d && vwindowIsOpen(d) ? 1 : 0;
}

void g_dshdr_set_cached_dshdr_apply_func(g_dshdr_apply_func function) {
    g_apply_func = function;
}

vdialog *g_dshdr_ed_dialog(int page) {
    // Takes a plain int from outside and checks its range before indexing; a page not yet loaded
    // gives null as well.
    return page >= 0 && page < dse::PageCount ? g_editor.pages[page].dialog : nullptr;
}

DatasetHeader *g_dshdr_ed_edit_copy() {
    return dse::editing() ? g_editor.edit : nullptr;
}

DatasetHeader *g_dshdr_ed_committed_copy() {
    return dse::editing() ? g_editor.committed : nullptr;
}

int g_dshdr_ed_changed() {
    return g_editor.changed;
}

// The information dialog's way in.
bool ksmguig::info_header_editor_is_open() {
    return g_dshdr_ed_is_open() != 0;
}

void ksmguig::info_edit_header(const char *name, int apply) {
    g_edit_dshdr(name, apply);
}

void ksmguig::info_close_header_editor() {
    close_editor_dialogs();
}
