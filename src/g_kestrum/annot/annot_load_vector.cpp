// Loading vector files: the edited layer is pointed at the file in the GUI thread, then a loader
// thread reads the objects, converted into the algorithm's coordinate space, and hands them to
// the GUI thread in batches of 100 as client events.
//
// The thread works on copies made when it starts (the file's header, the state's cell header,
// the algorithm's space and corners) and of the state it writes only the load-in-progress flag,
// so the GUI thread may re-point the layer or close the state meanwhile. Each batch is tagged
// with its state and load generation; one that no longer belongs to the current load is freed.
#include "annot_info_dialog.h"
#include "annot_load.h"

#include "annot_entry.h"
#include "annot_items.h"
#include "notify.h"
#include "preferences.h"

#include "kestrum/algorithms/mapped_dataset.h"
#include "kestrum/coords/conversion.h"
#include "kestrum/geo/coordsys.h"
#include "kestrum/geo/transform.h"
#include "kestrum/platform/error.h"
#include "kestrum/platform/error_codes.h"
#include "kestrum/platform/memory.h"
#include "kestrum/platform/threads.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/vector/vector_file.h"
#include "kestrum/vector/vector_projection.h"
#include "ksmguig/load_layer.h"
#include "ksmguig/message_window.h"
#include "ksmguig/mtclient.h"
#include "ksmguig/notices.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Carries a vector load from the GUI thread to a loader thread and brings its objects back.
// annot_load_vector_file builds a job and starts it, or leaves it waiting while another runs; at
// most one runs and one waits. The thread reads objects into a chain and posts it as batches,
// which batch_arrived links into the state's list. After the last batch the thread posts
// load_ended, which deletes the job, frees a closed state and starts the waiting job. Cancelling
// means clearing the state's loading flag, which the thread polls.
struct LoadJob {
    AnnotDataStruct *state = nullptr;
    // Value of the global counter when the job was made; its batches carry it and are dropped once
    // the counter has moved on.
    unsigned generation = 0;
    // This flag and the next record what the GUI thread saw at the start, so the thread can report
    // a missing window or algorithm without asking for either.
    bool window = false;
    bool algorithm = false;
    bool released = false; // the state was closed; free it once the thread has ended
    void (*free_later)(AnnotDataStruct *) = nullptr;
    DatasetHeader *file = nullptr;  // owned copy of the layer's header
    DatasetHeader *cells = nullptr; // owned copy of the state's cell header
    CoordSpace space{};             // owned contents: the algorithm's space
    Dscoord top_left{}, bottom_right{};
    ~LoadJob() {
        if (file)
            ef_dshdr(file);
        if (cells)
            ef_dshdr(cells);
        ef_coordspace_contents(&space);
    }
};

// Owns the chain from posting until batch_arrived either links the objects into the state or frees
// them.
struct Batch {
    AnnotDataStruct *state;
    unsigned generation;
    AnnotObjectChain chain;
};

// 1 from just before the spawn until the thread's work is done. It drops to 0 before load_ended is
// handled, so running_job can still be set while this is 0.
std::atomic<int> annot_load_running{0};
ksm_mutex annot_load_lock{};
ksm_thread load_thread{};
LoadJob *running_job = nullptr; // GUI thread: the job whose thread runs
LoadJob *waiting_job = nullptr; // GUI thread: the job that starts once it has ended
// Goes up by one with each job made, so a batch of load 3 is recognised as stale as soon as load 4
// has been asked for.
unsigned generation = 0;        // of the newest load asked for
int outstanding = 0;            // jobs asked for whose end the GUI thread has not seen
std::function<void(int)> batch_observer;

// Leaves the chain empty as well as freed, so a second call does nothing.
void free_chain(AnnotObjectChain &chain) {
    if (chain.first)
        ef_ksvec(&chain.last, &chain.first);
    chain = {};
}

int batch_arrived(vevent *ev);
int load_ended(vevent *ev);

// False means that no event could be made and data still belongs to the caller; after true it
// belongs to the handler.
bool post(veventHandler handler, void *data) {
    vevent *ev = veventCreateClient();
    if (!ev)
        return false;
    veventSetHandler(ev, handler);
    veventSetClientData(ev, data);
    veventPostAtInterrupt(ev);
    return true;
}

