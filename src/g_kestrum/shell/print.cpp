// Printing: the hardcopy engine "ksmhe" runs on a temporary copy of the current algorithm and,
// while the annotation editor is open on the window, of the annotation layer as edited. Its
// words are passed as an argument vector, so that no file name can add switches of its own.
#include "print.h"
#include "current_window.h"

#include "annot_save.h"
#include "annot_state.h"
#include "ksm3d_dialogs.h"
#include "preferences.h"
#include "records.h"
#include "run_control.h"
#include "startup.h"
#include "usermenu.h"

#include "kestrum/algorithms/regions.h"
#include "kestrum/arcinfo/arc_cover.h"
#include "kestrum/arcinfo/arc_coverage.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/geo/coordsys.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/files.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/config.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_projection.h"
#include "ksmde/roam.h"
#include "ksmguig/load_layer.h"
#include "ksmguig/notices.h"
#include "ksmguig/prefs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// "updated_copy_of_<base name>__", or "updated_copy_of_current_alg" for an unsaved algorithm.
std::string copy_prefix(const Algorithm *a) {
    if (!a->Name || !a->Name[0])
        return "updated_copy_of_current_alg";
    std::string base = a->Name;
    if (const auto slash = base.find_last_of('/'); slash != std::string::npos)
        base.erase(0, slash + 1);
    if (const auto dot = base.find_last_of('.'); dot != std::string::npos)
        base.erase(dot);
    return "updated_copy_of_" + base + "__";
}

// A name reserved in the private temporary directory: KSM_tempname made it as an empty file.
std::string reserve_name(const char *prefix) {
    char *reserved = KSM_tempname(nullptr, prefix);
    if (!reserved)
        return {};
    std::string name = reserved;
    safe_free(reserved);
    return name;
}

// A new temporary name with the extension; the name is reserved exclusively in the private
// temporary directory.
std::string temp_name(const std::string &prefix, const char *extension) {
    const std::string reserved = reserve_name(prefix.c_str());
    if (reserved.empty())
        return {};
    unlink(reserved.c_str());
    return reserved + extension;
}

const char kNotSaved[] = "Could not save updated algorithm.\n";

void warn_not_saved(const char *why) {
    g_pop_warning(nullptr, "%s%s", kNotSaved, why);
}

// A new directory (mode 0700) in the private temporary directory, named from the prefix.
std::string temp_directory(const char *prefix) {
    std::string name = reserve_name(prefix);
    if (name.empty())
        return {};
    if (unlink(name.c_str()) != 0 || mkdir(name.c_str(), 0700) != 0) {
        unlink(name.c_str());
        return {};
    }
    return name;
}

std::string without_extension(const std::string &name) {
    char *stripped = KSM_strip_ext(name.c_str());
    std::string s = stripped ? stripped : name;
    safe_free(stripped);
    return s;
}

void set_string(char **field, const std::string &value) {
    safe_free(*field);
    *field = strdup(value.c_str());
}

void free_region_list(RasterInfo *info) {
    while (RegionInfo *r = info->regions) {
        info->regions = r->next;
        ef_regioninfo(r);
    }
}

// The copies that a failed step leaves behind go; the engine never hears of them.
void remove_copies(std::string *b, std::string *c, std::string *d) {
    for (std::string *file : {b, c})
        if (!file->empty())
            unlink(file->c_str());
    if (!d->empty()) {
        char *workspace = nullptr;
        if (arcinfo_unpack_fspec(d->c_str(), &workspace, nullptr, nullptr) != 0 || !workspace)
            workspace = strdup(d->c_str());
        ksm_rmrfdir(workspace);
        free(workspace);
    }
    b->clear();
    c->clear();
    d->clear();
}

