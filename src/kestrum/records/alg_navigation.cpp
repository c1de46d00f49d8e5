// Walking, counting, finding, moving, copying, deleting and reversing the surfaces, layers,
// inputs, kernels and transforms of an algorithm. No locks: the caller owns the algorithm.

#include "kestrum/blocktext/record_support.h"
#include "kestrum/platform/paths.h"
#include "kestrum/records/algorithm.h"
#include "kestrum/records/dshdr.h"
#include "kestrum/records/kernel.h"
#include "kestrum/records/transform.h"
#include "layer_groups.h"

#include <string>
#include <vector>

using namespace kestrum::records;

namespace {

// ---- Doubly linked lists whose elements hold previous and next ----

template <class T> T *last_of(T *first) {
    // An empty list gives null, which callers rely on when they pass a head unchecked.
    while (first != nullptr && first->next != nullptr)
        first = first->next;
    return first;
}

// Counts from the element given to the tail, so it yields the whole length only when given the
// head.
template <class T> int length_of(const T *first) {
    int n = 0;
    for (; first != nullptr; first = first->next)
        ++n;
    return n;
}

// The element must belong to the list of this head, because one without a predecessor makes the
// head move on. Its own links are cleared at the end, so a caller that needs a neighbour has to
// read it beforehand.
template <class T> void unlink(T **head, T *x) {
    if (x->previous != nullptr)
        x->previous->next = x->next;
    else
        *head = x->next;
    if (x->next != nullptr)
        x->next->previous = x->previous;
    x->previous = x->next = nullptr;
}

// Links x after `after`, or at the head when after is null.
template <class T> void link_after(T **head, T *after, T *x) {
    x->previous = after;
    // The successor is picked up before the predecessor or the head is pointed at x; the other way
    // round, the rest of the list would be lost.
    x->next = after != nullptr ? after->next : *head;
    if (x->next != nullptr)
        x->next->previous = x;
    if (after != nullptr)
        after->next = x;
    else
        *head = x;
}

// Changes places with the next element: moving A in A B C gives B A C. The neighbour is saved
// first because unlink clears x->next, and an element already at the tail stays put.
template <class T> void move_towards_tail(T **head, T *x) {
    T *next = x->next;
    if (next == nullptr)
        return;
    unlink(head, x);
    link_after(head, next, x);
}

template <class T> void move_towards_head(T **head, T *x) {
    T *previous = x->previous;
    if (previous == nullptr) {
        *head = x;
        return;
    }
    unlink(head, x);
    // Linking behind the predecessor's predecessor puts x one place forward: moving C in A B C
    // gives A C B. For B there is no such element, and null makes x the new head.
    link_after(head, previous->previous, x);
}

template <class T> void move_to_tail(T **head, T *x) {
    T *last = last_of(*head);
    // Besides saving work, this covers a list of one element, which would be empty after unlink.
    if (last == x)
        return;
    unlink(head, x);
    link_after(head, last_of(*head), x);
}

template <class T> void move_to_head(T **head, T *x) {
    if (x->previous != nullptr) {
        unlink(head, x);
        // The cast gives the template a typed pointer, as T can't be deduced from a bare nullptr.
        link_after(head, static_cast<T *>(nullptr), x);
    }
    *head = x;
}

// Swaps the two links of each element and ends with the head on the element visited last, so A B C
// becomes C B A. An empty list stays empty.
template <class T> void reverse(T **head) {
    T *p = *head;
    T *last = nullptr;
    while (p != nullptr) {
        T *next = p->next;
        p->next = p->previous;
        p->previous = next;
        last = p;
        p = next;
    }
    *head = last;
}

// The head variable of the surface list that holds the layer, or null.
Stream **layer_head(const Algorithm *a, const Stream *layer) {
    if (a == nullptr || layer == nullptr)
        return nullptr;
    // Walks back to the first layer and looks for the surface whose list starts there. The result
    // is the address of that surface's own head pointer, so the move functions can change it. A
    // layer from another algorithm's list matches no surface and gives null.
    const Stream *first = layer;
    while (first->previous != nullptr)
        first = first->previous;
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        if (s->streams == first)
            return &s->streams;
    return nullptr;
}

// All surfaces share one head, so the search merely proves that the surface belongs to this
// algorithm before its links are touched.
Surface **surface_head(Algorithm *a, const Surface *surface) {
    if (a == nullptr || surface == nullptr)
        return nullptr;
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        if (s == surface)
            return &a->surfaces;
    return nullptr;
}

bool active(const Stream *l) {
    return !l->TurnedOff;
}

// Judged by the data in the layer's header, unlike is_raster_stream, which goes by the layer type
// alone. A layer without a header doesn't count.
bool is_raster_layer(const Stream *l) {
    return l->Type != Stream_DynamicLink && l->dshdr != nullptr &&
           l->dshdr->DataType == DataType_Raster;
}

// ---- Reversing by groups ----

bool starts_ci(const char *s, const char *prefix) {
    // A missing description counts as not starting with the prefix, so callers needn't test for
    // null.
    return s != nullptr && KSS_strncasecmp(s, prefix, std::char_traits<char>::length(prefix)) == 0;
}

// Two layers form a pair when the text behind these prefixes is equal, ignoring case: "(Re) FFT -
// Band 1" goes with "(Im) FFT - Band 1".
const char kRe[] = "(Re) FFT - ";
const char kIm[] = "(Im) FFT - ";

// Real layers each followed by their imaginary layers, the others in order, unpaired imaginary
// layers last.
std::vector<Stream *> pair_fft_layers(const std::vector<Stream *> &order) {
    std::vector<Stream *> out;
    // Records which layers have been placed, so that each one ends up in the result exactly once.
    std::vector<bool> used(order.size(), false);
    for (size_t i = 0; i < order.size(); ++i) {
        Stream *l = order[i];
        // Left unplaced here, to be taken by its real layer or, failing that, by the last loop.
        if (starts_ci(l->Description, kIm))
            continue;
        used[i] = true;
        out.push_back(l);
        if (!starts_ci(l->Description, kRe))
            continue;
        // sizeof counts the terminating zero, hence the 1 taken off to land on the first character
        // after the prefix.
        const char *rest = l->Description + sizeof kRe - 1;
        // The search covers the whole list, as an imaginary layer may stand before its real one,
        // and it goes on after a match so that several can follow the same real layer.
        for (size_t j = 0; j < order.size(); ++j)
            if (!used[j] && starts_ci(order[j]->Description, kIm) &&
                KSS_strcasecmp(order[j]->Description + sizeof kIm - 1, rest) == 0) {
                used[j] = true;
                out.push_back(order[j]);
            }
    }
    for (size_t i = 0; i < order.size(); ++i)
        if (!used[i])
            out.push_back(order[i]);
    return out;
}

// Rebuilds both links and the head from scratch, ignoring the old ones. The order must therefore
// name each layer of the surface once: one left out would drop from the list, and one named twice
// would spoil the links.
void relink(Surface *s, const std::vector<Stream *> &order) {
    s->streams = nullptr;
    Stream *last = nullptr;
    for (Stream *l : order) {
        l->previous = last;
        l->next = nullptr;
        if (last == nullptr)
            s->streams = l;
        else
            last->next = l;
        last = l;
    }
}

// Reverses the groups but keeps the order inside each. Layers a1, b1, a2, c1 of groups a, b, a, c
// come out as c1, b1, a1, a2 when their types are alike. The layers are merely collected in
// vectors at first; their links stay untouched until relink.
void reverse_surface_by_groups(Surface *s, bool fft) {
    struct Group {
        std::string key;
        std::vector<Stream *> members;
    };
    std::vector<Group> groups;
    for (Stream *l = s->streams; l != nullptr; l = l->next) {
        const std::string key = layer_group_name(l);
        Group *g = nullptr;
        // Keys are compared without regard to case and needn't be adjacent. No two groups share a
        // key, so at most one candidate matches.
        for (Group &candidate : groups)
            if (KSS_strcasecmp(candidate.key.c_str(), key.c_str()) == 0)
                g = &candidate;
        if (g == nullptr) {
            groups.push_back(Group{key, {}});
            // Growing the vector may move the groups, so this pointer is used within the current
            // pass and looked up afresh in the next.
            g = &groups.back();
        }
        g->members.push_back(l);
    }
    // Each group is put before those already taken, in the list its first layer's type names.
    std::vector<Stream *> other, class_display, classification, link;
    for (const Group &g : groups) {
        // A group stays together, placed by the type of its first member even if others differ.
        // The reference matters: the insertion has to change the chosen list itself.
        std::vector<Stream *> &list = g.members[0]->Type == Stream_ClassificationDisplay
                                          ? class_display
                                      : g.members[0]->Type == Stream_Classification ? classification
                                      : g.members[0]->Type == Stream_DynamicLink    ? link
                                                                                    : other;
        list.insert(list.begin(), g.members.begin(), g.members.end());
    }
    // Whatever the reversed order, display layers for classes follow the ordinary ones, then come
    // classification layers and finally dynamic links.
    std::vector<Stream *> order = other;
    order.insert(order.end(), class_display.begin(), class_display.end());
    order.insert(order.end(), classification.begin(), classification.end());
    order.insert(order.end(), link.begin(), link.end());
    // Pairing comes after the four lists are joined, so a real layer and its imaginary one meet
    // even from different groups. Imaginary layers without a partner end up behind the dynamic
    // links.
    if (fft)
        order = pair_fft_layers(order);
    relink(s, order);
}

// Expects the second name to be absolute already and compares without regard to case. If no
// absolute form can be built for the dataset, its name is compared as it stands.
bool same_file(const char *dataset, const char *absolute_name) {
    if (is_empty(dataset))
        return false;
    char *absolute = nullptr;
    bool same = false;
    if (KSM_build_abs_fspec(&absolute, nullptr, dataset) == 0)
        same = KSS_strcasecmp(absolute, absolute_name) == 0;
    else
        same = KSS_strcasecmp(dataset, absolute_name) == 0;
    safe_free(absolute);
    return same;
}

// Virtual datasets nest no deeper than this in a search.
constexpr int kMaxNesting = 64;

// Looks at each layer's own dataset and then into the algorithm behind its header, if there is
// one. The depth limit also ends the search when an algorithm leads back to itself; what lies
// deeper counts as not found.
bool uses_dataset(const Algorithm *a, const char *absolute_name, int depth) {
    if (a == nullptr || depth > kMaxNesting)
        return false;
    for (const Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (const Stream *l = s->streams; l != nullptr; l = l->next) {
            if (same_file(l->Dataset, absolute_name))
                return true;
            if (l->dshdr != nullptr && l->dshdr->algorithm != nullptr &&
                uses_dataset(l->dshdr->algorithm, absolute_name, depth + 1))
                return true;
        }
    return false;
}

} // namespace

extern "C" {

// ---- Counting and finding ----

int nr_surfaces_in_alg(const Algorithm *a) {
    return a ? length_of(a->surfaces) : 0;
}

// Counts from 0, with -1 for a surface that isn't in the list, whereas stream_id counts from 1.
int surface_index_in_alg(const Algorithm *a, const Surface *surface) {
    if (a == nullptr || surface == nullptr)
        return -1;
    int i = 0;
    for (const Surface *s = a->surfaces; s != nullptr; s = s->next, ++i)
        if (s == surface)
            return i;
    return -1;
}

// Layers and surfaces that are turned off are counted too.
int nr_streams_in_alg(const Algorithm *a) {
    int n = 0;
    if (a != nullptr)
        for (const Surface *s = a->surfaces; s != nullptr; s = s->next)
            n += length_of(s->streams);
    return n;
}

int nr_streams_in_surface(const Surface *s) {
    return s ? length_of(s->streams) : 0;
}

// Compares addresses, so a copy of a layer isn't found, and layer itself is not dereferenced.
Surface *surface_of_stream(const Algorithm *a, const Stream *layer) {
    if (a == nullptr || layer == nullptr)
        return nullptr;
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (const Stream *l = s->streams; l != nullptr; l = l->next)
            if (l == layer)
                return s;
    return nullptr;
}

// Looks at the first surface alone: if that one is empty the result is null, even when later
// surfaces hold layers.
Stream *first_stream_in_alg(const Algorithm *a) {
    return a && a->surfaces ? a->surfaces->streams : nullptr;
}

Stream *first_stream_in_surface(const Surface *s) {
    return s ? s->streams : nullptr;
}

Stream *last_stream_in_surface(const Surface *s) {
    return s ? last_of(s->streams) : nullptr;
}

Stream *get_last_stream_in_surface(const Surface *s) {
    return last_stream_in_surface(s);
}

// The mirror image of first_stream_in_alg: an empty last surface gives null, whatever the surfaces
// before it hold.
Stream *last_stream_in_alg(const Algorithm *a) {
    return a ? last_stream_in_surface(last_of(a->surfaces)) : nullptr;
}

Stream *next_stream(const Stream *l) {
    return l ? l->next : nullptr;
}

Stream *prev_stream(const Stream *l) {
    return l ? l->previous : nullptr;
}

// The position within the layer's own surface, found by counting predecessors: the first layer is
// 1, and null gives -1.
int stream_id(const Stream *l) {
    if (l == nullptr)
        return -1;
    int id = 1;
    for (const Stream *p = l->previous; p != nullptr; p = p->previous)
        ++id;
    return id;
}

StreamInput *first_stream_input(const Stream *l) {
    return l ? l->inputs : nullptr;
}

StreamInput *last_stream_input(const Stream *l) {
    return l ? last_of(l->inputs) : nullptr;
}

StreamInput *next_stream_input(const StreamInput *in) {
    return in ? in->next : nullptr;
}

StreamInput *prev_stream_input(const StreamInput *in) {
    return in ? in->previous : nullptr;
}

// Inputs are numbered from 1, so n = 1 is the first. An n below 1 or past the end gives null.
StreamInput *nth_stream_input(const Stream *l, int n) {
    if (l == nullptr || n < 1)
        return nullptr;
    StreamInput *in = l->inputs;
    for (int i = 1; in != nullptr && i < n; ++i)
        in = in->next;
    return in;
}

int count_stream_inputs(const Stream *l) {
    return l ? length_of(l->inputs) : 0;
}

Kernel *first_stream_output_kernel(const Stream *l) {
    return l ? l->kernels : nullptr;
}
Kernel *last_stream_output_kernel(const Stream *l) {
    return l ? last_of(l->kernels) : nullptr;
}
Kernel *next_stream_output_kernel(const Kernel *k) {
    return k ? k->next : nullptr;
}
Kernel *prev_stream_output_kernel(const Kernel *k) {
    return k ? k->prev : nullptr;
}
Kernel *first_stream_input_kernel(const StreamInput *in) {
    return in ? in->kernels : nullptr;
}
Kernel *last_stream_input_kernel(const StreamInput *in) {
    return in ? last_of(in->kernels) : nullptr;
}
Kernel *next_stream_input_kernel(const Kernel *k) {
    return k ? k->next : nullptr;
}
Kernel *prev_stream_input_kernel(const Kernel *k) {
    return k ? k->prev : nullptr;
}
// Gives the address of the head pointer itself, so that a caller can put a kernel in front or
// replace the first one. It is valid as long as the layer is.
Kernel **p_first_stream_output_kernel(Stream *l) {
    return l ? &l->kernels : nullptr;
}
Kernel **p_first_stream_input_kernel(StreamInput *in) {
    return in ? &in->kernels : nullptr;
}
// The address of the link to the following kernel, which lets a caller insert or remove behind k
// without a special case for the tail.
Kernel **p_next_stream_output_kernel(Kernel *k) {
    return k ? &k->next : nullptr;
}
Kernel **p_next_stream_input_kernel(Kernel *k) {
    return k ? &k->next : nullptr;
}

Transform *first_stream_output_transform(const Stream *l) {
    return l ? l->transforms : nullptr;
}
Transform *last_stream_output_transform(const Stream *l) {
    return l ? last_of(l->transforms) : nullptr;
}
Transform *next_stream_output_transform(const Transform *t) {
    return t ? t->next : nullptr;
}
Transform *prev_stream_output_transform(const Transform *t) {
    return t ? t->prev : nullptr;
}
Transform *first_stream_input_transform(const StreamInput *in) {
    return in ? in->transforms : nullptr;
}
Transform *last_stream_input_transform(const StreamInput *in) {
    return in ? last_of(in->transforms) : nullptr;
}
Transform *next_stream_input_transform(const Transform *t) {
    return t ? t->next : nullptr;
}
Transform *prev_stream_input_transform(const Transform *t) {
    return t ? t->prev : nullptr;
}

// ---- Active and special layers ----

Stream *first_active_stream_in_surface(const Surface *s) {
    // Only the layers' own switches are looked at here; whether the surface is on is for the
    // caller to test.
    if (s == nullptr)
        return nullptr;
    for (Stream *l = s->streams; l != nullptr; l = l->next)
        if (active(l))
            return l;
    return nullptr;
}

// The algorithm isn't used. The search starts behind the given layer, which may itself be turned
// off.
Stream *next_active_stream_in_surface(const Algorithm *, const Stream *layer) {
    if (layer == nullptr)
        return nullptr;
    for (Stream *l = layer->next; l != nullptr; l = l->next)
        if (active(l))
            return l;
    return nullptr;
}

Stream *first_active_stream_in_alg(const Algorithm *a) {
    if (a == nullptr)
        return nullptr;
    for (const Surface *s = a->surfaces; s != nullptr; s = s->next)
        if (!s->TurnedOff)
            if (Stream *l = first_active_stream_in_surface(s))
                return l;
    return nullptr;
}

// Together with first_active_stream_in_alg this visits each active layer of the surfaces that are
// on, once and in list order. The rest of the layer's own surface comes first, then the later
// surfaces. A layer that isn't in the algorithm ends the walk with null.
Stream *next_active_stream_in_alg(const Algorithm *a, const Stream *layer) {
    const Surface *own = surface_of_stream(a, layer);
    if (own == nullptr)
        return nullptr;
    if (!own->TurnedOff)
        if (Stream *l = next_active_stream_in_surface(a, layer))
            return l;
    for (const Surface *s = own->next; s != nullptr; s = s->next)
        if (!s->TurnedOff)
            if (Stream *l = first_active_stream_in_surface(s))
                return l;
    return nullptr;
}

// Passes over active layers that are dynamic links, have no header or hold other than raster data.
Stream *first_active_raster_stream_in_Surface(const Surface *s) {
    if (s == nullptr)
        return nullptr;
    for (Stream *l = s->streams; l != nullptr; l = l->next)
        if (active(l) && is_raster_layer(l))
            return l;
    return nullptr;
}

Stream *first_active_raster_stream_in_alg(const Algorithm *a) {
    if (a == nullptr)
        return nullptr;
    for (const Surface *s = a->surfaces; s != nullptr; s = s->next)
        if (!s->TurnedOff)
            if (Stream *l = first_active_raster_stream_in_Surface(s))
                return l;
    return nullptr;
}

int got_active_intensity_stream_in_surface(const Surface *s) {
    if (s != nullptr)
        for (const Stream *l = s->streams; l != nullptr; l = l->next)
            if (active(l) && l->Type == Stream_Intensity)
                return 1;
    return 0;
}

int got_active_intensity_stream_in_alg(const Algorithm *a) {
    if (a != nullptr)
        for (const Surface *s = a->surfaces; s != nullptr; s = s->next)
            if (got_active_intensity_stream_in_surface(s))
                return 1;
    return 0;
}

// Goes by the type alone, so a pseudo layer that is turned off is found as well.
Stream *first_rtshade_stream_in_surface(const Surface *s) {
    if (s != nullptr)
        for (Stream *l = s->streams; l != nullptr; l = l->next)
            if (l->Type == Stream_Pseudo)
                return l;
    return nullptr;
}

Stream *first_rtshade_stream_in_alg(const Algorithm *a) {
    if (a != nullptr)
        for (const Surface *s = a->surfaces; s != nullptr; s = s->next)
            if (Stream *l = first_rtshade_stream_in_surface(s))
                return l;
    return nullptr;
}

Stream *get_annot_edit_stream(const Algorithm *a) {
    if (a != nullptr)
        for (const Surface *s = a->surfaces; s != nullptr; s = s->next)
            for (Stream *l = s->streams; l != nullptr; l = l->next)
                if (l->BeingAnnotated)
                    return l;
    return nullptr;
}

// Relies on the numeric order of the layer types: those from Stream_Red to Stream_Classification
// must stay next to each other.
int is_raster_stream(const Stream *l) {
    return l != nullptr && l->Type >= Stream_Red && l->Type <= Stream_Classification ? 1 : 0;
}

// Answers 1 if a layer of this type may be used in the given colour mode. The common types fit
// every mode listed; a red layer, for example, fits RGB but not PSEUDO. An unlisted mode accepts
// nothing.
int check_stream_type(int32_t mode, const Stream *l) {
    if (l == nullptr)
        return 0;
    const int32_t t = l->Type;
    const bool common = t == Stream_Height || t == Stream_ClassificationDisplay ||
                        t == Stream_Classification || t == Stream_DynamicLink ||
                        t == Stream_DatasetVector || t == Stream_GeneratedVector;
    switch (mode) {
    case ColorMode_RGB:
        return common || t == Stream_Red || t == Stream_Green || t == Stream_Blue ||
               t == Stream_Intensity;
    case ColorMode_HSI:
        return common || t == Stream_Hue || t == Stream_Saturation || t == Stream_Intensity;
    case ColorMode_PSEUDO:
        return common || t == Stream_Intensity || t == Stream_Pseudo;
    case ColorMode_RTSHADE:
    case ColorMode_DATASET:
        // This range test depends on the order of the layer types, so a type added between the two
        // ends is accepted without further change.
        return common || (t >= Stream_Red && t <= Stream_DynamicLink);
    default:
        return 0;
    }
}

// ---- Changing the lists ----

int insert_surface_into_alg(Algorithm *a, Surface *surface, Surface *after) {
    if (a == nullptr)
        return 0;
    // A surface made here is known only to the local pointer, so the caller reaches it through the
    // algorithm's list. With a null `after` it becomes the first surface.
    if (surface == nullptr)
        df_surface(&surface);
    link_after(&a->surfaces, after, surface);
    return 0;
}

Surface *cp_surface_in_alg(Algorithm *a, Surface *surface) {
    if (a == nullptr || surface == nullptr)
        return nullptr;
    Surface *copy = nullptr;
    cp_surface(&copy, surface);
    // The copy goes directly behind its original and belongs to the algorithm's list from here on.
    link_after(&a->surfaces, surface, copy);
    return copy;
}

// Refuses with 1 when the surface isn't in this algorithm or is its last remaining one, so an
// algorithm doesn't lose all its surfaces this way.
int delete_surface(Algorithm *a, Surface *surface) {
    if (a == nullptr || surface == nullptr || surface_head(a, surface) == nullptr ||
        length_of(a->surfaces) < 2)
        return 1;
    // Both neighbours are read now because unlink clears the links.
    Surface *successor = surface->next;
    Surface *predecessor = surface->previous;
    unlink(&a->surfaces, surface);
    if (a->current_surface == surface) {
        // The next surface takes over, or the previous one if the tail was deleted. One of them
        // exists, since there were at least two surfaces, so current can't be null below.
        Surface *current = successor ? successor : predecessor;
        for (Surface *s = a->surfaces; s != nullptr; s = s->next)
            s->current = s == current ? 1 : 0;
        a->current_surface = current;
        a->current_layer = current->streams;
        // These could still point into the surface about to be freed, so they are cleared before
        // ef_surface runs.
        a->current_transform = nullptr;
        a->current_kernel = nullptr;
        a->current_transform_input = nullptr;
        a->current_kernel_input = nullptr;
    }
    ef_surface(surface);
    return 0;
}

// Up means towards the tail of the layer list, the reverse of move_surface_up. A layer that isn't
// in the algorithm is left alone, and the result is 0 all the same.
int move_stream_up(Algorithm *a, Stream *l) {
    if (Stream **head = layer_head(a, l))
        move_towards_tail(head, l);
    return 0;
}

int move_stream_down(Algorithm *a, Stream *l) {
    if (Stream **head = layer_head(a, l))
        move_towards_head(head, l);
    return 0;
}

// Puts the layer at the tail, which is where repeated calls of move_stream_up would bring it.
int move_stream_first(Algorithm *a, Stream *l) {
    if (Stream **head = layer_head(a, l))
        move_to_tail(head, l);
    return 0;
}

int move_stream_last(Algorithm *a, Stream *l) {
    if (Stream **head = layer_head(a, l))
        move_to_head(head, l);
    return 0;
}

// Up means towards the head of the surface list here.
int move_surface_up(Algorithm *a, Surface *s) {
    if (Surface **head = surface_head(a, s))
        move_towards_head(head, s);
    return 0;
}

int move_surface_down(Algorithm *a, Surface *s) {
    if (Surface **head = surface_head(a, s))
        move_towards_tail(head, s);
    return 0;
}

int move_surface_first(Algorithm *a, Surface *s) {
    if (Surface **head = surface_head(a, s))
        move_to_tail(head, s);
    return 0;
}

int move_surface_last(Algorithm *a, Surface *s) {
    if (Surface **head = surface_head(a, s))
        move_to_head(head, s);
    return 0;
}

// Reverses layer by layer without regard to groups, unlike reverse_alg_stack. The result is 1 if
// there was a list to reverse and 0 if not.
int reverse_streams_in_surface(Surface *s) {
    if (s == nullptr || s->streams == nullptr)
        return 0;
    reverse(&s->streams);
    return 1;
}

int reverse_streams_in_alg(Algorithm *a) {
    if (a == nullptr)
        return 0;
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        reverse_streams_in_surface(s);
    return 1;
}

// Whether the algorithm is an FFT one is asked once, before any surface is relinked, and the
// answer holds for all of them.
int reverse_alg_stack(Algorithm *a) {
    if (a == nullptr)
        return 0;
    const bool fft = alg_is_fft(a) != 0;
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        reverse_surface_by_groups(s, fft);
    return 0;
}

int delete_output_transforms_in_alg(Algorithm *a) {
    if (a == nullptr)
        return 0;
    // Takes the transforms off from the tail, so the remaining chain is well formed after each
    // step and the loop ends when last_of finds none. The transforms of the layers' inputs are
    // left as they are.
    for (Surface *s = a->surfaces; s != nullptr; s = s->next)
        for (Stream *l = s->streams; l != nullptr; l = l->next)
            while (Transform *t = last_of(l->transforms)) {
                if (t->prev != nullptr)
                    t->prev->next = nullptr;
                else
                    l->transforms = nullptr;
                t->next = t->prev = nullptr;
                ef_transform(t);
            }
    return 0;
}

// The name is made absolute against the directory first, since same_file expects that form; if
// this fails, the name is searched as given. It is copied into a string so that the buffer can be
// freed before the search.
int KSS_check_ds_in_alg(const Algorithm *a, const char *directory, const char *name) {
    if (a == nullptr || is_empty(name))
        return 0;
    char *absolute = nullptr;
    std::string target = name;
    if (KSM_build_abs_fspec(&absolute, directory, name) == 0 && absolute != nullptr)
        target = absolute;
    safe_free(absolute);
    return uses_dataset(a, target.c_str(), 0) ? 1 : 0;
}

} // extern "C"
