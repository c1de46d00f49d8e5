// Coverage handles: opening a coverage of a workspace (its naming, byte order, files present and
// bounds) and opening and closing its files one kind at a time as read-only views.
#include "arc_bytes.h"
#include "arc_files.h"
#include "arc_internal.h"
#include "kestrum/arcinfo/aio.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace arcinfo;

namespace {

// A nonzero result of make_full_name counts as present. The path it made can then be fetched with
// arc_last_made_name.
bool exists(const ArcCoverHandle *h, const char *file) {
    return make_full_name(h->workspace->path, h->name, file, h->ext_naming) != 0;
}

// Text item buffers of an attribute table, owned by the handle's copy of the definitions.
ArcInfoField *copy_items(const ArcInfoField *items, int count) {
    auto *copy = static_cast<ArcInfoField *>(
        aio_malloc_or_die(static_cast<size_t>(count) * sizeof(ArcInfoField)));
    for (int i = 0; i < count; ++i) {
        copy[i] = items[i];
        // The plain assignment above shares the table's pointers, so each is replaced or cleared;
        // the handle can then free its items without touching those of the workspace.
        copy[i].name = aio_strsave(items[i].name);
        copy[i].values = nullptr;
        copy[i].value.text = nullptr;
        // Types 1 to 4 hold text. Their buffer has one byte more than the width for the
        // terminator, and starts as an empty string.
        if (copy[i].type >= 1 && copy[i].type <= 4)
            copy[i].value.text =
                static_cast<char *>(aio_malloc_or_die(static_cast<size_t>(copy[i].width) + 1));
    }
    return copy;
}

// Opens "aat" or "pat" of a workstation coverage with the definitions of the workspace's table.
bool open_attribute_table(ArcCoverHandle *h, bool pat) {
    // The record length comes from the item definitions, as the file itself is opened as bare
    // records of fixed size. With a length of 40, a file of 400 bytes counts 10 records. A dBASE
    // coverage or a table without items is refused.
    ArcInfoTables *t = find_tables(h->workspace, h->name);
    if (!t || (pat ? t->pat_item_count : t->aat_item_count) == 0 || h->dbase)
        return false;
    ArcCoverFile &f = pat ? h->pat_file : h->aat_file;
    const int length = pat ? t->pat_record_length : t->aat_record_length;
    int32_t count = 0;
    // The items are copied only after the mapping succeeded, so a failure leaves none behind.
    if (open_cover_file_mapping(h, &f, ARC_LAYOUT_FIXED, pat ? "pat" : "aat", nullptr, length,
                                &count) != 0)
        return false;
    if (pat) {
        h->pat_count = count;
        h->pat_item_count = t->pat_item_count;
        h->pat_record_length = length;
        h->pat_items = copy_items(t->pat_items, t->pat_item_count);
    } else {
        h->aat_count = count;
        h->aat_item_count = t->aat_item_count;
        h->aat_record_length = length;
        h->aat_items = copy_items(t->aat_items, t->aat_item_count);
    }
    return true;
}

// The sign of the first item (AREA) of PAT record 1: below 0 for polygons, else for labels.
bool first_area_negative(ArcCoverHandle *h) {
    // Looks at the value held in the handle's items, so record 1 must have been read just before.
    // An item that is neither type 5 nor type 6 counts as not negative.
    if (h->pat_item_count < 1)
        return false;
    const ArcInfoField &f = h->pat_items[0];
    if (f.type == 6)
        return f.value.real < 0;
    if (f.type == 5)
        return f.value.integer < 0;
    return false;
}

// Labels and polygons share the one pat_file, and this settles whose attributes it holds. It must
// run after the labels or polygons themselves are open, because it tests their count. An already
// open table is left with its present owner. No failure is reported; the attributes flag of the
// owner simply stays 0.
void open_pat_for(ArcCoverHandle *h, bool polygons) {
    if (h->pat_file.open || !h->pat_file.present)
        return;
    if ((polygons ? h->pal_count : h->lab_count) < 1)
        return;
    if (!open_attribute_table(h, true))
        return;
    // A failed read gives false, the same as an area of 0 or more, so the table then goes to the
    // labels.
    const bool negative = ksmarc_read(h, ARC_KIND_PAT, 1) == 0 && first_area_negative(h);
    // With a first area of -5000, negative is true: a call for polygons keeps the table and sets
    // their flag, while a call for labels closes it again and leaves it free for the polygons.
    if (negative == polygons) {
        if (polygons)
            h->pal_attributes_open = 1;
        else
            h->lab_attributes_open = 1;
    } else {
        ksmarc_close_cover_file(h, ARC_KIND_PAT);
    }
}

// Takes the bounds from record 1 of BND, or else from the extent of the tics. When neither gives
// anything, all four stay 0. Both files are closed again before the return.
void set_cover_bounds(ArcCoverHandle *h) {
    h->xmin = h->ymax = h->xmax = h->ymin = 0;
    if (ksmarc_open_cover_file(h, ARC_KIND_BND, 0) == 0) {
        const bool ok = h->bnd_count >= 1 && ksmarc_read(h, ARC_KIND_BND, 1) == 0;
        ksmarc_close_cover_file(h, ARC_KIND_BND);
        if (ok) {
            // Closing the file resets its count but not these fields, so they can still be read
            // here.
            h->xmin = h->bnd_xmin;
            h->ymax = h->bnd_ymax;
            h->xmax = h->bnd_xmax;
            h->ymin = h->bnd_ymin;
            return;
        }
    }
    if (ksmarc_open_cover_file(h, ARC_KIND_TIC, 0) == 0) {
        // A single tic spans no area, so at least two are asked for. Tics that cannot be read are
        // skipped and do not end the search.
        if (h->tic_count >= 2) {
            bool first = true;
            for (int i = 1; i <= h->tic_count; ++i) {
                if (ksmarc_read(h, ARC_KIND_TIC, i) != 0)
                    continue;
                // The first readable tic sets all four bounds. Comparing with the initial zeros
                // instead would hold xmin at 0 for a coverage whose x values start at 100.
                if (first || h->tic_x < h->xmin)
                    h->xmin = h->tic_x;
                if (first || h->tic_x > h->xmax)
                    h->xmax = h->tic_x;
                if (first || h->tic_y < h->ymin)
                    h->ymin = h->tic_y;
                if (first || h->tic_y > h->ymax)
                    h->ymax = h->tic_y;
                first = false;
            }
        }
        ksmarc_close_cover_file(h, ARC_KIND_TIC);
    }
}

// The byte order of a workstation coverage from the first four bytes of its first file; -1 when
// the shape is wrong, -2 when no file can be opened (its path in *path).
int cover_byte_order(const ArcCoverHandle *h, std::string *path) {
    // The first name that exists decides alone; later ones are not tried, even if that file cannot
    // be opened.
    static const char *const firsts[] = {"arc", "*txt", "lab", "tic", "dbltic"};
    for (const char *name : firsts) {
        if (!make_full_name(h->workspace->path, h->name, name, h->ext_naming))
            continue;
        *path = arc_last_made_name();
        int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return -2;
        uint8_t b[4];
        const bool got = read(fd, b, 4) == 4;
        close(fd);
        if (!got)
            return 0; // an unreadable file counts as little-endian
        // The four bytes are read as little-endian and the test asks which half is empty. 01 00 00
        // 00 gives 1, so the file is little-endian; 00 00 00 01 gives 16777216, whose low half is
        // 0, so it is big-endian; 01 02 03 04 fills both halves and fails. This relies on the
        // first number of the file being at most 65535.
        const auto v = static_cast<uint32_t>(get_bytes(b, 4, false));
        if (v <= 65535)
            return 0;
        if ((v & 0xFFFF) == 0)
            return 1;
        return -1;
    }
    *path = unix_path(h->workspace->path) + "/" + h->name + "/dbltic" + suffix(h->ext_naming);
    return -2;
}

// Walks the links rather than the handles, so removing the first cover needs no special case. A
// handle that is not in the list changes nothing, and the handle itself is not freed.
void unlink_handle(ArcCoverHandle *h) {
    if (!h->workspace)
        return;
    ArcCoverHandle **p = &h->workspace->first_cover;
    while (*p && *p != h)
        p = &(*p)->next;
    if (*p)
        *p = h->next;
}

} // namespace