// A conversion of objects from one space into another.
class Conversion {
  public:
    Conversion() = default;
    Conversion(const Conversion &) = delete;
    Conversion &operator=(const Conversion &) = delete;
    ~Conversion() {
        v_release_proj(&file_);
        ef_coordspace_contents(&source_.coordspace);
    }
    // 0, or the library's error code.
    int set(const CoordSpace *from, const CoordSpace *to) {
        cp_coordspace_noalloc(&source_.coordspace, from);
        file_.header = &source_;
        file_.source_id = file_.target_id = -1;
        return v_set_proj(&file_, to);
    }
    void convert(VectorObject *o) { v_conv_obj(&file_, o); }

  private:
    DatasetHeader source_{};
    VectorFile file_{};
};

// The editor holds its objects in the algorithm's space: a header of another space (a layer
// shown reprojected) is written in the algorithm's, its extents carried across, so that it
// describes the coordinates beside it.
void header_in_space(DatasetHeader *h, const CoordSpace *to) {
    Dscoord &top_left = h->vectorinfo.extents.TopLeftCorner;
    Dscoord &bottom_right = h->vectorinfo.extents.BottomRightCorner;
    Dscoord tl{}, br{};
    if (cvt_any_coord_to_coord(&h->coordspace, &top_left, to, &tl) == 0 &&
        cvt_any_coord_to_coord(&h->coordspace, &bottom_right, to, &br) == 0) {
        top_left = tl;
        bottom_right = br;
    }
    ef_coordspace_contents(&h->coordspace);
    h->coordspace = CoordSpace{};
    cp_coordspace_noalloc(&h->coordspace, to);
}

int save_vector_annotation(const AnnotDataStruct *s, const std::string &b, DatasetHeader *h,
                           int same) {
    if (!same && s->algorithm)
        header_in_space(h, &s->algorithm->coordspace);
    VectorFile *f = nullptr;
    if (eo_vector(&f, h, "w") != 0 || !f) {
        warn_not_saved(KSS_error_text());
        return 0;
    }
    if (vp_all_obj(f, s->first, 0) != 0) {
        const std::string why = KSS_error_text();
        ec_vector_abandon(f);
        if (h->DataFile)
            unlink(h->DataFile);
        warn_not_saved(why.c_str());
        return 0;
    }
    if (ec_vector(f) != 0 || ep_dshdr(h, b.c_str()) != 0) {
        warn_not_saved(KSS_error_text());
        return 0;
    }
    return 1;
}

int save_region_annotation(const AnnotDataStruct *s, std::string *b, DatasetHeader *h, int same) {
    if (h->DataType != DataType_Raster && s->algorithm) {
        if (cp_algorithm_all(&h->algorithm, s->algorithm) != 0 || KSS_setup_dsh_from_alg(h) != 0) {
            warn_not_saved(KSS_error_text());
            return 0;
        }
    }
    *b = without_extension(*b) + ".kss";
    set_string(&h->Name, *b);
    const CoordSpace *objects = s->algorithm ? &s->algorithm->coordspace : nullptr;
    Conversion conversion;
    if (!same) {
        if (!objects || (is_raw_cspace(objects) != 0) != (is_raw_cspace(&h->coordspace) != 0)) {
            warn_not_saved("Cannot convert between RAW and NON-RAW coordinate spaces");
            return 0;
        }
        if (conversion.set(objects, &h->coordspace) != 0) {
            warn_not_saved(KSS_error_text());
            return 0;
        }
    }
    const int type = s->algorithm ? s->algorithm->coordspace.coordinate_type : CoordSys_RAW;
    VectorObject *first = nullptr, *last = nullptr;
    for (const VectorObject *o = s->first; o; o = o->next) {
        VectorObject *copy = nullptr;
        if (vs_clone_obj(o, &copy, type, 1) != 0 || !copy)
            continue;
        v_add_obj(nullptr, last, copy, &last, &first);
        if (!same)
            conversion.convert(copy);
        annot_take_current_colours(s, copy);
    }
    int ok = 1;
    if (!first) {
        free_region_list(&h->rasterinfo);
        setup_all_region(&h->rasterinfo);
        if (h->algorithm)
            reverse_streams_in_alg(h->algorithm);
        if (ep_dshdr(h, b->c_str()) != 0) {
            warn_not_saved(KSS_error_text());
            ok = 0;
        }
    } else {
        if (KSS_write_regions(first, h, b->c_str(), 1, 1, nullptr) != 0) {
            warn_not_saved(KSS_error_text());
            ok = 0;
        }
        ef_ksvec(&last, &first);
    }
    return ok;
}