void post_chain(LoadJob *job, AnnotObjectChain &chain) {
    auto *b = new Batch{job->state, job->generation, chain};
    // The batch now holds the objects, so the thread's chain is emptied before the post and the
    // two never share them.
    chain = {};
    if (!post(&batch_arrived, b)) {
        g_thread_pop_warning(nullptr, "Unable to post annotation client event");
        free_chain(b->chain);
        delete b;
    }
}

// Returns 0 on every path; problems are shown as warnings. After the file has opened, each exit
// closes it and frees a chain that was not posted.
int load_thread_body(LoadJob *job) {
    if (!job->window)
        return g_thread_pop_warning(nullptr, "Current window is not annotation destination"), 0;
    if (!job->state)
        return g_thread_pop_warning(nullptr, "Map Composition system not initalized"), 0;
    if (!job->algorithm)
        return g_thread_pop_warning(nullptr, "No alg structure\n"), 0;
    AnnotDataStruct *s = job->state;
    VectorFile *vf = nullptr;
    if (!job->file || eo_vector(&vf, job->file, "r") != 0 || !vf)
        return g_thread_pop_warning(nullptr, "%s", KSS_error_text()), 0;
    AnnotVectorExtents check;
    check.vector_space = job->file->coordspace;
    check.vector_top_left = job->file->vectorinfo.extents.TopLeftCorner;
    check.vector_bottom_right = job->file->vectorinfo.extents.BottomRightCorner;
    check.algorithm_space = job->space;
    check.algorithm_top_left = job->top_left;
    check.algorithm_bottom_right = job->bottom_right;
    // Equal spaces need no conversion. Otherwise the file is told to convert into the algorithm's
    // space as it reads, and the resulting ids go to the extent check.
    if (!coordspaces_equal(&job->space, &job->file->coordspace)) {
        if (check_2_regs(&job->space, &job->file->coordspace, 0) != 0) {
            g_thread_pop_warning(nullptr, "%s", KSS_error_text());
            ec_vector(vf);
            return 0;
        }
        if (v_set_proj(vf, &job->space) != 0)
            g_thread_pop_warning(nullptr, "%s", KSS_error_text());
        check.vector_id = vf->source_id;
        check.algorithm_id = vf->target_id;
    }
    // Checked before the first object is read, so a file that lies elsewhere posts no batch at
    // all.
    if (!annot_check_vector_extents(job->cells, &check)) {
        ec_vector(vf);
        return 0;
    }
    AnnotObjectChain chain;
    std::string report;
    int counted = 0, line_seq = 0;
    for (;;) {
        VectorObject *o = nullptr;
        int clean = 1;
        char *message = nullptr;
        const int got = vg_obj(vf, &o, &line_seq, &clean, &message);
        // Messages are collected and shown once at the end, not one window per object.
        if (!clean && message) {
            report += message;
            report += "\n";
        }
        free(message);
        if (!got)
            break;
        // The difference is taken before posting empties the chain. With 98 counted and a group of
        // 5, the second step reaches 100 and posts all 103 objects; the next batch, at 200, then
        // holds 97.
        const int before = chain.count;
        if (!o || !annot_chain_take(&chain, o))
            continue;
        // Every 100th counted object (a split group may count several).
        for (int n = chain.count - before; n > 0; n--)
            if (++counted % 100 == 0) {
                // Cancelling takes effect here, so up to 100 more objects may be read first.
                // Batches already posted are left to batch_arrived to judge.
                if (!s->loading) {
                    ec_vector(vf);
                    free_chain(chain);
                    return 0;
                }
                post_chain(job, chain);
            }
    }
    ec_vector(vf);
    if (!s->loading) {
        free_chain(chain);
        return 0;
    }
    // Sends what remains after the last full hundred, which may be an empty chain; batch_arrived
    // accepts a count of 0.
    post_chain(job, chain);
    if (!report.empty())
        g_thread_show_message(report.c_str());
    return 0;
}

// The order matters: the state is written for the last time before the end is posted, because
// load_ended may free that state and deletes the job.
void annot_load_thread(void *data) {
    auto *job = static_cast<LoadJob *>(data);
    load_thread_body(job);
    if (job->state)
        job->state->loading = 0;
    ksm_mutex_begin(&annot_load_lock);
    annot_load_running = 0;
    ksm_mutex_end(&annot_load_lock);
    // After every batch: the GUI thread learns that this job has ended.
    while (!post(&load_ended, job))
        ksm_sleep(1);
    ksm_thread_exit(0);
}