namespace arcinfo {

// Releases views, descriptors and buffers, and leaves the structure ready to be opened again. The
// two descriptors must be real or -1 beforehand, as ksmarc_open_cover sets them. A second call
// finds nothing left to release.
void close_mapped_file(ArcCoverFile *f) {
    // aio_funmap also closes the descriptor, so the plain close() is for a file that has a
    // descriptor but no view.
    if (f->data)
        aio_funmap(const_cast<uint8_t *>(f->data), static_cast<size_t>(f->data_size),
                   &f->data_handles, 0, nullptr);
    else if (f->data_handles.file >= 0)
        close(static_cast<int>(f->data_handles.file));
    if (f->index)
        aio_funmap(const_cast<uint8_t *>(f->index), static_cast<size_t>(f->index_size),
                   &f->index_handles, 0, nullptr);
    else if (f->index_handles.file >= 0)
        close(static_cast<int>(f->index_handles.file));
    aio_safe_free(f->buffer);
    aio_safe_free(f->line_starts);
    // Whether the file exists on disk does not change with closing it. Without this line the
    // memset would mark it absent, and open_cover_file_mapping would refuse to open it again.
    const int32_t present = f->present;
    memset(f, 0, sizeof *f);
    f->present = present;
    // Zero is a valid descriptor, so the zeroed handles have to be set to -1.
    f->data_handles = f->index_handles = FMAP_FD{-1, -1};
}

// Maps a whole file for reading. On success with an empty file the view is null, so callers must
// look at the size before they read through it.
bool map_whole(const std::string &path, const uint8_t **view, int64_t *size, FMAP_FD *handles) {
    *view = nullptr;
    *size = aio_filesize_in_bytes(path.c_str());
    *handles = FMAP_FD{-1, -1};
    if (*size < 0)
        return false;
    // aio_fmap refuses size 0, so an empty file is accepted here without a mapping or a
    // descriptor.
    if (*size == 0)
        return true;
    char *message = nullptr;
    void *v =
        aio_fmap(path.c_str(), AIO_FMAP_READ, static_cast<size_t>(*size), 0, handles, &message);
    // The text is dropped; callers learn of the failure from the result alone.
    aio_safe_free(message);
    *view = static_cast<const uint8_t *>(v);
    return v != nullptr;
}

// Maps a data file and, if it has one, its index, and works out the number of records from the
// layout. Returns 0 on success, and 1 with a count of 0 on failure. record_size is also the size
// of the buffer; for the indexed layout it serves only for that, as the count comes from the
// index.
int open_cover_file_mapping(ArcCoverHandle *h, ArcCoverFile *f, int layout, const char *name,
                            const char *index_name, int record_size, int32_t *count) {
    *count = 0;
    if (!f->present || record_size <= 0)
        return 1;
    std::string index_path;
    if (index_name) {
        if (!make_full_name(h->workspace->path, h->name, index_name, h->ext_naming))
            return 1;
        // The name is copied at once, because the next make_full_name replaces the last made one.
        index_path = arc_last_made_name();
    }
    if (!make_full_name(h->workspace->path, h->name, name, h->ext_naming))
        return 1;
    const std::string data_path = arc_last_made_name();
    // Anything still open in this slot is released before its fields are filled again.
    close_mapped_file(f);
    f->layout = layout;
    f->swap = h->swap;
    f->dbase = h->dbase;
    f->buffer_size = record_size;
    f->buffer = static_cast<uint8_t *>(aio_malloc_or_die(static_cast<size_t>(record_size)));
    if ((index_name && !map_whole(index_path, &f->index, &f->index_size, &f->index_handles)) ||
        !map_whole(data_path, &f->data, &f->data_size, &f->data_handles)) {
        // The index may already be mapped when the data file fails, so both are released together.
        close_mapped_file(f);
        return 1;
    }
    f->open = 1;
    // swap is used as the big-endian flag of the file, not as a comparison with the machine.
    const bool big = f->swap != 0;
    // In dBASE-flavour files the header starts after 256 leading bytes, so the kind is read from
    // byte 260 there and from byte 4 otherwise. A file too short for it keeps kind 0.
    const int64_t prefix = f->dbase ? 256 : 0;
    if ((layout == ARC_LAYOUT_HEADER_FIXED || layout == ARC_LAYOUT_INDEXED) &&
        f->data_size >= prefix + 8)
        f->header_kind = get_i32(f->data + prefix + 4, big);
    int64_t n = 0;
    switch (layout) {
    case ARC_LAYOUT_FIXED:
        n = f->data_size / record_size;
        break;
    case ARC_LAYOUT_HEADER_FIXED:
        // A dBASE-flavour file gives its length at byte 280 in units of two bytes, and 100 bytes
        // of that are not records. A value of 178 means 356 bytes, which leaves 256, or 8 records
        // of 32 bytes. The other flavour uses the file size in the same way.
        if (f->dbase)
            n = f->data_size >= 284 ? (int64_t{get_i32(f->data + 280, big)} * 2 - 100) / record_size
                                    : 0;
        else
            n = (f->data_size - 100) / record_size;
        break;
    case ARC_LAYOUT_INDEXED:
        // Each index entry takes 8 bytes after the first 100, so an index of 500 bytes stands for
        // 50 records.
        if (f->dbase)
            n = f->index_size >= 284 ? (int64_t{get_i32(f->index + 280, big)} * 2 - 100) / 8 : 0;
        else
            n = (f->index_size - 100) / 8;
        break;
    case ARC_LAYOUT_LINES: {
        int64_t lines = 0;
        // A line ends at a newline or at the last byte, so a final line without a newline counts
        // and a closing newline adds no empty line. The loop that fills line_starts must keep the
        // same condition, or it would write more entries than were allocated.
        for (int64_t i = 0; i < f->data_size; ++i)
            if (f->data[i] == '\n' || i == f->data_size - 1)
                ++lines;
        f->line_starts = static_cast<int64_t *>(
            aio_malloc_or_die(static_cast<size_t>(lines + 1) * sizeof(int64_t)));
        int64_t k = 0;
        // There is one entry more than there are lines, so line k runs from entry k to entry k +
        // 1, counted from 0. The text "a", newline, "b" gives 0, 2, 3.
        f->line_starts[0] = 0;
        for (int64_t i = 0; i < f->data_size; ++i)
            if (f->data[i] == '\n' || i == f->data_size - 1)
                f->line_starts[++k] = i + 1;
        f->line_count = lines;
        n = lines;
        break;
    }
    default:
        break;
    }
    // A file shorter than its header gives a negative number: 60 bytes with 32-byte records give
    // -1, which becomes 0.
    if (n < 0)
        n = 0;
    *count = n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
    return 0;
}

} // namespace arcinfo