int save_coverage_annotation(const AnnotDataStruct *s, std::string *d) {
    if (!s->cover)
        return 1;
    const std::string workspace = temp_directory("temp_arc_ws");
    if (workspace.empty()) {
        warn_not_saved(strerror(errno));
        return 0;
    }
    // The layer's drawing settings, the third part of its coverage name, stay with the copy.
    char *third = nullptr;
    if (s->layer && s->layer->Dataset && *s->layer->Dataset &&
        arcinfo_unpack_fspec(s->layer->Dataset, nullptr, nullptr, &third) != 0) {
        free(third);
        third = nullptr;
    }
    char *spec = nullptr;
    const int failed =
        ksmarc_save_cover(workspace.c_str(), "tmp_cover", s->cover) != 0 ||
        arcinfo_pack_fspec(&spec, workspace.c_str(), "tmp_cover", third ? third : "") != 0 || !spec;
    free(third);
    if (failed) {
        const std::string why = KSS_error_text();
        ksm_rmrfdir(workspace.c_str());
        free(spec);
        warn_not_saved(why.c_str());
        return 0;
    }
    *d = spec;
    free(spec);
    return 1;
}

} // namespace

int print_save_annotation(std::string *b, std::string *, std::string *d, DatasetHeader *header,
                          int same, int *kind) {
    AnnotDataStruct *s = annot_current();
    // Only the window's own objects belong in its copy.
    if (!s || s != annot_state_of(current_dest) || s->kind < 0 || s->kind > 2) {
        g_pop_warning(app_main_window(), "%sInternal error: Could not get annotation data\n",
                      kNotSaved);
        return 0;
    }
    *kind = s->kind;
    switch (s->kind) {
    case 0:
        return save_vector_annotation(s, *b, header, same);
    case 1:
        return save_region_annotation(s, b, header, same);
    default:
        return save_coverage_annotation(s, d);
    }
}

namespace {

// The layer being edited in the copy is written to B (with C, or to D for a coverage) and the
// copy's layer is made to show it. False when the copy cannot be printed: nothing is left.
bool print_annotation_copy(Algorithm *copy, std::string *b, std::string *c, std::string *d) {
    Stream *layer = get_annot_edit_stream(copy);
    if (!layer)
        return false;
    DatasetHeader *h = nullptr;
    if (layer->dshdr) {
        if (cp_dshdr(&h, layer->dshdr) != 0)
            h = nullptr;
    } else if (KSS_create_fake_dshdr(&h, copy) == 0 && h) {
        h->DataType = DataType_Raster;
        h->rasterinfo.CellType = CellType_Unsigned16BitInteger;
    }
    if (!h) {
        warn_not_saved(KSS_error_text());
        return false;
    }
    // The editor holds its objects in the algorithm's space, converting what it loads into it.
    const int same = coordspaces_equal(&copy->coordspace, &h->coordspace);
    *c = reserve_name("temp_current_vec_copy");
    if (c->empty()) {
        warn_not_saved(strerror(errno));
        ef_dshdr(h);
        return false;
    }
    *b = *c + ".ksv";
    set_string(&h->Name, *b);
    set_string(&h->DataFile, *c);
    int kind = 0;
    bool ok = print_save_annotation(b, c, d, h, same, &kind) != 0;
    ef_dshdr(h);
    if (ok && kind == 2) {
        unlink(b->c_str());
        unlink(c->c_str());
        b->clear();
        c->clear();
        if (!d->empty()) {
            set_string(&layer->Dataset, *d);
            char *workspace = nullptr;
            arcinfo_unpack_fspec(d->c_str(), &workspace, nullptr, nullptr);
            *d = workspace ? workspace : "";
            free(workspace);
        } else {
            safe_free(layer->Dataset);
            layer->Dataset = nullptr;
            layer->TurnedOff = 1;
        }
    } else if (ok) {
        // An annotation layer is a link, whose dataset is never joined to a directory: B is
        // given whole.
        ok = g_load_data_source_into_layer(copy, layer, b->c_str(),
                                           {.show_errors = true,
                                            .this_layer_only = true,
                                            .reuse_loaded_headers = true,
                                            .reproject = pref_reproject_on_fly()}) == 0;
    }
    if (!ok)
        remove_copies(b, c, d);
    return ok;
}

} // namespace