// GUI thread: the job of a load of the state as it stands now.
LoadJob *make_job(AnnotDataStruct *s) {
    auto *job = new LoadJob;
    job->state = s;
    job->generation = ++generation;
    job->window = app_current_window() != nullptr;
    job->algorithm = s->algorithm != nullptr;
    // The layer's header is preferred, being the one just loaded; the file is opened by name only
    // without it. If neither works, file stays null and the thread reports it.
    if (s->layer && s->layer->dshdr)
        cp_dshdr(&job->file, s->layer->dshdr);
    else if (s->file_name)
        eg_dshdr(&job->file, s->file_name);
    // The cell header is needed when the extents are compared in cells; without one in the state,
    // a substitute is made from the algorithm.
    if (s->dshdr)
        cp_dshdr(&job->cells, s->dshdr);
    else if (s->algorithm)
        KSS_create_fake_dshdr(&job->cells, s->algorithm);
    if (s->algorithm) {
        cp_coordspace_noalloc(&job->space, &s->algorithm->coordspace);
        job->top_left = s->algorithm->TopLeftCorner;
        job->bottom_right = s->algorithm->BottomRightCorner;
    }
    return job;
}

// GUI thread, with the lock held and no thread running.
bool start(LoadJob *job) {
    // Set before the spawn because the new thread clears it when it ends; setting it afterwards
    // could overwrite that 0. A failed spawn undoes all three marks and leaves the job to the
    // caller.
    annot_load_running = 1;
    load_thread = _null_thread_id;
    AnnotDataStruct *s = job->state;
    s->loading = 1;
    running_job = job;
    if (!ksm_thread_spawn(&load_thread, nullptr, &annot_load_thread, job)) {
        annot_load_running = 0;
        running_job = nullptr;
        s->loading = 0;
        return false;
    }
    return true;
}

int batch_arrived(vevent *ev) {
    g_add_events();
    auto *b = static_cast<Batch *>(veventGetClientData(ev));
    if (!b)
        return 0;
    AnnotDataStruct *s = annot_current();
    // The state must still be current, the generation the newest, and the running job its own and
    // not released. The state pointer is compared before it is used, as it may belong to a closed
    // annotation.
    const bool ours = s && b->state == s && b->generation == generation && running_job &&
                      running_job->state == s && !running_job->released;
    if (!ours) {
        free_chain(b->chain);
        delete b;
        return s ? 1 : 0;
    }
    const int count = b->chain.count;
    // Items are made while the batch is still a list of its own, so the loop ends at its last
    // object. The whole chain is then joined behind the existing objects in one step.
    if (count > 0) {
        s->domain_change = 0;
        for (VectorObject *o = b->chain.first; o; o = o->next)
            annot_add_object_item(s, o, 1, 1);
        if (!s->first) {
            s->first = b->chain.first;
        } else {
            s->last->next = b->chain.first;
            b->chain.first->prev = s->last;
        }
        s->last = b->chain.last;
        s->domain_change = 1;
    }
    // Frees only the wrapper, as the state's list now owns the objects; count was read earlier for
    // this reason.
    delete b;
    if (count > 0 && batch_observer)
        batch_observer(count);
    return 1;
}

int load_ended(vevent *ev) {
    auto *job = static_cast<LoadJob *>(veventGetClientData(ev));
    if (!job)
        return 0;
    // Cleared first, since the waiting job below starts only when no job is running.
    if (running_job == job)
        running_job = nullptr;
    outstanding--;
    // The thread no longer touches the state at this point, so a state closed during the load can
    // now be freed.
    if (job->released && job->free_later)
        job->free_later(job->state);
    delete job;
    // The load asked for during the last one starts here. Its job was made at the time of asking,
    // so it reads the header copied then.
    if (waiting_job && !running_job) {
        LoadJob *next = waiting_job;
        waiting_job = nullptr;
        ksm_mutex_begin(&annot_load_lock);
        const bool ok = !annot_load_running && start(next);
        ksm_mutex_end(&annot_load_lock);
        if (!ok) {
            // This job will never post an end of its own, so its count is taken back here.
            outstanding--;
            delete next;
            g_pop_warning(nullptr, "File load thread spawn failure");
        }
    }
    return 1;
}

} // namespace