extern "C" {

// *handle must be null on entry, which guards against overwriting a handle that is still open. On
// success the new handle belongs to the caller and is also linked into the workspace, until
// ksmarc_close_cover removes it.
int ksmarc_open_cover(const char *cover, ArcWorkspace *workspace, ArcCoverHandle **handle) {
    if (!handle || *handle) {
        ai_error::message("ksmarc_lib: ksmarc_open_cover() handed a non-NULL cover ptr\n");
        return 1;
    }
    if (!workspace) {
        ai_error::message("ksmarc_lib: ksmarc_open_cover() handed a NULL workspace ptr\n");
        return 1;
    }
    const char *name = cover ? cover : "";
    int ext;
    // The naming with extensions is tried first, so it wins when both would be accepted.
    if (ksmarc_check_valid_cover(workspace->path, name, 1))
        ext = 1;
    else if (ksmarc_check_valid_cover(workspace->path, name, 0))
        ext = 0;
    else {
        ai_error::message("ksmarc_lib: ksmarc_open_cover() '%s' is not a valid cover\n", name);
        return 1;
    }
    auto *h = static_cast<ArcCoverHandle *>(aio_malloc_or_die(sizeof(ArcCoverHandle)));
    h->name = aio_strsave(name);
    h->workspace = workspace;
    h->ext_naming = ext;
    // The allocation is zeroed, and 0 is a valid descriptor. A file slot left out of this list
    // would make close_mapped_file close descriptor 0.
    ArcCoverFile *files[] = {&h->arc_file, &h->aat_file, &h->bnd_file, &h->lab_file,
                             &h->pal_file, &h->pat_file, &h->cnt_file, &h->tic_file,
                             &h->tol_file, &h->prj_file, &h->txt_file};
    for (ArcCoverFile *f : files)
        f->data_handles = f->index_handles = FMAP_FD{-1, -1};
    // A dBASE workspace has a fixed byte order and naming, so no file is examined.
    if (workspace->dbase) {
        h->dbase = 1;
        h->ext_naming = 0;
        h->swap = aio_byteorder() != 2 ? 1 : 0;
    } else {
        std::string path;
        // This uses the name, workspace and naming of the handle, which is why they are set before
        // it.
        const int order = cover_byte_order(h, &path);
        if (order == -2 || order == -1) {
            if (order == -2)
                ai_error::message("ksmarc_lib: ksmarc_open_cover() cannot open file '%s'\n",
                                  path.c_str());
            else
                ai_error::message(
                    "ksmarc_lib: ksmarc_open_cover() '%s' is not a valid cover, bad 'magic "
                    "number'\n",
                    name);
            // The handle is not yet in the workspace's list and has no open file, so freeing these
            // two blocks undoes everything.
            aio_safe_free(h->name);
            aio_safe_free(h);
            return 1;
        }
        h->swap = order;
    }
    // New covers go to the end, which keeps the list in order of opening.
    ArcCoverHandle **tail = &workspace->first_cover;
    while (*tail)
        tail = &(*tail)->next;
    *tail = h;
    *handle = h;

    if (h->dbase) {
        const std::string dir = unix_path(workspace->path) + "/" + name + "/";
        h->tic_file.present = aio_fileexists((dir + "tic.dbf").c_str());
        h->bnd_file.present = aio_fileexists((dir + "bnd.dbf").c_str());
    } else {
        // The name of the tic file decides the precision of the coverage, and with it the record
        // size of labels and tics. The double-precision name wins if both exist.
        if (exists(h, "dbltic")) {
            h->tic_file.present = 1;
            h->double_precision = 1;
        } else if (exists(h, "tic")) {
            h->tic_file.present = 1;
        }
        h->bnd_file.present = exists(h, "dblbnd") || exists(h, "bnd");
        h->aat_file.present = exists(h, "aat");
        h->pat_file.present = exists(h, "pat");
    }
    // A file with an index is present only if both parts are. Polygons also need the arcs, because
    // opening them opens the arc file first.
    h->arc_file.present = exists(h, "arx") && exists(h, "arc");
    h->txt_file.present = exists(h, "*txx") && exists(h, "*txt");
    h->pal_file.present = h->arc_file.present && ((exists(h, "pax") && exists(h, "pal")) ||
                                                  (exists(h, "pfx") && exists(h, "pff")));
    h->cnt_file.present = exists(h, "cnx") && exists(h, "cnt");
    h->lab_file.present = exists(h, "lab");
    h->tol_file.present = exists(h, "tol");
    h->prj_file.present = exists(h, "prj");
    // This comes last because it opens files through ksmarc_open_cover_file, which depends on the
    // present flags and the precision set above. Coverages without usable bounds still open.
    set_cover_bounds(h);
    return 0;
}

// Takes the address of the handle and sets it to null. The handle leaves the workspace's list
// before it is freed, so that the list does not keep a dead pointer.
int ksmarc_close_cover(ArcCoverHandle **handle) {
    if (!handle || !*handle)
        return 1;
    ArcCoverHandle *h = *handle;
    ksmarc_close_cover_file(h, ARC_KIND_ALL);
    unlink_handle(h);
    aio_safe_free(h->name);
    aio_safe_free(h);
    *handle = nullptr;
    return 0;
}

// Opens one kind of file and sets its count. With attributes set, arcs, labels and polygons also
// try to open their table; failing at that does not fail the call, and the attributes_open flags
// tell the outcome.
int ksmarc_open_cover_file(ArcCoverHandle *h, int kind, int attributes) {
    if (!h) {
        ai_error::message("ksmarc_lib: ksmarc_open_cover_file() handed a NULL cover_ptr\n");
        return 1;
    }
    // Opening a kind again starts afresh. Without the close, the vertex and text buffers allocated
    // below would replace the old ones unfreed. The two attribute tables are not touched and end
    // in the default case, as they are opened only along with arcs, labels or polygons.
    if (kind >= ARC_KIND_ARC && kind <= ARC_KIND_BND && kind != ARC_KIND_AAT &&
        kind != ARC_KIND_PAT)
        ksmarc_close_cover_file(h, kind);
    const bool dbl = h->double_precision != 0;
    switch (kind) {
    case ARC_KIND_ARC:
        if (open_cover_file_mapping(h, &h->arc_file, ARC_LAYOUT_INDEXED, "arc", "arx", 8032,
                                    &h->arc_count) != 0)
            return 1;
        // Two doubles for each vertex, up to the maximum. It is allocated after the mapping, so a
        // failed open leaves no buffer behind.
        h->arc_vertices = static_cast<double *>(
            aio_malloc_or_die(sizeof(double) * 2 * static_cast<size_t>(ARC_MAX_VERTICES)));
        if (attributes && h->aat_file.present && !h->aat_file.open &&
            open_attribute_table(h, false))
            h->arc_attributes_open = 1;
        return 0;
    case ARC_KIND_LAB:
        if (open_cover_file_mapping(h, &h->lab_file, ARC_LAYOUT_HEADER_FIXED, "lab", nullptr,
                                    dbl ? 56 : 32, &h->lab_count) != 0)
            return 1;
        // lab_count is set by now, as open_pat_for requires.
        if (attributes)
            open_pat_for(h, false);
        return 0;
    case ARC_KIND_PAL: {
        // An arc file opened here stays open when the polygons are closed, or when opening them
        // fails below. It is opened without its attributes.
        if (!h->arc_file.open && ksmarc_open_cover_file(h, ARC_KIND_ARC, 0) != 0)
            return 1;
        // The present flag says that one of the two pairs exists but not which, so this asks
        // again. Data and index must come from the same pair.
        const bool pal = exists(h, "pax") && exists(h, "pal");
        if (open_cover_file_mapping(h, &h->pal_file, ARC_LAYOUT_INDEXED, pal ? "pal" : "pff",
                                    pal ? "pax" : "pfx", 120044, &h->pal_count) != 0)
            return 1;
        if (attributes && !h->dbase)
            open_pat_for(h, true);
        return 0;
    }
    case ARC_KIND_CNT:
        return open_cover_file_mapping(h, &h->cnt_file, ARC_LAYOUT_INDEXED, "cnt", "cnx", 428,
                                       &h->cnt_count);
    case ARC_KIND_TIC: {
        if (h->dbase) {
            int32_t fields = 0;
            return ksmarc_open_dbf_file(h, &h->tic_file, ARC_LAYOUT_DBASE, "tic.dbf", &h->tic_count,
                                        &fields);
        }
        // The file has no header, so its size alone gives the count: 48 bytes are 4 tics in single
        // precision.
        return open_cover_file_mapping(h, &h->tic_file, ARC_LAYOUT_FIXED, dbl ? "dbltic" : "tic",
                                       nullptr, dbl ? 20 : 12, &h->tic_count);
    }
    case ARC_KIND_TOL:
        return open_cover_file_mapping(h, &h->tol_file, ARC_LAYOUT_FIXED, "tol", nullptr, 12,
                                       &h->tol_count);
    case ARC_KIND_PRJ:
        return open_cover_file_mapping(h, &h->prj_file, ARC_LAYOUT_LINES, "prj", nullptr,
                                       ARC_PRJ_LINE, &h->prj_count);
    case ARC_KIND_TXT:
        if (open_cover_file_mapping(h, &h->txt_file, ARC_LAYOUT_INDEXED, "*txt", "*txx",
                                    ARC_TEXT_CHARS, &h->txt_count) != 0)
            return 1;
        h->txt_chars = static_cast<char *>(aio_malloc_or_die(ARC_TEXT_CHARS));
        return 0;
    case ARC_KIND_BND: {
        if (h->dbase) {
            int32_t fields = 0;
            return ksmarc_open_dbf_file(h, &h->bnd_file, ARC_LAYOUT_DBASE, "bnd.dbf", &h->bnd_count,
                                        &fields);
        }
        // Double precision is judged here from the bounds file itself and not from the coverage's
        // flag, which follows the tic file.
        const bool dblbnd = exists(h, "dblbnd");
        return open_cover_file_mapping(h, &h->bnd_file, ARC_LAYOUT_FIXED, dblbnd ? "dblbnd" : "bnd",
                                       nullptr, dblbnd ? 32 : 16, &h->bnd_count);
    }
    case ARC_KIND_ALL: {
        static const int order[] = {ARC_KIND_ARC, ARC_KIND_LAB, ARC_KIND_PAL,
                                    ARC_KIND_CNT, ARC_KIND_TXT, ARC_KIND_TIC,
                                    ARC_KIND_TOL, ARC_KIND_PRJ, ARC_KIND_BND};
        // Results are ignored, since a coverage need not have every kind; the call returns 0 even
        // if nothing opened. Labels come before polygons, so they get the first try at the shared
        // attribute table.
        for (int k : order)
            ksmarc_open_cover_file(h, k, attributes);
        return 0;
    }
    default:
        return 1;
    }
}

// Closes one kind, frees its buffers and resets its count. Closing arcs, labels or polygons also
// closes the attribute table that was opened for them.
int ksmarc_close_cover_file(ArcCoverHandle *h, int kind) {
    if (!h)
        return 1;
    switch (kind) {
    case ARC_KIND_ARC:
        close_mapped_file(&h->arc_file);
        aio_safe_p_p_free(&h->arc_vertices);
        h->arc_count = 0;
        // The flag is cleared by the nested call, so the table is not closed twice on its account.
        if (h->arc_attributes_open)
            ksmarc_close_cover_file(h, ARC_KIND_AAT);
        return 0;
    case ARC_KIND_LAB:
        close_mapped_file(&h->lab_file);
        h->lab_count = 0;
        // Only a table opened for the labels is closed here; one held for the polygons stays open.
        if (h->lab_attributes_open)
            ksmarc_close_cover_file(h, ARC_KIND_PAT);
        return 0;
    case ARC_KIND_PAL:
        close_mapped_file(&h->pal_file);
        h->pal_count = 0;
        // This pointer is cleared and not freed, so it must not be the sole owner of a block. The
        // same holds for cnt_labels and prj_line, unlike arc_vertices and txt_chars.
        h->pal_arcs = nullptr;
        if (h->pal_attributes_open)
            ksmarc_close_cover_file(h, ARC_KIND_PAT);
        return 0;
    case ARC_KIND_CNT:
        close_mapped_file(&h->cnt_file);
        h->cnt_count = 0;
        h->cnt_labels = nullptr;
        return 0;
    case ARC_KIND_TIC:
    case ARC_KIND_BND: {
        ArcCoverFile *f = kind == ARC_KIND_TIC ? &h->tic_file : &h->bnd_file;
        // The layout tells which opener was used. It must be tested before closing, because
        // close_mapped_file zeroes it.
        if (f->layout == ARC_LAYOUT_DBASE)
            ksmarc_close_dbf_file(f);
        else
            close_mapped_file(f);
        (kind == ARC_KIND_TIC ? h->tic_count : h->bnd_count) = 0;
        return 0;
    }
    case ARC_KIND_TOL:
        close_mapped_file(&h->tol_file);
        h->tol_count = 0;
        return 0;
    case ARC_KIND_AAT:
        close_mapped_file(&h->aat_file);
        // The items are freed while their count is still known; the reset has to follow.
        arc_free_items(h->aat_items, h->aat_item_count, -1);
        h->aat_items = nullptr;
        h->aat_item_count = h->aat_record_length = h->aat_count = 0;
        h->arc_attributes_open = 0;
        return 0;
    case ARC_KIND_PAT:
        close_mapped_file(&h->pat_file);
        arc_free_items(h->pat_items, h->pat_item_count, -1);
        h->pat_items = nullptr;
        h->pat_item_count = h->pat_record_length = h->pat_count = 0;
        // Both flags go, as the one table serves labels or polygons and neither has it now.
        h->lab_attributes_open = h->pal_attributes_open = 0;
        return 0;
    case ARC_KIND_PRJ:
        close_mapped_file(&h->prj_file);
        h->prj_count = 0;
        h->prj_line = nullptr;
        h->prj_length = 0;
        return 0;
    case ARC_KIND_TXT:
        close_mapped_file(&h->txt_file);
        aio_safe_p_p_free(&h->txt_chars);
        h->txt_count = 0;
        return 0;
    case ARC_KIND_ALL: {
        static const int order[] = {ARC_KIND_ARC, ARC_KIND_LAB, ARC_KIND_PAL,
                                    ARC_KIND_CNT, ARC_KIND_TXT, ARC_KIND_TIC,
                                    ARC_KIND_TOL, ARC_KIND_PRJ, ARC_KIND_BND};
        for (int k : order)
            ksmarc_close_cover_file(h, k);
        // The calls above close the tables only if an attributes_open flag was set, so these two
        // also cover a table open without one.
        ksmarc_close_cover_file(h, ARC_KIND_AAT);
        ksmarc_close_cover_file(h, ARC_KIND_PAT);
        return 0;
    }
    default:
        return 1;
    }
}

// Opens the coverage for a moment to learn its byte order, naming and precision, then closes
// everything. Any of the three result pointers may be null, and on failure none is written.
int ksmarc_ws_cover_type(const char *workspace, const char *cover, int *swap, int *ext_naming,
                         int *double_precision) {
    ArcWorkspace *ws = nullptr;
    if (ksmarc_open_ws(workspace, &ws) != 0)
        return 1;
    ArcCoverHandle *h = nullptr;
    if (ksmarc_open_cover(cover, ws, &h) != 0) {
        ksmarc_close_ws(&ws);
        return 1;
    }
    // The values are copied out first, since closing the cover frees the handle.
    if (swap)
        *swap = h->swap;
    if (ext_naming)
        *ext_naming = h->ext_naming;
    if (double_precision)
        *double_precision = h->double_precision;
    // The cover is closed before the workspace, because unlink_handle still goes through the
    // workspace's list.
    ksmarc_close_cover(&h);
    ksmarc_close_ws(&ws);
    return 0;
}

} // extern "C"