void print_make_copies(std::string *a_name, std::string *b_name, std::string *c_name,
                       std::string *d_name) {
    DestStruct *dest = current_dest;
    Algorithm *a = dest ? dest->algorithm : nullptr;
    if (!a || !first_active_stream_in_alg(a))
        return;
    CanvasStruct *c = dest->canvas;
    if (c && c->view_mode != 0) // the copy prints the 3-D view as it stands
        canvas_store_3d_view(c, a);
    Algorithm *copy = nullptr;
    if (cp_algorithm_all(&copy, a) != 0 || !copy) {
        if (copy)
            ef_algorithm(copy);
        return;
    }
    if (annot_state_of(dest) && !print_annotation_copy(copy, b_name, c_name, d_name)) {
        ef_algorithm(copy);
        return;
    }
    const std::string name = temp_name(copy_prefix(a), ".alg");
    const bool page_view = a->pagesize.PageConstraint != 0 && a->PageViewMode != 0;
    if (c && c->view_mode == 0 && !page_view && c->roam_view)
        KSMroam_calc_clip_extents(c->roam_view, &copy->TopLeftCorner, &copy->BottomRightCorner);
    if (!name.empty() && ep_algorithm(copy, name.c_str()) == 0)
        *a_name = name;
    else if (!name.empty())
        unlink(name.c_str());
    ef_algorithm(copy);
}

std::vector<std::string> print_command_words(const std::string &a, const std::string &b,
                                             const std::string &c, const std::string &d) {
    std::vector<std::string> words{"ksmhe", "-x"};
    if (!a.empty())
        words.insert(words.end(), {"-a", a});
    if (g_load_int_app_pref("Default PC Printing Flag", 1, "g_kestrum") != 0) {
        words.push_back("-P");
    } else {
        const char *hardcopy = p_current_config && p_current_config->DefaultHardcopy
                                   ? p_current_config->DefaultHardcopy
                                   : "";
        words.insert(words.end(), {"-h", hardcopy});
    }
    for (const auto &[flag, file] : {std::pair<const char *, const std::string *>{"-H", &a},
                                     {"-I", &b},
                                     {"-J", &c},
                                     {"-K", &d}})
        if (!file->empty())
            words.insert(words.end(), {flag, *file});
    if (dynamic_compilation_flag())
        words.push_back("-C");
    return words;
}

void open_hardcopy_cb(vobject *) {
    std::string a, b, c, d;
    print_make_copies(&a, &b, &c, &d);
    const std::vector<std::string> words = print_command_words(a, b, c, d);
    status_message("Opening: Print");
    std::vector<char *> argv;
    std::string line;
    for (const std::string &w : words) {
        argv.push_back(const_cast<char *>(w.c_str()));
        line += (line.empty() ? "" : " ") + w;
    }
    argv.push_back(nullptr);
    char error[512] = "";
    if (start_installed_program(argv.data(), error, sizeof error) != 0)
        g_pop_warning(nullptr, "Could not execute command: %s\nError was %s", line.c_str(), error);
}
