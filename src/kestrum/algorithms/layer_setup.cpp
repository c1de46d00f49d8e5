// Layer set-up: coordinate space, extents and dataset header of each layer, shared between
// layers that show the same dataset, read from the dataset (reprojected on the fly when allowed)
// or answered by a dynamic link's initialisation program.

#include "kestrum/algorithms/layer_setup.h"

#include "kestrum/blocktext/record_support.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/engine/pe_init.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/dlink_command.h"
#include "kestrum/util/core_settings.h"

#include "vds_guard.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace kestrum::records;

namespace {

// Gives each layer a dataset header, a coordinate space and a pair of corners.
// KSS_setup_algorithm_layers walks the layers that are turned on and calls
// setup_layer_cspace_and_extents_ex, which keeps the header in place, copies that of a layer
// showing the same dataset, reads the dataset, or asks a link's program. For a header read or
// copied, space_from_header then derives the space and corners, moving them into the algorithm's
// space where it can. Reading a header that carries an algorithm runs the loop check
// KSS_check_recur_alg, which sets up inner layers through the same path, so reading and checking
// call each other.
constexpr int kReplyMax = 1024; // a reply of this many bytes or more is refused
constexpr int kWaitSeconds = 3; // for the initialisation program to finish
constexpr int kReadSeconds = 1; // for each piece of its output

char *dup(const char *s) {
    return s ? strsave(s) : nullptr;
}

bool same_ci(const char *a, const char *b) {
    return KSS_strcasecmp(a ? a : "", b ? b : "") == 0;
}

// The length test comes first, so a text shorter than the suffix is refused before the subtraction
// could wrap round.
bool layer_setup_ends_with_ci(const std::string &s, const char *suffix) {
    const size_t n = std::strlen(suffix);
    return s.size() >= n && KSS_strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

// A link whose FileExtent names a dataset kind that has a header of its own.
bool header_extension(const char *extent) {
    if (extent == nullptr || std::strlen(extent) < 4)
        return false;
    // Ignores case and compares just the first four characters. A link with any other extent is
    // answered by link_init instead of by reading a header.
    for (const char *e : {".alg", ".map", ".kss", ".ksv"})
        if (KSS_strncasecmp(extent, e, 4) == 0)
            return true;
    return false;
}

// Releases the old strings before copying, so source must not be the target itself. Clearing the
// struct keeps the copy from starting with released pointers.
void set_space(CoordSpace *target, const CoordSpace *source) {
    ef_coordspace_contents(target);
    *target = CoordSpace{};
    cp_coordspace_noalloc(target, source);
}

// Gives -1 for a null path or a file that cannot be examined; callers test for a result of 0 or
// more.
int64_t modification_time(const char *path) {
    struct stat st {};
    if (path != nullptr && stat(path, &st) == 0)
        return static_cast<int64_t>(st.st_mtime);
    return -1;
}

// ---- Reading the header (step 5) ----

// The dataset name cut after its last blank or tab when that follows its last point, so that
// "name.ksv $$ALG" names "name.ksv".
std::string dataset_file(const char *path) {
    std::string s = path ? path : "";
    const size_t point = s.rfind('.');
    const size_t blank = s.find_last_of(" \t");
    // The blank must follow the point, so a name with a blank inside it stays whole: in "my
    // data.ksv" the blank is at 2 and the point at 7, and nothing is cut.
    if (point != std::string::npos && blank != std::string::npos && blank > point)
        s.erase(blank);
    return s;
}

int self_referential(const char *name) {
    std::string text = std::string("The Virtual Dataset \"") + name + "\" is self referential\n";
    return kss_error::dataset_message(text.c_str());
}

// The layer takes `space` (its contents become the layer's) and the extents, in place of its own.
void give_space(Stream *l, const CoordSpace &space, const Dscoord &tl, const Dscoord &br,
                bool multiple, int32_t desired) {
    // The struct is copied with its string pointers, so the caller must not release space after
    // this call.
    ef_coordspace_contents(&l->coordspace);
    l->coordspace = space;
    l->TopLeftCorner = tl;
    l->BottomRightCorner = br;
    l->MultipleCoordspaces = multiple ? 1 : 0;
    l->DesiredCoordinateType = desired;
}

// Builds the absolute name, reads the header under the guard, checks its size and then looks for
// loops. The layer receives the header once all of these have passed; on a failure the header is
// released here and the layer stays as it was.
int read_layer_header(Algorithm *a, Stream *l, const char *path) {
    if (l->dshdr != nullptr)
        return kss_error::internal_error("setup_stream_dshdr passed a non-null cache ptr\n");
    std::string file = dataset_file(path);
    char *absolute = nullptr;
    int result = KSM_build_abs_fspec(&absolute, nullptr, file.c_str());
    if (result != 0) {
        safe_free(absolute);
        return result;
    }
    DatasetHeader *h = nullptr;
    result = kestrum::algorithms::read_guarded_header(&h, absolute);
    // A raster of no cells, or of lines too long to read, is refused here, where it is named,
    // rather than by every drawing of the layer.
    if (result == 0)
        result = PE_check_dataset_size(h, path);
    if (result == 0 && h->algorithm != nullptr) {
        char *directory = KSM_get_dirname(absolute);
        char *loop = nullptr;
        // Two kinds of loop are refused: the dataset's algorithm uses the algorithm being set up,
        // or it leads back to a dataset within itself. The second check hands back a new string
        // naming that dataset, and the absolute name stands in when there is none.
        if (!is_empty(a->Name) && KSS_check_ds_in_alg(h->algorithm, directory, a->Name))
            result = self_referential(a->Name);
        else if (KSS_check_recur_alg(h->algorithm, nullptr, &loop))
            result = self_referential(loop ? loop : absolute);
        safe_free(loop);
        safe_free(directory);
        if (result == 0) {
            // A resolution of 0 counts as not given and is taken from the outer algorithm: with 96
            // outside, an inner 0 becomes 96 and an inner 300 stays.
            if (h->algorithm->DotsPerInchAcross == 0.0)
                h->algorithm->DotsPerInchAcross = a->DotsPerInchAcross;
            if (h->algorithm->DotsPerInchDown == 0.0)
                h->algorithm->DotsPerInchDown = a->DotsPerInchDown;
        }
    }
    safe_free(absolute);
    if (result != 0) {
        ef_dshdr(h);
        return result;
    }
    l->dshdr = h;
    l->time_stamp = KSS_dataset_time_stamp(h);
    // Compares pointers, not text: a path that is the layer's own string is already in place and
    // is not replaced by a copy of itself.
    if (l->Dataset != path)
        take_string(&l->Dataset, dup(path));
    return 0;
}

// ---- Space and extents from the header (step 6) ----

int space_from_header(Algorithm *a, Stream *l, const char *path, int reproject) {
    DatasetHeader *h = l->dshdr;
    if (h == nullptr)
        return kss_error::internal_error("setup_stream_cspace_extents passed a null cache ptr\n");
    Dscoord tl{}, br{};
    int result = setup_extents_from_dsh(h, &tl, &br);
    if (result != 0)
        return result;
    const std::string file = path ? path : "";
    const bool raster = h->DataType == DataType_Raster;
    // This flag becomes MultipleCoordspaces. A later set-up that finds it set, with the layer's
    // space still matching the algorithm's, leaves the space and corners as they are; with the
    // flag clear they are worked out again from the header.
    bool own = layer_setup_ends_with_ci(file, ".ksv") ||
               layer_setup_ends_with_ci(file, ".ksv $$ALG") || raster ||
               (layer_setup_ends_with_ci(file, ".kss") && same_ci(l->EditProgram, "ksm_vec"));
    CoordSpace space{};
    cp_coordspace_noalloc(&space, &h->coordspace);
    const bool strict = check_2_regs(&a->coordspace, &h->coordspace, 1) == 0;
    if (raster && !strict) {
        Dscoord rtl{}, rbr{}, probe{};
        // Each step must succeed before the layer is moved: the looser match, both corners
        // convertible, the new extents calculated, and those extents surviving the round trip. The
        // probe results are thrown away, since the conversions serve as a test here.
        if (reproject && check_2_regs(&a->coordspace, &h->coordspace, 0) == 0 &&
            cvt_any_coord_to_coord(&h->coordspace, &tl, &a->coordspace, &probe) == 0 &&
            cvt_any_coord_to_coord(&h->coordspace, &br, &a->coordspace, &probe) == 0 &&
            KSM_calculate_reprojected_extents(&a->coordspace, h, &rtl, &rbr) == 0 &&
            check_extents_round_trip(&a->coordspace, h, &rtl, &rbr) == 0) {
            ef_coordspace_contents(&space);
            space = CoordSpace{};
            cp_coordspace_noalloc(&space, &a->coordspace);
            tl = rtl;
            br = rbr;
        } else {
            // A raster that cannot be moved keeps the header's space and corners and is marked as
            // having no extents of its own in the algorithm.
            own = false;
        }
    } else if (!raster && own && !strict && check_2_regs(&a->coordspace, &h->coordspace, 0) == 0) {
        Dscoord ctl{}, cbr{};
        if (cvt_any_coord_to_coord(&h->coordspace, &tl, &a->coordspace, &ctl) == 0 &&
            cvt_any_coord_to_coord(&h->coordspace, &br, &a->coordspace, &cbr) == 0) {
            ef_coordspace_contents(&space);
            space = CoordSpace{};
            cp_coordspace_noalloc(&space, &a->coordspace);
            tl = ctl;
            br = cbr;
        }
    }
    // Taken before the switch to EN below, so that the layer still records LL as the wanted type:
    // an LL header gives a stored space of EN and a DesiredCoordinateType of LL.
    const int32_t desired = space.coordinate_type;
    if (space.coordinate_type == CoordSys_LL) {
        // Stored as EN of the same datum and projection; raster extents are already in the
        // projection's own units.
        CoordSpace en{};
        cp_coordspace_noalloc(&en, &space);
        en.coordinate_type = CoordSys_EN;
        if (!raster) {
            Dscoord etl{}, ebr{};
            result = cvt_any_coord_to_coord(&space, &tl, &en, &etl);
            if (result == 0)
                result = cvt_any_coord_to_coord(&space, &br, &en, &ebr);
            tl = etl;
            br = ebr;
        }
        ef_coordspace_contents(&space);
        // The strings of en pass to space here, so en is not released separately; whichever way
        // the method ends, they are then released or handed over once, through space.
        space = en;
    }
    if (result != 0) {
        ef_coordspace_contents(&space);
        return result;
    }
    // From here the layer owns the strings of space, which is why the success path does not
    // release them.
    give_space(l, space, tl, br, own, desired);
    return 0;
}

// ---- Dynamic-link initialisation (steps 8 to 14) ----

// Reads what the pipe holds until its end, a second without data, or max bytes; false on a
// read failure or when nothing came.
bool read_all(int fd, std::string &text, size_t max, int *error) {
    char buffer[512];
    *error = 0;
    for (;;) {
        if (!something_toread(fd, kReadSeconds))
            return !text.empty();
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = errno;
            return false;
        }
        if (n == 0)
            return !text.empty();
        text.append(buffer, static_cast<size_t>(n));
        // Tested after a whole piece is added, so the text can pass max: 1023 bytes held plus a
        // piece of 512 gives 1535 for a max of 1024. Callers compare the size with max instead of
        // expecting an exact cut.
        if (text.size() >= max)
            return true;
    }
}

// Owns the running program and the reading ends of its two pipes, so that each early return of
// link_init cleans up. Whoever has already reaped the process must set pid to 0, or the destructor
// would act on a process number that is no longer its own.
struct Child {
    ksm_pid pid = 0;
    int out = -1;
    int err = -1;
    ~Child() {
        if (pid > 0) {
            // Never leave it behind: a child that still runs is killed and reaped.
            int status = 0;
            // With a wait of 0 this asks for the state without pausing; a result of 0 is taken as
            // still running.
            if (KSM_waitpid(pid, &status, 0) == 0)
                win32_force_kill(pid);
            free_pid_table_entry(pid);
        }
        // Descriptor 0 is a valid one, hence -1 as the mark for not open.
        if (out >= 0)
            close(out);
        if (err >= 0)
            close(err);
    }
};

// Layers that are turned off do not count, nor does l itself. The answer decides whether link_init
// sends the algorithm's projection or "UNDEFINED".
bool other_layer_has_own_extents(const Algorithm *a, const Stream *l) {
    for (const Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (const Stream *o = s->streams; o != nullptr; o = o->next)
            if (o != l && !o->TurnedOff && o->MultipleCoordspaces)
                return true;
    return false;
}

// Runs the link's program with the command "mapinfo", reads one line of reply from its output and
// turns it into a space, corners and a header made up from the algorithm. Without a program, the
// layer takes the algorithm's own space and corners.
int link_init(Algorithm *a, Stream *l, const char *path) {
    if (l->dshdr != nullptr)
        return kss_error::internal_error("get_link_init_info was passed a non-null cache ptr\n");
    if (is_empty(l->InitialisationProgram)) {
        set_space(&l->coordspace, &a->coordspace);
        l->TopLeftCorner = a->TopLeftCorner;
        l->BottomRightCorner = a->BottomRightCorner;
        l->MultipleCoordspaces = 1;
        l->DesiredCoordinateType = a->coordspace.coordinate_type;
        l->time_stamp = 0;
        return KSS_create_fake_dshdr(&l->dshdr, a);
    }
    // The link's argument.
    std::string argument;
    // An extent that begins with a point marks a link that works on a file, so its argument must
    // be a plain absolute file name: "scene.dat $$ALG" loses the mark, then the trailing blank,
    // and "scene.dat" is made absolute. Other links get the dataset text unchanged, or an empty
    // argument when the layer has none.
    if (l->FileExtent != nullptr && l->FileExtent[0] == '.') {
        std::string file = path ? path : "";
        const size_t alg = file.find("$$ALG");
        if (alg != std::string::npos)
            file.erase(alg);
        while (!file.empty() && (file.back() == ' ' || file.back() == '\t'))
            file.pop_back();
        char *absolute = nullptr;
        int rc = KSM_build_abs_fspec(&absolute, nullptr, file.c_str());
        if (rc != 0) {
            safe_free(absolute);
            return rc;
        }
        argument = absolute;
        safe_free(absolute);
    } else if (!is_empty(l->Dataset)) {
        argument = path ? path : "";
    }
    // The projection is left to the link when no other layer has extents of its own.
    CoordSpace asked{};
    // A copy is changed, not the algorithm's own space, because the projection may be overwritten
    // below.
    cp_coordspace_noalloc(&asked, &a->coordspace);
    const bool undefined = !other_layer_has_own_extents(a, l);
    if (undefined)
        take_string(&asked.projection, strsave("UNDEFINED"));

    // Declared before the start so that its destructor covers the returns that follow.
    Child child;
    char message[512] = "";
    int started = forkexec_linkprog(l->InitialisationProgram, "mapinfo", &asked, &a->TopLeftCorner,
                                    &a->BottomRightCorner, 0, 0, 0.0, 0.0, argument.c_str(),
                                    &child.pid, &child.out, &child.err, message, sizeof message);
    // Released before the result is looked at, so both outcomes are covered.
    ef_coordspace_contents(&asked);
    if (started != 0)
        return kss_error::link_init_message(message);
    int status = 0;
    // Waits for the end first and reads afterwards. Three outcomes follow: still running after
    // three seconds, ended with a nonzero status, which reports the program's error output, or
    // ended with 0, which goes on to the reply.
    KSM_waitpid(child.pid, &status, kWaitSeconds);
    if (status == KSM_STILL_ACTIVE) {
        // Past its time: ended and reaped, then what it wrote before is read.
        win32_force_kill(child.pid);
        free_pid_table_entry(child.pid);
        // Marks the process as dealt with, so that the destructor only closes the pipes.
        child.pid = 0;
    } else {
        free_pid_table_entry(child.pid);
        child.pid = 0;
        if (status != 0) {
            std::string errors;
            int error = 0;
            read_all(child.err, errors, kReplyMax - 1, &error);
            return kss_error::link_init_program_failed(l->InitialisationProgram, status,
                                                       errors.c_str());
        }
    }
    std::string reply;
    int error = 0;
    if (!read_all(child.out, reply, kReplyMax, &error)) {
        std::string text = "read() from link init program failed";
        if (error != 0)
            text += std::string(": ") + std::strerror(error);
        return kss_error::link_init_message(text.c_str());
    }
    // A reply of 1023 bytes passes and one of 1024 is refused, since a text that reached the limit
    // may have been cut short.
    if (reply.size() >= static_cast<size_t>(kReplyMax)) {
        return kss_error::link_init_message_f(
            "Too much output from link init program. Maximum = %d bytes.", kReplyMax - 1);
    }
    // Only the first line counts. A line ended by a carriage return and a newline loses both, so
    // the last field is parsed without a stray character.
    const size_t line_end = reply.find('\n');
    if (line_end != std::string::npos)
        reply.erase(line_end);
    while (!reply.empty() && reply.back() == '\r')
        reply.pop_back();
    DlinkReply r{};
    if (int rc = ksm_parse_dlink_reply(reply.c_str(), &r); rc != 0) {
        ef_dlink_reply_contents(&r);
        return rc;
    }
    CoordSpace space{};
    space.datum = strsave(r.datum);
    // Undoes the "UNDEFINED" sent above: when the link returns it unchanged, the algorithm's
    // projection is used. A link that names a projection keeps its own answer.
    space.projection = strsave(undefined && KSS_strcasecmp(r.projection, "UNDEFINED") == 0 &&
                                       a->coordspace.projection
                                   ? a->coordspace.projection
                                   : r.projection);
    const int32_t type = r.coordsystype;
    space.coordinate_type = type;
    space.units = strsave(r.units);
    space.rotation = r.rotation;
    // Must follow the three strings above, because the factor is looked up from the datum, the
    // final projection and the units.
    space.unit_factor =
        get_meter_factor_from_datum_proj(space.datum, space.projection, space.units);
    Dscoord tl{}, br{};
    dlink_reply_corners(&r, &tl, &br);
    tl.z = br.z = 0.0;
    const bool multi = r.multi != 0;
    // The strings were copied and the numbers taken out before this, so r is not used again.
    ef_dlink_reply_contents(&r);
    if (type == CoordSys_LL) {
        // The corners in the EN form of the same datum and projection.
        CoordSpace en{};
        cp_coordspace_noalloc(&en, &space);
        en.coordinate_type = CoordSys_EN;
        // The conversion writes into tl and br, so its input is read from copies.
        const Dscoord ltl = tl, lbr = br;
        int rc = cvt_any_coord_to_coord(&space, &ltl, &en, &tl);
        if (rc == 0)
            rc = cvt_any_coord_to_coord(&space, &lbr, &en, &br);
        ef_coordspace_contents(&space);
        space = en;
        if (rc != 0) {
            ef_coordspace_contents(&space);
            return rc;
        }
    }
    DatasetHeader *h = nullptr;
    int rc = KSS_create_fake_dshdr(&h, a);
    if (rc != 0) {
        ef_coordspace_contents(&space);
        return rc;
    }
    // The made-up header gets the same corners as the layer, so both agree on the extents the link
    // reported.
    h->vectorinfo.extents.TopLeftCorner = tl;
    h->vectorinfo.extents.BottomRightCorner = br;
    // With a program to run, the layer is not touched before this point, so every failure above
    // leaves its space and corners as they were.
    give_space(l, space, tl, br, multi, type);
    l->dshdr = h;
    l->time_stamp = 0;
    return 0;
}

// A layer of the algorithm (not l) that shows the same dataset and holds its header: l's
// neighbours first, then every layer in order.
Stream *sharing_layer(Algorithm *a, Stream *l, const char *path) {
    auto shows = [l, path](Stream *o) {
        return o != nullptr && o != l && !o->TurnedOff && o->dshdr != nullptr &&
               same_ci(o->Dataset, path);
    };
    if (shows(l->previous))
        return l->previous;
    if (shows(l->next))
        return l->next;
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (Stream *o = s->streams; o != nullptr; o = o->next)
            if (shows(o))
                return o;
    return nullptr;
}

} // namespace

// Gives the space in which a layer's corners are expressed. The result shares its strings with the
// layer, the algorithm or the header, so it must not be released and must not outlive them. With
// own false, the header must be present, except for a link whose extent names no header kind.
CoordSpace layer_corners_form(const Algorithm *a, const Stream *l, bool own) {
    const DatasetHeader *h = l->dshdr;
    if (l->Type == Stream_DynamicLink && (h == nullptr || !header_extension(l->FileExtent)))
        return l->coordspace;
    if (own) {
        // A raster that does not strictly match the algorithm was moved into its space, so its
        // corners are in the algorithm's terms.
        if (h != nullptr && h->DataType == DataType_Raster &&
            check_2_regs(&a->coordspace, &h->coordspace, 1) != 0)
            return a->coordspace;
        return l->coordspace;
    }
    CoordSpace form = h->coordspace;
    // Raster corners come from cvt_cell_to_nonLL_coord, so an LL raster has them in EN form.
    if (h->DataType == DataType_Raster && form.coordinate_type == CoordSys_LL)
        form.coordinate_type = CoordSys_EN;
    return form;
}

extern "C" {

int64_t KSS_dataset_time_stamp(const DatasetHeader *h) {
    std::string file = h->DataFile ? h->DataFile : (h->Name ? h->Name : "");
    if (h->DataSetType == DataSetType_Translated && !file.empty()) {
        char *kss = KSM_replace_ext(file.c_str(), ".kss");
        if (kss != nullptr && modification_time(kss) >= 0)
            file = kss;
        safe_free(kss);
    }
    int64_t t = modification_time(file.c_str());
    return t >= 0 ? t : h->LastUpdated;
}

int setup_extents_from_dsh(const DatasetHeader *h, Dscoord *tl, Dscoord *br) {
    if (h == nullptr)
        return kss_error::null_dataset_header();
    if (h->DataType == DataType_Raster) {
        int rc = cvt_cell_to_nonLL_coord(h, 0.0, 0.0, tl);
        if (rc == 0)
            rc = cvt_cell_to_nonLL_coord(h, h->rasterinfo.NrOfCellsPerLine, h->rasterinfo.NrOfLines,
                                         br);
        return rc;
    }
    *tl = h->vectorinfo.extents.TopLeftCorner;
    *br = h->vectorinfo.extents.BottomRightCorner;
    return 0;
}

// Sets up one layer from path in one of four ways: refresh from the header already held, copy from
// a sharing layer, ask a link's program, or read the dataset. Success guarantees a header in
// l->dshdr, which callers use without testing it.
int setup_layer_cspace_and_extents_ex(Algorithm *a, Stream *l, void *, const char *path,
                                      int may_share, int reproject) {
    if (l == nullptr)
        return kss_error::null_stream();
    if (a == nullptr)
        return kss_error::no_algorithm();
    // Step 1: a header for another dataset, or one whose own extents no longer register, is put
    // aside; it comes back when the set-up fails.
    DatasetHeader *aside = nullptr;
    if (l->dshdr != nullptr && !same_ci(l->Dataset, path)) {
        aside = l->dshdr;
        l->dshdr = nullptr;
    }
    if (l->dshdr != nullptr && l->MultipleCoordspaces &&
        check_2_regs(&a->coordspace, &l->coordspace, 1) != 0) {
        aside = l->dshdr;
        l->dshdr = nullptr;
        // Sharing is switched off so that the header is read afresh instead of copied from another
        // layer.
        may_share = 0;
    }
    // A copy, because callers pass l->Dataset itself as path and that string is replaced further
    // down.
    std::string dataset = path ? path : "";
    int result = 0;
    const bool link = l->Type == Stream_DynamicLink;
    if (l->dshdr != nullptr) {
        // A layer with extents of its own that still match needs nothing, and a link answered by
        // its program has no dataset to derive them from.
        if (!l->MultipleCoordspaces && !(link && !header_extension(l->FileExtent)))
            result = space_from_header(a, l, dataset.c_str(), reproject);
    } else {
        // Links do not borrow a header: theirs comes from their program or from their own read.
        Stream *other = may_share && !link ? sharing_layer(a, l, dataset.c_str()) : nullptr;
        if (other != nullptr) {
            cp_dshdr(&l->dshdr, other->dshdr);
            l->time_stamp = other->time_stamp;
            set_space(&l->coordspace, &other->coordspace);
            l->TopLeftCorner = other->TopLeftCorner;
            l->BottomRightCorner = other->BottomRightCorner;
            l->MultipleCoordspaces = other->MultipleCoordspaces;
            l->DesiredCoordinateType = other->DesiredCoordinateType;
            take_string(&l->Dataset, strsave(dataset.c_str()));
            // Worked out again for this layer, since the outcome also depends on its own
            // EditProgram.
            result = space_from_header(a, l, dataset.c_str(), reproject);
        } else if (link && !header_extension(l->FileExtent)) {
            result = link_init(a, l, dataset.c_str());
            if (result == 0)
                take_string(&l->Dataset, strsave(dataset.c_str()));
        } else {
            result = read_layer_header(a, l, dataset.c_str());
            if (result == 0)
                result = space_from_header(a, l, dataset.c_str(), reproject);
        }
    }
    if (result == 0 && l->dshdr == nullptr)
        result = kss_error::cannot_open_file(dataset.c_str());
    if (result != 0) {
        ef_dshdr(l->dshdr);
        l->dshdr = aside;
        return result;
    }
    ef_dshdr(aside);
    // An algorithm shown inside a layer is drawn flat: view modes from Planimetric3D to Flythrough
    // become Planimetric2D, and modes outside that range stay.
    if (l->dshdr->algorithm != nullptr && l->dshdr->algorithm->ViewMode >= ViewMode_Planimetric3D &&
        l->dshdr->algorithm->ViewMode <= ViewMode_Flythrough)
        l->dshdr->algorithm->ViewMode = ViewMode_Planimetric2D;
    return 0;
}

int setup_layer_cspace_and_extents(Algorithm *a, Stream *l, void *ignored, const char *path,
                                   int may_share) {
    // Reprojection is allowed here whatever the reproject_on_fly setting says; callers that follow
    // the setting use the longer form.
    return setup_layer_cspace_and_extents_ex(a, l, ignored, path, may_share, 1);
}

// Fills the 8-bit colour table of classification and link layers from the wider one, three values
// to a colour. A table that already exists is overwritten in place, so it must have room for three
// times colour_count.
void setup_color24(Algorithm *a) {
    for (Stream *l = first_active_stream_in_alg(a); l != nullptr;
         l = next_active_stream_in_alg(a, l)) {
        if (l->Type != Stream_ClassificationDisplay && l->Type != Stream_Classification &&
            l->Type != Stream_DynamicLink)
            continue;
        if (l->colours == nullptr || l->colour_count <= 0)
            continue;
        const auto n = static_cast<size_t>(l->colour_count);
        if (l->colours24 == nullptr)
            l->colours24 = alloc_array<uint8_t>(3 * n);
        // Keeps the high byte of a 16-bit value: 65535 gives 255 and 32768 gives 128.
        for (size_t i = 0; i < 3 * n; ++i)
            l->colours24[i] = static_cast<uint8_t>(l->colours[i] >> 8);
    }
}

// Sets up the layers and then, through each header that carries an algorithm, the layers inside
// it. The result is 0 in every case, so callers must look at a layer's header to learn whether it
// was set up.
int KSS_setup_algorithm_layers(Algorithm *a) {
    if (a == nullptr)
        return 0;
    kestrum::algorithms::OpeningGuard guard(a->Name);
    if (!guard.entered())
        return 0; // already being set up further out: the loop is reported there
    const int reproject = core_settings().reproject_on_fly ? 1 : 0;
    for (Surface *s = a->surfaces; s != nullptr; s = s->next) {
        if (s->TurnedOff)
            continue;
        for (Stream *l = s->streams; l != nullptr; l = l->next) {
            if (l->TurnedOff)
                continue;
            // A layer's failure is reported by its set-up and does not fail the algorithm.
            if (setup_layer_cspace_and_extents_ex(a, l, nullptr, l->Dataset, 1, reproject) != 0)
                continue;
            // Done only for plain rasters, whose header describes real bands; a header with an
            // algorithm is handled by the recursion below.
            if (l->dshdr->DataType == DataType_Raster && l->dshdr->algorithm == nullptr)
                KSS_merge_new_d_with_f(&l->formula, l->dshdr);
            if (Algorithm *inner = l->dshdr->algorithm) {
                // Filled in before the recursion, so that a resolution given at the top is passed
                // down through several levels.
                if (inner->DotsPerInchAcross == 0.0)
                    inner->DotsPerInchAcross = a->DotsPerInchAcross;
                if (inner->DotsPerInchDown == 0.0)
                    inner->DotsPerInchDown = a->DotsPerInchDown;
                KSS_setup_algorithm_layers(inner);
            }
        }
    }
    return 0;
}

// Returns 1 when a layer's dataset is used again inside the algorithm that the dataset carries, at
// any level reached. Layers that are turned off are examined too. The name found is a new string
// that the caller frees; it is null when no loop is found.
int KSS_check_recur_alg(Algorithm *a, void **cleared, char **name) {
    if (cleared != nullptr)
        *cleared = nullptr;
    if (name != nullptr)
        *name = nullptr;
    if (a == nullptr)
        return 0;
    kestrum::algorithms::NestingGuard nesting;
    // Beyond the permitted nesting the answer is 0, which ends the descent without reporting a
    // loop.
    if (!nesting.allowed())
        return 0;
    const int reproject = core_settings().reproject_on_fly ? 1 : 0;
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (Stream *l = s->streams; l != nullptr; l = l->next) {
            if (is_empty(l->Dataset))
                continue;
            // Headers not yet held are read and stay with the layers, so the check also sets
            // layers up. A layer that cannot be set up is passed over, since there is nothing
            // inside it to follow.
            if (l->dshdr == nullptr &&
                setup_layer_cspace_and_extents_ex(a, l, nullptr, l->Dataset, 1, reproject) != 0)
                continue;
            Algorithm *inner = l->dshdr ? l->dshdr->algorithm : nullptr;
            if (inner == nullptr)
                continue;
            char *directory = KSM_get_dirname(l->Dataset);
            const int uses = KSS_check_ds_in_alg(inner, directory, l->Dataset);
            safe_free(directory);
            if (uses) {
                if (name != nullptr)
                    *name = strsave(l->Dataset);
                return 1;
            }
            // The inner call clears *name at its start and fills it when it finds a loop, so the
            // name reported is that of the deepest call.
            if (KSS_check_recur_alg(inner, nullptr, name))
                return 1;
        }
    return 0;
}

} // extern "C"
