// The three annotation writers. None of them costs the user the file they had: the vector writer
// completes the new data file and the new header beside the old ones before either takes its
// place (the data file first, put back should the header not follow), the region writer replaces
// the header in one step, and the coverage writer writes the new coverage under a temporary name
// and swaps it in by renaming, the old one deleted only once the new one has its name.
#include "annot_info_dialog.h"
#include "annot_load.h"
#include "annot_save.h"

#include "notify.h"
#include "preferences.h"

#include "kestrum/algorithms/regions.h"
#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/geo/coordsys.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/platform/system_calls.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/region_list.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_projection.h"
#include "ksmguig/load_layer.h"
#include "ksmguig/message_window.h"
#include "ksmguig/notices.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char insufficient[] =
    "Unable to save file ... insufficient algorithm information available.\n";

bool exists(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// A new empty file beside `path` with a name no other file has; empty when none could be made.
std::string unique_beside(const std::string &path, mode_t mode) {
    // mkstemp turns the six X into a free name and creates the file in the same step. Building on
    // path itself keeps the new file in the directory of its target, where a rename can replace
    // the target in one step; across file systems rename fails.
    std::string t = path + ".XXXXXX";
    const int fd = mkstemp(t.data());
    if (fd < 0)
        return {};
    // mkstemp creates the file for its owner alone, and fchmod ignores the umask, so mode has to
    // arrive with the umask already taken off, as mode_of gives it.
    fchmod(fd, mode);
    close(fd);
    return t;
}

// An existing file hands its permission bits on to its replacement, as the rename would otherwise
// change them. A new file gets what plain creation gives: with a umask of 022, 0666 & ~022 is
// 0644.
mode_t mode_of(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// After a save the palette shows the current window's annotation again.
void show_palette() {
    annot_palette_retarget(app_current_window(), -1, -1);
}

// The new data file and header take the places of the old ones: the header is written complete
// beside the old one first, then the data file is put in place and the header follows; should it
// not, the old data file is put back. False (with the user told) when the old files stay.
bool write_dataset(VectorFile *f, DatasetHeader *h, const std::string &name,
                   const CoordSpace *space_for_header) {
    // f is used up on every way out of this function: it is abandoned on a failure before
    // ec_vector is called and not touched after that call. The header h stays the caller's. An
    // empty data name means no old data file, hence no backup.
    const std::string data = h->DataFile ? h->DataFile : "";
    auto warn = [&](const std::string &what, int error) {
        g_pop_warning(nullptr, "Unable to save file %s\n%s", what.c_str(),
                      error ? strerror(error) : KSS_error_text());
    };
    const std::string header_new = unique_beside(name, mode_of(name));
    if (header_new.empty()) {
        warn(name, errno);
        ec_vector_abandon(f);
        return false;
    }
    // The header is written under a temporary name: it names the file it becomes.
    if (!h->Name || !*h->Name) {
        safe_free(h->Name);
        h->Name = strsave(name.c_str());
    }
    // The header may be the state's own and outlive this save, so the other coordinate space is
    // lent to it for the write alone and taken back before the result is looked at.
    CoordSpace own = h->coordspace;
    if (space_for_header)
        h->coordspace = *space_for_header;
    const int hr = ep_dshdr(h, header_new.c_str());
    h->coordspace = own;
    if (hr != 0) {
        // The error text is copied first, so that the clean-up calls cannot replace it before it
        // is shown.
        const std::string text = KSS_error_text();
        ec_vector_abandon(f);
        unlink(header_new.c_str());
        g_pop_warning(nullptr, "%s", text.c_str());
        return false;
    }
    // The old data file stays reachable under a second name until the header is in place.
    std::string backup;
    if (exists(data)) {
        // unique_beside serves only to find a free name here: link fails when the new name exists,
        // so the empty file is removed again first. A hard link is a second name for the same
        // contents, so it keeps the old data as long as the new data file takes over the name and
        // is not written into the old file.
        backup = unique_beside(data, 0600);
        if (backup.empty() || unlink(backup.c_str()) != 0 ||
            link(data.c_str(), backup.c_str()) != 0) {
            const int e = errno;
            ec_vector_abandon(f);
            unlink(header_new.c_str());
            warn(data, e);
            return false;
        }
    }
    // When ec_vector fails, the old data file is taken to be still in place, so the backup name is
    // just dropped and not renamed back.
    if (ec_vector(f) != 0) {
        const std::string text = KSS_error_text();
        unlink(header_new.c_str());
        if (!backup.empty())
            unlink(backup.c_str());
        g_pop_warning(nullptr, "%s", text.c_str());
        return false;
    }
    if (kestrum::sys::calls.rename(header_new.c_str(), name.c_str()) != 0) {
        const int e = errno;
        // Renaming the backup over the new data file brings the old pair together again. Without a
        // backup there was no data file before, so the new one is removed and none stays behind
        // without its header.
        if (!backup.empty())
            kestrum::sys::calls.rename(backup.c_str(), data.c_str());
        else
            kestrum::sys::calls.unlink(data.c_str());
        unlink(header_new.c_str());
        warn(name, e);
        return false;
    }
    if (!backup.empty())
        kestrum::sys::calls.unlink(backup.c_str());
    return true;
}

} // namespace

// Returns 1 when saved and 0 otherwise. A null state or an empty name is refused silently; later
// failures have shown their message by the time 0 comes back.
int annot_save_vector_file(AnnotDataStruct *s, const char *name) {
    if (!s || !name || !*name)
        return 0;
    Algorithm *a = s->algorithm;
    if (s->orphaned) {
        if (!s->dshdr) {
            g_pop_warning(nullptr, "%s", insufficient);
            return 0;
        }
        // An orphaned state has its vector header made from the dataset header once and kept in
        // s->vector_header, where the next save finds it unless an export has dropped it.
        if (!s->vector_header && cp_dshdr(&s->vector_header, s->dshdr) == 0 && s->vector_header) {
            s->vector_header->DataType = DataType_Vector;
            s->vector_header->vectorinfo.Type = VecType_KSVEC;
        }
    } else if (!a) {
        g_pop_warning(nullptr, "%s", insufficient);
        return 0;
    }
    // temporary is non-null only when this function owns the header; otherwise h belongs to the
    // state. The returns after the header is set up therefore go through drop_temporary, which
    // leaves the state's header alone.
    DatasetHeader *temporary = nullptr;
    DatasetHeader *h = s->vector_header;
    if (!h) {
        if (KSS_create_fake_dshdr(&temporary, a) != 0 || !temporary) {
            g_pop_warning(nullptr, "%s", KSS_error_text());
            return 0;
        }
        h = temporary;
        h->DataType = DataType_Vector;
        h->vectorinfo.Type = VecType_KSVEC;
        if (!s->orphaned && s->layer) {
            h->vectorinfo.extents.TopLeftCorner = s->layer->TopLeftCorner;
            h->vectorinfo.extents.BottomRightCorner = s->layer->BottomRightCorner;
        }
    }
    auto drop_temporary = [&] {
        if (temporary)
            ef_dshdr(temporary);
    };
    // The header names its data file (new or not): the chosen name without its extension.
    if (!h->DataFile || !*h->DataFile || temporary) {
        free(h->DataFile);
        h->DataFile = KSM_strip_ext(name);
    }
    VectorFile *f = nullptr;
    if (eo_vector(&f, h, "w") != 0 || !f) {
        g_pop_warning(nullptr, "%s", KSS_error_text());
        drop_temporary();
        return 0;
    }
    // True when the algorithm's coordinate space differs from the header's. v_set_proj then gets
    // the algorithm's space and write_dataset puts the same space in the header; the two have to
    // stay in step.
    const bool other_space =
        !s->orphaned && s->kind != 2 && a && !coordspaces_equal(&a->coordspace, &h->coordspace);
    if (other_space) {
        show_palette();
        if (check_2_regs(&a->coordspace, &h->coordspace, 0) != 0) {
            g_pop_warning(nullptr, "%s", KSS_error_text());
            ec_vector_abandon(f);
            drop_temporary();
            return 0;
        }
        if (v_set_proj(f, &a->coordspace) != 0)
            g_pop_warning(nullptr, "%s", KSS_error_text());
    }
    vp_all_obj(f, s->first, 0);
    if (!write_dataset(f, h, name, other_space ? &a->coordspace : nullptr)) {
        drop_temporary();
        return 0;
    }
    annot_status("Vector annotation file saved");
    // A target kind equal to the state's kind is a save of the annotation itself. Another kind is
    // an export, which leaves file_name and modified alone, so unsaved changes still count as
    // unsaved.
    if (s->save_target_kind == s->kind) {
        if (!s->orphaned && a && s->layer)
            g_load_data_source_into_layer(a, s->layer, name,
                                          {.show_errors = true,
                                           .this_layer_only = true,
                                           .reproject = pref_reproject_on_fly()});
        // name may be the very string in s->file_name, so it is copied before that one is freed.
        char *copy = strdup(name);
        free(s->file_name);
        s->file_name = copy;
        drop_temporary();
        s->modified = 0;
        annot_info_refresh();
        notify_change_no_refresh(0x10, nullptr);
    } else {
        if (!temporary && s->vector_header) {
            ef_dshdr(s->vector_header);
            s->vector_header = nullptr;
        }
        drop_temporary();
    }
    return 1;
}

// Regions live in an existing dataset header, so name must be a file that is there and can be
// written. Copies of the objects are converted to that dataset's space and handed to
// KSS_write_regions. The target, the source header and the copies belong to this function and are
// freed at its end.
int annot_save_regions(AnnotDataStruct *s, const char *name) {
    if (!s || !name)
        return 0;
    if (!exists(name)) {
        show_palette();
        g_pop_warning(nullptr, "Dataset header file for region output doesn't exist");
        return 0;
    }
    if (!canwrite(name)) {
        show_palette();
        g_pop_warning(nullptr, "Can't write to dataset header file for region output");
        return 0;
    }
    if (s->pending_action == 4) {
        g_pop_warning(nullptr, "Cannot save while image is redrawing.");
        return 0;
    }
    DatasetHeader *target = nullptr;
    if (eg_dshdr(&target, name) != 0 || !target) {
        g_pop_warning(nullptr, "%s", KSS_error_text());
        return 0;
    }
    Algorithm *a = s->algorithm;
    const CoordSpace *source = nullptr;
    if (!s->orphaned && a)
        source = &a->coordspace;
    else if (s->dshdr)
        source = &s->dshdr->coordspace;
    if (!source) {
        g_pop_warning(nullptr, "%s", insufficient);
        ef_dshdr(target);
        return 0;
    }
    // Comparing with 0 first makes both sides plain booleans, so two different non-zero answers
    // still count as both raw.
    const bool raw_mismatch =
        (is_raw_cspace(source) != 0) != (is_raw_cspace(&target->coordspace) != 0);
    if (raw_mismatch && s->kind != 2) {
        g_pop_warning(nullptr, "Coordinate conversion is not possible between RAW and non RAW "
                               "coordinate systems.\nPlease select another destination file "
                               "and try again.");
        ef_dshdr(target);
        return 0;
    }
    DatasetHeader *source_header = nullptr;
    if (s->kind != 2 && !raw_mismatch) {
        if (!s->orphaned && a) {
            KSS_create_fake_dshdr(&source_header, a);
        } else if (s->dshdr && cp_dshdr(&source_header, s->dshdr) == 0 && source_header) {
            source_header->DataType = DataType_Vector;
            source_header->vectorinfo.Type = VecType_KSVEC;
        }
    }
    const int type = source->coordinate_type;
    VectorObject *first = nullptr, *last = nullptr;
    // The walk goes backwards and puts each copy in front of the list, which keeps the order: A,
    // B, C are copied as C, B, A and end as A, B, C. Copies are needed because conversion and
    // colouring below change the objects.
    for (VectorObject *o = s->last; o; o = o->prev) {
        VectorObject *copy = nullptr;
        if (vs_clone_obj(o, &copy, type, 1) == 0 && copy)
            v_add_obj(first, nullptr, copy, &last, &first);
    }
    const CoordSpace *cells = s->dshdr ? &s->dshdr->coordspace : source;
    const bool convert =
        s->kind != 2 && source_header && !coordspaces_equal(cells, &target->coordspace);
    bool ok = true;
    {
        // The converter points to source_header, so it has to be deleted before that header is
        // freed at the end.
        AnnotConverter *conv =
            convert ? new AnnotConverter(source_header, &target->coordspace) : nullptr;
        for (VectorObject *o = first; o; o = o->next) {
            if (conv)
                v_conv_obj(&conv->file, o);
            annot_take_current_colours(s, o);
        }
        delete conv;
    }
    if (!first) {
        // For kind 1 an empty list is a result to be saved, and the dataset's old regions go. For
        // another kind it must not wipe the regions that the dataset has.
        if (s->kind != 1) {
            // An export of nothing changes nothing.
            g_pop_warning(nullptr, "There are no objects to save as regions; the dataset "
                                   "header has not been changed.");
            ok = false;
        } else {
            // Deleting a region takes it out of the list being walked, so the walk starts again
            // from the head each time. With polygons All, A and B there are three passes: the
            // first deletes A, the second B, and the third finds nothing. Names are compared
            // exactly, and a region without a name is kept.
            for (bool again = true; again;) {
                again = false;
                for (RegionInfo *r = target->rasterinfo.regions; r; r = r->next)
                    if (r->Type == Region_Polygon && r->RegionName &&
                        strcmp(r->RegionName, "All") != 0) {
                        KSS_delete_region(target, r->RegionName);
                        again = true;
                        break;
                    }
            }
            setup_all_region(&target->rasterinfo);
            if (target->algorithm)
                reverse_streams_in_alg(target->algorithm);
            if (ep_dshdr(target, name) == 0) {
                g_pop_warning(nullptr,
                              "As no valid regions exist currently in the Annotation system the "
                              "dataset has been saved with no regions.\n\nAny previously "
                              "existing regions have been deleted.");
            } else {
                g_pop_warning(nullptr, "%s", KSS_error_text());
                ok = false;
            }
        }
    } else {
        char *report = nullptr;
        if (KSS_write_regions(first, target, name, s->kind == 1 ? 1 : 0, 1, &report) == 0) {
            if (report)
                g_show_message(report);
        } else {
            g_pop_warning(nullptr, "%s", KSS_error_text());
            ok = false;
        }
        free(report);
    }
    if (first)
        ef_ksvec(&last, &first);
    if (ok && s->save_target_kind == s->kind) {
        // Copied before s->file_name is freed below, since name may point to that string;
        // target->Name goes with target.
        const std::string header_name = target->Name ? target->Name : name;
        if (!s->orphaned && a && s->layer)
            g_load_data_source_into_layer(
                a, s->layer, header_name.c_str(),
                {.show_errors = true, .reproject = pref_reproject_on_fly()});
        annot_status("Vectors saved as regions");
        if (s->layer)
            s->layer->TurnedOff = 0;
        free(s->file_name);
        s->file_name = strdup(header_name.c_str());
        s->modified = 0;
        annot_info_refresh();
        notify_change_no_refresh(0x20, nullptr);
    }
    if (source_header)
        ef_dshdr(source_header);
    ef_dshdr(target);
    return ok ? 1 : 0;
}

int annot_save_coverage(AnnotDataStruct *s, const char *name) {
    if (!s || !s->cover || !name)
        return 0;
    std::string old_width;
    if (!s->orphaned && s->layer && s->layer->Dataset && *s->layer->Dataset) {
        char *w = nullptr, *c = nullptr, *t = nullptr;
        if (arcinfo_unpack_fspec(s->layer->Dataset, &w, &c, &t) == 0 && t)
            old_width = t;
        free(w);
        free(c);
        free(t);
    }
    char *workspace = nullptr, *cover = nullptr, *width = nullptr;
    if (arcinfo_unpack_fspec(name, &workspace, &cover, &width) != 0)
        return 0;
    const std::string ws = workspace ? workspace : "", cv = cover ? cover : "",
                      wd = width ? width : "";
    free(workspace);
    free(cover);
    free(width);
    const std::string path = ws + "/" + cv;
    auto fail = [&](const char *format, const char *text) {
        show_palette();
        g_pop_warning(nullptr, format, text);
        return 0;
    };
    struct stat st {};
    const bool there = stat(path.c_str(), &st) == 0;
    if (there && !S_ISDIR(st.st_mode))
        return fail("The selected coverage:\n%s\nalready exists and is the wrong type.\n\n"
                    "Please try again.",
                    path.c_str());
    if (there) {
        // Only a directory that opens as a coverage is taken for the old coverage.
        ArcCoverage *old = nullptr;
        // Without this test an ordinary directory of the same name would be renamed away and
        // deleted by the swap below.
        if (ksmarc_load_cover(ws.c_str(), cv.c_str(), &old) != 0 || !old)
            return fail("%s", KSS_error_text());
        ksmarc_unload_cover(&old);
    }
    s->cover->double_precision = s->cover_save_options[0];
    s->cover->dbase = s->cover_save_options[1];
    // The new coverage is first written complete under a name of its own in the workspace; then
    // the old one is renamed away, the new one renamed in (directory and INFO tables alike) and
    // only then the old one deleted. Should the new one not go in, the old one gets its name back.
    auto free_name = [&]() {
        // Process 1234567 tries ksmtmp234567, then ksmtmp234568: the remainder keeps the number to
        // six digits and the name to twelve characters. After 1000 taken names the result is
        // empty, which the callers treat as a failure. The name is looked up, not reserved.
        for (int n = 0; n < 1000; n++) {
            const std::string t = "ksmtmp" + std::to_string((getpid() + n) % 1000000);
            if (!exists(ws + "/" + t))
                return t;
        }
        return std::string();
    };
    if (!there) {
        if (ksmarc_save_cover(ws.c_str(), cv.c_str(), s->cover) != 0)
            return fail("%s", KSS_error_text());
    } else {
        const std::string fresh = free_name();
        if (fresh.empty() || ksmarc_save_cover(ws.c_str(), fresh.c_str(), s->cover) != 0) {
            const std::string text = KSS_error_text();
            if (!fresh.empty() && exists(ws + "/" + fresh))
                ksmarc_delete_cover(ws.c_str(), fresh.c_str());
            return fail("%s", text.c_str());
        }
        // This has to wait until fresh is written, because the lookup sees only what is on disk.
        // If both names are free, process 4321 gets ksmtmp4321 for fresh and ksmtmp4322 here;
        // asked earlier, it would get the same name twice.
        const std::string away = free_name();
        if (away.empty() || ksmarc_rename_cover(ws.c_str(), cv.c_str(), away.c_str()) != 0) {
            const std::string text = KSS_error_text();
            ksmarc_delete_cover(ws.c_str(), fresh.c_str());
            return fail("%s", text.c_str());
        }
        // At this point no coverage has the chosen name. If the new one cannot take it, the old
        // one is renamed back and the new one deleted; if that fails too, both are left and the
        // message tells where the old one is.
        if (ksmarc_rename_cover(ws.c_str(), fresh.c_str(), cv.c_str()) != 0) {
            std::string text = KSS_error_text();
            if (ksmarc_rename_cover(ws.c_str(), away.c_str(), cv.c_str()) == 0)
                ksmarc_delete_cover(ws.c_str(), fresh.c_str());
            else
                text += "\n\nThe coverage was kept as:\n" + ws + "/" + away;
            return fail("%s", text.c_str());
        }
        ksmarc_delete_cover(ws.c_str(), away.c_str());
    }
    if (s->save_target_kind == s->kind) {
        if (!s->orphaned && s->layer) {
            char *spec = nullptr;
            if (arcinfo_pack_fspec(&spec, ws.c_str(), cv.c_str(),
                                   !wd.empty() ? wd.c_str() : old_width.c_str()) != 0 ||
                !spec)
                return fail("%s", KSS_error_text());
            // The old string is freed only once the new one exists, so a failed pack leaves the
            // layer's source as it was. The packed string now belongs to the layer.
            free(s->layer->Dataset);
            s->layer->Dataset = spec;
        }
        free(s->file_name);
        s->file_name = strdup(name);
        s->modified = 0;
        annot_info_refresh();
        notify_change_no_refresh(0x10, nullptr);
    }
    return 1;
}

// The file member only carries the projection for v_conv_obj; no file is opened here. The header
// is held by pointer, so it must outlive the converter.
AnnotConverter::AnnotConverter(DatasetHeader *h, const CoordSpace *target) {
    file.header = h;
    file.source_id = file.target_id = -1;
    if (v_set_proj(&file, target) != 0)
        g_pop_warning(nullptr, "%s", KSS_error_text());
}

AnnotConverter::~AnnotConverter() {
    v_release_proj(&file);
}

void annot_take_current_colours(const AnnotDataStruct *state, VectorObject *o) {
    // The colour of these types is read and written through the poly member, so a type added here
    // must keep its colour there.
    const bool line_like = o->type == VOBJ_POLY || o->type == VOBJ_BOX || o->type == VOBJ_POLYGON ||
                           o->type == VOBJ_MAP_BOX || o->type == VOBJ_MAP_POLYGON;
    // One component of -1 is enough for all three to be replaced: {-1, 200, 0} with a state colour
    // of {255, 0, 0} becomes {255, 0, 0}, not {255, 200, 0}.
    if (line_like && (o->poly.clr[0] == -1 || o->poly.clr[1] == -1 || o->poly.clr[2] == -1))
        for (int i = 0; i < 3; i++)
            o->poly.clr[i] = state->colour[i];
}