// Overwrites both links of o, so an object still in another list must have its next pointer read
// before the call.
void AnnotObjectChain::append(VectorObject *o) {
    o->next = nullptr;
    o->prev = last;
    if (last)
        last->next = o;
    else
        first = o;
    last = o;
    count++;
}

// Takes ownership of o: it is appended, replaced by its members, or freed. Returns 1 if the chain
// grew, which is the loader's sign to count.
int annot_chain_take(AnnotObjectChain *chain, VectorObject *o) {
    if (!o)
        return 0;
    switch (o->type) {
    case VOBJ_GROUP:
    case VOBJ_SYMBOL:
    case VOBJ_ICON: {
        VectorObject *first = nullptr, *last = nullptr, *g = o;
        // Clears stale links so that the split sees a list holding just this group.
        o->next = o->prev = nullptr;
        // A list of the group alone, split in place into its members (nested groups too).
        first = last = o;
        if (v_group_split(nullptr, nullptr, &g, &last, &first) != 0) {
            if (g)
                vf_obj(g);
            return 0;
        }
        int n = 0;
        for (VectorObject *m = first; m;) {
            // Read before append, which sets the member's next to null.
            VectorObject *next = m->next;
            chain->append(m);
            m = next;
            n++;
        }
        return n > 0 ? 1 : 0;
    }
    default:
        // A type outside the known range is freed and left out, not passed on to the item code.
        if (o->type < 0 || o->type > VOBJ_LAST_TYPE) {
            vf_obj(o);
            return 0;
        }
        chain->append(o);
        return 1;
    }
}

// A message that begins with P in either case is answered with 0; others go to the library's usual
// handler.
int annot_geodetic_error(const char *message) {
    if (!message || message[0] == 'P' || message[0] == 'p')
        return 0;
    return kss_error::geodetic_transform_error(message);
}

// Returns 1 to go on with the load, 0 after a warning. Both boxes are brought into one measure,
// geodetic degrees or cells of the given header, and then compared with a wide margin.
int annot_check_vector_extents(const DatasetHeader *cells, const AnnotVectorExtents *in) {
    const char *conversion =
        "An error has occurred converting the vector Dataset Header files extents into the "
        "Coordinate system of the current Alogorithm.\n\nPlease validate the vector dataset "
        "before attempting to load it over the algorithm again.\n\nThe errror message was: "
        "'%s'.\n";
    if (!in)
        return 1;
    const CoordSpace &vs = in->vector_space, &as = in->algorithm_space;
    auto geodetic = [](const CoordSpace &c) {
        return c.projection && KSS_strcasecmp(c.projection, "GEODETIC") == 0;
    };
    // Goes by degrees only with two valid ids and a vector space that is not raw. Two geodetic
    // spaces of the same coordinate type need no transform and are compared in cells.
    const bool convert =
        in->vector_id != -1 && in->algorithm_id != -1 && vs.coordinate_type != CoordSys_RAW &&
        !(geodetic(vs) && geodetic(as) && vs.coordinate_type == as.coordinate_type);
    // The vector's box and the algorithm's, each as two opposite corners.
    double v[4] = {}, a[4] = {};
    if (convert) {
        // Held to the end of this branch: the error handler and the source and target settings
        // belong to the whole library, so another thread's transform must not come in between.
        kestrum::MutexGuard lock(KSM_GLOBAL_GDT_MUTEX);
        int vector_ll = gdt_crelock_coord_sys(vs.datum, "GEODETIC", "natural");
        int algorithm_ll = gdt_crelock_coord_sys(as.datum, "GEODETIC", "natural");
        gdt_install_error(&annot_geodetic_error);
        // Called at each way out of this branch, so the handler is taken down and the temporary
        // systems deleted; only those with an id above 0 were made.
        auto clean_up = [&] {
            gdt_install_error(nullptr);
            if (vector_ll > 0)
                gdt_delete_coord_sys(&vector_ll);
            if (algorithm_ll > 0)
                gdt_delete_coord_sys(&algorithm_ll);
        };
        // From one system to another in mode 1; false when the library refused.
        auto transform = [](int from, int to, double x, double y, double *ox, double *oy) {
            int source = from, target = to, mode = GDT_TRANS_MODE_NONE;
            if (gdt_set_source(&source) != 0 || gdt_set_target(&target) != 0)
                return false;
            gdt_mod_trans_mode(&mode);
            double z = 0, oz = 0;
            return gdt_transform(&x, &y, &z, ox, oy, &oz) == 0;
        };
        const Dscoord &tl = in->vector_top_left, &br = in->vector_bottom_right;
        // The vector's bottom-left and top-right corners are transformed, each to a longitude and
        // a latitude.
        if (vector_ll <= 0 || algorithm_ll <= 0 ||
            !transform(in->vector_id, vector_ll, tl.x, br.y, &v[0], &v[1]) ||
            !transform(in->vector_id, vector_ll, br.x, tl.y, &v[2], &v[3])) {
            clean_up();
            g_thread_pop_warning(nullptr, conversion, KSS_error_text());
            return 0;
        }
        for (int i = 0; i < 4; i++) {
            // Even places hold longitudes and odd ones latitudes, with 0.01 of slack for rounding.
            // The test is written as a negated range so that NaN, which fails every comparison, is
            // refused too.
            const double limit = i % 2 == 0 ? 360.01 : 90.01;
            if (!(v[i] >= -limit && v[i] <= limit)) {
                clean_up();
                g_thread_pop_warning(
                    nullptr, "%s",
                    "The dataset could not be loaded into the Map Composition system as the "
                    "extents are invalid.\n\nThere are two possible problems, either the extents "
                    "in the Dataset Header have not been calculated correctly or the Coordinate "
                    "system specified is incorrect.\n\nPlease validate the vector dataset before "
                    "attempting to load it over this algorithm again.");
                return 0;
            }
        }
        transform(in->algorithm_id, algorithm_ll, in->algorithm_top_left.x,
                  in->algorithm_top_left.y, &a[0], &a[1]);
        transform(in->algorithm_id, algorithm_ll, in->algorithm_bottom_right.x,
                  in->algorithm_bottom_right.y, &a[2], &a[3]);
        clean_up();
    } else {
        // With no header to measure cells by, the check is passed over and the load goes on.
        if (!cells)
            return 1;
        if (cvt_coord_to_cell(cells, &in->vector_top_left, &v[0], &v[1]) != 0 ||
            cvt_coord_to_cell(cells, &in->vector_bottom_right, &v[2], &v[3]) != 0 ||
            cvt_coord_to_cell(cells, &in->algorithm_top_left, &a[0], &a[1]) != 0 ||
            cvt_coord_to_cell(cells, &in->algorithm_bottom_right, &a[2], &a[3]) != 0) {
            g_thread_pop_warning(nullptr, conversion, KSS_error_text());
            return 0;
        }
    }
    // The algorithm's box grows by 100 times its size on each side: 0 to 10 becomes -1000 to 1010.
    // Only a vector far outside the view is turned away.
    const double w = std::abs(a[2] - a[0]), h = std::abs(a[3] - a[1]);
    const double ax0 = std::min(a[0], a[2]) - 100 * w, ax1 = std::max(a[0], a[2]) + 100 * w;
    const double ay0 = std::min(a[1], a[3]) - 100 * h, ay1 = std::max(a[1], a[3]) + 100 * h;
    const double vx0 = std::min(v[0], v[2]), vx1 = std::max(v[0], v[2]);
    const double vy0 = std::min(v[1], v[3]), vy1 = std::max(v[1], v[3]);
    auto inside = [](double x, double y, double x0, double x1, double y0, double y1) {
        return x >= x0 && x <= x1 && y >= y0 && y <= y1;
    };
    // Passes when a corner of either box lies in the other, edges included. The second pair of
    // loops covers a vector box so large that none of its own corners falls inside.
    bool ok = false;
    for (double x : {vx0, vx1})
        for (double y : {vy0, vy1})
            ok = ok || inside(x, y, ax0, ax1, ay0, ay1);
    for (double x : {ax0, ax1})
        for (double y : {ay0, ay1})
            ok = ok || inside(x, y, vx0, vx1, vy0, vy1);
    if (!ok)
        g_thread_pop_warning(
            nullptr,
            "Warning: The extents of the vector dataset lie outside the current algorithm "
            "extents\n\nEither you are currently zoomed in too far on the raster or the vector "
            "file does not overlay this raster.\n\nThere could possibly be a coordinate system "
            "miss-match in the latter case.");
    return ok ? 1 : 0;
}

// Returns 1 when the load has been started or queued, not when objects have arrived; those come
// later as batches.
int annot_load_vector_file(const char *name, int keep) {
    AnnotDataStruct *s = annot_current();
    if (!name || !*name || !s)
        return 0;
    // Copied before the old name is freed, because name may be that very string.
    char *copy = strdup(name);
    free(s->file_name);
    s->file_name = copy;
    if (keep == 0) {
        annot_remove_all_objects(s);
        annot_free_objects(s);
        Algorithm *a = s->algorithm;
        if (a && s->layer) {
            // Tells a layer that already had a dataset from one filled for the first time. In the
            // first case errors are shown and end the load; in the second the result is not tested
            // and the load goes on.
            const bool had = s->layer->Dataset && *s->layer->Dataset;
            const int r = g_load_data_source_into_layer(a, s->layer, name,
                                                        {.show_errors = had,
                                                         .this_layer_only = true,
                                                         .reuse_loaded_headers = !had,
                                                         .reproject = pref_reproject_on_fly()});
            if (had && r != 0)
                return 0;
            if (!had) {
                if (adjust_for_aspect(a, a->DotsPerInchAcross, a->DotsPerInchDown) != 0)
                    return 0;
                notify_change(0x10, nullptr);
                s->object_count = 0;
            }
        }
        if (a && adjust_for_aspect(a, a->DotsPerInchAcross, a->DotsPerInchDown) != 0)
            return 0;
        s->pending_action = 1;
        s->object_count = 0;
    }
    // Made after the layer was re-pointed, since the job copies the layer's header as it stands at
    // this moment.
    LoadJob *job = make_job(s);
    outstanding++;
    ksm_mutex_begin(&annot_load_lock);
    bool ok = true;
    // Both are tested because the flag drops before load_ended has been handled; in between, a new
    // job has to wait although no thread is working.
    if (annot_load_running || running_job) {
        // The running thread stops at its next 100 objects; this load starts when it has ended.
        if (running_job && running_job->state)
            running_job->state->loading = 0;
        // Only the newest request waits. One that it replaces never ran, so it is deleted and
        // uncounted here.
        if (waiting_job) {
            outstanding--;
            delete waiting_job;
        }
        waiting_job = job;
    } else {
        ok = start(job);
    }
    ksm_mutex_end(&annot_load_lock);
    if (!ok) {
        outstanding--;
        delete job;
        g_pop_warning(nullptr, "File load thread spawn failure");
        return 0;
    }
    s->modified = 0;
    annot_info_refresh();
    return 1;
}

// Tells only whether a thread is at work; a queued load or an end not yet handled does not show
// here.
int annot_load_busy() {
    return annot_load_running.load();
}

// Counts waiting jobs and ends not yet handled too, so 0 means that every load asked for has been
// wound up.
int annot_load_outstanding() {
    return outstanding;
}

int annot_load_running_for(const AnnotDataStruct *s) {
    return s && ((running_job && running_job->state == s && !running_job->released) ||
                 (waiting_job && waiting_job->state == s))
               ? 1
               : 0;
}

const char *annot_load_file_of(const AnnotDataStruct *s) {
    // The waiting job is asked first, being the newer request. The name belongs to the job, so it
    // must not be kept past the job's end.
    if (waiting_job && waiting_job->state == s && waiting_job->file)
        return waiting_job->file->Name;
    if (running_job && running_job->state == s && running_job->file)
        return running_job->file->Name;
    return nullptr;
}

// Called in the GUI thread after each non-empty batch has been linked in, with its number of
// objects; an empty function switches it off.
void annot_load_set_batch_observer(std::function<void(int)> observer) {
    batch_observer = std::move(observer);
}

// For closing a state. Returns 1 when its thread still runs: the caller must then leave the state
// alone, and free_later gets it once that thread has ended.
int annot_load_hold_state(AnnotDataStruct *s, void (*free_later)(AnnotDataStruct *)) {
    if (!s)
        return 0;
    // A waiting job has no thread, so it can be deleted on the spot.
    if (waiting_job && waiting_job->state == s) {
        outstanding--;
        delete waiting_job;
        waiting_job = nullptr;
    }
    if (!running_job || running_job->state != s || running_job->released)
        return 0;
    // Asks the thread to stop early; released also makes batch_arrived drop whatever is still in
    // the queue for this state.
    s->loading = 0;
    running_job->released = true;
    running_job->free_later = free_later;
    return 1;
}
